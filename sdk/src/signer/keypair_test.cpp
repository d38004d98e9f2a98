/*
 * Tests Keypair against the RFC 8032 Ed25519 vectors, and tests the order of from_bytes' checks
 * and their messages. It also tests from_base58_string, whose results must match those of decoding
 * the whole text and then building, on fixed, random and one-character-changed texts, and within a
 * time bound on mebibyte texts. Moves must keep the key, and using a moved-from key pair must stop
 * the process with its message.
 */
#include "sdk/src/signer/keypair.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/support/hex.hpp"
#include "tests/support/keypair.hpp"

namespace {

using zelora_sdk::signer::Signer;
using zelora_sdk::signer::keypair::Keypair;

using velkor_test::decode_then_build;
using velkor_test::from_hex;
using velkor_test::keypair_outcome;

// Appends b to a copy of a; used to join a secret and a public key into the 64-byte form.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// RFC 8032 section 7.1.
struct Rfc8032Case {
    // All fields are hex strings; an empty message is signed as zero bytes, as in TEST 1.
    const char* name;
    const char* secret;
    const char* public_key;
    const char* message;
    const char* signature;
};
const Rfc8032Case kRfc8032[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e"
     "9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179"
     "c138ac17ad9bef1177331a704"},
};

// Builds the key pair from a vector's secret and public key; a refused vector is reported as a
// failure under its name.
Keypair rfc_keypair(const Rfc8032Case& c) {
    auto keypair = Keypair::from_bytes(concat(from_hex(c.secret), from_hex(c.public_key)));
    EXPECT_TRUE(keypair.has_value()) << c.name;
    return std::move(keypair).value();
}

TEST(Keypair, signs_rfc8032_vectors) {
    for (const auto& c : kRfc8032) {
        const Keypair keypair = rfc_keypair(c);
        // Calls go through the Signer interface, so the overrides are what is tested.
        const Signer& signer = keypair;
        EXPECT_EQ(signer.pubkey().as_bytes().size(), 32u);
        EXPECT_TRUE(std::ranges::equal(signer.pubkey().as_bytes(), from_hex(c.public_key))) << c.name;
        const auto typed = signer.try_sign_message(from_hex(c.message));
        ASSERT_TRUE(typed.has_value()) << c.name;
        ASSERT_EQ(typed->size(), 65u);
        // Byte 0 is the Ed25519 type, so get_signature returns the 64 signature bytes that follow
        // it.
        EXPECT_EQ(typed->as_bytes()[0], 0);
        EXPECT_TRUE(std::ranges::equal(typed->get_signature().as_bytes(), from_hex(c.signature))) << c.name;
        EXPECT_EQ(signer.try_sign_message(from_hex(c.message)), typed) << c.name;  // deterministic
    }
}

TEST(Keypair, rfc8032_public_key_is_derived_not_copied) {
    // The secret of TEST 1 with the public key of TEST 2 is refused.
    const auto mixed =
        Keypair::from_bytes(concat(from_hex(kRfc8032[0].secret), from_hex(kRfc8032[1].public_key)));
    // Both halves pass the length and curve checks, so the failure comes from comparing with the
    // key derived from TEST 1's secret.
    ASSERT_FALSE(mixed.has_value());
    EXPECT_EQ(mixed.error().display(),
              "signature error: keypair bytes do not specify same pubkey as derived from their secret key");
}

