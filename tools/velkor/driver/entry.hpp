#pragma once
// The program: the process entry, which builds the runtime and runs the main body on it, and the
// main body from the `.env` file and the options to the end of the run.

#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "tools/velkor/driver/app.hpp"

namespace velkor {

//! The process entry: the exit status (0 after a normal end, 1 after a fatal error reported on
//! standard error, the option parser's status for help, version and parse errors).
int main(int argc, const char* const* argv);

//! The main body: the `.env` file, the options, the logger, then `run_simulation` with the real
//! clocks and the shutdown signals (SIGINT, SIGTERM, SIGHUP). The interrupt task runs on `workers`.
[[nodiscard]] velkor_runtime::Task<MainOutcome> main_body(int argc, const char* const* argv,
                                                          velkor_runtime::Executor workers);

}  // namespace velkor
