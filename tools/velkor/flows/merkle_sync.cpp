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

using velkor_solana::Commitment;
using velkor_solana::SignatureState;
using zelora_cross_chain_core_primitives::rpc::request::GetBlsMerkleRootSignaturesResponse;

// Syncs the Zelora epoch's BLS-signed validator merkle root into the bank program's merkle-root
// state on Solana, as one chain of steps where each returns a Result and the first error ends the
// whole sync. settle_epochs reads both epochs and resets the Solana state when merkle_sync says
// so. fetch_signed_root and build_update then turn Zelora's signatures and the aggregate key's
// proof into the bank's update record, and build_instructions checks that it fits one packet.
// send_update retries send_once, which polls through wait_for_confirmation. The four constants
// bound that loop: 5 attempts 1 s apart, each polling up to 30 times 500 ms apart.
constexpr int32_t kMaxSendAttempts = 5;
constexpr std::chrono::seconds kSendRetryPause{1};
// With a pause before each poll, one attempt waits at most 30 × 500 ms = 15 s for a status before
// it is given up.
constexpr int32_t kMaxStatusPolls = 30;
constexpr std::chrono::milliseconds kStatusPollPause{500};

// Logs the decision merkle_sync::epoch_step made. The Wiped and NonSequential messages dereference
// solana_epoch, so those steps must only come with a stored epoch.
void log_epoch_step(merkle_sync::EpochStep step, uint64_t zelora_epoch,
                    std::optional<uint64_t> solana_epoch) {
    // Printed before the step's own line whenever an epoch was stored, including on the quiet Next
    // step.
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
}

// The current Zelora epoch, after the Solana state was reset when the two are out of step.
[[nodiscard]] velkor_runtime::Task<Result<uint64_t>> settle_epochs(const SimContext& context) {
    // A failed epoch query ends the sync before Solana is read; its error keeps the node's display
    // text.
    auto epoch_info = context.zelora_rpc.get_epoch_info();
    if (!epoch_info) co_return std::unexpected(Error(epoch_info.error().display()));
    const uint64_t zelora_epoch = epoch_info->epoch;
    spdlog::info("Current Zelora epoch: {}", zelora_epoch);

    // Any failed account read yields nothing here and so counts as "not initialized", which never
    // resets.
    const std::optional<uint64_t> solana_epoch = co_await context.get_solana_merkle_root_epoch();
    // As the tests exercise with Zelora at 7: stored 6 gives Next, stored 7 gives Wiped, stored 5
    // gives NonSequential, and no state gives NotInitialized.
    const merkle_sync::EpochStep step = merkle_sync::epoch_step(zelora_epoch, solana_epoch);
    log_epoch_step(step, zelora_epoch, solana_epoch);
    if (merkle_sync::needs_reset(step)) {
        // The reset must be confirmed before the signatures are fetched; a failed reset returns
        // here, so no Zelora signatures are asked for.
        auto reset = co_await context.reset_solana_merkle_root_state();
        if (!reset) co_return std::unexpected(std::move(reset.error()));
    }
    co_return zelora_epoch;
}

// The validators' signatures of the epoch's merkle root and their aggregate.
struct SignedRoot {
    GetBlsMerkleRootSignaturesResponse signatures;
    bls_proof::Aggregate aggregate;
};

// Zelora's answer with the validators' signatures of the epoch's merkle root.
[[nodiscard]] Result<GetBlsMerkleRootSignaturesResponse> get_merkle_signatures(const SimContext& context,
                                                                               uint64_t epoch) {
    // Zelora errors are reported with their debug text, not their display text.
    auto signatures = context.zelora_rpc.get_bls_merkle_root_signatures(epoch);
    if (!signatures) return fail("Failed to get merkle signatures: {}", signatures.error().debug());
    return std::move(*signatures);
}

