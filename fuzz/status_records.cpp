// "getSignatureStatuses" replies: the envelope around a list of optional TransactionStatus, with
// the chain's transaction and instruction errors in their JSON forms. Property: texts are valid
// UTF-8 and errors short.

#include "fuzz/fuzz.hpp"
#include "rpc-client-api/response.hpp"
#include "sdk/transaction-error/transaction_error.hpp"
#include "transaction-status-client-types/transaction_status_client_types.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zelora_transaction_status_client_types::TransactionStatus;
    const auto value = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!value) return 0;
    using StatusList =
        zelora_rpc_client_api::response::Response<std::vector<std::optional<TransactionStatus>>>;
    if (const auto statuses = velkor_fuzz::read_checked<StatusList>(*value)) {
        for (const auto& status : statuses->value) {
            if (status && !status->status) velkor_fuzz::check_text(status->status.error().debug());
            if (status && status->err) velkor_fuzz::check_text(status->err->display());
        }
    }
    if (const auto error = velkor_fuzz::read_checked<zelora_transaction_error::TransactionError>(*value)) {
        velkor_fuzz::check_text(error->display());
        velkor_fuzz::check_text(error->debug());
    }
    return 0;
}
