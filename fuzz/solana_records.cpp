// The replies the Solana client reads: the {"context", "value"} envelope, then the blockhash, the
// signature statuses with their failures, the account with its decoded data, the token amount, a
// balance or a boolean. Property: reading errors are short and valid UTF-8, and so are the texts
// of a failure; decoded account data stays within Solana's account size.

#include "fuzz/fuzz.hpp"
#include "solana-client/rpc_response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velkor_solana;
    using velkor_fuzz::read_checked;
    const auto result = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!result) return 0;
    const auto value = context_value(*result);
    if (!value) {
        velkor_fuzz::check_error_text(value.error().message);
        return 0;
    }
    const zelora_json::Value& inner = **value;
    read_checked<LatestBlockhash>(inner);
    if (const auto statuses = read_checked<std::vector<std::optional<TransactionStatus>>>(inner)) {
        for (const auto& status : *statuses) {
            if (status && status->err) {
                velkor_fuzz::check_error_text(status->err->display());
                velkor_fuzz::check_error_text(status->err->debug());
            }
        }
    }
    if (const auto account = read_checked<std::optional<Account>>(inner); account && *account) {
        VELKOR_ASSERT((*account)->data.size() <= kMaxAccountDataLen, "account data beyond the limit");
    }
    read_checked<TokenAmount>(inner);
    read_checked<uint64_t>(inner);
    read_checked<bool>(inner);
    return 0;
}
