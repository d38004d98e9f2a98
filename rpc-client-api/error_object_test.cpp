/*
 * Checks reading `RpcErrorObject`. A "data" member is ignored, the array form maps values by
 * position, and an empty message is kept. The code must be an integer within `int64_t`: one past
 * the largest fails, the smallest reads. A missing code and a null message are errors.
 */
#include "rpc-client-api/error_object.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/read_cases.hpp"

namespace {

using velkor_test::expect_reads;
using zelora_rpc_client_api::error_object::RpcErrorObject;

TEST(RpcErrorObject, reads_code_and_message_skipping_data) {
    expect_reads<RpcErrorObject>(
        {
            {R"({"code":-32005,"message":"Node is unhealthy"})", "-32005 Node is unhealthy"},
            {R"({"code":-32002,"message":"","data":{"logs":[]}})", "-32002 "},
            {R"([-32600,"Invalid request"])", "-32600 Invalid request"},
            {R"({"code":9223372036854775808,"message":"m"})",
             "error: invalid value: integer `9223372036854775808`, expected i64"},
            {R"({"code":-9223372036854775808,"message":"m"})", "-9223372036854775808 m"},
            {R"({"code":1.5,"message":"m"})", "error: invalid type: floating point `1.5`, expected i64"},
            {R"({"message":"m"})", "error: missing field `code`"},
            {R"({"code":1,"message":null})", "error: invalid type: null, expected a string"},
            {R"("x")", R"(error: invalid type: string "x", expected struct RpcErrorObject)"},
        },
        [](const RpcErrorObject& e) { return fmt::format("{} {}", e.code, e.message); });
}

}  // namespace
