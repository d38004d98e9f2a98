/*
 * Gives SimContext's merkle-root members their results: the sync and reset coroutines finish with
 * a "not built yet" failure, and the epoch lookup yields no epoch.
 */
#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

velkor_runtime::Task<Result<void>> SimContext::sync_merkle_root_to_solana() const { co_return fail("not built yet"); }
velkor_runtime::Task<std::optional<uint64_t>> SimContext::get_solana_merkle_root_epoch() const { co_return std::nullopt; }
velkor_runtime::Task<Result<void>> SimContext::reset_solana_merkle_root_state() const { co_return fail("not built yet"); }

}  // namespace velkor
