// Prints the transactions of the runtime test in base64, one a line, built and signed by our Solana
// client layer:
//   1. a system transfer of <transfer-lamports> from the payer to <recipient>;
//   2. SetComputeUnitLimit, create-idempotent of <owner>'s wrapped-SOL token account, a transfer of
//      <wrap-lamports> into it, and SyncNative of that account.
//
// usage: solana_runtime_tx <payer keypair base58> <blockhash> <recipient> <transfer-lamports> <owner>
//                          <wrap-lamports>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "sdk/base64/base64.hpp"
#include "solana-client/instructions/instructions.hpp"
#include "solana-client/transaction.hpp"

namespace {

using namespace velkor_solana;

std::optional<uint64_t> parse_u64(std::string_view text) {
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int fail(const char* what) {
    std::fprintf(stderr, "solana_runtime_tx: invalid %s\n", what);
    return 2;
}

void print(const Transaction& tx) { std::printf("%s\n", zelora_base64::encode(tx.serialize()).c_str()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(
            stderr,
            "usage: solana_runtime_tx <payer keypair base58> <blockhash> <recipient> <transfer-lamports> "
            "<owner> <wrap-lamports>\n");
        return 2;
    }
    auto payer = Keypair::from_base58_string(argv[1]);
    if (!payer) return fail("payer keypair");
    const auto blockhash = Hash::from_str(argv[2]);
    if (!blockhash) return fail("blockhash");
    const auto recipient = Pubkey::from_str(argv[3]);
    if (!recipient) return fail("recipient");
    const auto transfer_lamports = parse_u64(argv[4]);
    if (!transfer_lamports) return fail("transfer lamports");
    const auto owner = Pubkey::from_str(argv[5]);
    if (!owner) return fail("owner");
    const auto wrap_lamports = parse_u64(argv[6]);
    if (!wrap_lamports) return fail("wrap lamports");

    const Pubkey payer_key = payer->pubkey();
    const Instruction transfer[] = {system_transfer(payer_key, *recipient, *transfer_lamports)};
    print(Transaction::new_signed_with_payer(transfer, payer_key, {&*payer}, *blockhash));

    const Pubkey wrapped = get_associated_token_address_with_program_id(*owner, kNativeMint, kTokenProgramId);
    const Instruction wrap[] = {
        set_compute_unit_limit(200000),
        create_associated_token_account_idempotent(payer_key, *owner, kNativeMint, kTokenProgramId),
        system_transfer(payer_key, wrapped, *wrap_lamports),
        sync_native(kTokenProgramId, wrapped),
    };
    print(Transaction::new_signed_with_payer(wrap, payer_key, {&*payer}, *blockhash));
    return 0;
}
