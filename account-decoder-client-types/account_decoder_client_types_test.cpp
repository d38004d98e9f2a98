/*
 * Checks how JSON reads into the account types, and what their debug text and decoded bytes
 * become. Input bytes come from libsodium's base64 and libzstd's compressor rather than from the
 * code under test, so a fault shared by encoder and decoder cannot hide. The cases cover the
 * untagged data forms and their order, and the base58 length cap at both ends. They also cover
 * zstd frames that are joined, truncated, padded or over the cap, frames from the zstd tool's data
 * file, and decoding a whole account with its owner key.
 */
#include "account-decoder-client-types/account_decoder_client_types.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <zstd.h>

#include <array>
#include <string>
#include <vector>

#include "account-decoder-client-types/zstd_cases_testing.hpp"
#include "sdk/base58/base58.hpp"
#include "tests/support/read_cases.hpp"

namespace {

using namespace zelora_account_decoder_client_types;
using velkor_test::expect_reads;

// Padded standard base64 from libsodium, an encoder independent of ours.
std::string base64(std::span<const uint8_t> bytes) {
    // The encoded length counts a terminating NUL, which sodium_bin2base64 writes into the last
    // byte.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

std::vector<uint8_t> zstd_frame(std::span<const uint8_t> content) {
    std::vector<uint8_t> out(ZSTD_compressBound(content.size()));
    // One-shot compression records the content size in the frame header. A single frame built here
    // therefore takes the decoder's sized path whenever that size is within the limit.
    const size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The decoded bytes as text, or "none".
std::string decoded(const UiAccountData& data) {
    auto bytes = data.decode();
    // Bytes are shown as text so the expected strings read plainly. A failed decode and zero bytes
    // stay distinct, as none and bytes().
    return bytes ? fmt::format("bytes({})", std::string(bytes->begin(), bytes->end())) : "none";
}

// Each entry pairs a JSON input with its debug text and decoded result, or with the error it must
// give. The three-element array reads as ParsedAccount because that variant is tried before the
// pair. With a string third element the array fails both variants and gives the untagged error. A
// single-key map is accepted as the encoding; "x" then reads, but decodes to none, since one
// base64 character cannot form a byte.
TEST(UiAccountData, reads_untagged_forms_in_order) {
    expect_reads<UiAccountData>(
        {
            {R"("")", R"(LegacyBinary("") -> bytes())"},
            {R"("Cn8eVZg")", R"(LegacyBinary("Cn8eVZg") -> bytes(hello))"},
            {R"(["Cn8eVZg","base58"])", R"(Binary("Cn8eVZg", Base58) -> bytes(hello))"},
            {R"(["","base64"])", R"(Binary("", Base64) -> bytes())"},
            {R"(["aGVsbG8=","base64"])", R"(Binary("aGVsbG8=", Base64) -> bytes(hello))"},
            {R"(["aGVsbG8=","binary"])", R"(Binary("aGVsbG8=", Binary) -> none)"},
            {R"(["Cn8eVZg","jsonParsed"])", R"(Binary("Cn8eVZg", JsonParsed) -> none)"},
            {R"({"program":"spl-token","parsed":{},"space":0})",
             R"(Json(ParsedAccount { program: "spl-token", parsed: {}, space: 0 }) -> none)"},
            {R"(["spl-token",{"a":[1]},0])",
             R"(Json(ParsedAccount { program: "spl-token", parsed: {"a":[1]}, space: 0 }) -> none)"},
            {R"({"binary":"x","base64":"y"})",
             "error: data did not match any variant of untagged enum UiAccountData"},
            {R"(["x","base32"])", "error: data did not match any variant of untagged enum UiAccountData"},
            {R"(["x",{"base64":null}])", R"(Binary("x", Base64) -> none)"},
            {R"(["x","base64","y"])", "error: data did not match any variant of untagged enum UiAccountData"},
            {R"(["x"])", "error: data did not match any variant of untagged enum UiAccountData"},
            {R"(5)", "error: data did not match any variant of untagged enum UiAccountData"},
            {R"(null)", "error: data did not match any variant of untagged enum UiAccountData"},
        },
        [](const UiAccountData& d) { return d.debug() + " -> " + decoded(d); });
}

TEST(UiAccountData, base58_failures_decode_to_none) {
    // Characters outside the base58 alphabet fail the decode, both in a bare string and after
    // valid characters in a pair.
    EXPECT_EQ(decoded(UiAccountData{UiAccountData::LegacyBinary{"0OIl"}}), "none");
    EXPECT_EQ(decoded(UiAccountData{UiAccountData::Binary{"Cn8eVZg0", UiAccountEncoding::Base58}}), "none");
}

// Nodes send base58 only for data of at most 128 bytes. A longer text is refused before it is
// decoded, since decoding base58 takes time quadratic in its length.
TEST(UiAccountData, base58_too_long_for_a_small_account_decodes_to_none) {
    // Both forms take the same base58 path, so each text is checked through both.
    const auto both_forms = [](const std::string& text) {
        return std::array{UiAccountData{UiAccountData::LegacyBinary{text}},
                          UiAccountData{UiAccountData::Binary{text, UiAccountEncoding::Base58}}};
    };
    // For 128 bytes, all zeros give the shortest text and all 0xff the longest. The cap must admit
    // both ends and return the bytes unchanged.
    for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xff}}) {
        const std::vector<uint8_t> largest(kMaxBase58DataLen, fill);
        for (const auto& data : both_forms(zelora_base58::encode(largest))) EXPECT_EQ(data.decode(), largest);
    }
    // 'z' is in the base58 alphabet, so these texts fail only on length. One is a single character
    // past the cap; the other, 250000 characters, would need a quadratic decode.
    for (const size_t length : {zelora_base58::max_encoded_len(kMaxBase58DataLen) + 1, size_t{250000}}) {
        for (const auto& data : both_forms(std::string(length, 'z'))) {
            EXPECT_EQ(data.decode(), std::nullopt) << length;
        }
    }
}

