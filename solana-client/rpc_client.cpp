/*
 * Implements a Solana JSON-RPC client as coroutines. Each public call builds its params and hands
 * them to send(), which posts the envelope. send() turns transport failures, error objects, bad
 * statuses and unreadable replies into ClientError. The call then reads the typed result, often
 * from the "value" of a context reply, and reads that fail become Reply errors carrying the
 * redacted node URL. Sending with confirmation chains these calls: it sends, then polls the
 * signature's status and checks the blockhash at intervals. It stops when the commitment is
 * reached, the transaction fails, the blockhash expires, or the poll budget runs out.
 */
#include "solana-client/rpc_client.hpp"

#include <fmt/format.h>

#include "http-client/url.hpp"
#include "rpc-client/http_sender.hpp"
#include "rpc-client/nonblocking/spinner.hpp"
#include "runtime/duration.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/base64/base64.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace velkor_solana {

using zelora_json::Value;

namespace {

// Method names; a coroutine takes them as views (string literals there trip up g++ 12).
constexpr std::string_view kGetHealth = "getHealth";
constexpr std::string_view kGetBalance = "getBalance";
constexpr std::string_view kGetLatestBlockhash = "getLatestBlockhash";
constexpr std::string_view kIsBlockhashValid = "isBlockhashValid";
constexpr std::string_view kSendTransaction = "sendTransaction";
constexpr std::string_view kGetSignatureStatuses = "getSignatureStatuses";
constexpr std::string_view kGetAccountInfo = "getAccountInfo";
constexpr std::string_view kGetTokenAccountBalance = "getTokenAccountBalance";

// Public keys go into params as their display text, the base58 form.
Value key_text(const Pubkey& key) { return key.display(); }

// The "error" member of a reply; none when it is not a JSON-RPC error object.
std::optional<RpcErrorObject> read_error_object(const Value& error) {
    // An error object needs an integer code and a string message; anything less yields none, which
    // send() reports as a malformed error object.
    if (!error.is_object()) return std::nullopt;
    const auto code = error.find("code");
    const auto message = error.find("message");
    if (code == error.end() || message == error.end()) return std::nullopt;
    auto code_value = zelora_json::read_i64(*code);
    auto message_value = zelora_json::read_string(*message);
    if (!code_value || !message_value) return std::nullopt;

    RpcErrorObject out{.code = *code_value,
                       .message = std::move(*message_value),
                       .data = std::nullopt,
                       .simulation_error = std::nullopt,
                       .simulation_logs = {}};
    // A null data member counts as absent, while any other value is kept whole even when it is not
    // a simulation result.
    if (const auto data = error.find("data"); data != error.end() && !data->is_null()) {
        out.data = *data;
        // A failed preflight simulation carries the transaction error and the program logs.
        if (data->is_object()) {
            if (const auto err = data->find("err"); err != data->end() && !err->is_null()) {
                out.simulation_error = TransactionFailure::from_json(*err);
            }
            // Log entries that are not strings are skipped rather than failing the read.
            if (const auto logs = data->find("logs"); logs != data->end() && logs->is_array()) {
                for (const auto& line : *logs) {
                    if (line.is_string()) out.simulation_logs.push_back(line.get<std::string>());
                }
            }
        }
    }
    return out;
}

std::string encode_transaction(const Transaction& transaction, TransactionEncoding encoding) {
    const auto bytes = transaction.serialize();
    // Base58 is used only when asked for; every other encoding value sends base64.
    return encoding == TransactionEncoding::Base58 ? zelora_base58::encode(bytes)
                                                   : zelora_base64::encode(bytes);
}

std::string short_text(const Signature& signature) {
    const std::string text = signature.display();
    // Keeps spinner lines short: a text longer than 16 characters is shown as its first 16
    // followed by "...".
    return text.size() > 16 ? text.substr(0, 16) + "..." : text;
}

// The confirmation spinner, its line cleared however the operation ends.
class ConfirmSpinner {
  public:
    ConfirmSpinner() = default;
    ConfirmSpinner(const ConfirmSpinner&) = delete;
    ConfirmSpinner& operator=(const ConfirmSpinner&) = delete;
    // Clearing in the destructor covers every co_return and exception path of the confirm loop,
    // and deleting copies means only one object ever clears the line.
    ~ConfirmSpinner() { bar_.finish_and_clear(); }

