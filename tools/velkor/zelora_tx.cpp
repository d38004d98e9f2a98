/*
 * Both SimContext senders defined here return a failure carrying "not built yet" and read none of
 * their arguments.
 */
#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

Result<void> SimContext::send_and_confirm_tx(std::span<const zelora_instruction::Instruction>, std::string_view) const { return fail("not built yet"); }
Result<void> SimContext::send_and_confirm_tx_with_minter_authority(const zelora_instruction::Instruction&, std::string_view) const { return fail("not built yet"); }

}  // namespace velkor
