#include "tools/velkor/flows/context.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sdk/base58/base58.hpp"
#include "tests/localnet/fake-node/tls_server.hpp"
#include "tools/velkor/testing/process_testing.hpp"
#include "tools/velkor/testing/testing.hpp"

namespace velkor {
namespace {

using testing::SimTest;
using velkor_fake_node::Reply;

// Sets `name` to `value`, or unsets it for nullopt, until the guard ends.
void set_env(velkor::testing::ScopedEnv& env, const std::string& name,
             const std::optional<std::string>& value) {
    if (value) {
        env.set(name, *value);
    } else {
        env.unset(name);
    }
}

std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

// Whether `text` is `pattern` with each "{n}" in it standing for a decimal number.
bool matches_with_numbers(std::string_view text, std::string_view pattern) {
    for (;;) {
        const size_t hole = pattern.find("{n}");
        if (!text.starts_with(pattern.substr(0, hole))) return false;
        if (hole == std::string_view::npos) return text.size() == pattern.size();
        text.remove_prefix(hole);
        pattern.remove_prefix(hole + 3);
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0) return false;
        text.remove_prefix(digits);
    }
}

class ContextTest : public SimTest {};

TEST_F(ContextTest, builds_over_the_fake_nodes_and_logs_the_minter_authority) {
    auto context = make_context();
    ASSERT_TRUE(context.has_value()) << context.error().message();
    EXPECT_EQ((*context)->solana_payer.pubkey(), testing::keypair(1).pubkey());
    EXPECT_EQ((*context)->zelora_payer.pubkey(), testing::keypair(2).pubkey());
    EXPECT_FALSE((*context)->zelora_faucet.has_value());
    EXPECT_EQ((*context)->minter_authority.pubkey(), testing::keypair(4).pubkey());
    EXPECT_EQ((*context)->bank_program_id.display(), "A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9");
    EXPECT_EQ((*context)->deposit_addresses_program_id.display(),
              "daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP");
    EXPECT_EQ((*context)->minter_program_id.display(), "MJ2goi336Vk8h4ppo4y5zqZA5d5mYC5u8chmuq15ZQY");
    EXPECT_EQ((*context)->bridge_program_id.display(), "brhPfKExpnYDHroomHrk7PNJ4UXJx9SYohCCtd6r8N1");
    EXPECT_EQ((*context)->implementation_program_id.display(),
              "D3EqEzz9tJXqo7QV3b22LAUh4pk5tdsy8PcNQpKjr6sL");
    EXPECT_EQ(
        logs_.lines(),
        (std::vector<testing::LogLine>{
            {spdlog::level::info, "Minter authority pubkey: " + testing::keypair(4).pubkey().display()}}));
}

TEST_F(ContextTest, without_a_zelora_key_file_the_solana_payer_pays_on_zelora_too) {
    config_.zelora_keypair.reset();
    auto context = make_context();
    ASSERT_TRUE(context.has_value()) << context.error().message();
    EXPECT_EQ((*context)->zelora_payer.pubkey(), testing::keypair(1).pubkey());
    EXPECT_EQ((*context)->zelora_payer.pubkey(), (*context)->solana_payer.pubkey());
}

TEST_F(ContextTest, the_faucet_is_read_when_configured) {
    config_.zelora_faucet_keypair = faucet_path_;
    auto context = make_context();
    ASSERT_TRUE(context.has_value()) << context.error().message();
    ASSERT_TRUE((*context)->zelora_faucet.has_value());
    EXPECT_EQ((*context)->zelora_faucet->pubkey(), testing::keypair(3).pubkey());
}

// Which file a case breaks, and what it writes there (nothing: the file is missing).
enum class File { Solana, Zelora, Faucet };

struct KeypairCase {
    const char* name;
    File file;
    std::optional<std::string> contents;  // nullopt: no such file
    std::string expected;                 // "{path}" stands for the file's path
};

TEST_F(ContextTest, key_pair_files_fail_with_the_text_of_the_step_that_failed) {
    const auto good = testing::keypair_bytes(1);
    const std::string short_file = testing::keypair_json(std::span(good).first(63));
    auto mismatched = testing::keypair_bytes(1);
    const auto other = testing::keypair_bytes(9);
    std::copy(other.begin() + 32, other.end(), mismatched.begin() + 32);
    const std::string mismatched_file = testing::keypair_json(mismatched);
    const std::string too_short = "signature error: candidate keypair byte array is too short";
    const std::string wrong_half =
        "signature error: keypair bytes do not specify same pubkey as derived from their secret key";

    const std::vector<KeypairCase> cases = {
        {"solana missing", File::Solana, std::nullopt,
         "Failed to read Solana keypair file at {path}: " + os_error(ENOENT)},
        {"solana 63 numbers", File::Solana, short_file, "Failed to create Solana keypair: " + too_short},
        {"solana foreign public half", File::Solana, mismatched_file,
         "Failed to create Solana keypair: " + wrong_half},
        {"solana number 256", File::Solana, "[1,2,256]",
         "Failed to parse Solana keypair JSON: invalid value: integer above 255, expected u8 at line 1 "
         "column 6"},
        {"solana trailing comma", File::Solana, "[1,2,]",
         "Failed to parse Solana keypair JSON: trailing comma at line 1 column 6"},
        {"solana text after the array", File::Solana, "[1]\n[2]",
         "Failed to parse Solana keypair JSON: trailing characters at line 2 column 1"},
        {"solana not UTF-8", File::Solana, "[1,\xff]",
         "Failed to read Solana keypair file at {path}: stream did not contain valid UTF-8"},
        {"solana empty", File::Solana, "",
         "Failed to parse Solana keypair JSON: EOF while parsing a value at line 1 column 0"},
        {"zelora missing", File::Zelora, std::nullopt,
         "Failed to read Zelora keypair file at {path}: " + os_error(ENOENT)},
        {"zelora 63 numbers", File::Zelora, short_file, "Failed to create Zelora keypair: " + too_short},
        {"zelora negative number", File::Zelora, "[-1]",
         "Failed to parse Zelora keypair JSON: invalid value: a negative integer, expected u8 at line 1 "
         "column 2"},
        {"faucet missing", File::Faucet, std::nullopt,
         "Failed to read Zelora faucet keypair at {path}: " + os_error(ENOENT)},
        {"faucet 63 numbers", File::Faucet, short_file,
         "Failed to create Zelora faucet keypair: " + too_short},
        {"faucet a map", File::Faucet, "{}",
         "Failed to parse Zelora faucet keypair JSON: invalid type: map, expected a sequence at line 1 "
         "column 1"},
    };
    for (const KeypairCase& c : cases) {
        SCOPED_TRACE(c.name);
        config_.solana_keypair = dir_.write("solana.json", testing::keypair_json(testing::keypair_bytes(1)));
        config_.zelora_keypair = dir_.write("zelora.json", testing::keypair_json(testing::keypair_bytes(2)));
        config_.zelora_faucet_keypair = faucet_path_;
        // A plain path, which the errors show whole (a blank would make it one a URL may hide in).
        std::string name = std::string(c.name) + ".json";
        std::ranges::replace(name, ' ', '-');
        const std::string path = c.contents ? dir_.write(name, *c.contents) : (dir_.path() / name).string();
        (c.file == File::Solana   ? config_.solana_keypair
         : c.file == File::Zelora ? *config_.zelora_keypair
                                  : *config_.zelora_faucet_keypair) = path;
        auto context = make_context();
        ASSERT_FALSE(context.has_value());
        EXPECT_EQ(context.error().message(), testing::fill_in(c.expected, "{path}", path));
        EXPECT_TRUE(context.error().causes().empty());
    }
}

TEST_F(ContextTest, a_broken_number_is_reported_by_position_without_the_file_text) {
    config_.solana_keypair = dir_.write("solana.json", "[17,4242,9]");
    auto context = make_context();
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error().message().find("4242"), std::string::npos) << context.error().message();
    EXPECT_NE(context.error().message().find("at line 1 column 5"), std::string::npos)
        << context.error().message();
}

