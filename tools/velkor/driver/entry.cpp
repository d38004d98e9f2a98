// The process entry and the first steps of the main body: the `.env` file, the options and the
// logger.

#include "tools/velkor/driver/entry.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "http-client/proxy.hpp"
#include "http-client/url.hpp"
#include "tools/velkor/base/secrets.hpp"
#include "tools/velkor/driver/command_line.hpp"
#include "tools/velkor/driver/dotenv.hpp"
#include "tools/velkor/driver/logging.hpp"

namespace velkor {

namespace {

void register_secrets_of(std::string_view url) {
    for (const std::string& part : velkor_http::secret_parts(url)) secret_registry().add(part);
}

// The secret parts of every URL the environment gives (the `.env` file's included): the proxies
// libcurl reads and the node URLs' variables, before the options are parsed, so that not even a
// parse error shows them.
void register_environment_secrets() {
    for (const std::string& proxy : velkor_http::proxy_settings()) register_secrets_of(proxy);
    for (const char* name : {"ZELORA_RPC_URL", "SOLANA_RPC_URL"})
        if (const char* value = std::getenv(name); value != nullptr) register_secrets_of(value);
}

}  // namespace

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
    register_environment_secrets();
    // The node URLs the command line gives, before the parse: its errors may quote any argument.
    for (const std::string& url : command_line_urls(argc, argv)) register_secrets_of(url);
    auto config = parse_config(argc, argv);
    if (!config) co_return std::unexpected(MainStop(std::move(config.error())));
    // The node URLs as the options give them: no line shows their secrets, whatever code forms it.
    register_secrets_of(config->zelora_rpc_url);
    register_secrets_of(config->solana_rpc_url);
    if (auto installed = install_logger(config->verbose); !installed)
        co_return std::unexpected(MainStop(std::move(installed.error())));
    // A named argument: GCC 12 frees a coroutine's default-argument temporary twice.
    RunOptions options;
    auto run = co_await run_simulation(std::move(*config), std::move(workers), std::move(options));
    if (!run) co_return std::unexpected(MainStop(std::move(run.error())));
    co_return MainOutcome{};
}

}  // namespace velkor
