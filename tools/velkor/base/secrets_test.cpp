#include "tools/velkor/base/secrets.hpp"

#include <gtest/gtest.h>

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

// A replacement can join the text around it into a secret: that one goes too.
TEST(SecretRegistry, masks_a_secret_a_replacement_forms) {
    SecretRegistry secrets;
    secrets.add("ab***cd");
    secrets.add("SECRETPW");
    EXPECT_EQ(secrets.mask("abSECRETPWcd"), "***");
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
