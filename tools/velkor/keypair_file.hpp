#pragma once
// Key-pair files: a JSON array of 64 integers 0..255 (the 32-byte secret, then the 32-byte public
// key), as `solana-keygen` writes them. The file's text and the parsed bytes are secrets: they are
// wiped after use, and a parse error names only the line and column, never the text.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

//! The path with a leading "~" (the whole path, or "~/...") replaced by the home directory: HOME
//! when set and not empty, else the account entry's. Other paths, and paths when no home directory
//! is known or it is not UTF-8 text, are returned unchanged.
std::string expand_home(std::string_view path);

//! Why a file could not be read into bytes.
struct KeypairFileError {
    enum class Step { Read, Parse } step;
    std::string text;  //!< the system's error text, or the parse error with its position
};

//! Wipes its bytes when it goes.
class SecretBytes {
  public:
    explicit SecretBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretBytes& operator=(SecretBytes&&) = delete;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

//! The bytes of a JSON array of integers 0..255, with whitespace between tokens and nothing after
//! the closing bracket; the error says what was wrong and where ("... at line L column C").
std::expected<SecretBytes, std::string> parse_keypair_json(std::string_view text);

//! Reads and parses the file at `path` (already expanded).
std::expected<SecretBytes, KeypairFileError> read_keypair_file(const std::string& path);

}  // namespace velkor
