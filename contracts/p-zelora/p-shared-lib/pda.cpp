/*
 * Derives a program address from ordered seeds through find_program_address, keeping the address
 * and discarding its bump.
 */
#include "contracts/p-zelora/p-shared-lib/pda.hpp"

namespace p_shared_lib::pda {

zelora_pubkey::Pubkey derive_address(const zelora_pubkey::Pubkey& program_id,
                                     std::initializer_list<std::span<const uint8_t>> seeds) {
    return zelora_pubkey::Pubkey::find_program_address(seeds, program_id).first;
}

}  // namespace p_shared_lib::pda
