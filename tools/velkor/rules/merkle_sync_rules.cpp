/*
 * Classifies the Zelora epoch against the epoch stored on Solana, decides from that whether a
 * reset is needed, and reads the stored epoch from the state's account data.
 */
#include "tools/velkor/rules/merkle_sync_rules.hpp"

#include "tools/velkor/bank/bytes.hpp"

namespace velkor::merkle_sync {

EpochStep epoch_step(uint64_t zelora_epoch, std::optional<uint64_t> solana_epoch) {
    if (!solana_epoch) return EpochStep::NotInitialized;
    if (zelora_epoch <= *solana_epoch) return EpochStep::Wiped;
    // Here z > s, so the difference cannot wrap: z=7, s=6 is Next, while z=9, s=6 is
    // NonSequential.
    if (zelora_epoch - *solana_epoch == 1) return EpochStep::Next;
    return EpochStep::NonSequential;
}

bool needs_reset(EpochStep step) { return step == EpochStep::Wiped || step == EpochStep::NonSequential; }

std::optional<uint64_t> stored_epoch(std::span<const uint8_t> data) {
    // Only data holding bytes 8..16 reaches read_u64_le.
    if (data.size() < 16) return std::nullopt;
    return bank::read_u64_le(data, 8);
}

}  // namespace velkor::merkle_sync
