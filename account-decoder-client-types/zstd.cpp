#include "account-decoder-client-types/zstd.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace zelora_account_decoder_client_types {

std::optional<std::vector<uint8_t>> zstd_decompress(std::span<const uint8_t> compressed, size_t max_len) {
    if (compressed.empty()) return std::nullopt;
    const std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(),
                                                                            ZSTD_freeDStream);
    if (!stream || ZSTD_isError(ZSTD_initDStream(stream.get()))) return std::nullopt;

    // One byte of room beyond the limit tells a stream that reaches it from one that exceeds it.
    const size_t room = std::min(max_len, SIZE_MAX - 1) + 1;
    const size_t chunk = ZSTD_DStreamOutSize();
    std::vector<uint8_t> out;
    ZSTD_inBuffer input{compressed.data(), compressed.size(), 0};
    size_t produced = 0;
    size_t hint = 1;  // 0 right after a frame ends
    while (input.pos < input.size || hint != 0) {
        if (produced == out.size()) {
            if (out.size() == room) return std::nullopt;
            out.resize(std::min(room, std::max(chunk, out.size() * 2)));
        }
        ZSTD_outBuffer output{out.data(), out.size(), produced};
        hint = ZSTD_decompressStream(stream.get(), &output, &input);
        if (ZSTD_isError(hint)) return std::nullopt;
        produced = output.pos;
        if (produced > max_len) return std::nullopt;
        // All input taken, output not full, frame unfinished: the data ends inside a frame.
        if (input.pos == input.size && hint != 0 && output.pos < output.size) return std::nullopt;
    }
    out.resize(produced);
    out.shrink_to_fit();
    return out;
}

}  // namespace zelora_account_decoder_client_types
