// Keeping the Zelora payer funded: a transfer from the faucet key pair when one is configured,
// otherwise an airdrop from the node, then a poll of the balance until the top-up shows.

#include <spdlog/spdlog.h>

#include <chrono>

#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/flows/faucet_transfer.hpp"
#include "tools/velkor/rules/funding_rules.hpp"

namespace velkor {

namespace {

constexpr std::chrono::milliseconds kBalancePollPause{500};

// Reads the payer's balance after each 500 ms pause, at most funding::kBalancePolls times, until it reaches
// `target`; failed reads only use up attempts. The balance that reached it.
std::optional<uint64_t> poll_balance(const SimContext& context, uint64_t target) {
    const Pubkey payer = context.zelora_payer.pubkey();
    for (int attempt = 0; attempt < funding::kBalancePolls; ++attempt) {
        context.time->sleep_blocking(kBalancePollPause);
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
    const uint64_t amount = funding::top_up_amount(*balance, min_lamports);
    // The top-up counts as landed once the balance has grown by half of it: a balance that was
    // already above half the amount must not pass for a top-up that never came.
    if (zelora_faucet) return transfer_from_faucet(amount, *balance);
    return request_zelora_airdrop(amount, *balance);
}

Result<void> SimContext::transfer_from_faucet(uint64_t lamports, uint64_t balance_before) const {
    spdlog::info("Transferring {} lamports from faucet to payer...", lamports);
    auto signature = send_faucet_transfer(*this, *zelora_faucet, zelora_payer.pubkey(), lamports,
                                          {.blockhash_failed = "Failed to get Zelora blockhash",
                                           .send_failed = "Failed to send faucet transfer"});
    if (!signature) return std::unexpected(std::move(signature.error()));
    spdlog::info("Faucet transfer sent: {}", signature->debug());

    const auto reached = poll_balance(*this, funding::top_up_target(balance_before, lamports));
    if (!reached) return fail("Faucet transfer timed out waiting for balance");
    spdlog::info("Transfer confirmed, new balance: {} lamports", *reached);
    return {};
}

Result<void> SimContext::request_zelora_airdrop(uint64_t lamports, uint64_t balance_before) const {
    spdlog::info("Requesting Zelora airdrop of {} lamports...", lamports);
    auto signature = zelora_rpc.request_airdrop(zelora_payer.pubkey(), lamports);
    if (!signature) return fail("Failed to request Zelora airdrop: {}", signature.error().debug());
    spdlog::info("Waiting for airdrop to be processed...");

    const auto reached = poll_balance(*this, funding::top_up_target(balance_before, lamports));
    if (!reached) return fail("Airdrop timed out");
    spdlog::info("Zelora airdrop confirmed: {}, balance: {}", signature->debug(), *reached);
    return {};
}

}  // namespace velkor
