#pragma once
// The keys of a list of instructions with what the message needs of each: collected in any order,
// handed out in the one order the chain expects.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace zelora_program::message::compiled_keys {

struct CompileError {
    enum class Kind { AccountIndexOverflow, AddressTableLookupIndexOverflow, UnknownInstructionKey };
    Kind kind = Kind::AccountIndexOverflow;
    zelora_pubkey::Pubkey key;  //!< the key of UnknownInstructionKey

    //! The variant's name; UnknownInstructionKey(<base58 key>).
    [[nodiscard]] std::string display() const;
    //! Same as display.
    [[nodiscard]] std::string debug() const;
    bool operator==(const CompileError&) const = default;
};

//! The three header counts before they are narrowed to bytes.
struct LargeHeader {
    uint16_t num_required_signatures = 0;
    uint16_t num_readonly_signed_accounts = 0;
    uint16_t num_readonly_unsigned_accounts = 0;

    bool operator==(const LargeHeader&) const = default;
};

class CompiledKeys {
  public:
    //! Collects every program and account key of `instructions` and the payer, merging their flags.
    static CompiledKeys compile(std::span<const zelora_instruction::Instruction> instructions,
                                const std::optional<zelora_pubkey::Pubkey>& payer);

    //! The header counts and the ordered keys: payer, writable signers, read-only signers, writable
    //! non-signers, read-only non-signers, each group after the payer sorted by key bytes.
    [[nodiscard]] std::expected<std::pair<LargeHeader, std::vector<zelora_pubkey::Pubkey>>, CompileError>
    try_into_message_components_large() &&;

  private:
    struct Flags {
        bool is_signer = false;
        bool is_writable = false;
        bool is_invoked = false;
    };
    std::optional<zelora_pubkey::Pubkey> payer_;
    std::unordered_map<zelora_pubkey::Pubkey, Flags> key_meta_map_;
};

}  // namespace zelora_program::message::compiled_keys
