// Base58 texts (keys, hashes, signatures, small account data, key-pair texts). Properties: a text
// that decodes is exactly the encoding of its bytes (every byte string has one text); the input's
// bytes encode to a text that decodes back to them; the one-pass character check reports what the
// decoder reports; decoding into a bounded buffer fails exactly when the bytes do not fit.

#include "sdk/base58/base58.hpp"

#include <array>

#include "account-decoder-client-types/account_decoder_client_types.hpp"
#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    const auto decoded = zelora_base58::decode(text);
    const auto invalid = zelora_base58::find_invalid_character(text);
    VELKOR_ASSERT(decoded.has_value() != invalid.has_value(), "the character check and the decoder disagree");
    if (!decoded) {
        VELKOR_ASSERT(*invalid == decoded.error(), "the character check reports another error");
        velkor_fuzz::check_text(decoded.error().display());
        velkor_fuzz::check_text(decoded.error().debug());
    } else {
        VELKOR_ASSERT(zelora_base58::encode(*decoded) == text, "a decoded text does not encode back");
        std::array<uint8_t, 32> small;
        const auto bounded = zelora_base58::decode_into(text, small);
        if (decoded->size() <= small.size()) {
            VELKOR_ASSERT(bounded && std::equal(decoded->begin(), decoded->end(), small.begin()) &&
                              *bounded == decoded->size(),
                          "decoding into a buffer that fits differs");
        } else {
            VELKOR_ASSERT(
                !bounded && bounded.error().kind == zelora_base58::DecodeError::Kind::BufferTooSmall,
                "decoding into a buffer too small does not say so");
        }
        const auto account_data = zelora_account_decoder_client_types::decode_base58_data(text);
        if (text.size() <=
            zelora_base58::max_encoded_len(zelora_account_decoder_client_types::kMaxBase58DataLen)) {
            VELKOR_ASSERT(account_data == *decoded, "small account data decodes otherwise");
        } else {
            VELKOR_ASSERT(!account_data, "base58 account data beyond the bound decodes");
        }
    }
    const auto bytes = velkor_fuzz::as_bytes(data, std::min<size_t>(size, 512));
    const std::string encoded = zelora_base58::encode(bytes);
    VELKOR_ASSERT(encoded.size() <= zelora_base58::max_encoded_len(bytes.size()),
                  "a text longer than its bound");
    const auto back = zelora_base58::decode(encoded);
    VELKOR_ASSERT(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()),
                  "encoded bytes do not decode back");
    return 0;
}
