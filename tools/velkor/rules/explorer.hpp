#pragma once
// Links to the public Solana block explorer.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace velkor {

//! The explorer's page of a devnet transaction.
inline std::string explorer_tx_url(std::string_view signature) {
    return fmt::format("https://explorer.solana.com/tx/{}?cluster=devnet", signature);
}

}  // namespace velkor