    void set_message(std::string message) { bar_.set_message(std::move(message)); }

  private:
    zelora_rpc_client::spinner::ProgressBar bar_ = zelora_rpc_client::spinner::new_progress_bar();
};

std::string_view state_text(const std::optional<TransactionStatus>& status) {
    // Finalized is tested before Confirmed so the strongest satisfied level is named; a seen
    // status that meets neither is called processed.
    if (!status) return "not yet seen";
    if (status->satisfies(Commitment::Finalized)) return "finalized";
    if (status->satisfies(Commitment::Confirmed)) return "confirmed";
    return "processed";
}

}  // namespace

std::expected<RpcClient, ClientError> RpcClient::build(velkor_runtime::Executor executor, std::string url,
                                                       RpcClientOptions options, ConfirmOptions confirm) {
    velkor_http::ClientOptions http_options;
    http_options.request_timeout = options.request_timeout;
    // Every request body is JSON, so the header is set once for the whole HTTP client.
    http_options.default_headers = {{"Content-Type", "application/json"}};
    auto http = velkor_http::Client::build(std::move(executor), std::move(http_options));
    // A failed build of the HTTP client belongs to no RPC method, hence the empty request.
    if (!http) return std::unexpected(ClientError::http("", std::move(http.error())));
    // Zero limits are raised to one. For max_polls this ensures at least one status query runs and
    // keeps max_polls - 1 in the timeout text from wrapping; blockhash_check_every is raised
    // because the confirm loop takes a remainder by it.
    if (confirm.max_polls == 0) confirm.max_polls = 1;
    if (confirm.blockhash_check_every == 0) confirm.blockhash_check_every = 1;
    return RpcClient(std::move(*http), std::move(url), options, std::move(confirm));
}

// Request envelope: {"jsonrpc":"2.0","id":n,"method":"...","params":...}, keys in that order. The
// reply's "error" object wins over the HTTP status; a non-200 status without one is an HTTP error.
//
// Status 429 is retried by the Zelora transport's own loop
// (zelora_rpc_client::http_sender::post_with_rate_limit_retries), its debug lines under this
// client's logger. The last answer of a call that runs out of retries is read like any other.
RpcClient::Result<Value> RpcClient::send(std::string method, Value params) const {
    namespace http_sender = zelora_rpc_client::http_sender;
    Value request = Value::object();
    request["jsonrpc"] = "2.0";
    // Each request takes the next number from the counter, which is advanced atomically, so
    // concurrent calls get distinct ids.
    request["id"] = next_id_->fetch_add(1);
    request["method"] = method;
    request["params"] = std::move(params);
    const std::string body = zelora_json::dump(request);

    // The client's sleeper paces the rate-limit retries here as well as the confirmation polls.
    auto response = co_await http_sender::post_with_rate_limit_retries(http_, url_, body, {},
                                                                       confirm_.sleeper, kLogTarget);
    if (!response)
        co_return std::unexpected(ClientError::http(std::move(method), std::move(response.error())));

    auto reply = zelora_json::parse(response->body);
    // The body is parsed before the status is looked at, and an error object found in it wins, so
    // a non-200 answer carrying one is reported as Rpc rather than Http.
    if (reply && reply->is_object()) {
        if (const auto error = reply->find("error"); error != reply->end()) {
            auto object = read_error_object(*error);
            if (!object) {
                co_return std::unexpected(ClientError::reply(
                    std::move(method), response->url,
                    "malformed error object " + zelora_debug::excerpt(zelora_json::dump(*error))));
            }
            co_return std::unexpected(ClientError::rpc(std::move(method), std::move(*object)));
        }
    }
    // Only once an error object is ruled out does a non-200 status become an HTTP error; a 200
    // body must then be a JSON object with a "result" member.
    if (response->status != 200) {
        co_return std::unexpected(ClientError::http(
            std::move(method), velkor_http::Error::from_status(response->status, response->url)));
    }
    if (!reply) {
        co_return std::unexpected(
            ClientError::reply(std::move(method), response->url, "not JSON: " + reply.error().message));
    }
    if (!reply->is_object()) {
        co_return std::unexpected(ClientError::reply(
            std::move(method), response->url, zelora_json::invalid_type(*reply, "a JSON-RPC reply").message));
    }
    const auto result = reply->find("result");
    if (result == reply->end()) {
        co_return std::unexpected(ClientError::reply(std::move(method), response->url,
                                                     zelora_json::missing_field("result").message));
    }
    // A result that is present but null is returned as is, and the typed readers decide whether
    // null is allowed.
    co_return std::move(*result);
}

