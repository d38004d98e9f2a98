// One deposit from Solana to Zelora: make sure the user's deposit-addresses account exists, read the
// user's Solana deposit address from it, send the lamports there on Solana and submit the deposit
// to Zelora.

#include <spdlog/spdlog.h>

#include <chrono>
#include <string>

#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"
#include "cross-chain-primitives/u256.hpp"
#include "rpc-client-api/config.hpp"
#include "sdk/instruction/error/instruction_error.hpp"
#include "sdk/program/message/legacy.hpp"
#include "sdk/src/transaction/transaction.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/flows/solana_send.hpp"
#include "tools/velkor/rules/cross_chain_answer.hpp"
#include "tools/velkor/rules/send_failure.hpp"

namespace velkor {

namespace {

using zelora_sdk::commitment_config::Commitment;
using zelora_sdk::commitment_config::CommitmentConfig;

// At most three init sends and three account reads. The init loop gets its bound from
// sort_send_failure, not from a counter of its own.
constexpr int kInitAttempts = 3;
constexpr int kReadAttempts = 3;
// Blocking pause after an init send is accepted, inside init_deposit_address.
constexpr std::chrono::seconds kAfterInitSent{1};
// Blocking pause before an init send is retried with a fresh blockhash.
constexpr std::chrono::milliseconds kInitRetryPause{500};
// Timer pause in the flow after a successful initialisation, before the account is read.
constexpr std::chrono::seconds kAfterInit{1};
// Timer pause between failed account reads; none follows the last read.
constexpr std::chrono::milliseconds kReadRetryPause{500};

}  // namespace

// Returns an error only when the account read or the Solana funding fails, and no counter moves in
// that case. Once funding succeeds, a Zelora refusal or a failed submission still comes back as a
// DepositResult with success false and error set. The initialisation step never ends the flow.
velkor_runtime::Task<Result<DepositResult>> SimContext::perform_real_deposit(Pubkey user) const {
    // Taken first so that duration also covers the init pauses and retries; the tests' happy path
    // sees 1s blocking plus 1s timer, so 2s.
    const auto started = time->now_monotonic();
    const uint64_t amount = config.deposit_amount;
    const std::string user_text = user.display();

    // Derived here only for the log line; get_deposit_addresses derives the same PDA again for
    // each read.
    const Pubkey deposit_addresses =
        p_deposit_addresses::pda::deposit_addresses(deposit_addresses_program_id, user);
    spdlog::info("Deposit addresses PDA: {}", deposit_addresses.display());
    spdlog::info("Initializing deposit address on Zelora for user {}...", first_chars(user_text, 8));

    // The kAfterInit pause is taken only when init_deposit_address succeeds. That includes its
    // "account exists" and "already processed" outcomes, so those cases also get the pause.
    if (auto initialized = init_deposit_address(user)) {
        spdlog::info("  Deposit address initialized on Zelora");
        (void)co_await time->sleep(kAfterInit);
    } else if (sort_send_failure(initialized.error().message(), SendRule::DepositAddress, false) !=
               SendFailure::AccountExists) {
        spdlog::warn("  Init deposit address failed (may already exist): {}", initialized.error().message());
    }

    std::optional<DepositAddressesAccount> account;
    // Attempts 1..3. Each failed read except the last is followed by one kReadRetryPause, so at
    // most two pauses happen, and only the error of the last read is reported.
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        auto read = get_deposit_addresses(user);
        if (read) {
            account = std::move(*read);
            break;
        }
        // Leaves the coroutine before any Solana send or counter change. The message wraps the
        // last read's error, e.g. "Failed to get deposit addresses after 3 attempts: Failed to
        // parse deposit addresses: ...".
        if (attempt == kReadAttempts)
            co_return fail("Failed to get deposit addresses after {} attempts: {}", kReadAttempts,
                           read.error().message());
        spdlog::info("  Retry {}/{}: waiting for account...", attempt, kReadAttempts);
        (void)co_await time->sleep(kReadRetryPause);
    }

    // account is always set here, since the loop either broke out with a value or returned.
    const Pubkey deposit_address = account->fields().solana_deposit_address;
    const std::string recipient = deposit_address.display();
    spdlog::info("Solana deposit address for user {}: {}", first_chars(user_text, 8), recipient);

    auto funded = co_await fund_solana_address(deposit_address, amount);
    // Passed on unchanged, so the caller sees the message built by the Solana send helper.
    if (!funded) co_return std::unexpected(std::move(funded.error()));
    const std::string signature = std::move(*funded);
    spdlog::info("Funded deposit address with {} lamports, tx: {}", amount, first_chars(signature, 16));

