/*
 * Asynchronous client for a node's JSON-RPC interface. Each call builds a JSON params array, sends
 * it through the owned sender and unwraps the typed reply into a ClientResult that holds either
 * the value or an Error. Short methods fill in the client's default commitment and hand off to
 * their *_with_commitment or *_with_config variants. Sending a transaction serializes and encodes
 * it, submits it, and checks the signature the node returns against the transaction's own.
 * Confirmation then polls getSignatureStatuses and isBlockhashValid, sleeping through pause() and
 * timing through now(), and both of these can be replaced by hooks.
 */
#include "rpc-client/nonblocking/rpc_client.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "runtime/log.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/base64/base64.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_rpc_client::nonblocking::rpc_client {

namespace {

using zelora_account_decoder_client_types::UiAccount;
using zelora_account_decoder_client_types::UiAccountEncoding;
using zelora_cross_chain_core_primitives::rpc::request::BlsMerkleProofResponse;
using zelora_cross_chain_core_primitives::rpc::request::CrossChainResponse;
using zelora_cross_chain_core_primitives::rpc::request::GetBlsMerkleRootSignaturesResponse;
using zelora_cross_chain_core_primitives::rpc::request::GetCrossChainSignaturesResponse;
using zelora_json::Value;
using zelora_rpc_client_api::client_error::ErrorKind;
using zelora_rpc_client_api::config::RpcAccountInfoConfig;
using zelora_rpc_client_api::config::RpcRequestAirdropConfig;
using zelora_rpc_client_api::config::RpcSendTransactionConfig;
using zelora_rpc_client_api::request::RpcError;
using zelora_rpc_client_api::request::RpcRequest;
using zelora_rpc_client_api::request::RpcResponseErrorData;
using zelora_rpc_client_api::response::Response;
using zelora_rpc_client_api::response::RpcBlockhash;
using zelora_sdk::commitment_config::Commitment;
using zelora_signature::Signature;
using zelora_transaction_status_client_types::TransactionConfirmationStatus;
using zelora_transaction_status_client_types::TransactionStatus;
using zelora_transaction_status_client_types::UiTransactionEncoding;

// A JSON array of the arguments, in order. (Built by a plain call: g++ 12 miscompiles
// initializer lists inside co_await expressions.)
template <class... Args>
Value json_array(Args&&... args) {
    // Each argument is converted to a Value and appended in order by the fold expression; calling
    // it with no arguments gives an empty array.
    Value out = Value::array();
    (out.push_back(Value(std::forward<Args>(args))), ...);
    return out;
}

// A ForUser error carries text meant to be shown to the user as it stands, so callers wrap whole
// sentences here rather than codes.
Error for_user(std::string text) { return Error(RpcError(RpcError::ForUser{std::move(text)})); }

// The params list holds a single element, the commitment's JSON form, e.g. [ <commitment> ].
Value commitment_param(CommitmentConfig commitment) {
    return json_array(zelora_rpc_client_api::config::to_json(commitment));
}

// Whether a status has reached `commitment`. A node that reports the confirmation level is taken
// at its word; one that only counts confirmations is judged by the count (none once rooted).
bool satisfies(const TransactionStatus& status, CommitmentConfig commitment) {
    // Processed is met by any status the node reports. For Confirmed without a reported level: 1
    // confirmation gives false, 2 gives true, and no count (rooted) gives true. Finalized is met
    // only when the count is absent.
    switch (commitment.commitment) {
        case Commitment::Processed:
            return true;
        case Commitment::Confirmed:
            if (status.confirmation_status)
                return *status.confirmation_status != TransactionConfirmationStatus::Processed;
            return !status.confirmations || *status.confirmations > 1;
        case Commitment::Finalized:
            return !status.confirmations.has_value();
    }
    // Reached only for a commitment value outside the cases above, which is treated as not yet
    // reached.
    return false;
}

using StatusList = Response<std::vector<std::optional<TransactionStatus>>>;

// The error is tagged with the request so the caller can tell which call broke the protocol.
Error empty_status_list() {
    return Error(RpcError(RpcError::RpcRequestError{"getSignatureStatuses returned an empty status list"}))
        .with_request(RpcRequest::GetSignatureStatuses);
}

// The nesting is deliberate: the outer array is the params list and the inner one is the list of
// signatures, giving [[sig]].
Value signature_list_param(const Signature& signature) { return json_array(json_array(signature.display())); }

// The node's status of `signature`, none while it has not seen it; a reply without a status in its
// list is an error.
Task<ClientResult<std::optional<TransactionStatus>>> first_signature_status(const RpcClient& client,
                                                                            Signature signature) {
    auto response =
        co_await client.send<StatusList>(RpcRequest::GetSignatureStatuses, signature_list_param(signature));
    // Transport and node errors pass through unchanged.
    if (!response) co_return std::unexpected(std::move(response.error()));
    // Only one signature was asked for, so an empty list breaks the protocol; an unseen signature
    // arrives instead as a null first entry.
    if (response->value.empty()) co_return std::unexpected(empty_status_list());
    // Only the first entry matters, since the request named a single signature.
    co_return std::move(response->value.front());
}

// The node's refusal of a send, for the operator running with debug logging: code and message,
// then the numbered log lines of a failed preflight and an empty line.
void log_send_failure(const Error& error) {
    // Any error that is not a node's JSON-RPC response (transport, parse, custom) is not logged at
    // all.
    const auto* rpc = error.kind().get_if<RpcError>();
    if (rpc == nullptr) return;
    const auto* response = rpc->get_if<RpcError::RpcResponseError>();
    if (response == nullptr) return;
    // When no logger is returned for the debug level, nothing below is formatted.
    const auto log = velkor_runtime::logger_for(kLogTarget, spdlog::level::debug);
    if (!log) return;
    log->debug("{} {}", response->code, response->message);
    const auto* preflight = response->data.get_if<RpcResponseErrorData::SendTransactionPreflightFailure>();
    if (preflight == nullptr || !preflight->result.logs) return;
    size_t number = 0;
    // Lines are numbered from 1 and right-aligned to width 3, e.g. "  1: ...", " 12: ...".
    for (const std::string& line : *preflight->result.logs) log->debug("{:>3}: {}", ++number, line);
    log->debug("");
}

}  // namespace

