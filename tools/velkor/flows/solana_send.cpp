/*
 * Runs one Solana send as a coroutine: check the packet size locally, fetch a blockhash, sign with
 * the context's payer, then send and wait, stopping at the first failing step.
 */
#include "tools/velkor/flows/solana_send.hpp"

#include "solana-client/transaction.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/rules/solana_packet.hpp"

namespace velkor {

velkor_runtime::Task<Result<velkor_solana::Signature>> send_and_confirm_on_solana(
    const SimContext& context, std::vector<zelora_instruction::Instruction> instructions,
    std::string_view failure) {
    // The size check runs before any RPC call, so an oversized batch fails without fetching a
    // blockhash or sending anything.
    if (auto fits = solana_packet_size(instructions, context.solana_payer.pubkey()); !fits)
        co_return fail("{}: {}", failure, fits.error());
    auto blockhash = co_await context.solana_rpc.get_latest_blockhash();
    // Unlike the packet and send errors, this message does not carry the caller's `failure`
    // prefix.
    if (!blockhash) co_return fail("Failed to get Solana blockhash: {}", blockhash.error().display());
    auto transaction = velkor_solana::Transaction::new_signed_with_payer(
        instructions, context.solana_payer.pubkey(), {&context.solana_payer}, blockhash->blockhash);
    auto signature = co_await context.solana_rpc.send_and_confirm_transaction_with_spinner_and_commitment(
        std::move(transaction), velkor_solana::Commitment::Confirmed);
    if (!signature) co_return fail("{}: {}", failure, signature.error().display());
    co_return *signature;
}

}  // namespace velkor
