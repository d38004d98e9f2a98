// velkor's blocking Zelora client against the Zelora stand-in: every reply the simulator reads must
// read with the client's strict JSON readers. Run by zelora_client_probe.mjs with the node's URL.
// Prints one line per step; exits 1 at the first failure.
#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"
#include "cross-chain-primitives/u256.hpp"
#include "rpc-client/rpc_client.hpp"
#include "sdk/program/bls/bls_pubkey.hpp"
#include "sdk/program/system-instruction/system_instruction.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "sdk/src/transaction/transaction.hpp"
#include "tests/support/keypair.hpp"

namespace {

using zelora_pubkey::Pubkey;
using zelora_rpc_client::rpc_client::RpcClient;
using zelora_sdk::commitment_config::CommitmentConfig;
using zelora_sdk::signer::keypair::Keypair;
using zelora_sdk::transaction::Transaction;

// Prints "FAIL <step>: <why>" and exits with status 1; no later step runs.
[[noreturn]] void fail(const std::string& step, const std::string& why) {
    fmt::print("FAIL {}: {}\n", step, why);
    std::exit(1);
}

// Unwraps a client result, failing with its debug text; there is no void overload here, so calls
// that return no value are checked inline.
template <class T>
T need(const std::string& step, std::expected<T, zelora_rpc_client_api::client_error::Error> result) {
    if (!result) fail(step, result.error().debug());
    fmt::print("ok {}\n", step);
    return std::move(*result);
}

// Each call fetches a fresh blockhash at processed (printing "ok getLatestBlockhash"), then builds
// a one-instruction legacy transfer signed and paid by `from`; the block height is unused.
Transaction transfer(const RpcClient& client, const Keypair& from, const Pubkey& to, uint64_t lamports) {
    const auto [hash, height] = need(
        "getLatestBlockhash", client.get_latest_blockhash_with_commitment(CommitmentConfig::processed()));
    const std::vector<zelora_instruction::Instruction> ixs = {
        zelora_program::system_instruction::transfer(from.pubkey(), to, lamports)};
    return Transaction({from}, zelora_program::message::legacy::Message(ixs, from.pubkey()), hash);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || sodium_init() < 0) fail("arguments", "usage: zelora_client_probe URL");
    // Calls without an explicit commitment use confirmed.
    auto client = RpcClient::new_with_commitment(argv[1], CommitmentConfig::confirmed());
    const Keypair payer = velkor_test::seed_keypair(7);
    // A key whose first three bytes are 9 and whose other 29 are zero; it receives the transfer
    // and is queried for withdrawal signatures later.
    const Pubkey target(std::array<uint8_t, 32>{9, 9, 9});

