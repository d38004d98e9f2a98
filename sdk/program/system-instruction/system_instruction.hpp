#pragma once
// The system program's instructions. Only `Transfer` is built and only `NonceAdvance` is looked for;
// the rest share the same encoding rules.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace zelora_program::system_instruction {

using zelora_pubkey::Pubkey;

struct CreateAccount {
    uint64_t lamports = 0;
    uint64_t space = 0;
    Pubkey owner;
    bool operator==(const CreateAccount&) const = default;
};
struct Assign {
    Pubkey owner;
    bool operator==(const Assign&) const = default;
};
struct Transfer {
    uint64_t lamports = 0;
    bool operator==(const Transfer&) const = default;
};
struct CreateAccountWithSeed {
    Pubkey base;
    std::string seed;
    uint64_t lamports = 0;
    uint64_t space = 0;
    Pubkey owner;
    bool operator==(const CreateAccountWithSeed&) const = default;
};
//! Advances a durable nonce; a transaction that starts with it is not tied to a recent blockhash.
struct NonceAdvance {
    bool operator==(const NonceAdvance&) const = default;
};
struct NonceWithdraw {
    uint64_t lamports = 0;
    bool operator==(const NonceWithdraw&) const = default;
};
struct NonceInitialize {
    Pubkey authority;
    bool operator==(const NonceInitialize&) const = default;
};
struct NonceAuthorize {
    Pubkey authority;
    bool operator==(const NonceAuthorize&) const = default;
};
struct Allocate {
    uint64_t space = 0;
    bool operator==(const Allocate&) const = default;
};
struct AllocateWithSeed {
    Pubkey base;
    std::string seed;
    uint64_t space = 0;
    Pubkey owner;
    bool operator==(const AllocateWithSeed&) const = default;
};
struct AssignWithSeed {
    Pubkey base;
    std::string seed;
    Pubkey owner;
    bool operator==(const AssignWithSeed&) const = default;
};
struct TransferWithSeed {
    uint64_t lamports = 0;
    std::string from_seed;
    Pubkey from_owner;
    bool operator==(const TransferWithSeed&) const = default;
};
struct NonceUpgrade {
    bool operator==(const NonceUpgrade&) const = default;
};

//! The alternative's index is its tag on the wire.
using SystemInstruction = std::variant<CreateAccount, Assign, Transfer, CreateAccountWithSeed, NonceAdvance,
                                       NonceWithdraw, NonceInitialize, NonceAuthorize, Allocate,
                                       AllocateWithSeed, AssignWithSeed, TransferWithSeed, NonceUpgrade>;

//! The wire bytes of `instruction`.
std::vector<uint8_t> serialize(const SystemInstruction& instruction);

//! Reads one instruction from the front of `data`, every read charged to a budget of `limit` bytes;
//! trailing bytes are ignored. Nothing when a read passes the budget or the data, the tag is unknown,
//! or a text is not UTF-8.
std::optional<SystemInstruction> deserialize_limited(std::span<const uint8_t> data, uint64_t limit);

//! Moves `lamports` from `from` (signer, writable) to `to` (writable).
zelora_instruction::Instruction transfer(const Pubkey& from, const Pubkey& to, uint64_t lamports);

}  // namespace zelora_program::system_instruction
