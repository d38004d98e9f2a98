/*
 * Turns instructions into a legacy message and a message into its wire bytes. Every construction
 * goes through try_new_with_blockhash. There CompiledKeys orders the keys and gives 16-bit counts,
 * which are checked to fit one byte each, with at most 256 keys, before each instruction's keys
 * become positions. Serialising first computes the exact size, which is where a compact-u16 length
 * over 65535 is caught, then reserves and writes. The stopping forms wrap the try forms and stop
 * with the error's text.
 */
#include "sdk/program/message/legacy.hpp"

#include <algorithm>

#include "sdk/base/stop.hpp"
#include "sdk/program/message/compiled_keys.hpp"

namespace zelora_program::message::legacy {

using zelora_hash::Hash;
using zelora_instruction::Instruction;
using zelora_pubkey::Pubkey;

namespace {

// Each header count is stored in one byte.
constexpr size_t kMaxHeaderCount = 0xff;
// Positions are single bytes: 0..255.
constexpr size_t kMaxAccountKeys = 256;

// Linear search, so compiling costs about keys times references. The list holds each key once, so
// the first match is the only one.
uint8_t position_of(const Pubkey& key, std::span<const Pubkey> account_keys) {
    const auto it = std::find(account_keys.begin(), account_keys.end(), key);
    VELKOR_ASSERT(it != account_keys.end(), "instruction key missing from the compiled key list");
    return static_cast<uint8_t>(it - account_keys.begin());
}

}  // namespace

CompiledInstruction compile_instruction(const Instruction& instruction,
                                        std::span<const Pubkey> account_keys) {
    // Positions above 255 would not survive the byte cast in position_of, so the list length is
    // checked before any position is taken.
    VELKOR_ASSERT(account_keys.size() <= kMaxAccountKeys,
                  "overflow when compiling message keys: AccountIndexOverflow");
    CompiledInstruction compiled;
    compiled.program_id_index = position_of(instruction.program_id, account_keys);
    compiled.accounts.reserve(instruction.accounts.size());
    for (const auto& account : instruction.accounts) {
        compiled.accounts.push_back(position_of(account.pubkey, account_keys));
    }
    // Data is carried over unchanged; its length is only limited when the message is serialised.
    compiled.data = instruction.data;
    return compiled;
}

Message::Message(std::span<const Instruction> ixs, const std::optional<Pubkey>& payer)
    : Message(new_with_blockhash(ixs, payer, Hash{})) {}

Message Message::new_with_blockhash(std::span<const Instruction> ixs, const std::optional<Pubkey>& payer,
                                    const Hash& blockhash) {
    auto message = try_new_with_blockhash(ixs, payer, blockhash);
    // The error's display text follows the prefix, giving "overflow when compiling message keys:
    // AccountIndexOverflow".
    if (!message) zelora_base::stop("overflow when compiling message keys: " + message.error().display());
    return std::move(*message);
}

std::expected<Message, compiled_keys::CompileError> Message::try_new_with_blockhash(
    std::span<const Instruction> ixs, const std::optional<Pubkey>& payer, const Hash& blockhash) {
    using compiled_keys::CompileError;
    auto components = compiled_keys::CompiledKeys::compile(ixs, payer).try_into_message_components_large();
    if (!components) return std::unexpected(components.error());
    auto& [counts, keys] = *components;
    // Each count is checked before narrowing; for example, 256 read-only signers pass
    // CompiledKeys' 16-bit check but fail here. The key-list length needs its own check because
    // writable non-signers are in no count: payer, 255 writable non-signers and the program make
    // 257 keys with header {1, 0, 1}.
    if (counts.num_required_signatures > kMaxHeaderCount ||
        counts.num_readonly_signed_accounts > kMaxHeaderCount ||
        counts.num_readonly_unsigned_accounts > kMaxHeaderCount || keys.size() > kMaxAccountKeys) {
        return std::unexpected(CompileError{.kind = CompileError::Kind::AccountIndexOverflow, .key = {}});
    }

    Message message;
    // These casts lose no bits after the check above.
    message.header = MessageHeader{static_cast<uint8_t>(counts.num_required_signatures),
                                   static_cast<uint8_t>(counts.num_readonly_signed_accounts),
                                   static_cast<uint8_t>(counts.num_readonly_unsigned_accounts)};
    message.instructions.reserve(ixs.size());
    // Instructions are compiled against `keys` before it is moved into the message; reversed, the
    // positions would be looked up in a moved-from vector.
    for (const auto& instruction : ixs) {
        message.instructions.push_back(compile_instruction(instruction, keys));
    }
    message.account_keys = std::move(keys);
    message.recent_blockhash = blockhash;
    return message;
}

std::expected<size_t, zelora_short_vec::EncodeError> Message::serialized_size() const {
    using zelora_short_vec::serialized_size;
    // Mirrors write_into piece by piece. Each serialized_size call gets the element count for its
    // compact prefix and the payload byte count. For example, one key and one instruction with no
    // accounts or data gives 3 + (1 + 32) + 32 + (1 + 3) = 72.
    size_t instructions_size = 0;
    for (const auto& instruction : instructions) {
        // Account positions are one byte each, so the element count is also the payload size.
        const auto accounts = serialized_size(instruction.accounts.size(), instruction.accounts.size());
        const auto data = serialized_size(instruction.data.size(), instruction.data.size());
        if (!accounts) return accounts;
        if (!data) return data;
        // The 1 is the program-id position byte.
        instructions_size += 1 + *accounts + *data;
    }
    const auto keys = serialized_size(account_keys.size(), 32 * account_keys.size());
    const auto all_instructions = serialized_size(instructions.size(), instructions_size);
    if (!keys) return keys;
    if (!all_instructions) return all_instructions;
    // Three header bytes, the key list, 32 blockhash bytes and the instruction list.
    return 3 + *keys + 32 + *all_instructions;
}

// Message wire form: three header bytes (required signatures, read-only signed, read-only unsigned);
// compact-u16 key count, then 32 bytes per key; the 32-byte recent blockhash; compact-u16 instruction
// count, then per instruction the program-id position byte, compact-u16 account count and one byte per
// position, compact-u16 data length and the data. No version byte, no padding.
void Message::write_into(std::vector<uint8_t>& out) const {
    // The order of writes here must match the pieces summed in serialized_size, or the reserved
    // size and the length checks would not describe these bytes.
    out.push_back(header.num_required_signatures);
    out.push_back(header.num_readonly_signed_accounts);
    out.push_back(header.num_readonly_unsigned_accounts);
    zelora_short_vec::serialize(account_keys, out, [](const Pubkey& key, std::vector<uint8_t>& o) {
        o.insert(o.end(), key.as_bytes().begin(), key.as_bytes().end());
    });
    out.insert(out.end(), recent_blockhash.as_bytes().begin(), recent_blockhash.as_bytes().end());
    zelora_short_vec::serialize(instructions, out,
                                [](const CompiledInstruction& instruction, std::vector<uint8_t>& o) {
                                    o.push_back(instruction.program_id_index);
                                    // Positions are written as a compact-u16 count followed by one
                                    // byte each.
                                    zelora_short_vec::serialize(instruction.accounts, o);
                                    zelora_short_vec::serialize(instruction.data, o);
                                });
}

std::vector<uint8_t> Message::serialize() const {
    auto bytes = try_serialize();
    // Stops with the error's display text, for example "length larger than u16".
    if (!bytes) zelora_base::stop(bytes.error().display());
    return std::move(*bytes);
}

std::expected<std::vector<uint8_t>, zelora_short_vec::EncodeError> Message::try_serialize() const {
    // write_into has no error path, so this size check is the only place an over-long list is
    // rejected, and it must come first.
    const auto size = serialized_size();
    if (!size) return std::unexpected(size.error());
    std::vector<uint8_t> out;
    // Reserving the exact size means the writes below never reallocate.
    out.reserve(*size);
    write_into(out);
    return out;
}

}  // namespace zelora_program::message::legacy
