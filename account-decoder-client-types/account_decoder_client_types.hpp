#pragma once
// Account records as a node returns them ("getAccountInfo", simulation results): the data is text
// in one of several encodings, told apart by the JSON shape; decoding turns it into bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sdk/account/account.hpp"
#include "sdk/json/json.hpp"

namespace zelora_account_decoder_client_types {

//! How account data is encoded, asked of a node and named by it beside the data.
enum class UiAccountEncoding { Binary, Base58, Base64, JsonParsed, Base64Zstd };

//! The wire text: "binary", "base58", "base64", "jsonParsed", "base64+zstd".
std::string_view display(UiAccountEncoding encoding);
//! The variant name: Binary, Base58, Base64, JsonParsed, Base64Zstd.
std::string_view debug(UiAccountEncoding encoding);
//! The JSON string of the wire text.
zelora_json::Value to_json(UiAccountEncoding encoding);

//! The part of the account data wanted: `length` bytes from `offset`.
struct UiDataSliceConfig {
    uint64_t offset = 0;
    uint64_t length = 0;
};

//! {"offset":n,"length":n}
zelora_json::Value to_json(const UiDataSliceConfig& slice);

//! The node's parsed view of account data.
struct ParsedAccount {
    std::string program;
    zelora_json::Value parsed;  //!< held unchanged
    uint64_t space = 0;

    //! ParsedAccount { program: "...", parsed: <compact JSON>, space: n }
    [[nodiscard]] std::string debug() const;
};

//! Largest decompressed "base64+zstd" data accepted; a larger stream decodes to no data.
inline constexpr size_t kMaxDecompressedDataLen = size_t{32} << 20;

//! Largest account data that nodes send in base58 (longer data they send only in base64).
inline constexpr size_t kMaxBase58DataLen = 128;

//! The bytes of base58 account data; none for a text that does not decode, or that is longer than
//! the text of any kMaxBase58DataLen bytes. Decoding base58 takes time quadratic in the length, so
//! a longer text is refused before anything is decoded.
std::optional<std::vector<uint8_t>> decode_base58_data(std::string_view text);

//! Account data in one of its three JSON shapes.
struct UiAccountData {
    //! A bare string: base58 text.
    struct LegacyBinary {
        std::string data;
    };
    //! A pair [text, encoding].
    struct Binary {
        std::string data;
        UiAccountEncoding encoding = UiAccountEncoding::Base64;
    };

    std::variant<LegacyBinary, ParsedAccount, Binary> form;

    //! The data bytes; none for the parsed form, the "binary" and "jsonParsed" encodings, and any
    //! text that does not decode (non-canonical base64, bad zstd, over kMaxDecompressedDataLen,
    //! base58 too long for kMaxBase58DataLen bytes).
    [[nodiscard]] std::optional<std::vector<uint8_t>> decode() const;
    //! LegacyBinary("..."), Json(ParsedAccount { ... }), Binary("...", Base64Zstd)
    [[nodiscard]] std::string debug() const;
};

//! An account as the node reports it; the owner stays text until decoded.
struct UiAccount {
    uint64_t lamports = 0;
    UiAccountData data;
    std::string owner;  //!< base58 text of the owner program's key
    bool executable = false;
    uint64_t rent_epoch = 0;
    std::optional<uint64_t> space;

    //! The account with its data decoded and its owner parsed; none when either fails. "space" is
    //! not used.
    [[nodiscard]] std::optional<zelora_account::Account> decode() const;
    //! UiAccount { lamports: 1, data: ..., owner: "...", executable: false, rent_epoch: 0, space: None }
    [[nodiscard]] std::string debug() const;
};

}  // namespace zelora_account_decoder_client_types

namespace zelora_json {

template <>
struct Read<zelora_account_decoder_client_types::UiAccountEncoding> {
    [[nodiscard]] static ReadResult<zelora_account_decoder_client_types::UiAccountEncoding> from(
        const Value& v);
};

template <>
struct Read<zelora_account_decoder_client_types::ParsedAccount> {
    [[nodiscard]] static ReadResult<zelora_account_decoder_client_types::ParsedAccount> from(const Value& v);
};

//! Tried as a string, then a ParsedAccount, then a [text, encoding] pair; the first fit wins.
template <>
struct Read<zelora_account_decoder_client_types::UiAccountData> {
    [[nodiscard]] static ReadResult<zelora_account_decoder_client_types::UiAccountData> from(const Value& v);
};

template <>
struct Read<zelora_account_decoder_client_types::UiAccount> {
    [[nodiscard]] static ReadResult<zelora_account_decoder_client_types::UiAccount> from(const Value& v);
};

}  // namespace zelora_json
