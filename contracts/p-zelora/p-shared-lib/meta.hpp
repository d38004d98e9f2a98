#pragma once
// Instruction account entries in the three kinds the bridge programs' account lists use.

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace p_shared_lib::meta {

inline zelora_instruction::InstructionAccount signer_writable(const zelora_pubkey::Pubkey& key) {
    return {key, true, true};
}
inline zelora_instruction::InstructionAccount writable(const zelora_pubkey::Pubkey& key) {
    return {key, false, true};
}
inline zelora_instruction::InstructionAccount readonly(const zelora_pubkey::Pubkey& key) {
    return {key, false, false};
}

}  // namespace p_shared_lib::meta
