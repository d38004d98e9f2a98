#pragma once
// The commitment level asked of a node: how far the cluster must have confirmed the state a reply
// reflects. Every request that names a level carries one of these.

#include <optional>
#include <string_view>

namespace zelora_sdk::commitment_config {

//! Levels in increasing strength.
enum class Commitment {
    Processed,
    Confirmed,
    Finalized,
};

//! The level used where an optional level is not given.
inline constexpr Commitment kDefaultCommitment = Commitment::Finalized;

//! The level as nodes spell it: "processed", "confirmed", "finalized".
constexpr std::string_view display(Commitment level) {
    switch (level) {
        case Commitment::Processed:
            return "processed";
        case Commitment::Confirmed:
            return "confirmed";
        case Commitment::Finalized:
            return "finalized";
    }
    return "finalized";
}

//! The variant name: Processed, Confirmed, Finalized.
constexpr std::string_view debug(Commitment level) {
    switch (level) {
        case Commitment::Processed:
            return "Processed";
        case Commitment::Confirmed:
            return "Confirmed";
        case Commitment::Finalized:
            return "Finalized";
    }
    return "Finalized";
}

//! The given level, or `Finalized` when none is given.
constexpr Commitment level_or_default(std::optional<Commitment> level) {
    return level.value_or(kDefaultCommitment);
}

struct CommitmentConfig {
    Commitment commitment = kDefaultCommitment;

    static constexpr CommitmentConfig processed() { return {Commitment::Processed}; }
    static constexpr CommitmentConfig confirmed() { return {Commitment::Confirmed}; }
    static constexpr CommitmentConfig finalized() { return {Commitment::Finalized}; }

    constexpr bool is_finalized() const { return commitment == Commitment::Finalized; }

    bool operator==(const CommitmentConfig&) const = default;
};

}  // namespace zelora_sdk::commitment_config
