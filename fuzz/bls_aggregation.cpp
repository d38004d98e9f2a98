// BLS key and signature aggregation over node-supplied keys and signatures, and key texts.
// Properties: signatures aggregate to the same sum in either order; keys that aggregate in both
// orders give the same sum; one key or signature aggregates to its own point, compressed as BN254
// compression writes it; a key text that parses prints back unchanged.

#include <algorithm>
#include <functional>
#include <vector>

#include "curves/bn254/compression.hpp"
#include "fuzz/fuzz.hpp"
#include "sdk/program/bls/bls_pubkey.hpp"
#include "sdk/program/bls/bls_signature.hpp"

namespace {

using zelora_program::bls::bls_pubkey::BlsPubkey;
using zelora_program::bls::bls_signature::BlsSignature;
namespace ta = zelora_bn254::compression::target_arch;

// The input cut into values of N bytes, at most eight.
template <class T, size_t N>
std::vector<T> values(std::span<const uint8_t> input) {
    std::vector<T> out;
    for (size_t at = 0; at + N <= input.size() && out.size() < 8; at += N) {
        std::array<uint8_t, N> bytes;
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), N, bytes.begin());
        out.emplace_back(bytes);
    }
    return out;
}

template <class T>
std::vector<std::reference_wrapper<const T>> refs(const std::vector<T>& items) {
    return {items.begin(), items.end()};
}

template <class T, class Decompress, class Compress>
void check_single(const T& value, const std::expected<T, zelora_bls_sdk::bls_error::BlsError>& sum,
                  Decompress decompress, Compress compress) {
    const auto point = decompress(value.bytes());
    if (!sum) return;
    VELKOR_ASSERT(point.has_value(), "aggregation took a value that does not decompress");
    const auto compressed = compress(*point);
    VELKOR_ASSERT(compressed && *compressed == sum->bytes(), "one value aggregates to another point");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = velkor_fuzz::as_bytes(data, size);

    auto signatures = values<BlsSignature, BlsSignature::kBytes>(input);
    if (!signatures.empty()) {
        const auto forward = BlsSignature::aggregate(refs(signatures));
        if (signatures.size() == 1) {
            check_single(signatures[0], forward, ta::alt_bn128_g1_decompress, ta::alt_bn128_g1_compress);
        }
        std::reverse(signatures.begin(), signatures.end());
        const auto backward = BlsSignature::aggregate(refs(signatures));
        VELKOR_ASSERT(forward.has_value() == backward.has_value() && (!forward || *forward == *backward),
                      "signature aggregation depends on the order");
    }

    auto keys = values<BlsPubkey, BlsPubkey::kBytes>(input);
    if (!keys.empty()) {
        const auto forward = BlsPubkey::aggregate(refs(keys));
        if (keys.size() == 1) {
            check_single(keys[0], forward, ta::alt_bn128_g2_decompress, ta::alt_bn128_g2_compress);
        }
        std::reverse(keys.begin(), keys.end());
        const auto backward = BlsPubkey::aggregate(refs(keys));
        VELKOR_ASSERT(!forward || !backward || *forward == *backward, "key aggregation depends on the order");
    }

    const std::string_view text = velkor_fuzz::as_text(data, size);
    if (const auto key = BlsPubkey::from_str(text)) {
        VELKOR_ASSERT(key->display() == text, "a BLS key text does not print back unchanged");
    }
    return 0;
}