// Every request goes through sender_, so a null sender is rejected at construction; the hooks may
// be left empty, and the runtime defaults are used then.
RpcClient::RpcClient(std::unique_ptr<rpc_sender::RpcSender> sender, CommitmentConfig commitment,
                     std::optional<std::chrono::milliseconds> initial_confirm_timeout, ConfirmHooks hooks)
    : sender_(std::move(sender)),
      commitment_config_(commitment),
      initial_confirm_timeout_(initial_confirm_timeout),
      hooks_(std::move(hooks)) {
    VELKOR_ASSERT(sender_ != nullptr, "an RPC client needs a sender");
}

// A sleeper hook, when set, fully replaces the runtime sleep; its bool result is passed back
// unchanged.
Task<bool> RpcClient::pause(std::chrono::milliseconds duration) const {
    if (hooks_.sleeper) co_return co_await hooks_.sleeper(duration);
    co_return co_await velkor_runtime::sleep_for(duration);
}

// The confirmation timeouts read time only through here, so a clock hook lets them be driven
// without real waiting.
std::chrono::steady_clock::time_point RpcClient::now() const {
    return hooks_.clock ? hooks_.clock() : std::chrono::steady_clock::now();
}

// The reply is read as text only to prove that the call succeeded; its content is dropped. The
// params are an empty Value.
Task<ClientResult<void>> RpcClient::get_health() const {
    auto text = co_await send<std::string>(RpcRequest::GetHealth, Value());
    if (!text) co_return std::unexpected(std::move(text.error()));
    co_return ClientResult<void>{};
}

