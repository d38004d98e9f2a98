/*
 * Encodes the two bridge argument records as Borsh by chaining a Writer over the caller's buffer
 * in a fixed field order, and finish reports whether every write succeeded. The byte vectors and
 * text get a 4-byte count before their bytes, while the hash and the program keys go in as 32
 * fixed bytes with no count.
 */
#include "contracts/p-zelora/programs/p-bridge/request_withdrawal.hpp"
#include "contracts/p-zelora/programs/p-bridge/update_chain_config.hpp"

namespace p_bridge::instructions {

p_shared_lib::borsh::Result request_withdrawal::RequestWithdrawal::serialize(
    std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    w.bytes(nonce)
        .u32(source_chain_id)
        .u32(destination_chain_id)
        .text(destination)
        .bytes(mint_origin)
        .fixed(mint_origin_hash.as_bytes())
        .u256(amount.to_le_bytes())
        .f64(rate);
    return w.finish();
}

p_shared_lib::borsh::Result update_chain_config::UpdateChainConfig::serialize(
    std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    w.u32(chain_id)
        .u8(enabled)
        .fixed(bank_program.as_bytes())
        .fixed(operator_program.as_bytes())
        .u16(deposit_fee)
        .u16(withdrawal_fee)
        .u16(protocol_fee)
        .u64(period_seconds)
        .u32(min_signers)
        .u32(max_signers);
    return w.finish();
}

}  // namespace p_bridge::instructions
