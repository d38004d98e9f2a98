/*
 * Checks reading `NodeUnhealthyErrorData` from object and array forms. A missing or null count
 * gives None, extra object keys are ignored, an array must hold exactly one element, and a
 * non-record is rejected with the struct's name.
 */
#include "rpc-client-api/custom_error.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/read_cases.hpp"

namespace {

using velkor_test::expect_reads;
using zelora_rpc_client_api::custom_error::NodeUnhealthyErrorData;

TEST(NodeUnhealthyErrorData, reads_optional_slot_count) {
    expect_reads<NodeUnhealthyErrorData>(
        {
            {R"({})", "None"},
            {R"([null])", "None"},
            {R"({"numSlotsBehind":42})", "42"},
            {R"([42])", "42"},
            {R"({"numSlotsBehind":null,"other":1})", "None"},
            {R"([])", "error: invalid length 0, expected struct NodeUnhealthyErrorData with 1 element"},
            {R"([1,2])", "error: invalid length 2, expected fewer elements in array"},
            {R"("x")", R"(error: invalid type: string "x", expected struct NodeUnhealthyErrorData)"},
        },
        [](const NodeUnhealthyErrorData& d) {
            // Prints "None" for an unset count, so an unset count is not confused with 0.
            return d.num_slots_behind ? std::to_string(*d.num_slots_behind) : std::string("None");
        });
}

}  // namespace
