// Base64 texts (account data, return data). Properties: only the canonical padded form decodes,
// so a text that decodes is exactly the encoding of its bytes; the input's bytes encode to a text
// that decodes back to them.

#include "sdk/base64/base64.hpp"

#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    if (const auto decoded = zelora_base64::decode(text)) {
        VELKOR_ASSERT(zelora_base64::encode(*decoded) == text, "a decoded text does not encode back");
    }
    const auto bytes = velkor_fuzz::as_bytes(data, size);
    const auto back = zelora_base64::decode(zelora_base64::encode(bytes));
    VELKOR_ASSERT(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()),
                  "encoded bytes do not decode back");
    return 0;
}
