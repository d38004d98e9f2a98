#pragma once
// The simulator's options, parsed once from the command line (with environment fallbacks, which a
// `.env` file can supply) and read-only afterwards.

#include <cstdint>
#include <optional>
#include <string>

namespace velkor {

struct Config {
    std::string zelora_rpc_url;
    std::string solana_rpc_url;
    std::string solana_bank_program_id;  //!< base58, parsed when the context is built
    uint32_t deposits_per_cycle = 0;
    uint64_t cycle_interval_secs = 0;
    uint64_t max_cycles = 0;      //!< 0: no limit
    uint64_t deposit_amount = 0;  //!< lamports per deposit
    bool verbose = false;
    bool monitor_only = false;
    bool init_minting = false;
    bool sync_merkle_root = false;
    bool test_withdrawal = false;
    bool test_e2e = false;
    std::string solana_keypair;                        //!< a leading "~" is expanded when the file is read
    std::optional<std::string> zelora_keypair;         //!< absent: the Solana payer's key pair serves
    std::optional<std::string> zelora_faucet_keypair;  //!< absent: the payer is funded by airdrop

    bool operator==(const Config&) const = default;
};

}  // namespace velkor
