#pragma once
// How a Zelora node's refusal of a transaction is read: the client error's debug text (its derived
// structural form, with node messages and simulation logs verbatim) is searched for a few marks,
// case-sensitive.

#include <string_view>

namespace velkor {

//! What a refused transaction's error says.
enum class SendFailure {
    AccountExists,     //!< the account the transaction creates is there already
    BlockhashExpired,  //!< "BlockhashNotFound" with an attempt left: sign again over a fresh blockhash
    AlreadyProcessed,  //!< "AlreadyProcessed": this very signed transaction has landed before
    Other,             //!< a failure
};

//! Which send rule reads the text.
enum class SendRule {
    //! The Zelora transaction helpers and the minting set-up: "already in use" or
    //! "AccountAlreadyInitialized" is an existing account; then an identical transaction already
    //! processed; then the blockhash.
    Transaction,
    //! The deposit-address initialisation: the blockhash; then only "already in use" as an existing
    //! account; then an identical transaction already processed.
    DepositAddress,
};

//! Sorts the debug text of a send error under `rule`; "BlockhashNotFound" counts only while
//! `retry_left`.
SendFailure sort_send_failure(std::string_view debug, SendRule rule, bool retry_left);

}  // namespace velkor
