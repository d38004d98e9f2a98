#include "tools/velkor/driver/command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "http-client/url.hpp"
#include "sdk/base/stop.hpp"
#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/base/text.hpp"

namespace velkor {

namespace {

constexpr const char* kAbout =
    "Cross-chain deposit/withdrawal simulation tool for testing inbound transactions";
// The version comes from the build, the one written in the project's CMake declaration.
constexpr const char* kVersion = "velkor " VELKOR_VERSION;
constexpr const char* kSolanaDevnetUrl = "https://api.devnet.solana.com";
constexpr int kParseErrorStatus = 2;
// The options whose values are node URLs.
constexpr const char* kZeloraRpcUrl = "--zelora-rpc-url";
constexpr const char* kSolanaRpcUrl = "--solana-rpc-url";
constexpr std::array<std::string_view, 2> kUrlOptions = {kZeloraRpcUrl, kSolanaRpcUrl};

// A command-line text that may be a URL or a piece of one: its secrets masked first, in the text as
// typed, so that the URL redaction cannot split one; then the redaction.
std::string redacted(std::string_view text) {
    return velkor_http::redact_url_or_path(secret_registry().mask(text));
}

// Numbers are plain unsigned decimal: digits only, no sign, and no leading zero unless the number
// is 0 itself (so nobody's "010" is read as 8 or as 10). The parser's own conversion would take
// "-1" as the largest value, "" as 0, "0x10" and "010" as hexadecimal and octal, and a leading "+"
// or blank, and would let a number beyond 64 bits through. The value quoted in the message passes the
// URL redaction (it may be a URL, or a piece of one, given to the wrong option; a path shows as
// typed), then the output guard.
CLI::Validator unsigned_decimal(uint64_t max) {
    return CLI::Validator(
        [max](std::string& text) -> std::string {
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || (text.size() > 1 && text.front() == '0')) {
                return "not an unsigned decimal integer: \"" + guard_text(redacted(text)) + "\"";
            }
            uint64_t value = 0;
            const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
            if (parsed.ec != std::errc{} || value > max) {
                return "out of range (0 to " + std::to_string(max) + "): \"" + text + "\"";
            }
            return {};
        },
        "");
}

template <class T>
CLI::Option* add_number(CLI::App& app, const char* name, T& field, const char* value_name,
                        const char* fallback, const char* help) {
    return app.add_option(name, field, help)
        ->type_name(value_name)
        ->check(unsigned_decimal(std::numeric_limits<T>::max()))
        ->run_callback_for_default()
        ->default_val(fallback);
}

CLI::Option* add_text(CLI::App& app, const char* name, std::string& field, const char* variable,
                      std::string_view fallback, const char* help) {
    return app.add_option(name, field, help)
        ->type_name(variable)
        ->envname(variable)
        ->run_callback_for_default()
        ->default_val(std::string(fallback));
}

CLI::Option* add_optional_text(CLI::App& app, const char* name, std::optional<std::string>& field,
                               const char* variable, const char* help) {
    return app.add_option(name, field, help)->type_name(variable)->envname(variable);
}

// Whether `arg` names options of `app`: "--name" or "--name=..." for one of its long names, or "-"
// followed by nothing but its short names ("-v", or flags given together, as "-vh"). Anything else
// that starts with "-" ("-vault.json", "-x", "-") is a value.
bool names_an_option(const CLI::App& app, std::string_view arg) {
    const std::vector<const CLI::Option*> options = app.get_options();
    // Whether some option has `name` among its long names, or among its short ones.
    const auto named = [&options](std::string_view name, bool long_name) {
        return std::ranges::any_of(options, [&](const CLI::Option* option) {
            return std::ranges::count(long_name ? option->get_lnames() : option->get_snames(), name) > 0;
        });
    };
    if (arg.starts_with("--")) {
        const std::string_view name = arg.substr(2);
        return named(name.substr(0, name.find('=')), true);
    }
    if (arg.size() < 2 || arg.front() != '-') return false;
    return std::ranges::all_of(
        arg.substr(1), [&](const char& letter) { return named(std::string_view(&letter, 1), false); });
}

// The option of `app` that takes a value and has the long name `name`.
const CLI::Option* value_option(const CLI::App& app, std::string_view name) {
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_items_expected_min() == 0) continue;
        if (std::ranges::count(option->get_lnames(), name) > 0) return option;
    }
    return nullptr;
}

