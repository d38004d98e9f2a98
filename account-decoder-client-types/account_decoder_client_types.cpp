/*
 * Converts node account records between JSON and these types, and turns their text data into
 * bytes. A UiAccount is read field by field. Its data field is tried as a bare string, then as a
 * ParsedAccount, then as a [text, encoding] pair, and the first fit picks the variant.
 * UiAccount::decode calls UiAccountData::decode, which picks base58, base64, or base64 then zstd
 * by form and encoding, and then parses the owner text as a key. Both text tables are indexed by
 * the enum's value, so they must list the variants in the enum's declaration order.
 */
#include "account-decoder-client-types/account_decoder_client_types.hpp"

#include <fmt/format.h>

#include "account-decoder-client-types/zstd.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/base64/base64.hpp"
#include "sdk/debug-text/debug_text.hpp"

namespace zelora_account_decoder_client_types {
namespace {

// Read<UiAccountEncoding> matches input against these texts and casts the matching index back to
// the enum, so an entry's position is its enum value.
constexpr std::string_view kEncodingTexts[] = {"binary", "base58", "base64", "jsonParsed", "base64+zstd"};
constexpr std::string_view kEncodingNames[] = {"Binary", "Base58", "Base64", "JsonParsed", "Base64Zstd"};

}  // namespace

std::optional<std::vector<uint8_t>> decode_base58_data(std::string_view text) {
    // The length cap is checked before decoding. Any text longer than
    // max_encoded_len(kMaxBase58DataLen) characters is refused without the quadratic decode ever
    // running.
    if (text.size() > zelora_base58::max_encoded_len(kMaxBase58DataLen)) return std::nullopt;
    auto bytes = zelora_base58::decode(text);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Precondition: encoding is one of the five declared values, because it indexes the table
// directly.
std::string_view display(UiAccountEncoding encoding) { return kEncodingTexts[static_cast<size_t>(encoding)]; }
std::string_view debug(UiAccountEncoding encoding) { return kEncodingNames[static_cast<size_t>(encoding)]; }
zelora_json::Value to_json(UiAccountEncoding encoding) { return std::string(display(encoding)); }

zelora_json::Value to_json(const UiDataSliceConfig& slice) {
    zelora_json::Value out = zelora_json::Value::object();
    out["offset"] = slice.offset;
    out["length"] = slice.length;
    return out;
}

std::string ParsedAccount::debug() const {
    const std::string space_text = std::to_string(space);
    const std::string parsed_text = zelora_json::dump(parsed);
    return zelora_debug::record(
        "ParsedAccount",
        {{"program", zelora_debug::quoted(program)}, {"parsed", parsed_text}, {"space", space_text}});
}

std::optional<std::vector<uint8_t>> UiAccountData::decode() const {
    // A bare string is always base58, so it goes through the same length cap as a base58 pair.
    if (const auto* legacy = std::get_if<LegacyBinary>(&form)) return decode_base58_data(legacy->data);
    const auto* binary = std::get_if<Binary>(&form);
    // Only the parsed form is left here, and it carries no bytes.
    if (!binary) return std::nullopt;
    switch (binary->encoding) {
        case UiAccountEncoding::Base58:
            return decode_base58_data(binary->data);
        case UiAccountEncoding::Base64:
            return zelora_base64::decode(binary->data);
        // There are two steps, and either can fail. Base64 text becomes a compressed stream, then
        // the stream becomes content of at most kMaxDecompressedDataLen (32 << 20 = 33554432
        // bytes); anything larger gives none.
        case UiAccountEncoding::Base64Zstd: {
            const auto compressed = zelora_base64::decode(binary->data);
            if (!compressed) return std::nullopt;
            return zstd_decompress(*compressed, kMaxDecompressedDataLen);
        }
        // These encodings name no text this code turns into bytes, so they give none rather than
        // an error.
        case UiAccountEncoding::Binary:
        case UiAccountEncoding::JsonParsed:
            return std::nullopt;
    }
    // Reached only for an enum value outside the declared ones.
    return std::nullopt;
}

std::string UiAccountData::debug() const {
    if (const auto* legacy = std::get_if<LegacyBinary>(&form)) {
        return zelora_debug::tuple("LegacyBinary", {zelora_debug::quoted(legacy->data)});
    }
    if (const auto* parsed = std::get_if<ParsedAccount>(&form)) {
        return zelora_debug::tuple("Json", {parsed->debug()});
    }
    // LegacyBinary and ParsedAccount both return above, so the variant holds Binary here and
    // std::get cannot throw.
    const auto& binary = std::get<Binary>(form);
    return zelora_debug::tuple("Binary", {zelora_debug::quoted(binary.data),
                                          zelora_account_decoder_client_types::debug(binary.encoding)});
}

std::optional<zelora_account::Account> UiAccount::decode() const {
    auto bytes = data.decode();
    if (!bytes) return std::nullopt;
    // Data is decoded before the owner is parsed. A failure of either gives none, with no sign of
    // which one failed.
    auto owner_key = zelora_pubkey::Pubkey::from_str(owner);
    if (!owner_key) return std::nullopt;
    return zelora_account::Account{lamports, std::move(*bytes), *owner_key, executable, rent_epoch};
}

std::string UiAccount::debug() const {
    const std::string lamports_text = std::to_string(lamports);
    const std::string data_text = data.debug();
    const std::string rent_epoch_text = std::to_string(rent_epoch);
    // Prints Some(n) or None, as the reading tests expect.
    const std::string space_text = zelora_debug::option(space, zelora_debug::decimal);
    return zelora_debug::record("UiAccount", {{"lamports", lamports_text},
                                              {"data", data_text},
                                              {"owner", zelora_debug::quoted(owner)},
                                              {"executable", executable ? "true" : "false"},
                                              {"rent_epoch", rent_epoch_text},
                                              {"space", space_text}});
}

}  // namespace zelora_account_decoder_client_types

namespace zelora_json {

using namespace zelora_account_decoder_client_types;

ReadResult<UiAccountEncoding> Read<UiAccountEncoding>::from(const Value& v) {
    auto index = read_unit_enum(v, kEncodingTexts);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<UiAccountEncoding>(*index);
}

ReadResult<ParsedAccount> Read<ParsedAccount>::from(const Value& v) {
    // The callback's index is the position in kFields, so the switch cases must follow this order.
    static constexpr Field kFields[] = {{"program"}, {"parsed"}, {"space"}};
    ParsedAccount out;
    auto r =
        read_record(v, "struct ParsedAccount", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
            switch (i) {
                case 0:
                    return assign(out.program, f);
                case 1:
                    return assign(out.parsed, f);
                default:
                    return assign(out.space, f);
            }
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

namespace {

// The [text, encoding] pair of UiAccountData::Binary: a JSON array of exactly two elements.
ReadResult<UiAccountData::Binary> read_binary_pair(const Value& v) {
    constexpr std::string_view kExpecting = "tuple variant UiAccountData::Binary";
    if (!v.is_array()) return std::unexpected(invalid_type(v, kExpecting));
    // Fewer than two elements fail before any element is read. More than two are checked only
    // after both elements are read, so a bad element is reported ahead of the extra length.
    if (v.size() < 2) return std::unexpected(invalid_length(v.size(), with_elements(kExpecting, 2)));
    UiAccountData::Binary out;
    if (auto r = assign(out.data, v[0]); !r) return std::unexpected(std::move(r.error()));
    if (auto r = assign(out.encoding, v[1]); !r) return std::unexpected(std::move(r.error()));
    if (v.size() > 2) return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
    return out;
}

}  // namespace

ReadResult<UiAccountData> Read<UiAccountData>::from(const Value& v) {
    // A string is always taken as LegacyBinary without its content being looked at, so an empty
    // string reads and later decodes to zero bytes.
    if (v.is_string()) return UiAccountData{UiAccountData::LegacyBinary{v.get_ref<const std::string&>()}};
    // ParsedAccount is tried before the pair, so a three-element array ending in a number reads as
    // ParsedAccount. A two-element array fails it and falls through to the pair.
    if (auto parsed = read<ParsedAccount>(v)) return UiAccountData{std::move(*parsed)};
    if (auto binary = read_binary_pair(v)) return UiAccountData{std::move(*binary)};
    // The errors of the individual attempts are dropped, and the caller sees only this one
    // message.
    return std::unexpected(custom("data did not match any variant of untagged enum UiAccountData"));
}

ReadResult<UiAccount> Read<UiAccount>::from(const Value& v) {
    // The false on "space" lets an object omit it, leaving it empty. The array form still needs
    // six elements, and the sixth may be null.
    static constexpr Field kFields[] = {{"lamports"},   {"data"},      {"owner"},
                                        {"executable"}, {"rentEpoch"}, {"space", false}};
    UiAccount out;
    auto r = read_record(v, "struct UiAccount", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
        switch (i) {
            case 0:
                return assign(out.lamports, f);
            case 1:
                return assign(out.data, f);
            case 2:
                return assign(out.owner, f);
            case 3:
                return assign(out.executable, f);
            case 4:
                return assign(out.rent_epoch, f);
            default:
                // Index 5, "space", the last field.
                return assign(out.space, f);
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace zelora_json
