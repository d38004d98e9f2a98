#pragma once
// The simulator's context: built once at start-up and alive for the whole run. It owns both chains'
// clients and the four key pairs; every bridge operation is a method on it. Each flow's methods are
// defined in the file named after the flow (deposit.cpp, zelora_tx.cpp, merkle_sync.cpp, ...).

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"
#include "cross-chain-client-types/request.hpp"
#include "rpc-client/rpc_client.hpp"
#include "runtime/task.hpp"
#include "sdk/instruction/instruction.hpp"
#include "sdk/program/bls/bls_pubkey.hpp"
#include "sdk/program/bls/bls_signature.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/signature/signature.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "solana-client/rpc_client.hpp"
#include "tools/velkor/bank/bytes.hpp"
#include "tools/velkor/base/config.hpp"
#include "tools/velkor/base/error.hpp"
#include "tools/velkor/base/stats.hpp"
#include "tools/velkor/flows/time.hpp"

namespace velkor {

using zelora_pubkey::Pubkey;
using Keypair = zelora_sdk::signer::keypair::Keypair;
using Bytes32 = bank::Bytes32;
//! The 3304 bytes of a user's deposit-addresses account on Zelora.
using DepositAddressesAccount = p_deposit_addresses::state::DepositAddressesAccount;

//! What the start-up probe of both nodes found; every failure is a false flag or an absent value.
struct HealthStatus {
    bool zelora_healthy = false;
    bool solana_healthy = false;
    std::optional<uint64_t> epoch;  //!< the Zelora epoch
    std::optional<uint64_t> slot;   //!< the Zelora absolute slot; present exactly when `epoch` is
    std::optional<uint64_t> solana_balance;
    std::optional<uint64_t> zelora_balance;
};

//! The BLS merkle-root signatures of one epoch, as the cycle loop logs them.
struct MerkleSignatureStatus {
    std::string merkle_root;  //!< the reply's text, unchanged
    uint64_t epoch = 0;       //!< the epoch asked for
    size_t signature_count = 0;
};

//! The outcome of one deposit, also of one withdrawal test.
struct DepositResult {
    std::string tx_signature;  //!< the Solana transaction, base58
    std::string recipient;     //!< the Solana deposit address (a withdrawal: the Zelora request address)
    std::optional<std::string> error;
    bool success = false;
    uint64_t amount = 0;  //!< lamports
    std::chrono::nanoseconds duration{0};
};

//! The outcome of the end-to-end test.
struct E2eResult {
    std::chrono::nanoseconds duration{0};
    uint64_t deposited = 0;  //!< lamports
    uint64_t withdrawn = 0;  //!< lamports
};

//! What tests replace when they build a context; the program takes the defaults.
struct ContextOptions {
    std::shared_ptr<Time> time = real_time();
};

class SimContext {
  public:
    using Options = ContextOptions;

    //! Builds the clients, reads the key-pair files and the minter-authority setting
    //! (MINTER_AUTHORITY_KEYPAIR) and logs the minter authority's key. The Solana client runs on the
    //! executor of the calling task.
    [[nodiscard]] static velkor_runtime::Task<Result<std::unique_ptr<SimContext>>> create(
        Config config, std::shared_ptr<SimStats> stats, Options options = {});

    SimContext(const SimContext&) = delete;
    SimContext& operator=(const SimContext&) = delete;

    // --- start-up and cycle loop ---

    //! Both nodes' health, the Zelora epoch and both payers' balances; never fails. A failed health
    //! call is logged at WARN with its cause; nothing else is logged.
    velkor_runtime::Task<HealthStatus> check_health() const;
    //! The BLS merkle-root signatures of `epoch`. Blocking.
    [[nodiscard]] Result<MerkleSignatureStatus> check_merkle_signatures(uint64_t epoch) const;
    //! Tops the Zelora payer up to at least `min_lamports` (faucet or airdrop) and waits for it.
    //! Blocking.
    [[nodiscard]] Result<void> ensure_zelora_balance(uint64_t min_lamports) const;

    // --- deposits ---

    //! One deposit of `config.deposit_amount` lamports from Solana to `user` on Zelora.
    [[nodiscard]] velkor_runtime::Task<Result<DepositResult>> perform_real_deposit(Pubkey user) const;
    //! Creates the user's deposit-addresses account. Blocking.
    [[nodiscard]] Result<void> init_deposit_address(const Pubkey& user) const;
    //! Reads the user's deposit-addresses account: a copy of all its bytes. Blocking.
    [[nodiscard]] Result<DepositAddressesAccount> get_deposit_addresses(const Pubkey& user) const;
    //! Sends `lamports` from the Solana payer to `deposit_address`, confirmed: the signature text.
    [[nodiscard]] velkor_runtime::Task<Result<std::string>> fund_solana_address(Pubkey deposit_address,
                                                                                uint64_t lamports) const;

    // --- Zelora transactions ---