// An option that takes a value, as the command line gives it.
struct GivenValue {
    const CLI::Option* option;
    std::optional<std::string_view> value;  // none: missing, or nothing after its "="
    bool joined;                            // written "--name=value"
};

// Every option of `app` that takes a value, in the order the command line gives them, up to "--"
// (what follows is positional, which the parser refuses itself). "--name=value" gives the text
// after the "="; "--name" the next argument, unless there is none or it names one of velkor's own
// options (so "--zelora-keypair --help" does not read "--help" as a path).
std::vector<GivenValue> given_values(const CLI::App& app, int argc, const char* const* argv) {
    std::vector<GivenValue> out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (!arg.starts_with("--")) continue;
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(2, equals == std::string_view::npos ? equals : equals - 2);
        const CLI::Option* option = value_option(app, name);
        if (option == nullptr) continue;
        if (equals != std::string_view::npos) {
            const std::string_view value = arg.substr(equals + 1);
            out.push_back({option, value.empty() ? std::nullopt : std::optional(value), true});
        } else if (i + 1 == argc || names_an_option(app, argv[i + 1])) {
            out.push_back({option, std::nullopt, false});
        } else {
            out.push_back({option, argv[++i], false});
        }
    }
    return out;
}

// The parser takes the argument after an option that needs a value as that value, whatever it is,
// and reads "--name=" as "--name" alone, so that the next argument becomes the value too
// ("--zelora-rpc-url= --solana-rpc-url=URL" would drop the Solana URL). An option without its
// value is a parse error before the parser sees it.
void check_values(const CLI::App& app, int argc, const char* const* argv) {
    for (const GivenValue& given : given_values(app, argc, argv)) {
        if (given.value) continue;
        if (given.joined) throw CLI::ArgumentMismatch(given.option->get_name() + ": no value after \"=\"");
        throw CLI::ArgumentMismatch::TypedAtLeast(given.option->get_name(), 1, given.option->get_type_name());
    }
}

// An argument that is not one of the options, as the parser's error names it: it may be a URL, or a
// piece of one split off by a blank, so it passes the URL redaction, which shows a file path as
// typed; after the "=" of an option mistyped with its value, only the value does
// ("--solana-rpc=https://***@node.example/***"). Then the output guard: a line end, a carriage
// return or an escape in it shows escaped.
std::string shown_argument(std::string_view arg) {
    const size_t equals = arg.starts_with('-') ? arg.find('=') : std::string_view::npos;
    if (equals == std::string_view::npos) return guard_text(redacted(arg));
    return guard_text(std::string(arg.substr(0, equals + 1)) + redacted(arg.substr(equals + 1)));
}

