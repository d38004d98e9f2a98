// The withdrawal test: wrapped SOL back from Zelora to Solana, every step of the bridge's
// withdrawal path done by the simulator itself (request on Zelora, the validators' signatures, the
// merkle proof, the payout on Solana and the report back to Zelora).

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/associated-token-account/instruction.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"
#include "contracts/p-zelora/programs/p-bridge/builder.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/flows/solana_send.hpp"
#include "tools/velkor/flows/token_balance.hpp"
#include "tools/velkor/rules/bls_proof.hpp"
#include "tools/velkor/rules/cross_chain_answer.hpp"
#include "tools/velkor/rules/explorer.hpp"
#include "tools/velkor/rules/solana_packet.hpp"
#include "tools/velkor/rules/token_account.hpp"
#include "tools/velkor/rules/withdrawal_rules.hpp"

namespace velkor {

namespace {

using zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse;
using zelora_cross_chain_primitives::types::u256::U256;

// The one chain id used as both source and destination of the request record and in the
// chain_config PDA; the tests expect 900 there.
constexpr uint32_t kSolanaChainId = p_shared_lib::ids::kSolanaChainId;
// Together with the two-second pause, up to 60 queries and 60 pauses, since the loop also sleeps
// after the last failed attempt before giving up.
constexpr int kSignatureAttempts = 60;
constexpr std::chrono::seconds kSignaturePollPause{2};
// Written by the first instruction of the Solana payout; the tests expect it encoded after a tag
// byte as 500000 in 4 little-endian bytes.
constexpr uint32_t kComputeUnitLimit = 500000;
// Copied into the request record's rate field as a double; the tests see it as the record's last 8
// bytes.
constexpr double kWithdrawalRate = 100000000.0;

// The amount of the withdraw message: the account's 32 bytes through their two 128-bit halves, low
// half first.
U256 message_amount(const p_shared_lib::account::AlignedU256& amount) {
    const auto halves = amount.as_u128_slice();
    std::array<uint8_t, 32> bytes{};
    std::memcpy(bytes.data(), &halves[0], 16);
    std::memcpy(bytes.data() + 16, &halves[1], 16);
    // Low half in bytes 0 to 15 and high half in bytes 16 to 31, so from_le_bytes rebuilds the
    // same 256-bit value.
    return U256::from_le_bytes(bytes);
}

}  // namespace

// Runs the whole withdrawal in order: read the balance, request on Zelora, poll for validator
// signatures, aggregate them, fetch the merkle proof, pay out on Solana, then report to Zelora.
// Each step's error ends the flow at once and is passed on unchanged. The duration is measured on
// the context's Time, so under a recording clock it equals the sum of the recorded pauses.
velkor_runtime::Task<Result<DepositResult>> SimContext::test_withdrawal_flow() const {
    const auto start = time->now_monotonic();
    spdlog::info("{}", kRule);
    spdlog::info("  Testing Withdrawal Flow");
    spdlog::info("{}", kRule);

    const std::string_view mint_origin = p_shared_lib::ids::kWrappedSolMint;
    // A hash of the mint text; the tests rebuild the same PDAs from its SHA-256, so the two must
    // agree.
    const zelora_hash::Hash origin_hash = p_shared_lib::origin_mint_hash(mint_origin);
    const Pubkey unified_mint_map =
        p_minter::pda::unified_mint_map(minter_program_id, kSolanaChainId, origin_hash);
    // The Zelora mint is derived from the minter program alone; the user's token account comes
    // from it and the user.
    const Pubkey mint = token_account::wrapped_sol_mint(minter_program_id);
    spdlog::info("Unified mint map: {}", unified_mint_map);
    spdlog::info("Mint: {}", mint);

    const Pubkey user = zelora_payer.pubkey();
    // A token account that cannot be read counts as empty here: the test then ends with no tokens.
    const uint64_t balance =
        read_token_balance(zelora_rpc, token_account::zelora_token_account(user, mint)).value_or(0);
    spdlog::info("User {} token balance: {} lamports", first_chars(user.display(), 8), balance);
    // Ends before any transaction, so an empty or unreadable account sends nothing to either
    // chain.
    if (balance == 0)
        co_return fail("User has no tokens to withdraw. Run a deposit first with --init-minting flag");

    // Capped by the configured deposit amount. For example, a balance of 5,000,000 with a deposit
    // of 1,000,000 requests 1,000,000, while a balance of 300 requests 300.
    const uint64_t amount = std::min(balance, config.deposit_amount);
    spdlog::info("Requesting withdrawal of {} lamports...", amount);
    auto request =
        request_withdrawal_on_zelora(user, unified_mint_map, mint, kSolanaChainId,
                                     zelora_pubkey::seed_bytes(mint_origin), origin_hash.to_bytes(), amount);
    if (!request) co_return std::unexpected(std::move(request.error()));
    // The nonce is kept for the completion report; the address is used by every later step.
    const auto& [withdrawal_request, nonce] = *request;
    spdlog::info("  Withdrawal request PDA: {}", withdrawal_request);

    spdlog::info("Waiting for validator signatures...");
    auto signed_reply = co_await wait_for_withdrawal_signatures(withdrawal_request);
    if (!signed_reply) co_return std::unexpected(std::move(signed_reply.error()));
    const auto& [signatures, epoch] = *signed_reply;

    // Combines every key and signature the validators returned; a list that does not decode, or
    // keys missing, ends the flow here, before the proof is asked for.
    auto aggregate = bls_proof::aggregate(signatures.bls_pubkeys, signatures.bls_signatures);
    if (!aggregate)
        co_return std::unexpected(bls_proof::aggregate_error(aggregate.error(), bls_proof::Naming::Bare));
    spdlog::info("  Got aggregate signature, epoch: {}", epoch);

    // The proof is requested for the aggregate key, so it can only be asked after aggregation
    // succeeds.
    auto proof = get_merkle_proof_for_pubkey(aggregate->pubkey);
    if (!proof) co_return std::unexpected(std::move(proof.error()));
    spdlog::info("  Merkle proof: idx={}, hashes={}", proof->first, proof->second.size());

    spdlog::info("Executing withdrawal on Solana devnet...");
    auto solana_signature =
        co_await execute_withdrawal_on_solana(withdrawal_request, aggregate->pubkey, aggregate->signature,
                                              proof->first, std::move(proof->second), epoch);
    if (!solana_signature) co_return std::unexpected(std::move(solana_signature.error()));
    // One text serves the completion report, the logs and the result.
    const std::string signature_text = solana_signature->display();
    spdlog::info("  Solana tx: {}", signature_text);

    spdlog::info("Submitting complete withdrawal to Zelora...");
    // The nonce goes as 32 characters; the tests expect the seconds-based text padded with NUL
    // characters.
    auto completed = zelora_rpc.submit_cross_chain_complete_withdrawal(
        kSolanaChainId, signature_text, user, withdrawal::nonce_text(nonce), std::string(mint_origin));
    // A failed RPC call is reported with the client error's debug text; a reply that did arrive is
    // judged below.
    if (!completed) co_return fail("Failed to submit complete withdrawal: {}", completed.error().debug());
    // The payout on Solana is done; a report Zelora did not take must not pass for a completed
    // withdrawal.
    if (!cross_chain_accepted(*completed))
        co_return fail("Zelora did not accept the complete withdrawal: {} (Solana tx {})",
                       zelora_cross_chain_core_primitives::rpc::request::debug(*completed), signature_text);

    spdlog::info("");
    spdlog::info("{}", kRule);
    spdlog::info("  SUCCESS! Withdrawal completed");
    spdlog::info("{}", kRule);
    spdlog::info("  Amount: {} lamports", amount);
    spdlog::info("  Zelora withdrawal request: {}", withdrawal_request);
    spdlog::info("  Solana tx: {}", explorer_tx_url(signature_text));

    DepositResult result;
    result.success = true;
    result.amount = amount;
    // Holds the Zelora withdrawal-request address, not the Solana recipient.
    result.recipient = withdrawal_request.display();
    result.tx_signature = signature_text;
    result.duration = std::chrono::duration_cast<std::chrono::nanoseconds>(time->now_monotonic() - start);
    co_return result;
}

Result<std::pair<Pubkey, Bytes32>> SimContext::request_withdrawal_on_zelora(
    const Pubkey& user, const Pubkey& unified_mint_map, const Pubkey& mint, uint32_t chain_id,
    std::span<const uint8_t> mint_origin, const Bytes32& origin_mint_hash, uint64_t amount) const {
    // The clock is checked for a negative value before its seconds are cast to unsigned, which
    // would otherwise wrap.
    const auto since_epoch = time->now_system().time_since_epoch();
    if (since_epoch.count() < 0) return fail("The system clock reads earlier than the UNIX epoch");
    // Built from whole seconds, so two requests in the same second get the same nonce and
    // therefore the same request address.
    const Bytes32 nonce = withdrawal::withdrawal_nonce(
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count()));