TEST(UiAccountData, base64_zstd_gives_the_frame_content) {
    std::vector<uint8_t> content(100000);
    // A cycle of 251 values, so the content is not one repeated byte yet still compresses.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 % 251);
    // The header states 100000 bytes, within the cap, so decoding takes the sized path with one
    // buffer of exactly that size.
    const auto frame = zstd_frame(content);
    const UiAccountData data{UiAccountData::Binary{base64(frame), UiAccountEncoding::Base64Zstd}};
    EXPECT_EQ(data.decode(), content);

    // Two frames one after the other decode to both contents.
    auto two = zstd_frame(bytes_of("first "));
    const auto second = zstd_frame(bytes_of("second"));
    // Joined frames make the first frame's compressed size differ from the whole input. Decoding
    // therefore uses the growing buffer and carries on after the first frame ends.
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(decoded(UiAccountData{UiAccountData::Binary{base64(two), UiAccountEncoding::Base64Zstd}}),
              "bytes(first second)");

    // A frame of no content is zero bytes.
    EXPECT_EQ(
        decoded(UiAccountData{UiAccountData::Binary{base64(zstd_frame({})), UiAccountEncoding::Base64Zstd}}),
        "bytes()");
}

TEST(UiAccountData, bad_zstd_decodes_to_none) {
    const auto frame = zstd_frame(bytes_of(std::string(5000, 'z') + "tail"));
    const std::span<const uint8_t> whole(frame);
    auto trailing = frame;
    trailing.push_back(0x42);
    struct Case {
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {"not zstd data", base64(bytes_of("hello world"))},
        {"no bytes at all", ""},
        {"truncated frame", base64(whole.first(whole.size() - 3))},
        {"header only", base64(whole.first(4))},
        {"garbage after the frame", base64(trailing)},
        {"base64 not canonical", base64(frame) + "="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(UiAccountData{UiAccountData::Binary{c.text, UiAccountEncoding::Base64Zstd}}),
                  "none")
            << c.name;
    }
}

