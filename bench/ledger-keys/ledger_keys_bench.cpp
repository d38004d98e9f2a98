// Base58 text forms of keys and signatures, and program-address derivation. The inputs are the ones
// compare.mjs measures with @solana/kit.

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "sdk/pubkey/pubkey.hpp"
#include "sdk/signature/signature.hpp"

namespace {

using zelora_pubkey::Pubkey;
using zelora_signature::Signature;

const Pubkey kProgram = *Pubkey::from_str("GG68yW2FL7Vu4p85X6gQMYPHEj6H2v49moAwNiog1rnW");
const Pubkey kKey = *Pubkey::from_str("D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brf");
const std::string kSignatureText =
    "PFQvK25oc4JUt9GXzsfGAtWSZiJPwUUkWCqx1BwLGrDtGiEX7gAC2hnY7kus9R6JZ95WJauCyPk7oqheduuSA9N";

void BM_Base58EncodeKey(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kKey.display());
}
BENCHMARK(BM_Base58EncodeKey);

void BM_Base58DecodeKey(benchmark::State& state) {
    const std::string text = kKey.display();
    for (auto _ : state) benchmark::DoNotOptimize(Pubkey::from_str(text));
}
BENCHMARK(BM_Base58DecodeKey);

void BM_Base58EncodeSignature(benchmark::State& state) {
    const auto signature = *Signature::from_str(kSignatureText);
    for (auto _ : state) benchmark::DoNotOptimize(signature.display());
}
BENCHMARK(BM_Base58EncodeSignature);

void BM_Base58DecodeSignature(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Signature::from_str(kSignatureText));
}
BENCHMARK(BM_Base58DecodeSignature);

// "deposit_addresses" and a recipient key; its first bump, 255, is off the curve.
void BM_FindProgramAddress(benchmark::State& state) {
    const auto recipient = *Pubkey::from_str("HKugNeYjkjaYtFvcVhvLmkGQkxe8s4tXinbTBBmYoBxN");
    for (auto _ : state) {
        benchmark::DoNotOptimize(Pubkey::find_program_address(
            {zelora_pubkey::seed_bytes("deposit_addresses"), recipient.as_bytes()}, kProgram));
    }
}
BENCHMARK(BM_FindProgramAddress);

// Two seeds whose bumps 255 to 252 lie on the curve: five attempts.
void BM_FindProgramAddressFiveAttempts(benchmark::State& state) {
    const auto second = *Pubkey::from_str("G2R4MzyrK2Zuw8twF5RNTAfQJMtJH2FCNpRuVoJ2bWtS");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Pubkey::find_program_address({zelora_pubkey::seed_bytes("skip"), second.as_bytes()}, kProgram));
    }
}
BENCHMARK(BM_FindProgramAddressFiveAttempts);

void BM_CurvePointTest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zelora_pubkey::bytes_are_curve_point(kKey.as_bytes()));
}
BENCHMARK(BM_CurvePointTest);

}  // namespace

BENCHMARK_MAIN();
