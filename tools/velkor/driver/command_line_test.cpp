#include "tools/velkor/driver/command_line.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/velkor/driver/dotenv.hpp"
#include "tools/velkor/testing/process_testing.hpp"

namespace velkor {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Every variable the parser could read, and two it must not.
constexpr const char* kVariables[] = {"ZELORA_RPC_URL", "SOLANA_RPC_URL",     "SOLANA_BANK_PROGRAM_ID",
                                      "SOLANA_KEYPAIR", "ZELORA_KEYPAIR",     "ZELORA_FAUCET_KEYPAIR",
                                      "VERBOSE",        "DEPOSITS_PER_CYCLE", "MAX_CYCLES"};

// `read(argc, argv)` with `args` after the program's path, as the process receives them.
template <class Read>
[[nodiscard]] auto with_argv(std::vector<std::string> args, Read read) {
    args.insert(args.begin(), "/usr/local/bin/velkor");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return read(static_cast<int>(argv.size()), argv.data());
}

[[nodiscard]] std::expected<Config, ParseExit> parse(std::vector<std::string> args) {
    return with_argv(std::move(args), parse_config);
}

Config defaults() {
    Config config;
    config.zelora_rpc_url = "http://127.0.0.1:8899";
    config.solana_rpc_url = "https://api.devnet.solana.com";
    config.solana_bank_program_id = "A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9";
    config.deposits_per_cycle = 1;
    config.cycle_interval_secs = 30;
    config.max_cycles = 0;
    config.deposit_amount = 1'000'000;
    config.solana_keypair = "~/.config/solana/devnet-deployer.json";
    return config;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env = {};  // set before the run
    std::string dotenv = {};                                    // the working directory's .env
    std::function<void(Config&)> change = nullptr;              // from the defaults to the result
    const char* error = nullptr;                                // exit 2, naming this option
    std::vector<const char*> hidden = {};                       // texts the error does not show
};

// A node URL with a secret in each of its parts.
constexpr const char* kSecretUrl = "https://rpcuser:PW1@host/v2/KEY1?api-key=K1";
const std::vector<const char*> kSecrets = {"rpcuser", "PW1", "KEY1", "K1"};

const Case kCases[] = {
    {"no arguments, no environment, no .env", {}, {}, {}, [](Config&) {}},
    {"every option on the command line",
     {"--zelora-rpc-url",
      "http://z:1",
      "--solana-rpc-url",
      "http://s:2",
      "--solana-bank-program-id",
      "Bank",
      "--deposits-per-cycle",
      "4294967295",
      "--cycle-interval-secs",
      "18446744073709551615",
      "--max-cycles",
      "5",
      "--deposit-amount",
      "0",
      "--verbose",
      "--monitor-only",
      "--init-minting",
      "--sync-merkle-root",
      "--test-withdrawal",
      "--test-e2e",
      "--solana-keypair",
      "/k/s.json",
      "--zelora-keypair",
      "/k/z.json",
      "--zelora-faucet-keypair",
      "/k/f.json"},
     {},
     {},
     [](Config& c) {
         c.zelora_rpc_url = "http://z:1";
         c.solana_rpc_url = "http://s:2";
         c.solana_bank_program_id = "Bank";
         c.deposits_per_cycle = 4294967295u;
         c.cycle_interval_secs = 18446744073709551615u;
         c.max_cycles = 5;
         c.deposit_amount = 0;
         c.verbose = c.monitor_only = c.init_minting = c.sync_merkle_root = c.test_withdrawal = c.test_e2e =
             true;
         c.solana_keypair = "/k/s.json";
         c.zelora_keypair = "/k/z.json";
         c.zelora_faucet_keypair = "/k/f.json";
     }},
    {"the six variables from the environment",
     {},
     {{"ZELORA_RPC_URL", "http://z:1"},
      {"SOLANA_RPC_URL", "http://s:2"},
      {"SOLANA_BANK_PROGRAM_ID", "Bank"},
      {"SOLANA_KEYPAIR", "/k/s.json"},
      {"ZELORA_KEYPAIR", "/k/z.json"},
      {"ZELORA_FAUCET_KEYPAIR", "/k/f.json"}},
     {},
     [](Config& c) {
         c.zelora_rpc_url = "http://z:1";
         c.solana_rpc_url = "http://s:2";
         c.solana_bank_program_id = "Bank";
         c.solana_keypair = "/k/s.json";
         c.zelora_keypair = "/k/z.json";
         c.zelora_faucet_keypair = "/k/f.json";
     }},
    {"the six variables from .env",
     {},
     {},
     "ZELORA_RPC_URL=http://z:1\nSOLANA_RPC_URL=http://s:2\nSOLANA_BANK_PROGRAM_ID=Bank\n"
     "export SOLANA_KEYPAIR='~/s.json'\nZELORA_KEYPAIR=\"/k/z.json\"\nZELORA_FAUCET_KEYPAIR=/k/f.json # "
     "faucet\n",
     [](Config& c) {
         c.zelora_rpc_url = "http://z:1";
         c.solana_rpc_url = "http://s:2";
         c.solana_bank_program_id = "Bank";
         c.solana_keypair = "~/s.json";
         c.zelora_keypair = "/k/z.json";
         c.zelora_faucet_keypair = "/k/f.json";
     }},
    {"command line over environment",
     {"--zelora-rpc-url", "http://cli:1"},
     {{"ZELORA_RPC_URL", "http://env:1"}},
     {},
     [](Config& c) { c.zelora_rpc_url = "http://cli:1"; }},
    {"environment over .env",
     {},
     {{"ZELORA_RPC_URL", "http://env:1"}},
     "ZELORA_RPC_URL=http://dotenv:1\nSOLANA_RPC_URL=http://dotenv:2\n",
     [](Config& c) {
         c.zelora_rpc_url = "http://env:1";
         c.solana_rpc_url = "http://dotenv:2";
     }},
    {"command line over .env",
     {"--solana-keypair", "/cli.json"},
     {},
     "SOLANA_KEYPAIR=/dotenv.json\n",
     [](Config& c) { c.solana_keypair = "/cli.json"; }},
    {"a malformed third .env line keeps the first two",
     {},
     {},
     "ZELORA_RPC_URL=http://z:1\nSOLANA_RPC_URL=http://s:2\nthis is not a "
     "definition\nSOLANA_KEYPAIR=/k.json\n",
     [](Config& c) {
         c.zelora_rpc_url = "http://z:1";
         c.solana_rpc_url = "http://s:2";
     }},
    {"variables of options without one change nothing",
     {},
     {{"DEPOSITS_PER_CYCLE", "5"}, {"VERBOSE", "1"}, {"MAX_CYCLES", "3"}},
     "VERBOSE=true\n",
     [](Config&) {}},
    {"an empty variable counts as unset",
     {},
     {{"ZELORA_RPC_URL", ""}, {"ZELORA_FAUCET_KEYPAIR", ""}},
     {},
     [](Config&) {}},
    {"an empty text on the command line is taken",
     {"--zelora-rpc-url", "", "--zelora-keypair", ""},
     {},
     {},
     [](Config& c) {
         c.zelora_rpc_url = "";
         c.zelora_keypair = "";
     }},
    {"a value that only looks like an option",
     {"--solana-keypair", "-keys.json", "--zelora-keypair", "--verbose-keys.json", "--zelora-rpc-url", "-"},
     {},
     {},
     [](Config& c) {
         c.solana_keypair = "-keys.json";
         c.zelora_keypair = "--verbose-keys.json";
         c.zelora_rpc_url = "-";
     }},
    {"values that start with -v, -h or -V",
     {"--zelora-keypair", "-vault.json", "--solana-keypair", "-hidden.json", "--zelora-faucet-keypair",
      "-Vx"},
     {},
     {},
     [](Config& c) {
         c.zelora_keypair = "-vault.json";
         c.solana_keypair = "-hidden.json";
         c.zelora_faucet_keypair = "-Vx";
     }},
    {"values that start with - and a letter of no option",
     {"--zelora-keypair", "-x", "--solana-rpc-url", "-", "--zelora-rpc-url", "--"},
     {},
     {},
     [](Config& c) {
         c.zelora_keypair = "-x";
         c.solana_rpc_url = "-";
         c.zelora_rpc_url = "--";
     }},
    {"a value that starts with -v before a flag",
     {"--zelora-keypair", "-vault.json", "--verbose"},
     {},
     {},
     [](Config& c) {
         c.zelora_keypair = "-vault.json";
         c.verbose = true;
     }},
    {"an empty variable leaves the .env value to apply",
     {},
     {{"ZELORA_RPC_URL", ""}, {"ZELORA_KEYPAIR", ""}},
     "ZELORA_RPC_URL=http://dotenv:1\nZELORA_KEYPAIR=/dotenv.json\n",
     [](Config& c) {
         c.zelora_rpc_url = "http://dotenv:1";
         c.zelora_keypair = "/dotenv.json";
     }},
    {"short verbose", {"-v"}, {}, {}, [](Config& c) { c.verbose = true; }},
    {"long verbose", {"--verbose"}, {}, {}, [](Config& c) { c.verbose = true; }},
    {"value joined with =", {"--max-cycles=5"}, {}, {}, [](Config& c) { c.max_cycles = 5; }},
    {"zero deposits, zero interval, zero amount",
     {"--deposits-per-cycle", "0", "--cycle-interval-secs", "0", "--deposit-amount", "0"},
     {},
     {},
     [](Config& c) {
         c.deposits_per_cycle = 0;
         c.cycle_interval_secs = 0;
         c.deposit_amount = 0;
     }},
    {"largest 64-bit values",
     {"--max-cycles", "18446744073709551615", "--deposit-amount", "18446744073709551615"},
     {},
     {},
     [](Config& c) { c.max_cycles = c.deposit_amount = 18446744073709551615u; }},
    // Errors: exit 2 with a message naming the option.
    {"deposits above 32 bits",
     {"--deposits-per-cycle", "4294967296"},
     {},
     {},
     nullptr,
     "--deposits-per-cycle"},
    {"negative amount", {"--deposit-amount", "-1"}, {}, {}, nullptr, "--deposit-amount"},
    {"negative amount joined", {"--deposit-amount=-1"}, {}, {}, nullptr, "--deposit-amount"},
    {"negative deposits", {"--deposits-per-cycle", "-1"}, {}, {}, nullptr, "--deposits-per-cycle"},
    {"hexadecimal", {"--deposits-per-cycle", "0x10"}, {}, {}, nullptr, "--deposits-per-cycle"},
    {"octal", {"--max-cycles", "010"}, {}, {}, nullptr, "--max-cycles"},
    {"octal with o", {"--max-cycles", "0o10"}, {}, {}, nullptr, "--max-cycles"},
    {"binary", {"--cycle-interval-secs", "0b101"}, {}, {}, nullptr, "--cycle-interval-secs"},
    {"exponent", {"--deposit-amount", "1e3"}, {}, {}, nullptr, "--deposit-amount"},
    {"decimal point", {"--deposit-amount", "1.0"}, {}, {}, nullptr, "--deposit-amount"},
    {"plus sign", {"--max-cycles", "+5"}, {}, {}, nullptr, "--max-cycles"},
    {"digit separator _", {"--deposit-amount", "1_000_000"}, {}, {}, nullptr, "--deposit-amount"},
    {"digit separator '", {"--deposit-amount", "1'000"}, {}, {}, nullptr, "--deposit-amount"},
    {"blank around a number", {"--max-cycles", " 5"}, {}, {}, nullptr, "--max-cycles"},
    {"empty number", {"--max-cycles", ""}, {}, {}, nullptr, "--max-cycles"},
    {"words", {"--cycle-interval-secs", "thirty"}, {}, {}, nullptr, "--cycle-interval-secs"},
    {"interval above 64 bits",
     {"--cycle-interval-secs", "18446744073709551616"},
     {},
     {},
     nullptr,
     "--cycle-interval-secs"},
    {"cycles above 64 bits", {"--max-cycles", "18446744073709551616"}, {}, {}, nullptr, "--max-cycles"},
    {"amount above 64 bits",
     {"--deposit-amount", "18446744073709551616"},
     {},
     {},
     nullptr,
     "--deposit-amount"},
    {"far above 64 bits",
     {"--deposit-amount", "999999999999999999999999"},
     {},
     {},
     nullptr,
     "--deposit-amount"},
    {"missing value at the end", {"--zelora-rpc-url"}, {}, {}, nullptr, "--zelora-rpc-url"},
    {"missing number at the end", {"--deposits-per-cycle"}, {}, {}, nullptr, "--deposits-per-cycle"},
    // One of velkor's own options after an option that takes a value is not that value.
    {"help after a value option", {"--zelora-keypair", "--help"}, {}, {}, nullptr, "--zelora-keypair"},
    {"version after a value option", {"--zelora-rpc-url", "-V"}, {}, {}, nullptr, "--zelora-rpc-url"},
    {"flag after a value option",
     {"--zelora-rpc-url", "--monitor-only"},
     {},
     {},
     nullptr,
     "--zelora-rpc-url"},
    {"short flag after a value option", {"--solana-keypair", "-v"}, {}, {}, nullptr, "--solana-keypair"},
    {"short flags together after a value option",
     {"--solana-keypair", "-vh"},
     {},
     {},
     nullptr,
     "--solana-keypair"},
    {"short version and verbose together after a value option",
     {"--zelora-keypair", "-Vv"},
     {},
     {},
     nullptr,
     "--zelora-keypair"},
    {"value option after a value option",
     {"--deposits-per-cycle", "--max-cycles", "5"},
     {},
     {},
     nullptr,
     "--deposits-per-cycle"},
    {"joined value option after a value option",
     {"--zelora-faucet-keypair", "--zelora-keypair=/k.json"},
     {},
     {},
     nullptr,
     "--zelora-faucet-keypair"},
    {"unknown option", {"--deposits"}, {}, {}, nullptr, "--deposits"},
    {"positional argument", {"run"}, {}, {}, nullptr, "run"},
    {"value for a flag", {"--verbose=false"}, {}, {}, nullptr, "verbose was given"},
    {"option given twice", {"--max-cycles", "1", "--max-cycles", "2"}, {}, {}, nullptr, "--max-cycles"},
    // A URL quoted in an error shows masked.
    {"a URL where an option was meant",
     {kSecretUrl},
     {},
     {},
     nullptr,
     "The following argument was not expected: https://***@host/***?***\n",
     kSecrets},
    {"a URL split by a blank after its scheme",
     {"--solana-rpc-url", "https://", "rpcuser:PW1@host/v2/KEY1?api-key=K1"},
     {},
     {},
     nullptr,
     "The following argument was not expected: ***@host/***?***\n",
     kSecrets},
    {"a URL split by a blank before its path",
     {"--solana-rpc-url", "https://rpcuser:PW1@host", "/v2/KEY1?api-key=K1", "--verbose", "run"},
     {},
     {},
     nullptr,
     "The following arguments were not expected: run ***\n",
     kSecrets},
    {"a URL in a mistyped option",
     {"--solana-rpc=https://rpcuser:PW1@host/v2/KEY1?api-key=K1"},
     {},
     {},
     nullptr,
     "The following argument was not expected: --solana-rpc=https://***@host/***?***\n",
     kSecrets},
    {"a URL given as a number",
     {"--zelora-rpc-url", "http://127.0.0.1:8899", "--deposit-amount", kSecretUrl},
     {},
     {},
     nullptr,
     "--deposit-amount: not an unsigned decimal integer: \"https://***@host/***?***\"\n",
     kSecrets},
    {"a piece of a URL given as a number",
     {"--max-cycles", "PW1@host/v2/KEY1"},
     {},
     {},
     nullptr,
     "--max-cycles: not an unsigned decimal integer: \"***@host/***\"\n",
     kSecrets},
    {"a URL given twice",
     {"--solana-rpc-url", kSecretUrl, "--solana-rpc-url", kSecretUrl},
     {},
     {},
     nullptr,
     "--solana-rpc-url",
     kSecrets},
    {"a URL from the environment", {"run"}, {{"SOLANA_RPC_URL", kSecretUrl}}, {}, nullptr, "run", kSecrets},
    // A scheme-less piece of a URL is masked where its first segment names a host.
    {"a host with a port and a path",
     {"node.example:8443/v2/KEY1"},
     {},
     {},
     nullptr,
     "The following argument was not expected: node.example:8443/***\n",
     kSecrets},
    {"user information before a host", {"rpcuser@host/x"}, {}, {}, nullptr, ": ***@host/***\n", kSecrets},
    {"a host name with a query",
     {"example.com/KEY1?api-key=K1"},
     {},
     {},
     nullptr,
     ": example.com/***?***\n",
     kSecrets},
    {"a host in a mistyped option's value",
     {"--solana-rpc=node.example/KEY1"},
     {},
     {},
     nullptr,
     ": --solana-rpc=node.example/***\n",
     kSecrets},
    {"a host given as a number",
     {"--max-cycles", "10.0.0.1:8899/KEY1"},
     {},
     {},
     nullptr,
     "--max-cycles: not an unsigned decimal integer: \"10.0.0.1:8899/***\"\n",
     kSecrets},
    // A URL one typo away, or a host without a dot or a port: what the parser reads as a host
    // shows, or nothing when it reads none. A path without "/", "./", "../" or "~/" in front cannot
    // be told from one.
    {"a URL without its scheme's colon",
     {"http//rpcuser:PW1@host/v2/KEY1?api-key=K1"},
     {},
     {},
     nullptr,
     "The following argument was not expected: http/***?***\n",
     kSecrets},
    {"a URL with one slash after its scheme",
     {"http:/host/v2/KEY1"},
     {},
     {},
     nullptr,
     "The following argument was not expected: http://host/***\n",
     kSecrets},
    {"a URL without its scheme, from //",
     {"//host/v2/KEY1"},
     {},
     {},
     nullptr,
     "The following argument was not expected: ***\n",
     kSecrets},
    {"a URL with backslashes",
     {"https:\\\\host\\KEY1"},
     {},
     {},
     nullptr,
     "The following argument was not expected: ***\n",
     kSecrets},
    {"a host without a dot given as a number",
     {"--deposits-per-cycle", "localhost/v2/KEY1"},
     {},
     {},
     nullptr,
     "--deposits-per-cycle: not an unsigned decimal integer: \"localhost/***\"\n",
     kSecrets},
    {"a host with two dots in a row",
     {"node..example/KEY1"},
     {},
     {},
     nullptr,
     ": node..example/***\n",
     kSecrets},
    {"a host with a port out of range", {"host:123456/KEY1"}, {}, {}, nullptr, ": ***\n", kSecrets},
    {"a password without user information", {"rpcuser:PW1"}, {}, {}, nullptr, ": ***\n", kSecrets},
    // A URL missing its "@host": the parser takes the password for a port and refuses the text.
    {"a URL without its host given as a number",
     {"--max-cycles", "https://rpcuser:PW1"},
     {},
     {},
     nullptr,
     "--max-cycles: not an unsigned decimal integer: \"https://***\"\n",
     kSecrets},
    {"a relative path without its ./",
     {"keys/payer.json"},
     {},
     {},
     nullptr,
     "The following argument was not expected: keys/***\n"},
    {"a word with a slash",
     {"run/now"},
     {},
     {},
     nullptr,
     "The following argument was not expected: run/***\n"},
    {"a fraction given as a number",
     {"--max-cycles", "5/6"},
     {},
     {},
     nullptr,
     // The parser reads "5" as the IPv4 address 0.0.0.5.
     "--max-cycles: not an unsigned decimal integer: \"0.0.0.5/***\"\n"},
    // A control character makes a text no plain path or word: it is masked as a URL, which the
    // parser refuses. A character that reorders the line shows escaped, as in every line velkor
    // writes.
    {"an argument with a line end",
     {"/tmp/x\nError: forged"},
     {},
     {},
     nullptr,
     "The following argument was not expected: ***\n",
     {"x\nError", "forged"}},
    {"an argument with a carriage return and an escape",
     {"run\r\x1b[2K"},
     {},
     {},
     nullptr,
     "The following argument was not expected: ***\n",
     {"\r", "\x1b", "2K"}},
    {"a number with an escape",
     {"--max-cycles", "5\x1b[31m"},
     {},
     {},
     nullptr,
     "--max-cycles: not an unsigned decimal integer: \"***\"\n",
     {"\x1b", "31m"}},
    {"a mistyped option with a line end",
     {"--solana-key=./k\n.json"},
     {},
     {},
     nullptr,
     ": --solana-key=***\n",
     {"k\n.json"}},
    {"a word with a right-to-left override",
     {"run\u202ex"},
     {},
     {},
     nullptr,
     "The following argument was not expected: run\\u{202e}x\n",
     {"\u202e"}},
    // A file path, a word or a number is quoted as typed.
    {"an absolute path where an option was meant",
     {"/home/u/keys/payer.json"},
     {},
     {},
     nullptr,
     "The following argument was not expected: /home/u/keys/payer.json\n"},
    {"a relative path", {"./k.json"}, {}, {}, nullptr, "The following argument was not expected: ./k.json\n"},
    {"a path below the working directory, written with its ./",
     {"./keys/payer.json"},
     {},
     {},
     nullptr,
     "The following argument was not expected: ./keys/payer.json\n"},
    {"a path in the home directory", {"~/x.json"}, {}, {}, nullptr, "argument was not expected: ~/x.json\n"},
    {"a path in the parent directory",
     {"../k.json"},
     {},
     {},
     nullptr,
     "argument was not expected: ../k.json\n"},
    {"a word, a number",
     {"run", "-1"},
     {},
     {},
     nullptr,
     "The following arguments were not expected: -1 run\n"},
    {"a path in a mistyped option",
     {"--solana-key=/home/u/payer.json"},
     {},
     {},
     nullptr,
     ": --solana-key=/home/u/payer.json\n"},
    {"a word given as a number",
     {"--max-cycles", "thirty"},
     {},
     {},
     nullptr,
     "--max-cycles: not an unsigned decimal integer: \"thirty\"\n"},
    {"a path given as a number",
     {"--deposit-amount", "./keys/payer.json"},
     {},
     {},
     nullptr,
     "--deposit-amount: not an unsigned decimal integer: \"./keys/payer.json\"\n"},
};

// One case with its own environment and working directory, both restored afterwards.
void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    ScopedEnv env;
    for (const char* name : kVariables) env.unset(name);
    for (const auto& [name, value] : c.env) env.set(name, value);
    TempDir dir;
    if (c.dotenv.empty() && dir.env_file_above()) GTEST_SKIP() << "a .env file above " << dir.path();
    if (!c.dotenv.empty()) dir.write(".env", c.dotenv);
    dir.enter();
    (void)load_dotenv();

