// System-program instruction data, decoded to recognise durable-nonce transactions. Property: an
// instruction that decodes is written back as exactly the bytes it was read from (trailing bytes
// are ignored), and those bytes fit the budget.

#include "sdk/program/system-instruction/system_instruction.hpp"

#include "fuzz/fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelora_program::system_instruction;
    if (size < 2) return 0;
    // The first two bytes choose the budget, so that budgets shorter than the data are tried too.
    const uint64_t limit = uint64_t{data[0]} << 8 | data[1];
    const auto bytes = velkor_fuzz::as_bytes(data + 2, size - 2);
    const auto instruction = deserialize_limited(bytes, limit);
    if (!instruction) return 0;
    const auto written = serialize(*instruction);
    VELKOR_ASSERT(written.size() <= bytes.size() && written.size() <= limit,
                  "read more than the data or budget");
    VELKOR_ASSERT(std::equal(written.begin(), written.end(), bytes.begin()),
                  "an instruction is not written back as the bytes it was read from");
    return 0;
}
