/*
 * Tests transaction building, signing, wire layout and the durable-nonce check, using JSON vectors
 * and key pairs derived with libsodium from one-byte seed patterns. Helpers turn seeds into
 * Keypair values and verify typed signatures with libsodium directly, so signature checks do not
 * go through the code under test. FixedSigner returns a fixed signature and records the bytes it
 * is given. Death tests cover each way the signing constructor stops.
 */
#include "sdk/src/transaction/transaction.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/program/system-instruction/system_instruction.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "sdk/src/transaction/limited_deserialize.hpp"
#include "tests/support/hex.hpp"

namespace {

using zelora_hash::Hash;
using zelora_instruction::Instruction;
using zelora_instruction::InstructionAccount;
using zelora_program::message::legacy::Message;
using zelora_program::system_instruction::transfer;
using zelora_pubkey::Pubkey;
using zelora_sdk::signer::keypair::Keypair;
using zelora_sdk::transaction::SignerRef;
using zelora_sdk::transaction::Transaction;
using zelora_sdk::transaction::uses_durable_nonce;
using zelora_signature::TypedSignature;
using Bytes = std::vector<uint8_t>;

// The bytes of a vector's hex text.
Bytes from_hex(const nlohmann::json& hex) { return velkor_test::from_hex(hex.get<std::string>()); }

// Parses a key's text form, and value() assumes the text is valid.
Pubkey pubkey(const std::string& text) { return Pubkey::from_str(text).value(); }

// Keypair::from_bytes receives the seed followed by the public key, and each vector supplies both
// halves.
Keypair keypair_from_seed(const Bytes& seed, const Pubkey& public_key) {
    Bytes bytes = seed;
    bytes.insert(bytes.end(), public_key.as_bytes().begin(), public_key.as_bytes().end());
    return Keypair::from_bytes(bytes).value();
}

// A key pair from a one-byte seed pattern, its public key derived by libsodium.
Keypair keypair(uint8_t fill) {
    // crypto_sign_seed_keypair derives the public key from the 32-byte seed, and the secret key it
    // writes is not used.
    std::array<uint8_t, 32> seed;
    seed.fill(fill);
    std::array<uint8_t, 32> pk;
    std::array<uint8_t, 64> sk;
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    return keypair_from_seed(Bytes(seed.begin(), seed.end()), Pubkey(pk));
}

Hash hash(uint8_t fill) {
    std::array<uint8_t, 32> bytes;
    bytes.fill(fill);
    return Hash(bytes);
}

// A typed Ed25519 signature is 65 bytes: type byte 0, then the 64-byte signature, which libsodium
// checks against the message and key.
bool verifies(const TypedSignature& signature, const Bytes& message, const Pubkey& key) {
    const auto bytes = signature.as_bytes();
    return bytes.size() == 65 && bytes[0] == 0 &&
           crypto_sign_verify_detached(bytes.data() + 1, message.data(), message.size(),
                                       key.as_bytes().data()) == 0;
}

nlohmann::json vectors() {
    // Reads transaction.json from the test data directory, and nlohmann::json::parse throws if the
    // stream holds no valid JSON.
    std::ifstream in(std::string(VELKOR_TEST_DATA_DIR) + "/transaction.json");
    return nlohmann::json::parse(in);
}

// Messages and signed transactions rebuilt from the vectors of @solana/kit and noble ed25519.
TEST(Transaction, matches_independent_vectors) {
    const auto data = vectors();
    // Exactly three cases are required, so a truncated vector file fails instead of passing with
    // fewer checks.
    ASSERT_EQ(data["cases"].size(), 3u);
    for (const auto& c : data["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        std::vector<Instruction> instructions;
        for (const auto& ix : c["instructions"]) {
            Instruction instruction{pubkey(ix["program_id"]), {}, from_hex(ix["data"])};
            for (const auto& a : ix["accounts"]) {
                instruction.accounts.push_back({pubkey(a["pubkey"]), a["is_signer"], a["is_writable"]});
            }
            instructions.push_back(std::move(instruction));
        }
        std::vector<Keypair> keypairs;
        for (const auto& s : c["signers"])
            keypairs.push_back(keypair_from_seed(from_hex(s["seed"]), pubkey(s["pubkey"])));
        std::vector<SignerRef> signers(keypairs.begin(), keypairs.end());
        const Hash blockhash = Hash::from_str(c["blockhash"].get<std::string>()).value();

        // The message is built from the instructions and payer alone, and its key order and header
        // are compared with the vectors before any signing.
        const Message message(instructions, pubkey(c["payer"]));
        std::vector<Pubkey> keys;
        for (const auto& k : c["account_keys"]) keys.push_back(pubkey(k));
        EXPECT_EQ(message.account_keys, keys);
        EXPECT_EQ(message.header.num_required_signatures, c["header"][0]);
        EXPECT_EQ(message.header.num_readonly_signed_accounts, c["header"][1]);
        EXPECT_EQ(message.header.num_readonly_unsigned_accounts, c["header"][2]);

        // The vector's blockhash is applied at signing, so message_data must then equal the
        // expected message bytes.
        const Transaction tx(signers, message, blockhash);
        EXPECT_EQ(tx.message_data(), from_hex(c["message"]));
        ASSERT_EQ(tx.signatures.size(), c["signatures"].size());
        for (size_t i = 0; i < tx.signatures.size(); ++i) {
            // The vector signatures are bare 64-byte values, so a 0x00 type byte is put in front
            // before comparing each slot.
            Bytes typed{0x00};
            const Bytes sig = from_hex(c["signatures"][i]);
            typed.insert(typed.end(), sig.begin(), sig.end());
            EXPECT_EQ(Bytes(tx.signatures[i].as_bytes().begin(), tx.signatures[i].as_bytes().end()), typed)
                << i;
        }
        EXPECT_TRUE(tx.is_signed());
        const auto wire = tx.serialize();
        ASSERT_TRUE(wire.has_value());
        EXPECT_EQ(*wire, from_hex(c["zelora_wire"]));
        // serialized_size must predict the written length exactly, since serialize reserves with
        // it.
        EXPECT_EQ(wire->size(), *tx.serialized_size());

        // Solana's form is ours with every "0x41 0x00" typed-signature prefix taken out.
        Bytes solana = *wire;
        // Each entry is 0x41, 0x00 and 64 bytes, 66 in all. Once earlier prefixes are erased,
        // entry i starts at 1 + 64*i: with two signatures, the second prefix sits at 67 before
        // erasing and at 65 after the first erase. This assumes the count takes one byte.
        for (size_t i = 0; i < tx.signatures.size(); ++i) {
            const auto at = solana.begin() + 1 + 64 * static_cast<ptrdiff_t>(i);
            ASSERT_EQ(at[0], 0x41);
            ASSERT_EQ(at[1], 0x00);
            solana.erase(at, at + 2);
        }
        EXPECT_EQ(solana, from_hex(c["solana_wire"]));
    }
}

TEST(Transaction, signed_transfer_layout) {
    const Keypair payer = keypair(1);
    const Pubkey to = keypair(2).pubkey();
    const Message message(std::vector{transfer(payer.pubkey(), to, 5)}, payer.pubkey());
    const Transaction tx({payer}, message, hash(9));

    ASSERT_EQ(tx.signatures.size(), 1u);
    EXPECT_EQ(tx.message.recent_blockhash, hash(9));
    EXPECT_TRUE(verifies(tx.signatures[0], tx.message_data(), payer.pubkey()));
    const auto id = tx.signatures[0].get_signature();
    // get_signature yields the 64 bytes that follow the type byte.
    EXPECT_TRUE(std::ranges::equal(id.as_bytes(), tx.signatures[0].as_bytes().subspan(1)));
    const auto wire = tx.serialize().value();
    // With one slot, the wire starts with count 1, length 0x41 (65) and type 0x00. The message
    // follows at 1 + 66 = 67 with no prefix of its own.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 3), (Bytes{0x01, 0x41, 0x00}));
    EXPECT_EQ(Bytes(wire.begin() + 67, wire.end()), tx.message_data());
}

TEST(Transaction, blockhash_given_at_signing_is_signed) {
    const Keypair payer = keypair(1);
    const auto ix = transfer(payer.pubkey(), keypair(2).pubkey(), 5);
    const auto with_blockhash = Message::new_with_blockhash(std::vector{ix}, payer.pubkey(), hash(3));

    // When the given blockhash equals the message's own, the signed message is unchanged.
    const Transaction same({payer}, with_blockhash, hash(3));
    EXPECT_EQ(same.message, with_blockhash);

    const Transaction replaced({payer}, with_blockhash, hash(4));
    EXPECT_EQ(replaced.message.recent_blockhash, hash(4));
    EXPECT_TRUE(verifies(replaced.signatures[0], replaced.message_data(), payer.pubkey()));
    // The new blockhash is written into the message before signing, so the signature verifies
    // against the new bytes and not against the caller's original message.
    EXPECT_FALSE(verifies(replaced.signatures[0], with_blockhash.serialize(), payer.pubkey()));
}

TEST(Transaction, signers_may_come_in_any_order) {
    const Keypair a = keypair(1), b = keypair(2);
    const Instruction ix{Pubkey{}, {{a.pubkey(), true, true}, {b.pubkey(), true, false}}, {}};
    const Message message(std::vector{ix}, a.pubkey());
    // Slots follow the message's key order, not the signer list's order, so both orders produce
    // equal transactions.
    const Transaction forward({a, b}, message, hash(1));
    const Transaction backward({b, a}, message, hash(1));
    EXPECT_EQ(forward, backward);
    EXPECT_TRUE(verifies(forward.signatures[1], forward.message_data(), b.pubkey()));
}

// A signer for a given key that answers with a fixed typed signature and counts the bytes it saw.
class FixedSigner final : public zelora_sdk::signer::Signer {
  public:
    FixedSigner(const Pubkey& key, uint8_t fill) : key_(key), fill_(fill) {}
    Pubkey pubkey() const override { return key_; }
    std::expected<TypedSignature, zelora_sdk::signer::SignerError> try_sign_message(
        std::span<const uint8_t> message) const override {
        // seen is mutable because try_sign_message is const, and each call overwrites it with the
        // last bytes given.
        seen = Bytes(message.begin(), message.end());
        std::array<uint8_t, 64> bytes;
        bytes.fill(fill_);
        // Every byte of the signature is fill_, so the first byte identifies which signer wrote a
        // slot.
        return TypedSignature::from_ed25519(zelora_signature::Signature(bytes));
    }
    mutable Bytes seen;

  private:
    Pubkey key_;
    uint8_t fill_;
};

TEST(Transaction, later_signer_of_the_same_slot_wins_and_all_sign_the_same_bytes) {
    const Pubkey payer = keypair(1).pubkey();
    const Message message(std::vector{transfer(payer, keypair(2).pubkey(), 5)}, payer);
    const FixedSigner first(payer, 0x11), second(payer, 0x22);
    // Both signers hold the payer key and map to slot 0. The second writes last, so the slot holds
    // 0x22, and both saw message_data after the blockhash was set.
    const Transaction tx({first, second}, message, hash(6));
    ASSERT_EQ(tx.signatures.size(), 1u);
    EXPECT_EQ(tx.signatures[0].get_signature().as_bytes()[0], 0x22);
    EXPECT_EQ(first.seen, tx.message_data());
    EXPECT_EQ(second.seen, tx.message_data());
}

TEST(TransactionDeathTest, signing_failures_stop) {
    const Keypair payer = keypair(1), stranger = keypair(7), second = keypair(2);
    const Message transfer_message(std::vector{transfer(payer.pubkey(), second.pubkey(), 5)}, payer.pubkey());
    // stranger's key is not among the signer keys, so its position is none.
    EXPECT_DEATH(Transaction({stranger}, transfer_message, hash(1)),
                 "Transaction::sign failed with error KeypairPubkeyMismatch");

    const Instruction two_signers{Pubkey{}, {{second.pubkey(), true, false}}, {}};
    const Message needs_two(std::vector{two_signers}, payer.pubkey());
    // second is a signer key of the message but is not in the list, so its slot stays default
    // after signing.
    EXPECT_DEATH(Transaction({payer}, needs_two, hash(1)),
                 "Transaction::sign failed with error NotEnoughSigners");

    Message broken = transfer_message;
    broken.header.num_required_signatures = 4;
    // Four required signatures exceed the message's account keys. The parentheses are escaped
    // because EXPECT_DEATH matches a regular expression.
    EXPECT_DEATH(Transaction({payer}, broken, hash(1)),
                 "Transaction::sign failed with error TransactionError\\(InvalidAccountIndex\\)");
}

TEST(Transaction, unsigned_slots) {
    const Keypair payer = keypair(1);
    const Message message(std::vector{transfer(payer.pubkey(), keypair(2).pubkey(), 5)}, payer.pubkey());
    const auto tx = Transaction::new_unsigned(message);
    EXPECT_FALSE(tx.is_signed());
    ASSERT_EQ(tx.signatures.size(), 1u);
    const auto wire = tx.serialize().value();
    Bytes expected{0x01, 0x41};
    expected.resize(2 + 65, 0x00);
    // The expected prefix is count 1, length 0x41, then 65 zero bytes for the unsigned slot.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 67), expected);

    const Instruction no_signer{Pubkey{}, {}, {}};
    // With no signer accounts and no payer there are zero slots, so is_signed holds with nothing
    // to check.
    EXPECT_TRUE(Transaction::new_unsigned(Message(std::vector{no_signer}, std::nullopt)).is_signed());
}

TEST(Transaction, signing_keypair_positions) {
    const Keypair a = keypair(1), b = keypair(2);
    const Pubkey other = keypair(3).pubkey();
    const Instruction ix{Pubkey{}, {{b.pubkey(), true, false}, {other, false, true}}, {}};
    auto tx = Transaction::new_unsigned(Message(std::vector{ix}, a.pubkey()));
    // The signer keys are a then b, so b is slot 1 and a is slot 0. other is an account key
    // outside the signer range, so it gets none.
    const auto positions = tx.get_signing_keypair_positions(std::vector{b.pubkey(), other, a.pubkey()});
    ASSERT_TRUE(positions.has_value());
    EXPECT_EQ(*positions, (std::vector<std::optional<size_t>>{1, std::nullopt, 0}));

    // Five required signatures exceed the key list, so the whole lookup fails rather than
    // returning positions.
    tx.message.header.num_required_signatures = 5;
    const auto error = tx.get_signing_keypair_positions(std::vector{a.pubkey()});
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().debug(), "InvalidAccountIndex");
}

TEST(Transaction, over_long_sequences_are_errors) {
    auto tx = Transaction::new_unsigned(Message({}, std::nullopt));
    // A 65536-byte signature overflows its own compact-u16 length prefix.
    tx.signatures.push_back(TypedSignature(Bytes(65536, 1)));
    ASSERT_FALSE(tx.serialize().has_value());
    EXPECT_EQ(tx.serialize().error().display(), "length larger than u16");

    auto long_data = Transaction::new_unsigned(
        Message(std::vector{Instruction{Pubkey{}, {}, Bytes(65536, 0)}}, std::nullopt));
    EXPECT_FALSE(long_data.serialize().has_value());

    auto fits = Transaction::new_unsigned(Message({}, std::nullopt));
    fits.signatures.push_back(TypedSignature(Bytes(300, 1)));
    const auto wire = fits.serialize().value();
    // 300 is written as compact-u16 0xac 0x02: the low seven bits are 0x2c with the continue bit
    // set, then 300 >> 7 = 2. The leading 0x01 is the slot count.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 3), (Bytes{0x01, 0xac, 0x02}));
}

TEST(DurableNonce, first_instruction_decides) {
    const Pubkey payer = keypair(1).pubkey();
    const Pubkey program{keypair(5).pubkey()};
    // Pubkey{} as program id must pass the system-program check, since the "advance nonce" case
    // built with it is expected to be found.
    const auto system_call = [&](Bytes data) {
        return Instruction{Pubkey{}, {{payer, true, true}}, std::move(data)};
    };
    struct Case {
        std::string name;
        std::vector<Instruction> instructions;
        bool durable;
    };
    // Trailing bytes after the NonceAdvance data are accepted, while three bytes and tag 13 fail
    // to decode. A NonceAdvance that is not the first instruction is ignored.
    const std::vector<Case> cases = {
        {"advance nonce", {system_call({4, 0, 0, 0})}, true},
        {"advance nonce with trailing bytes", {system_call({4, 0, 0, 0, 1, 2, 3})}, true},
        {"three bytes", {system_call({4, 0, 0})}, false},
        {"tag 13", {system_call({13, 0, 0, 0})}, false},
        {"empty data", {system_call({})}, false},
        {"other program", {Instruction{program, {{payer, true, true}}, {4, 0, 0, 0}}}, false},
        {"only a later instruction", {transfer(payer, program, 1), system_call({4, 0, 0, 0})}, false},
        {"transfer", {transfer(payer, program, 1)}, false},
        {"no instructions", {}, false},
    };
    for (const auto& c : cases) {
        const auto tx = Transaction::new_unsigned(Message(c.instructions, payer));
        const auto* found = uses_durable_nonce(tx);
        EXPECT_EQ(found != nullptr, c.durable) << c.name;
        if (found) {
            // The result must point at the transaction's own first instruction, not at a copy.
            EXPECT_EQ(found, &tx.message.instructions.front()) << c.name;
        }
    }
}

TEST(DurableNonce, program_index_out_of_range_is_nothing) {
    const Pubkey payer = keypair(1).pubkey();
    auto tx = Transaction::new_unsigned(Message(std::vector{Instruction{Pubkey{}, {}, {4, 0, 0, 0}}}, payer));
    ASSERT_NE(uses_durable_nonce(tx), nullptr);
    // An index equal to the key count is one past the end, and it must give null rather than read
    // out of range.
    tx.message.instructions[0].program_id_index = static_cast<uint8_t>(tx.message.account_keys.size());
    EXPECT_EQ(uses_durable_nonce(tx), nullptr);
}

TEST(LimitedDeserialize, every_failure_is_invalid_instruction_data) {
    // These twelve bytes decode to a Transfer of 1 lamport. The empty, tag-13 and truncated
    // transfer inputs each become InvalidInstructionData.
    const auto ok = zelora_sdk::limited_deserialize(Bytes{2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 12320);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(std::get<zelora_program::system_instruction::Transfer>(*ok).lamports, 1u);
    for (const Bytes& bad : {Bytes{}, Bytes{13, 0, 0, 0}, Bytes{2, 0, 0, 0, 1}}) {
        const auto result = zelora_sdk::limited_deserialize(bad, 12320);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().debug(), "InvalidInstructionData");
    }
}

}  // namespace
