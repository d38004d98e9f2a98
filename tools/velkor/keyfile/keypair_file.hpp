#pragma once
// Key-pair files: a JSON array of 64 integers 0..255 (the 32-byte secret, then the 32-byte public
// key), as `solana-keygen` writes them. The file's text and the parsed bytes are secrets: each sits
// in one buffer of fixed size, allocated once and wiped on every path out, and a parse error names
// only the line and column, never the text. Only regular files of at most kMaxKeypairFileBytes are
// read: a FIFO, a device or a directory is refused before anything is read from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velkor {

//! The largest key-pair file read; a real one is under 300 bytes.
inline constexpr size_t kMaxKeypairFileBytes = size_t{1} << 20;

//! The path with a leading "~" (the whole path, or "~/...") replaced by the home directory: HOME
//! when set and not empty, else the account entry's. Other paths, and paths when no home directory
//! is known or it is not UTF-8 text, are returned unchanged.
std::string expand_home(std::string_view path);

//! How an error shows the key-file path `path` (already expanded): whole when the folder it names
//! exists on this machine, whatever characters it holds ("keys/missing.json" beside a "keys"
//! folder, "/tmp/my keys/payer.json", "/tmp/a:b.json"), and a name without "/" when it exists
//! itself. Anything else may be a mistyped URL and shows as redact_url_or_path shows it
//! ("localhost/v2/KEY" as "localhost/***", "http://u:PW@h/k.json" as "http://***@h/***").
std::string shown_keypair_path(std::string_view path);

//! Why a file could not be read into bytes.
struct KeypairFileError {
    enum class Step { Read, Parse } step;
    std::string text;  //!< the system's error text, or the parse error with its position
};

//! The numbers of a key-pair array in a buffer of fixed size that is wiped when it goes. The first
//! 64 are kept, and one more, so that a longer array still shows as longer than a key pair.
class KeypairBytes {
  public:
    static constexpr size_t kCapacity = 65;

    KeypairBytes() = default;
    //! Takes the other's bytes and wipes them there.
    KeypairBytes(KeypairBytes&& other) noexcept;
    KeypairBytes& operator=(KeypairBytes&&) = delete;
    KeypairBytes(const KeypairBytes&) = delete;
    KeypairBytes& operator=(const KeypairBytes&) = delete;
    ~KeypairBytes() { wipe(); }

    //! The numbers kept, in order.
    std::span<const uint8_t> bytes() const { return std::span(bytes_).first(size_); }
    //! The whole buffer, kept numbers or not (for checks that it was wiped).
    std::span<const uint8_t, kCapacity> storage() const { return bytes_; }

    //! Keeps `value` while there is room; numbers beyond the buffer are dropped.
    void push(uint8_t value);
    //! Zeroes the whole buffer and forgets every number.
    void wipe();

  private:
    std::array<uint8_t, kCapacity> bytes_{};
    size_t size_ = 0;
};

//! Reads a JSON array of integers 0..255, with whitespace between tokens and nothing after the
//! closing bracket, into `out` (which must be empty). On an error `out` is wiped and the error says
//! what was wrong and where ("... at line L column C").
[[nodiscard]] std::expected<void, std::string> parse_keypair_json(std::string_view text, KeypairBytes& out);

//! Reads and parses the regular file at `path` (already expanded), at most kMaxKeypairFileBytes.
[[nodiscard]] std::expected<KeypairBytes, KeypairFileError> read_keypair_file(const std::string& path);

}  // namespace velkor
