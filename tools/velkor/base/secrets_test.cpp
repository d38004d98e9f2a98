#include "tools/velkor/base/secrets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velkor {
namespace {

TEST(SecretRegistry, keeps_texts_of_six_bytes_or_more_and_masks_the_longest_first) {
    SecretRegistry secrets;
    EXPECT_TRUE(secrets.empty());
    EXPECT_FALSE(secrets.add("/"));
    EXPECT_FALSE(secrets.add("/rpc"));
    EXPECT_FALSE(secrets.add("12345"));
    EXPECT_TRUE(secrets.empty());
    EXPECT_TRUE(secrets.add("SECRET"));
    EXPECT_TRUE(secrets.add("user:SECRET"));
    EXPECT_TRUE(secrets.add("SECRET"));
    EXPECT_EQ(secrets.mask("a user:SECRET b SECRET c SECRE"), "a *** b *** c SECRE");
    EXPECT_EQ(secrets.mask(""), "");
}

// A replacement can join the text around it into a secret: that one goes too, however often.
TEST(SecretRegistry, masks_a_secret_a_replacement_forms) {
    SecretRegistry secrets;
    secrets.add("ab***cd");
    secrets.add("SECRETPW");
    EXPECT_EQ(secrets.mask("abSECRETPWcd"), "***");
    EXPECT_EQ(secrets.mask("ababSECRETPWcdcd"), "***");
    EXPECT_EQ(secrets.mask("x abSECRETPWc"), "x ab***c");
    // From the end, the same.
    EXPECT_EQ(secrets.mask_tail("ababSECRETPWcdcd", 0, 100).text, "***");
}

// At each place the longest secret that begins there; the reading goes on after it.
TEST(SecretRegistry, masks_the_longest_secret_at_each_place) {
    SecretRegistry secrets;
    for (const char* secret : {"SECRET", "SECRETPW", "abcdef", "defghi", "/v2/KEYa1", "KEYa1b2c3"})
        secrets.add(secret);
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"SECRETPW SECRETP SECRET", "*** ***P ***"},
        {"abcdefghi", "***ghi"},
        {"defghiabcdef", "******"},
        {"/v2/KEYa1b2c3", "***b2c3"},
        {"SECRESECRETSECRETPWSECRE", "SECRE******SECRE"},
    };
    for (const Case& c : cases) EXPECT_EQ(secrets.mask(c.text), c.masked) << c.text;
    // Read from the end, a match is the longest that ends at a place.
    EXPECT_EQ(secrets.mask_tail("abcdefghi", 0, 100).text, "abc***");
    EXPECT_EQ(secrets.mask_tail("/v2/KEYa1b2c3", 0, 100).text, "/v2/***");
}

// Random texts of a small alphabet against secrets of it that overlap: no secret is left in a
// masked text, whichever end it is read from; the head of a text, masked as far as asked, is the
// start of the whole text masked, and is read no further than the longest secret past what it
// covers (the rest of the text may be anything).
TEST(SecretRegistry, leaves_no_secret_and_masks_a_head_as_the_whole) {
    std::mt19937 random(20261217);
    const std::string alphabet = "abc*";
    for (int round = 0; round < 300; ++round) {
        // Half the rounds with a secret that may hold '*', which a mask can join into.
        const size_t letters = round % 2 == 0 ? 3 : 4;
        SecretRegistry secrets;
        std::vector<std::string> registered;
        const size_t count = 1 + random() % 5;
        while (registered.size() < count) {
            std::string secret;
            const size_t length = kMinSecretBytes + random() % 4;
            while (secret.size() < length) secret += alphabet[random() % letters];
            if (secrets.add(secret)) registered.push_back(secret);
        }
        std::string text;
        const size_t length = random() % 400;
        while (text.size() < length) {
            if (random() % 3 == 0)
                text += registered[random() % registered.size()];
            else
                text += alphabet[random() % alphabet.size()];
        }
        const std::string masked = secrets.mask(text);
        const std::string from_end = secrets.mask_tail(text, 0, std::string::npos).text;
        for (const std::string& secret : registered) {
            ASSERT_EQ(masked.find(secret), std::string::npos) << text << " -> " << masked << " of " << secret;
            ASSERT_EQ(from_end.find(secret), std::string::npos)
                << text << " -> " << from_end << " of " << secret;
        }
        const size_t bytes = random() % 50;
        const MaskedEnd head = secrets.mask_head(text, bytes);
        ASSERT_LE(head.covered, text.size());
        ASSERT_TRUE(head.covered == text.size() || head.text.size() >= bytes);
        ASSERT_TRUE(masked.starts_with(head.text.substr(0, bytes))) << text;
        const size_t longest = std::ranges::max(registered, {}, &std::string::size).size();
        const size_t read = std::min(text.size(), head.covered + longest);
        std::string changed = text.substr(0, read) + std::string(text.size() - read, '#');
        ASSERT_EQ(secrets.mask_head(changed, bytes).text, head.text) << text;
    }
}

// A text of many MiB that repeats a secret: each repetition masked, once.
TEST(SecretRegistry, masks_a_long_repetition) {
    SecretRegistry secrets;
    secrets.add("/v2/KEYa1b2c3d4");
    secrets.add("KEYa1b2c3d4");
    std::string text;
    std::string expected;
    for (size_t i = 0; i < (4u << 20) / 16; ++i) {
        text += "/v2/KEYa1b2c3d4 ";
        expected += "*** ";
    }
    EXPECT_EQ(secrets.mask(text), expected);
    const MaskedEnd tail = secrets.mask_tail(text, 0, 40);
    EXPECT_EQ(tail.text, expected.substr(expected.size() - tail.text.size()));
    EXPECT_LE(tail.covered, 16u * (40 / 4 + 2));
}

TEST(SecretRegistry, is_read_and_extended_from_several_threads) {
    SecretRegistry secrets;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&secrets, t] {
            const std::string own = "SECRET-" + std::to_string(t);
            secrets.add(own);
            for (int i = 0; i < 200; ++i) EXPECT_EQ(secrets.mask("x " + own + " y"), "x *** y");
        });
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace velkor