// Uses the commitment the client was built with.
Task<ClientResult<zelora_sdk::epoch_info::EpochInfo>> RpcClient::get_epoch_info() const {
    co_return co_await get_epoch_info_with_commitment(commitment_config_);
}

Task<ClientResult<zelora_sdk::epoch_info::EpochInfo>> RpcClient::get_epoch_info_with_commitment(
    CommitmentConfig commitment) const {
    co_return co_await send<zelora_sdk::epoch_info::EpochInfo>(RpcRequest::GetEpochInfo,
                                                               commitment_param(commitment));
}

// Drops the response context and keeps only the balance.
Task<ClientResult<uint64_t>> RpcClient::get_balance(zelora_pubkey::Pubkey pubkey) const {
    auto response = co_await get_balance_with_commitment(pubkey, commitment_config_);
    if (!response) co_return std::unexpected(std::move(response.error()));
    co_return response->value;
}

Task<ClientResult<Response<uint64_t>>> RpcClient::get_balance_with_commitment(
    zelora_pubkey::Pubkey pubkey, CommitmentConfig commitment) const {
    co_return co_await send<Response<uint64_t>>(
        RpcRequest::GetBalance,
        json_array(pubkey.display(), zelora_rpc_client_api::config::to_json(commitment)));
}

// A successful reply whose value is null becomes an account_not_found error, so callers of this
// method never see an empty account.
Task<ClientResult<zelora_account::Account>> RpcClient::get_account(zelora_pubkey::Pubkey pubkey) const {
    auto response = co_await get_account_with_commitment(pubkey, commitment_config_);
    if (!response) co_return std::unexpected(std::move(response.error()));
    if (!response->value) co_return std::unexpected(Error::account_not_found(pubkey));
    co_return std::move(*response->value);
}

Task<ClientResult<Response<std::optional<zelora_account::Account>>>> RpcClient::get_account_with_commitment(
    zelora_pubkey::Pubkey pubkey, CommitmentConfig commitment) const {
    // Base64Zstd is always requested here; callers who need another encoding go through
    // get_account_with_config.
    RpcAccountInfoConfig config;
    config.encoding = UiAccountEncoding::Base64Zstd;
    config.commitment = commitment;
    co_return co_await get_account_with_config(pubkey, std::move(config));
}

Task<ClientResult<Response<std::optional<zelora_account::Account>>>> RpcClient::get_account_with_config(
    zelora_pubkey::Pubkey pubkey, RpcAccountInfoConfig config) const {
    const std::string key = pubkey.display();
    // The reply is read as a raw Value first so that a null reply can be told apart before the
    // typed parse.
    auto reply = co_await send<Value>(RpcRequest::GetAccountInfo,
                                      json_array(key, zelora_rpc_client_api::config::to_json(config)));
    // Any failure of the request is turned into a user-facing text that holds the key and the
    // original error's text; the original error kind is not kept.
    if (!reply) {
        co_return std::unexpected(
            for_user(fmt::format("AccountNotFound: pubkey={}: {}", key, reply.error().display())));
    }
    // A null reply gets the same not-found error as get_account gives.
    if (reply->is_null()) co_return std::unexpected(Error::account_not_found(pubkey));
    auto response = zelora_json::read<Response<std::optional<UiAccount>>>(*reply);
    // A reply that does not have the expected shape becomes an Error built from the parse failure.
    if (!response) co_return std::unexpected(Error(std::move(response.error())));
    // Formatting of the account is skipped unless trace logging is on for this target.
    if (const auto log = velkor_runtime::logger_for(kLogTarget, spdlog::level::trace)) {
        const std::optional<std::string> account =
            response->value ? std::optional<std::string>(response->value->debug()) : std::nullopt;
        log->trace("Response account {} {}", pubkey.debug(), zelora_debug::option(account));
    }
    // The context is moved over as it stands; the value stays empty unless the node returned an
    // account, whose decode() result is then stored.
    Response<std::optional<zelora_account::Account>> out{std::move(response->context), std::nullopt};
    if (response->value) out.value = response->value->decode();
    co_return out;
}

