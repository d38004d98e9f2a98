// One system transfer: compile the legacy message, sign it, write the wire form. compare.sh runs this
// beside the same work done with @solana/kit.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <vector>

#include "sdk/program/system-instruction/system_instruction.hpp"
#include "sdk/sha256-hasher/hasher.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "sdk/src/transaction/transaction.hpp"

namespace {

using zelora_hash::Hash;
using zelora_program::message::legacy::Message;
using zelora_program::system_instruction::transfer;
using zelora_pubkey::Pubkey;
using zelora_sdk::signer::keypair::Keypair;
using zelora_sdk::transaction::Transaction;

std::array<uint8_t, 32> digest(std::string_view label) {
    zelora_sha256_hasher::Hasher hasher;
    hasher.hash(std::span(reinterpret_cast<const uint8_t*>(label.data()), label.size()));
    return std::move(hasher).result().to_bytes();
}

Keypair payer_keypair() {
    const auto seed = digest("velkor bench payer");
    std::array<uint8_t, 32> pk;
    std::array<uint8_t, 64> sk;
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    std::vector<uint8_t> bytes(seed.begin(), seed.end());
    bytes.insert(bytes.end(), pk.begin(), pk.end());
    return Keypair::from_bytes(bytes).value();
}

struct Fixture {
    Keypair payer = payer_keypair();
    Pubkey recipient{digest("velkor bench recipient")};
    Hash blockhash{digest("velkor bench blockhash")};
};

void BM_transfer_compile(benchmark::State& state) {
    const Fixture f;
    uint64_t lamports = 0;
    for (auto _ : state) {
        const auto ix = transfer(f.payer.pubkey(), f.recipient, ++lamports);
        Message message = Message::new_with_blockhash({&ix, 1}, f.payer.pubkey(), f.blockhash);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_transfer_compile);

void BM_transfer_serialize(benchmark::State& state) {
    const Fixture f;
    const auto ix = transfer(f.payer.pubkey(), f.recipient, 1);
    const Transaction tx({f.payer}, Message({&ix, 1}, f.payer.pubkey()), f.blockhash);
    for (auto _ : state) {
        auto wire = tx.serialize();
        benchmark::DoNotOptimize(wire);
    }
}
BENCHMARK(BM_transfer_serialize);

void BM_transfer_compile_sign_serialize(benchmark::State& state) {
    const Fixture f;
    uint64_t lamports = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto ix = transfer(f.payer.pubkey(), f.recipient, ++lamports);
        const Transaction tx({f.payer}, Message({&ix, 1}, f.payer.pubkey()), f.blockhash);
        auto wire = tx.serialize();
        bytes = wire->size();
        benchmark::DoNotOptimize(wire);
    }
    state.counters["wire_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_transfer_compile_sign_serialize);

}  // namespace

BENCHMARK_MAIN();
