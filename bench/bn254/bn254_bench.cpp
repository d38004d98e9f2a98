// Point decompression, the G2 subgroup test and BLS aggregation. bench/bn254/compare.sh runs these
// beside the same operations on @noble/curves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "curves/bn254/compression.hpp"
#include "curves/bn254/curve.hpp"
#include "sdk/program/bls/bls_pubkey.hpp"
#include "sdk/program/bls/bls_signature.hpp"

namespace {

using zelora_program::bls::bls_pubkey::BlsPubkey;
using zelora_program::bls::bls_signature::BlsSignature;
namespace bn = zelora_bn254;

constexpr size_t kPoolSize = 1000;

bn::Fp fp(const bn::Limbs& v) { return bn::Fp::from_canonical(v); }

// The generators in this library's coordinates.
const bn::G1Affine kG1{bn::Fp::from_u64(1), bn::Fp::from_u64(2), false};
const bn::G2Affine kG2{
    {fp({0x46debd5cd992f6ed, 0x674322d4f75edadd, 0x426a00665e5c4479, 0x1800deef121f1e76}),
     fp({0x97e485b7aef312c2, 0xf1aa493335a9e712, 0x7260bfb731fb5d25, 0x198e9393920d483a})},
    {fp({0x4ce6cc0166fa7daa, 0xe3d1e7690c43d37b, 0x4aab71808dcb408f, 0x12c85ea5db8c6deb}),
     fp({0x55acdadcd122975b, 0xbc4b313370b38ef3, 0xec9e99ad690c3395, 0x090689d0585ff075})},
    false,
};

bn::Limbs random_scalar(std::mt19937_64& rng) { return {rng(), rng(), rng(), rng() & 0x0fffffffffffffff}; }

template <size_t N, class Bytes>
std::array<uint8_t, N> reversed(const Bytes& le) {
    std::array<uint8_t, N> be{};
    std::reverse_copy(le.begin(), le.end(), be.begin());
    return be;
}

const std::vector<BlsPubkey>& keys() {
    static const std::vector<BlsPubkey> pool = [] {
        std::mt19937_64 rng(1);
        std::vector<BlsPubkey> out;
        for (size_t i = 0; i < kPoolSize; ++i) {
            const auto p = bn::mul(kG2, random_scalar(rng)).to_affine();
            out.emplace_back(reversed<64>(bn::write_g2_compressed(p)));
        }
        return out;
    }();
    return pool;
}

const std::vector<BlsSignature>& signatures() {
    static const std::vector<BlsSignature> pool = [] {
        std::mt19937_64 rng(2);
        std::vector<BlsSignature> out;
        for (size_t i = 0; i < kPoolSize; ++i) {
            const auto p = bn::mul(kG1, random_scalar(rng)).to_affine();
            out.emplace_back(reversed<32>(bn::write_g1_compressed(p)));
        }
        return out;
    }();
    return pool;
}

void BM_G1Decompress(benchmark::State& state) {
    const auto& pool = signatures();
    size_t i = 0;
    for (auto _ : state) {
        auto out = bn::compression::target_arch::alt_bn128_g1_decompress(pool[i++ % kPoolSize].bytes());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_G1Decompress);

void BM_G2Decompress(benchmark::State& state) {
    const auto& pool = keys();
    size_t i = 0;
    for (auto _ : state) {
        auto out = bn::compression::target_arch::alt_bn128_g2_decompress(pool[i++ % kPoolSize].bytes());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_G2Decompress);

void BM_G2SubgroupTest(benchmark::State& state) {
    std::vector<bn::G2Affine> points;
    for (const auto& k : keys())
        points.push_back(*bn::read_g2_compressed(reversed<64>(k.bytes()), bn::Validation::None));
    size_t i = 0;
    for (auto _ : state) {
        bool inside = bn::is_in_subgroup(points[i++ % kPoolSize]);
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(BM_G2SubgroupTest);

void BM_AggregatePubkeys(benchmark::State& state) {
    const auto& pool = keys();
    const std::vector<std::reference_wrapper<const BlsPubkey>> refs(pool.begin(),
                                                                    pool.begin() + state.range(0));
    for (auto _ : state) {
        auto out = BlsPubkey::aggregate(refs);
        if (!out) state.SkipWithError("aggregation failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_AggregatePubkeys)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AggregateSignatures(benchmark::State& state) {
    const auto& pool = signatures();
    const std::vector<std::reference_wrapper<const BlsSignature>> refs(pool.begin(),
                                                                       pool.begin() + state.range(0));
    for (auto _ : state) {
        auto out = BlsSignature::aggregate(refs);
        if (!out) state.SkipWithError("aggregation failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_AggregateSignatures)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
