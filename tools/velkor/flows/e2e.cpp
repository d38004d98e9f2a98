// The end-to-end test: value across the bridge and back once (minting set-up, Solana liquidity,
// deposit, the wait for the minted tokens, merkle-root synchronisation, withdrawal), and the
// wrapped-SOL liquidity of the bank's vault on Solana.

#include <spdlog/spdlog.h>

#include <chrono>

#include "runtime/duration.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "tools/velkor/bank/bank.hpp"
#include "tools/velkor/base/text.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/flows/solana_send.hpp"
#include "tools/velkor/flows/token_balance.hpp"
#include "tools/velkor/rules/e2e_rules.hpp"
#include "tools/velkor/rules/explorer.hpp"
#include "tools/velkor/rules/token_account.hpp"

namespace velkor {

namespace {

// Runs one round trip over the bridge as a chain of coroutine steps on SimContext. The two set-up
// steps and the merkle-root sync only log how they went. The balance read, the deposit, the
// minted-token wait and the withdrawal each return an error that test_e2e_flow passes straight up,
// which ends the run. The balance read before the deposit fixes the target the wait polls for, so
// it has to come first. Every wait sleeps through context.time, so the run's duration is whatever
// that clock reports. init_solana_liquidity tops up the bank vault's wrapped-SOL account on Solana
// in one three-instruction transaction.
constexpr double kLiquiditySol = 0.1;
// Both balance loops use these: 30 reads 2 s apart. That is the 60 seconds the wait's time-out
// message names, but the message holds it as literal text.
constexpr int kBalanceAttempts = 30;
constexpr std::chrono::seconds kBalanceRetryPause{2};

// Steps 0a and 0b: the minting set-up and the Solana liquidity; neither ends the test.
[[nodiscard]] velkor_runtime::Task<void> prepare_bridge(const SimContext& context) {
    spdlog::info("--- Step 0a: Initializing Zelora minting infrastructure ---");
    (void)context.init_minting_infrastructure();  // logs its own failures and always succeeds
    spdlog::info("  Minting infrastructure initialized successfully");
    spdlog::info("");

    spdlog::info("--- Step 0b: Initializing Solana liquidity ---");
    // A failure here only warns and the run goes on; a vault left short can only show up later, in
    // the withdrawal.
    if (auto liquidity = co_await context.init_solana_liquidity(kLiquiditySol); !liquidity) {
        spdlog::warn("  Solana liquidity init warning: {}", liquidity.error().message());
        spdlog::warn("  (Withdrawals may fail if bank vault has no liquidity)");
    } else {
        spdlog::info("  Solana liquidity initialized successfully");
    }
    spdlog::info("");
}

// The balance before the deposit. A read that fails must not pass for an empty account: tokens
// already there would then count as this run's deposit.
[[nodiscard]] velkor_runtime::Task<Result<uint64_t>> read_balance_before(const SimContext& context,
                                                                         const Pubkey& token_account) {
    // Only failed reads are retried; the first successful read is returned, zero included. Pauses
    // fall only between attempts, so 30 failures cost 29 pauses of 2 s and then end in an error,
    // before anything is deposited.
    for (int attempt = 1;; ++attempt) {
        auto read = read_token_balance(context.zelora_rpc, token_account);
        if (read) co_return *read;
        spdlog::warn("  Failed to read token balance: {} (attempt {}/{})", read.error().message(), attempt,
                     kBalanceAttempts);
        if (attempt == kBalanceAttempts)
            co_return fail("Failed to read token balance before the deposit after {} attempts: {}",
                           kBalanceAttempts, read.error().message());
        (void)co_await context.time->sleep(kBalanceRetryPause);
    }
}

// Step 1: this run's deposit, which must succeed.
[[nodiscard]] velkor_runtime::Task<Result<DepositResult>> deposit_step(const SimContext& context,
                                                                       Pubkey user) {
    spdlog::info("--- Step 1: Deposit (Solana \xe2\x86\x92 Zelora) ---");
    // There are two ways to fail: an error from perform_real_deposit itself, passed on unchanged,
    // or a result whose success flag is false. The second becomes an error built from
    // e2e::or_unknown of its error text.
    auto deposit = co_await context.perform_real_deposit(user);
    if (!deposit) co_return std::unexpected(std::move(deposit.error()));
    if (!deposit->success) co_return fail("Deposit failed: {}", e2e::or_unknown(deposit->error));
    spdlog::info("  Deposit successful!");
    spdlog::info("  Amount: {} lamports", deposit->amount);
    // Only the first 32 characters of the signature are logged; the summary shows it in full in
    // the explorer link.
    spdlog::info("  Solana tx: {}", first_chars(deposit->tx_signature, 32));
    spdlog::info("  Duration: {}", velkor_runtime::duration_debug(deposit->duration));
    spdlog::info("");
    co_return std::move(*deposit);
}

// Step 2: the wait until the token balance reaches `target`; a failed read counts as 0.
[[nodiscard]] velkor_runtime::Task<Result<void>> wait_for_minted_tokens(const SimContext& context,
                                                                        const Pubkey& token_account,
                                                                        uint64_t target) {
    spdlog::info("--- Step 2: Waiting for deposit processing ---");
    // Declared outside the loop so the time-out error can report the last value read.
    uint64_t balance = 0;
    for (int attempt = 1; attempt <= kBalanceAttempts; ++attempt) {
        // Unlike read_balance_before, a failed read here just counts as 0 and polling continues.
        balance = read_token_balance(context.zelora_rpc, token_account).value_or(0);
        if (balance >= target) {
            spdlog::info("  Token balance confirmed: {} lamports (attempt {})", balance, attempt);
            spdlog::info("");
            co_return Result<void>{};
        }
        spdlog::info("  Waiting for token balance... current: {} (attempt {}/{})", balance, attempt,
                     kBalanceAttempts);
        (void)co_await context.time->sleep(kBalanceRetryPause);
    }
    // The loop sleeps after every unconfirmed attempt, the last included, so a time-out costs 30
    // pauses before this error.
    co_return fail("Deposit not reflected in balance after 60 seconds. Current balance: {} lamports",
                   balance);
}

// Step 3: the merkle-root synchronisation; a failure is only a warning (the root may be there already).
[[nodiscard]] velkor_runtime::Task<void> sync_step(const SimContext& context) {
    spdlog::info("--- Step 3: Syncing merkle root to Solana ---");
    // Any failure is logged and dropped; step 4 runs either way.
    if (auto synced = co_await context.sync_merkle_root_to_solana(); !synced)
        spdlog::warn("  Merkle root sync failed (may already be synced): {}", synced.error().message());
    else
        spdlog::info("  Merkle root synced successfully");
    spdlog::info("");
}

// Prints the closing banner. The withdrawal's result has the same DepositResult shape as the
// deposit's, so both report their amount and signature the same way, once shortened and once as an
// explorer link.
void log_summary(const DepositResult& deposit, const DepositResult& withdrawn,
                 std::chrono::nanoseconds duration) {
    spdlog::info("");
    spdlog::info("{}", kRule);
    spdlog::info("  END-TO-END TEST COMPLETE!");
    spdlog::info("{}", kRule);
    spdlog::info("  Deposit: {} lamports", deposit.amount);
    spdlog::info("  Withdrawal: {} lamports", withdrawn.amount);
    spdlog::info("  Deposit tx: {}", first_chars(deposit.tx_signature, 32));
    spdlog::info("  Withdrawal tx: {}", first_chars(withdrawn.tx_signature, 32));
    spdlog::info("  Total duration: {}", velkor_runtime::duration_debug(duration));
    spdlog::info("");
    spdlog::info("  Solana deposit tx: {}", explorer_tx_url(deposit.tx_signature));
    spdlog::info("  Solana withdrawal tx: {}", explorer_tx_url(withdrawn.tx_signature));
}

}  // namespace

velkor_runtime::Task<Result<E2eResult>> SimContext::test_e2e_flow() const {
    // The total in E2eResult and in the summary runs from here through the withdrawal, and it is
    // measured only when every step succeeds.
    const auto start = time->now_monotonic();
    spdlog::info("{}", kRule);
    spdlog::info("  End-to-End Test: Deposit \xe2\x86\x92 Withdrawal");
    spdlog::info("{}", kRule);
    spdlog::info("");
    // Cannot fail: both set-up steps only log.
    co_await prepare_bridge(*this);

    const Pubkey user = zelora_payer.pubkey();
    const uint64_t deposit_amount = config.deposit_amount;
    spdlog::info("User: {}", user);
    spdlog::info("Deposit amount: {} lamports", deposit_amount);
    // Tokens of earlier runs stay in the account: this run's deposit shows as growth over them.
    const Pubkey token_account =
        token_account::zelora_token_account(user, token_account::wrapped_sol_mint(minter_program_id));
    // Must run before the deposit. A failed read ends the test here, before any value is sent.
    auto balance_before = co_await read_balance_before(*this, token_account);
    if (!balance_before) co_return std::unexpected(std::move(balance_before.error()));
    spdlog::info("");

    auto deposit = co_await deposit_step(*this, user);
    if (!deposit) co_return std::unexpected(std::move(deposit.error()));
    // This is the balance the wait polls for. In the tests, 5,000,000 held before plus 1,000,000
    // deposited makes the wait need 6,000,000, so tokens of earlier runs alone never confirm.
    const uint64_t target = e2e::expected_balance(*balance_before, deposit_amount);
    if (auto minted = co_await wait_for_minted_tokens(*this, token_account, target); !minted)
        co_return std::unexpected(std::move(minted.error()));
    // Runs after the mint is confirmed and before the withdrawal; it never ends the test.
    co_await sync_step(*this);

    spdlog::info("--- Step 4: Withdrawal (Zelora \xe2\x86\x92 Solana) ---");
    // As with the deposit, both an error and a result whose success flag is false end the test
    // here.
    auto withdrawn = co_await test_withdrawal_flow();
    if (!withdrawn) co_return std::unexpected(std::move(withdrawn.error()));
    if (!withdrawn->success) co_return fail("Withdrawal failed: {}", e2e::or_unknown(withdrawn->error));
    const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(time->now_monotonic() - start);
    log_summary(*deposit, *withdrawn, duration);
    // deposited and withdrawn come from the two flows' results, not from config.deposit_amount.
    co_return E2eResult{.duration = duration, .deposited = deposit->amount, .withdrawn = withdrawn->amount};
}

velkor_runtime::Task<Result<void>> SimContext::init_solana_liquidity(double amount_sol) const {
    spdlog::info("Initializing Solana-side liquidity infrastructure...");
    // The vault is an address derived from the bank program id; its wrapped-SOL associated token
    // account is the one that gets funded.
    const Pubkey vault = bank::pda::vault(bank_program_id);
    spdlog::info("  Bank vault: {}", vault);
    const Pubkey vault_token_account = velkor_solana::get_associated_token_address_with_program_id(
        vault, velkor_solana::kNativeMint, velkor_solana::kTokenProgramId);
    spdlog::info("  Bank vault wSOL ATA: {}", vault_token_account);
    // 0.1 SOL gives 100,000,000 lamports, the target the liquidity tests expect.
    const uint64_t target = e2e::lamports_from_sol(amount_sol);

    // Any failed balance query, a node error as well as a missing account, takes the
    // create-and-fund path. The create instruction is the idempotent one, so an account that
    // exists after all does no harm.
    auto balance = co_await solana_rpc.get_token_account_balance(vault_token_account);
    if (!balance) {
        spdlog::info("  Bank vault wSOL ATA doesn't exist, will create and fund");
    } else {
        // An amount that does not parse gives 0 here (the tests' "lots" case), so the account is
        // topped up.
        const uint64_t held = e2e::token_amount(balance->amount);
        // Funding is skipped at or above the target; one lamport short still sends the full
        // transaction.
        if (held >= target) {
            spdlog::info("  Bank vault wSOL ATA already has {} lamports, skipping", held);
            co_return Result<void>{};
        }
        spdlog::info("  Bank vault wSOL ATA exists with {} lamports, will add more", held);
    }

    const Pubkey payer = solana_payer.pubkey();
    // The whole target goes in, not only the shortfall.
    std::vector<zelora_instruction::Instruction> instructions{
        velkor_solana::create_associated_token_account_idempotent(payer, vault, velkor_solana::kNativeMint,
                                                                  velkor_solana::kTokenProgramId),
        velkor_solana::system_transfer(payer, vault_token_account, target),
        velkor_solana::sync_native(velkor_solana::kTokenProgramId, vault_token_account),
    };
    // All of it goes in one transaction. The account is created if absent, the lamports are sent
    // to it, and then sync_native brings its token amount up to the new lamport balance. The label
    // prefixes a failed send, as in "Failed to init bank vault wSOL: ...".
    auto signature =
        co_await send_and_confirm_on_solana(*this, std::move(instructions), "Failed to init bank vault wSOL");
    if (!signature) co_return std::unexpected(std::move(signature.error()));
    spdlog::info("  Bank vault wSOL funded with {} SOL: {}", amount_sol, *signature);
    co_return Result<void>{};
}

}  // namespace velkor
