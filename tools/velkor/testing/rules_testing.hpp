#pragma once
// Test-only values for the simulator's tests that need no node, no runtime and no flow: key pairs
// from fixed seeds, a validator set whose BLS keys and signatures are valid BN254 points with their
// known sums (vectors of an independent library, tests/data/bn254.json), counting bytes, base58
// texts and the account data the bridge's withdrawal requests hold. The rules tests use it alone;
// the flows' fixtures include it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "curves/bn254/test_vectors.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "tests/support/keypair.hpp"

namespace velkor::testing {

//! The 64-byte form of the key pair whose secret is 32 bytes of `fill`.
inline std::array<uint8_t, 64> keypair_bytes(uint8_t fill) { return velkor_test::seed_keypair_bytes(fill); }

inline zelora_sdk::signer::keypair::Keypair keypair(uint8_t fill) { return velkor_test::seed_keypair(fill); }

using velkor_test::keypair_json;

//! Three validators: their keys and signatures as base58 texts and the sums of both.
struct Validators {
    std::vector<std::string> pubkeys;
    std::vector<std::string> signatures;
    std::array<uint8_t, 64> aggregate_pubkey{};
    std::array<uint8_t, 32> aggregate_signature{};
};

inline const Validators& three_validators() {
    static const Validators validators = [] {
        namespace v = zelora_bn254::testing;
        const auto& bls = v::vectors().at("bls");
        auto find = [](const nlohmann::json& cases, const std::string& name) -> const nlohmann::json& {
            for (const auto& c : cases)
                if (c.at("name") == name) return c;
            throw std::runtime_error("no BLS case " + name);
        };
        const auto& keys = find(bls.at("pubkey_cases"), "three keys");
        const auto& sigs = find(bls.at("signature_cases"), "three signatures");
        Validators out;
        for (const auto& k : keys.at("keys")) out.pubkeys.push_back(zelora_base58::encode(v::hex(k)));
        for (const auto& s : sigs.at("signatures"))
            out.signatures.push_back(zelora_base58::encode(v::hex(s)));
        out.aggregate_pubkey = v::hex_array<64>(keys.at("result"));
        out.aggregate_signature = v::hex_array<32>(sigs.at("result"));
        return out;
    }();
    return validators;
}

//! 32 bytes counting up from `first`.
inline std::array<uint8_t, 32> counting_bytes(uint8_t first) {
    std::array<uint8_t, 32> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

//! The base58 text of bytes.
inline std::string b58(std::span<const uint8_t> bytes) { return zelora_base58::encode(bytes); }

//! A little-endian u64 written into `data` at `offset`.
inline void put_u64(std::vector<uint8_t>& data, size_t offset, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

//! The data of a bridge withdrawal-request account as the withdrawal test reads it: kind byte, the
//! sequence at 176, the mint and destination texts at 320 and 448 (zero-padded), the amount after
//! fee at 640. A `size` other than 672 keeps only the kind byte.
inline std::vector<uint8_t> withdrawal_request_data(std::string_view mint, std::string_view destination,
                                                    uint64_t amount_after_fee, uint64_t sequence,
                                                    size_t size = 672, uint8_t kind = 2) {
    std::vector<uint8_t> data(size, 0);
    if (size == 0) return data;
    data[0] = kind;
    if (size < 672) return data;
    data[8] = 1;
    put_u64(data, 176, sequence);
    std::copy(mint.begin(), mint.end(), data.begin() + 320);
    std::copy(destination.begin(), destination.end(), data.begin() + 448);
    put_u64(data, 640, amount_after_fee);
    return data;
}

}  // namespace velkor::testing
