/*
 * Checks Transaction against recorded cases in transaction.json. The wire bytes and each signature
 * must equal the recorded hex, with the signers handed in reverse order. Further tests check two
 * things. Oversized data or too many accounts give error values whose display text also ends the
 * stopping form. A signer set that differs from the required signers stops with the matching
 * signer error.
 */
#include "solana-client/transaction.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "solana-client/instructions/instructions.hpp"

namespace velkor_solana {
namespace {

using nlohmann::json;

// Reads two hex digits at a time, and a trailing odd digit is dropped.
std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

zelora_pubkey::Pubkey key(const std::string& text) { return zelora_pubkey::Pubkey::from_str(text).value(); }

// Builds the keypair bytes as the seed's bytes followed by the public key's bytes, which is the
// input given to Keypair::from_bytes.
Keypair keypair_of(const json& signer) {
    auto bytes = unhex(signer.at("seed").get<std::string>());
    const auto pubkey = key(signer.at("pubkey")).to_bytes();
    bytes.insert(bytes.end(), pubkey.begin(), pubkey.end());
    return Keypair::from_bytes(bytes).value();
}

// Turns each JSON instruction into an Instruction with its program id and hex data. Its accounts
// keep their listed order and their signer and writable flags.
std::vector<zelora_instruction::Instruction> instructions_of(const json& list) {
    std::vector<zelora_instruction::Instruction> out;
    for (const auto& ix : list) {
        zelora_instruction::Instruction built{
            .program_id = key(ix.at("program_id")), .accounts = {}, .data = unhex(ix.at("data"))};
        for (const auto& a : ix.at("accounts")) {
            built.accounts.push_back(
                {key(a.at("pubkey")), a.at("is_signer").get<bool>(), a.at("is_writable").get<bool>()});
        }
        out.push_back(std::move(built));
    }
    return out;
}

// Wire bytes computed by @solana/kit with signatures from @noble/curves.
TEST(Transaction, wire_form_matches_known_answers) {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/transaction.json");
    const json data = json::parse(in);
    for (const auto& c : data.at("cases")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        std::vector<Keypair> keypairs;
        for (const auto& s : c.at("signers")) keypairs.push_back(keypair_of(s));
        // Signers handed in reverse order still land in the message's signer order.
        std::vector<const Signer*> signers;
        for (auto it = keypairs.rbegin(); it != keypairs.rend(); ++it) signers.push_back(&*it);

        const auto ixs = instructions_of(c.at("instructions"));
        const auto tx = Transaction::new_signed_with_payer(
            ixs, key(c.at("payer")), signers,
            zelora_hash::Hash::from_str(c.at("blockhash").get<std::string>()).value());
        EXPECT_EQ(tx.serialize(), unhex(c.at("solana_wire")));
        // There is one signature per required signer, and each is compared byte for byte with the
        // recorded one.
        ASSERT_EQ(tx.signatures().size(), c.at("signatures").size());
        for (size_t i = 0; i < tx.signatures().size(); ++i) {
            const auto expected = unhex(c.at("signatures").at(i));
            EXPECT_EQ(std::vector<uint8_t>(tx.signatures()[i].as_bytes().begin(),
                                           tx.signatures()[i].as_bytes().end()),
                      expected);
        }
        EXPECT_EQ(tx.signature(), tx.signatures().front());
    }
}

// Instructions carrying a node's lists: what cannot make a transaction is an error value, and the
// stopping form keeps stopping with the same text.
TEST(TransactionDeathTest, lists_too_long_for_a_transaction_are_error_values) {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/transaction.json");
    const json data = json::parse(in);
    const auto payer = keypair_of(data.at("cases").at(0).at("signers").at(0));
    // Aggregate initialization zero-fills the rest of the array, so the key is 7 followed by 31
    // zeros.
    const zelora_pubkey::Pubkey program(std::array<uint8_t, 32>{7});
    std::vector<zelora_instruction::InstructionAccount> three_hundred;
    // Bytes 1 and 2 hold i's high and low byte, so the 300 keys are distinct. Together with the
    // program and the payer, they are more keys than one-byte positions can address.
    for (uint16_t i = 0; i < 300; ++i)
        three_hundred.push_back({zelora_pubkey::Pubkey(std::array<uint8_t, 32>{
                                     1, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}),
                                 false, false});
    struct Case {
        std::string name;
        zelora_instruction::Instruction instruction;
        std::string display;
    };
    // 3,000 × 32 = 96,000 data bytes exceed the 65,535 a compact-u16 can state, so writing the
    // message fails. The 300 accounts fail earlier, when the keys are compiled.
    const std::vector<Case> cases = {
        {"3,000 proof hashes as data",
         {program, {}, std::vector<uint8_t>(3000 * 32, 0xab)},
         "length larger than u16"},
        {"300 accounts",
         {program, three_hundred, {}},
         "overflow when compiling message keys: AccountIndexOverflow"},
    };
    for (const auto& c : cases) {
        const std::vector<zelora_instruction::Instruction> ixs{c.instruction};
        // A zero blockhash is enough because both cases fail before anything is signed.
        const auto tx =
            Transaction::try_new_signed_with_payer(ixs, payer.pubkey(), {&payer}, zelora_hash::Hash{});
        ASSERT_FALSE(tx.has_value()) << c.name;
        EXPECT_EQ(tx.error().display(), c.display) << c.name;
        // EXPECT_DEATH matches the same display text against the stopping form's output.
        EXPECT_DEATH(
            (void)Transaction::new_signed_with_payer(ixs, payer.pubkey(), {&payer}, zelora_hash::Hash{}),
            c.display)
            << c.name;
    }

    // What fits signs as the stopping form does.
    const std::vector<zelora_instruction::Instruction> fits{{program, {}, std::vector<uint8_t>(65535, 0xab)}};
    // 65,535 data bytes is the largest length a compact-u16 holds, so this instruction fits and
    // both forms must give identical bytes.
    const auto tx =
        Transaction::try_new_signed_with_payer(fits, payer.pubkey(), {&payer}, zelora_hash::Hash{});
    ASSERT_TRUE(tx.has_value());
    EXPECT_EQ(
        tx->serialize(),
        Transaction::new_signed_with_payer(fits, payer.pubkey(), {&payer}, zelora_hash::Hash{}).serialize());
}

TEST(TransactionDeathTest, signer_set_must_match_the_required_signers) {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/transaction.json");
    const json data = json::parse(in);
    const auto& transfer = data.at("cases").at(0);
    const auto& multi = data.at("cases").at(1);
    const auto payer = keypair_of(transfer.at("signers").at(0));
    // The stranger is a signer of the second case, and its key is not among the transfer's
    // required signers.
    const auto stranger = keypair_of(multi.at("signers").at(1));
    const auto ixs = instructions_of(transfer.at("instructions"));
    const zelora_hash::Hash blockhash;
    // The payer fills its slot, but the stranger's key matches no required key, so the stop
    // happens inside the signing loop, before the slots are checked.
    EXPECT_DEATH(Transaction::new_signed_with_payer(ixs, payer.pubkey(), {&payer, &stranger}, blockhash),
                 "Transaction::sign failed with error KeypairPubkeyMismatch");
    // With no signers, the payer's slot stays empty, which stops with NotEnoughSigners.
    EXPECT_DEATH(
        Transaction::new_signed_with_payer(ixs, payer.pubkey(), std::span<const Signer* const>{}, blockhash),
        "Transaction::sign failed with error NotEnoughSigners");
}

}  // namespace
}  // namespace velkor_solana
