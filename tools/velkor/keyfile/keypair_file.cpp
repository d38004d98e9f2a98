#include "tools/velkor/keyfile/keypair_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "http-client/url.hpp"
#include "sdk/base/stop.hpp"
#include "sdk/base/utf8.hpp"

namespace velkor {

namespace {

std::optional<std::string> home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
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

// Closes the file when it goes.
class FileCloser {
  public:
    explicit FileCloser(int fd) : fd_(fd) {}
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    ~FileCloser() { ::close(fd_); }

  private:
    int fd_;
};

// A file's text in one block that holds one byte more than the largest file read (so that a longer
// file shows), allocated once; the bytes read are wiped when it goes.
class FileText {
  public:
    static constexpr size_t kCapacity = kMaxKeypairFileBytes + 1;

    FileText() : data_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText() { sodium_memzero(data_.get(), size_); }

    std::string_view text() const { return {data_.get(), size_}; }
    size_t size() const { return size_; }
    //! Reads once from `fd` into the room left: the bytes read, 0 at the end, or -1 (errno).
    ssize_t read_from(int fd) {
        const ssize_t n = ::read(fd, data_.get() + size_, kCapacity - size_);
        if (n > 0) size_ += static_cast<size_t>(n);
        return n;
    }

  private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// Wipes the bytes parsed so far unless the parse is kept.
class WipeUnlessKept {
  public:
    explicit WipeUnlessKept(KeypairBytes& bytes) : bytes_(bytes) {}
    WipeUnlessKept(const WipeUnlessKept&) = delete;
    WipeUnlessKept& operator=(const WipeUnlessKept&) = delete;
    ~WipeUnlessKept() {
        if (!kept_) bytes_.wipe();
    }
    void keep() { kept_ = true; }

  private:
    KeypairBytes& bytes_;
    bool kept_ = false;
};

// Reads the array as serde_json's reader does and names faults the same way, with the position of
// the offending character (lines and columns from 1).
class ArrayReader {
  public:
    explicit ArrayReader(std::string_view text) : text_(text) {}

    // Every error return leaves `out` wiped, through the guard.
    [[nodiscard]] std::expected<void, std::string> read(KeypairBytes& out) {
        WipeUnlessKept guard(out);
        skip_whitespace();
        if (at_end()) return fault("EOF while parsing a value");
        if (peek() != '[')
            return fault(peek() == '{' ? "invalid type: map, expected a sequence" : "expected value");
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
                if (!value) return std::unexpected(std::move(value.error()));
                out.push(*value);
                skip_whitespace();
                if (at_end()) return fault("EOF while parsing a list");
                if (peek() == ',') {
                    advance();
                    continue;
                }
                if (peek() == ']') {
                    advance();
                    break;
                }
                return fault("expected `,` or `]`");
            }
        }
        skip_whitespace();
        if (!at_end()) return fault("trailing characters");
        guard.keep();
        return {};
    }

  private:
    [[nodiscard]] std::expected<uint8_t, std::string> read_byte() {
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
        if (too_large)
            return std::unexpected(fmt::format(
                "invalid value: integer above 255, expected u8 at line {} column {}", line, column));
        return static_cast<uint8_t>(value);
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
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
    [[nodiscard]] std::unexpected<std::string> fault(std::string_view what) const {
        // Like serde_json: the column of the offending character; at the end, of the last one.
        const size_t column = at_end() ? column_ - 1 : column_;
        return std::unexpected(fmt::format("{} at line {} column {}", what, line_, column));
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 1;
    size_t column_ = 1;
};

// Whether `path` is plainly a file path on this machine: the folder it names is one, or, for a name
// without a folder, the name itself exists. A NUL byte would end the text early for the system.
bool names_a_local_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    struct stat status {};
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ::lstat(std::string(path).c_str(), &status) == 0;
    const std::string folder(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string shown_keypair_path(std::string_view path) {
    return names_a_local_path(path) ? std::string(path) : velkor_http::redact_url_or_path(path);
}

std::string expand_home(std::string_view path) {
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    const auto home = home_directory();
    if (!home || !zelora_base::utf8::is_valid(*home)) return std::string(path);
    return *home + std::string(path.substr(1));
}

KeypairBytes::KeypairBytes(KeypairBytes&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
    other.wipe();
}

void KeypairBytes::push(uint8_t value) {
    if (size_ < kCapacity) bytes_[size_++] = value;
}

void KeypairBytes::wipe() {
    sodium_memzero(bytes_.data(), bytes_.size());
    size_ = 0;
}

std::expected<void, std::string> parse_keypair_json(std::string_view text, KeypairBytes& out) {
    VELKOR_ASSERT(out.bytes().empty(), "parsing a key-pair array into bytes already filled");
    return ArrayReader(text).read(out);
}

std::expected<KeypairBytes, KeypairFileError> read_keypair_file(const std::string& path) {
    const auto read_error = [](std::string text) {
        return std::unexpected(KeypairFileError{KeypairFileError::Step::Read, std::move(text)});
    };
    const auto os_error = [&](int error) {
        return read_error(fmt::format("{} (os error {})", std::strerror(error), error));
    };
    const auto too_large = [&] {
        return read_error(
            fmt::format("larger than {} bytes, the most a key-pair file may hold", kMaxKeypairFileBytes));
    };

    // Opened without waiting: a FIFO that no one writes to would hold open() for ever. What is not a
    // regular file is refused before a byte is read: a device like /dev/zero never ends.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return os_error(errno);
    const FileCloser closer(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return os_error(errno);
    if (S_ISDIR(status.st_mode)) return os_error(EISDIR);
    if (S_ISFIFO(status.st_mode)) return read_error("not a regular file (a FIFO)");
    if (S_ISCHR(status.st_mode)) return read_error("not a regular file (a character device)");
    if (!S_ISREG(status.st_mode)) return read_error("not a regular file");
    if (static_cast<uintmax_t>(status.st_size) > kMaxKeypairFileBytes) return too_large();

    // The size read, not the size the system gave, decides: the file may have grown meanwhile.
    FileText text;
    while (text.size() < FileText::kCapacity) {
        const ssize_t n = text.read_from(fd);
        if (n == 0) break;
        if (n < 0 && errno != EINTR) return os_error(errno);
    }
    if (text.size() > kMaxKeypairFileBytes) return too_large();
    if (!zelora_base::utf8::is_valid(text.text())) return read_error("stream did not contain valid UTF-8");
    KeypairBytes bytes;
    if (auto parsed = parse_keypair_json(text.text(), bytes); !parsed)
        return std::unexpected(KeypairFileError{KeypairFileError::Step::Parse, std::move(parsed.error())});
    return bytes;
}

}  // namespace velkor
