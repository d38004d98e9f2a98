/*
 * Builds the bank program's instructions from parts: prefixes cut from a SHA-256 digest of
 * "global:" plus an instruction name, Borsh encodings of the data records in fixed field order,
 * addresses derived from text seeds, and positional account lists. Each record's serialize feeds a
 * Writer whose finish reports whether the chained writes succeeded; try_prefixed puts a prefix
 * before that encoding, and the builders return its error unchanged before any account is
 * assembled. The update and reset builders share one three-account layout, while request assembles
 * a long list of derived and associated token addresses.
 */
#include "tools/velkor/bank/bank.hpp"

#include <algorithm>
#include <string>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/meta.hpp"
#include "contracts/p-zelora/p-shared-lib/pda.hpp"
#include "sdk/sha256-hasher/hasher.hpp"

namespace velkor::bank {

namespace ids = p_shared_lib::ids;
namespace meta = p_shared_lib::meta;
namespace seeds = p_shared_lib::pda;
using p_shared_lib::borsh::EncodeError;
using zelora_pubkey::Pubkey;

// For "reset_merkle_root_state" the hashed text is "global:reset_merkle_root_state", and the
// prefix is the first prefix.size() bytes of its 32-byte digest; copy_n requires the digest to be
// at least that long.
Prefix instruction_prefix(std::string_view name) {
    const std::string preimage = "global:" + std::string(name);
    zelora_sha256_hasher::Hasher hasher;
    hasher.hash(zelora_pubkey::seed_bytes(preimage));
    const auto digest = std::move(hasher).result();
    Prefix prefix;
    std::copy_n(digest.as_bytes().begin(), prefix.size(), prefix.begin());
    return prefix;
}

// Recomputed by hashing on every call, not cached.
Prefix reset_merkle_root_state_prefix() { return instruction_prefix("reset_merkle_root_state"); }

// The field order here is the byte layout the program reads; reordering the chain changes the
// encoding.
p_shared_lib::borsh::Result UpdateMerkleRootStateData::serialize(std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    w.u64(epoch)
        .fixed(merkle_root)
        .u32(leaf_index)
        .array32_vec(proof)
        .fixed(aggregate_pubkey)
        .fixed(aggregate_signature);
    return w.finish();
}

p_shared_lib::borsh::Result WithdrawalRequestInstructionData::serialize(std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    // The amount goes in as its 32 little-endian bytes, then the request key's bytes, then the
    // sequence.
    w.u256(amount.to_le_bytes()).fixed(withdrawal_request.as_bytes()).u64(sequence);
    return w.finish();
}

// Returns the prefixed bytes on their own rather than wrapping them in an instruction.
std::expected<std::vector<uint8_t>, EncodeError> withdraw_message(
    const WithdrawalRequestInstructionData& data) {
    return p_shared_lib::borsh::try_prefixed(kWithdrawPrefix, data);
}

// Same fields as the update record plus the request, sequence and message, but the epoch comes
// after the proof here, not first.
p_shared_lib::borsh::Result RequestInstructionData::serialize(std::vector<uint8_t>& out) const {
    p_shared_lib::borsh::Writer w(out);
    w.fixed(withdrawal_request.as_bytes())
        .u64(sequence)
        .bytes(message)
        .u32(leaf_index)
        .array32_vec(proof)
        .u64(epoch)
        .fixed(aggregate_pubkey)
        .fixed(aggregate_signature);
    return w.finish();
}

// A function-local static, built once on first call with thread-safe initialisation, so the
// returned reference stays valid.
const Pubkey& implementation_program_id() {
    static const Pubkey key = ids::builtin_key(kImplementationProgramId);
    return key;
}

namespace pda {

Pubkey vault(const Pubkey& bank_program) {
    return seeds::derive_address(bank_program, {seeds::text("vault")});
}

Pubkey bank_state(const Pubkey& bank_program) {
    return seeds::derive_address(bank_program, {seeds::text("bank_state")});
}

Pubkey merkle_root_state(const Pubkey& bank_program) {
    return seeds::derive_address(bank_program, {seeds::text("merkle_root_state")});
}

// Seeds are "request", the request key's 32 bytes and the sequence as 8 little-endian bytes
// (sequence 1 gives 01 followed by seven zero bytes), so each request and sequence pair has its
// own address.
Pubkey request(const Pubkey& bank_program, const Pubkey& withdrawal_request, uint64_t sequence) {
    const auto sequence_seed = seeds::u64_le(sequence);
    return seeds::derive_address(bank_program,
                                 {seeds::text("request"), withdrawal_request.as_bytes(), sequence_seed});
}

// Derived from the implementation program, not the bank program, as is event_authority below.
Pubkey temp_vault(const Pubkey& implementation_program) {
    return seeds::derive_address(implementation_program, {seeds::text("temp_vault")});
}

Pubkey event_authority(const Pubkey& implementation_program) {
    return seeds::derive_address(implementation_program, {seeds::text("__event_authority")});
}

}  // namespace pda

namespace instruction {
namespace {

// Reset and update differ only in their data; the payer signs and pays, and the root state account
// is written.
zelora_instruction::Instruction merkle_root_instruction(const Pubkey& bank_program, const Pubkey& payer,
                                                        std::vector<uint8_t> data) {
    return zelora_instruction::Instruction{
        .program_id = bank_program,
        .accounts =
            {
                meta::signer_writable(payer),
                meta::writable(pda::merkle_root_state(bank_program)),
                meta::readonly(ids::system_program()),
            },
        .data = std::move(data),
    };
}

}  // namespace

// Carries only the prefix, with no arguments after it.
zelora_instruction::Instruction reset_merkle_root_state(const Pubkey& bank_program, const Pubkey& payer) {
    const Prefix prefix = reset_merkle_root_state_prefix();
    return merkle_root_instruction(bank_program, payer, {prefix.begin(), prefix.end()});
}

std::expected<zelora_instruction::Instruction, EncodeError> update_merkle_root_state(
    const Pubkey& bank_program, const Pubkey& payer, const UpdateMerkleRootStateData& data) {
    auto bytes = p_shared_lib::borsh::try_prefixed(kUpdateMerkleRootStatePrefix, data);
    if (!bytes) return std::unexpected(bytes.error());
    return merkle_root_instruction(bank_program, payer, std::move(*bytes));
}

std::expected<zelora_instruction::Instruction, EncodeError> request(const RequestAccounts& accounts,
                                                                    const RequestInstructionData& data) {
    auto bytes = p_shared_lib::borsh::try_prefixed(kRequestPrefix, data);
    if (!bytes) return std::unexpected(bytes.error());

    using zpl_associated_token_account_client::address::get_associated_token_address_with_program_id;
    const Pubkey& spl_token = ids::spl_token_program();
    const Pubkey vault = pda::vault(accounts.bank_program);
    const Pubkey temp_vault = pda::temp_vault(accounts.implementation_program);
    // Accounts are passed by position, so this order and its repeats (payer, vault, implementation
    // program and system program each appear twice) must match the program's layout exactly; the
    // recipient, temp vault and vault each also get their associated token account for `mint`
    // under the token program.
    return zelora_instruction::Instruction{
        .program_id = accounts.bank_program,
        .accounts =
            {
                meta::signer_writable(accounts.payer),
                meta::readonly(accounts.implementation_program),
                meta::readonly(vault),
                meta::writable(pda::request(accounts.bank_program, data.withdrawal_request, data.sequence)),
                meta::readonly(pda::merkle_root_state(accounts.bank_program)),
                meta::readonly(pda::bank_state(accounts.bank_program)),
                meta::readonly(ids::system_program()),
                meta::signer_writable(accounts.payer),
                meta::readonly(vault),
                meta::writable(accounts.recipient),
                meta::writable(get_associated_token_address_with_program_id(accounts.recipient, accounts.mint,
                                                                            spl_token)),
                meta::writable(temp_vault),
                meta::writable(
                    get_associated_token_address_with_program_id(temp_vault, accounts.mint, spl_token)),
                meta::writable(get_associated_token_address_with_program_id(vault, accounts.mint, spl_token)),
                meta::readonly(accounts.mint),
                meta::readonly(spl_token),
                meta::readonly(zpl_associated_token_account_client::program_id()),
                meta::readonly(ids::system_program()),
                meta::readonly(pda::event_authority(accounts.implementation_program)),
                meta::readonly(accounts.implementation_program),
            },
        .data = std::move(*bytes),
    };
}

}  // namespace instruction
}  // namespace velkor::bank
