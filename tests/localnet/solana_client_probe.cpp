// velkor's Solana client against the local Solana node: every reply the simulator reads must read
// with the client's strict JSON readers, sends must confirm, and a failed preflight must come back
// with its transaction error and logs. Run by solana_client_probe.mjs with the node's URL. Prints
// one line per step; exits 1 at the first failure.
#include <fmt/format.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "solana-client/rpc_client.hpp"
#include "tests/support/keypair.hpp"

namespace {

using namespace velkor_solana;
using velkor_runtime::CurrentThreadRuntime;

// Prints "FAIL <step>: <why>" and ends the process with status 1 through std::exit, so no later
// step runs and main's locals are not destroyed; being [[noreturn]], it can sit on any path where
// a value would otherwise be needed.
[[noreturn]] void fail(const std::string& step, const std::string& why) {
    fmt::print("FAIL {}: {}\n", step, why);
    std::exit(1);
}

// Unwraps a client result: on error it fails with the error's debug text, otherwise it prints "ok
// <step>" and moves the value out, so a step's ok line appears only once its value is in hand.
template <class T>
T need(const std::string& step, std::expected<T, ClientError> result) {
    if (!result) fail(step, result.error().debug());
    fmt::print("ok {}\n", step);
    return std::move(*result);
}

// Needed separately because std::expected<void, ...> has no value to move out; the behaviour is
// otherwise the same.
void need(const std::string& step, std::expected<void, ClientError> result) {
    if (!result) fail(step, result.error().debug());
    fmt::print("ok {}\n", step);
}

// For conditions on values already read; `why` reports what was seen instead of what was expected.
void check(const std::string& step, bool condition, const std::string& why) {
    if (!condition) fail(step, why);
    fmt::print("ok {}\n", step);
}

}  // namespace

