/*
 * Defines four SimContext minting steps: init_minting_infrastructure succeeds without doing
 * anything, while init_token_mint, ensure_minter_authority_funded and init_chain_config each
 * return a "not built yet" failure.
 */
#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

Result<void> SimContext::init_minting_infrastructure() const { return {}; }
Result<void> SimContext::init_token_mint(std::string_view, std::string_view, uint8_t) const { return fail("not built yet"); }
Result<void> SimContext::ensure_minter_authority_funded() const { return fail("not built yet"); }
Result<void> SimContext::init_chain_config() const { return fail("not built yet"); }

}  // namespace velkor
