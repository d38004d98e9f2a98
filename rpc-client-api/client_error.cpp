#include "rpc-client-api/client_error.hpp"

#include "sdk/debug-text/debug_text.hpp"

namespace zelora_rpc_client_api::client_error {
namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace

std::string ErrorKind::display() const {
    return std::visit(Overloaded{
                          [](const IoError& e) { return e.display_text; },
                          [](const HttpError& e) { return e.display_text; },
                          [](const MiddlewareError& e) { return "Middleware: " + e.display_text; },
                          [](const RpcError& e) { return e.display(); },
                          [](const zelora_json::ReadError& e) { return e.message; },
                          [](const SignerError& e) { return e.display(); },
                          [](const TransactionError& e) { return e.display(); },
                          [](const Custom& e) { return "Custom: " + e.text; },
                      },
                      value_);
}

std::string ErrorKind::debug() const {
    using zelora_debug::tuple;
    return std::visit(Overloaded{
                          [](const IoError& e) { return tuple("Io", {e.debug_text}); },
                          [](const HttpError& e) { return tuple("Http", {e.debug_text}); },
                          [](const MiddlewareError& e) { return tuple("Middleware", {e.debug_text}); },
                          [](const RpcError& e) { return tuple("RpcError", {e.debug()}); },
                          [](const zelora_json::ReadError& e) {
                              return tuple("Json",
                                           {zelora_debug::record(
                                               "ReadError", {{"message", zelora_debug::quoted(e.message)}})});
                          },
                          [](const SignerError& e) { return tuple("SigningError", {e.debug()}); },
                          [](const TransactionError& e) { return tuple("TransactionError", {e.debug()}); },
                          [](const Custom& e) { return tuple("Custom", {zelora_debug::quoted(e.text)}); },
                      },
                      value_);
}

std::vector<Cause> ErrorKind::causes() const {
    if (const auto* io = get_if<IoError>()) return io->causes;
    if (const auto* http = get_if<HttpError>()) return http->causes;
    if (const auto* signer = get_if<SignerError>()) {
        if (const auto* inner = signer->transaction_error()) return {{inner->display(), inner->debug()}};
        if (const auto* inner = signer->presigner_error()) {
            return {{zelora_sdk::signer::presigner::display(*inner),
                     zelora_sdk::signer::presigner::debug(*inner)}};
        }
    }
    return {};
}

Error Error::account_not_found(const zelora_pubkey::Pubkey& address) {
    Error error(RpcError(RpcError::ForUser{"AccountNotFound: pubkey=" + address.display()}));
    error.missing_account_ = address;
    return error;
}

std::string Error::debug() const {
    const auto request = request_ ? std::optional(request_->debug()) : std::nullopt;
    return zelora_debug::record("Error",
                                {{"request", zelora_debug::option(request)}, {"kind", kind_.debug()}});
}

std::vector<Cause> Error::causes() const {
    std::vector<Cause> chain{{kind_.display(), kind_.debug()}};
    for (auto& cause : kind_.causes()) chain.push_back(std::move(cause));
    return chain;
}

}  // namespace zelora_rpc_client_api::client_error