// The signatures are asked for the current Zelora epoch, but the reply carries its own epoch
// field. build_update stores that reply epoch, so asking for 7 and getting 9 writes 9.
[[nodiscard]] Result<SignedRoot> fetch_signed_root(const SimContext& context, uint64_t zelora_epoch) {
    spdlog::info("Fetching BLS merkle root signatures for epoch {}...", zelora_epoch);
    auto signatures = get_merkle_signatures(context, zelora_epoch);
    if (!signatures) return std::unexpected(std::move(signatures.error()));
    // first_chars cuts by characters, not bytes, so a multi-byte root text prints as its first 32
    // characters.
    spdlog::info("  Merkle root: {}", first_chars(signatures->merkle_root, 32));
    spdlog::info("  Epoch: {}", signatures->epoch);
    spdlog::info("  Signatures: {}", signatures->bls_signatures.size());
    spdlog::info("  Bump: {}", signatures->bump);
    // The counts are logged before this check, so an empty list still prints "Signatures: 0"
    // before the sync fails.
    if (signatures->bls_signatures.empty())
        return fail("No BLS signatures available for epoch {}", zelora_epoch);

    spdlog::info("Aggregating BLS signatures...");
    // Pubkeys and signatures are aggregated as given; a key or signature that does not decode, or
    // an empty key list, fails here with the decoder's message.
    auto aggregate = bls_proof::aggregate(signatures->bls_pubkeys, signatures->bls_signatures);
    if (!aggregate)
        return std::unexpected(bls_proof::aggregate_error(aggregate.error(), bls_proof::Naming::Quoted));
    spdlog::info("  Aggregate pubkey: {}...", hex_prefix(aggregate->pubkey.bytes(), 16));
    spdlog::info("  Aggregate signature: {}...", hex_prefix(aggregate->signature.bytes(), 16));
    return SignedRoot{std::move(*signatures), std::move(*aggregate)};
}

// The bank's update record: the signed root with the aggregate key's merkle proof.
[[nodiscard]] Result<bank::UpdateMerkleRootStateData> build_update(const SimContext& context,
                                                                   const SignedRoot& signed_root) {
    const bls_proof::Aggregate& aggregate = signed_root.aggregate;
    spdlog::info("Fetching merkle proof for aggregate pubkey...");
    // The proof is asked for the aggregate pubkey, so the aggregation must succeed first.
    auto proof = context.zelora_rpc.get_bls_merkle_proof(aggregate.pubkey);
    if (!proof) return fail("Failed to get merkle proof: {}", proof.error().debug());
    spdlog::info("  Leaf index: {}", proof->leaf_index);
    spdlog::info("  Proof hashes: {}", proof->proof_hashes.size());
    spdlog::info("  Proof epoch: {}", proof->epoch);
    // The leaf index is logged whole above and only then narrowed; 4294967301 (2^32 + 5) is
    // refused here.
    auto leaf_index = bls_proof::leaf_index_u32(proof->leaf_index);
    if (!leaf_index) return std::unexpected(std::move(leaf_index.error()));

    bank::UpdateMerkleRootStateData data;
    data.epoch = signed_root.signatures.epoch;
    data.leaf_index = *leaf_index;
    // Proof hashes are decoded before the root, so a bad hash is reported even when the root is
    // also bad. Each must decode to exactly 32 bytes.
    auto proof_hashes = bls_proof::decode_proof_hashes(proof->proof_hashes, bls_proof::Naming::Quoted);
    if (!proof_hashes) return std::unexpected(std::move(proof_hashes.error()));
    data.proof = std::move(*proof_hashes);
    const std::string& merkle_root = signed_root.signatures.merkle_root;
    // The root text is only decoded here, after the proof was fetched; a 20-character root decodes
    // to 15 bytes and fails.
    auto root = bls_proof::decode_base58_32(merkle_root);
    if (!root) return fail("Failed to decode merkle root '{}': {}", merkle_root, root.error());
    data.merkle_root = *root;
    data.aggregate_pubkey = aggregate.pubkey.bytes();
    data.aggregate_signature = aggregate.signature.bytes();
    return data;
}

