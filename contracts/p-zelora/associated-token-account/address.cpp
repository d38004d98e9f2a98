/*
 * Supplies the associated-token-account program key and derives an account's address under it from
 * the wallet, token program and mint seeds.
 */
#include "contracts/p-zelora/associated-token-account/address.hpp"

#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/pda.hpp"

namespace zpl_associated_token_account_client {

const zelora_pubkey::Pubkey& program_id() {
    // Parsed once on first call; a text that does not parse stops the process inside builtin_key.
    static const zelora_pubkey::Pubkey key = p_shared_lib::ids::builtin_key(kProgramId);
    return key;
}

namespace address {

zelora_pubkey::Pubkey get_associated_token_address_with_program_id(
    const zelora_pubkey::Pubkey& wallet, const zelora_pubkey::Pubkey& mint,
    const zelora_pubkey::Pubkey& token_program_id) {
    // Seed order matters, and the tests check that swapping mint and token program changes the
    // address.
    return p_shared_lib::pda::derive_address(
        program_id(), {wallet.as_bytes(), token_program_id.as_bytes(), mint.as_bytes()});
}

}  // namespace address
}  // namespace zpl_associated_token_account_client