TEST_F(ContextTest, a_directory_is_a_read_error) {
    config_.solana_keypair = dir_.path().string();
    auto context = make_context();
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error().message(),
              "Failed to read Solana keypair file at " + dir_.path().string() + ": " + os_error(EISDIR));
}

TEST_F(ContextTest, what_is_not_a_regular_file_is_a_read_error_of_its_role) {
    const std::string fifo = (dir_.path() / "fifo.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    struct Case {
        File file;
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {File::Solana, "/dev/zero",
         "Failed to read Solana keypair file at /dev/zero: not a regular file (a character device)"},
        {File::Zelora, fifo,
         "Failed to read Zelora keypair file at " + fifo + ": not a regular file (a FIFO)"},
        {File::Faucet, "/dev/urandom",
         "Failed to read Zelora faucet keypair at /dev/urandom: not a regular file (a character device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        config_.solana_keypair = dir_.write("solana.json", testing::keypair_json(testing::keypair_bytes(1)));
        config_.zelora_keypair = dir_.write("zelora.json", testing::keypair_json(testing::keypair_bytes(2)));
        config_.zelora_faucet_keypair = faucet_path_;
        (c.file == File::Solana   ? config_.solana_keypair
         : c.file == File::Zelora ? *config_.zelora_keypair
                                  : *config_.zelora_faucet_keypair) = c.path;
        auto context = make_context();
        ASSERT_FALSE(context.has_value());
        EXPECT_EQ(context.error().message(), c.expected);
    }
}

TEST_F(ContextTest, the_steps_run_in_order_and_the_first_failure_ends_construction) {
    struct Case {
        const char* name;
        bool bad_zelora;
        bool bad_bank;
        bool bad_faucet;
        std::string expected_prefix;
    };
    const std::vector<Case> cases = {
        // A broken Zelora file fails although the Solana file is fine.
        {"zelora before bank", true, true, true, "Failed to read Zelora keypair file at "},
        // The faucet file is not looked at before the program identifiers have passed.
        {"bank before faucet", false, true, true, "Invalid bank program ID: "},
        {"faucet last", false, false, true, "Failed to read Zelora faucet keypair at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_.zelora_keypair = c.bad_zelora
                                     ? (dir_.path() / "none.json").string()
                                     : dir_.write("z.json", testing::keypair_json(testing::keypair_bytes(2)));
        config_.solana_bank_program_id =
            c.bad_bank ? "not-base58-0OIl" : "A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9";
        config_.zelora_faucet_keypair = c.bad_faucet ? (dir_.path() / "none.json").string() : faucet_path_;
        auto context = make_context();
        ASSERT_FALSE(context.has_value());
        EXPECT_TRUE(context.error().message().starts_with(c.expected_prefix)) << context.error().message();
    }
}

TEST_F(ContextTest, bank_program_ids_that_are_no_address_name_the_parser_error) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0OIl", "Invalid bank program ID: Invalid Base58 string"},
        {std::string(45, '1'), "Invalid bank program ID: String is the wrong size"},
        {"1111", "Invalid bank program ID: String is the wrong size"},
        {"", "Invalid bank program ID: String is the wrong size"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        config_.solana_bank_program_id = text;
        auto context = make_context();
        ASSERT_FALSE(context.has_value());
        EXPECT_EQ(context.error().message(), expected);
    }
}

TEST_F(ContextTest, the_minter_authority_comes_from_its_variable_which_no_error_quotes) {
    const auto good = testing::keypair_bytes(4);
    auto mismatched = testing::keypair_bytes(4);
    const auto other = testing::keypair_bytes(9);
    std::copy(other.begin() + 32, other.end(), mismatched.begin() + 32);
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::string expected;
    };
    const std::string prefix = "Invalid minter authority key pair in MINTER_AUTHORITY_KEYPAIR: ";
    const std::vector<Case> cases = {
        {"unset", std::nullopt,
         "Minter authority key pair is not set: MINTER_AUTHORITY_KEYPAIR must hold the base58 text of its "
         "64-byte key pair"},
        {"empty", "",
         "Minter authority key pair is not set: MINTER_AUTHORITY_KEYPAIR must hold the base58 text of its "
         "64-byte key pair"},
        {"not base58", "3mJr7AoUXx2Wqd0OIlmysecret", prefix + "the value is not base58 text"},
        {"blank inside", zelora_base58::encode(good).insert(10, " "),
         prefix + "the value is not base58 text"},
        {"63 bytes", zelora_base58::encode(std::span(good).first(63)),
         prefix + "signature error: candidate keypair byte array is too short"},
        {"65 bytes", zelora_base58::encode(std::vector<uint8_t>(65, 7)),
         prefix + "signature error: PublicKey must be 32 bytes in length"},
        {"foreign public half", zelora_base58::encode(mismatched),
         prefix +
             "signature error: keypair bytes do not specify same pubkey as derived from their secret key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnv env;
        set_env(env, "MINTER_AUTHORITY_KEYPAIR", c.value);
        auto context = make_context();
        ASSERT_FALSE(context.has_value());
        const std::string& message = context.error().message();
        EXPECT_EQ(message, c.expected);
        EXPECT_NE(message.find("MINTER_AUTHORITY_KEYPAIR"), std::string::npos);
        if (c.value && !c.value->empty()) {
            EXPECT_EQ(message.find(c.value->substr(0, 8)), std::string::npos) << message;
        }
        EXPECT_TRUE(logs_.lines().empty());
    }
}

TEST_F(ContextTest, any_valid_key_pair_in_the_variable_is_taken) {
    testing::ScopedEnv env;
    env.set("MINTER_AUTHORITY_KEYPAIR", zelora_base58::encode(testing::keypair_bytes(8)));
    auto context = make_context();
    ASSERT_TRUE(context.has_value()) << context.error().message();
    EXPECT_EQ((*context)->minter_authority.pubkey(), testing::keypair(8).pubkey());
}

TEST_F(ContextTest, errors_show_the_expanded_path) {
    testing::ScopedEnv env;
    env.set("HOME", dir_.path().string());
    config_.solana_keypair = "~/missing.json";
    auto context = make_context();
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error().message(), "Failed to read Solana keypair file at " + dir_.path().string() +
                                             "/missing.json: " + os_error(ENOENT));

    dir_.write("present.json", testing::keypair_json(testing::keypair_bytes(1)));
    config_.solana_keypair = "~/present.json";
    EXPECT_TRUE(make_context().has_value());
}

