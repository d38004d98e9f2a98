#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "sdk/instruction/error/instruction_error.hpp"
#include "sdk/program/system-instruction/system_instruction.hpp"

namespace zelora_sdk {

//! Decodes a system instruction from the front of `data` within a budget of `limit` bytes; every failure
//! is InvalidInstructionData.
[[nodiscard]] std::expected<zelora_program::system_instruction::SystemInstruction,
                            zelora_instruction::error::InstructionError>
limited_deserialize(std::span<const uint8_t> data, uint64_t limit);

}  // namespace zelora_sdk