TEST(UiAccountData, zstd_output_is_capped) {
    // Content of exactly the limit, stated in the header, is accepted into a buffer of that size.
    const std::vector<uint8_t> at_limit(kMaxDecompressedDataLen, 0xab);
    const UiAccountData fits{
        UiAccountData::Binary{base64(zstd_frame(at_limit)), UiAccountEncoding::Base64Zstd}};
    const auto bytes = fits.decode();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), kMaxDecompressedDataLen);

    // One byte over the limit is stated in the header, so the frame decodes as data of unknown
    // size. The buffer grows to limit + 1, and producing that extra byte makes it refused.
    const std::vector<uint8_t> over(kMaxDecompressedDataLen + 1, 0xab);
    const UiAccountData too_big{
        UiAccountData::Binary{base64(zstd_frame(over)), UiAccountEncoding::Base64Zstd}};
    EXPECT_FALSE(too_big.decode());
}

// The frames of the zstd tool meant for the decoder's limit, as "base64+zstd" data: content sizes
// stated or not, stated wrongly, beyond the limit, several frames.
TEST(UiAccountData, base64_zstd_frames_of_the_zstd_tool_decode_to_their_content) {
    size_t checked = 0;
    for (const auto& c : zstd_testing::cases()) {
        // The file also holds cases written for other limits, which this test skips.
        if (c.max_len != kMaxDecompressedDataLen) continue;
        const UiAccountData data{UiAccountData::Binary{base64(c.frame), UiAccountEncoding::Base64Zstd}};
        EXPECT_EQ(zstd_testing::summary(data.decode()), c.expected) << c.name;
        ++checked;
    }
    // Keeps a missing or mismatched data file from letting the loop check nothing.
    EXPECT_GE(checked, 15u);
}

TEST(UiAccount, reads_both_forms) {
    // rent_epoch 18446744073709551615 is the largest u64, so reading must keep the full range.
    const std::string account =
        R"(UiAccount { lamports: 5, data: Binary("aGVsbG8=", Base64), owner: "11111111111111111111111111111111", )"
        R"(executable: false, rent_epoch: 18446744073709551615, space: )";
    expect_reads<UiAccount>(
        {
            {R"({"lamports":5,"data":["aGVsbG8=","base64"],"owner":"11111111111111111111111111111111",)"
             R"("executable":false,"rentEpoch":18446744073709551615,"space":5})",
             account + "Some(5) }"},
            {R"({"lamports":5,"data":["aGVsbG8=","base64"],"owner":"11111111111111111111111111111111",)"
             R"("executable":false,"rentEpoch":18446744073709551615})",
             account + "None }"},
            {R"([5,["aGVsbG8=","base64"],"11111111111111111111111111111111",false,18446744073709551615,null])",
             account + "None }"},
            {R"([5,["aGVsbG8=","base64"],"11111111111111111111111111111111",false,18446744073709551615])",
             "error: invalid length 5, expected struct UiAccount with 6 elements"},
            {R"({"lamports":5,"owner":"x","executable":false,"rentEpoch":0})", "error: missing field `data`"},
            {R"({"lamports":5,"data":7,"owner":"x","executable":false,"rentEpoch":0})",
             "error: data did not match any variant of untagged enum UiAccountData"},
            {R"({"lamports":5,"data":"","owner":"x","executable":"no","rentEpoch":0})",
             R"(error: invalid type: string "no", expected a boolean)"},
            {R"({"lamports":-5,"data":"","owner":"x","executable":true,"rentEpoch":0})",
             "error: invalid value: integer `-5`, expected u64"},
            {R"("x")", R"(error: invalid type: string "x", expected struct UiAccount)"},
        },
        [](const UiAccount& a) { return a.debug(); });
}

