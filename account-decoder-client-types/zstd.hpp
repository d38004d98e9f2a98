#pragma once
// Decompression of the "base64+zstd" account data encoding, bounded so that a small reply cannot
// expand without limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelora_account_decoder_client_types {

//! The content of one or several zstd frames (no dictionary) read to their end; none for input
//! that is empty, is not zstd data, ends inside a frame, or expands beyond `max_len` bytes. A
//! single frame that states its size within `max_len` is decoded into a buffer of that size; other
//! input into one that grows with the content, up to `max_len` + 1 bytes. Each calling thread keeps
//! one decompression context (about 96 KiB) for its next call.
std::optional<std::vector<uint8_t>> zstd_decompress(std::span<const uint8_t> compressed, size_t max_len);

}  // namespace zelora_account_decoder_client_types
