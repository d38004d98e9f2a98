#pragma once
// The feature table of this client and the identifier that hashes it. Both are built once, on first
// use, by whichever thread comes first (others wait), and are read-only afterwards.

#include <string_view>
#include <unordered_map>

#include "sdk/hash/hash.hpp"
#include "sdk/pubkey/pubkey.hpp"

namespace zelora_feature_set {

using zelora_pubkey::Pubkey;

inline constexpr size_t kFeatureCount = 51;

using FeatureNames = std::unordered_map<Pubkey, std::string_view>;

//! Feature identifier -> description; 51 entries.
const FeatureNames& feature_names();

//! SHA-256 of the feature identifiers' 32 bytes each, sorted ascending byte-wise.
const zelora_hash::Hash& id();

}  // namespace zelora_feature_set
