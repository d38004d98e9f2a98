#pragma once
// The system program creates accounts and moves lamports; its identifier is the all-zero key.

#include "sdk/pubkey/pubkey.hpp"

namespace zelora_program::system_program {

inline constexpr zelora_pubkey::Pubkey ID{};

//! True exactly when all 32 bytes of `key` are zero.
inline bool check_id(const zelora_pubkey::Pubkey& key) { return key == ID; }

}  // namespace zelora_program::system_program
