/*
 * Tests TypedSignature: the default value, the Ed25519 form built from a Signature, the SHA-512
 * naming of every other byte sequence checked against an independent libsodium hash, and equality
 * and copying of sequences too long for the inline buffer.
 */
#include "sdk/signature/typed_signature.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <vector>

namespace {

using zelora_signature::Signature;
using zelora_signature::TypedSignature;

// Recomputes the expected name directly, so the tests do not lean on identify_typed_signature.
Signature sha512_of(std::span<const uint8_t> bytes) {
    std::array<uint8_t, 64> digest;
    crypto_hash_sha512(digest.data(), bytes.data(), bytes.size());
    return Signature(digest);
}

// Gives the bytes first, first+1, and so on, wrapping modulo 256; counting(3, 254) gives 254, 255,
// 0.
std::vector<uint8_t> counting(size_t n, uint8_t first) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

TEST(TypedSignature, default_is_65_zero_bytes_naming_the_zero_signature) {
    const TypedSignature typed;
    EXPECT_EQ(typed.size(), 65u);
    EXPECT_TRUE(std::ranges::all_of(typed.as_bytes(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(typed.get_signature(), Signature());
}

TEST(TypedSignature, ed25519_payload_is_the_signature) {
    const auto bytes = counting(64, 1);
    const auto s = *Signature::try_from(bytes);
    const auto typed = TypedSignature::from_ed25519(s);
    ASSERT_EQ(typed.size(), 65u);
    EXPECT_EQ(typed.as_bytes()[0], 0);
    EXPECT_TRUE(std::ranges::equal(typed.as_bytes().subspan(1), bytes));
    EXPECT_EQ(typed.get_signature(), s);
    // Rebuilding from the bytes, type byte included, gives an equal value.
    EXPECT_EQ(typed, TypedSignature(typed.as_bytes()));
    EXPECT_NE(typed, TypedSignature());
}

TEST(TypedSignature, other_kinds_are_identified_by_sha512_of_all_bytes) {
    auto type_one = counting(65, 0);
    type_one[0] = 1;
    // Known answer: SHA-512 of "abc" (FIPS 180-4).
    const std::vector<uint8_t> abc = {'a', 'b', 'c'};
    const auto abc_digest = *Signature::try_from(std::vector<uint8_t>{
        0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba, 0xcc, 0x41, 0x73, 0x49, 0xae, 0x20, 0x41, 0x31,
        0x12, 0xe6, 0xfa, 0x4e, 0x89, 0xa9, 0x7e, 0xa2, 0x0a, 0x9e, 0xee, 0xe6, 0x4b, 0x55, 0xd3, 0x9a,
        0x21, 0x92, 0x99, 0x2a, 0x27, 0x4f, 0xc1, 0xa8, 0x36, 0xba, 0x3c, 0x23, 0xa3, 0xfe, 0xeb, 0xbd,
        0x45, 0x4d, 0x44, 0x23, 0x64, 0x3c, 0xe8, 0x0e, 0x2a, 0x9a, 0xc9, 0x4f, 0xa5, 0x4c, 0xa4, 0x9f});
    EXPECT_EQ(TypedSignature(abc).get_signature(), abc_digest);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each case misses the 65-byte Ed25519 shape by its type byte or by its length; 64 bytes are
    // hashed even though a Signature is that long, and 100 bytes exceed the 65-byte inline
    // capacity.
    const Case cases[] = {
        {"type byte 1", type_one},
        {"64 bytes without type byte", counting(64, 0)},
        {"empty", {}},
        {"100 bytes on the heap", counting(100, 0)},
        {"66 bytes", counting(66, 0)},
    };
    for (const auto& c : cases) {
        const TypedSignature typed(c.bytes);
        EXPECT_EQ(typed.size(), c.bytes.size()) << c.name;
        EXPECT_TRUE(std::ranges::equal(typed.as_bytes(), c.bytes)) << c.name;
        EXPECT_EQ(typed.get_signature(), sha512_of(c.bytes)) << c.name;
    }
}

TEST(TypedSignature, long_sequences_compare_and_copy_like_short_ones) {
    const auto bytes = counting(100, 3);
    const TypedSignature a(bytes);
    // A copy of a heap-held value must compare equal byte for byte.
    TypedSignature b = a;
    EXPECT_EQ(a, b);
    auto other = bytes;
    other[99] ^= 1;
    EXPECT_NE(a, TypedSignature(other));
    // The first 65 bytes start with 3, which is not the Ed25519 type, and differ from a by length
    // alone.
    EXPECT_NE(a, TypedSignature(std::span<const uint8_t>(bytes).first(65)));
    // Reassigning the copy leaves a's 100 bytes unchanged.
    b = TypedSignature();
    EXPECT_EQ(a.size(), 100u);
    EXPECT_EQ(b, TypedSignature());
}

}  // namespace
