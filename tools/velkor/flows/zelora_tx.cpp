// Sending Zelora transactions and waiting for their confirmation: one signer pays and signs, an
// expired blockhash is retried twice with a fresh one, an answer saying that the account being
// created exists already counts as success, and an answer saying that this very transaction was
// processed already is followed by the confirmation of its signature.

#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>
#include <string>

#include "rpc-client-api/config.hpp"
#include "sdk/program/message/legacy.hpp"
#include "sdk/src/transaction/transaction.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/rules/send_failure.hpp"

namespace velkor {

namespace {

using zelora_sdk::commitment_config::Commitment;
using zelora_sdk::commitment_config::CommitmentConfig;

constexpr int kSendAttempts = 3;
constexpr std::chrono::milliseconds kBlockhashRetryPause{500};

[[nodiscard]] Result<zelora_hash::Hash> latest_blockhash(
    const zelora_rpc_client::rpc_client::RpcClient& rpc) {
    auto latest = rpc.get_latest_blockhash_with_commitment(CommitmentConfig::confirmed());
    if (!latest) return fail("Failed to get blockhash: {}", latest.error().debug());
    return latest->first;
}

// The node already holds this very signed transaction (sent earlier over the same blockhash): it
// landed then, so it is confirmed as a fresh send would be.
[[nodiscard]] zelora_rpc_client::rpc_client::ClientResult<zelora_signature::Signature> confirm_landed(
    const zelora_rpc_client::rpc_client::RpcClient& rpc,
    const zelora_sdk::transaction::Transaction& transaction) {
    const zelora_signature::Signature signature = transaction.signatures.front().get_signature();
    auto confirmed = rpc.confirm_transaction_with_spinner(signature, transaction.message.recent_blockhash,
                                                          CommitmentConfig::confirmed());
    if (!confirmed) return std::unexpected(std::move(confirmed.error()));
    return signature;
}

// The one procedure of both send helpers; `signer` is the fee payer and the only signer.
[[nodiscard]] Result<void> send_with_retries(const SimContext& context,
                                             std::span<const zelora_instruction::Instruction> instructions,
                                             const Keypair& signer, std::string_view label) {
    auto blockhash = latest_blockhash(context.zelora_rpc);
    if (!blockhash) return std::unexpected(std::move(blockhash.error()));

    for (int attempt = 1;; ++attempt) {
        const zelora_program::message::legacy::Message message(instructions, signer.pubkey());
        const zelora_sdk::transaction::Transaction transaction({zelora_sdk::transaction::SignerRef(signer)},
                                                               message, *blockhash);
        zelora_rpc_client_api::config::RpcSendTransactionConfig config;
        config.skip_preflight = false;
        config.preflight_commitment = Commitment::Confirmed;
        auto sent = context.zelora_rpc.send_and_confirm_transaction_with_spinner_and_config(
            transaction, CommitmentConfig::confirmed(), std::move(config));
        if (!sent && sort_send_failure(sent.error().debug(), SendRule::Transaction, false) ==
                         SendFailure::AlreadyProcessed)
            sent = confirm_landed(context.zelora_rpc, transaction);
        if (sent) {
            spdlog::info("        {} tx confirmed: {}", label, sent->display());
            return {};
        }

        const std::string debug = sent.error().debug();
        switch (sort_send_failure(debug, SendRule::Transaction, attempt < kSendAttempts)) {
            case SendFailure::AccountExists:
                spdlog::info("        {} account already exists (this is OK)", label);
                return {};
            case SendFailure::BlockhashExpired:
                spdlog::warn("        {} blockhash expired, retrying ({}/{})...", label, attempt,
                             kSendAttempts);
                context.time->sleep_blocking(kBlockhashRetryPause);
                blockhash = latest_blockhash(context.zelora_rpc);
                if (!blockhash) return std::unexpected(std::move(blockhash.error()));
                continue;
            // Only the confirmation of the landed transaction can still answer so: a failure.
            case SendFailure::AlreadyProcessed:
            case SendFailure::Other:
                break;
        }
        return fail("{} failed: {}", label, debug);
    }
}

}  // namespace

Result<void> SimContext::send_and_confirm_tx(std::span<const zelora_instruction::Instruction> instructions,
                                             std::string_view label) const {
    return send_with_retries(*this, instructions, zelora_payer, label);
}

Result<void> SimContext::send_and_confirm_tx_with_minter_authority(
    const zelora_instruction::Instruction& instruction, std::string_view label) const {
    return send_with_retries(*this, std::span(&instruction, 1), minter_authority, label);
}

}  // namespace velkor
