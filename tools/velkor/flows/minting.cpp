// Setting a Zelora cluster up for minting deposited Solana tokens: per token its Zelora mint, its
// whitelisted deposit-mint entry and its unified mint map, each only when missing; the minter
// authority's funding when it runs low; then the Solana chain configuration of the bridge. Every
// run reads the chain afresh, so it can be repeated against the same cluster.

#include <spdlog/spdlog.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "contracts/p-zelora/p-shared-lib/ids.hpp"
#include "contracts/p-zelora/p-shared-lib/origin_mint.hpp"
#include "contracts/p-zelora/programs/p-bridge/builder.hpp"
#include "contracts/p-zelora/programs/p-minter/builder.hpp"
#include "cross-chain-primitives/u256.hpp"
#include "sdk/program/system-instruction/system_instruction.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/flows/faucet_transfer.hpp"
#include "tools/velkor/rules/minting_rules.hpp"

namespace velkor {

namespace {

using p_shared_lib::ids::kSolanaChainId;
using zelora_cross_chain_primitives::types::u256::U256;

// One token to set up. The name is also used as the symbol. The Solana mint text is hashed into
// the origin hash that every derived address rests on. The decimals go into both the mint and the
// unified mint map.
struct Token {
    const char* name;
    std::string_view solana_mint;
    uint8_t decimals;
};

// Tokens are set up in this order, SOL before USDC, and a failure of the first does not stop the
// second.
constexpr std::array<Token, 2> kTokens = {{
    {"SOL", p_shared_lib::ids::kWrappedSolMint, 9},
    {"USDC", p_shared_lib::ids::kUsdcMint, 6},
}};

// Lamports moved by each funding path: the faucet transfer, the payer transfer and the airdrop
// request all use this one amount.
constexpr uint64_t kFundingAmount = 500'000'000;
// The airdrop wait sleeps before each of at most 30 balance reads. An accepted airdrop therefore
// costs at least one 500 ms pause, and one that never lands blocks for 30 pauses, 15 seconds in
// all.
constexpr int kAirdropPolls = 30;
constexpr std::chrono::milliseconds kAirdropPollPause{500};

// An account exists exactly when it can be read; every failure of the read counts as absent.
bool account_exists(const SimContext& context, const Pubkey& address) {
    // Only presence is used; the account's data and owner are not looked at.
    return context.zelora_rpc.get_account(address).has_value();
}

// The faucet's transfer to the minter authority.
[[nodiscard]] Result<void> fund_from_faucet(const SimContext& context, const Keypair& faucet) {
    // The authority's public key is the recipient. The two labels open the error text, so a failed
    // send reads "Failed to fund minter authority from faucet: ..." and a failed blockhash fetch
    // reads "Failed to get blockhash: ...".
    auto sent = send_faucet_transfer(context, faucet, context.minter_authority.pubkey(), kFundingAmount,
                                     {.blockhash_failed = "Failed to get blockhash",
                                      .send_failed = "Failed to fund minter authority from faucet"});
    // The error is passed on unchanged, so the caller's warning shows the text the transfer helper
    // built.
    if (!sent) return std::unexpected(std::move(sent.error()));
    spdlog::info("      Funded minter authority from faucet");
    return {};
}

// An airdrop to the minter authority and the wait for it; never an error, only warnings.
void airdrop_to_minter_authority(const SimContext& context) {
    const Pubkey authority = context.minter_authority.pubkey();
    spdlog::info("      Attempting airdrop to minter authority...");
    auto airdrop = context.zelora_rpc.request_airdrop(authority, kFundingAmount);
    // A refused request, for instance one the node rate limits, ends the attempt at once: no
    // polling, and no error for the caller.
    if (!airdrop) {
        spdlog::warn("      Airdrop failed (may not be available): {}", airdrop.error().debug());
        return;
    }
    for (int poll = 1; poll <= kAirdropPolls; ++poll) {
        context.time->sleep_blocking(kAirdropPollPause);
        auto balance = context.zelora_rpc.get_balance(authority);
        // A failed balance read is not taken as landing and polling goes on. Landing means
        // reaching the same minimum that ensure_minter_authority_funded checks, not just any rise
        // in balance.
        if (balance && *balance >= minting::kMinterAuthorityMinBalance) {
            spdlog::info("      Airdrop confirmed: {}", airdrop->display());
            return;
        }
    }
    // The function returns normally even so, and the caller goes on with an authority that may
    // still be below the minimum.
    spdlog::warn("      Airdrop may not have been processed in time");
}

}  // namespace

// Never returns an error. Each token's failure and the chain configuration's failure are only
// logged, and the chain configuration is attempted even when both tokens failed. Failures are
// sorted by their error text, not by the step that failed. So a failure in any step, funding
// included, whose text names an existing account is logged as a skip.
Result<void> SimContext::init_minting_infrastructure() const {
    spdlog::info("Initializing minting infrastructure on Zelora...");
    for (const Token& token : kTokens) {
        spdlog::info("  Initializing {} mint...", token.name);
        auto done = init_token_mint(token.name, token.solana_mint, token.decimals);
        if (done) {
            spdlog::info("    {} mint initialized successfully", token.name);
        } else if (minting::step_found_existing(done.error().debug())) {
            spdlog::info("    {} mint already exists, skipping", token.name);
        } else {
            spdlog::warn("    Failed to init {} mint: {}", token.name, done.error().message());
        }
    }

    spdlog::info("  Initializing chain config for Solana...");
    auto configured = init_chain_config();
    if (configured) {
        spdlog::info("    Solana chain config initialized successfully");
    } else {
        // Only AuthorityMismatch prints the fixed advice lines; Other prints the error message
        // itself.
        switch (minting::sort_chain_config_failure(configured.error().debug())) {
            case minting::ChainConfigFailure::Exists:
                spdlog::info("    Solana chain config already exists");
                break;
            case minting::ChainConfigFailure::AuthorityMismatch:
                spdlog::warn("    Failed to init chain config: OPERATOR_UPDATER authority mismatch");
                spdlog::warn("    p-bridge may not have been built with test-sbf feature");
                spdlog::warn(
                    "    Rebuild the bridge program with its \"test-sbf\" feature enabled and deploy it "
                    "again");
                break;
            case minting::ChainConfigFailure::Other:
                spdlog::warn("    Failed to init chain config: {}", configured.error().message());
                break;
        }
    }

    spdlog::info("Minting infrastructure initialization complete!");
    // Success is returned whatever was logged above.
    return {};
}

// Runs three steps in order: mint, whitelisted deposit mint, unified mint map. Each step is
// skipped when its account already exists, so a rerun creates only what is missing. The first
// failing step's error is returned and the later steps for that token are not tried. Step 1 is
// signed by the Zelora payer; steps 2 and 3 are signed by the minter authority.
Result<void> SimContext::init_token_mint(std::string_view name, std::string_view solana_mint,
                                         uint8_t decimals) const {
    namespace builder = p_minter::instructions::builder;
    // This one hash feeds all three derived addresses and the hash fields of all three
    // instructions.
    const zelora_hash::Hash origin_hash = p_shared_lib::origin_mint_hash(solana_mint);
    const Pubkey authority = minter_authority.pubkey();

    // Derived from the minter program, the Solana chain id and the origin hash; the whitelist
    // address below is derived from this mint in turn.
    const Pubkey mint = p_minter::pda::mint(minter_program_id, kSolanaChainId, origin_hash);
    spdlog::info("      Mint PDA: {}", mint.display());
    if (account_exists(*this, mint)) {
        spdlog::info("      Step 1: Mint already exists, skipping");
    } else {
        spdlog::info("      Step 1: Creating mint...");
        p_minter::instructions::init_mint::InitMint args;
        args.origin_chain_id = kSolanaChainId;
        args.mint_origin = std::string(solana_mint);
        args.mint_origin_hash = origin_hash;
        args.decimals = decimals;
        args.name = std::string(name);
        args.symbol = std::string(name);
        const std::vector<zelora_instruction::Instruction> instructions = {
            builder::init_mint(minter_program_id, zelora_payer.pubkey(), mint, std::move(args))};
        // The error is returned as is, and neither the whitelist nor the map is attempted for this
        // token.
        if (auto sent = send_and_confirm_tx(instructions, "init_mint"); !sent) return sent;
    }

    const Pubkey whitelisted = p_minter::pda::whitelisted_deposit_mint(minter_program_id, mint);
    if (account_exists(*this, whitelisted)) {
        spdlog::info("      Step 2: Whitelist already exists, skipping");
    } else {
        spdlog::info("      Step 2: Creating whitelist deposit mint (using minter authority)...");
        // Funding is checked only here, when a whitelisting has to be sent. A run in which every
        // whitelist exists never reads the authority's balance, and step 3 relies on this same
        // check.
        if (auto funded = ensure_minter_authority_funded(); !funded) return funded;
        p_minter::instructions::whitelist_deposit_mint::WhitelistDepositMint args;
        args.mint_origin = std::string(solana_mint);
        args.origin_chain_id = kSolanaChainId;
        args.mint_origin_hash = origin_hash;
        // The same deposit bounds are used for both tokens, whatever their decimals.
        args.min_amount = U256(1000);
        args.max_amount = U256(1'000'000'000'000);
        const auto instruction =
            builder::whitelist_deposit_mint(minter_program_id, authority, mint, std::move(args));
        if (auto sent = send_and_confirm_tx_with_minter_authority(instruction, "whitelist_deposit_mint");
            !sent)
            return sent;
    }

    // Derived from chain id and origin hash rather than from the mint address.
    const Pubkey unified = p_minter::pda::unified_mint_map(minter_program_id, kSolanaChainId, origin_hash);
    if (account_exists(*this, unified)) {
        spdlog::info("      Step 3: Unified mint map already exists, skipping");
    } else {
        spdlog::info("      Step 3: Creating unified mint map (using minter authority)...");
        p_minter::instructions::create_unified_mint_map::CreateUnifiedMintMap args;
        // The token is mapped onto itself: the unified chain, hash and origin are the origin's
        // own.
        args.unified_chain_id = kSolanaChainId;
        args.unified_mint_hash = origin_hash;
        args.unified_mint_origin = std::string(solana_mint);
        args.decimals = decimals;
        args.origin_chain_id = kSolanaChainId;
        args.mint_origin_hash = origin_hash;
        args.mint_origin = std::string(solana_mint);
        const auto instruction =
            builder::create_unified_mint_map(minter_program_id, authority, mint, std::move(args));
        if (auto sent = send_and_confirm_tx_with_minter_authority(instruction, "create_unified_mint_map");
            !sent)
            return sent;
    }

    spdlog::info("      All steps completed for {}", name);
    return {};
}

// Returns at once when the authority holds at least the minimum. Otherwise it funds from exactly
// one source, chosen by minter_funding_source. A failed read of the authority's balance counts as
// zero lamports, so it leads to funding rather than to an error. Only faucet and payer transfer
// failures become errors; the airdrop path always returns success.
Result<void> SimContext::ensure_minter_authority_funded() const {
    const Pubkey authority = minter_authority.pubkey();
    const uint64_t balance = zelora_rpc.get_balance(authority).value_or(0);
    if (balance >= minting::kMinterAuthorityMinBalance) return {};
    spdlog::info("      Funding minter authority account (balance: {} lamports)...", balance);

    // The payer's balance is only read when no faucet is configured.
    std::optional<uint64_t> payer_balance;
    if (!zelora_faucet) {
        auto read = zelora_rpc.get_balance(zelora_payer.pubkey());
        // A failed payer read leaves the optional empty, so the rules get "unknown" rather than
        // zero.
        if (read) payer_balance = *read;
    }
    switch (minting::minter_funding_source(zelora_faucet.has_value(), payer_balance)) {
        case minting::MinterFundingSource::Faucet:
            return fund_from_faucet(*this, *zelora_faucet);
        case minting::MinterFundingSource::Payer: {
            const std::vector<zelora_instruction::Instruction> instructions = {
                zelora_program::system_instruction::transfer(zelora_payer.pubkey(), authority,
                                                             kFundingAmount)};
            // A failure carries the label "fund_minter_authority" and is returned to the
            // whitelisting step.
            if (auto sent = send_and_confirm_tx(instructions, "fund_minter_authority"); !sent) return sent;
            spdlog::info("      Funded minter authority from payer");
            return {};
        }
        case minting::MinterFundingSource::Airdrop:
            airdrop_to_minter_authority(*this);
            return {};
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

Result<void> SimContext::init_chain_config() const {
    // The address is derived only for the log lines; the update below is sent whether or not the
    // account exists.
    const Pubkey chain_config = p_bridge::pda::chain_config(bridge_program_id, kSolanaChainId);
    spdlog::info("      Chain config PDA: {}", chain_config.display());
    if (account_exists(*this, chain_config))
        spdlog::info("      Chain config exists, will update operator to implementation program");

    // Every run sends these same settings, so a rerun rewrites them, and the operator is set to
    // the implementation program each time.
    p_bridge::instructions::update_chain_config::UpdateChainConfig args;
    args.chain_id = kSolanaChainId;
    args.enabled = 1;
    args.bank_program = bank_program_id;
    args.operator_program = implementation_program_id;
    args.deposit_fee = 10;
    args.withdrawal_fee = 10;
    args.protocol_fee = 10;
    args.period_seconds = 3600;
    args.min_signers = 1;
    args.max_signers = 32;
    // The builder derives the same address again; only its instruction is needed here.
    const auto built = p_bridge::instructions::builder::update_chain_config(minter_authority.pubkey(), args);
    // Signed by the minter authority without a funding check here; only a token's whitelisting
    // step triggers funding.
    return send_and_confirm_tx_with_minter_authority(built.second, "update_chain_config");
}

}  // namespace velkor
