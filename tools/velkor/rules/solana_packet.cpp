/*
 * Sizes a transaction's wire form before it is sent. The instructions are compiled into a legacy
 * message for the payer, then the compact-u16-prefixed signature list is added, and the total is
 * checked against one packet. A compile error, an over-long list or an oversize total each comes
 * back as a message instead of a size.
 */
#include "tools/velkor/rules/solana_packet.hpp"

#include <fmt/format.h>

#include "sdk/program/message/legacy.hpp"
#include "sdk/short-vec/short_vec.hpp"
#include "sdk/signature/signature.hpp"

namespace velkor {

std::expected<size_t, std::string> solana_packet_size(
    std::span<const zelora_instruction::Instruction> instructions, const zelora_pubkey::Pubkey& payer) {
    // An empty blockhash is enough, since only the size of the message is wanted.
    const auto compiled =
        zelora_program::message::legacy::Message::try_new_with_blockhash(instructions, payer, {});
    if (!compiled)
        return std::unexpected(
            fmt::format("the transaction cannot be compiled: {}", compiled.error().display()));
    const auto& message = *compiled;
    const auto message_size = message.serialized_size();
    const size_t signers = message.header.num_required_signatures;
    // Each required signer adds one 64-byte signature behind a compact-u16 count, so one signer
    // gives 1 + 64 = 65 bytes.
    const auto signatures_size =
        zelora_short_vec::serialized_size(signers, signers * zelora_signature::kSignatureBytes);
    // An empty size from either is read as a list beyond what a compact-u16 length can hold.
    if (!message_size || !signatures_size)
        return std::unexpected("a list of the transaction is longer than 65535 entries");
    const size_t size = *signatures_size + *message_size;
    // A total of exactly 1232 bytes still fits.
    if (size > kSolanaPacketBytes)
        return std::unexpected(fmt::format("the transaction takes {} bytes, a Solana node takes at most {}",
                                           size, kSolanaPacketBytes));
    return size;
}

}  // namespace velkor
