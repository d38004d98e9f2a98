/*
 * Builds a legacy message that holds only the transfer instruction, signs it with the faucet key
 * over the fetched blockhash and passes it to the client's confirming send. Each client failure
 * becomes an error that starts with the caller's text.
 */
#include "tools/velkor/flows/faucet_transfer.hpp"

#include "sdk/program/message/legacy.hpp"
#include "sdk/program/system-instruction/system_instruction.hpp"
#include "sdk/src/transaction/transaction.hpp"
#include "tools/velkor/flows/context.hpp"

namespace velkor {

Result<zelora_signature::Signature> send_faucet_transfer(const SimContext& context, const Keypair& faucet,
                                                         const zelora_pubkey::Pubkey& to, uint64_t lamports,
                                                         FaucetTransferTexts texts) {
    const auto instruction = zelora_program::system_instruction::transfer(faucet.pubkey(), to, lamports);
    auto latest = context.zelora_rpc.get_latest_blockhash_with_commitment(
        zelora_sdk::commitment_config::CommitmentConfig::processed());
    // The blockhash is read before the message is built, so a failed read returns before anything
    // is signed or sent.
    if (!latest) return fail("{}: {}", texts.blockhash_failed, latest.error().debug());
    // Naming the faucet as fee payer puts its key first among the account keys and makes it the
    // only required signer.
    const zelora_program::message::legacy::Message message(std::span(&instruction, 1), faucet.pubkey());
    // Only the blockhash part of the reply is used; the rest of the pair is ignored here.
    const zelora_sdk::transaction::Transaction transaction({zelora_sdk::transaction::SignerRef(faucet)},
                                                           message, latest->first);
    auto sent = context.zelora_rpc.send_and_confirm_transaction_with_spinner(transaction);
    if (!sent) return fail("{}: {}", texts.send_failed, sent.error().debug());
    return *sent;
}

}  // namespace velkor
