#pragma once
// Test-only: what the merkle-root, withdrawal and end-to-end tests put into fake replies: JSON
// lists, proof and signature answers, beside the validator set and the account data of
// rules_testing.hpp.

#include <string>
#include <vector>

#include "tools/velkor/testing/rules_testing.hpp"
#include "tools/velkor/testing/testing.hpp"

namespace velkor::testing {

//! A JSON array of texts: ["a","b"].
inline std::string json_texts(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? ",\"" : "\"") + texts[i] + "\"";
    return out + "]";
}

//! A getBlsMerkleProof answer: `leaf_index` (JSON number text), the hashes, epoch 7.
inline Reply proof_reply(const std::string& leaf_index, const std::vector<std::string>& hashes) {
    return Reply::result(envelope(R"({"leaf_index":)" + leaf_index + R"(,"proof_hashes":)" +
                                  json_texts(hashes) + R"(,"epoch":7})"));
}

//! A getCrossChainWithdrawalSignatures answer with these keys and signatures.
inline Reply withdrawal_signatures_reply(const std::vector<std::string>& keys,
                                         const std::vector<std::string>& signatures) {
    return Reply::result(envelope(R"({"bls_pubkeys":)" + json_texts(keys) + R"(,"bls_signatures":)" +
                                  json_texts(signatures) + R"(,"bump":253})"));
}

}  // namespace velkor::testing
