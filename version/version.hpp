#pragma once
// The version record of this client. Only its display text ("2.1.6") leaves the process, in the
// HTTP sender's default request header.

#include <cstdint>
#include <string>

namespace zelora_version {

//! The first four bytes of the feature-set identifier as a little-endian integer.
uint32_t default_feature_set();

//! `Version{}` is the built-in record: 2.1.6, commit 0, client kind 3.
struct Version {
    uint16_t major = 2;
    uint16_t minor = 1;
    uint16_t patch = 6;
    uint32_t commit = 0;  //!< no source-revision number is built in
    uint32_t feature_set = default_feature_set();
    uint16_t client = 3;  //!< client-kind code

    //! "major.minor.patch"
    std::string display() const;

    bool operator==(const Version&) const = default;
};

}  // namespace zelora_version
