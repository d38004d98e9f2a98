#include "tools/velkor/base/error.hpp"

#include <string_view>
#include <system_error>

#include "tools/velkor/base/text.hpp"

namespace velkor {

namespace {

// Appends `text` after `prefix`, indenting its further lines to the column where it began.
void append_indented(std::string& out, std::string_view prefix, std::string_view text) {
    out += prefix;
    const std::string indent(prefix.size(), ' ');
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        out += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos) break;
        out += '\n';
        out += indent;
        start = end + 1;
    }
}

}  // namespace

std::string Error::debug() const {
    std::string out = message_;
    if (causes_.empty()) return out;
    out += "\n\nCaused by:";
    if (causes_.size() == 1) {
        out += '\n';
        append_indented(out, "    ", causes_.front());
        return out;
    }
    for (size_t i = 0; i < causes_.size(); ++i) {
        out += '\n';
        append_indented(out, fmt::format("{:>5}: ", i), causes_[i]);
    }
    return out;
}

std::string error_report(const Error& error) {
    // The message and each line of each cause pass the guard; the report's own line ends remain.
    std::vector<std::string> causes;
    for (const std::string& cause : error.causes()) causes.push_back(guard_lines(cause));
    return "Error: " + Error(guard_text(error.message()), std::move(causes)).debug() + "\n";
}

std::string output_failure_message(int number) {
    return fmt::format("Failed to write to standard output: {} (os error {})",
                       std::system_category().message(number), number);
}

}  // namespace velkor
