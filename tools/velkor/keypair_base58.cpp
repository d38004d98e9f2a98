// The velkor-keypair-base58 executable: prints the base58 text of a key-pair file's 64 bytes, the
// form the MINTER_AUTHORITY_KEYPAIR setting takes, from a file as `solana-keygen` writes it. The
// file is read as velkor reads its key files (a leading "~" expanded, only a regular file of at most
// 1 MiB, a JSON fault named by its line and column only, the bytes wiped, its path shown as velkor
// shows it: whole when its folder exists, else masked as a URL may be) and must hold a key pair
// velkor accepts. The text goes to standard output alone, in one buffer wiped once written; an
// error is one line on standard error (status 1; a failed write of the text or of the help too), a
// usage error too (status 2).

#include <fmt/format.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "http-client/url.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "tools/velkor/base/error.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/keyfile/keypair_file.hpp"

namespace {

using zelora_sdk::signer::keypair::Keypair;
using zelora_sdk::signer::keypair::kKeypairBytes;

constexpr std::string_view kUsage = "usage: velkor-keypair-base58 [--] <keypair-file>";
constexpr std::string_view kHelp =
    "Prints the base58 text of a key-pair file (a JSON array of 64 numbers, as solana-keygen writes\n"
    "it) on standard output: the value MINTER_AUTHORITY_KEYPAIR takes, for example\n"
    "  MINTER_AUTHORITY_KEYPAIR=$(velkor-keypair-base58 ~/.config/solana/minter.json) velkor ...\n"
    "The file is read as velkor reads its key files; a leading \"~\" is the home directory.\n";
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// One line on standard error, whatever the text holds (a path typed with a line end, say).
int report(std::string_view text, int status) {
    const std::string line = velkor::guard_text(text) + "\n";
    std::fputs(line.c_str(), stderr);
    return status;
}

int fail(std::string_view what) { return report(fmt::format("Error: {}", what), kFailed); }

int write_failed(int error) { return fail(velkor::output_failure_message(error)); }

int usage_error(std::string_view what) {
    return report(fmt::format("Error: {}; {}", what, kUsage), kUsageError);
}

// Writes all of `text` to standard output, unbuffered (no copy of it stays in a stdio buffer);
// false with errno set when that fails.
bool write_out(std::span<const char> text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text = text.subspan(static_cast<size_t>(n));
    }
    return true;
}

int print_base58(const std::string& typed_path) {
    const std::string path = velkor::expand_home(typed_path);
    const auto bytes = velkor::read_keypair_file(path);
    if (!bytes) {
        if (bytes.error().step == velkor::KeypairFileError::Step::Read)
            return fail(fmt::format("Failed to read keypair file at {}: {}", velkor::shown_keypair_path(path),
                                    bytes.error().text));
        return fail(fmt::format("Failed to parse keypair JSON: {}", bytes.error().text));
    }
    if (const auto keypair = Keypair::from_bytes(bytes->bytes()); !keypair)
        return fail(fmt::format("Failed to create keypair: {}", keypair.error().display()));

    std::array<char, zelora_base58::max_encoded_len(kKeypairBytes) + 1> text;
    const size_t size = zelora_base58::encode_into(bytes->bytes(), text);
    text[size] = '\n';
    const bool written = write_out(std::span(text).first(size + 1));
    const int error = errno;
    sodium_memzero(text.data(), text.size());
    return written ? 0 : write_failed(error);
}

}  // namespace

int main(int argc, char** argv) {
    std::span<char*> args(argv + 1, argc > 0 ? static_cast<size_t>(argc - 1) : 0);
    if (args.size() == 1 && (std::string_view(args[0]) == "-h" || std::string_view(args[0]) == "--help")) {
        if (std::fputs(fmt::format("{}\n{}", kUsage, kHelp).c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
            return 0;
        return write_failed(errno);
    }
    // After "--" a path may start with "-"; before it, such an argument is an option, and none is known.
    const bool ended_options = !args.empty() && std::string_view(args[0]) == "--";
    if (ended_options) args = args.subspan(1);
    if (args.size() != 1) return usage_error("expected one key-pair file");
    if (!ended_options && args[0][0] == '-')
        return usage_error(fmt::format("unknown option {}", velkor_http::redact_url_or_path(args[0])));
    return print_base58(args[0]);
}
