#pragma once
// The asynchronous Zelora RPC client. Every method builds the parameters of one JSON-RPC method
// and runs them through the generic `send`, which hands them to the transport and reads the
// reply's "result" into the method's type; the method then shapes the value and maps its errors.
// The client is immutable after construction: any number of operations may run on it at once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cross-chain-client-types/request.hpp"
#include "cross-chain-primitives/u256.hpp"
#include "rpc-client-api/client_error.hpp"
#include "rpc-client-api/config.hpp"
#include "rpc-client-api/request.hpp"
#include "rpc-client-api/response.hpp"
#include "rpc-client/nonblocking/rpc_sender.hpp"
#include "rpc-client/nonblocking/serializable_transaction.hpp"
#include "rpc-client/nonblocking/spinner.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "sdk/account/account.hpp"
#include "sdk/hash/hash.hpp"
#include "sdk/json/json.hpp"
#include "sdk/program/bls/bls_pubkey.hpp"
#include "sdk/pubkey/pubkey.hpp"
#include "sdk/signature/signature.hpp"
#include "sdk/src/commitment-config/commitment_config.hpp"
#include "sdk/src/epoch-info/epoch_info.hpp"
#include "transaction-status-client-types/transaction_status_client_types.hpp"

namespace zelora_rpc_client::nonblocking::rpc_client {

using velkor_runtime::Task;
using zelora_rpc_client::rpc_client::SerializableTransaction;
using zelora_rpc_client_api::client_error::Error;
using zelora_sdk::commitment_config::CommitmentConfig;

//! The logger this module's events go to when one is registered under this name (else it logs nothing).
inline constexpr std::string_view kLogTarget = "zelora_rpc_client::nonblocking::rpc_client";

template <class T>
using ClientResult = std::expected<T, Error>;

//! Status of a transaction: none when the node has none at the level asked, else its outcome.
using SignatureStatus = std::optional<zelora_transaction_status_client_types::TransactionResult>;

//! Pause between two polls of the confirmation loop.
inline constexpr std::chrono::milliseconds kConfirmPollInterval{500};
//! Longest wait for the requested level once the transaction has a first status, in whole seconds.
inline constexpr std::chrono::seconds kConfirmLevelLimit{60};
//! Confirmations a finalized transaction counts; also the count reported once it is rooted.
inline constexpr uint64_t kFinalizedConfirmations = 32;

// How the confirmation loop waits, tells time and shows progress. Unset members take the real
// ones (runtime sleeps, the steady clock, the console spinner); tests hand in their own.
struct ConfirmHooks {
    velkor_runtime::Sleeper sleeper;
    std::function<std::chrono::steady_clock::time_point()> clock;
    std::function<spinner::ProgressBar()> progress_bar;
};

class RpcClient {
  public:
    //! A client over `sender` at `commitment`; `initial_confirm_timeout` bounds the wait for a
    //! transaction's first status (unset: until its blockhash expires).
    RpcClient(std::unique_ptr<rpc_sender::RpcSender> sender, CommitmentConfig commitment,
              std::optional<std::chrono::milliseconds> initial_confirm_timeout = std::nullopt,
              ConfirmHooks hooks = {});

    RpcClient(const RpcClient&) = delete;
    RpcClient& operator=(const RpcClient&) = delete;

    CommitmentConfig commitment() const { return commitment_config_; }
    const rpc_sender::RpcSender& sender() const { return *sender_; }

    //! Sends `request` with `params` (a JSON array or null) and reads the reply's "result" as `T`.
    //! Every error leaving it carries `request`.
    template <class T>
    Task<ClientResult<T>> send(zelora_rpc_client_api::request::RpcRequest request,
                               zelora_json::Value params) const;

    // --- node, epoch, balances, accounts, airdrops, blockhash ---

    //! Any text from "getHealth" means healthy.
    Task<ClientResult<void>> get_health() const;
    Task<ClientResult<zelora_sdk::epoch_info::EpochInfo>> get_epoch_info() const;
    Task<ClientResult<zelora_sdk::epoch_info::EpochInfo>> get_epoch_info_with_commitment(
        CommitmentConfig commitment) const;
    Task<ClientResult<uint64_t>> get_balance(zelora_pubkey::Pubkey pubkey) const;
    Task<ClientResult<zelora_rpc_client_api::response::Response<uint64_t>>> get_balance_with_commitment(
        zelora_pubkey::Pubkey pubkey, CommitmentConfig commitment) const;
    //! An absent or undecodable account is the error "AccountNotFound: pubkey=<key>".
    Task<ClientResult<zelora_account::Account>> get_account(zelora_pubkey::Pubkey pubkey) const;
    Task<ClientResult<zelora_rpc_client_api::response::Response<std::optional<zelora_account::Account>>>>
    get_account_with_commitment(zelora_pubkey::Pubkey pubkey, CommitmentConfig commitment) const;
    Task<ClientResult<zelora_rpc_client_api::response::Response<std::optional<zelora_account::Account>>>>
    get_account_with_config(zelora_pubkey::Pubkey pubkey,
                            zelora_rpc_client_api::config::RpcAccountInfoConfig config) const;
    Task<ClientResult<std::vector<uint8_t>>> get_account_data(zelora_pubkey::Pubkey pubkey) const;
    Task<ClientResult<zelora_signature::Signature>> request_airdrop(zelora_pubkey::Pubkey pubkey,
                                                                    uint64_t lamports) const;
    Task<ClientResult<zelora_signature::Signature>> request_airdrop_with_config(
        zelora_pubkey::Pubkey pubkey, uint64_t lamports,
        zelora_rpc_client_api::config::RpcRequestAirdropConfig config) const;
    //! The blockhash and its last valid block height.
    Task<ClientResult<std::pair<zelora_hash::Hash, uint64_t>>> get_latest_blockhash_with_commitment(
        CommitmentConfig commitment) const;
    Task<ClientResult<bool>> is_blockhash_valid(zelora_hash::Hash blockhash,
                                                CommitmentConfig commitment) const;

