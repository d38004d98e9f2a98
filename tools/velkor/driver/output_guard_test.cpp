// The output guard on the paths where a node's text reaches a line: the velkor binary runs against
// the fake nodes, and every line it writes on standard output and standard error stays one bounded
// line without a raw control character.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tools/velkor/base/text.hpp"
#include "tools/velkor/testing/testing.hpp"

namespace velkor {
namespace {

using testing::SimTest;
using velkor_fake_node::Reply;

// The longest line: a message of the guard's limit after velkor's own start of a line (the time
// and level of a log line, "Error: " or the indent of a cause).
constexpr size_t kMaxLine = kGuardLimit + 64;

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the velkor binary with `args` and the environment `env` in `dir`, to its end.
Finished run_velkor(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& dir) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<char*> argv;
    std::string binary = VELKOR_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> args_copy = args;
    for (std::string& a : args_copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (std::string& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    Finished finished;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* targets[2] = {&finished.out, &finished.err};
    int open_fds = 2;
    char buffer[65536];
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                targets[i]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished;
}

// Every line of `text` ends with a line end, is at most `kMaxLine` bytes and holds no control
// character (C0, DEL, C1).
void expect_safe_lines(const std::string& text, const char* stream) {
    SCOPED_TRACE(stream);
    EXPECT_TRUE(text.empty() || text.ends_with('\n'));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        EXPECT_LE(line.size(), kMaxLine) << line.substr(0, 200);
        for (size_t i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int(b) << " in " << line.substr(0, 200);
            if (b == 0xC2 && i + 1 < line.size()) {
                EXPECT_FALSE(static_cast<unsigned char>(line[i + 1]) <= 0x9F) << line.substr(0, 200);
            }
        }
        start = end + 1;
    }
}

class OutputGuardTest : public SimTest {
  protected:
    Finished run_sync() {
        const auto minter = testing::keypair_bytes(4);
        return run_velkor(
            {"--zelora-rpc-url", config_.zelora_rpc_url, "--solana-rpc-url", config_.solana_rpc_url,
             "--solana-keypair", config_.solana_keypair, "--zelora-keypair", *config_.zelora_keypair,
             "--sync-merkle-root", "--monitor-only", "--max-cycles", "1"},
            {"PATH=/usr/bin:/bin", "NO_COLOR=1", "HOME=" + dir_.path().string(),
             "MINTER_AUTHORITY_KEYPAIR=" + zelora_base58::encode(minter)},
            dir_.path().string());
    }
};

TEST_F(OutputGuardTest, a_node_text_reaches_each_line_cut_and_escaped) {
    const std::string big_message(10'000'000, 'M');
    const std::string pubkey_text(1 << 20, 'P');
    struct Case {
        const char* name;
        std::function<void()> answer;
        std::string report_start;  // the start of the report on standard error
        std::string report_part;   // a piece the report holds
        std::string report_end;    // the end of the report, kept past a cut
    };
    const std::vector<Case> cases = {
        {"an error object with a 10 MB message",
         [&] {
             zelora_.reply("getBlsMerkleRootSignatures",
                           Reply::error(R"({"code":-32000,"message":")" + big_message + R"("})"));
         },
         "Error: Failed to get merkle signatures: ", "MMMM... (", "MMMM\", data: Empty }) }\n"},
        {"a public key of 1 MiB",
         [&] {
             zelora_.reply(
                 "getBlsMerkleRootSignatures",
                 Reply::result(testing::envelope(R"({"merkle_root":"r","epoch":7,"bls_pubkeys":[")" +
                                                 pubkey_text + R"("],"bls_signatures":["s"],"bump":1})")));
         },
         "Error: Failed to decode pubkey 'PPPP", "PPPP... (1048", "PPPP': InvalidLength\n"},
        {"an epoch error with a forged line, ESC and BEL",
         [&] {
             zelora_.reply(
                 "getEpochInfo",
                 Reply::error(
                     R"({"code":-32000,"message":"boom\r\n2026-12-16T00:00:00.000000Z  INFO   SUCCESS: 1000000 lamports\u001b[2J\u0007"})"));
         },
         "Error: ", "boom\\r\\n2026-12-16T00:00:00.000000Z  INFO   SUCCESS: 1000000 lamports\\u{1b}[2J\\u{7}",
         "lamports\\u{1b}[2J\\u{7}; \n"},
    };
    const std::regex line_start(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (TRACE|DEBUG| INFO| WARN|ERROR)( |$))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer();
        const Finished run = run_sync();
        EXPECT_EQ(run.status, 1) << run.err.substr(0, 500);
        expect_safe_lines(run.out, "standard output");
        expect_safe_lines(run.err, "standard error");
        EXPECT_TRUE(run.err.starts_with(c.report_start)) << run.err.substr(0, 500);
        EXPECT_NE(run.err.find(c.report_part), std::string::npos) << run.err.substr(0, 700);
        EXPECT_TRUE(run.err.ends_with(c.report_end))
            << run.err.substr(run.err.size() - std::min<size_t>(run.err.size(), 200));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        // Each line is a log line of velkor's own; the node's text sits inside one of them.
        size_t start = 0;
        size_t holding = 0;
        while (start < run.out.size()) {
            const size_t end = run.out.find('\n', start);
            const std::string line = run.out.substr(start, end - start);
            EXPECT_TRUE(std::regex_search(line.substr(0, 40), line_start)) << line.substr(0, 200);
            if (line.find(c.report_part) != std::string::npos) ++holding;
            start = end + 1;
        }
        EXPECT_GE(holding, 1u);
        zelora_.reply(
            "getEpochInfo",
            Reply::result(
                R"({"epoch":7,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200})"));
    }
}

// A node that echoes what its URL holds in its error: the user information, each path segment and
// each query value, as written and percent-decoded, show nowhere; nor when its message repeats the
// path to several MiB, which the guard masks at the ends its cut keeps.
TEST_F(OutputGuardTest, a_node_that_echoes_its_url_shows_none_of_it) {
    const std::string address =
        zelora_.url().substr(std::string_view("http://").size());  // "127.0.0.1:<port>/"
    config_.zelora_rpc_url =
        "http://usr9Q:PW7x9kq2@" + address + "v2/KEYa1b2c3d4/s%43cr3tSEG?api-key=qv8Z7Y6X5&sig=ab%2Fcd%3Dxyz";
    const std::vector<std::string> secrets = {"usr9Q:PW7x9kq2", "KEYa1b2c3d4",   "s%43cr3tSEG", "sCcr3tSEG",
                                              "qv8Z7Y6X5",      "ab%2Fcd%3Dxyz", "ab/cd=xyz"};
    std::string many;
    while (many.size() < (6u << 20)) many += "/v2/KEYa1b2c3d4/s%43cr3tSEG ";
    struct Case {
        const char* name;
        std::string message;
        std::string shown;  // a piece the report holds
        bool cut;           // whether the report is cut
    };
    const std::vector<Case> cases = {
        {"each part",
         "bad key KEYa1b2c3d4 in s%43cr3tSEG (sCcr3tSEG) query qv8Z7Y6X5 sig ab%2Fcd%3Dxyz = ab/cd=xyz"
         " for usr9Q:PW7x9kq2",
         "bad key *** in *** (***) query *** sig *** = *** for ***", false},
        {"the path over 6 MiB", many, "*** *** *** *** ***", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelora_.reply("getBlsMerkleRootSignatures",
                      Reply::error(R"({"code":-32000,"message":")" + c.message + R"("})"));
        const Finished run = run_sync();
        EXPECT_EQ(run.status, 1) << run.err.substr(0, 500);
        expect_safe_lines(run.out, "standard output");
        expect_safe_lines(run.err, "standard error");
        EXPECT_TRUE(run.err.starts_with("Error: Failed to get merkle signatures: "))
            << run.err.substr(0, 500);
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err.substr(0, 700);
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out.substr(0, 700);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        EXPECT_EQ(run.err.find(" bytes) ...") != std::string::npos, c.cut);
        for (const std::string& secret : secrets)
            for (size_t at = 0; at + kMinSecretBytes <= secret.size(); ++at) {
                const std::string piece = secret.substr(at, kMinSecretBytes);
                EXPECT_EQ(run.out.find(piece), std::string::npos) << piece;
                EXPECT_EQ(run.err.find(piece), std::string::npos) << piece;
            }
    }
}

}  // namespace
}  // namespace velkor