int main(int argc, char** argv) {
    // libsodium must be initialised before seed_keypair derives keys with it. A wrong argument
    // count and a failed initialisation print the same usage line.
    if (argc != 2 || sodium_init() < 0) fail("arguments", "usage: solana_client_probe URL");
    auto runtime = CurrentThreadRuntime::build();
    if (!runtime) fail("runtime", runtime.error());
    ConfirmOptions confirm;
    // The confirm calls below poll at this 20 ms interval.
    confirm.poll_interval = std::chrono::milliseconds(20);
    auto built = RpcClient::build((*runtime)->executor(), argv[1], {}, confirm);
    if (!built) fail("client", built.error().debug());
    const RpcClient& client = *built;
    // Drives one client task to its end on the current-thread runtime, so the steps run strictly
    // one after another.
    auto run = [&](auto task) { return (*runtime)->block_on(std::move(task)); };

    // Seeds 7, 8, 9 and, further down, 10 give four distinct keys that are the same on every run;
    // seed 10's account is never funded.
    const Keypair payer = velkor_test::seed_keypair(7);
    const Pubkey payer_key = payer.pubkey();
    const Pubkey recipient = velkor_test::seed_keypair(8).pubkey();
    const Pubkey wallet = velkor_test::seed_keypair(9).pubkey();
    fmt::print("payer {}\n", payer_key.display());

    need("getHealth", run(client.get_health()));
    // Sent through the generic send with a hand-built params array [address, lamports]; only
    // success is required and the reply is dropped.
    zelora_json::Value airdrop = zelora_json::Value::array({payer_key.display(), 5000000000ULL});
    need("requestAirdrop", run(client.send("requestAirdrop", std::move(airdrop))));
    const uint64_t funded = need("getBalance", run(client.get_balance(payer_key)));
    // Requires exactly 5,000,000,000 lamports, so the payer must hold nothing before the airdrop.
    check("balance after the airdrop", funded == 5000000000ULL, fmt::format("{} lamports", funded));

    const auto latest = need("getLatestBlockhash", run(client.get_latest_blockhash()));
    const bool valid =
        need("isBlockhashValid", run(client.is_blockhash_valid(latest.blockhash, Commitment::Processed)));
    check("the latest blockhash is valid", valid, "isBlockhashValid answered false");

    // A plain transfer, sent with preflight and confirmed at "confirmed" as the deposit flow does.
    const Instruction pay[] = {system_transfer(payer_key, recipient, 2000000)};
    // A transfer of 2,000,000 lamports signed by the payer over the latest blockhash; the call
    // returns only once the signature reaches "confirmed" or fails.
    const Signature sent =
        need("send and confirm a transfer",
             run(client.send_and_confirm_transaction_with_spinner_and_commitment(
                 Transaction::new_signed_with_payer(pay, payer_key, {&payer}, latest.blockhash),
                 Commitment::Confirmed)));
    fmt::print("signature {}\n", sent.display());
    const auto statuses = need("getSignatureStatuses", run(client.get_signature_statuses({sent})));
    // Each status is optional and empty when the node knows no status for that signature; exactly
    // one status must come back, and it must satisfy Confirmed.
    check("the transfer is confirmed",
          statuses.size() == 1 && statuses[0] && statuses[0]->satisfies(Commitment::Confirmed),
          "no confirmed status");
    // An exact 2,000,000 also requires the recipient to have held nothing before.
    check("the recipient holds the transfer",
          need("getBalance", run(client.get_balance(recipient))) == 2000000, "wrong balance");

    // Wrapped SOL for a wallet, as the liquidity set-up sends it, confirmed at "finalized".
    const Pubkey wrapped = get_associated_token_address_with_program_id(wallet, kNativeMint, kTokenProgramId);
    const auto fresh = need("getLatestBlockhash", run(client.get_latest_blockhash()));
    // Order matters: the idempotent create must run before lamports are sent into the account, and
    // SyncNative comes last so the token amount reflects them.
    const Instruction wrap[] = {
        set_compute_unit_limit(200000),
        create_associated_token_account_idempotent(payer_key, wallet, kNativeMint, kTokenProgramId),
        system_transfer(payer_key, wrapped, 100000000),
        sync_native(kTokenProgramId, wrapped),
    };
    const Signature wrapped_sig =
        need("send and confirm the wrap",
             run(client.send_and_confirm_transaction_with_spinner(
                 Transaction::new_signed_with_payer(wrap, payer_key, {&payer}, fresh.blockhash))));
    fmt::print("wrap {}\n", wrapped_sig.display());
    // The step name records the encoding the client reads the reply in.
    const Account account = need("getAccountInfo base64+zstd", run(client.get_account(wrapped)));
    check("the token account reads back", account.data.size() == 165 && account.owner == kTokenProgramId,
          fmt::format("{} bytes owned by {}", account.data.size(), account.owner.display()));
    const TokenAmount tokens = need("getTokenAccountBalance", run(client.get_token_account_balance(wrapped)));
    // 100,000,000 base units with 9 decimals read as "0.1", and all three fields must agree with
    // that.
    check("the wrapped amount",
          tokens.amount == "100000000" && tokens.decimals == 9 && tokens.ui_amount_string == "0.1",
          fmt::format("{} / {} / {}", tokens.amount, tokens.decimals, tokens.ui_amount_string));

    // A missing account, and a transfer the payer cannot make (preflight fails).
    const auto missing = run(client.get_account(velkor_test::seed_keypair(10).pubkey()));
    // A missing account must come back as an AccountNotFound error, not as an empty success.
    check("a missing account", !missing && missing.error().kind() == ClientError::Kind::AccountNotFound,
          missing ? "found" : missing.error().debug());
    // 1,000,000,000,000,000 lamports is far beyond the 5,000,000,000 airdropped, so the preflight
    // simulation refuses it.
    const Instruction too_much[] = {system_transfer(payer_key, recipient, 1000000000000000ULL)};
    SendTransactionConfig config;
    config.preflight_commitment = Commitment::Processed;
    // This call only sends, with the preflight simulated at Processed; it does not wait for
    // confirmation.
    const auto refused = run(client.send_transaction_with_config(
        Transaction::new_signed_with_payer(too_much, payer_key, {&payer}, fresh.blockhash), config));
    check("a failed preflight", !refused && refused.error().kind() == ClientError::Kind::Rpc,
          refused ? "accepted" : refused.error().debug());
    // Read only after the check above, which ends the probe unless `refused` holds an Rpc error.
    const auto& rpc = refused.error().rpc_error();
    check("its error and logs",
          rpc && rpc->code == -32002 && rpc->simulation_error && !rpc->simulation_logs.empty(),
          refused.error().debug());
    fmt::print("preflight {}\n", refused.error().display());
    // The transaction error is printed as its raw JSON text.
    fmt::print("simulation error {}\n", rpc->simulation_error->json);
    return 0;
}
