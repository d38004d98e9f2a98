/*
 * Builds and reads the withdrawal test's data. The nonce is the time's decimal text packed into 32
 * bytes, shown as text or as hex depending on UTF-8 validity. Account text fields are decoded
 * lossily. The request account is parsed only after its size and kind byte check out, with each
 * field read at a fixed offset.
 */
#include "tools/velkor/rules/withdrawal_rules.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "sdk/base/utf8.hpp"
#include "tools/velkor/base/text.hpp"

namespace velkor::withdrawal {

namespace {

// Views the bytes as chars without copying; the view lives only as long as `bytes`.
std::string_view as_text(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Bytes32 withdrawal_nonce(uint64_t unix_seconds) {
    const std::string text = "withdrawal_" + std::to_string(unix_seconds);
    Bytes32 nonce{};
    // The longest text, "withdrawal_" followed by UINT64_MAX's 20 digits, is 31 bytes, which
    // leaves at least one trailing zero.
    std::copy_n(text.begin(), std::min(text.size(), nonce.size()), nonce.begin());
    return nonce;
}

std::string nonce_text(const Bytes32& nonce) {
    // Zero bytes are valid UTF-8, so a padded ASCII nonce comes back as all 32 characters, zeros
    // included.
    if (zelora_base::utf8::is_valid(as_text(nonce))) return std::string(as_text(nonce));
    // Otherwise all 32 bytes are written as hex; for example, a nonce of 0xff, 30 zero bytes and
    // 0x01 gives ff, 60 zeros and 01.
    return hex_prefix(nonce, nonce.size());
}

std::string account_text(std::span<const uint8_t> field) {
    // Invalid sequences are replaced before trailing zeros are stripped, so "x\xff\0\0" gives "x"
    // and one U+FFFD, while zeros inside the text stay.
    std::string text = zelora_base::utf8::to_valid(as_text(field));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::optional<WithdrawalRequestAccount> parse_withdrawal_request(std::span<const uint8_t> data) {
    // Checking the exact size first keeps every fixed-offset read below within the 672 bytes, and
    // it keeps an empty span from reaching data[0].
    if (data.size() != WithdrawalRequestAccount::kSize || data[0] != WithdrawalRequestAccount::kKind)
        return std::nullopt;
    WithdrawalRequestAccount account;
    account.sequence = bank::read_u64_le(data, 176);
    account.mint_origin = account_text(data.subspan(320, 128));
    account.destination = account_text(data.subspan(448, 128));
    // The amount is 32 little-endian bytes: byte 640 is the lowest and byte 656 is the 2^128
    // place.
    account.amount = p_shared_lib::account::AlignedU256::from_le_bytes(data.subspan<640, 32>());
    return account;
}

}  // namespace velkor::withdrawal
