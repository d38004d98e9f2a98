// Keeping the Zelora payer funded: a transfer from the faucet key pair when one is configured,
// otherwise an airdrop from the node, then a poll of the balance until the top-up shows.

#include "tools/velkor/funding.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <limits>

#include "sdk/program/message/legacy.hpp"
#include "sdk/program/system-instruction/system_instruction.hpp"
#include "sdk/src/transaction/transaction.hpp"
#include "tools/velkor/context.hpp"

namespace velkor {

using namespace std::chrono_literals;

uint64_t top_up_amount(uint64_t balance, uint64_t min_lamports) {
    return (min_lamports - balance) + kTopUpExtra;
}

uint64_t top_up_target(uint64_t balance, uint64_t top_up) {
    const uint64_t half = top_up / 2;
    return balance > std::numeric_limits<uint64_t>::max() - half ? std::numeric_limits<uint64_t>::max()
                                                                 : balance + half;
}

uint64_t cycle_min_lamports(uint32_t deposits_per_cycle) {
    return uint64_t{deposits_per_cycle} * kLamportsPerDeposit + kStartupMinLamports;
}

namespace {

// Reads the payer's balance after each 500 ms pause, at most kBalancePolls times, until it reaches
// `target`; failed reads only use up attempts. The balance that reached it.
std::optional<uint64_t> poll_balance(const SimContext& context, uint64_t target) {
    const Pubkey payer = context.zelora_payer.pubkey();
    for (int attempt = 0; attempt < kBalancePolls; ++attempt) {
        context.time->sleep_blocking(500ms);
        auto balance = context.zelora_rpc.get_balance(payer);
        if (balance && *balance >= target) return *balance;
    }
    return std::nullopt;
}

}  // namespace

Result<void> SimContext::ensure_zelora_balance(uint64_t min_lamports) const {
    auto balance = zelora_rpc.get_balance(zelora_payer.pubkey());
    if (!balance) return fail("Failed to get Zelora balance: {}", balance.error().debug());
    if (*balance >= min_lamports) return {};
    const uint64_t amount = top_up_amount(*balance, min_lamports);
    // The top-up counts as landed once the balance has grown by half of it: a balance that was
    // already above half the amount must not pass for a top-up that never came.
    if (zelora_faucet) return transfer_from_faucet(amount, *balance);
    return request_zelora_airdrop(amount, *balance);
}

Result<void> SimContext::transfer_from_faucet(uint64_t lamports, uint64_t balance_before) const {
    spdlog::info("Transferring {} lamports from faucet to payer...", lamports);
    const Keypair& faucet = *zelora_faucet;
    const auto instruction =
        zelora_program::system_instruction::transfer(faucet.pubkey(), zelora_payer.pubkey(), lamports);
    auto blockhash = zelora_rpc.get_latest_blockhash_with_commitment(
        zelora_sdk::commitment_config::CommitmentConfig::processed());
    if (!blockhash) return fail("Failed to get Zelora blockhash: {}", blockhash.error().debug());
    zelora_program::message::legacy::Message message(std::span(&instruction, 1), faucet.pubkey());
    const zelora_sdk::transaction::Transaction transaction({std::cref(faucet)}, std::move(message),
                                                           blockhash->first);
    auto signature = zelora_rpc.send_and_confirm_transaction_with_spinner(transaction);
    if (!signature) return fail("Failed to send faucet transfer: {}", signature.error().debug());
    spdlog::info("Faucet transfer sent: {}", signature->debug());

    const auto reached = poll_balance(*this, top_up_target(balance_before, lamports));
    if (!reached) return fail("Faucet transfer timed out waiting for balance");
    spdlog::info("Transfer confirmed, new balance: {} lamports", *reached);
    return {};
}

Result<void> SimContext::request_zelora_airdrop(uint64_t lamports, uint64_t balance_before) const {
    spdlog::info("Requesting Zelora airdrop of {} lamports...", lamports);
    auto signature = zelora_rpc.request_airdrop(zelora_payer.pubkey(), lamports);
    if (!signature) return fail("Failed to request Zelora airdrop: {}", signature.error().debug());
    spdlog::info("Waiting for airdrop to be processed...");

    const auto reached = poll_balance(*this, top_up_target(balance_before, lamports));
    if (!reached) return fail("Airdrop timed out");
    spdlog::info("Zelora airdrop confirmed: {}, balance: {}", signature->debug(), *reached);
    return {};
}

}  // namespace velkor
