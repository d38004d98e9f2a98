/*
 * Finds the nearest `.env` file, starting in the working directory and moving up towards the root,
 * and loads it into the process environment. `load_file` passes each line to `parse_dotenv_line`,
 * which skips blank lines and comments, accepts an optional "export" and returns a name with its
 * double-quoted, single-quoted or bare value. A variable that already has a non-empty value keeps
 * it. The first malformed line ends the load with "path:line: reason", and any variables set
 * before that line stay set.
 */
#include "tools/velkor/dotenv.hpp"

#include <stdlib.h>

#include <fstream>
#include <set>
#include <system_error>

#include "tools/velkor/text.hpp"

namespace velkor {

namespace {

// A name matches [A-Za-z_][A-Za-z0-9_]*.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// What may follow a closing quote: blanks, then nothing or an inline comment.
bool only_comment(std::string_view rest) {
    rest = trim(rest);
    return rest.empty() || rest.front() == '#';
}

std::expected<std::string, std::string> double_quoted(std::string_view text) {
    std::string value;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            if (!only_comment(text.substr(i + 1))) return std::unexpected("text after the closing quote");
            return value;
        }
        if (c == '\\' && i + 1 < text.size()) {
            switch (text[i + 1]) {
                case 'n':
                    value += '\n';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case '"':
                case '\\':
                case '$':
                    value += text[i + 1];
                    break;
                default:
                    value += '\\';
                    value += text[i + 1];
                    break;
            }
            // Steps past the escaped character so that an escaped quote does not close the value.
            ++i;
            continue;
        }
        value += c;
    }
    // Also reached when the text ends in a lone backslash: that backslash was kept as an ordinary
    // character and no closing quote followed.
    return std::unexpected("unterminated double quote");
}

std::expected<std::string, std::string> single_quoted(std::string_view text) {
    // No escapes: the first quote after the opening one closes the value, so 'it''s' fails because
    // "'s'" follows the close.
    const size_t close = text.find('\'', 1);
    if (close == std::string_view::npos) return std::unexpected("unterminated single quote");
    if (!only_comment(text.substr(close + 1))) return std::unexpected("text after the closing quote");
    return std::string(text.substr(1, close - 1));
}

// A "#" starts a comment only after a blank. `text` is the untrimmed part after "=", so "KEY= #c"
// gives an empty value while "KEY=#c" gives "#c", and "a#b" stays whole.
std::string unquoted(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && i > 0 && is_blank(text[i - 1])) return std::string(trim(text.substr(0, i)));
    }
    return std::string(trim(text));
}

// Reads the file line by line into the environment, stopping at the first malformed line.
std::expected<void, std::string> load_file(const std::filesystem::path& path) {
    // Binary mode keeps a "\r" at the end of each line; `parse_dotenv_line` strips it.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path.string());
    size_t number = 0;
    // Defined but unset names count too, so a later line cannot set a name that an earlier line
    // left alone.
    std::set<std::string> defined;  // the names this file has set
    for (std::string line; std::getline(in, line);) {
        ++number;
        auto parsed = parse_dotenv_line(line);
        if (!parsed)
            return std::unexpected(path.string() + ":" + std::to_string(number) + ": " + parsed.error());
        if (!*parsed) continue;
        const auto& [name, value] = **parsed;
        // A variable already set keeps its value; one set but empty counts as unset, as it does for
        // the options. Of a name defined twice, the first definition stays.
        if (!defined.insert(name).second) continue;
        // The check happens before setenv, so for a variable already present the value from the
        // file is never used.
        if (const char* present = ::getenv(name.c_str()); present != nullptr && *present != '\0') continue;
        if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
            return std::unexpected(path.string() + ":" + std::to_string(number) + ": cannot set " + name);
        }
    }
    // Stopping at end of file is normal; only a stream error counts as a read failure.
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    return {};
}

}  // namespace

std::expected<std::optional<std::pair<std::string, std::string>>, std::string> parse_dotenv_line(
    std::string_view line) {
    // Strips one trailing CR, so files with CRLF line ends parse the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\0') != std::string_view::npos) return std::unexpected("a NUL byte");
    std::string_view rest = trim(line);
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    // "export" counts only when a blank follows it: "export=1" defines a variable named export,
    // and "exportX=1" one named exportX.
    if (rest.starts_with("export") && rest.size() > 6 && is_blank(rest[6])) rest = trim(rest.substr(6));

    size_t end = 0;
    while (end < rest.size() && is_name_char(rest[end])) ++end;
    // When `end` is 0 the first character is not a name character; the second test rejects a
    // leading digit, as in "1A=x".
    if (end == 0 || !is_name_start(rest.front())) return std::unexpected("not a variable name");
    std::string name(rest.substr(0, end));
    // Blanks are allowed on both sides of "=", as in "NAME = value".
    rest = trim(rest.substr(end));
    if (rest.empty() || rest.front() != '=') return std::unexpected("no \"=\" after the name");
    const std::string_view raw = rest.substr(1);  // the blanks after "=" may start an inline comment
    rest = trim(raw);

    std::expected<std::string, std::string> value;
    if (!rest.empty() && rest.front() == '"') {
        value = double_quoted(rest);
    } else if (!rest.empty() && rest.front() == '\'') {
        value = single_quoted(rest);
    } else {
        // Gets `raw`, not the trimmed text, so a "#" right after the blanks that follow "=" still
        // counts as a comment.
        value = unquoted(raw);
    }
    if (!value) return std::unexpected(value.error());
    return std::pair{std::move(name), std::move(*value)};
}

std::expected<std::filesystem::path, std::string> load_dotenv() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) return std::unexpected("cannot determine the working directory: " + ec.message());
    for (;;) {
        const std::filesystem::path candidate = dir / ".env";
        // A not_found status sets `ec` too; that case is allowed through, and only other errors
        // end the search.
        const std::filesystem::file_status status = std::filesystem::status(candidate, ec);
        if (ec && status.type() != std::filesystem::file_type::not_found) {
            return std::unexpected("cannot examine " + candidate.string() + ": " + ec.message());
        }
        // Only a regular file, reached through any symbolic links, is loaded; a directory named
        // ".env" is passed over and the search goes on upwards.
        if (status.type() == std::filesystem::file_type::regular) {
            if (auto loaded = load_file(candidate); !loaded) return std::unexpected(loaded.error());
            // Returns the path of the file that was loaded, once all of its lines have been
            // applied.
            return candidate;
        }
        // At the root, for example "/", there is no relative part left and no parent to try, so
        // the search stops.
        if (!dir.has_relative_path())
            return std::unexpected("no .env file in the working directory or above");
        dir = dir.parent_path();
    }
}

}  // namespace velkor
