#pragma once
// A program call as the instruction builders produce it; message compilation turns a list of them and
// a fee payer into the positions of a legacy message.

#include <cstdint>
#include <vector>

#include "sdk/pubkey/pubkey.hpp"

namespace zelora_instruction {

//! One account an instruction uses, with what the instruction needs of it.
struct InstructionAccount {
    zelora_pubkey::Pubkey pubkey;
    bool is_signer = false;    //!< the account must sign the transaction
    bool is_writable = false;  //!< the instruction may change the account

    bool operator==(const InstructionAccount&) const = default;
};

struct Instruction {
    zelora_pubkey::Pubkey program_id;
    std::vector<InstructionAccount> accounts;  //!< in the program's order
    std::vector<uint8_t> data;                 //!< opaque to everything but the program

    bool operator==(const Instruction&) const = default;
};

}  // namespace zelora_instruction
