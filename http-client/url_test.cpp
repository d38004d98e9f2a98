#include "http-client/url.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

namespace velkor_http {
namespace {

// The one table of cases velkor and run-local's tools share (tests/data/url_masking.json): each
// row's input as the use names it, and what velkor shows of it.
TEST(UrlMasking, shows_each_case_as_the_shared_table_gives_it) {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/url_masking.json");
    const auto table = nlohmann::json::parse(in);
    size_t rows = 0;
    for (const auto& row : table.at("cases")) {
        const std::string as = row.at("as");
        const std::string input = row.at("input");
        const std::string expected = row.at("velkor");
        SCOPED_TRACE(as + ": " + input);
        const auto shown = [&as](std::string_view text) {
            if (as == "url") return redact_url(text);
            if (as == "argument") return redact_url_or_path(text);
            EXPECT_EQ(as, "text");
            return redact_urls(text);
        };
        EXPECT_EQ(shown(input), expected);
        // Masking a masked text changes nothing.
        EXPECT_EQ(shown(expected), expected);
        ++rows;
    }
    EXPECT_GT(rows, 100u);
}

TEST(UrlMasking, a_url_shows_only_what_the_parser_reads_as_its_scheme_host_and_port) {
    struct Case {
        const char* scheme;
        const char* user;
        const char* host;
        const char* port;
        const char* rest;
        const char* expected;
    };
    // Each part of a URL apart: the rest is path, query and fragment.
    const Case cases[] = {
        {"https://", "", "node.example", "", "/v2/KEY", "https://node.example/***"},
        {"https://", "USER:PASSWORD@", "node.example", ":8443", "/KEY?K#K",
         "https://***@node.example:8443/***?***#***"},
        {"http://", "USER@", "127.0.0.1", ":8899", "/", "http://***@127.0.0.1:8899/"},
        {"", "USER:PASSWORD@", "node.example", ":80", "/KEY", "***@node.example:80/***"},
        {"socks5h://", "USER:PASSWORD@", "proxy.example", ":1080", "", "socks5h://***@proxy.example:1080"},
        {"http://", "", "[::1]", ":8899", "?KEY", "http://[::1]:8899?***"},
    };
    for (const Case& c : cases) {
        const std::string url = std::string(c.scheme) + c.user + c.host + c.port + c.rest;
        EXPECT_EQ(redact_url(url), c.expected) << url;
    }
}

// The forms of the secrets velkor was found to print, in an option's value, the banner, a proxy
// variable or a key-file path: none of their upper-case letters may show.
TEST(UrlMasking, keeps_no_byte_of_the_secrets_of_a_url_the_parser_refuses) {
    const char* forms[] = {
        "https://user:SECRETPW",
        "https://node.example:SECRETPW/",
        "http://127.0.0.1:9;SECRETPW",
        "http%3A%2F%2Fu%3ASECRETPW%40h%2FSECRETKEY",
        "h%2FSECRETKEY",
        "node.example:SECRET",
        "user:SECRET@127.0.0.1:badport",
        "http://u:PASSWD@h/SECRETKEY",
        "user\u202e:SECRETPW",
        "//node.example/v2/KEY",
        "http:/node.example/v2/KEY",
        "http//node.example/v2/KEY",
        "https:\\\\node.example\\KEY",
        "localhost/v2/KEY",
        "node..example/KEY",
        "host:123456/KEY",
    };
    const auto shows_secret = [](const std::string& text) {
        return std::ranges::any_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
    };
    for (const std::string form : forms) {
        for (const std::string& text : {form, form + "?API=K#F", "USER:PW@" + form, "--x=" + form}) {
            for (const std::string& shown : {redact_url(text), redact_url_or_path(text)})
                EXPECT_FALSE(shows_secret(shown)) << text << " -> " << shown;
        }
    }
}

TEST(SecretParts, are_the_user_information_path_query_and_fragment_as_written_and_decoded) {
    struct Case {
        const char* url;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"https://user:SECRETPW@node.example:8443/v2/KEY?api-key=K#F",
         {"user:SECRETPW", "user", "SECRETPW", "/v2/KEY", "v2", "KEY", "api-key=K", "K", "F"}},
        {"http://us%40er:p%3Aw@h/a%20b",
         {"us%40er:p%3Aw", "us%40er", "us@er", "p%3Aw", "p:w", "/a%20b", "/a b", "a%20b", "a b"}},
        // Each segment and each value (of an item without "=", the item), as written and decoded.
        {"http://h/v2/KEYa1b2c3d4/s%43cr3t//?api-key=qv8Z7Y6X5&sig=ab%2Fcd%3D&FLAGTOKEN&e=",
         {"/v2/KEYa1b2c3d4/s%43cr3t//", "/v2/KEYa1b2c3d4/sCcr3t//", "v2", "KEYa1b2c3d4", "s%43cr3t", "sCcr3t",
          "api-key=qv8Z7Y6X5&sig=ab%2Fcd%3D&FLAGTOKEN&e=", "api-key=qv8Z7Y6X5&sig=ab/cd=&FLAGTOKEN&e=",
          "qv8Z7Y6X5", "ab%2Fcd%3D", "ab/cd=", "FLAGTOKEN"}},
        // Dot segments stay as written; a path of "/" is no secret.
        {"https://node.example/a/../KEY", {"/a/../KEY", "a", "..", "KEY"}},
        {"http://127.0.0.1:8899/", {}},
        {"https://api.devnet.example", {}},
        {"localhost:8899", {}},
        {"proxy.example:3128/KEY", {"/KEY", "KEY"}},
        // Refused: everything past the scheme, whatever it holds, and each run between blanks and
        // control bytes.
        {"https://user:SECRETPW", {"user:SECRETPW"}},
        {"http:/user:p/w@h", {"user:p/w@h"}},
        {"user:SECRET@127.0.0.1:badport", {"user:SECRET@127.0.0.1:badport"}},
        {"http://pu:my s3cr3tT3 pass@127.0.0.1:9",
         {"pu:my s3cr3tT3 pass@127.0.0.1:9", "pu:my", "s3cr3tT3", "pass@127.0.0.1:9"}},
        {"http://u:pw@127.0.0.1:1/ \t/SECRETKEY1\r\n\x7f",
         {"u:pw@127.0.0.1:1/ \t/SECRETKEY1\r\n\x7f", "u:pw@127.0.0.1:1/", "/SECRETKEY1"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(secret_parts(c.url), c.parts) << c.url;
}

}  // namespace
}  // namespace velkor_http
