// The cycle loop, the interrupt task that ends it, and the merkle-signature check of each cycle.

#include "tools/velkor/driver/loop.hpp"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <variant>
#include <vector>

#include "sdk/base/stop.hpp"
#include "sdk/debug-text/debug_text.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/driver/logging.hpp"
#include "tools/velkor/rules/e2e_rules.hpp"
#include "tools/velkor/rules/funding_rules.hpp"

namespace velkor {

namespace {

using velkor_runtime::race;

// libsodium's generator: the recipients' keys.
void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    VELKOR_ASSERT(ready, "libsodium failed to initialise");
}

// `cycle_interval_secs` as a wait; intervals beyond the clock's range wait as long as it can.
Duration cycle_interval(uint64_t seconds) {
    constexpr uint64_t kMaxSeconds = static_cast<uint64_t>(Duration::max().count() / 1'000'000'000);
    if (seconds > kMaxSeconds) return Duration::max();
    return std::chrono::seconds(static_cast<int64_t>(seconds));
}

// Waits for the cycle interval or a change of the shutdown channel, whichever comes first, looking
// at the two in an order the time seam's coin gives afresh each time. True when the loop is to end.
velkor_runtime::Task<bool> wait_between_cycles(const SimContext& context, Duration interval,
                                               velkor_runtime::WatchReceiver<bool>& shutdown) {
    const bool channel_first = context.time->toss();
    bool timer_won = false;
    if (channel_first) {
        timer_won = (co_await race(shutdown.changed(), context.time->sleep(interval))).index() == 1;
    } else {
        timer_won = (co_await race(context.time->sleep(interval), shutdown.changed())).index() == 0;
    }
    if (timer_won) co_return false;
    co_return shutdown.borrow();
}

// One epoch read: a transition is logged, counted and, when asked for, followed by a merkle-root
// synchronisation. A failed read changes nothing.
velkor_runtime::Task<void> watch_epoch(const SimContext& context, SimStats& stats, const Config& config,
                                       uint64_t& last_epoch) {
    auto info = context.zelora_rpc.get_epoch_info();
    if (!info || info->epoch <= last_epoch) co_return;
    spdlog::info("*** EPOCH TRANSITION: {} -> {} ***", last_epoch, info->epoch);
    stats.current_epoch.store(info->epoch);
    stats.epoch_transitions.fetch_add(1);
    last_epoch = info->epoch;
    if (!config.sync_merkle_root) co_return;
    spdlog::info("Syncing merkle root to Solana for new epoch...");
    if (auto synced = co_await context.sync_merkle_root_to_solana(); !synced)
        spdlog::warn("Failed to sync merkle root on epoch transition: {}", synced.error().message());
}

// The cycle's deposits, one after another, each to a fresh random recipient.
velkor_runtime::Task<void> make_deposits(const SimContext& context, SimStats& stats, const Config& config) {
    for (uint64_t i = 1; i <= config.deposits_per_cycle; ++i) {
        Bytes32 recipient{};
        ensure_sodium();
        randombytes_buf(recipient.data(), recipient.size());
        spdlog::info("Performing deposit {} of {}...", i, config.deposits_per_cycle);
        auto result = co_await context.perform_real_deposit(Pubkey(recipient));
        if (!result) {
            spdlog::error("  ERROR: {}", result.error().debug());
            stats.total_deposits.fetch_add(1);
            stats.failed_deposits.fetch_add(1);
        } else if (result->success) {
            spdlog::info("  SUCCESS: {} lamports to {}, tx={}...", result->amount,
                         first_chars(result->recipient, 8), first_chars(result->tx_signature, 16));
        } else {
            spdlog::warn("  FAILED (Zelora submit): {}",
                         zelora_debug::quoted(e2e::or_unknown(result->error)));
        }
    }
}

}  // namespace

velkor_runtime::Task<std::expected<bool, std::string>> shutdown_signal(std::function<void()> listening) {
    std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP};
    auto arrived = co_await velkor_runtime::wait_for_signal(std::move(signals), std::move(listening));
    if (arrived) co_return arrived->has_value();
    // Signals the operator's shell ignores (nohup, a trap) stay ignored; when all three are, the
    // run has no interrupt and goes on to its cycle limit.
    if (std::holds_alternative<velkor_runtime::SignalsIgnored>(arrived.error())) co_return false;
    co_return std::unexpected(std::get<std::string>(arrived.error()));
}

