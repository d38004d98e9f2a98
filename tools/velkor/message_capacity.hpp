#pragma once
// What one legacy message can hold. A message names its keys by one-byte positions (at most 256
// keys, at most 255 of them signers) and counts every list (keys, instructions, an instruction's
// accounts and data) with a compact-u16 (at most 65,535 entries). Instructions built from a node's
// reply are measured against it before a transaction is compiled from them.

#include <optional>
#include <span>
#include <string>

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace velkor {

//! Why `instructions` paid by `payer` do not fit in one legacy message, or nothing when they fit.
std::optional<std::string> message_overflow(std::span<const zelora_instruction::Instruction> instructions,
                                            const zelora_pubkey::Pubkey& payer);

}  // namespace velkor
