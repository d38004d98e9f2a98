#include "http-client/url.hpp"

#include <gtest/gtest.h>

namespace velkor_http {
namespace {

TEST(RedactUrl, keeps_scheme_host_and_port_and_masks_the_rest) {
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8899/", "http://127.0.0.1:8899/"},
        {"https://api.devnet.example", "https://api.devnet.example"},
        {"http://[::1]:8899/", "http://[::1]:8899/"},
        {"https://user:secret@node.example/rpc", "https://***@node.example/***"},
        {"https://token@node.example", "https://***@node.example"},
        // Hosted providers put the key in the path.
        {"https://node.example/v2/KEY", "https://node.example/***"},
        {"https://node.example/KEY/", "https://node.example/***"},
        {"https://node.example/?api-key=abc", "https://node.example/?***"},
        {"https://node.example?api-key=abc", "https://node.example?***"},
        {"https://u:p@node.example:8443/v1?k=v&x=y#frag", "https://***@node.example:8443/***?***#***"},
        {"https://node.example/path?", "https://node.example/***?"},
        {"https://node.example/#", "https://node.example/#"},
        {"https://node.example/#a?b", "https://node.example/#***"},
        {"https://node.example#KEY", "https://node.example#***"},
        {"https://node.example\\KEY", "https://node.example/***"},
        // A password holding an '@' masks up to the last one before the host.
        {"https://user:p@ss@node.example/", "https://***@node.example/"},
        // A password holding an unencoded '/', '?', '#' or '\': where the host ends cannot be told, so
        // nothing after the scheme is shown. The same holds for an '@' in the path or query.
        {"https://user:p/ss@node.example/", "https://***"},
        {"https://user:p?ss@node.example/", "https://***"},
        {"https://user:p#ss@node.example/", "https://***"},
        {"https://user:p\\ss@node.example/", "https://***"},
        {"https://user:8899/ss@node.example:8443/rpc", "https://***"},
        {"https://node.example/a@b", "https://***"},
        {"https://node.example/?mail=a@b", "https://***"},
        // Without a scheme the same rules apply from the start.
        {"user:pw@node.example:80/x?y", "***@node.example:80/***?***"},
        {"user:p/w@node.example", "***"},
        {"not a url", "not a url"},
        // "://" inside the path is no scheme.
        {"node.example/a://b?k", "node.example/***?***"},
        {"https://", "https://"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redact_url(c.url), c.expected) << c.url;
        // Masking a masked URL changes nothing.
        EXPECT_EQ(redact_url(redact_url(c.url)), redact_url(c.url)) << c.url;
    }
}

TEST(RedactUrls, masks_each_url_inside_a_text_and_leaves_the_rest) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"no url at all: host/v2/KEY, user:pw@node", "no url at all: host/v2/KEY, user:pw@node"},
        {"https://u:PW@node.example/v2/KEY", "https://***@node.example/***"},
        {"https://u:PW@node.example/v2/KEY is refused", "https://***@node.example/*** is refused"},
        {"not expected: https://u:PW@node.example/v2/KEY?api-key=K\nRun with --help\n",
         "not expected: https://***@node.example/***?***\nRun with --help\n"},
        // Punctuation after a URL is part of it.
        {"at http://node.example:8899/ and https://node.example/KEY#f, twice",
         "at http://node.example:8899/ and https://node.example/***#*** twice"},
        {"a: http://a.example/K1 b: http://b.example/K2\tc: http://c.example/K3\r\n",
         "a: http://a.example/*** b: http://b.example/***\tc: http://c.example/***\r\n"},
        // A quote ends a URL, so a quoted one keeps its closing quote.
        {"integer: \"https://u:PW@node.example/KEY\"", "integer: \"https://***@node.example/***\""},
        {"'https://node.example/?api-key=K' given", "'https://node.example/?***' given"},
        // The scheme is found inside a word, from its first letter.
        {"--solana-rpc=https://u:PW@node.example/KEY", "--solana-rpc=https://***@node.example/***"},
        {"--https://u:PW@node.example/KEY", "--https://***@node.example/***"},
        {"(git+ssh://u:PW@node.example/KEY)", "(git+ssh://***@node.example/***"},
        // User information holding an unencoded '/' or '@', as redact_url masks it.
        {"x https://user:p/ss@node.example/ y", "x https://*** y"},
        {"x https://user:p@ss:w@node.example/K y", "x https://***@node.example/*** y"},
        // A URL holding an unencoded blank ends at the blank.
        {"https://user:p ss@node.example/K", "https://user:p ss@node.example/K"},
        // "://" without a scheme before it is no URL.
        {"a ://u:PW@node.example/KEY", "a ://u:PW@node.example/KEY"},
        {"1://x/KEY", "1://x/KEY"},
        {"https://", "https://"},
        {"the help shows SOLANA_RPC_URL=https://api.devnet.example (Env:SOLANA_RPC_URL)\n",
         "the help shows SOLANA_RPC_URL=https://api.devnet.example (Env:SOLANA_RPC_URL)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redact_urls(c.text), c.expected) << c.text;
        // Masking a masked text changes nothing.
        EXPECT_EQ(redact_urls(redact_urls(c.text)), redact_urls(c.text)) << c.text;
    }
}