    const auto result = parse(c.args);
    if (c.error == nullptr) {
        ASSERT_TRUE(result.has_value()) << result.error().err;
        Config expected = defaults();
        c.change(expected);
        EXPECT_EQ(*result, expected);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().status, 2);
        EXPECT_EQ(result.error().out, "");
        EXPECT_NE(result.error().err.find(c.error), std::string::npos) << result.error().err;
        EXPECT_NE(result.error().err.find("Run with --help for more information."), std::string::npos)
            << result.error().err;
        for (const char* secret : c.hidden)
            EXPECT_EQ(result.error().err.find(secret), std::string::npos) << secret << "\n"
                                                                          << result.error().err;
    }
}

TEST(ConfigParse, gives_the_config_or_exit_2_naming_the_option) {
    for (const Case& c : kCases) run_case(c);
}

// Every option that takes a value, each written with "=" and nothing after it, then the argument
// that the parser would once take as its value: none is taken, the option is named.
TEST(ConfigParse, an_empty_value_after_equals_is_an_error_for_every_value_option) {
    const char* const options[] = {
        "--zelora-rpc-url",      "--solana-rpc-url",       "--solana-bank-program-id", "--deposits-per-cycle",
        "--cycle-interval-secs", "--max-cycles",           "--deposit-amount",         "--solana-keypair",
        "--zelora-keypair",      "--zelora-faucet-keypair"};
    const std::vector<std::vector<std::string>> followers = {
        {}, {"--monitor-only"}, {"--solana-rpc-url=http://127.0.0.1:2/"}, {"5"}, {"/k.json"}, {"-v"}};
    ScopedEnv env;
    for (const char* name : kVariables) env.unset(name);
    for (const char* option : options) {
        for (const std::vector<std::string>& after : followers) {
            std::vector<std::string> args = {std::string(option) + "="};
            args.insert(args.end(), after.begin(), after.end());
            SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
            const auto result = parse(args);
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().status, 2);
            EXPECT_EQ(result.error().out, "");
            EXPECT_EQ(
                result.error().err,
                std::string(option) + ": no value after \"=\"\nRun with --help for more information.\n");
        }
    }
}

