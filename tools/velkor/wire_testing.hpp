/*
 * Reads back, for tests, the legacy transaction a sendTransaction request carried to a fake node.
 * decode_sent parses the JSON body and base64-decodes params[0]. It then walks the bytes with one
 * cursor, rest, which take and length advance through signatures, header, account keys, blockhash
 * and instructions. Any short read, bad index or leftover byte gives std::nullopt. The result
 * keeps the message bytes, from the header to the end, so signatures_verify can check each
 * signature against them.
 */
#pragma once
// Test-only: reads back the transaction a sendTransaction request carried (base64 wire form of a
// legacy transaction), so that tests check what reached a fake node: signers, accounts with their
// flags, instruction data, blockhash, and that every signature verifies over the message bytes.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

#include "sdk/base64/base64.hpp"
#include "sdk/hash/hash.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/short-vec/short_vec.hpp"
#include "tests/localnet/fake-node/fake_node.hpp"

namespace velkor::testing {

struct SentTransaction {
    std::vector<std::array<uint8_t, 64>> signatures;
    // Header byte 0: the first this many account_keys sign, and signatures must hold one signature
    // per signer.
    uint8_t num_required_signatures = 0;
    std::vector<zelora_pubkey::Pubkey> account_keys;
    zelora_hash::Hash recent_blockhash;
    //! Each account with the flags the message gives its key.
    std::vector<zelora_instruction::Instruction> instructions;
    std::vector<uint8_t> message;  //!< the signed bytes

    //! The keys that sign, in order.
    std::vector<zelora_pubkey::Pubkey> signers() const {
        return {account_keys.begin(), account_keys.begin() + num_required_signatures};
    }
    //! True when there is one signature per signer and each verifies (Ed25519) under its key.
    bool signatures_verify() const {
        // With no required signers and no signatures, the loop is skipped and the result is true.
        if (signatures.size() != num_required_signatures) return false;
        for (size_t i = 0; i < signatures.size(); ++i)
            if (crypto_sign_verify_detached(signatures[i].data(), message.data(), message.size(),
                                            account_keys[i].to_bytes().data()) != 0)
                return false;
        return true;
    }
};

//! The transaction of a sendTransaction request; `typed` for Zelora's typed signatures (each a
//! length-prefixed type byte and 64 bytes), else Solana's plain 64-byte signatures.
inline std::optional<SentTransaction> decode_sent(const velkor_fake_node::Request& request, bool typed) {
    // With exceptions off, malformed JSON comes back as a discarded value, which the is_object
    // check rejects.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("params") || !body["params"].is_array() || body["params"].empty() ||
        !body["params"][0].is_string())
        return std::nullopt;
    const auto wire = zelora_base64::decode(body["params"][0].get<std::string>());
    if (!wire) return std::nullopt;
    std::span<const uint8_t> rest(*wire);
    // Hands out the next n bytes and moves rest past them. When fewer remain, it gives
    // std::nullopt and leaves rest as it was.
    auto take = [&rest](size_t n) -> std::optional<std::span<const uint8_t>> {
        if (rest.size() < n) return std::nullopt;
        auto front = rest.first(n);
        rest = rest.subspan(n);
        return front;
    };
    // Reads a compact short_vec length. The pair's second member is the number of prefix bytes,
    // which rest then skips.
    auto length = [&rest]() -> std::optional<uint16_t> {
        auto len = zelora_short_vec::decode_len(rest);
        if (!len) return std::nullopt;
        rest = rest.subspan(len->second);
        return len->first;
    };

    SentTransaction tx;
    const auto count = length();
    if (!count) return std::nullopt;
    for (uint16_t i = 0; i < *count; ++i) {
        if (typed) {
            // A typed signature is a length of exactly 65, then one type byte that is read and
            // dropped, then the 64 signature bytes.
            const auto len = length();
            if (!len || *len != 65 || !take(1)) return std::nullopt;
        }
        const auto bytes = take(64);
        if (!bytes) return std::nullopt;
        std::array<uint8_t, 64> signature{};
        std::copy(bytes->begin(), bytes->end(), signature.begin());
        tx.signatures.push_back(signature);
    }

    // The message begins right after the signatures. The view is taken now, while rest still
    // starts there, and copied only once the whole message has parsed.
    const std::span<const uint8_t> message = rest;
    const auto header = take(3);
    if (!header) return std::nullopt;
    tx.num_required_signatures = (*header)[0];
    const size_t readonly_signed = (*header)[1];
    const size_t readonly_unsigned = (*header)[2];
    const auto key_count = length();
    if (!key_count) return std::nullopt;
    for (uint16_t i = 0; i < *key_count; ++i) {
        const auto bytes = take(32);
        if (!bytes) return std::nullopt;
        std::array<uint8_t, 32> key{};
        std::copy(bytes->begin(), bytes->end(), key.begin());
        tx.account_keys.emplace_back(key);
    }
    const auto blockhash = take(32);
    if (!blockhash) return std::nullopt;
    std::array<uint8_t, 32> hash{};
    std::copy(blockhash->begin(), blockhash->end(), hash.begin());
    tx.recent_blockhash = zelora_hash::Hash(hash);

    const size_t keys = tx.account_keys.size();
    const size_t signed_count = tx.num_required_signatures;
    // Flags come from position: indices below the signer count sign, and the last readonly_signed
    // signers and the last readonly_unsigned other keys are read-only. With 5 keys and header (2,
    // 1, 1): key 0 is a writable signer, 1 a read-only signer, 2 and 3 writable, and 4 read-only.
    auto account = [&](uint8_t index) -> std::optional<zelora_instruction::InstructionAccount> {
        if (index >= keys) return std::nullopt;
        const bool signer = index < signed_count;
        const bool writable = signer ? index < signed_count - readonly_signed : index < keys - readonly_unsigned;
        return zelora_instruction::InstructionAccount{tx.account_keys[index], signer, writable};
    };
    const auto instruction_count = length();
    if (!instruction_count) return std::nullopt;
    for (uint16_t i = 0; i < *instruction_count; ++i) {
        const auto program = take(1);
        // The program id byte must index a key, which is checked before the lookup below.
        if (!program || (*program)[0] >= keys) return std::nullopt;
        zelora_instruction::Instruction ix;
        ix.program_id = tx.account_keys[(*program)[0]];
        const auto account_count = length();
        if (!account_count) return std::nullopt;
        for (uint16_t a = 0; a < *account_count; ++a) {
            const auto index = take(1);
            if (!index) return std::nullopt;
            const auto meta = account((*index)[0]);
            if (!meta) return std::nullopt;
            ix.accounts.push_back(*meta);
        }
        const auto data_len = length();
        if (!data_len) return std::nullopt;
        const auto data = take(*data_len);
        if (!data) return std::nullopt;
        ix.data.assign(data->begin(), data->end());
        tx.instructions.push_back(std::move(ix));
    }
    // Bytes left after the last instruction mean the wire was not one transaction, so the whole
    // decode fails.
    if (!rest.empty()) return std::nullopt;
    tx.message.assign(message.begin(), message.end());
    return tx;
}

}  // namespace velkor::testing
