/*
 * Gives the transaction status client types their text forms and JSON readers. Unit enums map to
 * wire text and debug names through parallel tables indexed by the enum's value. display, to_json
 * and the enum readers all rely on those tables, so a table's order binds both directions. The
 * debug methods compose zelora_debug records, lists and tuples, nesting an instruction's debug
 * inside its wrapper's. Struct readers hand read_record a field table and a callback that fills
 * the member for each field's position, while untagged variants are tried in a fixed order and the
 * first that reads wins.
 */
#include "transaction-status-client-types/transaction_status_client_types.hpp"

#include <fmt/format.h>

#include "sdk/debug-text/debug_text.hpp"

namespace zelora_transaction_status_client_types {
namespace {

// Entry i is the text for the enum value i, since display and debug index these arrays by the cast
// value. The Texts arrays hold the lower-case wire forms and the Names arrays the debug names.
constexpr std::string_view kTransactionEncodingTexts[] = {"binary", "base64", "base58", "json", "jsonParsed"};
constexpr std::string_view kTransactionEncodingNames[] = {"Binary", "Base64", "Base58", "Json", "JsonParsed"};
// The confirmation reader also uses this array, so "confirmed" read back yields the value at index
// 1, the same value that display turns into "confirmed".
constexpr std::string_view kConfirmationTexts[] = {"processed", "confirmed", "finalized"};
constexpr std::string_view kConfirmationNames[] = {"Processed", "Confirmed", "Finalized"};
// One accepted text: its reader only checks that the value is "base64".
constexpr std::string_view kReturnDataEncodingTexts[] = {"base64"};

}  // namespace

std::string_view display(UiTransactionEncoding e) {
    return kTransactionEncodingTexts[static_cast<size_t>(e)];
}
std::string_view debug(UiTransactionEncoding e) { return kTransactionEncodingNames[static_cast<size_t>(e)]; }
// The JSON form is the same lower-case text that display gives.
zelora_json::Value to_json(UiTransactionEncoding e) { return std::string(display(e)); }

std::string_view display(TransactionConfirmationStatus s) {
    return kConfirmationTexts[static_cast<size_t>(s)];
}
std::string_view debug(TransactionConfirmationStatus s) { return kConfirmationNames[static_cast<size_t>(s)]; }

// These return the same text for every value, matching the single entry the reader accepts.
std::string_view display(UiReturnDataEncoding) { return "base64"; }
std::string_view debug(UiReturnDataEncoding) { return "Base64"; }

std::string UiTransactionReturnData::debug() const {
    // The data pair prints as a tuple: the quoted text, then the encoding's debug name, e.g.
    // ("AQID", Base64).
    const std::string pair = fmt::format("({}, {})", zelora_debug::quoted(data.first),
                                         zelora_transaction_status_client_types::debug(data.second));
    return zelora_debug::record("UiTransactionReturnData",
                                {{"program_id", zelora_debug::quoted(program_id)}, {"data", pair}});
}

// Unlike UiPartiallyDecodedInstruction, whose accounts are quoted texts, these accounts print as
// decimal numbers.
std::string UiCompiledInstruction::debug() const {
    const std::string index = std::to_string(program_id_index);
    return zelora_debug::record(
        "UiCompiledInstruction",
        {{"program_id_index", index},
         {"accounts", zelora_debug::list(accounts, zelora_debug::decimal)},
         {"data", zelora_debug::quoted(data)},
         {"stack_height", zelora_debug::option(stack_height, zelora_debug::decimal)}});
}

std::string ParsedInstruction::debug() const {
    return zelora_debug::record(
        "ParsedInstruction", {{"program", zelora_debug::quoted(program)},
                              {"program_id", zelora_debug::quoted(program_id)},
                              {"parsed", zelora_json::dump(parsed)},
                              {"stack_height", zelora_debug::option(stack_height, zelora_debug::decimal)}});
}

std::string UiPartiallyDecodedInstruction::debug() const {
    return zelora_debug::record(
        "UiPartiallyDecodedInstruction",
        {{"program_id", zelora_debug::quoted(program_id)},
         {"accounts", zelora_debug::list(accounts, zelora_debug::quoted)},
         {"data", zelora_debug::quoted(data)},
         {"stack_height", zelora_debug::option(stack_height, zelora_debug::decimal)}});
}

std::string UiParsedInstruction::debug() const {
    // form holds one of two alternatives; when it is not ParsedInstruction, std::get reads the
    // partially decoded one.
    if (const auto* parsed = std::get_if<ParsedInstruction>(&form))
        return zelora_debug::tuple("Parsed", {parsed->debug()});
    return zelora_debug::tuple("PartiallyDecoded", {std::get<UiPartiallyDecodedInstruction>(form).debug()});
}

std::string UiInstruction::debug() const {
    // The wrapper name goes outside the inner debug, so a parsed instruction nests two tuples
    // named Parsed, or Parsed around PartiallyDecoded.
    if (const auto* compiled = std::get_if<UiCompiledInstruction>(&form)) {
        return zelora_debug::tuple("Compiled", {compiled->debug()});
    }
    return zelora_debug::tuple("Parsed", {std::get<UiParsedInstruction>(form).debug()});
}

std::string UiInnerInstructions::debug() const {
    const std::string index_text = std::to_string(index);
    // Each instruction is printed by its own debug, so compiled and parsed forms may mix in one
    // list.
    const std::string instructions_text = zelora_debug::list(
        instructions, [](const UiInstruction& instruction) { return instruction.debug(); });
    return zelora_debug::record("UiInnerInstructions",
                                {{"index", index_text}, {"instructions", instructions_text}});
}

}  // namespace zelora_transaction_status_client_types