// The update's one instruction, refused when it would not fit one Solana packet.
[[nodiscard]] Result<std::vector<zelora_instruction::Instruction>> build_instructions(
    const SimContext& context, const bank::UpdateMerkleRootStateData& data) {
    spdlog::info("Building UpdateMerkleRootState instruction...");
    // The instruction builder's own error is passed on with its display text.
    auto instruction = bank::instruction::update_merkle_root_state(context.bank_program_id,
                                                                   context.solana_payer.pubkey(), data);
    if (!instruction) return fail("{}", instruction.error().display());
    spdlog::info("  Merkle root state PDA: {}", bank::pda::merkle_root_state(context.bank_program_id));
    std::vector<zelora_instruction::Instruction> instructions{std::move(*instruction)};
    // The size check runs before any blockhash is fetched, so an oversized update never reaches
    // Solana. In the tests, 27 proof hashes take 1253 bytes against a 1232-byte limit.
    if (auto fits = solana_packet_size(instructions, context.solana_payer.pubkey()); !fits)
        return fail("Failed to build merkle root update of {} proof hashes: {}", data.proof.size(),
                    fits.error());
    return instructions;
}

// Polls the sent transaction's status at "confirmed" until it succeeds (true), fails or the polls
// run out (false); a failed poll is logged and counts as one.
[[nodiscard]] velkor_runtime::Task<bool> wait_for_confirmation(const SimContext& context,
                                                               const velkor_solana::Signature& sent) {
    for (int32_t poll = 0; poll < kMaxStatusPolls; ++poll) {
        (void)co_await context.time->sleep(kStatusPollPause);
        auto status =
            co_await context.solana_rpc.get_signature_status_with_commitment(sent, Commitment::Confirmed);
        if (!status) {
            spdlog::warn("  Error checking status: {}", status.error().display());
            // A failed query uses up one of the 30 polls rather than ending the wait.
            continue;
        }
        // Any other state, such as no status yet, falls through to the next poll.
        if (status->state == SignatureState::Succeeded) co_return true;
        if (status->state == SignatureState::Failed) {
            spdlog::warn("  Transaction failed: {}", status->failure->display());
            co_return false;
        }
    }
    co_return false;
}

// One attempt: a fresh blockhash, the signed transaction sent without preflight, its confirmation
// awaited. The signature when confirmed; nothing when the send or the transaction failed.
[[nodiscard]] velkor_runtime::Task<Result<std::optional<velkor_solana::Signature>>> send_once(
    const SimContext& context, const std::vector<zelora_instruction::Instruction>& instructions) {
    // A fresh blockhash is fetched and signed on every attempt, so a retry never resends the same
    // transaction. A blockhash failure is an Error and ends send_update at once rather than
    // counting as an attempt.
    auto blockhash = co_await context.solana_rpc.get_latest_blockhash();
    if (!blockhash) co_return fail("Failed to get Solana blockhash: {}", blockhash.error().display());
    auto transaction = velkor_solana::Transaction::new_signed_with_payer(
        instructions, context.solana_payer.pubkey(), {&context.solana_payer}, blockhash->blockhash);

    velkor_solana::SendTransactionConfig send_config;
    // Preflight is skipped; the "processed" preflight level is still sent in the request.
    send_config.skip_preflight = true;
    send_config.preflight_commitment = Commitment::Processed;
    auto sent = co_await context.solana_rpc.send_transaction_with_config(std::move(transaction), send_config);
    if (!sent) {
        spdlog::warn("  Failed to send transaction: {}", sent.error().display());
        // A refused send yields no signature and so no error, which lets send_update try again.
        co_return std::nullopt;
    }
    spdlog::info("  Transaction sent: {}", *sent);
    if (co_await wait_for_confirmation(context, *sent)) co_return *sent;
    co_return std::nullopt;
}

