/*
 * Converts the in-place amount to the general U256 type through its 32 little-endian bytes.
 */
#include "contracts/p-zelora/p-shared-lib/account.hpp"

namespace p_shared_lib::account {

zelora_cross_chain_primitives::types::u256::U256 AlignedU256::to_u256() const {
    const auto bytes = to_le_bytes();
    return zelora_cross_chain_primitives::types::u256::U256::from_le_bytes(bytes);
}

}  // namespace p_shared_lib::account
