/*
 * Checks that JSON replies read into the transaction-status types give the expected fields or
 * error messages, and that transaction encodings write their wire texts. Each read test gives
 * expect_reads a list of pairs, the input JSON and its expected text, where a failed read is
 * expected as a message starting "error:", plus a function that turns the read value into text.
 * status_text flattens a whole TransactionStatus into one line, so every field is compared at
 * once. The cases cover object and positional array forms, absent and null fields, integer ranges,
 * and the order in which untagged instruction variants are tried.
 */
#include "transaction-status-client-types/transaction_status_client_types.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/read_cases.hpp"

namespace {

using namespace zelora_transaction_status_client_types;
using velkor_test::expect_reads;

// An absent count prints as "None", the spelling the expected texts use for every missing
// optional; the largest u64, 18446744073709551615, prints in full.
std::string option_text(const std::optional<uint64_t>& v) { return v ? std::to_string(*v) : "None"; }

// Prints the outcome and the separate err field side by side, so a case fails if either is read
// wrong; the level uses debug names such as Finalized, not the wire texts.
std::string status_text(const TransactionStatus& s) {
    // "Ok" becomes a std::string because the other branch of the conditional is one, so both
    // branches share a single type.
    return fmt::format(
        "slot={} confirmations={} status={} err={} level={}", s.slot, option_text(s.confirmations),
        s.status ? "Ok" : "Err(" + s.status.error().debug() + ")", s.err ? s.err->debug() : "None",
        s.confirmation_status ? std::string(debug(*s.confirmation_status)) : "None");
}

// Absent confirmations, err and confirmationStatus all read as none, and unknown keys such as
// "memo" are ignored. The array form needs exactly five elements: four and six are both rejected,
// with different messages. The outcome must be a one-key map of Ok or Err, and it is read apart
// from err, which can stay none beside an Err. The level takes a string or a one-key map, and its
// wire text must match in case.
TEST(TransactionStatus, reads_object_and_array_forms) {
    expect_reads<TransactionStatus>(
        {
            {R"({"slot":7,"confirmations":null,"status":{"Ok":null},"err":null,"confirmationStatus":"finalized"})",
             "slot=7 confirmations=None status=Ok err=None level=Finalized"},
            {R"({"slot":7,"status":{"Ok":null}})", "slot=7 confirmations=None status=Ok err=None level=None"},
            {R"({"slot":7,"confirmations":0,"status":{"Err":"AccountInUse"},"err":"AccountInUse",)"
             R"("confirmationStatus":"processed"})",
             "slot=7 confirmations=0 status=Err(AccountInUse) err=AccountInUse level=Processed"},
            {R"({"slot":7,"status":{"Err":{"InstructionError":[0,{"Custom":1}]}},"memo":"m"})",
             "slot=7 confirmations=None status=Err(InstructionError(0, Custom(1))) err=None level=None"},
            {R"([7,1,{"Ok":null},null,"confirmed"])",
             "slot=7 confirmations=1 status=Ok err=None level=Confirmed"},
            {R"([7,1,{"Ok":null},null])",
             "error: invalid length 4, expected struct TransactionStatus with 5 elements"},
            {R"([7,1,{"Ok":null},null,"confirmed",0])",
             "error: invalid length 6, expected fewer elements in array"},
            {R"({"slot":7,"confirmations":18446744073709551615,"status":{"Ok":null},"confirmationStatus":{"confirmed":null}})",
             "slot=7 confirmations=18446744073709551615 status=Ok err=None level=Confirmed"},
            {R"({"slot":7})", "error: missing field `status`"},
            {R"({"status":{"Ok":null}})", "error: missing field `slot`"},
            {R"({"slot":null,"status":{"Ok":null}})", "error: invalid type: null, expected u64"},
            {R"({"slot":7,"status":null})", "error: invalid type: null, expected string or map"},
            {R"({"slot":7,"status":"Ok"})", "error: invalid type: unit variant, expected newtype variant"},
            {R"({"slot":7,"status":"Err"})", "error: invalid type: unit variant, expected newtype variant"},
            {R"({"slot":7,"status":{"Ok":5}})", "error: invalid type: integer `5`, expected unit"},
            {R"({"slot":7,"status":{"Fine":null}})", "error: unknown variant `Fine`, expected `Ok` or `Err`"},
            {R"({"slot":7,"status":{}})", "error: invalid value: map, expected map with a single key"},
            {R"({"slot":7,"status":{"Ok":null,"Err":"AccountInUse"}})",
             "error: invalid value: map, expected map with a single key"},
            {R"({"slot":7,"status":[]})", "error: invalid type: sequence, expected string or map"},
            {R"({"slot":7,"status":{"Ok":null},"confirmationStatus":"Finalized"})",
             "error: unknown variant `Finalized`, expected one of `processed`, `confirmed`, `finalized`"},
            {R"({"slot":7,"status":{"Ok":null},"confirmationStatus":2})",
             "error: invalid type: integer `2`, expected string or map"},
            {R"({"slot":7,"confirmations":-1,"status":{"Ok":null}})",
             "error: invalid value: integer `-1`, expected u64"},
            {R"({"slot":7,"confirmations":1.5,"status":{"Ok":null}})",
             "error: invalid type: floating point `1.5`, expected u64"},
            {R"("x")", R"(error: invalid type: string "x", expected struct TransactionStatus)"},
        },
        status_text);
}

// Null entries stay empty optionals at their own positions, so each result lines up with the
// signature asked about; an empty array reads as an empty list, and one bad entry fails the whole
// list.
TEST(TransactionStatus, reply_list_keeps_absent_entries_in_place) {
    expect_reads<std::vector<std::optional<TransactionStatus>>>(
        {
            {R"([null,{"slot":3,"status":{"Ok":null}}])",
             "None|slot=3 confirmations=None status=Ok err=None level=None|"},
            {R"([])", ""},
            {R"([null,{"slot":3}])", "error: missing field `status`"},
            {R"({})", "error: invalid type: map, expected a sequence"},
        },
        [](const std::vector<std::optional<TransactionStatus>>& list) {
            // Each entry is followed by "|", so an empty list gives "" and a null entry shows as
            // "None|".
            std::string out;
            for (const auto& entry : list) out += (entry ? status_text(*entry) : "None") + "|";
            return out;
        });
}

// Walks the enum in declaration order, checking both the quoted JSON that to_json dumps and the
// debug name for each value.
TEST(UiTransactionEncoding, writes_wire_texts_in_order) {
    const UiTransactionEncoding all[] = {UiTransactionEncoding::Binary, UiTransactionEncoding::Base64,
                                         UiTransactionEncoding::Base58, UiTransactionEncoding::Json,
                                         UiTransactionEncoding::JsonParsed};
    std::string texts;
    for (auto e : all) texts += zelora_json::dump(to_json(e)) + " " + std::string(debug(e)) + ",";
    EXPECT_EQ(texts,
              R"("binary" Binary,"base64" Base64,"base58" Base58,"json" Json,"jsonParsed" JsonParsed,)");
    // display gives the bare wire text, without the quotes of the dumped JSON value.
    EXPECT_EQ(display(UiTransactionEncoding::Base64), "base64");
}

// Compiled is tried first, then the parsed form, which itself tries ParsedInstruction before the
// partially decoded one. Extra keys never block a match: a compiled object that also carries
// "programId" stays Compiled, and a parsed object that also has accounts and data stays Parsed.
// "parsed" may be null but must be present. A programIdIndex of 256 overflows u8, so no variant
// fits. Array forms need exactly four elements.
TEST(UiInstruction, tries_compiled_then_parsed_then_partially_decoded) {
    // Every input that fits no variant gets this one message, with no detail about which variant
    // came closest.
    const std::string none = "error: data did not match any variant of untagged enum UiInstruction";
    expect_reads<UiInstruction>(
        {
            {R"({"programIdIndex":2,"accounts":[0,1],"data":"3Bxs"})",
             R"(Compiled(UiCompiledInstruction { program_id_index: 2, accounts: [0, 1], data: "3Bxs", stack_height: None }))"},
            {R"({"programIdIndex":2,"accounts":[0,1],"data":"3Bxs","stackHeight":1,"programId":"x"})",
             R"(Compiled(UiCompiledInstruction { program_id_index: 2, accounts: [0, 1], data: "3Bxs", stack_height: Some(1) }))"},
            {R"({"programIdIndex":2,"accounts":[0,1],"data":"3Bxs","stackHeight":null})",
             R"(Compiled(UiCompiledInstruction { program_id_index: 2, accounts: [0, 1], data: "3Bxs", stack_height: None }))"},
            {R"({"program":"system","programId":"1111","parsed":null})",
             R"(Parsed(Parsed(ParsedInstruction { program: "system", program_id: "1111", parsed: null, stack_height: None })))"},
            {R"({"program":"system","programId":"1111","parsed":{"type":"transfer"},"accounts":["a"],"data":"d"})",
             R"(Parsed(Parsed(ParsedInstruction { program: "system", program_id: "1111", parsed: {"type":"transfer"}, stack_height: None })))"},
            {R"({"program":"system","programId":"1111"})", none},
            {R"({"programId":"1111","accounts":["a","b"],"data":"d"})",
             R"(Parsed(PartiallyDecoded(UiPartiallyDecodedInstruction { program_id: "1111", accounts: ["a", "b"], data: "d", stack_height: None })))"},
            {R"({"programIdIndex":256,"accounts":[0,1],"data":"d"})", none},
            {R"([2,[0,1],"d",null])",
             R"(Compiled(UiCompiledInstruction { program_id_index: 2, accounts: [0, 1], data: "d", stack_height: None }))"},
            {R"(["system","1111",[5],null])",
             R"(Parsed(Parsed(ParsedInstruction { program: "system", program_id: "1111", parsed: [5], stack_height: None })))"},
            {R"(["1111",["a"],"d",null])",
             R"(Parsed(PartiallyDecoded(UiPartiallyDecodedInstruction { program_id: "1111", accounts: ["a"], data: "d", stack_height: None })))"},
            {R"([2,[0,1],"d"])", none},
            {R"([2,[0,1],"d",null,5])", none},
            {R"("x")", none},
        },
        [](const UiInstruction& i) { return i.debug(); });
}

// The index is a u8, so 255 reads and 256 is rejected. The array form needs exactly two elements,
// and an empty object inside instructions fails with the untagged-instruction message.
TEST(UiInnerInstructions, reads_index_and_instructions) {
    expect_reads<UiInnerInstructions>(
        {
            {R"({"index":0,"instructions":[{"programIdIndex":1,"accounts":[],"data":""}]})",
             R"(UiInnerInstructions { index: 0, instructions: [Compiled(UiCompiledInstruction { program_id_index: 1, accounts: [], data: "", stack_height: None })] })"},
            {R"([255,[]])", "UiInnerInstructions { index: 255, instructions: [] }"},
            {R"({"index":256,"instructions":[]})", "error: invalid value: integer `256`, expected u8"},
            {R"({"index":0})", "error: missing field `instructions`"},
            {R"([0])", "error: invalid length 1, expected struct UiInnerInstructions with 2 elements"},
            {R"({"index":0,"instructions":[{}]})",
             "error: data did not match any variant of untagged enum UiInstruction"},
        },
        [](const UiInnerInstructions& i) { return i.debug(); });
}

// The pair's encoding may be written as "base64" or as the one-key map {"base64":null}, and any
// other encoding name is rejected. The pair must have exactly two elements; fewer or more are
// rejected with different messages. An empty data string is accepted because the text is never
// decoded.
TEST(UiTransactionReturnData, reads_data_pair_with_its_encoding) {
    expect_reads<UiTransactionReturnData>(
        {
            {R"({"programId":"P","data":["AQID","base64"]})",
             R"(UiTransactionReturnData { program_id: "P", data: ("AQID", Base64) })"},
            {R"({"programId":"P","data":["AQID",{"base64":null}]})",
             R"(UiTransactionReturnData { program_id: "P", data: ("AQID", Base64) })"},
            {R"(["P",["",  "base64"]])",
             R"(UiTransactionReturnData { program_id: "P", data: ("", Base64) })"},
            {R"({"programId":"P","data":["AQID","base58"]})",
             "error: unknown variant `base58`, expected `base64`"},
            {R"({"programId":"P","data":["AQID",{}]})",
             "error: invalid value: map, expected map with a single key"},
            {R"({"programId":"P","data":["AQID",1]})",
             "error: invalid type: integer `1`, expected string or map"},
            {R"({"programId":"P","data":["AQID"]})", "error: invalid length 1, expected a tuple of size 2"},
            {R"({"programId":"P","data":[]})", "error: invalid length 0, expected a tuple of size 2"},
            {R"({"programId":"P","data":["AQID","base64",1]})",
             "error: invalid length 3, expected fewer elements in array"},
            {R"({"programId":"P","data":"AQID"})",
             R"(error: invalid type: string "AQID", expected a tuple of size 2)"},
            {R"({"programId":"P"})", "error: missing field `data`"},
            {R"(["P"])", "error: invalid length 1, expected struct UiTransactionReturnData with 2 elements"},
        },
        [](const UiTransactionReturnData& d) { return d.debug(); });
}

}  // namespace