    // Depends on the bridge program, the user and the nonce, and is later used to reread the
    // request and ask for its signatures.
    const Pubkey withdrawal_request = p_bridge::pda::withdrawal_request(bridge_program_id, user, nonce);
    const Pubkey chain_config = p_bridge::pda::chain_config(bridge_program_id, chain_id);
    const Pubkey& token_program = p_shared_lib::ids::zelora_token_program();
    const Pubkey user_token_account = token_account::zelora_token_account(user, mint);

    p_bridge::instructions::request_withdrawal::RequestWithdrawal record;
    record.nonce.assign(nonce.begin(), nonce.end());
    record.source_chain_id = chain_id;
    record.destination_chain_id = chain_id;
    // The payout goes to this simulator's own Solana payer; execute_withdrawal_on_solana later
    // reads it back from the stored account.
    record.destination = solana_payer.pubkey().display();
    record.mint_origin.assign(mint_origin.begin(), mint_origin.end());
    record.mint_origin_hash = zelora_hash::Hash(origin_mint_hash);
    record.amount = U256(amount);
    record.rate = kWithdrawalRate;

    // The escrow, the associated token account of the withdrawal request for the Zelora mint, is
    // created idempotently in the same transaction, ahead of the request that lists it among its
    // accounts.
    const std::vector<zelora_instruction::Instruction> instructions{
        zpl_associated_token_account_client::instruction::create_associated_token_account_idempotent(
            zelora_payer.pubkey(), withdrawal_request, mint, token_program),
        p_bridge::instructions::builder::request_withdrawal(
            bridge_program_id, zelora_payer.pubkey(), user, withdrawal_request, unified_mint_map, mint,
            user_token_account, chain_config, std::move(record)),
    };
    // The tests show that a refusal saying the request account is already in use is logged as fine
    // and counts as sent here.
    auto sent = send_and_confirm_tx(instructions, "request_withdrawal");
    if (!sent) return std::unexpected(std::move(sent.error()));
    return std::pair{withdrawal_request, nonce};
}