    DepositResult result;
    result.tx_signature = signature;
    result.recipient = recipient;
    result.amount = amount;
    // The full Solana signature is submitted as the source transaction. The amount is widened to
    // U256 and goes out as its decimal text.
    auto submitted = zelora_rpc.submit_cross_chain_deposit(
        p_shared_lib::ids::kSolanaChainId, signature, user, std::string(p_shared_lib::ids::kWrappedSolMint),
        zelora_cross_chain_primitives::types::u256::U256(amount));
    // Counted as soon as a submission was attempted, whatever the answer, so total_deposits =
    // successful_deposits + failed_deposits over the deposits that reached this point.
    stats->total_deposits += 1;
    if (submitted) {
        // The debug text of the status, e.g. "Submitted", is both logged and quoted in the refusal
        // error.
        const std::string status = zelora_cross_chain_core_primitives::rpc::request::debug(*submitted);
        spdlog::info("Deposit submitted to Zelora: user={}, tx={}, response={}", first_chars(user_text, 8),
                     first_chars(signature, 16), status);
        // Only a deposit that Zelora took (now or earlier) counts; every other status is a refusal.
        if (cross_chain_accepted(*submitted)) {
            stats->successful_deposits += 1;
            stats->total_lamports_deposited += amount;
            result.success = true;
        } else {
            // Lamports are added to the total only for accepted deposits.
            stats->failed_deposits += 1;
            result.error = fmt::format("Zelora did not accept the deposit: {}", status);
        }
    } else {
        // A transport or RPC error: the debug form is logged, while the result carries the display
        // form, e.g. "RPC response error -32000: boom".
        spdlog::warn("Failed to submit deposit to Zelora: {}", submitted.error().debug());
        stats->failed_deposits += 1;
        result.error = submitted.error().display();
    }
    result.duration = time->now_monotonic() - started;
    co_return result;
}

// Each pass rebuilds the instruction and fetches a new processed blockhash, so a retry never
// resends a stale transaction. It blocks the thread on its pauses, since it is not a coroutine.
Result<void> SimContext::init_deposit_address(const Pubkey& user) const {
    for (int attempt = 1;; ++attempt) {
        const std::vector<zelora_instruction::Instruction> instructions = {
            p_deposit_addresses::instructions::builder::initialize_deposit_addresses(
                deposit_addresses_program_id, zelora_payer.pubkey(), user, Bytes32{})};
        auto latest = zelora_rpc.get_latest_blockhash_with_commitment(CommitmentConfig::processed());
        // A failed blockhash fetch is not retried: it ends the call before any send.
        if (!latest) return fail("Failed to get Zelora blockhash: {}", latest.error().debug());
        const zelora_program::message::legacy::Message message(instructions, zelora_payer.pubkey());
        const zelora_sdk::transaction::Transaction transaction(
            {zelora_sdk::transaction::SignerRef(zelora_payer)}, message, latest->first);
        zelora_rpc_client_api::config::RpcSendTransactionConfig send_config;
        // Without preflight, a bad blockhash or an existing account is reported by the send
        // itself, and sort_send_failure classifies that text.
        send_config.skip_preflight = true;
        send_config.preflight_commitment = Commitment::Processed;
        auto sent = zelora_rpc.send_transaction_with_config(transaction, std::move(send_config));
        if (sent) {
            spdlog::info("  Init tx sent: {}", sent->display());
            // Success means the send was accepted, not that the transaction landed; the read loop
            // in the flow covers the rest.
            time->sleep_blocking(kAfterInitSent);
            return {};
        }
        const std::string debug = sent.error().debug();
        // The retry flag is true only while attempt < kInitAttempts. In the tests, an expired
        // blockhash on the third attempt does not come back as BlockhashExpired, so the loop stops
        // after three sends.
        switch (sort_send_failure(debug, SendRule::DepositAddress, attempt < kInitAttempts)) {
            case SendFailure::BlockhashExpired:
                spdlog::info("  Blockhash expired, retrying (attempt {}/{})", attempt, kInitAttempts);
                time->sleep_blocking(kInitRetryPause);
                continue;
            // The account is already there, which is the state this call exists to reach, so it
            // counts as success.
            case SendFailure::AccountExists:
            // This very transaction was sent and taken before.
            case SendFailure::AlreadyProcessed:
                return {};
            case SendFailure::Other:
                // Falls out of the switch to the error below, carrying the full debug text of the
                // send error.
                break;
        }
        return fail("Failed to init deposit address on Zelora: {}", debug);
    }
}

// Reads fresh account data on every call, without caching.
Result<DepositAddressesAccount> SimContext::get_deposit_addresses(const Pubkey& user) const {
    const Pubkey address = p_deposit_addresses::pda::deposit_addresses(deposit_addresses_program_id, user);
    const auto data = zelora_rpc.get_account_data(address);
    if (!data) return fail("Failed to get deposit addresses account: {}", data.error().debug());
    // Too short, too long, empty or wrong-kind data all fail here; the tests expect each of them
    // to yield the same InvalidAccountData text.
    const auto account = DepositAddressesAccount::read(*data);
    // The parse failure carries no detail of its own, so the message names a generic
    // InvalidAccountData instruction error.
    if (!account)
        return fail("Failed to parse deposit addresses: {}",
                    zelora_instruction::error::InstructionError(
                        zelora_instruction::error::InstructionError::Kind::InvalidAccountData)
                        .debug());
    return *account;
}

velkor_runtime::Task<Result<std::string>> SimContext::fund_solana_address(Pubkey deposit_address,
                                                                          uint64_t lamports) const {
    // A single System transfer from the Solana payer. The deposit address need not exist
    // beforehand for the transfer to be built.
    std::vector<zelora_instruction::Instruction> instructions{
        velkor_solana::system_transfer(solana_payer.pubkey(), deposit_address, lamports)};
    // Waits for the send and its confirmation; a blockhash, send or on-chain failure comes back as
    // an error beginning "Failed to send Solana transaction" or "Failed to get Solana blockhash".
    auto sent = co_await send_and_confirm_on_solana(*this, std::move(instructions),
                                                    "Failed to send Solana transaction");
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    // Returns the signature text that is both submitted to Zelora and stored as tx_signature.
    co_return sent->display();
}

}  // namespace velkor
