// Building the context (clients, key pairs, program identifiers) and the start-up health probe.

#include "tools/velkor/context.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

#include "contracts/p-zelora/programs/p-bridge/builder.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "rpc-client/http_sender.hpp"
#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/keypair_file.hpp"

namespace velkor {

namespace {

using zelora_sdk::commitment_config::CommitmentConfig;

//! The environment variable holding the base58 text of the minter authority's 64-byte key pair.
constexpr const char* kMinterAuthorityVariable = "MINTER_AUTHORITY_KEYPAIR";

// The three error texts of a key-pair file that `load_keypair` reads into a Zelora key pair.
struct KeypairTexts {
    // The read text takes two arguments, the path and then the error; the other two take one. They
    // go through fmt::runtime, so a text whose placeholders don't match is caught only when it is
    // formatted, at run time.
    const char* read;    // "Failed to read ... at {}: {}"
    const char* parse;   // "Failed to parse ... JSON: {}"
    const char* create;  // "Failed to create ...: {}"
};

// Expands a leading "~", reads and parses the JSON file, then builds the key pair from its bytes.
// On failure the error is the matching text from `texts`, so the Zelora and faucet key pairs
// differ only in wording.
Result<Keypair> load_keypair(const std::string& option_path, const KeypairTexts& texts) {
    const std::string path = expand_home(option_path);
    auto bytes = read_keypair_file(path);
    if (!bytes) {
        // Only a Read failure quotes the path; a failure at any other step is reported with the
        // parse text.
        if (bytes.error().step == KeypairFileError::Step::Read)
            return std::unexpected(Error(fmt::format(fmt::runtime(texts.read), path, bytes.error().text)));
        return std::unexpected(Error(fmt::format(fmt::runtime(texts.parse), bytes.error().text)));
    }
    auto keypair = Keypair::from_bytes(bytes->bytes());
    if (!keypair) return std::unexpected(Error(fmt::format(fmt::runtime(texts.create), keypair.error().display())));
    return std::move(*keypair);
}

// The minter authority from its setting. The value is a secret: no error quotes it.
Result<Keypair> minter_authority_from_environment() {
    // Read when called, not at start-up; an empty value counts as unset, as it does for the
    // options.
    const char* value = std::getenv(kMinterAuthorityVariable);
    if (value == nullptr || *value == '\0')
        return fail("Minter authority key pair is not set: {} must hold the base58 text of its 64-byte key pair",
                    kMinterAuthorityVariable);
    auto keypair = Keypair::from_base58_string(value);
    if (keypair) return std::move(*keypair);
    // A base58 failure gets a fixed text naming only the variable, so none of the rejected value
    // is echoed.
    if (keypair.error().base58_error())
        return fail("Invalid minter authority key pair in {}: the value is not base58 text", kMinterAuthorityVariable);
    return fail("Invalid minter authority key pair in {}: {}", kMinterAuthorityVariable, keypair.error().display());
}

// `what` only names the program in the error text, for example "Invalid bank program ID: ...".
Result<Pubkey> parse_program_id(std::string_view text, const char* what) {
    auto key = Pubkey::from_str(text);
    if (!key) return fail("Invalid {} program ID: {}", what, zelora_pubkey::display(key.error()));
    return *key;
}

}  // namespace

// The deposit address is the 32 bytes at offsets 72 to 103 of the account data, so the data must
// be at least 104 bytes long.
Pubkey DepositAddressesAccount::solana_deposit_address() const {
    std::array<uint8_t, 32> bytes{};
    std::copy_n(data.begin() + 72, 32, bytes.begin());
    return Pubkey(bytes);
}

// Only moves or copies what it is given and checks nothing; `create` is what reads, parses and
// validates each part.
SimContext::SimContext(Config config_, std::shared_ptr<SimStats> stats_,
                       zelora_rpc_client::rpc_client::RpcClient zelora, velkor_solana::RpcClient solana,
                       Keypair solana_payer_, Keypair zelora_payer_, std::optional<Keypair> zelora_faucet_,
                       Keypair minter_authority_, Pubkey bank_program, Pubkey deposit_addresses_program,
                       Pubkey minter_program, Pubkey bridge_program, Pubkey implementation_program,
                       std::shared_ptr<Time> time_)
    : config(std::move(config_)),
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
      implementation_program_id(implementation_program),
      time(std::move(time_)) {}

// Builds the parts in the numbered order and returns the first failure as it stands. Nothing after
// that failure is tried, so, for example, a bad bank program ID hides a missing minter authority.
velkor_runtime::Task<Result<std::unique_ptr<SimContext>>> SimContext::create(Config config,
                                                                            std::shared_ptr<SimStats> stats,
                                                                            Options options) {
    std::shared_ptr<Time> time = std::move(options.time);
    // A raw pointer to the clock and sleeper, which the client hooks capture. `time` itself is
    // moved into the context at the end, so the object `seam` points to lives as long as the
    // context.
    Time* seam = time.get();

    // 1. The blocking Zelora client at "confirmed", its pauses and clock through the seam.
    zelora_rpc_client::rpc_client::RpcClient zelora([&](velkor_runtime::Executor executor) {
        namespace nb = zelora_rpc_client::nonblocking::rpc_client;
        // HTTP requests pause and time out through the seam's sleeper rather than real waiting.
        auto sender = std::make_unique<zelora_rpc_client::http_sender::HttpSender>(
            std::move(executor), config.zelora_rpc_url, zelora_rpc_client::rpc_client::kRequestTimeout,
            seam->sleeper());
        // Confirmation waits take their pauses and their monotonic clock from the seam, so a Time
        // given in Options decides how long they last.
        nb::ConfirmHooks hooks;
        hooks.sleeper = seam->sleeper();
        hooks.clock = [seam] { return seam->now_monotonic(); };
        return std::make_unique<nb::RpcClient>(std::move(sender), CommitmentConfig::confirmed(), std::nullopt,
                                               std::move(hooks));
    });

    // 2. The Solana client with the library's defaults ("finalized", 30 s).
    velkor_solana::ConfirmOptions confirm;
    // Only the sleeper is overridden; every other confirmation option keeps the library default.
    confirm.sleeper = seam->sleeper();
    auto solana = velkor_solana::RpcClient::build(co_await velkor_runtime::this_executor, config.solana_rpc_url, {},
                                                  std::move(confirm));
    // The first point where the coroutine can end early; the Zelora client above has already been
    // built by then.
    if (!solana) co_return fail("Failed to create Solana RPC client: {}", solana.error().display());

    // 3. The Solana payer; 4. the Zelora payer, from its own file or from the same bytes.
    const std::string solana_path = expand_home(config.solana_keypair);
    // The bytes are kept, not just the key pair, so the Zelora payer can be rebuilt from them when
    // no Zelora file is given.
    auto solana_bytes = read_keypair_file(solana_path);
    if (!solana_bytes) {
        if (solana_bytes.error().step == KeypairFileError::Step::Read)
            co_return fail("Failed to read Solana keypair file at {}: {}", solana_path, solana_bytes.error().text);
        co_return fail("Failed to parse Solana keypair JSON: {}", solana_bytes.error().text);
    }
    auto solana_payer = Keypair::from_bytes(solana_bytes->bytes());
    if (!solana_payer) co_return fail("Failed to create Solana keypair: {}", solana_payer.error().display());

    // Filled by exactly one of the two branches below.
    std::optional<Keypair> zelora_payer;
    if (config.zelora_keypair) {
        auto loaded = load_keypair(*config.zelora_keypair,
                                   {"Failed to read Zelora keypair file at {}: {}", "Failed to parse Zelora keypair JSON: {}",
                                    "Failed to create Zelora keypair: {}"});
        if (!loaded) co_return std::unexpected(std::move(loaded.error()));
        zelora_payer.emplace(std::move(*loaded));
    } else {
        // A second Keypair from the same bytes, so with no Zelora file both payers share one
        // public key.
        auto shared = Keypair::from_bytes(solana_bytes->bytes());
        if (!shared) co_return fail("Failed to create Zelora keypair from Solana keypair: {}", shared.error().display());
        zelora_payer.emplace(std::move(*shared));
    }

    // 5. and 6. Program identifiers.
    auto bank = parse_program_id(config.solana_bank_program_id, "bank");
    if (!bank) co_return std::unexpected(std::move(bank.error()));
    auto deposit_addresses = parse_program_id(p_deposit_addresses::kProgramId, "deposit addresses");
    if (!deposit_addresses) co_return std::unexpected(std::move(deposit_addresses.error()));
    auto minter = parse_program_id(p_minter::kProgramId, "minter");
    if (!minter) co_return std::unexpected(std::move(minter.error()));
    auto bridge = parse_program_id(p_bridge::kProgramId, "bridge");
    if (!bridge) co_return std::unexpected(std::move(bridge.error()));
    auto implementation = parse_program_id(bank::kImplementationProgramId, "implementation");
    if (!implementation) co_return std::unexpected(std::move(implementation.error()));

    // 7. The faucet, when one is configured.
    std::optional<Keypair> faucet;
    // With no faucet configured, `faucet` stays empty and no file is read.
    if (config.zelora_faucet_keypair) {
        auto loaded = load_keypair(*config.zelora_faucet_keypair,
                                   {"Failed to read Zelora faucet keypair at {}: {}",
                                    "Failed to parse Zelora faucet keypair JSON: {}", "Failed to create Zelora faucet keypair: {}"});
        if (!loaded) co_return std::unexpected(std::move(loaded.error()));
        faucet.emplace(std::move(*loaded));
    }

    // 8. The minter authority from its setting.
    auto minter_authority = minter_authority_from_environment();
    if (!minter_authority) co_return std::unexpected(std::move(minter_authority.error()));

    // Only the public key is logged; the secret stays out of the log.
    spdlog::info("Minter authority pubkey: {}", minter_authority->pubkey().display());
    co_return std::unique_ptr<SimContext>(new SimContext(
        std::move(config), std::move(stats), std::move(zelora), std::move(*solana), std::move(*solana_payer),
        std::move(*zelora_payer), std::move(faucet), std::move(*minter_authority), *bank, *deposit_addresses, *minter,
        *bridge, *implementation, std::move(time)));
}

// Never fails: each field keeps its default when its call fails, so a down node shows as unhealthy
// with zero balance rather than as an error. The Zelora calls block; the Solana calls are awaited.
velkor_runtime::Task<HealthStatus> SimContext::check_health() const {
    HealthStatus status;
    status.zelora_healthy = zelora_rpc.get_health().has_value();
    status.solana_healthy = (co_await solana_rpc.get_health()).has_value();
    if (status.zelora_healthy) {
        // Epoch and slot are asked for only when Zelora answered the health call; otherwise they
        // stay at their defaults.
        if (auto info = zelora_rpc.get_epoch_info()) {
            status.epoch = info->epoch;
            status.slot = info->absolute_slot;
        }
    }
    // Both balances are asked for whatever the health flags say.
    if (auto balance = co_await solana_rpc.get_balance(solana_payer.pubkey())) status.solana_balance = *balance;
    if (auto balance = zelora_rpc.get_balance(zelora_payer.pubkey())) status.zelora_balance = *balance;
    co_return status;
}

}  // namespace velkor
