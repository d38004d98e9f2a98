/*
 * Builds instruction values for the programs named in the header. System transfers are handed to
 * the system-instruction builder. The one-byte tagged data of SyncNative and CreateIdempotent, and
 * the tag-plus-u32 of SetComputeUnitLimit, are laid out by hand. Associated token addresses are
 * derived as program addresses. CreateIdempotent derives its account through the same function
 * callers use, so the address it writes to matches theirs.
 */
#include "solana-client/instructions/instructions.hpp"

#include "sdk/program/system-instruction/system_instruction.hpp"

namespace velkor_solana {

namespace {

constexpr uint8_t kSyncNativeTag = 17;
constexpr uint8_t kCreateIdempotentTag = 1;
constexpr uint8_t kSetComputeUnitLimitTag = 2;

}  // namespace

// Solana's system program has the same identifier and Transfer layout as Zelora's.
Instruction system_transfer(const Pubkey& from, const Pubkey& to, uint64_t lamports) {
    return zelora_program::system_instruction::transfer(from, to, lamports);
}

Instruction sync_native(const Pubkey& token_program_id, const Pubkey& native_account) {
    return Instruction{
        .program_id = token_program_id,
        .accounts = {{.pubkey = native_account, .is_signer = false, .is_writable = true}},
        .data = {kSyncNativeTag},
    };
}

Pubkey get_associated_token_address_with_program_id(const Pubkey& wallet, const Pubkey& mint,
                                                    const Pubkey& token_program_id) {
    // The seed order wallet, token program, mint decides the address, and swapping two seeds gives
    // another account. Only the pair's first member, the address, is returned.
    return Pubkey::find_program_address({wallet.as_bytes(), token_program_id.as_bytes(), mint.as_bytes()},
                                        kAssociatedTokenProgramId)
        .first;
}

Instruction create_associated_token_account_idempotent(const Pubkey& funding, const Pubkey& wallet,
                                                       const Pubkey& mint, const Pubkey& token_program_id) {
    // The account is derived from the same wallet, mint and token program that the instruction
    // lists after it.
    const Pubkey account = get_associated_token_address_with_program_id(wallet, mint, token_program_id);
    return Instruction{
        .program_id = kAssociatedTokenProgramId,
        .accounts =
            {
                {.pubkey = funding, .is_signer = true, .is_writable = true},
                {.pubkey = account, .is_signer = false, .is_writable = true},
                {.pubkey = wallet, .is_signer = false, .is_writable = false},
                {.pubkey = mint, .is_signer = false, .is_writable = false},
                {.pubkey = kSystemProgramId, .is_signer = false, .is_writable = false},
                {.pubkey = token_program_id, .is_signer = false, .is_writable = false},
            },
        .data = {kCreateIdempotentTag},
    };
}

Instruction set_compute_unit_limit(uint32_t units) {
    return Instruction{
        .program_id = kComputeBudgetProgramId,
        .accounts = {},
        .data = {kSetComputeUnitLimitTag, static_cast<uint8_t>(units), static_cast<uint8_t>(units >> 8),
                 static_cast<uint8_t>(units >> 16), static_cast<uint8_t>(units >> 24)},
    };
}

}  // namespace velkor_solana
