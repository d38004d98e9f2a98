/*
 * Tests the Borsh writer byte by byte: each field kind, fields in order without padding, the two
 * failures (NaN and a length of 2^32) with the sink cut back, and try_prefixed joining a prefix to
 * a record's bytes or passing its error through. The encode helper runs a write callback on a
 * fresh sink and expects success.
 */
#include "contracts/p-zelora/p-shared-lib/borsh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <expected>
#include <functional>
#include <limits>

namespace p_shared_lib::borsh {
namespace {

using Bytes = std::vector<uint8_t>;

// Meant for inputs that encode. A failure is flagged by the EXPECT, but the bytes are still
// returned for comparison.
Bytes encode(const std::function<void(Writer&)>& write) {
    Bytes out;
    Writer writer(out);
    write(writer);
    EXPECT_TRUE(writer.finish().has_value());
    return out;
}

TEST(Borsh, encodes_each_field_kind) {
    struct Case {
        const char* name;
        std::function<void(Writer&)> write;
        Bytes expected;
    };
    // Bytes 0 to 31 in order, so a fixed write that reordered or dropped bytes would show.
    const std::array<uint8_t, 32> key = [] {
        std::array<uint8_t, 32> k{};
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i);
        return k;
    }();
    std::array<uint8_t, 32> one{};
    one[0] = 1;
    // Worked values: 900 is 0x384, giving 84 03 00 00. 3600 is 0xe10, giving 10 0e. 1e8 as
    // binary64 is 0x4197d78400000000, written low byte first. -0.0 differs from zero only in the
    // top byte, 0x80.
    const Case cases[] = {
        {"u8", [](Writer& w) { w.u8(0xab); }, {0xab}},
        {"u16", [](Writer& w) { w.u16(10); }, {0x0a, 0x00}},
        {"u32 900", [](Writer& w) { w.u32(900); }, {0x84, 0x03, 0x00, 0x00}},
        {"u64 3600", [](Writer& w) { w.u64(3600); }, {0x10, 0x0e, 0, 0, 0, 0, 0, 0}},
        {"u64 max", [](Writer& w) { w.u64(UINT64_MAX); }, Bytes(8, 0xff)},
        {"f64 1e8", [](Writer& w) { w.f64(100000000.0); }, {0, 0, 0, 0, 0x84, 0xd7, 0x97, 0x41}},
        {"f64 -0", [](Writer& w) { w.f64(-0.0); }, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"f64 infinity",
         [](Writer& w) { w.f64(std::numeric_limits<double>::infinity()); },
         {0, 0, 0, 0, 0, 0, 0xf0, 0x7f}},
        {"empty text", [](Writer& w) { w.text(""); }, {0, 0, 0, 0}},
        {"empty bytes", [](Writer& w) { w.bytes({}); }, {0, 0, 0, 0}},
        {"text", [](Writer& w) { w.text("SOL"); }, {3, 0, 0, 0, 'S', 'O', 'L'}},
        {"utf-8 text counts bytes", [](Writer& w) { w.text("\xc3\xa9"); }, {2, 0, 0, 0, 0xc3, 0xa9}},
        {"bytes",
         [](Writer& w) {
             // Count 2, then the bytes 9 and 8 unchanged.
             w.bytes(Bytes{9, 8});
         },
         {2, 0, 0, 0, 9, 8}},
        {"fixed has no length", [&](Writer& w) { w.fixed(key); }, Bytes(key.begin(), key.end())},
        {"u256 one", [&](Writer& w) { w.u256(one); }, Bytes(one.begin(), one.end())},
        {"empty array vector", [](Writer& w) { w.array32_vec({}); }, {0, 0, 0, 0}},
        {"fields in order, no padding", [](Writer& w) { w.u8(1).u32(2).u16(3); }, {1, 2, 0, 0, 0, 3, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.write), c.expected) << c.name;
}

TEST(Borsh, array_vector_has_element_count_then_elements) {
    std::vector<std::array<uint8_t, 32>> items(2);
    items[0].fill(0x11);
    items[1].fill(0x22);
    const Bytes out = encode([&](Writer& w) { w.array32_vec(items); });
    // Four count bytes plus 2 × 32 element bytes. Offsets 4 and 35 are the first and last bytes of
    // the first element; 36 and 67 are those of the second.
    ASSERT_EQ(out.size(), 4u + 64u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(out[4], 0x11);
    EXPECT_EQ(out[35], 0x11);
    EXPECT_EQ(out[36], 0x22);
    EXPECT_EQ(out[67], 0x22);
}

TEST(Borsh, nan_is_refused_and_the_partial_record_dropped) {
    Bytes out{0xaa, 0xbb};  // what the sink held before this record
    Writer writer(out);
    // The 7 is written before the NaN, and the u8 after it is skipped. finish() must also remove
    // the 7's four bytes, leaving only the earlier contents.
    writer.u32(7).f64(std::nan("")).u8(1);
    const Result result = writer.finish();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, EncodeError::Kind::NanFloat);
    EXPECT_EQ(result.error().display(), "For portability reasons we do not allow to serialize NaNs.");
    EXPECT_EQ(out, (Bytes{0xaa, 0xbb}));
}

TEST(Borsh, length_of_two_to_the_32_overflows_without_message) {
    Bytes out;
    Writer ok(out);
    // 2^32 − 1 is the largest count that fits; it encodes as four 0xff bytes.
    ok.length(std::numeric_limits<uint32_t>::max());
    ASSERT_TRUE(ok.finish().has_value());
    EXPECT_EQ(out, Bytes(4, 0xff));

    // This writer starts on a sink of size 4, so on failure it cuts back to those four bytes
    // rather than emptying the sink.
    Writer writer(out);
    writer.length(size_t{1} << 32);
    const Result result = writer.finish();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, EncodeError::Kind::LengthOverflow);
    EXPECT_FALSE(result.error().message().has_value());
    EXPECT_EQ(out, Bytes(4, 0xff));
}

// A record of one f64, whose NaN does not encode.
struct Figure {
    double value = 0;
    // Uses its own Writer, so finish() drops a partial f64 on failure.
    Result serialize(Bytes& out) const {
        Writer w(out);
        w.f64(value);
        return w.finish();
    }
};

TEST(Borsh, try_prefixed_gives_the_prefix_then_the_record_or_the_records_error) {
    struct Case {
        const char* name;
        double value;
        std::expected<Bytes, EncodeError::Kind> expected;
    };
    const Case cases[] = {
        {"encodes", 100000000.0, Bytes{7, 9, 0, 0, 0, 0, 0x84, 0xd7, 0x97, 0x41}},
        {"NaN", std::nan(""), std::unexpected(EncodeError::Kind::NanFloat)},
    };
    // On success the prefix 7, 9 comes first, then the 1e8 bytes worked out above. On NaN only the
    // error kind is compared.
    const std::array<uint8_t, 2> prefix = {7, 9};
    for (const Case& c : cases) {
        const auto out = try_prefixed(prefix, Figure{c.value});
        ASSERT_EQ(out.has_value(), c.expected.has_value()) << c.name;
        if (out) {
            EXPECT_EQ(*out, *c.expected) << c.name;
        } else {
            EXPECT_EQ(out.error().kind, c.expected.error()) << c.name;
        }
    }
}

}  // namespace
}  // namespace p_shared_lib::borsh