// The values of the node URL options as the parser takes them, for the secret registry before the
// parse.
TEST(CommandLineUrls, lists_the_node_url_options_values_as_the_parser_takes_them) {
    struct UrlCase {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> urls;
    };
    const UrlCase cases[] = {
        {"both options, both forms",
         {"--zelora-rpc-url", "https://u:pw@z/KEY1", "--solana-rpc-url=https://s/KEY2"},
         {"https://u:pw@z/KEY1", "https://s/KEY2"}},
        {"an option given twice", {"--solana-rpc-url", "A", "--solana-rpc-url=B"}, {"A", "B"}},
        {"a value that only looks like an option", {"--zelora-rpc-url", "-x"}, {"-x"}},
        {"a value that holds \"=\"", {"--zelora-rpc-url=http://h/?a=b"}, {"http://h/?a=b"}},
        {"a value beside a parse error",
         {"--max-cycles", "PW1", "--zelora-rpc-url", "http://u:PW1@h/", "stray"},
         {"http://u:PW1@h/"}},
        {"after an option missing its value",
         {"--solana-keypair", "--zelora-rpc-url", "http://h/KEY1"},
         {"http://h/KEY1"}},
        {"an option in the value's place", {"--zelora-rpc-url", "--help"}, {}},
        {"a missing value at the end", {"--solana-rpc-url"}, {}},
        {"nothing after \"=\"", {"--zelora-rpc-url=", "--monitor-only"}, {}},
        {"other options' values",
         {"--solana-keypair", "/k.json", "--max-cycles=5", "--zelora-keypair", "x"},
         {}},
        {"a mistyped name", {"--zelora-rpc", "http://h/KEY1", "--zelora-rpc-url-x=y"}, {}},
        {"after \"--\", positional", {"--", "--zelora-rpc-url", "http://h/KEY1"}, {}},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_argv(c.args, command_line_urls), c.urls);
    }
}

