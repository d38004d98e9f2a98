// The bounded zstd decoder of "base64+zstd" account data. Properties: the input as a compressed
// stream decodes to at most the cap, and to exactly what libzstd's one-shot decoder gives when the
// frame states its size; the input as content, compressed by libzstd, decodes back to itself, and
// content beyond the cap is refused.

#include "account-decoder-client-types/zstd.hpp"

#include <zstd.h>

#include "fuzz/fuzz.hpp"

namespace {

// A small cap, so that runs stay fast; the decoder's limit logic is the same for any cap.
constexpr size_t kCap = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zelora_account_decoder_client_types::zstd_decompress;
    const auto input = velkor_fuzz::as_bytes(data, size);
    if (const auto out = zstd_decompress(input, kCap)) {
        VELKOR_ASSERT(out->size() <= kCap, "decompressed beyond the cap");
        const unsigned long long stated = ZSTD_getFrameContentSize(data, size);
        if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != ZSTD_CONTENTSIZE_ERROR &&
            ZSTD_findFrameCompressedSize(data, size) == size) {
            std::vector<uint8_t> whole(out->size() + 1);
            const size_t n = ZSTD_decompress(whole.data(), whole.size(), data, size);
            VELKOR_ASSERT(
                !ZSTD_isError(n) && n == out->size() && std::equal(out->begin(), out->end(), whole.begin()),
                "streaming and one-shot decoding differ");
        }
    }

    std::vector<uint8_t> frame(ZSTD_compressBound(size));
    const size_t n = ZSTD_compress(frame.data(), frame.size(), data, size, 1);
    VELKOR_ASSERT(!ZSTD_isError(n), "libzstd could not compress");
    frame.resize(n);
    const auto back = zstd_decompress(frame, kCap);
    if (size > kCap) {
        VELKOR_ASSERT(!back, "content beyond the cap decodes");
    } else {
        VELKOR_ASSERT(back && std::equal(back->begin(), back->end(), input.begin(), input.end()),
                      "compressed content does not decode back");
    }
    return 0;
}
