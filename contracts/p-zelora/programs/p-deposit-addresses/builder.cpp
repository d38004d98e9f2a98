/*
 * Builds the deposit-addresses program's client side: its key, parsed once from the built-in text;
 * the per-owner account address, derived from the seed text and the owner key; and the
 * initialization instruction that writes to that account.
 */
#include "contracts/p-zelora/programs/p-deposit-addresses/builder.hpp"

#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/meta.hpp"
#include "contracts/p-zelora/p-shared-lib/pda.hpp"

namespace p_deposit_addresses {

namespace meta = p_shared_lib::meta;

const zelora_pubkey::Pubkey& program_id() {
    // Parsed on the first call only; a text that does not parse stops the program there.
    static const zelora_pubkey::Pubkey key = p_shared_lib::ids::builtin_key(kProgramId);
    return key;
}

namespace pda {

zelora_pubkey::Pubkey deposit_addresses(const zelora_pubkey::Pubkey& program_id,
                                        const zelora_pubkey::Pubkey& owner) {
    return p_shared_lib::pda::derive_address(
        program_id, {p_shared_lib::pda::text("deposit_addresses"), owner.as_bytes()});
}

}  // namespace pda

namespace instructions::builder {

zelora_instruction::Instruction initialize_deposit_addresses(const zelora_pubkey::Pubkey& program_id,
                                                             const zelora_pubkey::Pubkey& payer,
                                                             const zelora_pubkey::Pubkey& owner,
                                                             const std::array<uint8_t, 32>& argument) {
    // Data is discriminator 0 followed by the 32 argument bytes with no Borsh count, so it is
    // always 33 bytes.
    std::vector<uint8_t> data{kInitializeDepositAddresses};
    data.insert(data.end(), argument.begin(), argument.end());
    // The account address is derived under the given program_id rather than program_id(), so a
    // different program yields a different address. The owner is writable but does not sign, and
    // only the payer signs.
    return zelora_instruction::Instruction{
        .program_id = program_id,
        .accounts =
            {
                meta::writable(owner),
                meta::signer_writable(payer),
                meta::writable(pda::deposit_addresses(program_id, owner)),
                meta::readonly(p_shared_lib::ids::system_program()),
            },
        .data = std::move(data),
    };
}

}  // namespace instructions::builder
}  // namespace p_deposit_addresses
