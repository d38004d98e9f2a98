#pragma once
// An account's state as the client returns it: balance, data bytes and owner program.

#include <cstdint>
#include <vector>

#include "sdk/pubkey/pubkey.hpp"

namespace zelora_account {

struct Account {
    uint64_t lamports = 0;
    std::vector<uint8_t> data;
    zelora_pubkey::Pubkey owner;  //!< the program that owns the account
    bool executable = false;
    uint64_t rent_epoch = 0;
    bool operator==(const Account&) const = default;
};

}  // namespace zelora_account
