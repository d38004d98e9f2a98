/*
 * Turns a key-pair file into its bytes. expand_home replaces a leading "~" with HOME or the
 * account's home directory. read_keypair_file reads the whole file with raw reads, rejects text
 * that is not UTF-8, and hands it to parse_keypair_json, whose ArrayReader accepts only a JSON
 * array of integers 0..255. Every buffer that held file text or partial bytes is zeroed before it
 * is dropped, and SecretBytes zeroes its vector when destroyed. Open and read failures and bad
 * UTF-8 come back as Step::Read, and JSON faults as Step::Parse.
 */
#include "tools/velkor/keypair_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/format.h>

namespace velkor {

namespace {

// HOME wins when it is set and not empty; otherwise the real user id's account entry is looked up.
// A missing entry or an empty directory gives nothing.
std::optional<std::string> home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
    // sysconf gives -1 when no limit is known, so 16384 bytes are used then; on ERANGE the buffer
    // doubles and the lookup repeats, and any other result ends the loop.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc != ERANGE) break;
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    return std::string(found->pw_dir);
}

// Wipes a string's bytes, then releases them.
void wipe(std::string& text) {
    sodium_memzero(text.data(), text.size());
    text.clear();
    text.shrink_to_fit();
}

// A lead byte fixes how many continuation bytes follow (1 to 3), and the decoded code point is
// rejected when overlong, above U+10FFFF or a surrogate: C3 A9 decodes to 0xE9, at least 0x80, and
// passes, while C0 80 decodes to 0, below 0x80, and fails.
bool valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The continuation bytes sit at i+1..i+n, so a sequence cut off by the end of the text
        // fails here.
        if (i + n >= text.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Reads the array as serde_json's reader does and names faults the same way, with the position of
// the offending character (lines and columns from 1).
class ArrayReader {
  public:
    explicit ArrayReader(std::string_view text) : text_(text) {}

    // An empty array gives an empty vector. Each loop pass reads one number, then needs a comma or
    // the closing bracket, so "[1,]" reports a trailing comma and "[1 2]" reports expected `,` or
    // `]`.
    std::expected<std::vector<uint8_t>, std::string> read() {
        std::vector<uint8_t> out;
        skip_whitespace();
        if (at_end()) return fault("EOF while parsing a value");
        if (peek() != '[') return fault(peek() == '{' ? "invalid type: map, expected a sequence" : "expected value");
        advance();
        skip_whitespace();
        if (!at_end() && peek() == ']') {
            advance();
        } else {
            for (;;) {
                skip_whitespace();
                if (at_end()) return fault("EOF while parsing a list");
                if (peek() == ']') return fault("trailing comma");
                auto value = read_byte();
                if (!value) {
                    sodium_memzero(out.data(), out.size());
                    return std::unexpected(value.error());
                }
                out.push_back(*value);
                skip_whitespace();
                if (at_end()) {
                    sodium_memzero(out.data(), out.size());
                    return fault("EOF while parsing a list");
                }
                if (peek() == ',') {
                    advance();
                    continue;
                }
                if (peek() == ']') {
                    advance();
                    break;
                }
                sodium_memzero(out.data(), out.size());
                return fault("expected `,` or `]`");
            }
        }
        // Only whitespace may follow the closing bracket, so "[1] x" fails with trailing
        // characters.
        skip_whitespace();
        if (!at_end()) {
            sodium_memzero(out.data(), out.size());
            return fault("trailing characters");
        }
        return out;
    }

  private:
    // A leading 0 ends the number at once, so in "01" the 1 is left for the caller, which then
    // fails. Digits past 255 are still consumed, with the value pinned at 256 so it cannot wrap,
    // and the error names where the number began: "[300]" reports column 2.
    std::expected<uint8_t, std::string> read_byte() {
        if (peek() == '-') return fault("invalid value: a negative integer, expected u8");
        if (peek() < '0' || peek() > '9') return fault("expected value");
        const size_t line = line_, column = column_;
        unsigned value = 0;
        bool too_large = false;
        if (peek() == '0') {
            advance();
        } else {
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                value = value * 10 + static_cast<unsigned>(peek() - '0');
                if (value > 255) too_large = true, value = 256;
                advance();
            }
        }
        if (!at_end() && (peek() == '.' || peek() == 'e' || peek() == 'E'))
            return fault("invalid type: floating point, expected u8");
        if (too_large) return std::unexpected(fmt::format("invalid value: integer above 255, expected u8 at line {} column {}", line, column));
        return static_cast<uint8_t>(value);
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    // A newline resets the column to 0 so that, after the increment below, the next character is
    // column 1.
    void advance() {
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 0;
        }
        ++pos_;
        ++column_;
    }
    void skip_whitespace() {
        while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) advance();
    }
    std::unexpected<std::string> fault(std::string_view what) const {
        // Like serde_json: the column of the offending character; at the end, of the last one.
        const size_t column = at_end() ? column_ - 1 : column_;
        return std::unexpected(fmt::format("{} at line {} column {}", what, line_, column));
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t column_ = 1;
};

}  // namespace

std::string expand_home(std::string_view path) {
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    const auto home = home_directory();
    if (!home || !valid_utf8(*home)) return std::string(path);
    return *home + std::string(path.substr(1));
}

SecretBytes::~SecretBytes() { sodium_memzero(bytes_.data(), bytes_.size()); }

std::expected<SecretBytes, std::string> parse_keypair_json(std::string_view text) {
    auto bytes = ArrayReader(text).read();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return SecretBytes(std::move(*bytes));
}

std::expected<SecretBytes, KeypairFileError> read_keypair_file(const std::string& path) {
    const auto os_error = [](int error) {
        return std::unexpected(
            KeypairFileError{KeypairFileError::Step::Read, fmt::format("{} (os error {})", std::strerror(error), error)});
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    std::string text;
    char chunk[4096];
    for (;;) {
        // A read interrupted by a signal is retried; any other error closes the file and zeroes
        // the chunk and the text so far first.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            sodium_memzero(chunk, sizeof chunk);
            wipe(text);
            return os_error(error);
        }
        // Grows by hand so that no unwiped copy of the secret is left behind by a reallocation.
        if (text.size() + static_cast<size_t>(n) > text.capacity()) {
            std::string bigger;
            bigger.reserve(2 * (text.size() + static_cast<size_t>(n)));
            bigger = text;
            wipe(text);
            text = std::move(bigger);
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    sodium_memzero(chunk, sizeof chunk);
    // A bad byte anywhere makes this a Read error, before the parser can report a position.
    if (!valid_utf8(text)) {
        wipe(text);
        return std::unexpected(KeypairFileError{KeypairFileError::Step::Read, "stream did not contain valid UTF-8"});
    }
    auto bytes = parse_keypair_json(text);
    // The text is zeroed whether or not parsing succeeded; the parsed bytes live in a separate
    // vector.
    wipe(text);
    if (!bytes) return std::unexpected(KeypairFileError{KeypairFileError::Step::Parse, std::move(bytes.error())});
    return std::move(*bytes);
}

}  // namespace velkor
