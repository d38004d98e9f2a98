/*
 * Parses and prints the node's Semantic Versioning 2.0.0 interface version, renders reply records
 * as debug text, and reads the reply records from JSON. RpcApiVersion::parse hands the text to a
 * one-shot VersionParser. The parser walks the text left to right with one cursor, keeps the first
 * error message in a member, and returns false up the chain so run() can hand that message back.
 * The record readers map each field's position in a static field table to a member through a
 * callback, so the table order and the callback order must agree.
 */
#include "rpc-client-api/response.hpp"

#include <fmt/format.h>

#include "sdk/debug-text/debug_text.hpp"

namespace zelora_rpc_client_api::response {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Identifier characters are ASCII letters, digits and hyphen; a '.' or '+' ends an identifier.
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH, then "-" and dot-separated pre-release
// identifiers, then "+" and dot-separated build identifiers. Numbers and numeric pre-release
// identifiers carry no leading zeros.
class VersionParser {
  public:
    // Keeps only a view of the text, so the text must outlive the parser.
    explicit VersionParser(std::string_view text) : text_(text) {}

    // The order is fixed: three numbers joined by two dots, then an optional '-' section, then an
    // optional '+' section, then nothing. Each helper writes error_ before returning false, so
    // every failure has a message to return.
    std::expected<RpcApiVersion, std::string> run() {
        if (text_.empty()) return std::unexpected(std::string("empty string, expected a semver version"));
        RpcApiVersion version;
        // Short-circuiting stops at the first failing step. For "1.2", major, dot and minor pass,
        // then the second dot fails at the end with "unexpected end of input after minor version
        // number".
        if (!number(version.major, "major version number") || !dot("major version number") ||
            !number(version.minor, "minor version number") || !dot("minor version number") ||
            !number(version.patch, "patch version number")) {
            return std::unexpected(std::move(error_));
        }
        // Names the last part parsed, for the message about a stray trailing character; e.g.
        // "1.2.3x" reports the 'x' as coming after the patch version number.
        std::string_view last = "patch version number";
        if (at('-')) {
            ++pos_;
            last = "pre-release identifier";
            // Pre-release parsing applies the leading-zero rule to all-digit identifiers; build
            // metadata below does not.
            if (!identifiers(version.pre_release, last, true)) return std::unexpected(std::move(error_));
        }
        if (at('+')) {
            ++pos_;
            last = "build metadata";
            if (!identifiers(version.build, last, false)) return std::unexpected(std::move(error_));
        }
        // Any character not consumed above, such as a space or a second '+', is rejected here
        // rather than ignored.
        if (pos_ < text_.size()) {
            return std::unexpected(
                fmt::format("unexpected character {} after {}",
                            zelora_debug::quoted_char(static_cast<unsigned char>(text_[pos_])), last));
        }
        return version;
    }

  private:
    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // Builds the message for a part that could not start or continue, telling end of input apart
    // from a bad character.
    bool fail_here(std::string_view part) {
        if (pos_ >= text_.size()) {
            error_ = fmt::format("unexpected end of input while parsing {}", part);
        } else {
            error_ = fmt::format("unexpected character {} while parsing {}",
                                 zelora_debug::quoted_char(static_cast<unsigned char>(text_[pos_])), part);
        }
        return false;
    }

    // Consumes a separating dot; the message names the part the dot should have followed.
    bool dot(std::string_view after) {
        if (at('.')) {
            ++pos_;
            return true;
        }
        if (pos_ >= text_.size()) {
            error_ = fmt::format("unexpected end of input after {}", after);
        } else {
            error_ = fmt::format("unexpected character {} after {}",
                                 zelora_debug::quoted_char(static_cast<unsigned char>(text_[pos_])), after);
        }
        return false;
    }

    bool number(uint64_t& out, std::string_view part) {
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail_here(part);
        // A zero followed by another digit is rejected ("01"), while a lone "0" is accepted, so
        // "0.10.0" parses.
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1])) {
            error_ = fmt::format("invalid leading zero in {}", part);
            return false;
        }
        out = 0;
        for (; pos_ < text_.size() && is_digit(text_[pos_]); ++pos_) {
            const auto digit = static_cast<uint64_t>(text_[pos_] - '0');
            // Tests out * 10 + digit <= UINT64_MAX without overflowing. With out =
            // 1844674407370955161, digit 5 passes and gives UINT64_MAX. Digit 6 exceeds
            // (UINT64_MAX - 6) / 10 = 1844674407370955160 and fails.
            if (out > (UINT64_MAX - digit) / 10) {
                error_ = fmt::format("value of {} exceeds the 64-bit range", part);
                return false;
            }
            out = out * 10 + digit;
        }
        return true;
    }

    // Reads one or more dot-separated identifiers into out and stops with the cursor on the first
    // character that is neither an identifier character nor a following dot.
    bool identifiers(std::vector<std::string>& out, std::string_view part, bool numeric_rule) {
        for (;;) {
            const size_t start = pos_;
            while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
            const std::string_view id = text_.substr(start, pos_ - start);
            // An empty segment next to '.' or '+' gets its own message, as in "1.2.3-rc..1" or
            // "1.2.3-+b". Otherwise it is the end of input ("1.2.3-") or a disallowed character.
            if (id.empty()) {
                if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == '+')) {
                    error_ = fmt::format("empty identifier segment in {}", part);
                    return false;
                }
                return fail_here(part);
            }
            bool numeric = true;
            for (char c : id) numeric = numeric && is_digit(c);
            // Only all-digit identifiers longer than one character are checked, so "01" fails in a
            // pre-release while "0a" and "0" pass; build metadata keeps "01".
            if (numeric_rule && numeric && id.size() > 1 && id.front() == '0') {
                error_ = fmt::format("invalid leading zero in {}", part);
                return false;
            }
            out.emplace_back(id);
            // After a dot the loop reads the next segment, so a trailing dot ("1.2.3-rc.") fails
            // as end of input.
            if (!at('.')) return true;
            ++pos_;
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += '.';
        out += ids[i];
    }
    return out;
}

}  // namespace

