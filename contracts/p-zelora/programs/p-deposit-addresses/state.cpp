/*
 * Reads a deposit-addresses account: read checks the exact size and then the kind byte before
 * copying all 3304 bytes, and fields later takes the Solana deposit address from that copy at its
 * fixed offset. Because the constructor is private, every account object holds bytes that passed
 * both checks.
 */
#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"

#include <algorithm>

namespace p_deposit_addresses::state {

std::expected<DepositAddressesAccount, ReadError> DepositAddressesAccount::read(
    std::span<const uint8_t> data) {
    using Layout = DepositAddresses;
    if (data.size() != Layout::kSize) return std::unexpected(ReadError::Size);
    // The size check comes first, so indexing the kind byte is in bounds even on empty data.
    if (data[Layout::kKindOffset] != Layout::kKind) return std::unexpected(ReadError::Kind);
    // first<kSize> gives the fixed-extent span that the private constructor requires.
    return DepositAddressesAccount(data.first<Layout::kSize>());
}

DepositAddressesAccount::DepositAddressesAccount(std::span<const uint8_t, DepositAddresses::kSize> data) {
    std::ranges::copy(data, bytes_.begin());
}

DepositAddresses DepositAddressesAccount::fields() const {
    using Layout = DepositAddresses;
    std::array<uint8_t, Layout::kSolanaDepositAddressSize> address{};
    // The template form of subspan checks the 72 + 32 bound against the fixed 3304 extent at
    // compile time.
    std::ranges::copy(
        std::span(bytes_).subspan<Layout::kSolanaDepositAddressOffset, Layout::kSolanaDepositAddressSize>(),
        address.begin());
    return DepositAddresses{.solana_deposit_address = zelora_pubkey::Pubkey(address)};
}

}  // namespace p_deposit_addresses::state