// The sixteen options, with their fields in `config`, and the version option.
void define_options(CLI::App& app, Config& config) {
    app.set_version_flag("-V,--version", kVersion);
    app.option_defaults()->disable_flag_override();  // a flag takes no value: "--verbose=false" is an error

    try {
        add_text(app, kZeloraRpcUrl, config.zelora_rpc_url, "ZELORA_RPC_URL", "http://127.0.0.1:8899",
                 "Zelora RPC URL (bootstrap validator)");
        add_text(app, kSolanaRpcUrl, config.solana_rpc_url, "SOLANA_RPC_URL", kSolanaDevnetUrl,
                 "Solana RPC URL (devnet)");
        add_text(app, "--solana-bank-program-id", config.solana_bank_program_id, "SOLANA_BANK_PROGRAM_ID",
                 bank::kDefaultBankProgramId, "Solana Bank program ID (for deposit address derivation)");
        add_number(app, "--deposits-per-cycle", config.deposits_per_cycle, "DEPOSITS_PER_CYCLE", "1",
                   "Number of deposits to simulate per cycle");
        add_number(app, "--cycle-interval-secs", config.cycle_interval_secs, "CYCLE_INTERVAL_SECS", "30",
                   "Interval between cycles in seconds");
        add_number(app, "--max-cycles", config.max_cycles, "MAX_CYCLES", "0",
                   "Maximum number of cycles (0 = unlimited)");
        add_number(app, "--deposit-amount", config.deposit_amount, "DEPOSIT_AMOUNT", "1000000",
                   "Base deposit amount in lamports (default 0.001 SOL = 1_000_000 lamports)");
        app.add_flag("-v,--verbose", config.verbose, "Verbose logging");
        app.add_flag("--monitor-only", config.monitor_only,
                     "Monitor only mode (no deposits, just watch epochs and signatures)");
        app.add_flag(
            "--init-minting", config.init_minting,
            "Initialize minting infrastructure on local Zelora cluster This creates mints, whitelisted "
            "deposit mints, and unified mint maps Required when starting a fresh local cluster before "
            "processing deposits");
        app.add_flag(
            "--sync-merkle-root", config.sync_merkle_root,
            "Sync BLS merkle root from Zelora cluster to Solana devnet This updates the merkle root state "
            "on Solana so withdrawals can be verified");
        app.add_flag(
            "--test-withdrawal", config.test_withdrawal,
            "Test withdrawal flow: request withdrawal on Zelora, get signatures, execute on Solana This "
            "requires a prior deposit to have tokens to withdraw");
        app.add_flag(
            "--test-e2e", config.test_e2e,
            "End-to-end test: deposit from Solana to Zelora, then immediately withdraw back This is a "
            "progressive test that chains deposit \u2192 withdrawal in one flow");
        add_text(app, "--solana-keypair", config.solana_keypair, "SOLANA_KEYPAIR",
                 "~/.config/solana/devnet-deployer.json",
                 "Solana payer keypair path (REQUIRED for real deposits)");
        add_optional_text(
            app, "--zelora-keypair", config.zelora_keypair, "ZELORA_KEYPAIR",
            "Zelora payer keypair path (for creating deposit addresses on Zelora) If not provided, "
            "will use the same keypair as Solana");
        add_optional_text(
            app, "--zelora-faucet-keypair", config.zelora_faucet_keypair, "ZELORA_FAUCET_KEYPAIR",
            "Zelora faucet keypair path (for funding the payer on local Zelora cluster) This should "
            "be the faucet keypair from run-multinode.sh: config/multinode/faucet.json");
    } catch (const CLI::Error& e) {
        // Only a fault in the definitions above (a clashing name, a default that does not convert)
        // can get here.
        zelora_base::stop(e.what());
    }
}

}  // namespace

std::vector<std::string> command_line_urls(int argc, const char* const* argv) {
    Config unused;
    CLI::App app{kAbout, "velkor"};
    define_options(app, unused);
    std::vector<std::string> out;
    for (const GivenValue& given : given_values(app, argc, argv))
        if (given.value && std::ranges::count(kUrlOptions, given.option->get_name()) > 0)
            out.emplace_back(*given.value);
    return out;
}

std::expected<Config, ParseExit> parse_config(int argc, const char* const* argv) {
    Config config;
    CLI::App app{kAbout, "velkor"};
    define_options(app, config);

    try {
        check_values(app, argc, argv);
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out;
        std::ostringstream err;
        int code = 0;
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            std::vector<std::string> extras = app.remaining();
            for (std::string& extra : extras) extra = shown_argument(extra);
            code = app.exit(CLI::ExtrasError(app.get_name(), std::move(extras)), out, err);
        } else {
            code = app.exit(e, out, err);
        }
        // Every text the parser writes may quote the command line or the environment (its URLs are
        // masked), and goes to a terminal as the log lines do (each line passes the output guard).
        const bool success = code == static_cast<int>(CLI::ExitCodes::Success);
        return std::unexpected(
            ParseExit{success ? 0 : kParseErrorStatus,
                      guard_lines_of_pieces(velkor_http::redact_urls(secret_registry().mask(out.str()))),
                      guard_lines_of_pieces(velkor_http::redact_urls(secret_registry().mask(err.str())))});
    }
    return config;
}

}  // namespace velkor
