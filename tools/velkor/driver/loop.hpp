#pragma once
// The cycle loop: epoch watching, merkle-signature checks, top-ups and deposits, repeated until the
// cycle limit or the operator's interrupt, then the final statistics.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "runtime/watch.hpp"
#include "tools/velkor/flows/context.hpp"

namespace velkor {

//! Waits for the operator's interrupt, calling `listening` once it listens: true when it came,
//! false when the wait was cancelled or no interrupt can come, the system's error text when it
//! cannot be listened for.
using InterruptWait =
    std::function<velkor_runtime::Task<std::expected<bool, std::string>>(std::function<void()> listening)>;

//! Waits for SIGINT, SIGTERM or SIGHUP, as `InterruptWait` says. Until it listens the three keep
//! their default action; once one has arrived all three are ignored, so later ones change nothing.
//! One that was ignored from the start stays ignored and is not waited for; when all three are,
//! it is false at once, without listening.
[[nodiscard]] velkor_runtime::Task<std::expected<bool, std::string>> shutdown_signal(
    std::function<void()> listening);

//! Waits with `wait`, sending true on `listening` once it listens; when the interrupt comes, logs
//! "Received shutdown signal" and sends true on `shutdown`. A wait that cannot be set up is
//! reported on standard error and ends the task.
velkor_runtime::Task<void> watch_for_interrupt(InterruptWait wait, velkor_runtime::WatchSender<bool> shutdown,
                                               velkor_runtime::WatchSender<bool> listening);

//! Runs cycles with the context's configuration and statistics until `shutdown` holds true or
//! `max_cycles` (0: no limit) have run, starting from `startup_epoch` (none: 0), then logs the
//! final statistics.
velkor_runtime::Task<void> run_cycles(const SimContext& context, std::optional<uint64_t> startup_epoch,
                                      velkor_runtime::WatchReceiver<bool> shutdown);

//! The shutdown channel, the interrupt task (started detached on `executor`, waiting with `wait`)
//! and, once that task listens or has ended, the cycles.
velkor_runtime::Task<void> run_cycle_loop(const SimContext& context, std::optional<uint64_t> startup_epoch,
                                          velkor_runtime::Executor executor, InterruptWait wait);

}  // namespace velkor
