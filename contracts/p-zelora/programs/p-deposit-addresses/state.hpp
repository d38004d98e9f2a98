#pragma once
// The account the deposit-addresses program keeps for each owner, as its clients read it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "sdk/pubkey/pubkey.hpp"

namespace p_deposit_addresses::state {

// An owner's deposit-addresses account (3304 bytes, at pda::deposit_addresses); clients read two of
// its fields and carry the rest along:
//   offset  size  field
//   0       1     kind: 0 for this account
//   1       71    the program's own
//   72      32    solana_deposit_address: where the owner's deposits are paid in on Solana
//   104     3200  the program's own
struct DepositAddresses {
    static constexpr std::size_t kSize = 3304;
    static constexpr std::size_t kKindOffset = 0;
    static constexpr uint8_t kKind = 0;
    static constexpr std::size_t kSolanaDepositAddressOffset = 72;
    static constexpr std::size_t kSolanaDepositAddressSize = 32;

    zelora_pubkey::Pubkey solana_deposit_address;  //!< a Solana address
};

//! Why account data is not a deposit-addresses account.
enum class ReadError {
    Size,  //!< not exactly DepositAddresses::kSize bytes
    Kind,  //!< the kind byte is not DepositAddresses::kKind
};

// A whole deposit-addresses account: a copy of every one of its bytes, the program's own ones
// included. Only `read` makes one, from data of the layout's size and kind, so its fields always
// read.
class DepositAddressesAccount {
  public:
    using Bytes = std::array<uint8_t, DepositAddresses::kSize>;

    //! A copy of the account held in `data`, or why `data` is not one.
    [[nodiscard]] static std::expected<DepositAddressesAccount, ReadError> read(
        std::span<const uint8_t> data);

    //! Every byte of the account, as read.
    [[nodiscard]] const Bytes& bytes() const { return bytes_; }
    //! The fields the layout names, read from the bytes.
    [[nodiscard]] DepositAddresses fields() const;

  private:
    explicit DepositAddressesAccount(std::span<const uint8_t, DepositAddresses::kSize> data);

    Bytes bytes_{};
};

}  // namespace p_deposit_addresses::state