velkor_runtime::Task<Result<std::pair<GetCrossChainSignaturesResponse, uint64_t>>>
SimContext::wait_for_withdrawal_signatures(Pubkey withdrawal_request) const {
    // Attempts are counted from 1, so the logs and the Timeout match the tests' "after N attempts"
    // and "attempt N/60".
    for (int attempt = 1; attempt <= kSignatureAttempts; ++attempt) {
        // The epoch is read fresh on each attempt, and the epoch of the successful query is the
        // one returned and later written into the payout.
        auto epoch_info = zelora_rpc.get_epoch_info();
        // A failed epoch read is not retried; it ends the wait at once with the node's text and no
        // Timeout.
        if (!epoch_info) co_return std::unexpected(Error(epoch_info.error().display()));
        const uint64_t epoch = epoch_info->epoch;
        auto reply = zelora_rpc.get_cross_chain_withdrawal_signatures(withdrawal_request, epoch);
        // A reply with an empty signature list counts as not signed yet, just like an error, but
        // unlike an error it is never logged.
        if (reply && !reply->bls_signatures.empty()) {
            spdlog::info("  Got {} signatures after {} attempts", reply->bls_signatures.size(), attempt);
            co_return std::pair{std::move(*reply), epoch};
        }
        // Only errored attempts 1, 11, 21, 31, 41 and 51 are logged, which keeps 60 failures to
        // six lines.
        if (!reply && (attempt - 1) % 10 == 0)
            spdlog::info("  Still waiting for signatures (attempt {}/{})... {}", attempt, kSignatureAttempts,
                         reply.error().debug());
        (void)co_await time->sleep(kSignaturePollPause);
    }
    co_return fail("Timeout waiting for withdrawal signatures");
}

Result<std::pair<uint32_t, std::vector<Bytes32>>> SimContext::get_merkle_proof_for_pubkey(
    const zelora_program::bls::bls_pubkey::BlsPubkey& pubkey) const {
    auto proof = zelora_rpc.get_bls_merkle_proof(pubkey);
    // The debug text of the client error follows the prefix.
    if (!proof) return fail("Failed to get merkle proof: {}", proof.error().debug());
    // Rejects an index above 32 bits; for example, 4294967301 fails before any hash is decoded.
    auto leaf_index = bls_proof::leaf_index_u32(proof->leaf_index);
    if (!leaf_index) return std::unexpected(std::move(leaf_index.error()));
    // Each hash must decode to exactly 32 bytes. An empty list passes, giving a proof of zero
    // hashes.
    auto hashes = bls_proof::decode_proof_hashes(proof->proof_hashes, bls_proof::Naming::Bare);
    if (!hashes) return std::unexpected(std::move(hashes.error()));
    return std::pair{*leaf_index, std::move(*hashes)};
}

