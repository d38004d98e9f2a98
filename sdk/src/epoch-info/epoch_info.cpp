/*
 * Reads EpochInfo from a JSON object or array through read_record, which calls back with each
 * field's position in the table.
 */
#include "sdk/src/epoch-info/epoch_info.hpp"

namespace zelora_json {

using zelora_sdk::epoch_info::EpochInfo;

ReadResult<EpochInfo> Read<EpochInfo>::from(const Value& v) {
    // The `false` marks transactionCount as a field an object may omit; the switch below relies on
    // this table's order.
    static constexpr Field kFields[] = {{"epoch"},        {"slotIndex"},   {"slotsInEpoch"},
                                        {"absoluteSlot"}, {"blockHeight"}, {"transactionCount", false}};
    EpochInfo out;
    auto r = read_record(v, "struct EpochInfo", kFields, [&](size_t i, const Value& f) -> ReadResult<void> {
        switch (i) {
            case 0:
                return assign(out.epoch, f);
            case 1:
                return assign(out.slot_index, f);
            case 2:
                return assign(out.slots_in_epoch, f);
            case 3:
                return assign(out.absolute_slot, f);
            case 4:
                return assign(out.block_height, f);
            // Index 5, transactionCount, is handled here.
            default:
                return assign(out.transaction_count, f);
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace zelora_json
