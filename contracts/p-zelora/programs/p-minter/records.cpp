/*
 * Writes the three minter argument records as Borsh through a chained writer, field by field in
 * the order each record's program decoding expects. The orders differ: whitelisting starts with
 * the mint text, the other two with a u32 chain id. Each writer's outcome is reported only through
 * finish(), which each serialize returns.
 */
#include "contracts/p-zelora/programs/p-minter/create_unified_mint_map.hpp"
#include "contracts/p-zelora/programs/p-minter/init_mint.hpp"
#include "contracts/p-zelora/programs/p-minter/whitelist_deposit_mint.hpp"

namespace p_minter::instructions {

p_shared_lib::borsh::Result init_mint::InitMint::serialize(std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    w.u32(origin_chain_id)
        .text(mint_origin)
        .fixed(mint_origin_hash.as_bytes())
        .u8(decimals)
        .text(name)
        .text(symbol)
        .text(uri);
    return w.finish();
}

p_shared_lib::borsh::Result whitelist_deposit_mint::WhitelistDepositMint::serialize(
    std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    // Text first, then the chain id, the reverse of init_mint.
    w.text(mint_origin)
        .u32(origin_chain_id)
        .fixed(mint_origin_hash.as_bytes())
        .u256(min_amount.to_le_bytes())
        .u256(max_amount.to_le_bytes());
    return w.finish();
}

p_shared_lib::borsh::Result create_unified_mint_map::CreateUnifiedMintMap::serialize(
    std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    // The unified key fields come first, ahead of the origin fields.
    w.u32(unified_chain_id)
        .fixed(unified_mint_hash.as_bytes())
        .text(unified_mint_origin)
        .u8(decimals)
        .u32(origin_chain_id)
        .fixed(mint_origin_hash.as_bytes())
        .text(mint_origin);
    return w.finish();
}

}  // namespace p_minter::instructions
