/*
 * Checks instructions against legacy message limits: first the instruction count and each
 * instruction's account and data counts, then the distinct keys and signers, returning text that
 * names the first limit exceeded.
 */
#include "tools/velkor/message_capacity.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <set>

namespace velkor {

namespace {

constexpr size_t kMaxKeys = 256;
constexpr size_t kMaxSigners = 255;
constexpr size_t kMaxListLength = UINT16_MAX;

}  // namespace

std::optional<std::string> message_overflow(std::span<const zelora_instruction::Instruction> instructions,
                                            const zelora_pubkey::Pubkey& payer) {
    if (instructions.size() > kMaxListLength) return fmt::format("{} instructions", instructions.size());
    // Both sets start with the payer, a key and a signer, and count each distinct key once: 300
    // references to 200 keys count as 200.
    std::set<zelora_pubkey::Pubkey> keys{payer};
    std::set<zelora_pubkey::Pubkey> signers{payer};
    for (const auto& instruction : instructions) {
        if (instruction.accounts.size() > kMaxListLength)
            return fmt::format("an instruction of {} accounts", instruction.accounts.size());
        if (instruction.data.size() > kMaxListLength)
            return fmt::format("an instruction of {} data bytes", instruction.data.size());
        keys.insert(instruction.program_id);
        for (const auto& account : instruction.accounts) {
            keys.insert(account.pubkey);
            if (account.is_signer) signers.insert(account.pubkey);
        }
    }
    if (keys.size() > kMaxKeys) return fmt::format("{} account keys", keys.size());
    if (signers.size() > kMaxSigners) return fmt::format("{} signers", signers.size());
    return std::nullopt;
}

}  // namespace velkor