// Errors from get_account, not-found included, reach the caller unchanged.
Task<ClientResult<std::vector<uint8_t>>> RpcClient::get_account_data(zelora_pubkey::Pubkey pubkey) const {
    auto account = co_await get_account(pubkey);
    if (!account) co_return std::unexpected(std::move(account.error()));
    co_return std::move(account->data);
}

Task<ClientResult<Signature>> RpcClient::request_airdrop(zelora_pubkey::Pubkey pubkey,
                                                         uint64_t lamports) const {
    // The client's default commitment is set here; the config method falls back to finalized only
    // when none is given.
    RpcRequestAirdropConfig config;
    config.commitment = commitment_config_;
    co_return co_await request_airdrop_with_config(pubkey, lamports, std::move(config));
}

Task<ClientResult<Signature>> RpcClient::request_airdrop_with_config(zelora_pubkey::Pubkey pubkey,
                                                                     uint64_t lamports,
                                                                     RpcRequestAirdropConfig config) const {
    if (!config.commitment) config.commitment = CommitmentConfig::finalized();
    // The lamport amount goes into the params as a JSON number, between the key and the config.
    auto text = co_await send<std::string>(
        RpcRequest::RequestAirdrop,
        json_array(pubkey.display(), lamports, zelora_rpc_client_api::config::to_json(config)));
    // The node's refusal, a reply that is not a text and a text that is not a signature all read
    // the same to the user: the faucet would not pay out.
    if (text) {
        // A text that does not parse as a signature falls through to the same error as a failed
        // request.
        if (auto signature = Signature::from_str(*text)) co_return *signature;
    }
    co_return std::unexpected(
        for_user("airdrop request failed. This can happen when the rate limit is reached."));
}

Task<ClientResult<std::pair<zelora_hash::Hash, uint64_t>>> RpcClient::get_latest_blockhash_with_commitment(
    CommitmentConfig commitment) const {
    auto response =
        co_await send<Response<RpcBlockhash>>(RpcRequest::GetLatestBlockhash, commitment_param(commitment));
    if (!response) co_return std::unexpected(std::move(response.error()));
    // The blockhash comes back as text and must parse as a Hash; the height is returned next to it
    // unchanged.
    auto hash = zelora_hash::Hash::from_str(response->value.blockhash);
    if (!hash) {
        // A malformed hash is reported as a ParseError tagged with the request that produced it.
        co_return std::unexpected(
            Error(RpcError(RpcError::ParseError{"Hash"})).with_request(RpcRequest::GetLatestBlockhash));
    }
    co_return std::pair{*hash, response->value.last_valid_block_height};
}

Task<ClientResult<bool>> RpcClient::is_blockhash_valid(zelora_hash::Hash blockhash,
                                                       CommitmentConfig commitment) const {
    // Params are [blockhash, commitment]; only the boolean is returned and the context is dropped.
    auto response = co_await send<Response<bool>>(
        RpcRequest::IsBlockhashValid,
        json_array(blockhash.display(), zelora_rpc_client_api::config::to_json(commitment)));
    if (!response) co_return std::unexpected(std::move(response.error()));
    co_return response->value;
}

namespace {

// The value of a cross-chain reply's envelope; the context is of no use to callers.
template <class T>
Task<ClientResult<T>> cross_chain_call(const RpcClient& client, RpcRequest request, Value params) {
    // Errors pass through; on success only the value is moved out.
    auto response = co_await client.send<Response<T>>(request, std::move(params));
    if (!response) co_return std::unexpected(std::move(response.error()));
    co_return std::move(response->value);
}

}  // namespace

