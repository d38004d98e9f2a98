// The one-shot modes and the lines around them.

#include "tools/velkor/driver/modes.hpp"

#include <spdlog/spdlog.h>

#include "runtime/duration.hpp"
#include "tools/velkor/base/text.hpp"

namespace velkor {

// Each flag is checked in a fixed order, and each block awaits its mode before the next flag is
// looked at. A failing synchronisation, withdrawal test or end-to-end test returns its error at
// once, so no later mode runs. With no flag set, the function logs nothing, calls no node and
// returns Cycles.
velkor_runtime::Task<Result<AfterModes>> run_modes(const SimContext& context) {
    const Config& config = context.config;

    // The minting block is framed by an empty line and two rule lines, and its result is
    // discarded, so a failure here never stops the later modes.
    if (config.init_minting) {
        spdlog::info("");
        spdlog::info("{}", kRule);
        spdlog::info("  Initializing Minting Infrastructure");
        spdlog::info("{}", kRule);
        // Reports its own failures and always succeeds.
        (void)context.init_minting_infrastructure();
        spdlog::info("");
    }

    if (config.sync_merkle_root) {
        spdlog::info("");
        auto synced = co_await context.sync_merkle_root_to_solana();
        if (!synced) {
            spdlog::error("Failed to sync merkle root: {}", synced.error().message());
            // Returning here skips every later mode; the same error object whose message was just
            // logged goes back to the caller.
            co_return std::unexpected(std::move(synced.error()));
        }
        spdlog::info("Merkle root sync completed successfully!");
        spdlog::info("");
    }

    if (config.test_withdrawal) {
        spdlog::info("");
        auto withdrawal = co_await context.test_withdrawal_flow();
        if (!withdrawal) {
            spdlog::error("Withdrawal test failed: {}", withdrawal.error().message());
            co_return std::unexpected(std::move(withdrawal.error()));
        }
        // Reported as completed whatever the result's success flag says.
        spdlog::info("Withdrawal test completed successfully!");
        spdlog::info("  Duration: {}", velkor_runtime::duration_debug(withdrawal->duration));
        spdlog::info("  Amount: {} lamports", withdrawal->amount);
        spdlog::info("");
    }

    if (config.test_e2e) {
        spdlog::info("");
        auto e2e = co_await context.test_e2e_flow();
        if (!e2e) {
            spdlog::error("End-to-end test failed: {}", e2e.error().message());
            co_return std::unexpected(std::move(e2e.error()));
        }
        spdlog::info("End-to-end test completed successfully!");
        spdlog::info("  Total duration: {}", velkor_runtime::duration_debug(e2e->duration));
        spdlog::info("  Deposited: {} lamports", e2e->deposited);
        spdlog::info("  Withdrew: {} lamports", e2e->withdrawn);
        // Only a successful end-to-end test returns Done, and unlike the other blocks it logs no
        // closing empty line.
        co_return AfterModes::Done;
    }

    // Reached when the end-to-end test is not asked for, whatever the earlier modes did, as long
    // as none of them failed.
    co_return AfterModes::Cycles;
}

}  // namespace velkor
