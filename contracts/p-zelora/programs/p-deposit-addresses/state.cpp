#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"

#include <algorithm>
#include <array>

namespace p_deposit_addresses::state {

std::expected<DepositAddresses, ReadError> read_deposit_addresses(std::span<const uint8_t> data) {
    using Layout = DepositAddresses;
    if (data.size() != Layout::kSize) return std::unexpected(ReadError::Size);
    if (data[Layout::kKindOffset] != Layout::kKind) return std::unexpected(ReadError::Kind);
    std::array<uint8_t, Layout::kSolanaDepositAddressSize> address{};
    std::ranges::copy(data.subspan(Layout::kSolanaDepositAddressOffset, Layout::kSolanaDepositAddressSize),
                      address.begin());
    return DepositAddresses{.solana_deposit_address = zelora_pubkey::Pubkey(address)};
}

}  // namespace p_deposit_addresses::state
