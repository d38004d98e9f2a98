#pragma once
// The simulator's options, parsed once from the command line (with environment fallbacks, which a
// `.env` file can supply) and read-only afterwards.

#include <cstdint>
#include <expected>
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

//! How the command line ended the run instead of giving a Config: help and version (status 0,
//! text for standard output) or a parse error (status 2, text for standard error).
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

//! Parses `argv` (argv[0] is the program's path) with the six environment fallbacks, read now (an
//! empty variable counts as unset). Numbers are unsigned decimal digits without sign or leading
//! zero ("0" itself aside); anything else, a value out of range, an unknown argument or a missing
//! value is a parse error (status 2; CLI11's message names the option, then a usage hint). An
//! option that takes a value takes the next argument, unless that one names velkor's own options
//! ("--name", "--name=...", or "-" with short flags only, as "-v" or "-vh"): then its value is
//! missing; "-vault.json" or "-" is a value. The texts pass the URL redaction: a URL, or a piece of
//! one, quoted from the command line shows masked.
std::expected<Config, ParseExit> parse_config(int argc, const char* const* argv);

}  // namespace velkor
