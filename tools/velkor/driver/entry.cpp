// The process entry and the first steps of the main body: the `.env` file, the options and the
// logger.

#include "tools/velkor/driver/entry.hpp"

#include <cerrno>
#include <cstdio>
#include <variant>

#include "tools/velkor/driver/dotenv.hpp"
#include "tools/velkor/driver/logging.hpp"

namespace velkor {

int main(int argc, const char* const* argv) {
    auto runtime = velkor_runtime::Runtime::build();
    if (!runtime) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", runtime.error().c_str());
        return 1;
    }
    const MainOutcome outcome = (*runtime)->block_on(main_body(argc, argv, (*runtime)->executor()));
    runtime->reset();
    const ProcessEnd end = process_end(outcome);
    errno = 0;
    if (std::fputs(end.out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) note_output_failure(errno);
    // A run whose lines failed has ended with this error already; help and version texts meet it here.
    if (outcome || std::holds_alternative<ParseExit>(outcome.error())) {
        if (auto failed = output_failure()) {
            std::fputs(error_report(*failed).c_str(), stderr);
            return 1;
        }
    }
    std::fputs(end.err.c_str(), stderr);
    return end.status;
}

velkor_runtime::Task<MainOutcome> main_body(int argc, const char* const* argv,
                                            velkor_runtime::Executor workers) {
    (void)load_dotenv();  // optional: without a usable .env the options and the environment decide
    auto config = parse_config(argc, argv);
    if (!config) co_return std::unexpected(MainStop(std::move(config.error())));
    if (auto installed = install_logger(config->verbose); !installed)
        co_return std::unexpected(MainStop(std::move(installed.error())));
    // A named argument: GCC 12 frees a coroutine's default-argument temporary twice.
    RunOptions options;
    auto run = co_await run_simulation(std::move(*config), std::move(workers), std::move(options));
    if (!run) co_return std::unexpected(MainStop(std::move(run.error())));
    co_return MainOutcome{};
}

}  // namespace velkor
