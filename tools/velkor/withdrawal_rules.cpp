/*
 * Rules for reading withdrawal state: the nonce a withdrawal request uses, and text forms of
 * nonces and account fields. It also covers the fixed layout of a withdrawal request account, the
 * balance field of a token account, and how RPC errors and completion responses are judged.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "sdk/base/utf8.hpp"
#include "tools/velkor/merkle.hpp"
#include "tools/velkor/withdrawal.hpp"

namespace velkor::withdrawal {

namespace {

uint64_t u64_at(std::span<const uint8_t> data, size_t offset) {
    uint64_t value = 0;
    // Little-endian: the byte at offset + i adds its value times 256^i.
    for (size_t i = 0; i < 8; ++i) value |= uint64_t{data[offset + i]} << (8 * i);
    return value;
}

std::string_view as_text(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Bytes32 withdrawal_nonce(uint64_t unix_seconds) {
    const std::string text = "withdrawal_" + std::to_string(unix_seconds);
    Bytes32 nonce{};
    // "withdrawal_" is 11 bytes and a uint64_t has at most 20 digits, so the text always fits the
    // 32 bytes; the rest stay zero.
    std::copy_n(text.begin(), std::min(text.size(), nonce.size()), nonce.begin());
    return nonce;
}

bool is_utf8(std::span<const uint8_t> bytes) { return zelora_base::utf8::is_valid(as_text(bytes)); }

std::string nonce_text(const Bytes32& nonce) {
    if (is_utf8(nonce)) return std::string(as_text(nonce));
    return merkle::hex_prefix(nonce, nonce.size());
}

std::string account_text(std::span<const uint8_t> field) {
    std::string text = zelora_base::utf8::to_valid(as_text(field));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::optional<WithdrawalRequestAccount> parse_withdrawal_request(std::span<const uint8_t> data) {
    // The length must equal kSize exactly and the first byte must be the kind tag. Fields are then
    // read at fixed offsets, e.g. the sequence from bytes 176 to 183.
    if (data.size() != WithdrawalRequestAccount::kSize || data[0] != WithdrawalRequestAccount::kKind)
        return std::nullopt;
    WithdrawalRequestAccount account;
    account.sequence = u64_at(data, 176);
    account.mint_origin = account_text(data.subspan(320, 128));
    account.destination = account_text(data.subspan(448, 128));
    account.amount = p_shared_lib::account::AlignedU256::from_le_bytes(data.subspan<640, 32>());
    return account;
}

uint64_t token_account_balance(const std::optional<std::span<const uint8_t>>& data) {
    // Missing data, or data of 96 bytes or fewer, reads as a balance of 0; otherwise the balance
    // is the u64 at offset 64.
    if (!data || data->size() <= 96) return 0;
    return u64_at(*data, 64);
}

bool account_not_found(std::string_view error_text, const zelora_pubkey::Pubkey& address) {
    return error_text == "AccountNotFound: pubkey=" + address.display();
}

bool completion_accepted(zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse response) {
    using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;
    // A Duplicate response counts as accepted, just as Submitted does.
    return response == CrossChainResponse::Submitted || response == CrossChainResponse::Duplicate;
}

}  // namespace velkor::withdrawal