velkor_runtime::Task<Result<zelora_signature::Signature>> SimContext::execute_withdrawal_on_solana(
    Pubkey withdrawal_request, zelora_program::bls::bls_pubkey::BlsPubkey aggregate_pubkey,
    zelora_program::bls::bls_signature::BlsSignature aggregate_signature, uint32_t leaf_index,
    std::vector<Bytes32> proof, uint64_t epoch) const {
    // Rereads the stored request from Zelora instead of reusing the record just sent, so the
    // destination, mint, post-fee amount and sequence are whatever the chain holds.
    auto account = zelora_rpc.get_account(withdrawal_request);
    if (!account) co_return fail("Failed to get withdrawal request account: {}", account.error().debug());
    // The parse failure always has the same text; the tests show only 672 bytes of kind 2 being
    // accepted.
    const auto request = withdrawal::parse_withdrawal_request(account->data);
    if (!request) co_return fail("Failed to parse withdrawal request: {}", "InvalidAccountData");

    // The destination is parsed before the mint, so when both are bad the destination error is the
    // one reported.
    const auto recipient = Pubkey::from_str(request->destination);
    if (!recipient)
        co_return fail("Failed to parse destination address '{}': {}", request->destination,
                       zelora_pubkey::display(recipient.error()));
    const auto solana_mint = Pubkey::from_str(request->mint_origin);
    if (!solana_mint)
        co_return fail("Failed to parse mint origin '{}': {}", request->mint_origin,
                       zelora_pubkey::display(solana_mint.error()));
    spdlog::info("  Recipient: {}", *recipient);
    spdlog::info("  Mint: {}", *solana_mint);
    spdlog::info("  Amount: {} (nett after fee)", request->amount.to_u256());

    // The message signed on Solana carries the post-fee amount, the request address and the
    // sequence; the tests see it as 80 bytes (8 + 32 + 32 + 8).
    auto message = bank::withdraw_message(
        bank::WithdrawalRequestInstructionData{.amount = message_amount(request->amount),
                                               .withdrawal_request = withdrawal_request,
                                               .sequence = request->sequence});
    if (!message) co_return fail("{}", message.error().display());
    bank::RequestInstructionData data;
    data.withdrawal_request = withdrawal_request;
    data.sequence = request->sequence;
    data.message = std::move(*message);
    data.leaf_index = leaf_index;
    data.proof = std::move(proof);
    data.epoch = epoch;
    data.aggregate_pubkey = aggregate_pubkey.bytes();
    data.aggregate_signature = aggregate_signature.bytes();
    const Pubkey payer = solana_payer.pubkey();
    // When the recipient equals the payer, the tests show its entry taking the payer's signer and
    // writable flags.
    auto request_instruction = bank::instruction::request(
        bank::instruction::RequestAccounts{.bank_program = bank_program_id,
                                           .implementation_program = implementation_program_id,
                                           .payer = payer,
                                           .recipient = *recipient,
                                           .mint = *solana_mint},
        data);
    if (!request_instruction) co_return fail("{}", request_instruction.error().display());

    // In order: the compute limit, the recipient's Solana token account for the origin mint
    // (created idempotently), then the bank's request.
    std::vector<zelora_instruction::Instruction> instructions{
        velkor_solana::set_compute_unit_limit(kComputeUnitLimit),
        velkor_solana::create_associated_token_account_idempotent(payer, *recipient, *solana_mint,
                                                                  velkor_solana::kTokenProgramId),
        std::move(*request_instruction),
    };
    // Checked before any blockhash is asked for. In the tests, 10 proof hashes give 1252 bytes
    // against a 1232-byte limit, and 3000 hashes overflow a list's 65535 entries.
    if (auto fits = solana_packet_size(instructions, payer); !fits)
        co_return fail("Failed to build withdrawal transaction of {} proof hashes: {}", data.proof.size(),
                       fits.error());
    // Blockhash, signing, sending and confirmation are all left to the shared Solana sender, whose
    // errors start with this prefix.
    co_return co_await send_and_confirm_on_solana(*this, std::move(instructions),
                                                  "Failed to send withdrawal transaction");
}

}  // namespace velkor
