/*
 * Each SimContext withdrawal step defined here returns a failure carrying "not built yet" and
 * reads none of its arguments. The three that return velkor_runtime::Task deliver that failure
 * through co_return, as the task's result, while the other two return it directly.
 */
#include "tools/velkor/context.hpp"

// Placeholder until the flow lands.

namespace velkor {

velkor_runtime::Task<Result<DepositResult>> SimContext::test_withdrawal_flow() const { co_return fail("not built yet"); }
Result<std::pair<Pubkey, Bytes32>> SimContext::request_withdrawal_on_zelora(const Pubkey&, const Pubkey&, const Pubkey&, uint32_t, std::span<const uint8_t>, const Bytes32&, uint64_t) const { return fail("not built yet"); }
velkor_runtime::Task<Result<std::pair<zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse, uint64_t>>> SimContext::wait_for_withdrawal_signatures(Pubkey) const { co_return fail("not built yet"); }
Result<std::pair<uint32_t, std::vector<Bytes32>>> SimContext::get_merkle_proof_for_pubkey(const zelora_program::bls::bls_pubkey::BlsPubkey&) const { return fail("not built yet"); }
velkor_runtime::Task<Result<zelora_signature::Signature>> SimContext::execute_withdrawal_on_solana(Pubkey, zelora_program::bls::bls_pubkey::BlsPubkey, zelora_program::bls::bls_signature::BlsSignature, uint32_t, std::vector<Bytes32>, uint64_t) const { co_return fail("not built yet"); }

}  // namespace velkor
