#pragma once
// Rules of the withdrawal test: the withdrawal nonce and its text, and the bridge's
// withdrawal-request account as the test reads it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "contracts/p-zelora/p-shared-lib/account.hpp"
#include "tools/velkor/bank/bytes.hpp"

namespace velkor::withdrawal {

using bank::Bytes32;

//! "withdrawal_" and the decimal seconds, cut to 32 bytes, zero-filled to 32.
Bytes32 withdrawal_nonce(uint64_t unix_seconds);
//! The nonce as Zelora is told it: its bytes as text when they are UTF-8 (zero bytes become U+0000
//! characters), else 64 lowercase hex digits.
std::string nonce_text(const Bytes32& nonce);

//! A text field of account data: lossy UTF-8 without its trailing U+0000 characters.
std::string account_text(std::span<const uint8_t> field);

//! The bridge's withdrawal-request account: 672 bytes, kind byte 2.
struct WithdrawalRequestAccount {
    static constexpr size_t kSize = 672;
    static constexpr uint8_t kKind = 2;

    uint64_t sequence = 0;                      //!< bytes 176..184
    std::string mint_origin;                    //!< bytes 320..448, the Solana mint's base58 text
    std::string destination;                    //!< bytes 448..576, the Solana recipient's base58 text
    p_shared_lib::account::AlignedU256 amount;  //!< bytes 640..672, after the bridge's fee
};

//! The account's fields; nothing unless the data is 672 bytes long and its kind byte is 2.
std::optional<WithdrawalRequestAccount> parse_withdrawal_request(std::span<const uint8_t> data);

}  // namespace velkor::withdrawal