TEST(ConfigParseDotenv, loads_the_parent_directory_file) {
    ScopedEnv env;
    for (const char* name : kVariables) env.unset(name);
    TempDir dir;
    dir.write(".env", "ZELORA_RPC_URL=http://parent:1\n");
    dir.enter("work/sub");
    (void)load_dotenv();
    const auto result = parse({});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->zelora_rpc_url, "http://parent:1");
}

// Each option as help shows it: the name with its value name, default and variable, and its text.
struct HelpEntry {
    const char* option;
    const char* text;
};

const HelpEntry kHelp[] = {
    {"-h,--help", "Print this help message and exit"},
    {"-V,--version", "Display program version information and exit"},
    {"--zelora-rpc-url ZELORA_RPC_URL=http://127.0.0.1:8899 (Env:ZELORA_RPC_URL)",
     "Zelora RPC URL (bootstrap validator)"},
    {"--solana-rpc-url SOLANA_RPC_URL=https://api.devnet.solana.com (Env:SOLANA_RPC_URL)",
     "Solana RPC URL (devnet)"},
    {"--solana-bank-program-id SOLANA_BANK_PROGRAM_ID=A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9 "
     "(Env:SOLANA_BANK_PROGRAM_ID)",
     "Solana Bank program ID (for deposit address derivation)"},
    {"--deposits-per-cycle DEPOSITS_PER_CYCLE=1", "Number of deposits to simulate per cycle"},
    {"--cycle-interval-secs CYCLE_INTERVAL_SECS=30", "Interval between cycles in seconds"},
    {"--max-cycles MAX_CYCLES=0", "Maximum number of cycles (0 = unlimited)"},
    {"--deposit-amount DEPOSIT_AMOUNT=1000000",
     "Base deposit amount in lamports (default 0.001 SOL = 1_000_000 lamports)"},
    {"-v,--verbose", "Verbose logging"},
    {"--monitor-only", "Monitor only mode (no deposits, just watch epochs and signatures)"},
    {"--init-minting",
     "Initialize minting infrastructure on local Zelora cluster This creates mints, whitelisted deposit "
     "mints, and unified mint maps Required when starting a fresh local cluster before processing deposits"},
    {"--sync-merkle-root",
     "Sync BLS merkle root from Zelora cluster to Solana devnet This updates the merkle root state on Solana "
     "so withdrawals can be verified"},
    {"--test-withdrawal",
     "Test withdrawal flow: request withdrawal on Zelora, get signatures, execute on Solana This requires a "
     "prior deposit to have tokens to withdraw"},
    {"--test-e2e",
     "End-to-end test: deposit from Solana to Zelora, then immediately withdraw back This is a progressive "
     "test that chains deposit \xe2\x86\x92 withdrawal in one flow"},
    {"--solana-keypair SOLANA_KEYPAIR=~/.config/solana/devnet-deployer.json (Env:SOLANA_KEYPAIR)",
     "Solana payer keypair path (REQUIRED for real deposits)"},
    {"--zelora-keypair ZELORA_KEYPAIR (Env:ZELORA_KEYPAIR)",
     "Zelora payer keypair path (for creating deposit addresses on Zelora) If not provided, will use the "
     "same keypair as Solana"},
    {"--zelora-faucet-keypair ZELORA_FAUCET_KEYPAIR (Env:ZELORA_FAUCET_KEYPAIR)",
     "Zelora faucet keypair path (for funding the payer on local Zelora cluster) This should be the faucet "
     "keypair from run-multinode.sh: config/multinode/faucet.json"},
};

