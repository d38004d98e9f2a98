// The JSON parser every reply goes through. Property: the compact dump of a parsed value parses
// back to an equal value; the parser's error texts are valid UTF-8 and short.

#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = velkor_fuzz::parse_checked(velkor_fuzz::as_text(data, size));
    if (!value) return 0;
    const std::string dumped = zelora_json::dump(*value);
    velkor_fuzz::check_text(dumped);
    const auto again = zelora_json::parse(dumped);
    VELKOR_ASSERT(again.has_value(), "a dump does not parse");
    VELKOR_ASSERT(*again == *value, "a dump parses back to another value");
    VELKOR_ASSERT(zelora_json::dump(*again) == dumped, "a dump of the dump differs");
    return 0;
}
