#include "sdk/program/bls/bls_pubkey.hpp"

#include <algorithm>

#include "curves/bn254/curve.hpp"
#include "sdk/base58/base58.hpp"

namespace zelora_program::bls::bls_pubkey {

using zelora_bls_sdk::bls_error::BlsError;

std::string debug(ParseBlsPubkeyError e) {
    switch (e) {
        case ParseBlsPubkeyError::InvalidLength:
            return "InvalidLength";
        case ParseBlsPubkeyError::Invalid:
            return "Invalid";
    }
    return "ParseBlsPubkeyError";
}

std::expected<BlsPubkey, ParseBlsPubkeyError> BlsPubkey::from_str(std::string_view text) {
    if (text.size() > kMaxTextLen) return std::unexpected(ParseBlsPubkeyError::InvalidLength);
    const auto bytes = zelora_base58::decode_exact<kBytes>(text, kMaxTextLen);
    if (!bytes) return std::unexpected(ParseBlsPubkeyError::Invalid);
    return BlsPubkey(*bytes);
}

std::expected<BlsPubkey, ParseBlsPubkeyError> BlsPubkey::try_from(std::string&& text) {
    const std::string owned = std::move(text);
    return from_str(owned);
}

std::string BlsPubkey::display() const { return zelora_base58::encode(bytes_); }
std::string BlsPubkey::debug() const { return display(); }

namespace {

// The key as a point: what decompressing it gives (no subgroup test), the identity for 64 zero
// bytes or the infinity flag.
std::optional<zelora_bn254::G2Affine> decompress(const BlsPubkey& key) {
    const auto& be = key.bytes();
    if (std::all_of(be.begin(), be.end(), [](uint8_t b) { return b == 0; })) {
        return zelora_bn254::G2Affine::identity();
    }
    std::array<uint8_t, 64> le{};
    std::reverse_copy(be.begin(), be.end(), le.begin());
    return zelora_bn254::read_g2_compressed(le, zelora_bn254::Validation::None);
}

// The compressed form; the identity as 64 zero bytes.
BlsPubkey compress(const zelora_bn254::G2Affine& point) {
    std::array<uint8_t, 64> be{};
    if (!point.infinity) {
        const auto le = zelora_bn254::write_g2_compressed(point);
        std::reverse_copy(le.begin(), le.end(), be.begin());
    }
    return BlsPubkey(be);
}

}  // namespace

// Every key is decompressed without a subgroup test; a single key is only re-encoded. With two or
// more, the keys are summed left to right, where each pairwise step re-reads both operands from
// their compressed form with full validation: that refuses an identity operand (its zero bytes read
// as x = 0, not on the twist) and any operand outside the prime-order subgroup. A running sum of
// validated points is itself in the subgroup and is rebuilt unchanged from its compressed form, so
// the per-step checks come down to: every key a non-identity subgroup point, and no running sum the
// identity before the last key. Checking exactly that, with the sum kept in Jacobian coordinates
// and normalised once, gives the same result and error as the step-by-step form at a fraction of
// the cost. Every failure is an error value: nothing here can stop the program.
std::expected<BlsPubkey, BlsError> BlsPubkey::aggregate(
    std::span<const std::reference_wrapper<const BlsPubkey>> keys) {
    if (keys.empty()) return std::unexpected(BlsError::InvalidPublicKey);
    if (keys.size() == 1) {
        const auto point = decompress(keys[0].get());
        if (!point) return std::unexpected(BlsError::InvalidPublicKey);
        return compress(*point);
    }
    zelora_bn254::G2Jacobian sum = zelora_bn254::G2Jacobian::identity();
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto point = decompress(keys[i].get());
        if (!point || point->infinity || !zelora_bn254::is_in_subgroup(*point)) {
            return std::unexpected(BlsError::InvalidPublicKey);
        }
        if (i > 0 && sum.is_identity()) return std::unexpected(BlsError::InvalidPublicKey);
        sum = sum.add_mixed(*point);
    }
    return compress(sum.to_affine());
}

}  // namespace zelora_program::bls::bls_pubkey
