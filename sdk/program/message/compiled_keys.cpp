/*
 * Collects every key that an instruction list touches into one map with merged signer, writable
 * and invoked flags. It then turns that map into the header counts and the ordered key list a
 * message needs. compile must run first. try_into_message_components_large consumes the object,
 * takes the payer out of the map, groups the other keys, sorts each group and puts the payer in
 * front. Counts are checked only against the 16-bit range; narrowing them to bytes is left to the
 * caller.
 */
#include "sdk/program/message/compiled_keys.hpp"

#include <algorithm>

namespace zelora_program::message::compiled_keys {

using zelora_instruction::Instruction;
using zelora_pubkey::Pubkey;

// Each kind prints as its name; UnknownInstructionKey also shows the key in parentheses.
std::string CompileError::display() const {
    switch (kind) {
        case Kind::AccountIndexOverflow:
            return "AccountIndexOverflow";
        case Kind::AddressTableLookupIndexOverflow:
            return "AddressTableLookupIndexOverflow";
        case Kind::UnknownInstructionKey:
            return "UnknownInstructionKey(" + key.display() + ")";
    }
    return {};
}

std::string CompileError::debug() const { return display(); }

CompiledKeys CompiledKeys::compile(std::span<const Instruction> instructions,
                                   const std::optional<Pubkey>& payer) {
    CompiledKeys keys;
    size_t references = 0;
    for (const auto& instruction : instructions) references += instruction.accounts.size();
    // One slot per account reference plus one for the payer; duplicate references make the map
    // smaller, while program ids are not counted.
    keys.key_meta_map_.reserve(references + 1);

    for (const auto& instruction : instructions) {
        // A program id only gains is_invoked here; any signer or writable flags come from account
        // references to the same key.
        keys.key_meta_map_[instruction.program_id].is_invoked = true;
        for (const auto& account : instruction.accounts) {
            Flags& flags = keys.key_meta_map_[account.pubkey];
            // Flags are ORed over every reference, so a key that is read-only in one instruction
            // and writable in another ends up writable.
            flags.is_signer = flags.is_signer || account.is_signer;
            flags.is_writable = flags.is_writable || account.is_writable;
        }
    }
    if (payer) {
        // The payer is forced to writable signer, whatever the instructions say, and remembered so
        // it can be placed first.
        Flags& flags = keys.key_meta_map_[*payer];
        flags.is_signer = true;
        flags.is_writable = true;
        keys.payer_ = payer;
    }
    return keys;
}

std::expected<std::pair<LargeHeader, std::vector<Pubkey>>, CompileError>
CompiledKeys::try_into_message_components_large() && {
    // Without this erase the payer would also land in the writable-signer group and appear twice.
    if (payer_) key_meta_map_.erase(*payer_);

    std::vector<Pubkey> writable_signers, readonly_signers, writable_unsigned, readonly_unsigned;
    // Map iteration order is arbitrary, so the sort below is what makes the order depend only on
    // the set of keys.
    for (const auto& [key, flags] : key_meta_map_) {
        if (flags.is_signer) {
            (flags.is_writable ? writable_signers : readonly_signers).push_back(key);
        } else {
            (flags.is_writable ? writable_unsigned : readonly_unsigned).push_back(key);
        }
    }
    for (auto* group : {&writable_signers, &readonly_signers, &writable_unsigned, &readonly_unsigned}) {
        std::sort(group->begin(), group->end());
    }

    // The payer counts as a signer though it sits in no group; for example, payer plus 2 writable
    // and 1 read-only signers gives 4.
    const size_t signers = writable_signers.size() + (payer_ ? 1 : 0) + readonly_signers.size();
    constexpr size_t kMax = 0xffff;
    // Only the three header values are checked; writable non-signers have no count, so the full
    // list length is not limited here.
    if (signers > kMax || readonly_signers.size() > kMax || readonly_unsigned.size() > kMax) {
        return std::unexpected(CompileError{CompileError::Kind::AccountIndexOverflow, {}});
    }
    const LargeHeader header{static_cast<uint16_t>(signers), static_cast<uint16_t>(readonly_signers.size()),
                             static_cast<uint16_t>(readonly_unsigned.size())};

    std::vector<Pubkey> ordered;
    ordered.reserve(signers + writable_unsigned.size() + readonly_unsigned.size());
    if (payer_) ordered.push_back(*payer_);
    for (const auto* group : {&writable_signers, &readonly_signers, &writable_unsigned, &readonly_unsigned}) {
        ordered.insert(ordered.end(), group->begin(), group->end());
    }
    return std::pair{header, std::move(ordered)};
}

}  // namespace zelora_program::message::compiled_keys