namespace zelora_json {

using namespace zelora_transaction_status_client_types;

ReadResult<TransactionConfirmationStatus> Read<TransactionConfirmationStatus>::from(const Value& v) {
    // read_unit_enum gives the position of the matched text in kConfirmationTexts, and the cast
    // relies on that position equalling the enum value.
    auto index = read_unit_enum(v, kConfirmationTexts);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<TransactionConfirmationStatus>(*index);
}

namespace {

// The outcome in its externally tagged form: {"Ok": null} or {"Err": <TransactionError>}.
ReadResult<TransactionResult> read_outcome(const Value& v) {
    // Only the tags Ok and Err pass. A tag without a payload fails as a unit variant where a
    // newtype variant was expected, Ok must carry null, and Err's payload is read as a
    // TransactionError. {"Ok": null} gives a success, while {"Ok": 0} fails with an expected unit.
    static constexpr std::string_view kVariants[] = {"Ok", "Err"};
    auto tagged = read_tagged(v);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    if (tagged->name != kVariants[0] && tagged->name != kVariants[1]) {
        return std::unexpected(unknown_variant(tagged->name, kVariants));
    }
    if (!tagged->payload) return std::unexpected(invalid_type_text("unit variant", "newtype variant"));
    if (tagged->name == kVariants[0]) {
        if (!tagged->payload->is_null()) return std::unexpected(invalid_type(*tagged->payload, "unit"));
        return TransactionResult{};
    }
    auto error = read<TransactionError>(*tagged->payload);
    if (!error) return std::unexpected(std::move(error.error()));
    // std::unexpect builds the error side of the result directly from the TransactionError.
    return TransactionResult{std::unexpect, std::move(*error)};
}

// Reads `v` as one alternative, keeping only success.
template <class T>
std::optional<T> try_read(const Value& v) {
    // The error detail is dropped, so a failed untagged read reports only its own message, not why
    // each variant failed.
    auto r = read<T>(v);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace

ReadResult<TransactionStatus> Read<TransactionStatus>::from(const Value& v) {
    // The callback's index i is the field's position here, so the switch cases below must keep
    // this order.
    static constexpr Field kFields[] = {
        {"slot"}, {"confirmations", false}, {"status"}, {"err", false}, {"confirmationStatus", false}};
    TransactionStatus out;
    auto r = read_record(v, "struct TransactionStatus", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.slot, f);
                                 case 1:
                                     return assign(out.confirmations, f);
                                 case 2: {
                                     // status holds the tagged Ok/Err outcome, read separately
                                     // from err, which is assigned as its own field.
                                     auto outcome = read_outcome(f);
                                     if (!outcome) return std::unexpected(std::move(outcome.error()));
                                     out.status = std::move(*outcome);
                                     return {};
                                 }
                                 case 3:
                                     return assign(out.err, f);
                                 default:
                                     // default covers index 4, confirmationStatus.
                                     return assign(out.confirmation_status, f);
                             }
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<UiReturnDataEncoding> Read<UiReturnDataEncoding>::from(const Value& v) {
    auto index = read_unit_enum(v, kReturnDataEncodingTexts);
    if (!index) return std::unexpected(std::move(index.error()));
    // Only one text is accepted, so success always means Base64.
    return UiReturnDataEncoding::Base64;
}

namespace {

// The [text, encoding] pair of return data: a JSON array of exactly two elements.
ReadResult<std::pair<std::string, UiReturnDataEncoding>> read_data_pair(const Value& v) {
    constexpr std::string_view kExpecting = "a tuple of size 2";
    // Checks run in element order. A non-array fails as an invalid type, a short array fails only
    // after its present elements have been read, and extra elements fail last. ["AQ=="] reads the
    // text, then fails with length 1; ["AQ==", "base64", 0] reads both and then fails.
    if (!v.is_array()) return std::unexpected(invalid_type(v, kExpecting));
    std::pair<std::string, UiReturnDataEncoding> out{std::string{}, UiReturnDataEncoding::Base64};
    if (v.size() < 1) return std::unexpected(invalid_length(v.size(), kExpecting));
    if (auto r = assign(out.first, v[0]); !r) return std::unexpected(std::move(r.error()));
    if (v.size() < 2) return std::unexpected(invalid_length(v.size(), kExpecting));
    if (auto r = assign(out.second, v[1]); !r) return std::unexpected(std::move(r.error()));
    if (v.size() > 2) return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
    return out;
}

}  // namespace

ReadResult<UiTransactionReturnData> Read<UiTransactionReturnData>::from(const Value& v) {
    static constexpr Field kFields[] = {{"programId"}, {"data"}};
    UiTransactionReturnData out;
    auto r = read_record(v, "struct UiTransactionReturnData", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             // Index 0 is programId; any other index is data, read as the pair.
                             if (i == 0) return assign(out.program_id, f);
                             auto pair = read_data_pair(f);
                             if (!pair) return std::unexpected(std::move(pair.error()));
                             out.data = std::move(*pair);
                             return {};
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<UiCompiledInstruction> Read<UiCompiledInstruction>::from(const Value& v) {
    // Field order fixes the switch cases, from programIdIndex at 0 through stackHeight at 3.
    static constexpr Field kFields[] = {{"programIdIndex"}, {"accounts"}, {"data"}, {"stackHeight", false}};
    UiCompiledInstruction out;
    auto r = read_record(v, "struct UiCompiledInstruction", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.program_id_index, f);
                                 case 1:
                                     return assign(out.accounts, f);
                                 case 2:
                                     return assign(out.data, f);
                                 default:
                                     return assign(out.stack_height, f);
                             }
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<ParsedInstruction> Read<ParsedInstruction>::from(const Value& v) {
    static constexpr Field kFields[] = {{"program"}, {"programId"}, {"parsed"}, {"stackHeight", false}};
    ParsedInstruction out;
    auto r = read_record(v, "struct ParsedInstruction", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.program, f);
                                 case 1:
                                     return assign(out.program_id, f);
                                 case 2:
                                     return assign(out.parsed, f);
                                 default:
                                     return assign(out.stack_height, f);
                             }
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<UiPartiallyDecodedInstruction> Read<UiPartiallyDecodedInstruction>::from(const Value& v) {
    static constexpr Field kFields[] = {{"programId"}, {"accounts"}, {"data"}, {"stackHeight", false}};
    UiPartiallyDecodedInstruction out;
    auto r = read_record(v, "struct UiPartiallyDecodedInstruction", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.program_id, f);
                                 case 1:
                                     return assign(out.accounts, f);
                                 case 2:
                                     return assign(out.data, f);
                                 default:
                                     return assign(out.stack_height, f);
                             }
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<UiParsedInstruction> Read<UiParsedInstruction>::from(const Value& v) {
    // ParsedInstruction is tried first and the first form that reads wins, so an object that reads
    // both ways becomes Parsed.
    if (auto parsed = try_read<ParsedInstruction>(v)) return UiParsedInstruction{std::move(*parsed)};
    if (auto partial = try_read<UiPartiallyDecodedInstruction>(v))
        return UiParsedInstruction{std::move(*partial)};
    return std::unexpected(custom("data did not match any variant of untagged enum UiParsedInstruction"));
}

ReadResult<UiInstruction> Read<UiInstruction>::from(const Value& v) {
    // Compiled is tried before the parsed forms, and all failures collapse into one untagged-enum
    // message.
    if (auto compiled = try_read<UiCompiledInstruction>(v)) return UiInstruction{std::move(*compiled)};
    if (auto parsed = try_read<UiParsedInstruction>(v)) return UiInstruction{std::move(*parsed)};
    return std::unexpected(custom("data did not match any variant of untagged enum UiInstruction"));
}

ReadResult<UiInnerInstructions> Read<UiInnerInstructions>::from(const Value& v) {
    static constexpr Field kFields[] = {{"index"}, {"instructions"}};
    UiInnerInstructions out;
    auto r = read_record(v, "struct UiInnerInstructions", kFields, [&](size_t i, const Value& f) {
        // Index 0 is the instruction index; any other position is the instructions list.
        return i == 0 ? assign(out.index, f) : assign(out.instructions, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace zelora_json
