/*
 * Checks the hasher against the FIPS 180-4 digests of the empty string, "abc" and the 56-byte
 * message. It also checks that parts fed through `hashv` hash like their concatenation and that
 * empty lists and empty parts add nothing. `digest_of`, which hashes a whole string in one call,
 * is the reference for those comparisons.
 */
#include "sdk/sha256-hasher/hasher.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// Views the characters as bytes without copying, so the span is valid only while the text lives;
// every caller here passes a string literal.
std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

zelora_hash::Hash digest_of(std::string_view text) {
    zelora_sha256_hasher::Hasher hasher;
    hasher.hash(bytes(text));
    return std::move(hasher).result();
}

// FIPS 180-4 example digests.
TEST(Hasher, gives_sha256_known_answers) {
    struct Case {
        std::string_view input;
        std::string_view hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        const auto digest = digest_of(c.input);
        std::string hex;
        // Lowercase two-digit hex per byte, in the same form as the expected strings.
        for (uint8_t b : digest.as_bytes()) hex += fmt::format("{:02x}", b);
        EXPECT_EQ(hex, c.hex) << c.input;
    }
}

TEST(Hasher, hashv_concatenates_without_separators) {
    zelora_sha256_hasher::Hasher hasher;
    // "ab" then "c" must give the digest of "abc", since nothing is inserted between parts.
    hasher.hashv({bytes("ab"), bytes("c")});
    EXPECT_EQ(std::move(hasher).result(), digest_of("abc"));
}

TEST(Hasher, empty_list_and_empty_parts_change_nothing) {
    zelora_sha256_hasher::Hasher hasher;
    hasher.hashv(std::span<const std::span<const uint8_t>>{});
    hasher.hash(bytes("ab"));
    hasher.hashv({bytes(""), bytes("c"), bytes("")});
    EXPECT_EQ(std::move(hasher).result(), digest_of("abc"));
}

}  // namespace