TEST(RedactUrlOrPath, masks_what_can_carry_a_url_secret_and_shows_a_path_as_typed) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // File paths that start with "/", "./", "../" or "~" show as typed, and so do numbers and
        // words.
        {"/home/u/keys/payer.json", "/home/u/keys/payer.json"},
        {"./k.json", "./k.json"},
        {"../keys/k.json", "../keys/k.json"},
        {"./keys/payer.json", "./keys/payer.json"},
        {"~/x.json", "~/x.json"},
        {"~user/x.json", "~user/x.json"},
        {"/home/u/key:s\\x.json", "/home/u/key:s\\x.json"},
        {"payer.json", "payer.json"},
        {"abc", "abc"},
        {"5", "5"},
        {"-1", "-1"},
        {"node.example", "node.example"},
        {"localhost:8899", "localhost:8899"},
        {"", ""},
        {"/", "/"},
        // Any other path cannot be told from a host and a path: the first segment alone stays.
        {".config/solana/id.json", ".config/***"},
        {"keys/payer.json", "keys/***"},
        {"run/now", "run/***"},
        {"5/6", "5/***"},
        {"-v/x", "-v/***"},
        {"keys\\payer.json", "keys/***"},
        {"localhost/v2/KEY", "localhost/***"},
        {"node/v2/KEY", "node/***"},
        {"node..example/KEY", "node..example/***"},
        {"host:123456/KEY", "host:123456/***"},
        // URLs one typo away: a scheme without its "//", its ':', or with backslashes; no scheme.
        {"//node.example/v2/KEY", "/***"},
        {"/\\node.example/v2/KEY", "/***"},
        {"http:/node.example/v2/KEY", "http:/***"},
        {"http//node.example/v2/KEY", "http/***"},
        {"https:\\\\node.example\\KEY", "https:/***"},
        {"http:\\\\user:PW@node.example\\KEY", "***"},
        {"//user:PW@node.example/KEY", "***"},
        // What follows a ':' shows only when it is a port's digits.
        {"user:pw/x", "user:***/***"},
        {"user:PW", "user:***"},
        {"http:KEY", "http:***"},
        {"[::1]:KEY/x", "[::1]:***/***"},
        // A scheme, user information, a query or a fragment: masked as a URL.
        {"https://u:pw@node.example/v2/KEY", "https://***@node.example/***"},
        {"user@host/x", "***@host/***"},
        {"PW@host/v2/KEY", "***@host/***"},
        {"user:PW@host:KEY/x", "***@host:***/***"},
        {"keys/a@b.json", "***"},
        {"/v2/KEY?api-key=K", "/***?***"},
        {"/home/u/a@b", "***"},
        {"./k.json#2", "./***#***"},
        {"~/k?x", "~/***?***"},
        {"keys/x.json#2", "keys/***#***"},
        {"example.com/x?y", "example.com/***?***"},
        {"node.example?KEY", "node.example?***"},
        // A first segment that names a host: a dot between labels, a port, or an IPv6 address.
        {"node.example/v2/KEY", "node.example/***"},
        {"node.example./KEY", "node.example./***"},
        {"node.example:8443/path", "node.example:8443/***"},
        {"127.0.0.1/KEY", "127.0.0.1/***"},
        {"localhost:8899/KEY", "localhost:8899/***"},
        {":8899/KEY", ":8899/***"},
        {"[::1]/KEY", "[::1]/***"},
        {"[::1]:8899/KEY", "[::1]:8899/***"},
        {"node.example\\KEY", "node.example/***"},
        {"my.keys/payer.json", "my.keys/***"},
        {"keys/https://node.example/KEY", "keys/***"},
        // A URL inside a path shown as typed is masked where it starts.
        {"/keys/https://node.example/KEY", "/keys/https://node.example/***"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redact_url_or_path(c.text), c.expected) << c.text;
        EXPECT_EQ(redact_url_or_path(redact_url_or_path(c.text)), redact_url_or_path(c.text)) << c.text;
    }
}

TEST(RedactUrlOrPath, keeps_no_byte_of_a_mistyped_urls_secrets) {
    // The forms the masking once showed whole; the secrets are the only upper-case letters.
    const char* forms[] = {
        "//node.example/v2/KEY",       "http:/node.example/v2/KEY", "http//node.example/v2/KEY",
        "https:\\\\node.example\\KEY", "localhost/v2/KEY",          "node/v2/KEY",
        "node..example/KEY",           "host:123456/KEY",
    };
    for (const std::string form : forms) {
        for (const std::string& text : {form, form + "?API=K#F", "U:PW@" + form, "--x=" + form}) {
            const std::string masked = redact_url_or_path(text);
            EXPECT_EQ(masked.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos)
                << text << " -> " << masked;
        }
    }
}

}  // namespace
}  // namespace velkor_http