TEST(UiAccountEncoding, reads_and_writes_the_wire_texts) {
    // Wire texts are case-sensitive, so "Base64", the variant name, is refused. A map with one key
    // reads as that key's variant, while an empty map or a number is refused.
    expect_reads<UiAccountEncoding>(
        {
            {R"("binary")", "Binary binary"},
            {R"("base58")", "Base58 base58"},
            {R"("base64")", "Base64 base64"},
            {R"("jsonParsed")", "JsonParsed jsonParsed"},
            {R"("base64+zstd")", "Base64Zstd base64+zstd"},
            {R"({"base58":null})", "Base58 base58"},
            {R"("Base64")",
             "error: unknown variant `Base64`, expected one of `binary`, `base58`, `base64`, `jsonParsed`, "
             "`base64+zstd`"},
            {R"({})", "error: invalid value: map, expected map with a single key"},
            {R"(1)", "error: invalid type: integer `1`, expected string or map"},
        },
        [](UiAccountEncoding e) { return fmt::format("{} {}", debug(e), display(e)); });
    // Writing gives the wire text, not the variant name.
    EXPECT_EQ(zelora_json::dump(to_json(UiAccountEncoding::Base64Zstd)), R"("base64+zstd")");
}

TEST(UiDataSliceConfig, writes_both_members) {
    EXPECT_EQ(zelora_json::dump(to_json(UiDataSliceConfig{0, 0})), R"({"offset":0,"length":0})");
    // The largest u64 offset must be written in full.
    EXPECT_EQ(zelora_json::dump(to_json(UiDataSliceConfig{18446744073709551615u, 32})),
              R"({"offset":18446744073709551615,"length":32})");
}

}  // namespace

namespace {

using zelora_account_decoder_client_types::UiAccount;

TEST(UiAccount, decodes_data_and_owner) {
    // A valid 44-character key text; its display must give it back unchanged.
    const std::string owner = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
    struct Case {
        std::string json;
        std::string expected;  // "lamports data-text owner executable rent_epoch", or "none"
    };
    // Builds the account JSON. The space argument is a raw suffix, so "space" can be absent, null
    // or a number.
    const auto account = [&](std::string_view data, std::string_view owner_text, std::string_view space) {
        return fmt::format(R"({{"lamports":9,"data":{},"owner":"{}","executable":true,"rentEpoch":4{}}})",
                           data, owner_text, space);
    };
    // Expected summary: lamports 9, the data bytes as text, the owner, executable true and rent
    // epoch 4.
    const std::string decoded = "9 hello " + owner + " true 4";
    // Space never changes the decoded account. Data that gives no bytes, or an owner that does not
    // parse, gives none. The cases include base64 text missing its padding, an owner one character
    // too long, an owner with a character outside the alphabet, and an empty owner.
    const Case cases[] = {
        {account(R"(["aGVsbG8=","base64"])", owner, ""), decoded},
        {account(R"(["aGVsbG8=","base64"])", owner, R"(,"space":null)"), decoded},
        {account(R"(["aGVsbG8=","base64"])", owner, R"(,"space":1000)"), decoded},
        {account(R"("Cn8eVZg")", owner, ""), decoded},
        {account(R"(["Cn8eVZg","base58"])", owner, ""), decoded},
        {account(R"(["aGVsbG8=","binary"])", owner, ""), "none"},
        {account(R"({"program":"p","parsed":{},"space":0})", owner, ""), "none"},
        {account(R"(["aGVsbG8","base64"])", owner, ""), "none"},
        {account(R"(["aGVsbG8=","base64"])", owner + "A", ""), "none"},            // 45 characters
        {account(R"(["aGVsbG8=","base64"])", "0" + owner.substr(1), ""), "none"},  // outside the alphabet
        {account(R"(["aGVsbG8=","base64"])", "", ""), "none"},
    };
    for (const auto& c : cases) {
        auto value = zelora_json::parse(c.json);
        ASSERT_TRUE(value) << c.json;
        auto ui = zelora_json::read<UiAccount>(*value);
        // Every case must read, so the failures here come only from decode.
        ASSERT_TRUE(ui) << c.json << ": " << ui.error().message;
        const auto a = ui->decode();
        const std::string got =
            a ? fmt::format("{} {} {} {} {}", a->lamports, std::string(a->data.begin(), a->data.end()),
                            a->owner.display(), a->executable, a->rent_epoch)
              : "none";
        EXPECT_EQ(got, c.expected) << c.json;
    }
}

}  // namespace