namespace {

// Reads `T` from `value`, a reply to `method`.
template <class T>
std::expected<T, ClientError> read_reply(std::string_view method, const std::string& url,
                                         const Value& value) {
    // A read failure carries the reader's message and the URL after redact_url.
    auto read = zelora_json::read<T>(value);
    if (!read)
        return std::unexpected(
            ClientError::reply(std::string(method), velkor_http::redact_url(url), read.error().message));
    return std::move(*read);
}

// Reads `T` from the "value" of a {"context":...,"value":...} reply.
template <class T>
std::expected<T, ClientError> read_context_value(std::string_view method, const std::string& url,
                                                 const Value& result) {
    // The {"context":...,"value":...} shape is unwrapped first; a reply without it becomes a Reply
    // error before T is read.
    auto value = context_value(result);
    if (!value)
        return std::unexpected(
            ClientError::reply(std::string(method), velkor_http::redact_url(url), value.error().message));
    return read_reply<T>(method, url, **value);
}

}  // namespace

RpcClient::Result<void> RpcClient::get_health() const {
    auto result = co_await send(std::string(kGetHealth), nullptr);
    if (!result) co_return std::unexpected(std::move(result.error()));
    // Only the type of the result is checked, so any string counts as healthy.
    auto text = read_reply<std::string>(kGetHealth, url_, *result);
    if (!text) co_return std::unexpected(std::move(text.error()));
    co_return std::expected<void, ClientError>{};
}

