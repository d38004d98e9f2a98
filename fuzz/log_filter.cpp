// The log-filter reader (the SPDLOG_LEVEL value). Property: it accepts a value exactly when the
// value has at least one entry and every entry is valid, by a plain reading written here: entries
// split at ",", blanks (spaces, tabs) around them ignored, an empty entry skipped; a valid entry is
// a level name in any case, or `name=level` with one "=", a non-empty name of letters, digits and
// "_:-." and a level name (blanks around both ignored).

#include <array>
#include <string>

#include "fuzz/fuzz.hpp"
#include "tools/velkor/driver/logging.hpp"

namespace {

std::string_view strip(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool is_level(std::string_view text) {
    static constexpr std::array<std::string_view, 9> kLevels = {
        "trace", "debug", "info", "warn", "warning", "error", "err", "critical", "off"};
    std::string lower;
    for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    for (std::string_view level : kLevels)
        if (lower == level) return true;
    return false;
}

bool is_logger_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == ':' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

bool valid_entry(std::string_view entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return is_level(entry);
    if (entry.find('=', equals + 1) != std::string_view::npos) return false;
    return is_logger_name(strip(entry.substr(0, equals))) && is_level(strip(entry.substr(equals + 1)));
}

// Whether the plain reading accepts `text`.
bool acceptable(std::string_view text) {
    bool any = false;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string_view entry =
            strip(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!entry.empty()) {
            if (!valid_entry(entry)) return false;
            any = true;
        }
        if (comma == std::string_view::npos) return any;
        start = comma + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = velkor_fuzz::as_text(data, size);
    const bool accepted = velkor::LogFilter::parse(text).has_value();
    if (accepted) VELKOR_ASSERT(acceptable(text), "a value with an invalid entry (or none) was accepted");
    if (!accepted) VELKOR_ASSERT(!acceptable(text), "a value of valid entries was refused");
    return 0;
}
