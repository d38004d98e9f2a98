// Building the context (clients, key pairs, program identifiers) and the start-up health probe.

#include "tools/velkor/flows/context.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>

#include "contracts/p-zelora/programs/p-bridge/builder.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "http-client/url.hpp"
#include "rpc-client/http_sender.hpp"
#include "sdk/base/stop.hpp"
#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/keyfile/keypair_file.hpp"

namespace velkor {

namespace {

using zelora_sdk::commitment_config::CommitmentConfig;

//! The environment variable holding the base58 text of the minter authority's 64-byte key pair.
constexpr const char* kMinterAuthorityVariable = "MINTER_AUTHORITY_KEYPAIR";

// How the error texts name a key-pair file and the key pair made from it.
struct KeyFile {
    const char* file;     // "Failed to read {file} at ...", e.g. "Solana keypair file"
    const char* keypair;  // "Failed to parse {keypair} JSON: ...", "Failed to create {keypair}: ..."
};

constexpr KeyFile kSolanaKeyFile{"Solana keypair file", "Solana keypair"};
constexpr KeyFile kZeloraKeyFile{"Zelora keypair file", "Zelora keypair"};
constexpr KeyFile kFaucetKeyFile{"Zelora faucet keypair", "Zelora faucet keypair"};

// The bytes of the key-pair file at `option_path` ("~" expanded). The error shows the expanded path
// as shown_keypair_path does: a URL given to the wrong option shows masked.
[[nodiscard]] Result<KeypairBytes> read_key_file(const std::string& option_path, const KeyFile& names) {
    const std::string path = expand_home(option_path);
    auto bytes = read_keypair_file(path);
    if (bytes) return std::move(*bytes);
    if (bytes.error().step == KeypairFileError::Step::Read)
        return fail("Failed to read {} at {}: {}", names.file, shown_keypair_path(path), bytes.error().text);
    return fail("Failed to parse {} JSON: {}", names.keypair, bytes.error().text);
}

[[nodiscard]] Result<Keypair> make_keypair(const KeypairBytes& bytes, const KeyFile& names) {
    auto keypair = Keypair::from_bytes(bytes.bytes());
    if (!keypair) return fail("Failed to create {}: {}", names.keypair, keypair.error().display());
    return std::move(*keypair);
}

// The key pair of an optional key-pair file option; none when the option is not given.
[[nodiscard]] Result<std::optional<Keypair>> load_optional_keypair(
    const std::optional<std::string>& option_path, const KeyFile& names) {
    if (!option_path) return std::optional<Keypair>{};
    auto bytes = read_key_file(*option_path, names);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto keypair = make_keypair(*bytes, names);
    if (!keypair) return std::unexpected(std::move(keypair.error()));
    return std::optional<Keypair>{std::move(*keypair)};
}

// The minter authority from its setting. The value is a secret: no error quotes it.
[[nodiscard]] Result<Keypair> minter_authority_from_environment() {
    const char* value = std::getenv(kMinterAuthorityVariable);
    if (value == nullptr || *value == '\0')
        return fail(
            "Minter authority key pair is not set: {} must hold the base58 text of its 64-byte key pair",
            kMinterAuthorityVariable);
    auto keypair = Keypair::from_base58_string(value);
    if (keypair) return std::move(*keypair);
    if (keypair.error().base58_error())
        return fail("Invalid minter authority key pair in {}: the value is not base58 text",
                    kMinterAuthorityVariable);
    return fail("Invalid minter authority key pair in {}: {}", kMinterAuthorityVariable,
                keypair.error().display());
}

[[nodiscard]] Result<Pubkey> parse_bank_program_id(std::string_view text) {
    auto key = Pubkey::from_str(text);
    if (!key) return fail("Invalid bank program ID: {}", zelora_pubkey::display(key.error()));
    return *key;
}

// Whether a health call succeeded; a failure is logged with `failure`, given the node's URL
// (redacted) and the client's text of the cause.
template <class Health>
bool healthy(const Health& health, fmt::format_string<std::string, std::string> failure,
             std::string_view url) {
    if (health) return true;
    spdlog::warn(failure, velkor_http::redact_url(url), health.error().display());
    return false;
}

}  // namespace

SimContext::SimContext(Config config_, std::shared_ptr<SimStats> stats_,
                       zelora_rpc_client::rpc_client::RpcClient zelora, velkor_solana::RpcClient solana,
                       Keypair solana_payer_, Keypair zelora_payer_, std::optional<Keypair> zelora_faucet_,
                       Keypair minter_authority_, Pubkey bank_program, Pubkey deposit_addresses_program,
                       Pubkey minter_program, Pubkey bridge_program, Pubkey implementation_program,
                       std::shared_ptr<Time> time_)
    : time(std::move(time_)),
      config(std::move(config_)),
      stats(std::move(stats_)),
      zelora_rpc(std::move(zelora)),
      solana_rpc(std::move(solana)),
      solana_payer(std::move(solana_payer_)),
      zelora_payer(std::move(zelora_payer_)),
      zelora_faucet(std::move(zelora_faucet_)),
      minter_authority(std::move(minter_authority_)),
      bank_program_id(bank_program),
      deposit_addresses_program_id(deposit_addresses_program),
      minter_program_id(minter_program),
      bridge_program_id(bridge_program),
      implementation_program_id(implementation_program) {}

velkor_runtime::Task<Result<std::unique_ptr<SimContext>>> SimContext::create(Config config,
                                                                             std::shared_ptr<SimStats> stats,
                                                                             Options options) {
    std::shared_ptr<Time> time = std::move(options.time);
    Time* seam = time.get();

    // 1. The blocking Zelora client at "confirmed", its pauses and clock through the seam.
    zelora_rpc_client::rpc_client::RpcClient zelora([&](velkor_runtime::Executor executor) {
        namespace nb = zelora_rpc_client::nonblocking::rpc_client;
        auto sender = std::make_unique<zelora_rpc_client::http_sender::HttpSender>(
            std::move(executor), config.zelora_rpc_url, zelora_rpc_client::rpc_client::kRequestTimeout,
            seam->sleeper());
        nb::ConfirmHooks hooks;
        hooks.sleeper = seam->sleeper();
        hooks.clock = [seam] { return seam->now_monotonic(); };
        return std::make_unique<nb::RpcClient>(std::move(sender), CommitmentConfig::confirmed(), std::nullopt,
                                               std::move(hooks));
    });

    // 2. The Solana client with the library's defaults ("finalized", 30 s).
    velkor_solana::ConfirmOptions confirm;
    confirm.sleeper = seam->sleeper();
    auto solana = velkor_solana::RpcClient::build(co_await velkor_runtime::this_executor,
                                                  config.solana_rpc_url, {}, std::move(confirm));
    if (!solana) co_return fail("Failed to create Solana RPC client: {}", solana.error().display());

    // 3. The Solana payer; 4. the Zelora payer, from its own file or from the same bytes.
    auto solana_bytes = read_key_file(config.solana_keypair, kSolanaKeyFile);
    if (!solana_bytes) co_return std::unexpected(std::move(solana_bytes.error()));
    auto solana_payer = make_keypair(*solana_bytes, kSolanaKeyFile);
    if (!solana_payer) co_return std::unexpected(std::move(solana_payer.error()));

    auto zelora_payer = load_optional_keypair(config.zelora_keypair, kZeloraKeyFile);
    if (!zelora_payer) co_return std::unexpected(std::move(zelora_payer.error()));
    if (!*zelora_payer) {
        // The very bytes that just made the Solana payer.
        auto shared = Keypair::from_bytes(solana_bytes->bytes());
        VELKOR_ASSERT(shared.has_value(), "the Solana payer's bytes no longer make a key pair");
        zelora_payer->emplace(std::move(*shared));
    }

    // 5. The bank program from the options; 6. the built-in programs are constants.
    auto bank = parse_bank_program_id(config.solana_bank_program_id);
    if (!bank) co_return std::unexpected(std::move(bank.error()));

    // 7. The faucet, when one is configured.
    auto faucet = load_optional_keypair(config.zelora_faucet_keypair, kFaucetKeyFile);
    if (!faucet) co_return std::unexpected(std::move(faucet.error()));

    // 8. The minter authority from its setting.
    auto minter_authority = minter_authority_from_environment();
    if (!minter_authority) co_return std::unexpected(std::move(minter_authority.error()));

    spdlog::info("Minter authority pubkey: {}", minter_authority->pubkey().display());
    co_return std::unique_ptr<SimContext>(new SimContext(
        std::move(config), std::move(stats), std::move(zelora), std::move(*solana), std::move(*solana_payer),
        std::move(**zelora_payer), std::move(*faucet), std::move(*minter_authority), *bank,
        p_deposit_addresses::program_id(), p_minter::program_id(), p_bridge::program_id(),
        bank::implementation_program_id(), std::move(time)));
}

velkor_runtime::Task<HealthStatus> SimContext::check_health() const {
    // A failed health call names its cause (a refused port, an HTTP status, a certificate problem)
    // before the main body judges the flags. The clients' texts carry the node's URL redacted, and
    // any URL libcurl's reason quotes; the log line's guard takes care of the rest.
    HealthStatus status;
    status.zelora_healthy =
        healthy(zelora_rpc.get_health(), "Zelora RPC health check failed at {}: {}", config.zelora_rpc_url);
    status.solana_healthy = healthy(co_await solana_rpc.get_health(),
                                    "Solana RPC health check failed at {}: {}", config.solana_rpc_url);
    if (status.zelora_healthy) {
        if (auto info = zelora_rpc.get_epoch_info()) {
            status.epoch = info->epoch;
            status.slot = info->absolute_slot;
        }
    }
    if (auto balance = co_await solana_rpc.get_balance(solana_payer.pubkey()))
        status.solana_balance = *balance;
    if (auto balance = zelora_rpc.get_balance(zelora_payer.pubkey())) status.zelora_balance = *balance;
    co_return status;
}

}  // namespace velkor