// Up to kMaxSendAttempts attempts, a second apart: the confirmed signature.
[[nodiscard]] velkor_runtime::Task<Result<velkor_solana::Signature>> send_update(
    const SimContext& context, const std::vector<zelora_instruction::Instruction>& instructions) {
    spdlog::info("Submitting transaction to Solana devnet...");
    // The counter only advances on an attempt that produced no signature; an Error from send_once
    // returns immediately without a pause.
    for (int32_t attempt = 0; attempt < kMaxSendAttempts;) {
        auto confirmed = co_await send_once(context, instructions);
        if (!confirmed) co_return std::unexpected(std::move(confirmed.error()));
        if (*confirmed) co_return **confirmed;
        ++attempt;
        spdlog::info("  Retrying ({}/{})...", attempt, kMaxSendAttempts);
        (void)co_await context.time->sleep(kSendRetryPause);
    }
    co_return fail("Failed to send merkle root update after {} retries", kMaxSendAttempts);
}

}  // namespace

// Each step's value feeds the next, so their order cannot change: the epoch picks the signatures,
// the aggregate picks the proof, and the record picks the instruction.
velkor_runtime::Task<Result<void>> SimContext::sync_merkle_root_to_solana() const {
    spdlog::info("{}", kRule);
    spdlog::info("  Syncing BLS Merkle Root to Solana Devnet");
    spdlog::info("{}", kRule);

    auto zelora_epoch = co_await settle_epochs(*this);
    if (!zelora_epoch) co_return std::unexpected(std::move(zelora_epoch.error()));
    auto signed_root = fetch_signed_root(*this, *zelora_epoch);
    if (!signed_root) co_return std::unexpected(std::move(signed_root.error()));
    auto data = build_update(*this, *signed_root);
    if (!data) co_return std::unexpected(std::move(data.error()));
    auto instructions = build_instructions(*this, *data);
    if (!instructions) co_return std::unexpected(std::move(instructions.error()));
    auto confirmed = co_await send_update(*this, *instructions);
    if (!confirmed) co_return std::unexpected(std::move(confirmed.error()));

    spdlog::info("");
    spdlog::info("{}", kRule);
    spdlog::info("  SUCCESS! Merkle root updated on Solana");
    spdlog::info("{}", kRule);
    // This is the epoch from the signatures reply, the same one written into the update record.
    spdlog::info("  Epoch: {}", signed_root->signatures.epoch);
    // The decoded 32-byte root is printed as hex here, while the earlier fetch line printed the
    // base58 text.
    spdlog::info("  Merkle root: {}...", hex_prefix(data->merkle_root, 16));
    spdlog::info("  Transaction: {}", explorer_tx_url(confirmed->display()));
    co_return Result<void>{};
}

velkor_runtime::Task<std::optional<uint64_t>> SimContext::get_solana_merkle_root_epoch() const {
    // The state lives at the bank program's merkle-root-state PDA.
    auto account = co_await solana_rpc.get_account(bank::pda::merkle_root_state(bank_program_id));
    if (!account) co_return std::nullopt;
    // stored_epoch decides from the raw account data; in the tests an 8-byte account reads as no
    // epoch.
    co_return merkle_sync::stored_epoch(account->data);
}

velkor_runtime::Task<Result<void>> SimContext::reset_solana_merkle_root_state() const {
    spdlog::info("Resetting Solana merkle root state...");
    // The reset carries only the bank's reset instruction. It is sent with preflight and awaited
    // at "confirmed" through send_and_confirm_on_solana, whose failure text gets the given prefix.
    std::vector<zelora_instruction::Instruction> instructions{
        bank::instruction::reset_merkle_root_state(bank_program_id, solana_payer.pubkey())};
    auto signature = co_await send_and_confirm_on_solana(*this, std::move(instructions),
                                                         "Failed to reset merkle root state");
    if (!signature) co_return std::unexpected(std::move(signature.error()));
    spdlog::info("  Reset successful: {}", *signature);
    co_return Result<void>{};
}

// The status carries the requested epoch, not the reply's, along with the root text and the
// signature count; an empty list is reported, not refused.
Result<MerkleSignatureStatus> SimContext::check_merkle_signatures(uint64_t epoch) const {
    auto reply = get_merkle_signatures(*this, epoch);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return MerkleSignatureStatus{std::move(reply->merkle_root), epoch, reply->bls_signatures.size()};
}

}  // namespace velkor
