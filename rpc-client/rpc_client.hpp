#pragma once
// The blocking Zelora RPC client, the one the simulator calls. It owns a private current-thread
// runtime and the asynchronous client; each method runs the asynchronous operation of the same name
// to completion on the calling thread, inside a blocking section of whatever runtime that thread
// belongs to, and returns its result unchanged.
//
// Callers must be outside every runtime, or on a multi-threaded runtime (a worker, whose other
// tasks move to another thread meanwhile, or the thread inside its block-on). A call from inside a
// current-thread runtime stops the program. Several threads may call one client at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rpc-client/nonblocking/rpc_client.hpp"
#include "rpc-client/nonblocking/serializable_transaction.hpp"
#include "runtime/runtime.hpp"
#include "sdk/base/stop.hpp"
#include "sdk/src/transaction/transaction.hpp"

namespace zelora_rpc_client::rpc_client {

using nonblocking::rpc_client::ClientResult;
using zelora_sdk::commitment_config::CommitmentConfig;

//! The HTTP time-out of the client's transport.
inline constexpr std::chrono::seconds kRequestTimeout{30};

class RpcClient {
  public:
    //! A client of the node at `url`, at `commitment` for every method not given one. Stops the
    //! program when the HTTP client or the private runtime cannot be built.
    static RpcClient new_with_commitment(std::string url, CommitmentConfig commitment);

    //! Over an asynchronous client built by `make` on the private runtime's executor.
    using MakeClient =
        std::function<std::unique_ptr<nonblocking::rpc_client::RpcClient>(velkor_runtime::Executor)>;
    explicit RpcClient(const MakeClient& make);

    RpcClient(const RpcClient&) = delete;
    RpcClient& operator=(const RpcClient&) = delete;
    //! The runtime and the asynchronous client move along; the moved-from value may only be
    //! destroyed or assigned to.
    RpcClient(RpcClient&& other) noexcept = default;
    RpcClient& operator=(RpcClient&& other) noexcept;
    //! Returns at once: releases the asynchronous client, then drops the private runtime with the
    //! tasks it still holds.
    ~RpcClient();

    CommitmentConfig commitment() const { return rpc_client_->commitment(); }

    [[nodiscard]] ClientResult<void> get_health() const { return invoke(rpc_client_->get_health()); }
    [[nodiscard]] ClientResult<zelora_sdk::epoch_info::EpochInfo> get_epoch_info() const {
        return invoke(rpc_client_->get_epoch_info());
    }
    [[nodiscard]] ClientResult<uint64_t> get_balance(const zelora_pubkey::Pubkey& pubkey) const {
        return invoke(rpc_client_->get_balance(pubkey));
    }
    [[nodiscard]] ClientResult<zelora_account::Account> get_account(
        const zelora_pubkey::Pubkey& pubkey) const {
        return invoke(rpc_client_->get_account(pubkey));
    }
    [[nodiscard]] ClientResult<std::vector<uint8_t>> get_account_data(
        const zelora_pubkey::Pubkey& pubkey) const {
        return invoke(rpc_client_->get_account_data(pubkey));
    }
    [[nodiscard]] ClientResult<zelora_signature::Signature> request_airdrop(
        const zelora_pubkey::Pubkey& pubkey, uint64_t lamports) const {
        return invoke(rpc_client_->request_airdrop(pubkey, lamports));
    }
    //! The blockhash and its last valid block height.
    [[nodiscard]] ClientResult<std::pair<zelora_hash::Hash, uint64_t>> get_latest_blockhash_with_commitment(
        CommitmentConfig commitment) const {
        return invoke(rpc_client_->get_latest_blockhash_with_commitment(commitment));
    }

