#pragma once
// The simulator's Solana transactions that wait for their confirmation: signed by the Solana payer
// alone with the latest blockhash and confirmed at "confirmed" with the client's spinner.

#include <string_view>
#include <vector>

#include "runtime/task.hpp"
#include "sdk/instruction/instruction.hpp"
#include "solana-client/rpc_client.hpp"
#include "tools/velkor/base/error.hpp"

namespace velkor {

class SimContext;

//! Sends `instructions` paid and signed by the context's Solana payer and waits for "confirmed".
//! Errors: `failure`, ": " and why not when the transaction would not fit one Solana packet
//! (`solana_packet_size`; nothing is sent); "Failed to get Solana blockhash: {}";
//! or `failure` followed by ": " and the client error's display text when sending or confirming fails.
[[nodiscard]] velkor_runtime::Task<Result<velkor_solana::Signature>> send_and_confirm_on_solana(
    const SimContext& context, std::vector<zelora_instruction::Instruction> instructions,
    std::string_view failure);

}  // namespace velkor