    //! Sends `instructions` paid and signed by the Zelora payer and waits for confirmation; an
    //! existing account counts as success. Blocking.
    [[nodiscard]] Result<void> send_and_confirm_tx(
        std::span<const zelora_instruction::Instruction> instructions, std::string_view label) const;
    //! The same with the minter authority as fee payer and sole signer. Blocking.
    [[nodiscard]] Result<void> send_and_confirm_tx_with_minter_authority(
        const zelora_instruction::Instruction& instruction, std::string_view label) const;

    // --- merkle root ---

    //! Copies the current epoch's BLS-signed merkle root to the bank program on Solana.
    [[nodiscard]] velkor_runtime::Task<Result<void>> sync_merkle_root_to_solana() const;
    //! The epoch stored in the Solana merkle-root state; nothing when absent or unreadable.
    velkor_runtime::Task<std::optional<uint64_t>> get_solana_merkle_root_epoch() const;
    [[nodiscard]] velkor_runtime::Task<Result<void>> reset_solana_merkle_root_state() const;

    // --- withdrawal ---

    //! Withdraws from Zelora back to Solana once.
    [[nodiscard]] velkor_runtime::Task<Result<DepositResult>> test_withdrawal_flow() const;
    //! The withdrawal-request address and the 32-byte nonce. Blocking.
    [[nodiscard]] Result<std::pair<Pubkey, Bytes32>> request_withdrawal_on_zelora(
        const Pubkey& user, const Pubkey& unified_mint_map, const Pubkey& mint, uint32_t chain_id,
        std::span<const uint8_t> mint_origin, const Bytes32& origin_mint_hash, uint64_t amount) const;
    //! The validators' signatures of the request and the epoch they were collected in.
    [[nodiscard]] velkor_runtime::Task<Result<std::pair<
        zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse, uint64_t>>>
    wait_for_withdrawal_signatures(Pubkey withdrawal_request) const;
    //! The leaf index and proof hashes of `pubkey` in the validator merkle tree. Blocking.
    [[nodiscard]] Result<std::pair<uint32_t, std::vector<Bytes32>>> get_merkle_proof_for_pubkey(
        const zelora_program::bls::bls_pubkey::BlsPubkey& pubkey) const;
    //! Executes the withdrawal on Solana: the transaction's signature.
    [[nodiscard]] velkor_runtime::Task<Result<zelora_signature::Signature>> execute_withdrawal_on_solana(
        Pubkey withdrawal_request, zelora_program::bls::bls_pubkey::BlsPubkey aggregate_pubkey,
        zelora_program::bls::bls_signature::BlsSignature aggregate_signature, uint32_t leaf_index,
        std::vector<Bytes32> proof, uint64_t epoch) const;

    // --- minting set-up ---

    //! Sets up every token and the chain configuration; logs each failure and always succeeds.
    //! Blocking.
    [[nodiscard]] Result<void> init_minting_infrastructure() const;
    //! Sets up one token; the first error ends it. Blocking.
    [[nodiscard]] Result<void> init_token_mint(std::string_view name, std::string_view solana_mint,
                                               uint8_t decimals) const;
    //! Blocking.
    [[nodiscard]] Result<void> ensure_minter_authority_funded() const;
    //! Blocking.
    [[nodiscard]] Result<void> init_chain_config() const;

    // --- end-to-end ---

    [[nodiscard]] velkor_runtime::Task<Result<E2eResult>> test_e2e_flow() const;
    //! Makes the bank's vault on Solana hold at least `amount_sol` SOL of wrapped SOL.
    [[nodiscard]] velkor_runtime::Task<Result<void>> init_solana_liquidity(double amount_sol) const;

    // The fields, read directly by the flows. The time seam comes first, so that it goes last: the
    // clients below hold its sleeper.
    //! Every pause and clock reading of the flows.
    std::shared_ptr<Time> time;
    Config config;
    std::shared_ptr<SimStats> stats;
    zelora_rpc_client::rpc_client::RpcClient zelora_rpc;
    velkor_solana::RpcClient solana_rpc;
    Keypair solana_payer;
    Keypair zelora_payer;
    std::optional<Keypair> zelora_faucet;
    Keypair minter_authority;
    Pubkey bank_program_id;
    Pubkey deposit_addresses_program_id;
    Pubkey minter_program_id;
    Pubkey bridge_program_id;
    Pubkey implementation_program_id;

  private:
    SimContext(Config config_, std::shared_ptr<SimStats> stats_,
               zelora_rpc_client::rpc_client::RpcClient zelora, velkor_solana::RpcClient solana,
               Keypair solana_payer_, Keypair zelora_payer_, std::optional<Keypair> zelora_faucet_,
               Keypair minter_authority_, Pubkey bank_program, Pubkey deposit_addresses_program,
               Pubkey minter_program, Pubkey bridge_program, Pubkey implementation_program,
               std::shared_ptr<Time> time_);

    // The two top-up branches: `lamports` to send, `balance_before` the balance that made it needed.
    [[nodiscard]] Result<void> transfer_from_faucet(uint64_t lamports, uint64_t balance_before) const;
    [[nodiscard]] Result<void> request_zelora_airdrop(uint64_t lamports, uint64_t balance_before) const;
};

}  // namespace velkor
