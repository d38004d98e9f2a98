/*
 * Tests how JSON text reads into the cross-chain reply types: the six-name status enum, three
 * signature and proof structs, and the status wrapped in the RPC reply envelope. Each table pairs
 * an input with the text it must yield, either a rendering built by the test's lambda or an error
 * message starting with "error: ". The tables pin exact messages, so a change to field names,
 * field order, integer widths or accepted shapes shows up here as a text mismatch.
 */
#include "cross-chain-client-types/request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc-client-api/response.hpp"
#include "tests/support/read_cases.hpp"

namespace zelora_cross_chain_core_primitives::rpc::request {
namespace {

using velkor_test::expect_reads;

// Joins items as "[a,b]" with no spaces or quotes, so {"k1","k2"} gives "[k1,k2]" and an empty
// list gives "[]"; a list holding one empty string also gives "[]", which is why the case with
// bls_signatures [""] renders like an empty list.
std::string texts(const std::vector<std::string>& items) {
    std::string out = "[";
    // The separator goes before every item but the first, so three items build "[a", then "[a,b",
    // then "[a,b,c".
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

// Shared tail of every unknown-variant message; it lists all six accepted names, so adding or
// renaming an enumerator changes every case that uses it.
const std::string kUnknown =
    "expected one of `Submitted`, `ValidationFailed`, `Duplicate`, `InvalidFormat`, `InternalError`, "
    "`CantProcess`";

// The enum reads from an exact name string, where case and trailing spaces matter, or from a map
// with exactly one key whose value is null. A non-null value such as 0 is refused as not a unit,
// and zero or two keys are refused as a map of the wrong shape. Any other JSON type fails with
// "expected string or map".
TEST(CrossChainResponse, reads_its_names_and_one_key_maps) {
    expect_reads<CrossChainResponse>(
        {
            {R"("Submitted")", "Submitted"},
            {R"("ValidationFailed")", "ValidationFailed"},
            {R"("Duplicate")", "Duplicate"},
            {R"("InvalidFormat")", "InvalidFormat"},
            {R"("InternalError")", "InternalError"},
            {R"("CantProcess")", "CantProcess"},
            {R"({"CantProcess": null})", "CantProcess"},
            {R"("submitted")", "error: unknown variant `submitted`, " + kUnknown},
            {R"("SUBMITTED")", "error: unknown variant `SUBMITTED`, " + kUnknown},
            {R"("Submitted ")", "error: unknown variant `Submitted `, " + kUnknown},
            {R"({"Pending": null})", "error: unknown variant `Pending`, " + kUnknown},
            {R"({"CantProcess": 0})", "error: invalid type: integer `0`, expected unit"},
            {R"({})", "error: invalid value: map, expected map with a single key"},
            {R"({"Submitted": null, "Duplicate": null})",
             "error: invalid value: map, expected map with a single key"},
            {"null", "error: invalid type: null, expected string or map"},
            {"3", "error: invalid type: integer `3`, expected string or map"},
            {"true", "error: invalid type: boolean `true`, expected string or map"},
            {R"(["Submitted"])", "error: invalid type: sequence, expected string or map"},
        },
        [](CrossChainResponse r) { return debug(r); });
}

// The debug text is the bare enumerator name with no type prefix; the tables above rely on it to
// render successes.
TEST(CrossChainResponse, debug_text_is_the_enumerator_name) {
    EXPECT_EQ(debug(CrossChainResponse::InvalidFormat), "InvalidFormat");
    EXPECT_EQ(debug(CrossChainResponse::Duplicate), "Duplicate");
}

// The struct reads from an object keyed by snake_case names, in any order and ignoring unknown
// keys such as "extra", or from an array of exactly three values in field order. Missing fields
// are reported in declaration order, so {"bump": 1} names bls_pubkeys first. bump must be an
// integer from 0 through 255: 256 and -1 fail as out-of-range values, while 1.5, "1" and null fail
// as the wrong type.
TEST(GetCrossChainSignaturesResponse, reads_object_and_array_forms) {
    expect_reads<GetCrossChainSignaturesResponse>(
        {
            {R"({"bls_pubkeys": ["k1", "k2"], "bls_signatures": ["s1"], "bump": 254})", "[k1,k2] [s1] 254"},
            {R"({"bls_pubkeys": [], "bls_signatures": [], "bump": 0})", "[] [] 0"},
            {R"({"bump": 255, "bls_signatures": [""], "extra": {"x": 1}, "bls_pubkeys": ["k"]})",
             "[k] [] 255"},
            {R"([["k1"], ["s1"], 7])", "[k1] [s1] 7"},
            {R"([["k1"], ["s1"]])",
             "error: invalid length 2, expected struct GetCrossChainSignaturesResponse with 3 elements"},
            {R"([["k1"], ["s1"], 7, 8])", "error: invalid length 4, expected fewer elements in array"},
            {R"({"blsPubkeys": ["k"], "blsSignatures": ["s"], "bump": 1})",
             "error: missing field `bls_pubkeys`"},
            {R"({"bump": 1})", "error: missing field `bls_pubkeys`"},
            {R"({"bls_pubkeys": []})", "error: missing field `bls_signatures`"},
            {R"({"bls_pubkeys": [], "bls_signatures": []})", "error: missing field `bump`"},
            {R"({"bls_pubkeys": [], "bls_signatures": [], "bump": 256})",
             "error: invalid value: integer `256`, expected u8"},
            {R"({"bls_pubkeys": [], "bls_signatures": [], "bump": -1})",
             "error: invalid value: integer `-1`, expected u8"},
            {R"({"bls_pubkeys": [], "bls_signatures": [], "bump": 1.5})",
             "error: invalid type: floating point `1.5`, expected u8"},
            {R"({"bls_pubkeys": [], "bls_signatures": [], "bump": "1"})",
             "error: invalid type: string \"1\", expected u8"},
            {R"({"bls_pubkeys": [], "bls_signatures": [], "bump": null})",
             "error: invalid type: null, expected u8"},
            {R"({"bls_pubkeys": [1], "bls_signatures": [], "bump": 0})",
             "error: invalid type: integer `1`, expected a string"},
            {R"({"bls_pubkeys": "k", "bls_signatures": [], "bump": 0})",
             "error: invalid type: string \"k\", expected a sequence"},
            {"null", "error: invalid type: null, expected struct GetCrossChainSignaturesResponse"},
            {R"("x")", "error: invalid type: string \"x\", expected struct GetCrossChainSignaturesResponse"},
        },
        [](const GetCrossChainSignaturesResponse& r) {
            // Renders the three fields space-separated, e.g. "[k1,k2] [s1] 254" for the first
            // case.
            return texts(r.bls_pubkeys) + " " + texts(r.bls_signatures) + " " + std::to_string(r.bump);
        });
}

// epoch takes the full u64 range: 18446744073709551615 (2^64 - 1) reads, while 2^64 is taken as a
// floating-point number and refused as the wrong type rather than as out of range. The array form
// needs all five fields.
TEST(GetBlsMerkleRootSignaturesResponse, reads_object_and_array_forms) {
    expect_reads<GetBlsMerkleRootSignaturesResponse>(
        {
            {R"({"merkle_root": "r", "epoch": 18446744073709551615, "bls_pubkeys": ["k"], "bls_signatures": ["s"],)"
             R"( "bump": 3})",
             "r 18446744073709551615 [k] [s] 3"},
            {R"(["", 0, [], [], 0])", " 0 [] [] 0"},
            {R"(["r", 1, [], []])",
             "error: invalid length 4, expected struct GetBlsMerkleRootSignaturesResponse with 5 elements"},
            {R"({"merkle_root": "r", "epoch": "5", "bls_pubkeys": [], "bls_signatures": [], "bump": 0})",
             "error: invalid type: string \"5\", expected u64"},
            {R"({"merkle_root": "r", "epoch": 18446744073709551616, "bls_pubkeys": [], "bls_signatures": [],)"
             R"( "bump": 0})",
             "error: invalid type: floating point `1.8446744073709552e19`, expected u64"},
            {R"({"bls_signatures": [], "bump": 0})", "error: missing field `merkle_root`"},
            {R"({"merkle_root": "r", "bls_signatures": [], "bump": 0})", "error: missing field `epoch`"},
            {R"({"merkle_root": "r", "epoch": 1, "bls_signatures": [], "bump": 0})",
             "error: missing field `bls_pubkeys`"},
            {"[]",
             "error: invalid length 0, expected struct GetBlsMerkleRootSignaturesResponse with 5 elements"},
            {"7", "error: invalid type: integer `7`, expected struct GetBlsMerkleRootSignaturesResponse"},
        },
        [](const GetBlsMerkleRootSignaturesResponse& r) {
            // An empty merkle_root makes the rendering start with a space, as in the " 0 [] [] 0"
            // case.
            return r.merkle_root + " " + std::to_string(r.epoch) + " " + texts(r.bls_pubkeys) + " " +
                   texts(r.bls_signatures) + " " + std::to_string(r.bump);
        });
}

// Three fields; the object's extra "root" key is ignored and camelCase names count as missing. An
// exponent form like 1e2 is read as a float and fails as 100.0 even though its value is integral.
TEST(BlsMerkleProofResponse, reads_object_and_array_forms) {
    expect_reads<BlsMerkleProofResponse>(
        {
            {R"({"leaf_index": 0, "proof_hashes": [], "epoch": 3, "root": "x"})", "0 [] 3"},
            {R"({"leaf_index": 5, "proof_hashes": ["h1", "h2"], "epoch": 18446744073709551615})",
             "5 [h1,h2] 18446744073709551615"},
            {R"([2, ["h"], 9])", "2 [h] 9"},
            {R"([2, ["h"], 9, null])", "error: invalid length 4, expected fewer elements in array"},
            {R"([2])", "error: invalid length 1, expected struct BlsMerkleProofResponse with 3 elements"},
            {R"({"proof_hashes": [], "epoch": 3})", "error: missing field `leaf_index`"},
            {R"({"leaf_index": 0, "epoch": 3})", "error: missing field `proof_hashes`"},
            {R"({"leaf_index": 0, "proof_hashes": []})", "error: missing field `epoch`"},
            {R"({"leafIndex": 0, "proofHashes": [], "epoch": 3})", "error: missing field `leaf_index`"},
            {R"({"leaf_index": -1, "proof_hashes": [], "epoch": 3})",
             "error: invalid value: integer `-1`, expected u64"},
            {R"({"leaf_index": 1e2, "proof_hashes": [], "epoch": 3})",
             "error: invalid type: floating point `100.0`, expected u64"},
            {R"({"leaf_index": 0, "proof_hashes": [null], "epoch": 3})",
             "error: invalid type: null, expected a string"},
            {"true", "error: invalid type: boolean `true`, expected struct BlsMerkleProofResponse"},
        },
        [](const BlsMerkleProofResponse& r) {
            return std::to_string(r.leaf_index) + " " + texts(r.proof_hashes) + " " + std::to_string(r.epoch);
        });
}

// The enum nested as the envelope's value keeps its own rules, and its error message passes
// through the envelope unchanged.
TEST(CrossChainResponse, reads_inside_the_reply_envelope) {
    using zelora_rpc_client_api::response::Response;
    expect_reads<Response<CrossChainResponse>>(
        {
            {R"({"context": {"slot": 9}, "value": "Duplicate"})", "9 Duplicate"},
            {R"({"context": {"slot": 9}, "value": "duplicate"})",
             "error: unknown variant `duplicate`, " + kUnknown},
        },
        [](const Response<CrossChainResponse>& r) {
            // Renders the slot and the status, e.g. "9 Duplicate".
            return std::to_string(r.context.slot) + " " + debug(r.value);
        });
}

}  // namespace
}  // namespace zelora_cross_chain_core_primitives::rpc::request
