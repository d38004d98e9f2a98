#pragma once
// Whether a transaction can reach Solana at all. A node takes a transaction in one UDP packet, and
// every list on the wire carries a compact-u16 length; a transaction beyond either is never sent
// (and its lists beyond 65535 could not even be encoded).

#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace velkor {

//! The most bytes of a transaction's wire form a Solana node takes: the 1280-byte IPv6 minimum MTU
//! less the 40-byte IPv6 and the 8-byte UDP header.
inline constexpr size_t kSolanaPacketBytes = 1232;

//! The wire size of the transaction of `instructions` with fee payer `payer` (one 64-byte signature
//! per required signer) when it fits one packet; else why not: "the transaction takes {} bytes, a
//! Solana node takes at most 1232", "a list of the transaction is longer than 65535 entries", or
//! "the transaction cannot be compiled: AccountIndexOverflow" (more keys than one-byte positions).
[[nodiscard]] std::expected<size_t, std::string> solana_packet_size(
    std::span<const zelora_instruction::Instruction> instructions, const zelora_pubkey::Pubkey& payer);

}  // namespace velkor