Task<ClientResult<CrossChainResponse>> RpcClient::submit_cross_chain_deposit(
    uint32_t chain_id, std::string source_signature, zelora_pubkey::Pubkey user, std::string origin_mint,
    zelora_cross_chain_primitives::types::u256::U256 amount) const {
    // Numbers are sent as decimal strings, e.g. chain_id 5 becomes "5" and epoch 12 becomes "12";
    // the amount is sent in its display form.
    co_return co_await cross_chain_call<CrossChainResponse>(
        *this, RpcRequest::SubmitCrossChainDeposit,
        json_array(std::to_string(chain_id), std::move(source_signature), user.display(),
                   std::move(origin_mint), amount.display()));
}

Task<ClientResult<CrossChainResponse>> RpcClient::submit_cross_chain_complete_withdrawal(
    uint32_t chain_id, std::string source_signature, zelora_pubkey::Pubkey user, std::string nonce,
    std::string mint) const {
    co_return co_await cross_chain_call<CrossChainResponse>(
        *this, RpcRequest::SubmitCrossChainCompleteWithdrawal,
        json_array(std::to_string(chain_id), std::move(source_signature), user.display(), std::move(nonce),
                   std::move(mint)));
}

Task<ClientResult<GetCrossChainSignaturesResponse>> RpcClient::get_cross_chain_withdrawal_signatures(
    zelora_pubkey::Pubkey withdrawal_request, uint64_t epoch) const {
    co_return co_await cross_chain_call<GetCrossChainSignaturesResponse>(
        *this, RpcRequest::GetCrossChainWithdrawalSignatures,
        json_array(withdrawal_request.display(), std::to_string(epoch)));
}

Task<ClientResult<GetBlsMerkleRootSignaturesResponse>> RpcClient::get_bls_merkle_root_signatures(
    uint64_t epoch) const {
    co_return co_await cross_chain_call<GetBlsMerkleRootSignaturesResponse>(
        *this, RpcRequest::GetBlsMerkleRootSignatures, json_array(std::to_string(epoch)));
}

Task<ClientResult<BlsMerkleProofResponse>> RpcClient::get_bls_merkle_proof(
    zelora_program::bls::bls_pubkey::BlsPubkey bls_pubkey) const {
    co_return co_await cross_chain_call<BlsMerkleProofResponse>(*this, RpcRequest::GetBlsMerkleProof,
                                                                json_array(bls_pubkey.display()));
}

// Serialization failures become a Custom error that holds the serializer's message.
ClientResult<std::string> serialize_and_encode(const SerializableTransaction& transaction,
                                               UiTransactionEncoding encoding) {
    auto bytes = transaction.serialize();
    if (!bytes)
        return std::unexpected(
            Error(ErrorKind::Custom{fmt::format("Serialization failed: {}", bytes.error())}));
    switch (encoding) {
        case UiTransactionEncoding::Base58:
            return zelora_base58::encode(*bytes);
        case UiTransactionEncoding::Base64:
            return zelora_base64::encode(*bytes);
        // Only Base58 and Base64 are accepted; any other encoding is rejected with a message that
        // names it.
        default:
            return std::unexpected(Error(
                ErrorKind::Custom{fmt::format("unsupported encoding: {}. Supported encodings: base58, base64",
                                              zelora_transaction_status_client_types::display(encoding))}));
    }
}

