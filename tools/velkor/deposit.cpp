/*
 * Each of these four SimContext methods fails at once with the same "not built yet" error and uses
 * none of its arguments.
 */
#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

velkor_runtime::Task<Result<DepositResult>> SimContext::perform_real_deposit(Pubkey) const { co_return fail("not built yet"); }
Result<void> SimContext::init_deposit_address(const Pubkey&) const { return fail("not built yet"); }
Result<DepositAddressesAccount> SimContext::get_deposit_addresses(const Pubkey&) const { return fail("not built yet"); }
velkor_runtime::Task<Result<std::string>> SimContext::fund_solana_address(Pubkey, uint64_t) const { co_return fail("not built yet"); }

}  // namespace velkor
