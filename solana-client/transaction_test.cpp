#include "solana-client/transaction.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "solana-client/instructions.hpp"

namespace velkor_solana {
namespace {

using nlohmann::json;

std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

zelora_pubkey::Pubkey key(const std::string& text) { return zelora_pubkey::Pubkey::from_str(text).value(); }

Keypair keypair_of(const json& signer) {
    auto bytes = unhex(signer.at("seed").get<std::string>());
    const auto pubkey = key(signer.at("pubkey")).to_bytes();
    bytes.insert(bytes.end(), pubkey.begin(), pubkey.end());
    return Keypair::from_bytes(bytes).value();
}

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

TEST(TransactionDeathTest, signer_set_must_match_the_required_signers) {
    std::ifstream in(VELKOR_TEST_DATA_DIR "/transaction.json");
    const json data = json::parse(in);
    const auto& transfer = data.at("cases").at(0);
    const auto& multi = data.at("cases").at(1);
    const auto payer = keypair_of(transfer.at("signers").at(0));
    const auto stranger = keypair_of(multi.at("signers").at(1));
    const auto ixs = instructions_of(transfer.at("instructions"));
    const zelora_hash::Hash blockhash;
    EXPECT_DEATH(Transaction::new_signed_with_payer(ixs, payer.pubkey(), {&payer, &stranger}, blockhash),
                 "Transaction::sign failed with error KeypairPubkeyMismatch");
    EXPECT_DEATH(
        Transaction::new_signed_with_payer(ixs, payer.pubkey(), std::span<const Signer* const>{}, blockhash),
        "Transaction::sign failed with error NotEnoughSigners");
}

}  // namespace
}  // namespace velkor_solana
