/*
 * Keeps a fixed table of feature identifiers written in base58 with their descriptions. It builds
 * a map from decoded key to description on first use and derives one SHA-256 identifier from the
 * sorted keys. id() reaches the map through compute_id(), so the first call to id() builds the map
 * too if needed. Building stops the program through VELKOR_ASSERT if a text is not a key or a key
 * appears twice. Both results live in function-local statics and are returned by reference.
 */
#include "feature-set/feature_set.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/base/stop.hpp"
#include "sdk/sha256-hasher/hasher.hpp"

namespace zelora_feature_set {
namespace {

// Both fields view string literals, which live for the whole program. That is why the map can keep
// the description as a string_view without it dangling.
struct Entry {
    std::string_view id;  // base58
    std::string_view description;
};

// The features this client knows of. Nothing prints or sends the table; only the identifier that
// hashes it reaches the version record.
constexpr std::array<Entry, kFeatureCount> kFeatures{{
    {"9APb1RojiAnU6L57C852CGH7jsZBNmstJ6HCCrFc7YQZ", "typed signatures in the transaction wire format"},
    {"GhxD5gnQDhixZhpRuqradChGzJ1DWoHDJNYrJQiJDcuV", "Ed25519 typed signature verification"},
    {"Cs31GVYWkUdxJR4TTN5Du7JNjpJrhNb5ruPZoZuKj9Uj", "BLS-on-BN254 validator keys"},
    {"74LayTJuvw9q4bk5BeVPGPKyWmo2m39SX6RUjmJTBaP4", "BLS signatures over the epoch merkle root"},
    {"6oPXwUpJJUoeUDm7ueLWeg6wScNwMQAUscv6eVczJKHu", "validator merkle root published each epoch"},
    {"7yuNB518Acq9QgAPrNeiHnpUcE4ExAxVMtgc4VRBxoRV", "merkle proofs for validator BLS keys"},
    {"A2VGmskF94zmsi2aYFiPBxkkA1HwtiPL6YgdRnHnTmvP", "aggregate BLS signature verification"},
    {"56egBsx4YxRbxqCwNKn9XbPagc4eN9VEftrZrY8gQAPf", "cross-chain deposit submission"},
    {"HHSzDR4Qk2yZufpHD3afbnwj1c6U3ay4NNctVZSLhX2Z", "cross-chain withdrawal submission"},
    {"9kgdhrWhk47hMkeHhAY4iQNBU4uQbyMUecqymPCG6JBY", "withdrawal request accounts"},
    {"J9Pu4aA1uTgzwcFQRoZD3QcwuyCtJiUau3xae8xb2eAJ", "withdrawal signature collection"},
    {"2sWBpG4iHPyq2WiDdudHXTMfb6Uz6PsrE2xU8gjUPcHj", "duplicate cross-chain deposit detection"},
    {"EbfbL6n6XQutP3JBeRpZ8AwqGdqzRN4o7Um8F5eA1AQp",
     "cross-chain deposit validation against the source chain"},
    {"CdpsaPpx7Ds2WRQ9EwA3yeYfuRXqBGyvqhEfsBFiGp4E", "deposit address accounts per recipient"},
    {"Fz5HYKxPZmycvo8u4DUYE8U1xYtj8s4a66VsNcnASDfi", "bridge chain configuration accounts"},
    {"8fuY7RAQYb6VPkeAnwPhjJfBwxD18pENb4zJ9z5c7AGm", "unified mint map"},
    {"AzeNzgwRf6PT48WYnPhLtCs2dxSGNnmxLy3bfe7WSBgk", "mint whitelist"},
    {"9Kwp2dqQefGpd1zArgK6XqeBVRCbGvxwtWdgkUATicTS", "minter authority checks"},
    {"4mcsk2bMuR3t4XAYRLCA19d59YDYs4G1kcMMDwVANiJE", "256-bit cross-chain amounts"},
    {"F3oPpvFcmoMcm21WxZFLHznHjet47xBrDGSGdP8RqRB4", "wrapped SOL origin mint"},
    {"ArVxDpKC4onNHksfEZQi9mpu7ChpHhe8HgxYQZifHuu1", "associated token accounts for bridged mints"},
    {"ARBG5n5BjtrjNH3hPUFy6x3N5fPgLNYUK88Vz1tyZPsT", "OpenID signature verification"},
    {"77rv3pdxQUwvvtafTvjsj7uBTwZLvbugQYGuFu4YXQgR", "OpenID zero-knowledge signature verification"},
    {"CqhaCjYGegkyi5cCKEzwfKCkSaAqxuhjTLCVoo8oMCG3", "signature session keys"},
    {"J2e3vPsJK3iUvyuiXNZPPwGyS33KwKG6KcXa6ubaP21E", "session key expiry"},
    {"8unh1JgyseQ6JggPTmGmYVgPgPmR1xir3ggV7bCJ5Jb4", "batched transactions"},
    {"ALz2CqxzRZGyvXbAAw9cKFtpp94chCfQrJo4UnfiDFxL", "refuse program updates in batched transactions"},
    {"BiQ4Dq1B5XsBdRHN9rNsZQ6j1vauXA74s2Agz8r634fG", "program execution restriction by account"},
    {"HupMY8CVSW4mPYPC3iwkwEP1VacdM3Z6TrN94UAizikR", "program cache hit limit"},
    {"CRQ4wJMNntUVg2cia1ZbgcRhEXa5oepbDyS8SYdfmUpS", "unbalanced transaction detection"},
    {"CwHeNCaVFgZbibzWfNxE7kMWoZ7Af4vdgQgdrErffgMG", "loaded accounts data size cap"},
    {"2X1PGXUCrbvTyxGD7fMPbC4yoK3bErxmRZTYVAB1X51C", "loaded accounts data size limit must be positive"},
    {"E2bccPSvRKrfF1kXSmDWvT4mYm1thnVnjpBPxXLkihn3", "resanitization of transactions"},
    {"AKavjydVtEFpPamXidRRAKds7orE3A8JTkUBRPigUFfE", "total account data limit"},
    {"D3aZ7V5Jt78R4YhQDbsxZd7fhjNpTMx3U56FYUKKuzRW", "account data limit per block"},
    {"GyErnEErDo9uzwogiZTsoV6C2N8MqtgsBNcFszRPybSn", "vote cost limit per block"},
    {"HhiosXJMMSyAKikKT9bz2BAeojzVT6AG5iWnLcFrvJr9", "account cost limit per block"},
    {"FcbHQmfp4Bgf9M69VWvpGdhNjFNrxt3GEmPDJFvdEtqv", "block cost limit"},
    {"9C5mkix7pmYKYzFLxhUKWrmHaTTVqY1sEEbod26qpuvG", "account lock limit per transaction"},
    {"CW92sVk2AdpWCSRvA2HNto99d7taXgCGMoxQN4hj7MT3", "rent-exempt minimum for rent-paying accounts"},
    {"855sTiLUsqUCvrxo6XdYZmVqfpbkyoH9b4p8anfMoFUc", "insufficient funds for rent reported per account"},
    {"FoFMMzKhXSKmPSw7pHGysHDYd1cdeD1APCPNyQ1Zi6Db", "duplicate instruction detection"},
    {"DyjvAkXcgY7gG1CArVonm2U1LLmCWZ5JSrybiyaQocyc", "builtin programs consume compute units"},
    {"E1rbr3eHmzYk9yZoz3jDanyrvPNyd9q86djXD85ZtTt5", "instruction trace length limit"},
    {"8egck71gvpUan2Rb81J2B1pRXWYw5kwjqejyWyNURUK8", "accounts limit per transaction"},
    {"ErnKMMD5r4VGsztYwToiC392B4FfcrpL8b7YssEJCacN", "accounts data allocation limit per transaction"},
    {"9shUKVV1FidzWetgdAqjYEozTjXJ85B5oh9GXsAyhgeC", "base64+zstd account data encoding"},
    {"121hh3yq87Wat3BgQDorXqaSBFu42MkKC1uJqFP4TLSH", "durable nonce transactions"},
    {"GZqhHKFRgggHXs6QwLV8131PFhqSJsvycwatgteTdneC", "compute unit limit per transaction"},
    {"4VPPMtQbviyPQucFH9sqRuKZcqf5pbcM8Hxy2hZx91uT", "epoch information with transaction counts"},
    {"GJgtM6Mqg5qHhq4T6MYq4mtP3MFEZ6ym4CoktTcR5yxW", "rate-limited RPC answers with Retry-After"},
}};

// The unordered map does not keep the table's order, which is why compute_id sorts the keys
// itself.
FeatureNames build_feature_names() {
    FeatureNames names;
    // kFeatureCount fixes the array's length at compile time, and more than 51 initializers would
    // not compile.
    names.reserve(kFeatures.size());
    for (const auto& [text, description] : kFeatures) {
        const auto id = Pubkey::from_str(text);
        // A malformed entry is caught only when the map is first built, not at compile time, and
        // it stops the program.
        VELKOR_ASSERT(id.has_value(), "feature table holds an identifier that is not a key");
        // emplace returns false in .second when the key is already present. Duplicates are
        // therefore compared as decoded keys, not as texts.
        const bool inserted = names.emplace(*id, description).second;
        VELKOR_ASSERT(inserted, "feature table holds an identifier twice");
    }
    return names;
}

// SHA-256 over the identifiers' bytes in ascending byte order, nothing else hashed.
zelora_hash::Hash compute_id() {
    // The keys are taken from the map, so they have already passed both assertions in
    // build_feature_names.
    std::vector<Pubkey> ids;
    ids.reserve(feature_names().size());
    for (const auto& entry : feature_names()) ids.push_back(entry.first);
    // Iteration order of an unordered map is unspecified. Without this sort, the hash could differ
    // between runs or standard libraries even with the same table.
    std::sort(ids.begin(), ids.end());
    zelora_sha256_hasher::Hasher hasher;
    // The keys are fed one after another with no separator or count. For 51 keys of 32 bytes each,
    // that is 1632 bytes hashed.
    for (const auto& key : ids) hasher.hash(key.as_bytes());
    // result() is called on an rvalue, so the hasher is used up here and cannot be fed again.
    return std::move(hasher).result();
}

}  // namespace

// Static initialization is thread-safe: concurrent first callers wait until the map is built, and
// later calls only read it.
const FeatureNames& feature_names() {
    static const FeatureNames names = build_feature_names();
    return names;
}

// The first call to id() computes the hash, which in turn builds the map if needed. Later calls
// return the cached value.
const zelora_hash::Hash& id() {
    static const zelora_hash::Hash value = compute_id();
    return value;
}

}  // namespace zelora_feature_set
