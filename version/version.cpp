/*
 * Builds the version record's feature-set number and its display text.
 */
#include "version/version.hpp"

#include <fmt/format.h>

#include "feature-set/feature_set.hpp"

namespace zelora_version {

uint32_t default_feature_set() {
    const auto& bytes = zelora_feature_set::id().as_bytes();
    // Byte 0 is the lowest: bytes 01 02 03 04 give 0x04030201.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string Version::display() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace zelora_version
