#pragma once
// Test-only reading of the transactions that reached a fake node: the base64 wire form of a
// sendTransaction request decoded into its signatures and legacy message, the message's
// instructions expanded back into program, accounts (with the signer and writable flags the header
// gives them) and data, and the signatures checked against the message bytes.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdk/base64/base64.hpp"
#include "sdk/hash/hash.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/program/message/legacy.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/short-vec/short_vec.hpp"
#include "tests/localnet/fake-node/fake_node.hpp"
#include "tools/velkor/testing/testing.hpp"

namespace velkor::testing {

//! A transaction as it travelled: its raw signatures and its message, with the signed bytes.
struct WireTransaction {
    //! Zelora: the typed form (type byte, then 64 bytes); Solana: the 64 bytes.
    std::vector<std::vector<uint8_t>> signatures;
    zelora_program::message::legacy::Message message;
    std::vector<uint8_t> message_bytes;

    //! Instruction `index` with its keys and flags looked up in the message.
    zelora_instruction::Instruction instruction(size_t index) const {
        const auto& compiled = message.instructions.at(index);
        zelora_instruction::Instruction out;
        out.program_id = message.account_keys.at(compiled.program_id_index);
        const size_t keys = message.account_keys.size();
        const size_t signers = message.header.num_required_signatures;
        for (uint8_t position : compiled.accounts) {
            const bool signer = position < signers;
            const bool writable = signer ? position < signers - message.header.num_readonly_signed_accounts
                                         : position < keys - message.header.num_readonly_unsigned_accounts;
            out.accounts.push_back({message.account_keys.at(position), signer, writable});
        }
        out.data = compiled.data;
        return out;
    }
    //! The message's signer keys, fee payer first.
    std::vector<zelora_pubkey::Pubkey> signer_keys() const {
        return {message.account_keys.begin(),
                message.account_keys.begin() + message.header.num_required_signatures};
    }
    //! Every signature is a valid Ed25519 signature of the message bytes by its signer key.
    bool signatures_verify() const {
        if (signatures.size() != message.header.num_required_signatures) return false;
        for (size_t i = 0; i < signatures.size(); ++i) {
            const auto& raw = signatures[i];
            if (raw.size() < 64) return false;
            const uint8_t* ed25519 = raw.data() + (raw.size() - 64);
            if (crypto_sign_verify_detached(ed25519, message_bytes.data(), message_bytes.size(),
                                            message.account_keys.at(i).as_bytes().data()) != 0)
                return false;
        }
        return true;
    }
};

namespace wire_detail {

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::optional<size_t> length() {
        auto decoded = zelora_short_vec::decode_len(bytes_.subspan(at_));
        if (!decoded) return std::nullopt;
        at_ += decoded->second;
        return decoded->first;
    }
    std::optional<std::vector<uint8_t>> take(size_t n) {
        if (bytes_.size() - at_ < n) return std::nullopt;
        std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }
    std::optional<std::vector<uint8_t>> list() {
        const auto n = length();
        if (!n) return std::nullopt;
        return take(*n);
    }
    size_t position() const { return at_; }
    bool done() const { return at_ == bytes_.size(); }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

template <size_t N>
std::optional<std::array<uint8_t, N>> fixed(Reader& reader) {
    const auto bytes = reader.take(N);
    if (!bytes) return std::nullopt;
    std::array<uint8_t, N> out{};
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

}  // namespace wire_detail

//! Decodes the wire bytes of a transaction: `typed` for Zelora (each signature a byte list of its
//! typed form), else Solana (64 bytes each). Nothing when the bytes are not exactly one transaction.
inline std::optional<WireTransaction> decode_transaction(std::span<const uint8_t> wire, bool typed) {
    wire_detail::Reader reader(wire);
    WireTransaction tx;
    const auto signature_count = reader.length();
    if (!signature_count) return std::nullopt;
    for (size_t i = 0; i < *signature_count; ++i) {
        auto signature = typed ? reader.list() : reader.take(64);
        if (!signature) return std::nullopt;
        tx.signatures.push_back(std::move(*signature));
    }
    const size_t message_start = reader.position();
    const auto header = reader.take(3);
    if (!header) return std::nullopt;
    tx.message.header = {(*header)[0], (*header)[1], (*header)[2]};
    const auto key_count = reader.length();
    if (!key_count) return std::nullopt;
    for (size_t i = 0; i < *key_count; ++i) {
        const auto key = wire_detail::fixed<32>(reader);
        if (!key) return std::nullopt;
        tx.message.account_keys.emplace_back(*key);
    }
    const auto blockhash = wire_detail::fixed<32>(reader);
    if (!blockhash) return std::nullopt;
    tx.message.recent_blockhash = zelora_hash::Hash(*blockhash);
    const auto instruction_count = reader.length();
    if (!instruction_count) return std::nullopt;
    for (size_t i = 0; i < *instruction_count; ++i) {
        const auto program = reader.take(1);
        auto accounts = program ? reader.list() : std::nullopt;
        auto data = accounts ? reader.list() : std::nullopt;
        if (!data) return std::nullopt;
        tx.message.instructions.push_back({(*program)[0], std::move(*accounts), std::move(*data)});
    }
    if (!reader.done()) return std::nullopt;
    tx.message_bytes.assign(wire.begin() + static_cast<std::ptrdiff_t>(message_start), wire.end());
    return tx;
}

//! The transaction a sendTransaction request carries (its first parameter, base64).
inline std::optional<WireTransaction> sent_transaction(const velkor_fake_node::Request& request, bool typed) {
    const auto param = request_param(request, 0);
    if (!param.is_string()) return std::nullopt;
    const auto wire = zelora_base64::decode(param.get<std::string>());
    if (!wire) return std::nullopt;
    return decode_transaction(*wire, typed);
}

//! The transactions of every sendTransaction request `node` received, in order; one that does not
//! decode fails the test.
inline std::vector<WireTransaction> sent_transactions(const velkor_fake_node::FakeNode& node, bool typed) {
    std::vector<WireTransaction> out;
    for (const auto& request : node.requests()) {
        if (request.method != "sendTransaction") continue;
        auto tx = sent_transaction(request, typed);
        if (!tx) ADD_FAILURE() << "not one transaction: " << request.body;
        if (tx) out.push_back(std::move(*tx));
    }
    return out;
}

//! A getLatestBlockhash answer with `hash` valid up to block height `last_valid`.
inline velkor_fake_node::Reply blockhash_reply(const std::string& hash, uint64_t last_valid = 300) {
    return velkor_fake_node::Reply::result(envelope(
        R"({"blockhash":")" + hash + R"(","lastValidBlockHeight":)" + std::to_string(last_valid) + "}"));
}

//! A preflight failure as a Zelora node answers it: `message`, the transaction error `err` (JSON) and
//! the simulation's `logs` (a JSON list).
inline velkor_fake_node::Reply preflight_failure(const std::string& message, const std::string& err,
                                                 const std::string& logs = "[]") {
    return velkor_fake_node::Reply::error(R"({"code":-32002,"message":")" + message + R"(","data":{"err":)" +
                                          err + R"(,"logs":)" + logs + "}}");
}
//! The answer to a transaction over an expired blockhash; `tag` ends the message.
inline velkor_fake_node::Reply blockhash_not_found(const std::string& tag = "") {
    return preflight_failure("Transaction simulation failed: Blockhash not found" + tag,
                             R"("BlockhashNotFound")");
}
//! The answer to a transaction whose very signature the node has processed already.
inline velkor_fake_node::Reply already_processed() {
    return preflight_failure("Transaction simulation failed: This transaction has already been processed",
                             R"("AlreadyProcessed")");
}
//! The simulation logs of a system-program allocation of an account that exists.
inline const std::string kInUseLogs =
    R"(["Program 11111111111111111111111111111111 invoke [1]","Allocate: account Address { address: X, base: None } already in use","Program 11111111111111111111111111111111 failed: custom program error: 0x0"])";
//! The answer to a transaction that creates an account that exists.
inline velkor_fake_node::Reply account_in_use() {
    return preflight_failure(
        "Transaction simulation failed: Error processing Instruction 0: custom program error: 0x0",
        R"({"InstructionError":[0,{"Custom":0}]})", kInUseLogs);
}

//! A getAccountInfo answer for an account holding `data` (base64), owned by `owner`.
inline velkor_fake_node::Reply account_reply(std::span<const uint8_t> data,
                                             const std::string& owner = "11111111111111111111111111111111",
                                             uint64_t lamports = 1'000'000) {
    return velkor_fake_node::Reply::result(
        R"({"context":{"slot":1,"apiVersion":"2.1.6"},"value":{"lamports":)" + std::to_string(lamports) +
        R"(,"data":[")" + zelora_base64::encode(data) + R"(","base64"],"owner":")" + owner +
        R"(","executable":false,"rentEpoch":0,"space":)" + std::to_string(data.size()) + "}}");
}
//! The getAccountInfo answer for an address without an account.
inline velkor_fake_node::Reply no_account_reply() {
    return velkor_fake_node::Reply::result(R"({"context":{"slot":1,"apiVersion":"2.1.6"},"value":null})");
}

}  // namespace velkor::testing