    [[nodiscard]] ClientResult<zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse>
    submit_cross_chain_deposit(uint32_t chain_id, std::string source_signature,
                               const zelora_pubkey::Pubkey& user, std::string origin_mint,
                               zelora_cross_chain_primitives::types::u256::U256 amount) const {
        return invoke(rpc_client_->submit_cross_chain_deposit(chain_id, std::move(source_signature), user,
                                                              std::move(origin_mint), amount));
    }
    [[nodiscard]] ClientResult<zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse>
    submit_cross_chain_complete_withdrawal(uint32_t chain_id, std::string source_signature,
                                           const zelora_pubkey::Pubkey& user, std::string nonce,
                                           std::string mint) const {
        return invoke(rpc_client_->submit_cross_chain_complete_withdrawal(
            chain_id, std::move(source_signature), user, std::move(nonce), std::move(mint)));
    }
    [[nodiscard]] ClientResult<
        zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse>
    get_cross_chain_withdrawal_signatures(const zelora_pubkey::Pubkey& withdrawal_request,
                                          uint64_t epoch) const {
        return invoke(rpc_client_->get_cross_chain_withdrawal_signatures(withdrawal_request, epoch));
    }
    [[nodiscard]] ClientResult<
        zelora_cross_chain_core_primitives::rpc::request::GetBlsMerkleRootSignaturesResponse>
    get_bls_merkle_root_signatures(uint64_t epoch) const {
        return invoke(rpc_client_->get_bls_merkle_root_signatures(epoch));
    }
    [[nodiscard]] ClientResult<zelora_cross_chain_core_primitives::rpc::request::BlsMerkleProofResponse>
    get_bls_merkle_proof(const zelora_program::bls::bls_pubkey::BlsPubkey& bls_pubkey) const {
        return invoke(rpc_client_->get_bls_merkle_proof(bls_pubkey));
    }

    [[nodiscard]] ClientResult<zelora_signature::Signature> send_transaction_with_config(
        const zelora_sdk::transaction::Transaction& transaction,
        zelora_rpc_client_api::config::RpcSendTransactionConfig config) const {
        return invoke(rpc_client_->send_transaction_with_config(transaction, std::move(config)));
    }
    //! Polls under the spinner until the node reports `signature` at `commitment`.
    [[nodiscard]] ClientResult<void> confirm_transaction_with_spinner(
        const zelora_signature::Signature& signature, const zelora_hash::Hash& recent_blockhash,
        CommitmentConfig commitment) const {
        return invoke(rpc_client_->confirm_transaction_with_spinner(signature, recent_blockhash, commitment));
    }
    [[nodiscard]] ClientResult<zelora_signature::Signature> send_and_confirm_transaction_with_spinner(
        const zelora_sdk::transaction::Transaction& transaction) const {
        return invoke(rpc_client_->send_and_confirm_transaction_with_spinner(transaction));
    }
    [[nodiscard]] ClientResult<zelora_signature::Signature>
    send_and_confirm_transaction_with_spinner_and_config(
        const zelora_sdk::transaction::Transaction& transaction, CommitmentConfig commitment,
        zelora_rpc_client_api::config::RpcSendTransactionConfig config) const {
        return invoke(rpc_client_->send_and_confirm_transaction_with_spinner_and_config(
            transaction, commitment, std::move(config)));
    }

  private:
    // Runs `task` to its end on the private runtime, driven by the calling thread inside a
    // blocking section of the thread's own runtime. The task is lazy: nothing of it runs before the
    // private runtime drives it.
    template <class T>
    T invoke(velkor_runtime::Task<T> task) const {
        return velkor_runtime::block_in_place([&] {
            VELKOR_ASSERT(runtime_ != nullptr, "runtime");
            return runtime_->block_on(std::move(task));
        });
    }

    // Declared first so that it is destroyed last: the transport's sockets and timers belong to it.
    std::unique_ptr<velkor_runtime::CurrentThreadRuntime> runtime_;
    std::unique_ptr<nonblocking::rpc_client::RpcClient> rpc_client_;
};

}  // namespace zelora_rpc_client::rpc_client
