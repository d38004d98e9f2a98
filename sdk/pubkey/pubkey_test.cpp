/*
 * Tests the 32-byte key type's base58 text, its parse errors, its ordering and hashing, and
 * program-address derivation, mostly against vectors read from a JSON file. `vectors()` parses
 * that file once and every test shares the result. `key` turns base58 text into a key. `SeedList`
 * turns each vector's hex seeds into byte spans for the derivation calls. The derivation tests
 * compare `try_find_program_address`, `find_program_address` and `create_program_address` with the
 * expected address, bump or failure. They also check the seed-count and seed-length limits,
 * including that the non-try find stops the program when it finds no address.
 */
#include "sdk/pubkey/pubkey.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/hex.hpp"

namespace {

using zelora_pubkey::ParsePubkeyError;
using zelora_pubkey::ProgramAddressError;
using zelora_pubkey::Pubkey;

using velkor_test::from_hex;

// Vectors computed by @solana/kit and @noble/curves (tests/generators/pda.mjs).
const nlohmann::json& vectors() {
    // A static local initialized by a lambda, so the file is opened and parsed only on the first
    // call and later calls return the same document; input that nlohmann cannot parse makes that
    // first call throw.
    static const nlohmann::json data = [] {
        std::ifstream in(VELKOR_TEST_DATA_DIR "/pda.json");
        return nlohmann::json::parse(in);
    }();
    return data;
}

// A failed parse is recorded as a non-fatal test failure that names the text, and the zero key is
// returned so the calling test keeps running.
Pubkey key(const std::string& text) {
    const auto parsed = Pubkey::from_str(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Pubkey());
}

// `spans` views the buffers in `owned`, so the spans are built only after `owned` has stopped
// growing; a later push_back could reallocate and leave them dangling, and a copy of this struct
// would keep spans into the original's buffers.
struct SeedList {
    std::vector<std::vector<uint8_t>> owned;
    std::vector<std::span<const uint8_t>> spans;
    explicit SeedList(const nlohmann::json& hex_seeds) {
        for (const auto& s : hex_seeds) owned.push_back(from_hex(s.get<std::string>()));
        for (const auto& s : owned) spans.emplace_back(s);
    }
    Pubkey::Seeds seeds() const { return spans; }
};

// In base58 each leading zero byte is written as '1', so 32 zero bytes print as 32 '1' characters,
// and that text must parse back to the zero key.
TEST(Pubkey, zero_key_prints_as_32_ones_and_parses_back) {
    EXPECT_EQ(Pubkey().display(), std::string(32, '1'));
    EXPECT_EQ(Pubkey::from_str(std::string(32, '1')), Pubkey());
}

TEST(Pubkey, base58_text_matches_independent_encoder) {
    for (const auto& c : vectors()["base58"]) {
        const auto bytes = from_hex(c["bytes"].get<std::string>());
        // Only 32-byte inputs can be keys, so other lengths in the same vector list are skipped.
        if (bytes.size() != 32) continue;
        const auto k = Pubkey::try_from(bytes);
        ASSERT_TRUE(k.has_value());
        const auto text = c["text"].get<std::string>();
        EXPECT_EQ(k->display(), text);
        // The fmt formatter must produce the same text as display(), and from_str must turn that
        // text back into the same key.
        EXPECT_EQ(fmt::format("{}", *k), text);
        EXPECT_EQ(Pubkey::from_str(text), *k);
    }
}

TEST(Pubkey, parse_errors_follow_length_then_decoding) {
    struct Case {
        std::string text;
        ParsePubkeyError error;
    };
    // The 45-character cases fail on length even when their characters are bad (trailing space),
    // while 44-character ones reach decoding (leading space, 44 '1's). Text that decodes to fewer
    // than 32 bytes is WrongLength. Text with a character outside the base58 alphabet ('0', 'O',
    // 'I', 'l', non-ASCII bytes), or whose value needs more than 32 bytes, is InvalidBase58.
    const Case cases[] = {
        {std::string(45, '2'), ParsePubkeyError::WrongLength},
        {std::string(44, '1'), ParsePubkeyError::InvalidBase58},
        {"1" + std::string("11112CTL5QZixv5WQepcFUuKWTUQqttXMzfZ1idNHh6"), ParsePubkeyError::InvalidBase58},
        {"", ParsePubkeyError::WrongLength},
        {"2", ParsePubkeyError::WrongLength},
        {"1112CTL5QZixv5WQepcFUuKWTUQqttXMzfZ1idNHh6", ParsePubkeyError::WrongLength},  // a leading 1 dropped
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7br0", ParsePubkeyError::InvalidBase58},
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brO", ParsePubkeyError::InvalidBase58},
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brI", ParsePubkeyError::InvalidBase58},
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brl", ParsePubkeyError::InvalidBase58},
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv\xe2\x82\xac", ParsePubkeyError::InvalidBase58},
        {"JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFH", ParsePubkeyError::InvalidBase58},  // 2^256
        {"D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brf ", ParsePubkeyError::WrongLength},
        {" D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7br", ParsePubkeyError::InvalidBase58},
    };
    for (const auto& c : cases) {
        const auto parsed = Pubkey::from_str(c.text);
        // ASSERT stops the test at the first text that parses, so parsed.error() is never read
        // from a value.
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
    // Fixes the exact display texts and the debug name of the parse errors.
    EXPECT_EQ(zelora_pubkey::display(ParsePubkeyError::WrongLength), "String is the wrong size");
    EXPECT_EQ(zelora_pubkey::display(ParsePubkeyError::InvalidBase58), "Invalid Base58 string");
    EXPECT_EQ(zelora_pubkey::debug(ParsePubkeyError::InvalidBase58), "InvalidBase58");
}

TEST(Pubkey, printing_ignores_width_and_alignment) {
    const auto k = key("D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brf");
    // Width, fill and alignment specs must leave the text bare: each of the three fields prints
    // exactly display().
    EXPECT_EQ(fmt::format("{:>50}|{:<50}|{:*^50}", k, k, k),
              k.display() + "|" + k.display() + "|" + k.display());
    EXPECT_EQ(k.debug(), k.display());
}

// Comparison is byte by byte and unsigned. A first byte of 0x7f sorts before 0x80 whatever
// follows, and `low` and `later` differ only in their last byte.
TEST(Pubkey, orders_bytewise_unsigned) {
    std::array<uint8_t, 32> low{}, high{};
    low[0] = 0x7f;
    high[0] = 0x80;
    std::array<uint8_t, 32> later = low;
    later[31] = 1;
    EXPECT_LT(Pubkey(low), Pubkey(high));
    EXPECT_LT(Pubkey(low), Pubkey(later));
    EXPECT_LT(Pubkey(later), Pubkey(high));
    EXPECT_NE(Pubkey(low), Pubkey(later));
    // Needs a std::hash specialization for the key; the duplicate `low` is stored once, so the set
    // holds 2.
    std::unordered_set<Pubkey> set{Pubkey(low), Pubkey(high), Pubkey(low)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ProgramAddress, find_matches_independent_derivation) {
    for (const auto& c : vectors()["find"]) {
        const SeedList seeds(c["seeds"]);
        // Vectors marked "none" must find no address. The others must match the expected address
        // and bump, and the non-try find must return the same pair.
        const auto found = Pubkey::try_find_program_address(seeds.seeds(), key(c["program"]));
        if (c.contains("none")) {
            EXPECT_FALSE(found.has_value()) << c["name"];
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c["name"];
        EXPECT_EQ(found->first.display(), c["address"].get<std::string>()) << c["name"];
        EXPECT_EQ(found->second, c["bump"].get<int>()) << c["name"];
        EXPECT_EQ(Pubkey::find_program_address(seeds.seeds(), key(c["program"])), *found);
    }
}

// Passes only if the vector file holds addresses found at bumps 254 and 253; it inspects the
// vectors, not the code under test.
TEST(ProgramAddress, skips_on_curve_bumps) {
    std::set<int> bumps;
    for (const auto& c : vectors()["find"]) {
        if (c.contains("bump")) bumps.insert(c["bump"].get<int>());
    }
    EXPECT_TRUE(bumps.contains(254));
    EXPECT_TRUE(bumps.contains(253));
}

// Vectors marked "on_curve" must fail with InvalidSeeds and the rest must give the expected
// address. The count ensures at least four on-curve vectors exist, so that branch is really
// exercised.
TEST(ProgramAddress, create_matches_independent_derivation) {
    size_t on_curve = 0;
    for (const auto& c : vectors()["create"]) {
        const SeedList seeds(c["seeds"]);
        const auto created = Pubkey::create_program_address(seeds.seeds(), key(c["program"]));
        if (c.contains("on_curve")) {
            ++on_curve;
            ASSERT_FALSE(created.has_value()) << c["name"];
            EXPECT_EQ(created.error(), ProgramAddressError::InvalidSeeds) << c["name"];
        } else {
            ASSERT_TRUE(created.has_value()) << c["name"];
            EXPECT_EQ(created->display(), c["address"].get<std::string>()) << c["name"];
        }
    }
    EXPECT_GT(on_curve, 3u);
}

TEST(ProgramAddress, curve_test_matches_independent_point_decoding) {
    for (const auto& c : vectors()["points"]) {
        const auto bytes = from_hex(c["bytes"].get<std::string>());
        ASSERT_EQ(bytes.size(), 32u);
        EXPECT_EQ(zelora_pubkey::bytes_are_curve_point(std::span<const uint8_t, 32>(bytes.data(), 32)),
                  c["on_curve"].get<bool>())
            << c["name"];
    }
}

// 17 seeds of 32 bytes and one 33-byte seed must be refused as too long, while 16 seeds of 32
// bytes and no seeds at all must not be. The find calls show that find accepts one seed fewer than
// create: 15 seeds work and 16 do not.
TEST(ProgramAddress, seed_limits) {
    const std::vector<uint8_t> seed32(32, 7), seed33(33, 7);
    const Pubkey program = key("D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brf");
    struct Case {
        size_t count;
        const std::vector<uint8_t>* seed;
        bool too_long;
    };
    const Case cases[] = {{17, &seed32, true}, {1, &seed33, true}, {16, &seed32, false}, {0, &seed32, false}};
    for (const auto& c : cases) {
        // `c.count` spans, each viewing the same seed vector.
        const std::vector<std::span<const uint8_t>> seeds(c.count, *c.seed);
        const auto created = Pubkey::create_program_address(seeds, program);
        // `!created &&` short-circuits, so error() is read only when creation failed; a failure of
        // another kind counts as not too long.
        const bool too_long = !created && created.error() == ProgramAddressError::MaxSeedLengthExceeded;
        EXPECT_EQ(too_long, c.too_long) << c.count << " seeds of " << c.seed->size();
    }
    const std::vector<std::span<const uint8_t>> fifteen(15, seed32), sixteen(16, seed32);
    EXPECT_TRUE(Pubkey::try_find_program_address(fifteen, program).has_value());
    EXPECT_FALSE(Pubkey::try_find_program_address(sixteen, program).has_value());
    EXPECT_FALSE(Pubkey::try_find_program_address({seed33}, program).has_value());
    EXPECT_EQ(zelora_pubkey::debug(ProgramAddressError::InvalidSeeds), "InvalidSeeds");
}

// With 16 seeds `try_find_program_address` yields nothing, so the non-try find must stop the
// program with this message.
TEST(ProgramAddressDeathTest, find_with_16_seeds_stops) {
    const std::vector<uint8_t> seed(1, 1);
    const std::vector<std::span<const uint8_t>> sixteen(16, seed);
    EXPECT_DEATH((void)Pubkey::find_program_address(sixteen, Pubkey()),
                 "Unable to find a viable program address bump seed");
}

// `seed_bytes` must give exactly the string's characters, with no terminator or length added, so
// both derivations agree.
TEST(ProgramAddress, text_seeds_are_their_bytes) {
    const auto recipient = key("D1Y68vTQu2unYdojGMubnJgY2SEMSpqFXztc4Gnv7brf");
    const std::vector<uint8_t> text = {'d', 'e', 'p', 'o', 's', 'i', 't'};
    EXPECT_EQ(
        Pubkey::find_program_address({zelora_pubkey::seed_bytes("deposit"), recipient.as_bytes()}, Pubkey()),
        Pubkey::find_program_address({text, recipient.as_bytes()}, Pubkey()));
}

}  // namespace