velkor_runtime::Task<void> watch_for_interrupt(InterruptWait wait, velkor_runtime::WatchSender<bool> shutdown,
                                               velkor_runtime::WatchSender<bool> listening) {
    auto arrived = co_await wait([&listening] { listening.send(true); });
    if (!arrived) {
        std::fprintf(stderr, "Failed to listen for Ctrl+C: %s\n", arrived.error().c_str());
        co_return;
    }
    if (!*arrived) co_return;
    spdlog::info("Received shutdown signal");
    shutdown.send(true);
}

velkor_runtime::Task<void> run_cycles(const SimContext& context, std::optional<uint64_t> startup_epoch,
                                      velkor_runtime::WatchReceiver<bool> shutdown) {
    const Config& config = context.config;
    SimStats& stats = *context.stats;
    uint64_t last_epoch = startup_epoch.value_or(0);
    stats.current_epoch.store(last_epoch);
    uint64_t cycle = 0;
    const Duration interval = cycle_interval(config.cycle_interval_secs);

    spdlog::info("");
    spdlog::info("Starting simulation...");
    spdlog::info("");

    // Lines that cannot be written end the run as an interrupt does.
    const auto stopping = [&shutdown] { return shutdown.borrow() || output_failure().has_value(); };
    for (;;) {
        if (stopping()) break;
        if (config.max_cycles != 0 && cycle >= config.max_cycles) {
            spdlog::info("Reached maximum cycles ({})", config.max_cycles);
            break;
        }
        ++cycle;
        spdlog::info("=== Cycle {} ===", cycle);

        co_await watch_epoch(context, stats, config, last_epoch);

        if (auto status = context.check_merkle_signatures(last_epoch)) {
            spdlog::info("Merkle root: epoch={}, signatures={}, root={}...", status->epoch,
                         status->signature_count, first_chars(status->merkle_root, 16));
        } else {
            spdlog::warn("Failed to check merkle signatures: {}", status.error().debug());
        }

        if (!config.monitor_only) {
            if (auto funded =
                    context.ensure_zelora_balance(funding::cycle_min_lamports(config.deposits_per_cycle));
                !funded)
                spdlog::warn("Failed to ensure Zelora balance: {}", funded.error().message());
            co_await make_deposits(context, stats, config);
        }

        spdlog::info("Stats: {}", stats.summary());
        spdlog::info("Waiting {}s until next cycle...", config.cycle_interval_secs);
        if (output_failure()) break;
        if (co_await wait_between_cycles(context, interval, shutdown)) break;
    }

    spdlog::info("");
    spdlog::info("{}", kRule);
    spdlog::info("  FINAL STATISTICS");
    spdlog::info("{}", kRule);
    spdlog::info("{}", stats.summary());
}

velkor_runtime::Task<void> run_cycle_loop(const SimContext& context, std::optional<uint64_t> startup_epoch,
                                          velkor_runtime::Executor executor, InterruptWait wait) {
    auto [sender, receiver] = velkor_runtime::watch_channel(false);
    // The interrupt task holds a second sender; this one keeps the channel open for the whole loop,
    // also when the task ends without an interrupt.
    auto [listening, listens] = velkor_runtime::watch_channel(false);
    velkor_runtime::spawn(executor,
                          watch_for_interrupt(std::move(wait), sender.clone(), std::move(listening)));
    // A stop signal during the first cycle must reach the channel, not end the process: the cycles
    // start once the task listens (or has ended without listening, which it reports itself).
    co_await listens.changed();
    co_await run_cycles(context, startup_epoch, std::move(receiver));
}

}  // namespace velkor
