#pragma once
// The run from the banner to the end of the cycle loop, and how the main body's outcome becomes the
// process's exit status and texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "tools/velkor/base/config.hpp"
#include "tools/velkor/base/error.hpp"
#include "tools/velkor/driver/command_line.hpp"
#include "tools/velkor/driver/loop.hpp"
#include "tools/velkor/flows/context.hpp"

namespace velkor {

//! How the main body ends early: the option parser's exit, or a fatal error.
using MainStop = std::variant<ParseExit, Error>;
using MainOutcome = std::expected<void, MainStop>;

//! The texts a finished main body leaves on standard output and standard error, and the status.
struct ProcessEnd {
    int status = 0;
    std::string out;
    std::string err;
};
//! What the process writes and returns for `outcome`.
ProcessEnd process_end(const MainOutcome& outcome);

//! What tests replace in a run; the program takes the defaults.
struct RunOptions {
    ContextOptions context;
    InterruptWait interrupt = shutdown_signal;
};

//! From the banner to the end of the run: context, health, top-up, modes and cycles.
[[nodiscard]] velkor_runtime::Task<Result<void>> run_simulation(Config config,
                                                                velkor_runtime::Executor workers,
                                                                RunOptions options);

//! Logs the banner and the configuration.
void log_banner(const Config& config);
//! Logs the health line and the balance lines of `health`.
void log_health(const HealthStatus& health, uint64_t deposit_amount);
//! The run's end for unhealthy nodes (Zelora judged first), after its ERROR line; nothing when both
//! are healthy.
[[nodiscard]] std::optional<Error> judge_health(const HealthStatus& health);
//! True when a Solana payer balance is below ten deposits.
bool low_solana_balance(uint64_t balance, uint64_t deposit_amount);
//! The start-up top-up: warns on failure, else logs the balance read afterwards.
void startup_top_up(const SimContext& context);

}  // namespace velkor
