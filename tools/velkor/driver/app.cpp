// The run from the banner on: context, health, top-up, modes and the cycle loop; and how the run's
// outcome becomes the exit status.

#include "tools/velkor/driver/app.hpp"

#include <spdlog/spdlog.h>

#include <limits>
#include <memory>

#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "http-client/url.hpp"
#include "sdk/debug-text/debug_text.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/driver/logging.hpp"
#include "tools/velkor/driver/modes.hpp"
#include "tools/velkor/rules/funding_rules.hpp"

namespace velkor {

namespace {

double sol(uint64_t lamports) { return static_cast<double>(lamports) / 1e9; }

}  // namespace

// Success means status 0 with both texts empty. A ParseExit passes its status and texts through
// unchanged, so a version request exits 0 with text on standard output and a parse error exits 2
// with text on standard error.
ProcessEnd process_end(const MainOutcome& outcome) {
    if (outcome) return {};
    if (const auto* exit = std::get_if<ParseExit>(&outcome.error()))
        return {exit->status, exit->out, exit->err};
    // MainStop holds only ParseExit or Error, so here it is an Error: status 1, nothing on
    // standard output, and error_report's message-and-causes text on standard error.
    return {1, "", error_report(std::get<Error>(outcome.error()))};
}

// Writes twenty info lines in a fixed order that tests index by position. Both RPC URLs pass
// through redact_url, so credentials, paths and queries are masked, while the bank program ID is
// printed as given.
void log_banner(const Config& config) {
    spdlog::info("{}", kRule);
    spdlog::info("  Velkor Simulation Tool (Real Devnet)");
    spdlog::info("{}", kRule);
    spdlog::info("");
    spdlog::info("Zelora RPC: {}", velkor_http::redact_url(config.zelora_rpc_url));
    spdlog::info("Solana RPC: {}", velkor_http::redact_url(config.solana_rpc_url));
    spdlog::info("Bank Program: {}", config.solana_bank_program_id);
    spdlog::info("Deposit Addresses Program: {}", p_deposit_addresses::kProgramId);
    spdlog::info("");
    spdlog::info("Configuration:");
    spdlog::info("  Deposits per cycle: {}", config.deposits_per_cycle);
    spdlog::info("  Cycle interval: {}s", config.cycle_interval_secs);
    if (config.max_cycles == 0) {
        spdlog::info("  Max cycles: unlimited");
    } else {
        spdlog::info("  Max cycles: {}", config.max_cycles);
    }
    spdlog::info("  Deposit amount: {} lamports ({:.6f} SOL)", config.deposit_amount,
                 sol(config.deposit_amount));
    spdlog::info("  Monitor only: {}", config.monitor_only);
    spdlog::info("  Init minting: {}", config.init_minting);
    spdlog::info("  Sync merkle root: {}", config.sync_merkle_root);
    spdlog::info("  Test withdrawal: {}", config.test_withdrawal);
    spdlog::info("  Test e2e: {}", config.test_e2e);
    spdlog::info("");
}

bool low_solana_balance(uint64_t balance, uint64_t deposit_amount) {
    // Ten deposits beyond the largest balance: every balance is low.
    if (deposit_amount > std::numeric_limits<uint64_t>::max() / 10) return true;
    // The guard above keeps this product from wrapping. With 1,000,000 per deposit the threshold
    // is 10,000,000, so 9,999,999 is low and 10,000,000 is not; a zero deposit makes no balance
    // low.
    return balance < deposit_amount * 10;
}

// Epoch and slot print as Some(n) or None. Each balance line appears only when that balance was
// read, and the low-balance warning can only follow the Solana line.
void log_health(const HealthStatus& health, uint64_t deposit_amount) {
    spdlog::info("Health check: Zelora={}, Solana={}, Epoch={}, Slot={}", health.zelora_healthy,
                 health.solana_healthy, zelora_debug::option(health.epoch, zelora_debug::decimal),
                 zelora_debug::option(health.slot, zelora_debug::decimal));
    if (health.solana_balance) {
        spdlog::info("Solana payer balance: {} lamports ({:.4f} SOL)", *health.solana_balance,
                     sol(*health.solana_balance));
        if (low_solana_balance(*health.solana_balance, deposit_amount))
            spdlog::warn("Low Solana payer balance! Consider airdropping more SOL");
    }
    if (health.zelora_balance)
        spdlog::info("Zelora payer balance: {} lamports ({:.4f} SOL)", *health.zelora_balance,
                     sol(*health.zelora_balance));
}

// Zelora is tested first, so when both nodes are down only the Zelora ERROR line is written and
// only its error is returned.
std::optional<Error> judge_health(const HealthStatus& health) {
    if (!health.zelora_healthy) {
        spdlog::error("Zelora RPC is not healthy! Cannot proceed.");
        return Error("Zelora RPC is not healthy");
    }
    if (!health.solana_healthy) {
        spdlog::error("Solana devnet RPC is not healthy! Cannot proceed.");
        return Error("Solana RPC is not healthy");
    }
    return std::nullopt;
}

// A failed top-up returns after its two warnings, without reading the balance again. On success
// the balance is read once more, and a failed read is logged as 0 lamports instead of ending the
// run.
void startup_top_up(const SimContext& context) {
    if (auto funded = context.ensure_zelora_balance(funding::kStartupMinLamports); !funded) {
        spdlog::warn("Failed to ensure Zelora balance (airdrop may not be available): {}",
                     funded.error().message());
        spdlog::warn("You may need to manually fund the Zelora payer account");
        return;
    }
    const uint64_t balance = context.zelora_rpc.get_balance(context.zelora_payer.pubkey()).value_or(0);
    spdlog::info("Zelora payer balance after airdrop: {} lamports ({:.4f} SOL)", balance, sol(balance));
}

velkor_runtime::Task<Result<void>> run_simulation(Config config, velkor_runtime::Executor workers,
                                                  RunOptions options) {
    log_banner(config);
    // Whatever output_failure reports after the banner ends the run before the context is created;
    // the same check at the end decides the run's final result.
    if (auto failed = output_failure()) co_return std::unexpected(std::move(*failed));

    // The context keeps the configuration and the statistics; everything after it reads them there.
    auto context = co_await SimContext::create(std::move(config), std::make_shared<SimStats>(),
                                               std::move(options.context));
    if (!context) {
        spdlog::error("Failed to initialize: {}", context.error().message());
        spdlog::error("Make sure --solana-keypair points to a valid keypair file");
        co_return std::unexpected(std::move(context.error()));
    }
    // The context lives in the coroutine frame until the run ends, so this reference stays valid
    // across every later await.
    const SimContext& ctx = **context;

    spdlog::info("Solana payer: {}", ctx.solana_payer.pubkey().display());
    spdlog::info("Zelora payer: {}", ctx.zelora_payer.pubkey().display());

    const HealthStatus health = co_await ctx.check_health();
    log_health(health, ctx.config.deposit_amount);
    if (auto unhealthy = judge_health(health)) co_return std::unexpected(std::move(*unhealthy));

    startup_top_up(ctx);

    // A failure in run_modes ends the run before any cycle. Otherwise the cycle loop follows
    // unless the modes report Done, and it starts from the epoch the health check read.
    auto after = co_await run_modes(ctx);
    if (!after) co_return std::unexpected(std::move(after.error()));
    if (*after != AfterModes::Done)
        co_await run_cycle_loop(ctx, health.epoch, std::move(workers), std::move(options.interrupt));
    if (auto failed = output_failure()) co_return std::unexpected(std::move(*failed));
    co_return Result<void>{};
}

}  // namespace velkor
