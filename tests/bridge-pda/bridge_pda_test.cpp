// The bridge clients' derived addresses, origin-mint hashes and bank instruction prefixes, checked
// against @solana/kit and @noble/hashes (tests/generators/bridge_pda.mjs).

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "contracts/p-zelora/associated-token-account/address.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"
#include "contracts/p-zelora/programs/p-bridge/builder.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "tests/support/hex.hpp"
#include "tools/velkor/bank/bank.hpp"

namespace {

namespace ids = p_shared_lib::ids;
using velkor_test::to_hex;
using zelora_pubkey::Pubkey;

// Parses bridge_pda.json once, on the first call, and keeps it for every test in the process. The
// function-local static makes that first parse happen once even across threads.
const nlohmann::json& vectors() {
    static const nlohmann::json data = [] {
        std::ifstream in(VELKOR_TEST_DATA_DIR "/bridge_pda.json");
        return nlohmann::json::parse(in);
    }();
    return data;
}

Pubkey key(const nlohmann::json& text) { return *Pubkey::from_str(text.get<std::string>()); }

TEST(BridgePda, origin_mint_hashes_match_sha256_of_the_mint_text) {
    const auto& hashes = vectors().at("origin_mint_hashes");
    // Exactly two mint texts are recorded. Each one's hash, as hex, is compared with its recorded
    // digest, and the mint text is named on failure.
    ASSERT_EQ(hashes.size(), 2u);
    for (const auto& [mint, digest] : hashes.items())
        EXPECT_EQ(to_hex(p_shared_lib::origin_mint_hash(mint).as_bytes()), digest.get<std::string>()) << mint;
}

TEST(BridgePda, bank_prefixes_match_the_constants) {
    const auto& prefixes = vectors().at("instruction_prefixes");
    // reset_merkle_root_state is read through a function while the other three prefixes are
    // constants. All four are compared as hex.
    EXPECT_EQ(to_hex(velkor::bank::reset_merkle_root_state_prefix()),
              prefixes.at("reset_merkle_root_state").get<std::string>());
    EXPECT_EQ(to_hex(velkor::bank::kUpdateMerkleRootStatePrefix),
              prefixes.at("update_merkle_root_state").get<std::string>());
    EXPECT_EQ(to_hex(velkor::bank::kRequestPrefix), prefixes.at("request").get<std::string>());
    EXPECT_EQ(to_hex(velkor::bank::kWithdrawPrefix), prefixes.at("withdraw").get<std::string>());
}

TEST(BridgePda, derived_addresses_match_the_independent_derivation) {
    const auto& keys = vectors().at("keys");
    const Pubkey user = key(keys.at("user"));
    const Pubkey request = key(keys.at("withdrawal_request"));
    const Pubkey bank = key(keys.at("bank"));
    // The nonce is 32 bytes: the tag's bytes, then zeros. It is checked against the recorded nonce
    // before use, so a nonce mismatch shows here rather than as a wrong withdrawal_request
    // address.
    std::vector<uint8_t> nonce(32, 0);
    const std::string_view tag = "withdrawal_1700000000";
    std::copy(tag.begin(), tag.end(), nonce.begin());
    ASSERT_EQ(to_hex(nonce), keys.at("nonce").get<std::string>());

    const auto wsol = p_shared_lib::origin_mint_hash(ids::kWrappedSolMint);
    const auto usdc = p_shared_lib::origin_mint_hash(ids::kUsdcMint);
    const Pubkey& minter = p_minter::program_id();
    // mint_wsol is derived once because three entries use it: its own entry, the whitelisted
    // deposit mint and the request's associated token account.
    const Pubkey mint_wsol = p_minter::pda::mint(minter, ids::kSolanaChainId, wsol);
    using zpl_associated_token_account_client::address::get_associated_token_address_with_program_id;

    // Maps each recorded name to the code deriving that address, so each case from the file is
    // looked up by name and computed only when checked. Note that the request entry takes the
    // 64-bit number 0x0102030405060708. temp_vault and event_authority derive from the
    // implementation program's id, not from the bank key.
    const std::map<std::string, std::function<Pubkey()>> ours = {
        {"deposit_addresses",
         [&] {
             return p_deposit_addresses::pda::deposit_addresses(p_deposit_addresses::program_id(), user);
         }},
        {"chain_config",
         [&] { return p_bridge::pda::chain_config(p_bridge::program_id(), ids::kSolanaChainId); }},
        {"withdrawal_request",
         [&] { return p_bridge::pda::withdrawal_request(p_bridge::program_id(), user, nonce); }},
        {"mint_authority", [&] { return p_minter::pda::mint_authority(minter); }},
        {"mint_wsol", [&] { return mint_wsol; }},
        {"unified_wsol", [&] { return p_minter::pda::unified_mint_map(minter, ids::kSolanaChainId, wsol); }},
        {"mint_usdc", [&] { return p_minter::pda::mint(minter, ids::kSolanaChainId, usdc); }},
        {"unified_usdc", [&] { return p_minter::pda::unified_mint_map(minter, ids::kSolanaChainId, usdc); }},
        {"whitelisted_deposit_mint_wsol",
         [&] { return p_minter::pda::whitelisted_deposit_mint(minter, mint_wsol); }},
        {"ata_zelora_token",
         [&] {
             // The withdrawal request key owns this associated account, for the minter's derived
             // wrapped SOL mint.
             return get_associated_token_address_with_program_id(request, mint_wsol,
                                                                 ids::zelora_token_program());
         }},
        {"ata_spl_token",
         [&] {
             // This account uses the wrapped SOL mint key itself, parsed from its text, not the
             // minter's derived mint.
             return get_associated_token_address_with_program_id(
                 user, key(nlohmann::json(ids::kWrappedSolMint)), ids::spl_token_program());
         }},
        {"vault", [&] { return velkor::bank::pda::vault(bank); }},
        {"bank_state", [&] { return velkor::bank::pda::bank_state(bank); }},
        {"merkle_root_state", [&] { return velkor::bank::pda::merkle_root_state(bank); }},
        {"request", [&] { return velkor::bank::pda::request(bank, request, 0x0102030405060708); }},
        {"temp_vault",
         [&] { return velkor::bank::pda::temp_vault(velkor::bank::implementation_program_id()); }},
        {"event_authority",
         [&] { return velkor::bank::pda::event_authority(velkor::bank::implementation_program_id()); }},
    };

    const auto& cases = vectors().at("pdas");
    // Equal counts and a successful lookup of every file name catch any case the map lacks. Unless
    // the file repeats a name, they also catch any derivation the file lacks.
    ASSERT_EQ(cases.size(), ours.size());
    for (const auto& c : cases) {
        const std::string name = c.at("name");
        const auto found = ours.find(name);
        ASSERT_NE(found, ours.end()) << name;
        // The addresses are compared as display text, so a failure shows both in readable form.
        EXPECT_EQ(found->second().display(), c.at("address").get<std::string>()) << name;
    }
}

}  // namespace
