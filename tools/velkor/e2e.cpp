#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

velkor_runtime::Task<Result<E2eResult>> SimContext::test_e2e_flow() const { co_return fail("not built yet"); }
velkor_runtime::Task<Result<void>> SimContext::init_solana_liquidity(double) const { co_return fail("not built yet"); }

}  // namespace velkor
