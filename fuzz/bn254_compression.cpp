// BN254 point decompression (BLS keys are compressed G2 points, signatures compressed G1 points).
// Properties: a compressed point that decompresses compresses back to the same bytes, unless it is
// the point at infinity written with its flag (compression writes the identity as zero bytes); the
// uncompressed form is a point on the curve.

#include <algorithm>
#include <array>

#include "curves/bn254/compression.hpp"
#include "fuzz/fuzz.hpp"

namespace {

namespace ta = zelora_bn254::compression::target_arch;

bool all_zero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

template <size_t N, class Decompress, class Compress>
void round_trip(std::span<const uint8_t> input, Decompress decompress, Compress compress) {
    if (input.size() < N) return;
    const auto compressed = input.first(N);
    const auto point = decompress(compressed);
    if (!point) return;
    const auto again = compress(*point);
    VELKOR_ASSERT(again.has_value(), "a decompressed point does not compress");
    if ((compressed[0] & 0x40) != 0) {
        VELKOR_ASSERT(all_zero(*point) && all_zero(*again), "the point at infinity is not the identity");
    } else {
        VELKOR_ASSERT(std::equal(again->begin(), again->end(), compressed.begin()),
                      "a point does not compress back to its bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = velkor_fuzz::as_bytes(data, size);
    round_trip<32>(input, ta::alt_bn128_g1_decompress, ta::alt_bn128_g1_compress);
    round_trip<64>(input, ta::alt_bn128_g2_decompress, ta::alt_bn128_g2_compress);
    // Compression of any bytes of the uncompressed sizes: an error value, never a stop.
    if (size >= 64) (void)ta::alt_bn128_g1_compress(input.first(64));
    if (size >= 128) (void)ta::alt_bn128_g2_compress(input.first(128));
    return 0;
}
