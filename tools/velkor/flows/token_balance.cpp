/*
 * Reads a token account's balance from a Zelora node, treating an account the node reports as
 * missing for this address as a zero balance.
 */
#include "tools/velkor/flows/token_balance.hpp"

#include <span>

#include "tools/velkor/rules/token_account.hpp"

namespace velkor {

Result<uint64_t> read_token_balance(const zelora_rpc_client::rpc_client::RpcClient& rpc,
                                    const zelora_pubkey::Pubkey& token_account) {
    const auto account = rpc.get_account(token_account);
    if (account) return token_account::token_account_balance(std::span<const uint8_t>(account->data));
    // Only a not-found error that names this same account gives 0; any other failed read passes on
    // the client error's display text.
    if (token_account::account_not_found(account.error().missing_account(), token_account)) return 0;
    return std::unexpected(Error(account.error().display()));
}

}  // namespace velkor