TEST_F(ContextTest, the_health_check_absorbs_every_failure_into_a_flag_or_an_absent_value) {
    struct Case {
        const char* name;
        bool zelora_health, zelora_epoch, zelora_balance, solana_health, solana_balance;
        HealthStatus expected;
        bool epoch_asked;
    };
    const std::vector<Case> cases = {
        {"all well", true, true, true, true, true, {true, true, 7, 225, 5'000'000'000, 5'000'000'000}, true},
        {"zelora unhealthy: no epoch asked",
         false,
         true,
         true,
         true,
         true,
         {false, true, std::nullopt, std::nullopt, 5'000'000'000, 5'000'000'000},
         false},
        {"zelora epoch fails",
         true,
         false,
         true,
         true,
         true,
         {true, true, std::nullopt, std::nullopt, 5'000'000'000, 5'000'000'000},
         true},
        {"zelora down altogether",
         false,
         false,
         false,
         true,
         true,
         {false, true, std::nullopt, std::nullopt, 5'000'000'000, std::nullopt},
         false},
        {"solana unhealthy, still asked for the balance",
         true,
         true,
         true,
         false,
         true,
         {true, false, 7, 225, 5'000'000'000, 5'000'000'000},
         true},
        {"solana balance fails",
         true,
         true,
         true,
         true,
         false,
         {true, true, 7, 225, std::nullopt, 5'000'000'000},
         true},
        {"both unhealthy",
         false,
         true,
         true,
         false,
         false,
         {false, false, std::nullopt, std::nullopt, std::nullopt, 5'000'000'000},
         false},
    };
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    const Reply failure = Reply::error(R"({"code":-32005,"message":"Node is unhealthy"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs_.clear();
        zelora_.reply("getHealth", c.zelora_health ? Reply::result(R"("ok")") : failure);
        zelora_.reply(
            "getEpochInfo",
            c.zelora_epoch
                ? Reply::result(
                      R"({"epoch":7,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200})")
                : failure);
        zelora_.reply("getBalance",
                      c.zelora_balance ? Reply::result(testing::envelope("5000000000")) : failure);
        solana_.reply("getHealth", c.solana_health ? Reply::result(R"("ok")") : failure);
        solana_.reply("getBalance",
                      c.solana_balance ? Reply::result(testing::envelope("5000000000")) : failure);
        const size_t epochs_before = requests(zelora_, "getEpochInfo").size();
        const HealthStatus health = run(context->check_health());
        EXPECT_EQ(health.zelora_healthy, c.expected.zelora_healthy);
        EXPECT_EQ(health.solana_healthy, c.expected.solana_healthy);
        EXPECT_EQ(health.epoch, c.expected.epoch);
        EXPECT_EQ(health.slot, c.expected.slot);
        EXPECT_EQ(health.solana_balance, c.expected.solana_balance);
        EXPECT_EQ(health.zelora_balance, c.expected.zelora_balance);
        EXPECT_EQ(requests(zelora_, "getEpochInfo").size() - epochs_before, c.epoch_asked ? 1u : 0u);
        // Only the failed health calls are logged, at WARN, each with its cause; the other reads
        // are not. (The Zelora client's text of a node's error ends in "; ".)
        std::vector<std::string> expected;
        if (!c.zelora_health)
            expected.push_back("Zelora RPC health check failed at " + zelora_.url() +
                               ": RPC response error -32005: Node is unhealthy; ");
        if (!c.solana_health)
            expected.push_back("Solana RPC health check failed at " + solana_.url() +
                               ": RPC response error -32005: Node is unhealthy");
        EXPECT_EQ(logs_.texts_from_level(spdlog::level::info), expected);
        EXPECT_EQ(logs_.texts_from_level(spdlog::level::warn), expected);
    }
}

TEST_F(ContextTest, the_health_check_asks_for_each_payers_balance_on_its_chain) {
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    (void)run(context->check_health());
    const auto solana_balance = requests(solana_, "getBalance");
    const auto zelora_balance = requests(zelora_, "getBalance");
    ASSERT_EQ(solana_balance.size(), 1u);
    ASSERT_EQ(zelora_balance.size(), 1u);
    const auto solana_params = nlohmann::json::parse(solana_balance[0].body)["params"];
    const auto zelora_params = nlohmann::json::parse(zelora_balance[0].body)["params"];
    EXPECT_EQ(solana_params[0], testing::keypair(1).pubkey().display());
    EXPECT_EQ(solana_params[1]["commitment"], "finalized");
    EXPECT_EQ(zelora_params[0], testing::keypair(2).pubkey().display());
    EXPECT_EQ(zelora_params[1]["commitment"], "confirmed");
    EXPECT_EQ(requests(solana_, "getHealth").size(), 1u);
    EXPECT_EQ(requests(zelora_, "getHealth").size(), 1u);
}

TEST_F(ContextTest, a_failed_health_call_is_warned_about_with_its_cause) {
    using velkor_fake_node::CertificateSpec;
    using velkor_fake_node::TestCa;
    using velkor_fake_node::TlsServer;
    // Both clients read the trust store when the context builds them.
    const TestCa ca("velkor test CA");
    const TestCa stranger("another test CA");
    testing::ScopedEnv env;
    env.set("SSL_CERT_FILE", dir_.write("ca.pem", ca.cert_pem()));
    env.unset("SSL_CERT_DIR");
    const std::string ok = R"({"jsonrpc":"2.0","result":"ok","id":0})";
    const TlsServer trusted(ca.issue(), ok);
    const TlsServer expired(ca.issue(CertificateSpec::expired()), ok);
    const TlsServer wrong_host(ca.issue(CertificateSpec::for_host("node.example")), ok);
    const TlsServer untrusted(stranger.issue(), ok);
    velkor_fake_node::FakeNode faulty;

    const uint16_t closed = velkor_fake_node::closed_port();
    const std::string refused = fmt::format("http://127.0.0.1:{}/", closed);
    const std::string plain = faulty.url();
    const std::string secret_url =
        fmt::format("http://user:SECRET@127.0.0.1:{}/v2/SECRET?api-key=SECRET", faulty.port());
    const std::string masked_url = fmt::format("http://***@127.0.0.1:{}/***?***", faulty.port());
    const std::string html = "<html><body><h1>Welcome to nginx!</h1></body></html>";
    const std::string kNotJson =
        "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value "
        "- invalid literal; last read: '<'";
    const std::string sending = "error sending request for url (";
    struct Case {
        const char* name;
        std::string url;
        std::optional<Reply> reply;  // the faulty node's answer to getHealth
        std::string shown_url;
        std::string zelora_cause;  // "{n}" stands for a number
        std::string solana_cause;
    };
    const std::vector<Case> cases = {
        {"a refused port", refused, std::nullopt, refused,
         fmt::format(
             "{}{}): Failed to connect to 127.0.0.1 port {} after {{n}} ms: Couldn't connect to server",
             sending, refused, closed),
         ""},
        {"401", plain, Reply::raw(401, "no key"), plain,
         "HTTP status client error (401 Unauthorized) for url (" + plain + ")", ""},
        {"401 at a URL with credentials and a key", secret_url, Reply::raw(401, "no key"), masked_url,
         "HTTP status client error (401 Unauthorized) for url (" + masked_url + ")", ""},
        {"502", plain, Reply::raw(502, "bad gateway"), plain,
         "HTTP status server error (502 Bad Gateway) for url (" + plain + ")", ""},
        {"an HTML page", plain, Reply::raw(200, html), plain,
         "error decoding response body for url (" + plain + "): " + kNotJson,
         "invalid reply to getHealth from " + plain + ": not JSON: " + kNotJson},
        {"an expired certificate", expired.url(), std::nullopt, expired.url(),
         sending + expired.url() + "): SSL certificate problem: certificate has expired", ""},
        {"a certificate for another host", wrong_host.url(), std::nullopt, wrong_host.url(),
         sending + wrong_host.url() +
             "): SSL: no alternative certificate subject name matches target host name '127.0.0.1'",
         ""},
        {"a certificate of an untrusted CA", untrusted.url(), std::nullopt, untrusted.url(),
         sending + untrusted.url() + "): SSL certificate problem: unable to get local issuer certificate",
         ""},
    };
    const std::string healthy_zelora = config_.zelora_rpc_url, healthy_solana = config_.solana_rpc_url;
    for (const Case& c : cases) {
        for (const bool zelora : {true, false}) {
            SCOPED_TRACE(fmt::format("{} on {}", c.name, zelora ? "Zelora" : "Solana"));
            if (c.reply) faulty.reply("getHealth", *c.reply);
            config_.zelora_rpc_url = zelora ? c.url : healthy_zelora;
            config_.solana_rpc_url = zelora ? healthy_solana : c.url;
            auto context = this->context();
            ASSERT_NE(context, nullptr);
            const HealthStatus health = run(context->check_health());
            EXPECT_EQ(health.zelora_healthy, !zelora);
            EXPECT_EQ(health.solana_healthy, zelora);
            const std::string cause = zelora || c.solana_cause.empty() ? c.zelora_cause : c.solana_cause;
            const std::string expected = fmt::format("{} RPC health check failed at {}: {}",
                                                     zelora ? "Zelora" : "Solana", c.shown_url, cause);
            const auto lines = logs_.lines_from_level(spdlog::level::info);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, spdlog::level::warn);
            EXPECT_TRUE(matches_with_numbers(lines[0].text, expected)) << lines[0].text << "\n" << expected;
            EXPECT_EQ(lines[0].text.find("SECRET"), std::string::npos);
        }
    }

    // A certificate of the CA that SSL_CERT_FILE names passes for both clients, and nothing is logged.
    config_.zelora_rpc_url = trusted.url();
    config_.solana_rpc_url = trusted.url();
    auto context = this->context();
    ASSERT_NE(context, nullptr);
    const HealthStatus health = run(context->check_health());
    EXPECT_TRUE(health.zelora_healthy);
    EXPECT_TRUE(health.solana_healthy);
    EXPECT_TRUE(logs_.lines_from_level(spdlog::level::info).empty());
    EXPECT_GE(trusted.requests(), 2u);
}

}  // namespace
}  // namespace velkor