// The cases fix which check fails first: a length below 64 before anything else, more than 64
// next, then whether the public half is a curve point, each before any key derivation.
TEST(Keypair, from_bytes_checks_in_order) {
    const auto valid = concat(from_hex(kRfc8032[0].secret), from_hex(kRfc8032[0].public_key));
    std::vector<uint8_t> off_curve(valid.begin(), valid.begin() + 32);
    off_curve.resize(64, 0);
    off_curve[32] = 2;  // y = 2 is not on the curve
    // The first 64 bytes are valid, so the extra byte alone causes the error, whose text speaks of
    // the public key.
    auto longer = valid;
    longer.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string display;
    };
    const Case cases[] = {
        {"63 bytes", std::vector<uint8_t>(valid.begin(), valid.end() - 1),
         "signature error: candidate keypair byte array is too short"},
        {"empty", {}, "signature error: candidate keypair byte array is too short"},
        {"65 bytes, valid first 64", longer, "signature error: PublicKey must be 32 bytes in length"},
        {"public half off the curve", off_curve, "signature error: Cannot decompress Edwards point"},
    };
    for (const auto& c : cases) {
        const auto keypair = Keypair::from_bytes(c.bytes);
        ASSERT_FALSE(keypair.has_value()) << c.name;
        EXPECT_EQ(keypair.error().display(), c.display) << c.name;
    }
    // The debug form wraps the optional reason as Some and quotes it.
    const auto short_error = Keypair::from_bytes({});
    EXPECT_EQ(short_error.error().debug(), "Signature(Some(\"candidate keypair byte array is too short\"))");
}

TEST(Keypair, zero_secret_with_its_public_key_is_valid) {
    // Public key of the all-zero seed, computed by @noble/curves.
    const auto keypair = Keypair::from_bytes(
        concat(std::vector<uint8_t>(32, 0),
               from_hex("3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29")));
    ASSERT_TRUE(keypair.has_value());
    // A pubkey displays as the base58 text of its 32 bytes.
    EXPECT_EQ(
        keypair->pubkey().display(),
        zelora_base58::encode(from_hex("3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29")));
}

TEST(Keypair, from_base58_string) {
    const auto bytes = concat(from_hex(kRfc8032[1].secret), from_hex(kRfc8032[1].public_key));
    // Base58 text of TEST 2's 64-byte form, altered below to cause each failure.
    const auto text = zelora_base58::encode(bytes);
    const auto keypair = Keypair::from_base58_string(text);
    ASSERT_TRUE(keypair.has_value());
    EXPECT_TRUE(std::ranges::equal(keypair->pubkey().as_bytes(), from_hex(kRfc8032[1].public_key)));

    struct Case {
        std::string text;
        std::string display;
    };
    // Base58 errors show the decoder's text alone, without the "signature error" prefix, and '0',
    // which is outside the alphabet, is reported at its zero-based index 5. Text that decodes to
    // fewer than 64 bytes, empty or shortened, is too short, and one more character makes it
    // decode past 64 bytes.
    const Case cases[] = {
        {text.substr(0, 5) + "0" + text.substr(6),
         "provided string contained invalid character '0' at byte 5"},
        {"abc\xc3\xa9", "provided string contained non-ascii character starting at byte 3"},
        {"", "signature error: candidate keypair byte array is too short"},
        {text.substr(0, text.size() - 3), "signature error: candidate keypair byte array is too short"},
        {text + "2", "signature error: PublicKey must be 32 bytes in length"},
    };
    for (const auto& c : cases) {
        const auto bad = Keypair::from_base58_string(c.text);
        ASSERT_FALSE(bad.has_value()) << c.text;
        EXPECT_EQ(bad.error().display(), c.display) << c.text;
    }
    EXPECT_EQ(Keypair::from_base58_string("0").error().debug(),
              "Base58Decode(InvalidCharacter { character: '0', index: 0 })");
}

