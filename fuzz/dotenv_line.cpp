// The `.env` line reader. Properties: a definition's name is a valid variable name and its value
// holds no NUL byte (both go to setenv); a line without "=" or with a NUL byte defines nothing; a
// blank or comment line sets nothing; an unquoted value is trimmed and holds no inline comment
// (a "#" after a blank); and every value read comes back unchanged when written again, double-
// quoted with escapes and, when it holds no "'", single-quoted.

#include <optional>
#include <string>

#include "fuzz/fuzz.hpp"
#include "tools/velkor/driver/dotenv.hpp"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool valid_name(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

std::string_view strip(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string double_quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '$':
                out += "\\$";
                break;
            default:
                out += c;
                break;
        }
    }
    return out + "\"";
}

void check_reads_back(const std::string& line, const std::string& name, const std::string& value) {
    const auto again = velkor::parse_dotenv_line(line);
    VELKOR_ASSERT(again && *again && (*again)->first == name && (*again)->second == value,
                  "a value written again reads otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line = velkor_fuzz::as_text(data, size);
    if (line.find('\n') != std::string_view::npos) return 0;  // the loader splits the file at line feeds
    const auto parsed = velkor::parse_dotenv_line(line);
    std::string_view body = line;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    const std::string_view stripped = strip(body);
    if (line.find('\0') != std::string_view::npos) VELKOR_ASSERT(!parsed, "a line with a NUL byte was taken");
    if (!parsed) return 0;
    if (stripped.empty() || stripped.front() == '#')
        VELKOR_ASSERT(!*parsed, "a blank or comment line sets a variable");
    if (!*parsed) {
        VELKOR_ASSERT(stripped.empty() || stripped.front() == '#', "a definition that sets nothing");
        return 0;
    }
    const auto& [name, value] = **parsed;
    VELKOR_ASSERT(body.find('=') != std::string_view::npos, "a definition without \"=\"");
    VELKOR_ASSERT(valid_name(name), "an invalid variable name");
    VELKOR_ASSERT(value.find('\0') == std::string::npos, "a value with a NUL byte");
    const std::string_view after = strip(body.substr(body.find('=') + 1));
    if (after.empty() || (after.front() != '"' && after.front() != '\'')) {
        VELKOR_ASSERT(strip(value) == value, "an unquoted value with blanks around it");
        VELKOR_ASSERT(value.find(" #") == std::string::npos && value.find("\t#") == std::string::npos,
                      "an unquoted value holds its inline comment");
    }
    check_reads_back(name + "=" + double_quoted(value), name, value);
    if (value.find('\'') == std::string::npos)
        check_reads_back("export " + name + " = '" + value + "' # again", name, value);
    return 0;
}
