#pragma once
// The simulator's side of the bank program on Solana: instruction prefixes, argument records,
// derived addresses and the three instructions the simulator sends. Solana addresses and
// instructions use the same key and instruction types as Zelora's.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "cross-chain-primitives/u256.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "tools/velkor/bank/bytes.hpp"

namespace velkor::bank {

using Prefix = std::array<uint8_t, 8>;

//! The bank program on Solana unless the options name another.
inline constexpr std::string_view kDefaultBankProgramId = "A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9";
//! The implementation program on Solana.
inline constexpr std::string_view kImplementationProgramId = "D3EqEzz9tJXqo7QV3b22LAUh4pk5tdsy8PcNQpKjr6sL";

//! The first 8 bytes of SHA-256 over "global:" followed by the instruction's name.
Prefix instruction_prefix(std::string_view name);

inline constexpr Prefix kUpdateMerkleRootStatePrefix = {0x0d, 0xe9, 0x91, 0x85, 0x3f, 0xd4, 0xc7, 0xc4};
inline constexpr Prefix kRequestPrefix = {0x2e, 0x65, 0x43, 0x0b, 0x4c, 0x89, 0x0c, 0xad};
//! Heads the withdraw message carried inside a request.
inline constexpr Prefix kWithdrawPrefix = {0xb7, 0x12, 0x46, 0x9c, 0x94, 0x6d, 0xa1, 0x22};
//! Computed from its name each time: instruction_prefix("reset_merkle_root_state").
Prefix reset_merkle_root_state_prefix();

// Borsh (144 bytes + 32 per proof hash): epoch u64, merkle_root (32), leaf_index u32, proof (u32
// count, 32 bytes each), aggregate_pubkey (64, compressed G2), aggregate_signature (32, compressed G1).
struct UpdateMerkleRootStateData {
    uint64_t epoch = 0;  //!< the Zelora epoch of the root
    Bytes32 merkle_root{};
    uint32_t leaf_index = 0;  //!< of the aggregate key in the validator merkle tree
    std::vector<Bytes32> proof;
    std::array<uint8_t, 64> aggregate_pubkey{};
    std::array<uint8_t, 32> aggregate_signature{};

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

// Borsh (72 bytes): amount (u256, 32 bytes little-endian), withdrawal_request (32), sequence u64.
struct WithdrawalRequestInstructionData {
    zelora_cross_chain_primitives::types::u256::U256 amount;  //!< after the bridge's fee
    zelora_pubkey::Pubkey withdrawal_request;                 //!< the Zelora withdrawal-request account
    uint64_t sequence = 0;                                    //!< the request's identifier

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

//! The 80-byte withdraw message: kWithdrawPrefix, then the record's encoding.
[[nodiscard]] std::expected<std::vector<uint8_t>, p_shared_lib::borsh::EncodeError> withdraw_message(
    const WithdrawalRequestInstructionData& data);

// Borsh (236 bytes + 32 per proof hash): withdrawal_request (32), sequence u64, message (u32 count,
// bytes), leaf_index u32, proof (u32 count, 32 bytes each), epoch u64, aggregate_pubkey (64),
// aggregate_signature (32).
struct RequestInstructionData {
    zelora_pubkey::Pubkey withdrawal_request;
    uint64_t sequence = 0;
    std::vector<uint8_t> message;  //!< the withdraw message
    uint32_t leaf_index = 0;
    std::vector<Bytes32> proof;
    uint64_t epoch = 0;  //!< the Zelora epoch in which the signatures were collected
    std::array<uint8_t, 64> aggregate_pubkey{};
    std::array<uint8_t, 32> aggregate_signature{};

    [[nodiscard]] p_shared_lib::borsh::Result serialize(std::vector<uint8_t>& out) const;
};

//! The implementation program.
const zelora_pubkey::Pubkey& implementation_program_id();

namespace pda {

//! Under the bank program: seeds "vault".
zelora_pubkey::Pubkey vault(const zelora_pubkey::Pubkey& bank_program);
//! Under the bank program: seeds "bank_state".
zelora_pubkey::Pubkey bank_state(const zelora_pubkey::Pubkey& bank_program);
//! Under the bank program: seeds "merkle_root_state".
zelora_pubkey::Pubkey merkle_root_state(const zelora_pubkey::Pubkey& bank_program);
//! Under the bank program: seeds "request", withdrawal request, sequence (u64 little-endian).
zelora_pubkey::Pubkey request(const zelora_pubkey::Pubkey& bank_program,
                              const zelora_pubkey::Pubkey& withdrawal_request, uint64_t sequence);
//! Under the implementation program: seeds "temp_vault".
zelora_pubkey::Pubkey temp_vault(const zelora_pubkey::Pubkey& implementation_program);
//! Under the implementation program: seeds "__event_authority".
zelora_pubkey::Pubkey event_authority(const zelora_pubkey::Pubkey& implementation_program);

}  // namespace pda

namespace instruction {

// Accounts: payer (signer, writable), merkle-root state (writable), system program (read-only).
// Data: the reset prefix alone.
zelora_instruction::Instruction reset_merkle_root_state(const zelora_pubkey::Pubkey& bank_program,
                                                        const zelora_pubkey::Pubkey& payer);

// The same accounts as the reset. Data: the prefix, then the record (152 bytes + 32 per proof hash).
[[nodiscard]] std::expected<zelora_instruction::Instruction, p_shared_lib::borsh::EncodeError>
update_merkle_root_state(const zelora_pubkey::Pubkey& bank_program, const zelora_pubkey::Pubkey& payer,
                         const UpdateMerkleRootStateData& data);

//! The Solana accounts of a withdrawal's execution that the request does not carry.
struct RequestAccounts {
    zelora_pubkey::Pubkey bank_program;
    zelora_pubkey::Pubkey implementation_program;
    zelora_pubkey::Pubkey payer;
    zelora_pubkey::Pubkey recipient;  //!< the withdrawal's Solana destination
    zelora_pubkey::Pubkey mint;       //!< the Solana mint of the withdrawn token
};

// Data: the prefix, then the record (244 bytes + 32 per proof hash). Accounts (20), the payer, vault,
// system program and implementation program each listed twice: payer (signer, writable),
// implementation program, vault, request account of (withdrawal request, sequence) (writable),
// merkle-root state, bank state, system program, payer (signer, writable), vault, recipient
// (writable), the recipient's token account (writable), temporary vault (writable), the temporary
// vault's token account (writable), the vault's token account (writable), mint, SPL Token program,
// associated-token-account program, system program, event authority, implementation program. Token
// accounts are associated token accounts for the mint under the SPL Token program; unmarked entries
// are read-only.
[[nodiscard]] std::expected<zelora_instruction::Instruction, p_shared_lib::borsh::EncodeError> request(
    const RequestAccounts& accounts, const RequestInstructionData& data);

}  // namespace instruction
}  // namespace velkor::bank
