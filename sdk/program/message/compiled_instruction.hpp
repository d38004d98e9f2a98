#pragma once

#include <cstdint>
#include <vector>

namespace zelora_program::instruction {

//! An instruction with its keys replaced by positions in the message's key list.
struct CompiledInstruction {
    uint8_t program_id_index = 0;
    std::vector<uint8_t> accounts;  //!< positions in the instruction's own order, duplicates kept
    std::vector<uint8_t> data;

    bool operator==(const CompiledInstruction&) const = default;
};

}  // namespace zelora_program::instruction
