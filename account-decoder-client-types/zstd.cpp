#include "account-decoder-client-types/zstd.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace zelora_account_decoder_client_types {
namespace {

struct FreeContext {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// A context that has grown past this size holds the buffers of a large window; it is freed after
// the call instead of being kept for the thread's next one.
constexpr size_t kKeptContextBytes = size_t{1} << 20;

// The thread's decompression context, kept between calls (creating one allocates about 96 KiB),
// reset to the default parameters. None when it cannot be allocated.
std::unique_ptr<ZSTD_DCtx, FreeContext>& thread_context() {
    thread_local std::unique_ptr<ZSTD_DCtx, FreeContext> context;
    if (!context) context.reset(ZSTD_createDCtx());
    if (context) ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_and_parameters);
    return context;
}

// The content size the first frame states in its header; none when the data does not start with
// a zstd frame header (legacy and skippable frames included) or the frame does not state it.
std::optional<unsigned long long> first_frame_size(std::span<const uint8_t> compressed) {
    const uint8_t magic[4] = {ZSTD_MAGICNUMBER & 0xff, (ZSTD_MAGICNUMBER >> 8) & 0xff,
                              (ZSTD_MAGICNUMBER >> 16) & 0xff, ZSTD_MAGICNUMBER >> 24};
    if (compressed.size() < 4 || !std::equal(magic, magic + 4, compressed.begin())) return std::nullopt;
    const unsigned long long size = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
    return size;
}

// The content of `compressed` by the reset `context`, as zstd_decompress gives it.
std::optional<std::vector<uint8_t>> decode(ZSTD_DCtx* context, std::span<const uint8_t> compressed,
                                           size_t max_len) {
    // One byte of room beyond the limit tells a stream that reaches it from one that exceeds it.
    const size_t room = std::min(max_len, SIZE_MAX - 1) + 1;
    const size_t block = ZSTD_DStreamOutSize();
    // A single frame that states a size within the limit gets exactly that room; other data starts
    // with one block of room, doubled each time the decoder fills it. A frame that states more than
    // the limit is decoded as data of unknown size is, and accepted or refused as such data.
    const auto first_size = first_frame_size(compressed);
    const bool sized =
        first_size && *first_size <= max_len &&
        ZSTD_findFrameCompressedSize(compressed.data(), compressed.size()) == compressed.size();
    // The room is not cleared: the decoder writes every byte before it is read.
    size_t capacity = sized ? static_cast<size_t>(*first_size) : std::min(room, block);
    auto out = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    // The decoder decodes a frame in one pass when its first room holds the whole content, and
    // otherwise through the window the frame names, refusing a window beyond its limit. The first
    // call is given at most one block of room whatever the size, so that the same frames are
    // accepted in either case.
    size_t given = std::min(capacity, block);
    ZSTD_inBuffer input{compressed.data(), compressed.size(), 0};
    size_t produced = 0;
    size_t frame_start = 0;     // where the frame being decoded starts in the input
    size_t frame_produced = 0;  // the content of the frames before it
    for (;;) {
        ZSTD_outBuffer output{out.get(), given, produced};
        const size_t hint = ZSTD_decompressStream(context, &output, &input);
        if (ZSTD_isError(hint)) return std::nullopt;
        produced = output.pos;
        if (produced > max_len) return std::nullopt;
        if (hint == 0) {
            // A frame ends here. A size its header states must be the size of its content: the
            // decoder checks that itself only when the room it is given holds the whole content,
            // and not for a frame whose last block is empty.
            const unsigned long long stated =
                ZSTD_getFrameContentSize(compressed.data() + frame_start, input.pos - frame_start);
            if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != produced - frame_produced)
                return std::nullopt;
            frame_start = input.pos;
            frame_produced = produced;
        }
        if (input.pos == input.size && hint == 0) break;  // every frame read to its end
        if (produced < given) {
            // All input taken, room left, frame unfinished: the data ends inside a frame.
            if (input.pos == input.size) return std::nullopt;
            continue;  // a frame ended and another follows
        }
        if (given == capacity) {
            if (capacity == room) return std::nullopt;
            capacity = std::min(room, std::max(block, capacity * 2));
            auto larger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            std::copy_n(out.get(), produced, larger.get());
            out = std::move(larger);
        }
        given = capacity;
    }
    return std::vector<uint8_t>(out.get(), out.get() + produced);
}

}  // namespace

std::optional<std::vector<uint8_t>> zstd_decompress(std::span<const uint8_t> compressed, size_t max_len) {
    if (compressed.empty()) return std::nullopt;
    auto& context = thread_context();
    if (!context) return std::nullopt;
    auto out = decode(context.get(), compressed, max_len);
    if (ZSTD_sizeof_DCtx(context.get()) > kKeptContextBytes) context.reset();
    return out;
}

}  // namespace zelora_account_decoder_client_types
