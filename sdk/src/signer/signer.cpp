/*
 * Gives SignerError its constructors and its two texts. Each error is a kind plus at most one
 * payload: nothing, a transaction error, a presigner error or a string. The private name table
 * feeds debug, and carries_text decides which kinds must hold a string. The public constructor and
 * with_text assert on carries_text, so each kind is built only with the payload its display and
 * debug later read. display writes the user-facing text, and debug writes the variant name with
 * its payload in parentheses.
 */
#include "sdk/src/signer/signer.hpp"

#include "sdk/base/stop.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_sdk::signer {
namespace {

// Returns the variant name exactly as written in Kind and serves as the head of debug output. A
// value outside the enum falls past the switch and gives an empty name.
std::string_view name(SignerError::Kind kind) {
    using K = SignerError::Kind;
    switch (kind) {
        case K::KeypairPubkeyMismatch:
            return "KeypairPubkeyMismatch";
        case K::NotEnoughSigners:
            return "NotEnoughSigners";
        case K::TransactionError:
            return "TransactionError";
        case K::Custom:
            return "Custom";
        case K::PresignerError:
            return "PresignerError";
        case K::Connection:
            return "Connection";
        case K::InvalidInput:
            return "InvalidInput";
        case K::NoDeviceFound:
            return "NoDeviceFound";
        case K::Protocol:
            return "Protocol";
        case K::UserCancel:
            return "UserCancel";
        case K::TooManySigners:
            return "TooManySigners";
    }
    return {};
}

// These five kinds have a string payload, and through the checked constructors they are the only
// kinds for which text() is non-null.
bool carries_text(SignerError::Kind kind) {
    using K = SignerError::Kind;
    return kind == K::Custom || kind == K::Connection || kind == K::InvalidInput || kind == K::Protocol ||
           kind == K::UserCancel;
}

}  // namespace

SignerError::SignerError(Kind kind) : kind_(kind) {
    // Rejects any kind that needs a string or an inner error, which is what lets display
    // dereference text() without a null check.
    VELKOR_ASSERT(!carries_text(kind) && kind != Kind::TransactionError && kind != Kind::PresignerError,
                  "SignerError variant needs its payload");
}

SignerError SignerError::transaction_error(zelora_transaction_error::TransactionError error) {
    return SignerError(Kind::TransactionError, std::move(error));
}

SignerError SignerError::presigner_error(presigner::PresignerError error) {
    return SignerError(Kind::PresignerError, error);
}

SignerError SignerError::with_text(Kind kind, std::string text) {
    VELKOR_ASSERT(carries_text(kind), "SignerError variant carries no text");
    return SignerError(kind, std::move(text));
}

std::string SignerError::display() const {
    switch (kind_) {
        case Kind::KeypairPubkeyMismatch:
            return "keypair-pubkey mismatch";
        case Kind::NotEnoughSigners:
            return "not enough signers";
        case Kind::TransactionError:
            return "transaction error";
        case Kind::Custom:
            // text() is dereferenced unchecked here because the constructors guarantee a string
            // for this kind.
            return "custom error: " + *text();
        case Kind::PresignerError:
            return "presigner error";
        case Kind::Connection:
            return "connection error: " + *text();
        case Kind::InvalidInput:
            return "invalid input: " + *text();
        case Kind::NoDeviceFound:
            return "no device found";
        case Kind::Protocol:
            // Protocol and UserCancel show their text bare, with no prefix, so "bad frame"
            // displays as bad frame.
            return *text();
        case Kind::UserCancel:
            return *text();
        case Kind::TooManySigners:
            return "too many signers";
    }
    return {};
}

std::string SignerError::debug() const {
    // The payload is tested in the order transaction error, presigner error, text, and only one
    // can match. For example, Custom holding boom gives Custom("boom"), with inner quotes escaped.
    if (const auto* e = transaction_error()) return zelora_debug::tuple(name(kind_), {e->debug()});
    if (const auto* e = presigner_error()) return zelora_debug::tuple(name(kind_), {presigner::debug(*e)});
    if (const auto* t = text()) return zelora_debug::tuple(name(kind_), {zelora_debug::quoted(*t)});
    return std::string(name(kind_));
}

}  // namespace zelora_sdk::signer