TEST(ConfigHelp, lists_every_option_in_order_with_its_text) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const auto result = parse({"--max-cycles", "7", flag});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().status, 0);
        EXPECT_EQ(result.error().err, "");
        const std::string& help = result.error().out;
        EXPECT_TRUE(
            help.starts_with("Cross-chain deposit/withdrawal simulation tool for testing inbound "
                             "transactions\nUsage: velkor [OPTIONS]\n"))
            << help;
        size_t previous = 0;
        for (const HelpEntry& entry : kHelp) {
            // The option at the start of its line, then blanks (and a line end when it is long) and
            // its text.
            const size_t at = help.find(std::string("\n  ") + entry.option);
            ASSERT_NE(at, std::string::npos) << entry.option << "\n" << help;
            EXPECT_GT(at, previous) << entry.option;
            previous = at;
            const size_t after = at + 3 + std::strlen(entry.option);
            const size_t text = help.find_first_not_of(" \n", after);
            EXPECT_GT(text, after) << entry.option;
            ASSERT_EQ(help.compare(text, std::strlen(entry.text), entry.text), 0) << entry.text << "\n"
                                                                                  << help;
            EXPECT_EQ(help[text + std::strlen(entry.text)], '\n') << entry.text;
        }
    }
}

TEST(ConfigHelp, shows_no_value_of_the_environment) {
    ScopedEnv env;
    for (const char* name : kVariables) env.unset(name);
    const auto plain = parse({"--help"});
    for (const char* name : {"ZELORA_RPC_URL", "SOLANA_RPC_URL", "SOLANA_KEYPAIR", "ZELORA_KEYPAIR"})
        env.set(name, kSecretUrl);
    const auto secret = parse({"--help"});
    ASSERT_FALSE(plain.has_value());
    ASSERT_FALSE(secret.has_value());
    EXPECT_EQ(secret.error().out, plain.error().out);
}

TEST(ConfigVersion, prints_name_and_version) {
    const std::vector<std::vector<std::string>> runs = {
        {"--version"},
        {"-V"},
        // A value that starts with "-v" or "-h" is a value, not the option missing one.
        {"--zelora-keypair", "-vault.json", "--version"},
        {"--solana-keypair", "-hidden.json", "-V"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.front());
        const auto result = parse(args);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().status, 0);
        EXPECT_EQ(result.error().out, "velkor 0.1.0\n");
        EXPECT_EQ(result.error().err, "");
    }
}

}  // namespace
}  // namespace velkor