RpcClient::Result<uint64_t> RpcClient::get_balance(Pubkey address) const {
    // The params are [address, commitment], with the commitment built by commitment_json from the
    // client's options.
    Value params = Value::array({key_text(address), commitment_json(options_.commitment)});
    auto result = co_await send(std::string(kGetBalance), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return read_context_value<uint64_t>(kGetBalance, url_, *result);
}

RpcClient::Result<LatestBlockhash> RpcClient::get_latest_blockhash() const {
    // Uses the commitment from the client's options.
    co_return co_await get_latest_blockhash_with_commitment(options_.commitment);
}

RpcClient::Result<LatestBlockhash> RpcClient::get_latest_blockhash_with_commitment(
    Commitment commitment) const {
    Value params = Value::array({commitment_json(commitment)});
    auto result = co_await send(std::string(kGetLatestBlockhash), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return read_context_value<LatestBlockhash>(kGetLatestBlockhash, url_, *result);
}

RpcClient::Result<bool> RpcClient::is_blockhash_valid(Hash blockhash, Commitment commitment) const {
    Value params = Value::array({blockhash.display(), commitment_json(commitment)});
    auto result = co_await send(std::string(kIsBlockhashValid), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return read_context_value<bool>(kIsBlockhashValid, url_, *result);
}

RpcClient::Result<Signature> RpcClient::send_transaction_with_config(Transaction transaction,
                                                                     SendTransactionConfig config) const {
    // The transaction is encoded once, in the config's encoding or its default, and the config
    // object is sent as the second param.
    const std::string wire = encode_transaction(transaction, config.encoding_or_default());
    Value params = Value::array({wire, config.to_json()});
    auto result = co_await send(std::string(kSendTransaction), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    auto text = read_reply<std::string>(kSendTransaction, url_, *result);
    if (!text) co_return std::unexpected(std::move(text.error()));
    // The reply must be a string that parses as a signature; otherwise a Reply error quotes the
    // parse failure.
    auto returned = Signature::from_str(*text);
    if (!returned) {
        co_return std::unexpected(ClientError::reply(std::string(kSendTransaction),
                                                     velkor_http::redact_url(url_),
                                                     "invalid signature: " + returned.error().display()));
    }
    // A valid signature that differs from the transaction's own is refused, because the confirm
    // loop polls transaction.signature().
    if (*returned != transaction.signature()) {
        co_return std::unexpected(ClientError::signature_mismatch(transaction.signature(), *returned));
    }
    co_return *returned;
}

RpcClient::Result<std::vector<std::optional<TransactionStatus>>> RpcClient::get_signature_statuses(
    std::vector<Signature> signatures) const {
    Value texts = Value::array();
    for (const auto& signature : signatures) texts.push_back(signature.display());
    Value params = Value::array({std::move(texts)});
    auto result = co_await send(std::string(kGetSignatureStatuses), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    auto statuses = read_context_value<std::vector<std::optional<TransactionStatus>>>(kGetSignatureStatuses,
                                                                                      url_, *result);
    // One status per requested signature is required, so callers asking for a single signature can
    // read front() without another check.
    if (statuses && statuses->size() != signatures.size()) {
        co_return std::unexpected(ClientError::reply(
            std::string(kGetSignatureStatuses), velkor_http::redact_url(url_),
            fmt::format("{} statuses for {} signatures", statuses->size(), signatures.size())));
    }
    co_return statuses;
}

RpcClient::Result<SignatureOutcome> RpcClient::get_signature_status_with_commitment(
    Signature signature, Commitment commitment) const {
    // Wraps the batch call with a one-element list, and the batch call's size check guarantees
    // that front() exists.
    auto statuses = co_await get_signature_statuses(std::vector<Signature>(1, signature));
    if (!statuses) co_return std::unexpected(std::move(statuses.error()));
    const auto& status = statuses->front();
    // An unseen signature, or one below the requested commitment, gives the default outcome; only
    // a status at that commitment reports Failed or Succeeded.
    if (!status || !status->satisfies(commitment)) co_return SignatureOutcome{};
    if (status->err) co_return SignatureOutcome{.state = SignatureState::Failed, .failure = status->err};
    co_return SignatureOutcome{.state = SignatureState::Succeeded, .failure = std::nullopt};
}

RpcClient::Result<Signature> RpcClient::send_and_confirm_transaction_with_spinner(
    Transaction transaction) const {
    co_return co_await send_and_confirm_transaction_with_spinner_and_commitment(std::move(transaction),
                                                                                options_.commitment);
}

RpcClient::Result<Signature> RpcClient::send_and_confirm_transaction_with_spinner_and_commitment(
    Transaction transaction, Commitment commitment) const {
    // The signature and blockhash are copied before the transaction is moved into the send.
    const Signature signature = transaction.signature();
    const Hash blockhash = transaction.message().recent_blockhash;
    // The spinner is declared before the send, so its line is cleared on every return path,
    // including a failed send.
    ConfirmSpinner spinner;
    spinner.set_message(fmt::format("Sending transaction {}", short_text(signature)));

    SendTransactionConfig config;
    // Preflight simulation runs at the same commitment the confirmation waits for.
    config.preflight_commitment = commitment;
    auto sent = co_await send_transaction_with_config(std::move(transaction), config);
    if (!sent) co_return std::unexpected(std::move(sent.error()));

    std::optional<TransactionStatus> status;
    // Runs up to max_polls status queries. For example, with 10 polls and a check every 4, the
    // blockhash is asked about on polls 4 and 8, provided the signature is still unseen.
    for (uint32_t poll = 1; poll <= confirm_.max_polls; ++poll) {
        spinner.set_message(fmt::format("Waiting for confirmation of {}: {} [{}/{}]", short_text(signature),
                                        state_text(status), poll, confirm_.max_polls));
        // The first poll asks right after the send, each later one a poll interval after the last.
        if (poll > 1) co_await confirm_.sleeper(confirm_.poll_interval);
        // A failed status query is not the transaction's failure: the next poll asks again.
        if (auto statuses = co_await get_signature_statuses(std::vector<Signature>(1, signature)))
            status = statuses->front();
        if (status && status->satisfies(commitment)) {
            // When the transaction failed on chain, the typed error from the status becomes
            // TransactionFailed.
            if (status->err)
                co_return std::unexpected(ClientError::transaction_failed(signature, *status->err));
            // Success returns the transaction's own signature, which the send already matched to
            // the node's.
            co_return signature;
        }
        // Blockhash validity is asked only while the node has not seen the signature at all, so a
        // seen but unconfirmed transaction keeps polling.
        if (!status && poll % confirm_.blockhash_check_every == 0) {
            auto valid = co_await is_blockhash_valid(blockhash, Commitment::Processed);
            // A failed validity query counts as neither valid nor invalid, and polling goes on.
            if (valid && !*valid) {
                // It may have landed just before its blockhash expired.
                auto last = co_await get_signature_statuses(std::vector<Signature>(1, signature));
                // A status found here is judged on the next poll; if this query fails or finds
                // nothing, the wait ends as BlockhashExpired.
                if (last && last->front()) {
                    status = last->front();
                } else {
                    co_return std::unexpected(ClientError::blockhash_expired(signature));
                }
            }
        }
    }
    // The waited time counts max_polls - 1 intervals because the first poll does not sleep; 5
    // polls at 2 s apart report 8 s.
    co_return std::unexpected(ClientError::confirmation_timeout(
        signature, commitment,
        velkor_runtime::duration_debug(confirm_.poll_interval * (confirm_.max_polls - 1))));
}

RpcClient::Result<Account> RpcClient::get_account(Pubkey address) const {
    Value config = Value::object();
    // Asks for zstd-compressed base64 data and passes the commitment inside the config object,
    // using its display name.
    config["encoding"] = "base64+zstd";
    config["commitment"] = std::string(zelora_sdk::commitment_config::display(options_.commitment));
    Value params = Value::array({key_text(address), std::move(config)});
    auto result = co_await send(std::string(kGetAccountInfo), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    // Reads an optional account so that a null value parses instead of failing.
    auto account = read_context_value<std::optional<Account>>(kGetAccountInfo, url_, *result);
    if (!account) co_return std::unexpected(std::move(account.error()));
    // A null value means there is no account at the address, which is reported as AccountNotFound
    // rather than as a Reply error.
    if (!*account) co_return std::unexpected(ClientError::account_not_found(address));
    co_return std::move(**account);
}

RpcClient::Result<TokenAmount> RpcClient::get_token_account_balance(Pubkey token_account) const {
    // The params mirror get_balance: [account, commitment].
    Value params = Value::array({key_text(token_account), commitment_json(options_.commitment)});
    auto result = co_await send(std::string(kGetTokenAccountBalance), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return read_context_value<TokenAmount>(kGetTokenAccountBalance, url_, *result);
}

}  // namespace velkor_solana