TEST(Keypair, from_base58_string_gives_what_decoding_the_whole_text_gives) {
    const auto valid =
        zelora_base58::encode(concat(from_hex(kRfc8032[1].secret), from_hex(kRfc8032[1].public_key)));
    // Edge texts: a leading '1' adds a zero byte, runs of '1' decode to that many zero bytes, runs
    // of 'z' overflow at different lengths, and invalid characters sit at the start, in the
    // middle, at the end, or after far more text than 64 bytes need.
    const std::vector<std::string> table = {
        "",
        valid,
        "1" + valid,           // a leading zero byte: 65 bytes
        valid.substr(1),       // fewer bytes
        valid + "z",           // more bytes
        std::string(64, '1'),  // 64 zero bytes
        std::string(63, '1'),
        std::string(65, '1'),
        std::string(300, '1'),
        std::string(300, 'z'),
        std::string(86, 'z'),
        std::string(88, 'z'),
        std::string(90, 'z'),
        std::string(64, '1') + "2",
        "0",
        valid.substr(0, 10) + "O" + valid.substr(10),
        valid + "l",
        "I" + valid,
        std::string(200, 'z') + "0",  // an invalid character far beyond 64 bytes' worth of text
        std::string(200, '1') + "+",
        std::string(200, 'z') + "\xc3\xa9",  // non-ASCII
        "\x80",
        valid + " ",
    };
    for (const auto& text : table) {
        EXPECT_EQ(keypair_outcome(Keypair::from_base58_string(text)),
                  keypair_outcome(decode_then_build(text)))
            << text;
    }

    // Random texts of up to 120 characters, mostly of the alphabet, and valid key-pair texts with one
    // character changed.
    std::mt19937 random(12);
    constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    constexpr std::string_view kOthers = "0OIl+/ \xc3\xff";
    // Picks one character of `from` using the next random number modulo its size.
    const auto draw = [&](std::string_view from) { return from[random() % from.size()]; };
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Lengths run from 0 to 120, and each character comes from kOthers about once in 40 draws,
        // so most texts are pure base58 and some carry a bad character.
        const size_t length = random() % 121;
        for (size_t k = 0; k < length; ++k) text += random() % 40 == 0 ? draw(kOthers) : draw(kAlphabet);
        EXPECT_EQ(keypair_outcome(Keypair::from_base58_string(text)),
                  keypair_outcome(decode_then_build(text)))
            << text;
    }
    for (int i = 0; i < 300; ++i) {
        std::string text = valid;
        // One position of the valid text gets a random character, from kOthers about one time in
        // ten; it may equal the character it replaces.
        text[random() % text.size()] = random() % 10 == 0 ? draw(kOthers) : draw(kAlphabet);
        EXPECT_EQ(keypair_outcome(Keypair::from_base58_string(text)),
                  keypair_outcome(decode_then_build(text)))
            << text;
    }
}

TEST(Keypair, from_base58_string_takes_time_linear_in_the_text) {
    const size_t mib = size_t{1} << 20;
    struct Case {
        std::string text;
        std::string display;
    };
    // Both mebibyte runs decode past 64 bytes; the invalid or non-ASCII character at index 1048576
    // can only be found by reading to the end of the text.
    const Case cases[] = {
        {std::string(mib, 'z'), "signature error: PublicKey must be 32 bytes in length"},
        {std::string(mib, '1'), "signature error: PublicKey must be 32 bytes in length"},
        {std::string(mib, 'z') + "0",
         "provided string contained invalid character '0' at byte " + std::to_string(mib)},
        {std::string(mib, 'z') + "\xc3\xa9",
         "provided string contained non-ascii character starting at byte " + std::to_string(mib)},
    };
    // One clock reading covers all four cases.
    const auto started = std::chrono::steady_clock::now();
    for (const auto& c : cases) EXPECT_EQ(Keypair::from_base58_string(c.text).error().display(), c.display);
    // Time is what this test is about: decoding the mebibyte whole takes minutes, a linear pass
    // milliseconds, and the bound lies between the two.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(Keypair, moves_keep_the_key) {
    Keypair a = rfc_keypair(kRfc8032[2]);
    const auto pubkey = a.pubkey();
    // The moved-to key pair must report the same public key.
    Keypair b = std::move(a);
    EXPECT_EQ(b.pubkey(), pubkey);
    Keypair c = rfc_keypair(kRfc8032[0]);
    // Move assignment onto a key pair that already holds another key replaces that key.
    c = std::move(b);
    EXPECT_EQ(c.pubkey(), pubkey);
}

TEST(KeypairDeathTest, moved_from_key_pair_stops) {
    Keypair a = rfc_keypair(kRfc8032[0]);
    Keypair b = std::move(a);
    // A moved-from key pair holds no buffer, so pubkey reaches the assertion in bytes() and the
    // process stops with its message.
    EXPECT_DEATH((void)a.pubkey(), "use of a moved-from key pair");  // NOLINT(bugprone-use-after-move)
}

}  // namespace
