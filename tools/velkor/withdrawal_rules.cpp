#include <algorithm>
#include <string>

#include "tools/velkor/withdrawal.hpp"

namespace velkor::withdrawal {

namespace {

uint64_t u64_at(std::span<const uint8_t> data, size_t offset) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value |= uint64_t{data[offset + i]} << (8 * i);
    return value;
}

// The length of the valid UTF-8 sequence at the front of `bytes`; 0 when it is not one, with
// `consumed` set to the length of its maximal invalid prefix (at least 1).
size_t valid_sequence(std::span<const uint8_t> bytes, size_t& consumed) {
    const uint8_t lead = bytes[0];
    consumed = 1;
    if (lead < 0x80) return 1;
    size_t need = 0;
    uint8_t low = 0x80, high = 0xbf;  // the range of the first continuation byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        need = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        need = 2;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        need = 3;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    for (size_t i = 1; i <= need; ++i) {
        if (i >= bytes.size()) return 0;
        const uint8_t b = bytes[i];
        const bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xbf);
        if (!ok) return 0;
        consumed = i + 1;
    }
    return need + 1;
}

}  // namespace

Bytes32 withdrawal_nonce(uint64_t unix_seconds) {
    const std::string text = "withdrawal_" + std::to_string(unix_seconds);
    Bytes32 nonce{};
    std::copy_n(text.begin(), std::min(text.size(), nonce.size()), nonce.begin());
    return nonce;
}

bool is_utf8(std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size();) {
        size_t consumed = 0;
        const size_t len = valid_sequence(bytes.subspan(at), consumed);
        if (len == 0) return false;
        at += len;
    }
    return true;
}

std::string utf8_lossy(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        size_t consumed = 0;
        const size_t len = valid_sequence(bytes.subspan(at), consumed);
        if (len == 0) {
            out += "\xef\xbf\xbd";
            at += consumed;
        } else {
            out.append(reinterpret_cast<const char*>(bytes.data() + at), len);
            at += len;
        }
    }
    return out;
}

std::string nonce_text(const Bytes32& nonce) {
    if (is_utf8(nonce)) return std::string(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : nonce) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xf]);
    }
    return out;
}

std::string account_text(std::span<const uint8_t> field) {
    std::string text = utf8_lossy(field);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::optional<WithdrawalRequestAccount> parse_withdrawal_request(std::span<const uint8_t> data) {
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
    if (!data || data->size() <= 96) return 0;
    return u64_at(*data, 64);
}

bool completion_accepted(zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse response) {
    using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;
    return response == CrossChainResponse::Submitted || response == CrossChainResponse::Duplicate;
}

}  // namespace velkor::withdrawal
