/*
 * Implements the token-account helpers. The balance is read straight from raw account data. The
 * wrapped-SOL mint is a minter-program address derived from the Solana chain id and the hashed
 * wrapped-SOL mint, and the payer's token account is the associated address under the Zelora token
 * program. The missing-account test is a plain comparison with the client's mark.
 */
#include "tools/velkor/rules/token_account.hpp"

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "tools/velkor/bank/bytes.hpp"

namespace velkor::token_account {

uint64_t token_account_balance(const std::optional<std::span<const uint8_t>>& data) {
    // Exactly 96 bytes, or an unread account, give 0, even though the u64 at 64..72 would be in
    // range.
    if (!data || data->size() <= 96) return 0;
    return bank::read_u64_le(*data, 64);
}

zelora_pubkey::Pubkey wrapped_sol_mint(const zelora_pubkey::Pubkey& minter_program) {
    // Passes the Solana chain id and the hash of the wrapped-SOL mint as the inputs of the
    // minter's mint derivation.
    return p_minter::pda::mint(minter_program, p_shared_lib::ids::kSolanaChainId,
                               p_shared_lib::origin_mint_hash(p_shared_lib::ids::kWrappedSolMint));
}

zelora_pubkey::Pubkey zelora_token_account(const zelora_pubkey::Pubkey& owner,
                                           const zelora_pubkey::Pubkey& mint) {
    return zpl_associated_token_account_client::address::get_associated_token_address_with_program_id(
        owner, mint, p_shared_lib::ids::zelora_token_program());
}

bool account_not_found(const std::optional<zelora_pubkey::Pubkey>& missing_account,
                       const zelora_pubkey::Pubkey& address) {
    // An empty optional never equals a key, so no mark means the account is not reported missing.
    return missing_account == address;
}

}  // namespace velkor::token_account
