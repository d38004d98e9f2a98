/*
 * Tests Signature's base58 text round trip, its parse errors and their texts, its equality and
 * hashing, and the display and debug texts of every SignatureError variant and of the sanitize and
 * crypto errors it wraps. Round-trip cases come from pda.json in the test data directory, whose
 * base58 entries pair hex bytes with their text; error texts are fixed strings compared exactly.
 */
#include "sdk/signature/signature.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "tests/support/hex.hpp"

namespace {

using zelora_signature::Signature;
using zelora_signature::SignatureError;

using velkor_test::from_hex;

// Base58 text of a 64-byte signature (equality_and_hashing parses it); removing its first
// character leaves text of 63 bytes, and replacing its fourth puts an invalid character at index
// 3.
const std::string kText =
    "PFQvK25oc4JUt9GXzsfGAtWSZiJPwUUkWCqx1BwLGrDtGiEX7gAC2hnY7kus9R6JZ95WJauCyPk7oqheduuSA9N";

TEST(Signature, base58_text_matches_independent_encoder) {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/pda.json");
    const auto data = nlohmann::json::parse(in);
    size_t checked = 0;
    for (const auto& c : data["base58"]) {
        const auto bytes = from_hex(c["bytes"].get<std::string>());
        // Entries of other lengths in the shared file are not signatures and are skipped.
        if (bytes.size() != 64) continue;
        const auto s = Signature::try_from(bytes);
        ASSERT_TRUE(s.has_value());
        const auto text = c["text"].get<std::string>();
        EXPECT_EQ(s->display(), text);
        EXPECT_EQ(s->debug(), text);
        // Text for 64 bytes is at most 88 characters, so this holds only if the formatter prints
        // the bare text and ignores the requested width of 100.
        EXPECT_EQ(fmt::format("{:>100}", *s), text);
        // Parsing the text back must give the same signature, which closes the round trip.
        EXPECT_EQ(Signature::from_str(text), *s);
        ++checked;
    }
    // Exactly two 64-byte entries are expected; without this count, a file with none would let the
    // loop pass vacuously.
    EXPECT_EQ(checked, 2u);
}

TEST(Signature, parse_errors_and_their_display) {
    struct Case {
        std::string text;
        std::string display;
    };
    // The expected texts show which check reports first: 89 '2' characters give the length error,
    // while 88 'z' characters, or 65 '1' characters (one zero byte each, so 65 bytes), overflow
    // the 64-byte buffer and give the decoder's error.
    const Case cases[] = {
        {std::string(89, '2'), "Invalid typed signature length"},
        {std::string(63, '1'), "Invalid typed signature length"},
        {kText.substr(1), "Invalid typed signature length"},  // 63 bytes
        {"", "Invalid typed signature length"},
        {std::string(65, '1'),
         "Base58 decode error: buffer provided to decode base58 encoded string into was too small"},
        {std::string(88, 'z'),
         "Base58 decode error: buffer provided to decode base58 encoded string into was too small"},
        {"PFQ0" + kText.substr(4),
         "Base58 decode error: provided string contained invalid character '0' at byte 3"},
        {"PFQvK25oc4J\xc3\xa9",
         "Base58 decode error: provided string contained non-ascii character starting at byte 11"},
    };
    // Indexes are zero-based byte offsets: '0' replaces the fourth character, so it is at index 3,
    // and the two-byte 'é' follows 11 ASCII characters, so it is at index 11.
    for (const auto& c : cases) {
        const auto parsed = Signature::from_str(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().display(), c.display) << c.text;
    }
    const auto bad = Signature::from_str("PFQ0");
    ASSERT_FALSE(bad.has_value());
    // The kind and debug form keep the decoder's error structured rather than only as text.
    EXPECT_EQ(bad.error().kind(), SignatureError::Kind::Base58Decode);
    EXPECT_EQ(bad.error().debug(), "Base58Decode(InvalidCharacter { character: '0', index: 3 })");
}

TEST(Signature, equality_and_hashing) {
    const auto a = Signature::from_str(kText);
    ASSERT_TRUE(a.has_value());
    // The two copies of a hash and compare equal, so the set holds only a and the default
    // signature.
    std::unordered_set<Signature> set{*a, Signature(), *a};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(*a, Signature());
}

TEST(SignatureError, display_and_debug_of_every_variant) {
    using K = SignatureError::Kind;
    using zelora_crypto::errors::CryptoError;
    using zelora_sanitize::SanitizeError;
    struct Case {
        SignatureError error;
        std::string display;
        std::string debug;
    };
    // Plain kinds display a fixed sentence and debug as their name; wrapping variants prefix the
    // inner error's display, quote a string reason in debug, and show a crypto error by its
    // variant name in both.
    const Case cases[] = {
        {K::InvalidSignatureType, "Invalid signature type", "InvalidSignatureType"},
        {K::InvalidTypedSignatureLength, "Invalid typed signature length", "InvalidTypedSignatureLength"},
        {K::InvalidTypedSignature, "Invalid typed signature", "InvalidTypedSignature"},
        {K::InvalidPublicKey, "Invalid public key for typed signature", "InvalidPublicKey"},
        {K::InvalidSignatureFormat, "Invalid signature format", "InvalidSignatureFormat"},
        {K::SessionExpired, "Signature session expired", "SessionExpired"},
        {K::BinarySerialization, "Binary serialization failed", "BinarySerialization"},
        {K::JsonSerialization, "JSON serialization failed", "JsonSerialization"},
        {SignatureError::base58_decode({zelora_base58::DecodeError::Kind::BufferTooSmall}),
         "Base58 decode error: buffer provided to decode base58 encoded string into was too small",
         "Base58Decode(BufferTooSmall)"},
        {SignatureError::base64_decode("Invalid padding"), "Base64 decode error: Invalid padding",
         "Base64Decode(\"Invalid padding\")"},
        {SignatureError::sanitization(SanitizeError::TooManyValues), "Sanitization error: too many values",
         "Sanitization(TooManyValues)"},
        {SignatureError::crypto(CryptoError::InvalidSignatureLength), "Crypto error: InvalidSignatureLength",
         "Crypto(InvalidSignatureLength)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(SanitizeError, display_texts) {
    using zelora_sanitize::SanitizeError;
    const std::pair<SanitizeError, std::string_view> cases[] = {
        {SanitizeError::IndexOutOfBounds, "index out of bounds"},
        {SanitizeError::ValueOutOfBounds, "value out of bounds"},
        {SanitizeError::InvalidValue, "invalid value"},
        {SanitizeError::TooManyValues, "too many values"},
        {SanitizeError::InvalidActionAccountsOrdering, "invalid action accounts ordering"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(zelora_sanitize::display(error), text);
    EXPECT_EQ(zelora_crypto::errors::display(zelora_crypto::errors::CryptoError::InvalidRecoveryID),
              "InvalidRecoveryID");
}

}  // namespace
