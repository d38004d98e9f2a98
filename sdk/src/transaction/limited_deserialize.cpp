/*
 * Wraps the system-instruction decoder so that any decode failure comes back as an
 * InstructionError.
 */
#include "sdk/src/transaction/limited_deserialize.hpp"

namespace zelora_sdk {

using zelora_instruction::error::InstructionError;

std::expected<zelora_program::system_instruction::SystemInstruction, InstructionError> limited_deserialize(
    std::span<const uint8_t> data, uint64_t limit) {
    auto instruction = zelora_program::system_instruction::deserialize_limited(data, limit);
    // The decoder's own failure detail is dropped, so every failure reads as
    // InvalidInstructionData.
    if (!instruction)
        return std::unexpected(InstructionError(InstructionError::Kind::InvalidInstructionData));
    return std::move(*instruction);
}

}  // namespace zelora_sdk
