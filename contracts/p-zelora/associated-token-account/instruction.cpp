/*
 * Builds the instruction that creates an associated token account. It derives the target address,
 * lays out the six account metas in the order the program reads them, and carries one instruction
 * byte as data. The idempotent form is this builder with the byte fixed to kCreateIdempotent.
 */
#include "contracts/p-zelora/associated-token-account/instruction.hpp"

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/meta.hpp"

namespace zpl_associated_token_account_client::instruction {

namespace meta = p_shared_lib::meta;

zelora_instruction::Instruction build_associated_token_account_instruction(
    const zelora_pubkey::Pubkey& funding, const zelora_pubkey::Pubkey& wallet,
    const zelora_pubkey::Pubkey& mint, const zelora_pubkey::Pubkey& token_program_id, uint8_t instruction) {
    // Derived here rather than passed in, so the address always agrees with the wallet, mint and
    // token program given.
    const auto account =
        address::get_associated_token_address_with_program_id(wallet, mint, token_program_id);
    // Accounts are positional. Only funding signs, and only funding and the new account are
    // writable.
    return zelora_instruction::Instruction{
        .program_id = program_id(),
        .accounts =
            {
                meta::signer_writable(funding),
                meta::writable(account),
                meta::readonly(wallet),
                meta::readonly(mint),
                meta::readonly(p_shared_lib::ids::system_program()),
                meta::readonly(token_program_id),
            },
        .data = {instruction},
    };
}

zelora_instruction::Instruction create_associated_token_account_idempotent(
    const zelora_pubkey::Pubkey& funding, const zelora_pubkey::Pubkey& wallet,
    const zelora_pubkey::Pubkey& mint, const zelora_pubkey::Pubkey& token_program_id) {
    return build_associated_token_account_instruction(funding, wallet, mint, token_program_id,
                                                      kCreateIdempotent);
}

}  // namespace zpl_associated_token_account_client::instruction
