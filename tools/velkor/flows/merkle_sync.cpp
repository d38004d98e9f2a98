// Copying the BLS-signed validator merkle root of the current Zelora epoch to the bank program on
// Solana, with a reset of the Solana state when the two chains' epochs are out of step.

#include <spdlog/spdlog.h>

#include <chrono>

#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/flows/solana_send.hpp"
#include "tools/velkor/rules/bls_proof.hpp"
#include "tools/velkor/rules/explorer.hpp"
#include "tools/velkor/rules/merkle_sync_rules.hpp"
#include "tools/velkor/rules/solana_packet.hpp"

namespace velkor {

namespace {

using namespace std::chrono_literals;
using velkor_solana::Commitment;
using velkor_solana::SignatureState;

constexpr int32_t kMaxSendAttempts = 5;
constexpr int32_t kMaxStatusPolls = 30;

}  // namespace

velkor_runtime::Task<Result<void>> SimContext::sync_merkle_root_to_solana() const {
    spdlog::info("{}", kRule);
    spdlog::info("  Syncing BLS Merkle Root to Solana Devnet");
    spdlog::info("{}", kRule);

    auto epoch_info = zelora_rpc.get_epoch_info();
    if (!epoch_info) co_return std::unexpected(Error(epoch_info.error().display()));
    const uint64_t zelora_epoch = epoch_info->epoch;
    spdlog::info("Current Zelora epoch: {}", zelora_epoch);

    const std::optional<uint64_t> solana_epoch = co_await get_solana_merkle_root_epoch();
    const merkle_sync::EpochStep step = merkle_sync::epoch_step(zelora_epoch, solana_epoch);
    if (solana_epoch) spdlog::info("Solana merkle root state epoch: {}", *solana_epoch);
    switch (step) {
        case merkle_sync::EpochStep::NotInitialized:
            spdlog::info("Solana merkle root state not initialized");
            break;
        case merkle_sync::EpochStep::Next:
            break;
        case merkle_sync::EpochStep::Wiped:
            spdlog::warn(
                "Zelora cluster was wiped/restarted (Zelora epoch {} <= Solana epoch {}), resetting...",
                zelora_epoch, *solana_epoch);
            break;
        case merkle_sync::EpochStep::NonSequential:
            spdlog::warn("Non-sequential epoch update (Solana: {} -> Zelora: {}), resetting...",
                         *solana_epoch, zelora_epoch);
            spdlog::warn("Proof verification requires previous epoch's merkle tree which is unavailable");
            break;
    }
    if (merkle_sync::needs_reset(step)) {
        auto reset = co_await reset_solana_merkle_root_state();
        if (!reset) co_return std::unexpected(std::move(reset.error()));
    }

    spdlog::info("Fetching BLS merkle root signatures for epoch {}...", zelora_epoch);
    auto signatures = zelora_rpc.get_bls_merkle_root_signatures(zelora_epoch);
    if (!signatures) co_return fail("Failed to get merkle signatures: {}", signatures.error().debug());
    spdlog::info("  Merkle root: {}", first_chars(signatures->merkle_root, 32));
    spdlog::info("  Epoch: {}", signatures->epoch);
    spdlog::info("  Signatures: {}", signatures->bls_signatures.size());
    spdlog::info("  Bump: {}", signatures->bump);
    if (signatures->bls_signatures.empty())
        co_return fail("No BLS signatures available for epoch {}", zelora_epoch);

    spdlog::info("Aggregating BLS signatures...");
    auto aggregate = bls_proof::aggregate(signatures->bls_pubkeys, signatures->bls_signatures);
    if (!aggregate)
        co_return std::unexpected(bls_proof::aggregate_error(aggregate.error(), bls_proof::Naming::Quoted));
    spdlog::info("  Aggregate pubkey: {}...", hex_prefix(aggregate->pubkey.bytes(), 16));
    spdlog::info("  Aggregate signature: {}...", hex_prefix(aggregate->signature.bytes(), 16));

    spdlog::info("Fetching merkle proof for aggregate pubkey...");
    auto proof = zelora_rpc.get_bls_merkle_proof(aggregate->pubkey);
    if (!proof) co_return fail("Failed to get merkle proof: {}", proof.error().debug());
    spdlog::info("  Leaf index: {}", proof->leaf_index);
    spdlog::info("  Proof hashes: {}", proof->proof_hashes.size());
    spdlog::info("  Proof epoch: {}", proof->epoch);
    auto leaf_index = bls_proof::leaf_index_u32(proof->leaf_index);
    if (!leaf_index) co_return std::unexpected(std::move(leaf_index.error()));

    bank::UpdateMerkleRootStateData data;
    data.epoch = signatures->epoch;
    data.leaf_index = *leaf_index;
    auto proof_hashes = bls_proof::decode_proof_hashes(proof->proof_hashes, bls_proof::Naming::Quoted);
    if (!proof_hashes) co_return std::unexpected(std::move(proof_hashes.error()));
    data.proof = std::move(*proof_hashes);
    auto root = bls_proof::decode_base58_32(signatures->merkle_root);
    if (!root) co_return fail("Failed to decode merkle root '{}': {}", signatures->merkle_root, root.error());
    data.merkle_root = *root;
    data.aggregate_pubkey = aggregate->pubkey.bytes();
    data.aggregate_signature = aggregate->signature.bytes();

    spdlog::info("Building UpdateMerkleRootState instruction...");
    auto instruction =
        bank::instruction::update_merkle_root_state(bank_program_id, solana_payer.pubkey(), data);
    if (!instruction) co_return fail("{}", instruction.error().display());
    spdlog::info("  Merkle root state PDA: {}", bank::pda::merkle_root_state(bank_program_id));
    const std::vector<zelora_instruction::Instruction> instructions{std::move(*instruction)};
    if (auto fits = solana_packet_size(instructions, solana_payer.pubkey()); !fits)
        co_return fail("Failed to build merkle root update of {} proof hashes: {}", data.proof.size(),
                       fits.error());

    spdlog::info("Submitting transaction to Solana devnet...");
    std::optional<velkor_solana::Signature> confirmed;
    for (int32_t attempt = 0; attempt < kMaxSendAttempts && !confirmed;) {
        auto blockhash = co_await solana_rpc.get_latest_blockhash();
        if (!blockhash) co_return fail("Failed to get Solana blockhash: {}", blockhash.error().display());
        auto transaction = velkor_solana::Transaction::new_signed_with_payer(
            instructions, solana_payer.pubkey(), {&solana_payer}, blockhash->blockhash);

        velkor_solana::SendTransactionConfig send_config;
        send_config.skip_preflight = true;
        send_config.preflight_commitment = Commitment::Processed;
        auto sent = co_await solana_rpc.send_transaction_with_config(std::move(transaction), send_config);
        if (!sent) {
            spdlog::warn("  Failed to send transaction: {}", sent.error().display());
        } else {
            spdlog::info("  Transaction sent: {}", *sent);
            for (int32_t poll = 0; poll < kMaxStatusPolls;) {
                ++poll;
                (void)co_await time->sleep(500ms);
                auto status =
                    co_await solana_rpc.get_signature_status_with_commitment(*sent, Commitment::Confirmed);
                if (!status) {
                    spdlog::warn("  Error checking status: {}", status.error().display());
                    continue;
                }
                if (status->state == SignatureState::Succeeded) {
                    confirmed = *sent;
                    break;
                }
                if (status->state == SignatureState::Failed) {
                    spdlog::warn("  Transaction failed: {}", status->failure->display());
                    break;
                }
            }
            if (confirmed) break;
        }
        ++attempt;
        spdlog::info("  Retrying ({}/{})...", attempt, kMaxSendAttempts);
        (void)co_await time->sleep(1s);
    }
    if (!confirmed) co_return fail("Failed to send merkle root update after {} retries", kMaxSendAttempts);

    spdlog::info("");
    spdlog::info("{}", kRule);
    spdlog::info("  SUCCESS! Merkle root updated on Solana");
    spdlog::info("{}", kRule);
    spdlog::info("  Epoch: {}", signatures->epoch);
    spdlog::info("  Merkle root: {}...", hex_prefix(data.merkle_root, 16));
    spdlog::info("  Transaction: {}", explorer_tx_url(confirmed->display()));
    co_return Result<void>{};
}

velkor_runtime::Task<std::optional<uint64_t>> SimContext::get_solana_merkle_root_epoch() const {
    auto account = co_await solana_rpc.get_account(bank::pda::merkle_root_state(bank_program_id));
    if (!account) co_return std::nullopt;
    co_return merkle_sync::stored_epoch(account->data);
}

velkor_runtime::Task<Result<void>> SimContext::reset_solana_merkle_root_state() const {
    spdlog::info("Resetting Solana merkle root state...");
    std::vector<zelora_instruction::Instruction> instructions{
        bank::instruction::reset_merkle_root_state(bank_program_id, solana_payer.pubkey())};
    auto signature = co_await send_and_confirm_on_solana(*this, std::move(instructions),
                                                         "Failed to reset merkle root state");
    if (!signature) co_return std::unexpected(std::move(signature.error()));
    spdlog::info("  Reset successful: {}", *signature);
    co_return Result<void>{};
}

Result<MerkleSignatureStatus> SimContext::check_merkle_signatures(uint64_t epoch) const {
    auto reply = zelora_rpc.get_bls_merkle_root_signatures(epoch);
    if (!reply) return fail("Failed to get merkle signatures: {}", reply.error().debug());
    return MerkleSignatureStatus{std::move(reply->merkle_root), epoch, reply->bls_signatures.size()};
}

}  // namespace velkor
