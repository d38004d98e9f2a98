#pragma once
// The legacy message: what a transaction's signatures sign and what follows them on the wire.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "sdk/hash/hash.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/program/message/compiled_instruction.hpp"
#include "sdk/program/message/compiled_keys.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/short-vec/short_vec.hpp"

namespace zelora_program::message {

struct MessageHeader {
    uint8_t num_required_signatures = 0;         //!< signer keys, the first keys of the list
    uint8_t num_readonly_signed_accounts = 0;    //!< the last of the signer keys that are read-only
    uint8_t num_readonly_unsigned_accounts = 0;  //!< the last keys of the list that are read-only

    bool operator==(const MessageHeader&) const = default;
};

}  // namespace zelora_program::message

namespace zelora_program::message::legacy {

using zelora_program::instruction::CompiledInstruction;

struct Message {
    MessageHeader header;
    std::vector<zelora_pubkey::Pubkey> account_keys;  //!< each key once, in compilation order
    zelora_hash::Hash recent_blockhash;               //!< all zero until set
    std::vector<CompiledInstruction> instructions;

    Message() = default;
    //! Compiles `ixs` with the fee payer first and an all-zero blockhash. Stops with
    //! "overflow when compiling message keys: AccountIndexOverflow" when a header count exceeds 255 or
    //! the keys are more than one-byte positions can address (256).
    Message(std::span<const zelora_instruction::Instruction> ixs,
            const std::optional<zelora_pubkey::Pubkey>& payer);
    //! The same, tied to `blockhash`.
    static Message new_with_blockhash(std::span<const zelora_instruction::Instruction> ixs,
                                      const std::optional<zelora_pubkey::Pubkey>& payer,
                                      const zelora_hash::Hash& blockhash);
    //! `new_with_blockhash` for instructions built from outside data: AccountIndexOverflow as an
    //! error value where that one stops.
    [[nodiscard]] static std::expected<Message, compiled_keys::CompileError> try_new_with_blockhash(
        std::span<const zelora_instruction::Instruction> ixs,
        const std::optional<zelora_pubkey::Pubkey>& payer, const zelora_hash::Hash& blockhash);

    //! Exact size of the wire bytes, or the error for a list longer than 65535.
    [[nodiscard]] std::expected<size_t, zelora_short_vec::EncodeError> serialized_size() const;
    //! Appends the wire bytes; `serialized_size` must have succeeded.
    void write_into(std::vector<uint8_t>& out) const;
    //! The wire bytes, the bytes that are signed. Stops with "length larger than u16" for a list longer
    //! than 65535; a message built from outside data goes through `try_serialize`.
    [[nodiscard]] std::vector<uint8_t> serialize() const;
    //! The wire bytes, or the error for a list longer than 65535 (instruction data, accounts or keys
    //! taken from outside data).
    [[nodiscard]] std::expected<std::vector<uint8_t>, zelora_short_vec::EncodeError> try_serialize() const;

    bool operator==(const Message&) const = default;
};

//! `instruction` with its keys replaced by their positions in `account_keys`, which must hold them all.
CompiledInstruction compile_instruction(const zelora_instruction::Instruction& instruction,
                                        std::span<const zelora_pubkey::Pubkey> account_keys);

}  // namespace zelora_program::message::legacy
