#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

Result<MerkleSignatureStatus> SimContext::check_merkle_signatures(uint64_t) const { return fail("not built yet"); }

}  // namespace velkor
