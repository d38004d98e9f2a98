#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

Result<void> SimContext::ensure_zelora_balance(uint64_t) const { return fail("not built yet"); }
Result<void> SimContext::transfer_from_faucet(uint64_t) const { return fail("not built yet"); }
Result<void> SimContext::request_zelora_airdrop(uint64_t) const { return fail("not built yet"); }

}  // namespace velkor
