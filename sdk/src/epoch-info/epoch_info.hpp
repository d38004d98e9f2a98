#pragma once
// Where the cluster stands in its current epoch: the result of "getEpochInfo" (no envelope).

#include <cstdint>
#include <optional>

#include "sdk/json/json.hpp"

namespace zelora_sdk::epoch_info {

struct EpochInfo {
    uint64_t epoch = 0;
    uint64_t slot_index = 0;  //!< the current slot's position within the epoch
    uint64_t slots_in_epoch = 0;
    uint64_t absolute_slot = 0;  //!< the current slot counted from the start of the ledger
    uint64_t block_height = 0;
    std::optional<uint64_t> transaction_count;  //!< the node's count of transactions, when it gives one
    bool operator==(const EpochInfo&) const = default;
};

}  // namespace zelora_sdk::epoch_info

namespace zelora_json {
template <>
struct Read<zelora_sdk::epoch_info::EpochInfo> {
    [[nodiscard]] static ReadResult<zelora_sdk::epoch_info::EpochInfo> from(const Value& v);
};
}  // namespace zelora_json