std::expected<RpcApiVersion, std::string> RpcApiVersion::parse(std::string_view text) {
    return VersionParser(text).run();
}

// Sections appear only when their lists are non-empty, e.g. 1, 2, 3 with {"rc","1"} and
// {"build","5"} gives "1.2.3-rc.1+build.5", which parse accepts.
std::string RpcApiVersion::display() const {
    std::string out = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre_release.empty()) out += "-" + join(pre_release);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

std::string RpcBlockhash::debug() const {
    const std::string height = std::to_string(last_valid_block_height);
    return zelora_debug::record("RpcBlockhash", {{"blockhash", zelora_debug::quoted(blockhash)},
                                                 {"last_valid_block_height", height}});
}

std::string RpcSimulateTransactionResult::debug() const {
    using zelora_account_decoder_client_types::UiAccount;
    using zelora_debug::decimal;
    using zelora_debug::list;
    using zelora_debug::option;
    // Each optional member is rendered through option with a formatter for its contents. This
    // lambda covers the members whose types print themselves through debug().
    const auto debug_of = [](const auto& value) { return value.debug(); };
    const auto err_text = option(err, debug_of);
    const auto logs_text =
        option(logs, [](const std::vector<std::string>& lines) { return list(lines, zelora_debug::quoted); });
    // Accounts are optional twice over: the list may be absent and each entry may be absent, so
    // option is applied at both levels.
    const auto accounts_text = option(accounts, [&](const std::vector<std::optional<UiAccount>>& items) {
        return list(items,
                    [&](const std::optional<UiAccount>& account) { return option(account, debug_of); });
    });
    const auto units_text = option(units_consumed, decimal);
    const auto return_data_text = option(return_data, debug_of);
    const auto inner_text =
        option(inner_instructions, [&](const auto& items) { return list(items, debug_of); });
    const auto blockhash_text = option(replacement_blockhash, debug_of);
    return zelora_debug::record("RpcSimulateTransactionResult", {{"err", err_text},
                                                                 {"logs", logs_text},
                                                                 {"accounts", accounts_text},
                                                                 {"units_consumed", units_text},
                                                                 {"return_data", return_data_text},
                                                                 {"inner_instructions", inner_text},
                                                                 {"replacement_blockhash", blockhash_text}});
}

}  // namespace zelora_rpc_client_api::response

namespace zelora_json {

using namespace zelora_rpc_client_api::response;

// Requires a JSON string. A non-string gets a type error, and a string that fails the semver parse
// returns the parser's message as a custom error.
ReadResult<RpcApiVersion> Read<RpcApiVersion>::from(const Value& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    auto version = RpcApiVersion::parse(v.get_ref<const std::string&>());
    if (!version) return std::unexpected(custom(std::move(version.error())));
    return std::move(*version);
}

ReadResult<RpcResponseContext> Read<RpcResponseContext>::from(const Value& v) {
    // Slot is required and apiVersion optional. The callback index is the position in this table,
    // so 0 means slot and 1 means apiVersion.
    static constexpr Field kFields[] = {{"slot"}, {"apiVersion", false}};
    RpcResponseContext out;
    auto r = read_record(v, "struct RpcResponseContext", kFields, [&](size_t i, const Value& f) {
        return i == 0 ? assign(out.slot, f) : assign(out.api_version, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<RpcBlockhash> Read<RpcBlockhash>::from(const Value& v) {
    static constexpr Field kFields[] = {{"blockhash"}, {"lastValidBlockHeight"}};
    RpcBlockhash out;
    auto r = read_record(v, "struct RpcBlockhash", kFields, [&](size_t i, const Value& f) {
        return i == 0 ? assign(out.blockhash, f) : assign(out.last_valid_block_height, f);
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

ReadResult<RpcSimulateTransactionResult> Read<RpcSimulateTransactionResult>::from(const Value& v) {
    // All seven fields are optional, matching a record where every member may be absent.
    static constexpr Field kFields[] = {{"err", false},
                                        {"logs", false},
                                        {"accounts", false},
                                        {"unitsConsumed", false},
                                        {"returnData", false},
                                        {"innerInstructions", false},
                                        {"replacementBlockhash", false}};
    RpcSimulateTransactionResult out;
    auto r = read_record(v, "struct RpcSimulateTransactionResult", kFields,
                         [&](size_t i, const Value& f) -> ReadResult<void> {
                             switch (i) {
                                 case 0:
                                     return assign(out.err, f);
                                 case 1:
                                     return assign(out.logs, f);
                                 case 2:
                                     return assign(out.accounts, f);
                                 case 3:
                                     return assign(out.units_consumed, f);
                                 case 4:
                                     return assign(out.return_data, f);
                                 case 5:
                                     return assign(out.inner_instructions, f);
                                 // Index 6, the last table entry, is replacementBlockhash.
                                 default:
                                     return assign(out.replacement_blockhash, f);
                             }
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace zelora_json