    if (auto health = client.get_health(); !health) fail("getHealth", health.error().debug());
    fmt::print("ok getHealth\n");
    // The epoch is kept for the BLS and withdrawal queries at the end.
    const auto epoch = need("getEpochInfo", client.get_epoch_info()).epoch;
    need("requestAirdrop", client.request_airdrop(payer.pubkey(), 2'000'000'000));
    if (need("getBalance", client.get_balance(payer.pubkey())) != 2'000'000'000)
        fail("getBalance", "not the airdrop");

    const auto sig =
        need("sendAndConfirm",
             client.send_and_confirm_transaction_with_spinner(transfer(client, payer, target, 1234)));
    fmt::print("signature {}\n", sig.display());
    const auto account = need("getAccount base64+zstd", client.get_account(payer.pubkey()));
    // Expects 2,000,000,000 - 1,234 - 5,000 = 1,999,993,766 lamports on the payer after the
    // transfer.
    if (account.lamports != 2'000'000'000 - 1234 - 5000)
        fail("getAccount", fmt::format("lamports {}", account.lamports));
    // Passes only when the read fails and the error's display text names AccountNotFound; a found
    // account or any other error fails the step.
    if (auto missing = client.get_account(Pubkey(std::array<uint8_t, 32>{1, 2, 3}));
        missing || missing.error().display().find("AccountNotFound") == std::string::npos)
        fail("getAccount missing", missing ? "found" : missing.error().display());
    fmt::print("ok getAccount missing\n");

    // A refused preflight: the debug text carries the error variant and the program log.
    zelora_rpc_client_api::config::RpcSendTransactionConfig config;
    config.preflight_commitment = zelora_sdk::commitment_config::Commitment::Confirmed;
    // 50,000,000,000 lamports is 25 times the airdrop, so the preflight at Confirmed must refuse
    // it; its debug text must carry both the instruction error variant and the log line.
    auto refused = client.send_and_confirm_transaction_with_spinner_and_config(
        transfer(client, payer, target, 50'000'000'000), CommitmentConfig::confirmed(), config);
    if (refused) fail("preflight", "accepted");
    const std::string debug = refused.error().debug();
    if (debug.find("InstructionError(0, Custom(1))") == std::string::npos ||
        debug.find("Transfer: insufficient lamports") == std::string::npos)
        fail("preflight", debug);
    fmt::print("ok preflight refusal\n");

    // A deposit-addresses account, sent as the deposit flow sends it and read back through zstd.
    const Pubkey program = Pubkey::from_str("daddaSkJHzai1p6u77S8gZQVaLnYgZzdA81LKxr2tPP").value();
    // The account the initialise instruction targets, derived from the program and the payer.
    const Pubkey pda = p_deposit_addresses::pda::deposit_addresses(program, payer.pubkey());
    const std::vector<zelora_instruction::Instruction> init = {
        p_deposit_addresses::instructions::builder::initialize_deposit_addresses(program, payer.pubkey(),
                                                                                 payer.pubkey(), {})};
    const auto [init_hash, init_height] = need(
        "getLatestBlockhash", client.get_latest_blockhash_with_commitment(CommitmentConfig::processed()));
    // With preflight skipped the node does not simulate first, and the account is read back
    // straight after the send with no confirm step in between.
    zelora_rpc_client_api::config::RpcSendTransactionConfig skip;
    skip.skip_preflight = true;
    skip.preflight_commitment = zelora_sdk::commitment_config::Commitment::Processed;
    need("sendTransaction skipPreflight",
         client.send_transaction_with_config(
             Transaction({payer}, zelora_program::message::legacy::Message(init, payer.pubkey()), init_hash),
             skip));
    const auto addresses = need("getAccountData deposit addresses", client.get_account_data(pda));
    // Decodes the raw account bytes; on failure the byte count is printed to show what came back.
    const auto deposit_account = p_deposit_addresses::state::DepositAddressesAccount::read(addresses);
    if (!deposit_account) fail("deposit addresses", fmt::format("{} bytes", addresses.size()));
    fmt::print("owner {} solana deposit address {}\n", payer.pubkey().display(),
               deposit_account->fields().solana_deposit_address.display());

    const auto roots = need("getBlsMerkleRootSignatures", client.get_bls_merkle_root_signatures(epoch));
    // Requires the roots to belong to the epoch read at the start and to carry exactly four public
    // keys and four signatures.
    if (roots.epoch != epoch || roots.bls_pubkeys.size() != 4 || roots.bls_signatures.size() != 4)
        fail("getBlsMerkleRootSignatures", "content");
    // The first listed public key is parsed back and its proof requested; the probe expects leaf
    // index 1, the same epoch and three proof hashes.
    auto key = zelora_program::bls::bls_pubkey::BlsPubkey::from_str(roots.bls_pubkeys[0]);
    if (!key) fail("BlsPubkey", roots.bls_pubkeys[0]);
    const auto proof = need("getBlsMerkleProof", client.get_bls_merkle_proof(*key));
    if (proof.leaf_index != 1 || proof.epoch != epoch || proof.proof_hashes.size() != 3)
        fail("getBlsMerkleProof", "content");

    // The reply is a status, not an error, and its debug text must be exactly "InvalidFormat".
    const auto status = need("submitCrossChainDeposit",
                             client.submit_cross_chain_deposit(
                                 900, "abc", payer.pubkey(), "So11111111111111111111111111111111111111112",
                                 zelora_cross_chain_primitives::types::u256::U256(5)));
    if (zelora_cross_chain_core_primitives::rpc::request::debug(status) != "InvalidFormat")
        fail("submitCrossChainDeposit", "status");
    // With no withdrawal request made, the lookup for `target` must fail.
    if (auto none = client.get_cross_chain_withdrawal_signatures(target, epoch); none)
        fail("getCrossChainWithdrawalSignatures", "no request, yet signatures");
    fmt::print("ok getCrossChainWithdrawalSignatures without a request\n");
    return 0;
}
