/*
 * Sorts a refused transaction's debug text by substring marks, in an order set by the send rule.
 * The three shared marks are found once, then each rule returns the first one its order reaches.
 */
#include "tools/velkor/rules/send_failure.hpp"

namespace velkor {

SendFailure sort_send_failure(std::string_view debug, SendRule rule, bool retry_left) {
    // An expired blockhash counts only while an attempt is left; with none, the same text falls
    // through to AlreadyProcessed or Other.
    const bool expired = retry_left && debug.contains("BlockhashNotFound");
    const bool in_use = debug.contains("already in use");
    const bool processed = debug.contains("AlreadyProcessed");
    // The deposit-address rule tests the blockhash first and ignores "AccountAlreadyInitialized".
    // For example, text with both "BlockhashNotFound" and "already in use" gives BlockhashExpired
    // with a retry left and AccountExists without one.
    if (rule == SendRule::DepositAddress) {
        if (expired) return SendFailure::BlockhashExpired;
        if (in_use) return SendFailure::AccountExists;
        return processed ? SendFailure::AlreadyProcessed : SendFailure::Other;
    }
    // The Transaction rule's order is an existing account, then AlreadyProcessed, then the
    // blockhash.
    if (in_use || debug.contains("AccountAlreadyInitialized")) return SendFailure::AccountExists;
    if (processed) return SendFailure::AlreadyProcessed;
    return expired ? SendFailure::BlockhashExpired : SendFailure::Other;
}

}  // namespace velkor
