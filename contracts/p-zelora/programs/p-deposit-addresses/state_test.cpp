#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "tests/support/hex.hpp"

namespace p_deposit_addresses::state {
namespace {

using zelora_pubkey::Pubkey;

// An account as the Zelora stand-in writes it (tests/generators/deposit_addresses_account.mjs).
const nlohmann::json& stand_in() {
    static const nlohmann::json data = [] {
        std::ifstream in(VELKOR_TEST_DATA_DIR "/deposit_addresses_account.json");
        return nlohmann::json::parse(in);
    }();
    return data;
}

Pubkey key(const nlohmann::json& text) {
    const auto parsed = Pubkey::from_str(text.get<std::string>());
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Pubkey{});
}

std::vector<uint8_t> stand_in_data() {
    return velkor_test::from_hex(stand_in().at("data").get<std::string>());
}

TEST(DepositAddressesAccount, the_stand_in_account_reads_to_its_solana_deposit_address) {
    const std::vector<uint8_t> data = stand_in_data();
    ASSERT_EQ(data.size(), DepositAddresses::kSize);
    EXPECT_EQ(pda::deposit_addresses(program_id(), key(stand_in().at("owner"))),
              key(stand_in().at("account")));

    const auto account = DepositAddressesAccount::read(data);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->fields().solana_deposit_address, key(stand_in().at("solana_deposit_address")));
}

TEST(DepositAddressesAccount, carries_every_byte_of_the_account_unchanged) {
    // The stand-in's account has the program's own bytes set before the address.
    const std::vector<uint8_t> data = stand_in_data();
    const auto account = DepositAddressesAccount::read(data);
    ASSERT_TRUE(account.has_value());
    EXPECT_TRUE(std::ranges::equal(account->bytes(), data));

    // Every byte set past the address too; and a copy: the data read from may go away or change.
    std::vector<uint8_t> changing(3304);
    for (size_t i = 0; i < changing.size(); ++i) changing[i] = static_cast<uint8_t>(i * 7 + 3);
    changing[0] = 0;
    const std::vector<uint8_t> before = changing;
    const auto copied = DepositAddressesAccount::read(changing);
    ASSERT_TRUE(copied.has_value());
    std::ranges::fill(changing, uint8_t{0xEE});
    EXPECT_TRUE(std::ranges::equal(copied->bytes(), before));
}

TEST(DepositAddressesAccount, only_the_kind_byte_and_the_address_are_read) {
    // Drawn by hand, apart from the constants: kind 0 at byte 0, the address at 72..104, and every
    // other byte set, so that none of them may reach the field or stop the reading.
    std::array<uint8_t, 32> expected{};
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> data(3304, 0xAB);
    data[0] = 0;
    std::ranges::copy(expected, data.begin() + 72);

    const auto account = DepositAddressesAccount::read(data);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->fields().solana_deposit_address, Pubkey(expected));
}

TEST(DepositAddressesAccount, data_of_another_size_or_kind_is_refused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        ReadError error;
    };
    std::vector<uint8_t> short_data = stand_in_data(), long_data = short_data, other_kind = short_data;
    short_data.pop_back();
    long_data.push_back(0);
    other_kind[0] = 1;
    const std::vector<Case> cases = {
        {"empty", {}, ReadError::Size},
        {"one byte, kind 0", {0}, ReadError::Size},
        {"3303 bytes", short_data, ReadError::Size},
        {"3305 bytes", long_data, ReadError::Size},
        {"kind 1", other_kind, ReadError::Kind},
    };
    for (const Case& c : cases) {
        const auto account = DepositAddressesAccount::read(c.data);
        ASSERT_FALSE(account.has_value()) << c.name;
        EXPECT_EQ(account.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace p_deposit_addresses::state
