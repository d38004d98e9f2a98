/*
 * Builds the bridge program's client side: its key, parsed once from the built-in text; its two
 * derived addresses; and the instructions that request a withdrawal and update a chain
 * configuration. Each builder lists accounts in a fixed order and encodes data through
 * borsh::prefixed as a one-byte discriminator followed by the argument's Borsh record.
 * update_chain_config derives the chain-config address from the record's own chain_id under
 * program_id(), so the returned address and the writable account always match. request_withdrawal
 * takes the program and addresses from the caller and derives only the escrow.
 */
#include "contracts/p-zelora/programs/p-bridge/builder.hpp"

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/meta.hpp"
#include "contracts/p-zelora/p-shared-lib/pda.hpp"

namespace p_bridge {

namespace ids = p_shared_lib::ids;
namespace meta = p_shared_lib::meta;
using zelora_pubkey::Pubkey;

const Pubkey& program_id() {
    // A function-local static parses the text on the first call only; later calls return the same
    // key, and a bad text stops the program on that first call.
    static const Pubkey key = ids::builtin_key(kProgramId);
    return key;
}

namespace pda {

Pubkey chain_config(const Pubkey& program_id, uint32_t chain_id) {
    // Chain 900 becomes seed bytes 0x84 0x03 0x00 0x00, so each chain id gets its own config
    // address.
    const auto chain = p_shared_lib::pda::u32_le(chain_id);
    return p_shared_lib::pda::derive_address(program_id, {p_shared_lib::pda::text("operator"), chain});
}

Pubkey withdrawal_request(const Pubkey& program_id, const Pubkey& user, std::span<const uint8_t> nonce) {
    // The nonce goes in as raw bytes with no length prefix, after the 32 bytes of the user key.
    return p_shared_lib::pda::derive_address(
        program_id, {p_shared_lib::pda::text("withdrawal_request"), user.as_bytes(), nonce});
}

}  // namespace pda

namespace instructions::builder {

zelora_instruction::Instruction request_withdrawal(const Pubkey& program_id, const Pubkey& payer,
                                                   const Pubkey& user, const Pubkey& withdrawal_request,
                                                   const Pubkey& unified_mint_map, const Pubkey& mint,
                                                   const Pubkey& user_token_account,
                                                   const Pubkey& chain_config,
                                                   request_withdrawal::RequestWithdrawal args) {
    // The escrow is derived here from the withdrawal request and the mint under the Zelora token
    // program, so a caller cannot pass one that disagrees with those two.
    const Pubkey escrow =
        zpl_associated_token_account_client::address::get_associated_token_address_with_program_id(
            withdrawal_request, mint, ids::zelora_token_program());
    const uint8_t discriminator[] = {kRequestWithdrawal};
    return zelora_instruction::Instruction{
        .program_id = program_id,
        .accounts =
            {
                meta::signer_writable(payer),
                meta::signer_writable(user),
                meta::readonly(unified_mint_map),
                meta::writable(withdrawal_request),
                meta::writable(mint),
                meta::writable(user_token_account),
                meta::writable(escrow),
                meta::readonly(chain_config),
                meta::readonly(ids::zelora_token_program()),
                meta::readonly(ids::system_program()),
            },
        .data = p_shared_lib::borsh::prefixed(discriminator, args),
    };
}

std::pair<Pubkey, zelora_instruction::Instruction> update_chain_config(
    const Pubkey& authority, const update_chain_config::UpdateChainConfig& args) {
    // This uses the built-in program_id(), not a caller's program, for both the address and the
    // instruction.
    const Pubkey config = pda::chain_config(program_id(), args.chain_id);
    const uint8_t discriminator[] = {kUpdateChainConfig};
    return {config, zelora_instruction::Instruction{
                        .program_id = program_id(),
                        .accounts =
                            {
                                meta::signer_writable(authority),
                                meta::writable(config),
                                meta::readonly(ids::system_program()),
                            },
                        .data = p_shared_lib::borsh::prefixed(discriminator, args),
                    }};
}

}  // namespace instructions::builder
}  // namespace p_bridge
