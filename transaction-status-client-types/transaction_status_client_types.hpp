#pragma once
// What a node reports about transactions: signature statuses and their confirmation level, the
// transaction encodings a client may send in, and the records nested in a simulation result
// (return data and inner instructions). All are read from replies; only the encoding is written.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sdk/json/json.hpp"
#include "sdk/transaction-error/transaction_error.hpp"

namespace zelora_transaction_status_client_types {

using zelora_transaction_error::TransactionError;

//! How a transaction is encoded for the node.
enum class UiTransactionEncoding { Binary, Base64, Base58, Json, JsonParsed };

//! The wire text: "binary", "base64", "base58", "json", "jsonParsed".
std::string_view display(UiTransactionEncoding encoding);
//! The variant name: Binary, Base64, Base58, Json, JsonParsed.
std::string_view debug(UiTransactionEncoding encoding);
//! The JSON string of the wire text.
zelora_json::Value to_json(UiTransactionEncoding encoding);

//! How far the cluster has confirmed a transaction.
enum class TransactionConfirmationStatus { Processed, Confirmed, Finalized };

//! "processed", "confirmed", "finalized"
std::string_view display(TransactionConfirmationStatus status);
//! Processed, Confirmed, Finalized
std::string_view debug(TransactionConfirmationStatus status);

//! A transaction's outcome: success, or the error it failed with.
using TransactionResult = std::expected<void, TransactionError>;

//! One entry of a "getSignatureStatuses" reply.
struct TransactionStatus {
    uint64_t slot = 0;
    std::optional<uint64_t> confirmations;  //!< none once the transaction is rooted
    TransactionResult status;
    std::optional<TransactionError> err;  //!< the error the node reports beside the outcome
    std::optional<TransactionConfirmationStatus> confirmation_status;
};

//! The encoding of return data; only base64 exists.
enum class UiReturnDataEncoding { Base64 };

//! "base64"
std::string_view display(UiReturnDataEncoding encoding);
//! Base64
std::string_view debug(UiReturnDataEncoding encoding);

//! Data a program set as its return value; the text is never decoded here.
struct UiTransactionReturnData {
    std::string program_id;  //!< base58 id of the program that set the data
    std::pair<std::string, UiReturnDataEncoding> data;

    //! UiTransactionReturnData { program_id: "...", data: ("...", Base64) }
    [[nodiscard]] std::string debug() const;
};

struct UiCompiledInstruction {
    uint8_t program_id_index = 0;
    std::vector<uint8_t> accounts;  //!< indices into the transaction's account keys
    std::string data;
    std::optional<uint32_t> stack_height;

    [[nodiscard]] std::string debug() const;
};

struct ParsedInstruction {
    std::string program;        //!< program name
    std::string program_id;     //!< base58 program id
    zelora_json::Value parsed;  //!< held whole; a JSON null stays a null value
    std::optional<uint32_t> stack_height;

    [[nodiscard]] std::string debug() const;
};

struct UiPartiallyDecodedInstruction {
    std::string program_id;
    std::vector<std::string> accounts;  //!< base58 account keys
    std::string data;
    std::optional<uint32_t> stack_height;

    [[nodiscard]] std::string debug() const;
};

//! A parsed instruction or, failing that, a partially decoded one (no tag in the JSON).
struct UiParsedInstruction {
    std::variant<ParsedInstruction, UiPartiallyDecodedInstruction> form;

    //! Parsed(...) or PartiallyDecoded(...)
    [[nodiscard]] std::string debug() const;
};

//! A compiled instruction or, failing that, a parsed one (no tag in the JSON).
struct UiInstruction {
    std::variant<UiCompiledInstruction, UiParsedInstruction> form;

    //! Compiled(...) or Parsed(...)
    [[nodiscard]] std::string debug() const;
};

//! The instructions an outer instruction invoked.
struct UiInnerInstructions {
    uint8_t index = 0;  //!< position of the outer instruction in the transaction
    std::vector<UiInstruction> instructions;

    [[nodiscard]] std::string debug() const;
};

}  // namespace zelora_transaction_status_client_types

namespace zelora_json {

#define VELKOR_DECLARE_READ(T)                                                                           \
    template <>                                                                                          \
    struct Read<zelora_transaction_status_client_types::T> {                                             \
        [[nodiscard]] static ReadResult<zelora_transaction_status_client_types::T> from(const Value& v); \
    };

VELKOR_DECLARE_READ(TransactionConfirmationStatus)
VELKOR_DECLARE_READ(TransactionStatus)
VELKOR_DECLARE_READ(UiReturnDataEncoding)
VELKOR_DECLARE_READ(UiTransactionReturnData)
VELKOR_DECLARE_READ(UiCompiledInstruction)
VELKOR_DECLARE_READ(ParsedInstruction)
VELKOR_DECLARE_READ(UiPartiallyDecodedInstruction)
VELKOR_DECLARE_READ(UiParsedInstruction)
VELKOR_DECLARE_READ(UiInstruction)
VELKOR_DECLARE_READ(UiInnerInstructions)

#undef VELKOR_DECLARE_READ

}  // namespace zelora_json
