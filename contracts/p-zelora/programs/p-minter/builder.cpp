/*
 * Derives the minter program's account addresses and builds its three instructions. Each address
 * comes from a fixed text seed, plus a little-endian chain id and a 32-byte origin-mint hash for
 * mints and unified maps, or the mint key for whitelist entries. Each builder lists its accounts
 * in the order the program reads them and sets the data to a one-byte discriminator followed by
 * the argument record's Borsh bytes. Every address is derived under the program id passed in, so
 * another id yields another mint authority and other PDAs; program_id() supplies the built-in key.
 */
#include "contracts/p-zelora/programs/p-minter/builder.hpp"

#include "contracts/p-zelora/p-shared-lib/borsh.hpp"
#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/meta.hpp"
#include "contracts/p-zelora/p-shared-lib/pda.hpp"

namespace p_minter {

namespace ids = p_shared_lib::ids;
namespace meta = p_shared_lib::meta;
namespace seeds = p_shared_lib::pda;
using zelora_pubkey::Pubkey;

// Built on the first call from the kProgramId text and kept in a function-local static, so later
// calls return the same object.
const Pubkey& program_id() {
    static const Pubkey key = ids::builtin_key(kProgramId);
    return key;
}

namespace pda {

// The only seed is the text, so a program id has exactly one mint authority, and all three
// builders put that same key in their account lists.
Pubkey mint_authority(const Pubkey& program_id) {
    return seeds::derive_address(program_id, {seeds::text("mint_authority")});
}

// Chain id 900, for example, contributes the seed bytes 84 03 00 00 ahead of the hash. The seeds
// differ from unified_mint_map only in the leading text, so a mint and a unified map for the same
// chain and hash land at different addresses.
Pubkey mint(const Pubkey& program_id, uint32_t chain_id, const zelora_hash::Hash& origin_mint_hash) {
    const auto chain = seeds::u32_le(chain_id);
    return seeds::derive_address(program_id, {seeds::text("mint"), chain, origin_mint_hash.as_bytes()});
}

// Keyed by the deposit mint's own address rather than its origin hash, so each mint key has one
// whitelist entry.
Pubkey whitelisted_deposit_mint(const Pubkey& program_id, const Pubkey& mint) {
    return seeds::derive_address(program_id, {seeds::text("whitelisted_deposit_mint"), mint.as_bytes()});
}

// Only the chain id and hash feed the address; the origin fields of the record have no effect on
// it.
Pubkey unified_mint_map(const Pubkey& program_id, uint32_t chain_id,
                        const zelora_hash::Hash& origin_mint_hash) {
    const auto chain = seeds::u32_le(chain_id);
    return seeds::derive_address(program_id, {seeds::text("unified"), chain, origin_mint_hash.as_bytes()});
}

}  // namespace pda

namespace instructions::builder {

// The mint is taken from the caller as given and is not derived with pda::mint here. The mint
// authority is passed writable.
zelora_instruction::Instruction init_mint(const Pubkey& program_id, const Pubkey& payer, const Pubkey& mint,
                                          init_mint::InitMint args) {
    const uint8_t discriminator[] = {kInitMint};
    return zelora_instruction::Instruction{
        .program_id = program_id,
        .accounts =
            {
                meta::signer_writable(payer),
                meta::writable(pda::mint_authority(program_id)),
                meta::writable(mint),
                meta::readonly(ids::rent_sysvar()),
                meta::readonly(ids::system_program()),
                meta::readonly(ids::zelora_token_program()),
            },
        .data = p_shared_lib::borsh::prefixed(discriminator, args),
    };
}

zelora_instruction::Instruction whitelist_deposit_mint(const Pubkey& program_id, const Pubkey& payer,
                                                       const Pubkey& deposit_mint,
                                                       whitelist_deposit_mint::WhitelistDepositMint args) {
    // The whitelist account is derived from the same deposit_mint key that is passed as the fourth
    // account, so the two always agree.
    const Pubkey authority = pda::mint_authority(program_id);
    const uint8_t discriminator[] = {kWhitelistDepositMint};
    return zelora_instruction::Instruction{
        .program_id = program_id,
        .accounts =
            {
                meta::signer_writable(payer),
                meta::writable(pda::whitelisted_deposit_mint(program_id, deposit_mint)),
                meta::writable(authority),
                meta::writable(deposit_mint),
                meta::readonly(ids::system_program()),
            },
        .data = p_shared_lib::borsh::prefixed(discriminator, args),
    };
}

zelora_instruction::Instruction create_unified_mint_map(const Pubkey& program_id, const Pubkey& payer,
                                                        const Pubkey& mint,
                                                        create_unified_mint_map::CreateUnifiedMintMap args) {
    // The map address uses the record's unified_chain_id and unified_mint_hash, never
    // origin_chain_id or mint_origin_hash. Unlike the other two builders, this one passes the mint
    // authority read-only.
    const Pubkey map = pda::unified_mint_map(program_id, args.unified_chain_id, args.unified_mint_hash);
    const uint8_t discriminator[] = {kCreateUnifiedMintMap};
    return zelora_instruction::Instruction{
        .program_id = program_id,
        .accounts =
            {
                meta::signer_writable(payer),
                meta::writable(mint),
                meta::writable(map),
                meta::readonly(pda::mint_authority(program_id)),
                meta::readonly(ids::zelora_token_program()),
                meta::readonly(ids::system_program()),
            },
        .data = p_shared_lib::borsh::prefixed(discriminator, args),
    };
}

}  // namespace instructions::builder
}  // namespace p_minter
