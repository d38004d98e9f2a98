#pragma once
// The program: the process entry, which builds the runtime and runs the main body on it, and the
// main body from the options to the end of the cycle loop.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "tools/velkor/config.hpp"
#include "tools/velkor/context.hpp"
#include "tools/velkor/error.hpp"
#include "tools/velkor/loop.hpp"

namespace velkor {

//! The process entry: the exit status (0 after a normal end, 1 after a fatal error reported on
//! standard error, the option parser's status for help, version and parse errors).
int main(int argc, const char* const* argv);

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

//! The main body: the `.env` file, the options, the logger, then `run_simulation` with the real
//! clocks and the shutdown signals (SIGINT, SIGTERM, SIGHUP). The interrupt task runs on `workers`.
velkor_runtime::Task<MainOutcome> main_body(int argc, const char* const* argv,
                                            velkor_runtime::Executor workers);

//! What tests replace in a run; the program takes the defaults.
struct RunOptions {
    ContextOptions context;
    InterruptWait interrupt = shutdown_signal;
};

//! From the banner to the end of the run: context, health, top-up, modes and cycles.
velkor_runtime::Task<Result<void>> run_simulation(Config config, velkor_runtime::Executor workers,
                                                  RunOptions options);

//! Logs the banner and the configuration.
void log_banner(const Config& config);
//! Logs the health line and the balance lines of `health`.
void log_health(const HealthStatus& health, uint64_t deposit_amount);
//! The run's end for unhealthy nodes (Zelora judged first), after its ERROR line; nothing when both
//! are healthy.
std::optional<Error> judge_health(const HealthStatus& health);
//! True when a Solana payer balance is below ten deposits.
bool low_solana_balance(uint64_t balance, uint64_t deposit_amount);
//! The start-up top-up: warns on failure, else logs the balance read afterwards.
void startup_top_up(const SimContext& context);

}  // namespace velkor