Task<ClientResult<Signature>> RpcClient::send_transaction_with_config(SerializableTransaction transaction,
                                                                      RpcSendTransactionConfig config) const {
    // Only fields the caller left empty are filled: Base64 encoding and a Finalized preflight
    // commitment.
    if (!config.encoding) config.encoding = UiTransactionEncoding::Base64;
    if (!config.preflight_commitment) config.preflight_commitment = Commitment::Finalized;
    // Encoding happens before any request, so a failure here means nothing was sent to the node.
    auto encoded = serialize_and_encode(transaction, *config.encoding);
    if (!encoded) co_return std::unexpected(std::move(encoded.error()));

    auto text = co_await send<std::string>(
        RpcRequest::SendTransaction,
        json_array(std::move(*encoded), zelora_rpc_client_api::config::to_json(config)));
    if (!text) {
        // The node's refusal is logged before it is returned unchanged.
        log_send_failure(text.error());
        co_return std::unexpected(std::move(text.error()));
    }
    // A text that is not a signature is a ParseError carrying the parser's message.
    auto returned = Signature::from_str(*text);
    if (!returned)
        co_return std::unexpected(Error(RpcError(RpcError::ParseError{returned.error().display()})));

    // The node has already accepted the transaction at this point, so the errors below do not mean
    // it was refused.
    const auto typed = transaction.get_typed_signature();
    if (!typed) {
        co_return std::unexpected(Error(RpcError(
            RpcError::RpcRequestError{"transaction has no signature to compare the node's answer with"})));
    }
    const Signature own = typed->get_signature();
    // The node must echo the transaction's own signature; any other value is reported with both
    // signatures shown.
    if (*returned != own) {
        co_return std::unexpected(Error(RpcError(RpcError::RpcRequestError{fmt::format(
            "RPC node returned mismatched signature {}, expected {}", returned->display(), own.display())})));
    }
    co_return own;
}

Task<ClientResult<SignatureStatus>> RpcClient::get_signature_status_with_commitment(
    Signature signature, CommitmentConfig commitment) const {
    // An empty SignatureStatus means not seen or not yet at the level; a filled one holds the
    // transaction's outcome, which may itself be a failure.
    auto status = co_await first_signature_status(*this, signature);
    if (!status) co_return std::unexpected(std::move(status.error()));
    const std::optional<TransactionStatus>& first = *status;
    if (!first || !satisfies(*first, commitment)) co_return SignatureStatus{};
    co_return SignatureStatus{first->status};
}

Task<ClientResult<uint64_t>> RpcClient::get_num_blocks_since_signature_confirmation(
    Signature signature) const {
    // Unlike the status query, an unseen signature is an error here, tagged with the request.
    auto status = co_await first_signature_status(*this, signature);
    if (!status) co_return std::unexpected(std::move(status.error()));
    const std::optional<TransactionStatus>& first = *status;
    if (!first) {
        co_return std::unexpected(
            Error(ErrorKind::Custom{"signature not found"}).with_request(RpcRequest::GetSignatureStatuses));
    }
    // No count means the node has rooted the transaction, which is reported as
    // kFinalizedConfirmations.
    co_return first->confirmations.value_or(kFinalizedConfirmations);
}

