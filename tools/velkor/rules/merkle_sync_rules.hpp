#pragma once
// Rules of the merkle-root synchronisation: when the Solana merkle-root state needs a reset, and the
// epoch that state holds.

#include <cstdint>
#include <optional>
#include <span>

namespace velkor::merkle_sync {

//! How the Zelora epoch z stands to the epoch s stored on Solana.
enum class EpochStep {
    NotInitialized,  //!< nothing stored on Solana: no reset
    Next,            //!< z = s + 1: no reset
    Wiped,           //!< z <= s: the Zelora cluster was restarted; reset
    NonSequential,   //!< z > s + 1: the previous epoch's tree is gone; reset
};

EpochStep epoch_step(uint64_t zelora_epoch, std::optional<uint64_t> solana_epoch);
//! True for Wiped and NonSequential.
bool needs_reset(EpochStep step);

//! The epoch in merkle-root state data: u64 little-endian at bytes 8..16, when the data holds them.
std::optional<uint64_t> stored_epoch(std::span<const uint8_t> data);

}  // namespace velkor::merkle_sync
