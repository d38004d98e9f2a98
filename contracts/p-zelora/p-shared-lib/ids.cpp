/*
 * Turns built-in key texts into Pubkeys. Each is parsed once into a function-local static on first
 * use and then returned by reference.
 */
#include "contracts/p-zelora/p-shared-lib/ids.hpp"

#include "sdk/base/stop.hpp"

namespace p_shared_lib::ids {

// Stops the process on text that does not parse, so callers get a key with no error to handle.
zelora_pubkey::Pubkey builtin_key(std::string_view text) {
    const auto key = zelora_pubkey::Pubkey::from_str(text);
    if (!key) zelora_base::stop("built-in address is not a valid key");
    return *key;
}

const zelora_pubkey::Pubkey& zelora_token_program() {
    static const zelora_pubkey::Pubkey key = builtin_key(kZeloraTokenProgram);
    return key;
}

const zelora_pubkey::Pubkey& spl_token_program() {
    static const zelora_pubkey::Pubkey key = builtin_key(kSplTokenProgram);
    return key;
}

const zelora_pubkey::Pubkey& rent_sysvar() {
    static const zelora_pubkey::Pubkey key = builtin_key(kRentSysvar);
    return key;
}

const zelora_pubkey::Pubkey& system_program() {
    // The system program is the default-constructed key, with no text to parse.
    static const zelora_pubkey::Pubkey key;
    return key;
}

}  // namespace p_shared_lib::ids