// Two phases: first wait for the transaction to exist at all (while its blockhash can still land
// it), then for the requested level, at most 60 seconds.
Task<ClientResult<void>> RpcClient::confirm_transaction_with_spinner(Signature signature,
                                                                     zelora_hash::Hash recent_blockhash,
                                                                     CommitmentConfig commitment) const {
    // The target is shown only in the progress text: kFinalizedConfirmations for finalized,
    // otherwise 1.
    const uint64_t desired = commitment.is_finalized() ? kFinalizedConfirmations : 1;
    uint64_t confirmations = 0;
    const std::string shown = signature.display();
    // A progress_bar hook, when set, provides the bar; otherwise a spinner is made.
    auto progress = hooks_.progress_bar ? hooks_.progress_bar() : spinner::new_progress_bar();
    progress.set_message(fmt::format("[{}/{}] Finalizing transaction {}", confirmations, desired, shown));

    // With no timeout set it is zero, so the first phase ends as soon as the blockhash is seen as
    // invalid.
    const auto initial_timeout = initial_confirm_timeout_.value_or(std::chrono::milliseconds(0));
    const auto first_start = now();
    SignatureStatus status;
    for (;;) {
        // The first phase asks only whether the transaction exists at all, so it polls at
        // processed whatever level was requested.
        auto polled = co_await get_signature_status_with_commitment(signature, CommitmentConfig::processed());
        if (!polled) co_return std::unexpected(std::move(polled.error()));
        if (*polled) {
            status = std::move(*polled);
            break;
        }
        auto valid = co_await is_blockhash_valid(recent_blockhash, CommitmentConfig::processed());
        if (!valid) co_return std::unexpected(std::move(valid.error()));
        // Polling continues while the blockhash is valid, however long that is; once it is
        // invalid, it continues until the initial timeout has passed. E.g. with 5 s, a blockhash
        // that expires at 2 s means polling until 5 s.
        if (!*valid && now() - first_start >= initial_timeout) break;
        co_await pause(kConfirmPollInterval);
    }
    // An empty status means the loop gave up without the node ever reporting the signature.
    if (!status) {
        co_return std::unexpected(for_user(
            "unable to confirm transaction. This can happen in situations such as transaction expiration and "
            "insufficient fee-payer funds"));
    }
    // The transaction landed but failed, so its own error is returned and the second phase is
    // skipped.
    if (!status->has_value()) co_return std::unexpected(Error(status->error()));

    // The second phase's time limit is counted from here, not from the first phase's start.
    const auto level_start = now();
    for (;;) {
        auto polled = co_await get_signature_status_with_commitment(signature, commitment);
        if (!polled) co_return std::unexpected(std::move(polled.error()));
        if (*polled) {
            progress.set_message("Transaction confirmed");
            progress.finish_and_clear();
            co_return ClientResult<void>{};
        }
        // The shown count is one ahead of the last known count but capped at the target, e.g.
        // confirmations 0 and desired 1 give [1/1].
        progress.set_message(fmt::format("[{}/{}] Finalizing transaction {}",
                                         std::min(confirmations + 1, desired), desired, shown));
        co_await pause(kConfirmPollInterval);
        // A failed count lookup is ignored and the previous count is kept for the next message.
        if (auto count = co_await get_num_blocks_since_signature_confirmation(signature))
            confirmations = *count;
        // The elapsed time is cut down to whole seconds before it is compared with the limit.
        if (std::chrono::duration_cast<std::chrono::seconds>(now() - level_start) >= kConfirmLevelLimit) {
            co_return std::unexpected(for_user(
                "transaction not finalized. This can happen when a transaction lands in an abandoned fork. "
                "Please retry."));
        }
    }
}

Task<ClientResult<Signature>> RpcClient::send_and_confirm_transaction_with_spinner(
    SerializableTransaction transaction) const {
    RpcSendTransactionConfig config;
    // The preflight check uses the client's default commitment, the same level that confirmation
    // then waits for.
    config.preflight_commitment = commitment_config_.commitment;
    co_return co_await send_and_confirm_transaction_with_spinner_and_config(transaction, commitment_config_,
                                                                            std::move(config));
}

Task<ClientResult<Signature>> RpcClient::send_and_confirm_transaction_with_spinner_and_config(
    SerializableTransaction transaction, CommitmentConfig commitment, RpcSendTransactionConfig config) const {
    zelora_hash::Hash blockhash = transaction.get_recent_blockhash();
    // For a durable-nonce transaction, the latest processed blockhash replaces the transaction's
    // own for the validity checks made during confirmation.
    if (transaction.uses_durable_nonce()) {
        auto latest = co_await get_latest_blockhash_with_commitment(CommitmentConfig::processed());
        if (!latest) co_return std::unexpected(std::move(latest.error()));
        blockhash = latest->first;
    }
    // The original transaction is sent; only the blockhash used for confirmation was replaced.
    auto signature = co_await send_transaction_with_config(transaction, std::move(config));
    if (!signature) co_return std::unexpected(std::move(signature.error()));
    // Confirmation uses the signature checked in send_transaction_with_config, so a mismatched
    // node answer never reaches this point.
    auto confirmed = co_await confirm_transaction_with_spinner(*signature, blockhash, commitment);
    if (!confirmed) co_return std::unexpected(std::move(confirmed.error()));
    co_return *signature;
}

}  // namespace zelora_rpc_client::nonblocking::rpc_client