    // --- cross-chain methods: every parameter is sent as a JSON string ---

    Task<ClientResult<zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse>>
    submit_cross_chain_deposit(uint32_t chain_id, std::string source_signature, zelora_pubkey::Pubkey user,
                               std::string origin_mint,
                               zelora_cross_chain_primitives::types::u256::U256 amount) const;
    Task<ClientResult<zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse>>
    submit_cross_chain_complete_withdrawal(uint32_t chain_id, std::string source_signature,
                                           zelora_pubkey::Pubkey user, std::string nonce,
                                           std::string mint) const;
    Task<ClientResult<zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse>>
    get_cross_chain_withdrawal_signatures(zelora_pubkey::Pubkey withdrawal_request, uint64_t epoch) const;
    Task<ClientResult<zelora_cross_chain_core_primitives::rpc::request::GetBlsMerkleRootSignaturesResponse>>
    get_bls_merkle_root_signatures(uint64_t epoch) const;
    Task<ClientResult<zelora_cross_chain_core_primitives::rpc::request::BlsMerkleProofResponse>>
    get_bls_merkle_proof(zelora_program::bls::bls_pubkey::BlsPubkey bls_pubkey) const;

    // --- transactions ---

    //! Sends with "sendTransaction" (base64 and finalized preflight unless configured) and checks
    //! that the node answers with the transaction's own signature.
    Task<ClientResult<zelora_signature::Signature>> send_transaction_with_config(
        SerializableTransaction transaction,
        zelora_rpc_client_api::config::RpcSendTransactionConfig config) const;
    //! One "getSignatureStatuses" query, the status kept only when it has reached `commitment`.
    Task<ClientResult<SignatureStatus>> get_signature_status_with_commitment(
        zelora_signature::Signature signature, CommitmentConfig commitment) const;
    //! The node's confirmation count of the signature; 32 once it is rooted.
    Task<ClientResult<uint64_t>> get_num_blocks_since_signature_confirmation(
        zelora_signature::Signature signature) const;
    //! Polls under the spinner until the node reports `signature` at `commitment`.
    Task<ClientResult<void>> confirm_transaction_with_spinner(zelora_signature::Signature signature,
                                                              zelora_hash::Hash recent_blockhash,
                                                              CommitmentConfig commitment) const;
    //! Sends at the client's commitment (preflight at that level too) and confirms at it.
    Task<ClientResult<zelora_signature::Signature>> send_and_confirm_transaction_with_spinner(
        SerializableTransaction transaction) const;
    Task<ClientResult<zelora_signature::Signature>> send_and_confirm_transaction_with_spinner_and_config(
        SerializableTransaction transaction, CommitmentConfig commitment,
        zelora_rpc_client_api::config::RpcSendTransactionConfig config) const;

  private:
    Task<bool> pause(std::chrono::milliseconds duration) const;
    std::chrono::steady_clock::time_point now() const;

    std::unique_ptr<rpc_sender::RpcSender> sender_;
    CommitmentConfig commitment_config_;
    std::optional<std::chrono::milliseconds> initial_confirm_timeout_;
    ConfirmHooks hooks_;
};

//! The wire form of `transaction` in base58 or base64 text; any other encoding is refused.
[[nodiscard]] ClientResult<std::string> serialize_and_encode(
    const SerializableTransaction& transaction,
    zelora_transaction_status_client_types::UiTransactionEncoding encoding);

template <class T>
Task<ClientResult<T>> RpcClient::send(zelora_rpc_client_api::request::RpcRequest request,
                                      zelora_json::Value params) const {
    VELKOR_ASSERT(params.is_array() || params.is_null(),
                  "assertion failed: params.is_array() || params.is_null()");
    auto result = co_await sender_->send(request, std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()).with_request(request));
    auto value = zelora_json::read<T>(*result);
    if (!value) co_return std::unexpected(Error(std::move(value.error())).with_request(request));
    co_return std::move(*value);
}

}  // namespace zelora_rpc_client::nonblocking::rpc_client
