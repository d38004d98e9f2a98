/*
 * Checks EpochInfo parsing in both shapes: an object may omit transactionCount or give it as null,
 * an array must have exactly six elements with null allowed last, and a missing required field or
 * a non-record value is an error with the texts shown.
 */
#include "sdk/src/epoch-info/epoch_info.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/read_cases.hpp"

namespace {

using velkor_test::expect_reads;
using zelora_sdk::epoch_info::EpochInfo;

TEST(EpochInfo, reads_optional_transaction_count) {
    expect_reads<EpochInfo>(
        {
            {R"({"epoch":1,"slotIndex":2,"slotsInEpoch":3,"absoluteSlot":4,"blockHeight":5})",
             "1 2 3 4 5 None"},
            {R"({"epoch":1,"slotIndex":2,"slotsInEpoch":3,"absoluteSlot":4,"blockHeight":5,"transactionCount":null})",
             "1 2 3 4 5 None"},
            {R"({"epoch":1,"slotIndex":2,"slotsInEpoch":3,"absoluteSlot":4,"blockHeight":5,"transactionCount":6})",
             "1 2 3 4 5 6"},
            {R"([1,2,3,4,5,null])", "1 2 3 4 5 None"},
            {R"([1,2,3,4,5])", "error: invalid length 5, expected struct EpochInfo with 6 elements"},
            {R"([1,2,3,4,5,null,7])", "error: invalid length 7, expected fewer elements in array"},
            {R"({"epoch":1,"slotIndex":2,"slotsInEpoch":3,"absoluteSlot":4})",
             "error: missing field `blockHeight`"},
            {R"(null)", "error: invalid type: null, expected struct EpochInfo"},
        },
        [](const EpochInfo& e) {
            // Prints the six fields separated by spaces, with an absent count as None, so the
            // object and array shapes both compare against one line such as "1 2 3 4 5 6".
            return fmt::format("{} {} {} {} {} {}", e.epoch, e.slot_index, e.slots_in_epoch, e.absolute_slot,
                               e.block_height,
                               e.transaction_count ? std::to_string(*e.transaction_count) : "None");
        });
}

}  // namespace
