#pragma once
// Links to the public Solana block explorer.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace velkor {

//! The explorer's page of a devnet transaction.
inline std::string explorer_tx_url(std::string_view signature) {
    return fmt::format("https://explorer.solana.com/tx/{}?cluster=devnet", signature);
}

}  // namespace velkor
