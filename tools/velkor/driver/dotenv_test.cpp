/*
 * Tests the `.env` support in two halves: a table of single lines fed straight to
 * parse_dotenv_line, each expected to be malformed, to set nothing, or to give an exact name and
 * value, and DotenvLoad tests that write files into a temporary directory, enter it or a
 * subdirectory, call load_dotenv and then read the process environment. The load tests cover
 * values already set, empty values, duplicate names, CRLF and unterminated last lines, the stop at
 * a malformed line, the upward search, directories and symbolic links named ".env", and missing or
 * unreadable files.
 */
#include "tools/velkor/driver/dotenv.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/velkor/testing/process_testing.hpp"

namespace velkor {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// One table row: when malformed is true, name and value are not looked at; otherwise an absent
// name expects a line that sets nothing, and a present name expects exactly that name and value,
// whose empty default serves `NAME=`.
struct LineCase {
    std::string line;
    std::optional<std::string> name;  // absent: sets nothing (or malformed, below)
    std::string value = {};
    bool malformed = false;
};

// The "\r" rows check that a CRLF line end is dropped; "export=value" and "exported=value" show
// that export is a prefix only when a blank follows it; the last row passes an explicit length of
// 13 so the NUL stays inside the string instead of ending it after "NAME=nul".
const LineCase kLines[] = {
    // Nothing to set.
    {"", std::nullopt},
    {"   \t ", std::nullopt},
    {"# a comment", std::nullopt},
    {"   # an indented comment = with equals", std::nullopt},
    {"\r", std::nullopt},
    // Plain definitions.
    {"NAME=value", "NAME", "value"},
    {"NAME=value\r", "NAME", "value"},
    {"_lower_9=x", "_lower_9", "x"},
    {"NAME=", "NAME", ""},
    {"  NAME  =  value with blanks  ", "NAME", "value with blanks"},
    {"\tNAME\t=\tvalue\t", "NAME", "value"},
    {"NAME=a=b=c", "NAME", "a=b=c"},
    {"export NAME=value", "NAME", "value"},
    {"export\tNAME=value", "NAME", "value"},
    {"export   NAME = value", "NAME", "value"},
    {"exported=value", "exported", "value"},
    {"export=value", "export", "value"},
    // Unquoted values: an inline comment starts at a "#" after a blank.
    {"NAME=value # comment", "NAME", "value"},
    {"NAME=value\t# comment", "NAME", "value"},
    {"NAME=http://host/#part", "NAME", "http://host/#part"},
    {"NAME=a#b #c", "NAME", "a#b"},
    {"NAME= # only a comment", "NAME", ""},
    {"NAME=it's", "NAME", "it's"},
    {"NAME=say \"hi\"", "NAME", "say \"hi\""},
    {"NAME=$HOME/x", "NAME", "$HOME/x"},
    {"NAME=~/.config/solana/id.json", "NAME", "~/.config/solana/id.json"},
    // Single quotes: literal.
    {"NAME='value'", "NAME", "value"},
    {"NAME='  padded  '", "NAME", "  padded  "},
    {"NAME='a # not a comment'", "NAME", "a # not a comment"},
    {"NAME='back\\slash \\n \"double\"'", "NAME", "back\\slash \\n \"double\""},
    {"NAME='${HOME}'", "NAME", "${HOME}"},
    {"NAME=''", "NAME", ""},
    {"NAME='value'   # comment", "NAME", "value"},
    // Double quotes: escapes.
    {"NAME=\"value\"", "NAME", "value"},
    {"NAME=\"  padded  \"", "NAME", "  padded  "},
    {"NAME=\"line\\nnext\"", "NAME", "line\nnext"},
    {"NAME=\"tab\\there\\r\"", "NAME", "tab\there\r"},
    {"NAME=\"say \\\"hi\\\"\"", "NAME", "say \"hi\""},
    {"NAME=\"back\\\\slash\"", "NAME", "back\\slash"},
    {"NAME=\"\\$HOME\"", "NAME", "$HOME"},
    {"NAME=\"C:\\dir\"", "NAME", "C:\\dir"},
    {"NAME=\"it's # kept\"", "NAME", "it's # kept"},
    {"NAME=\"\"", "NAME", ""},
    {"NAME=\"value\"# comment", "NAME", "value"},
    // Malformed.
    {"NAME", std::nullopt, "", true},
    {"export NAME", std::nullopt, "", true},
    {"=value", std::nullopt, "", true},
    {"9NAME=value", std::nullopt, "", true},
    {"NA-ME=value", std::nullopt, "", true},
    {"NA ME=value", std::nullopt, "", true},
    {"export", std::nullopt, "", true},
    {"NAME='unterminated", std::nullopt, "", true},
    {"NAME=\"unterminated", std::nullopt, "", true},
    {"NAME=\"ends in a backslash\\\"", std::nullopt, "", true},
    {"NAME='value' trailing", std::nullopt, "", true},
    {"NAME=\"value\"trailing", std::nullopt, "", true},
    {std::string("NAME=nul\0byte", 13), std::nullopt, "", true},
};

TEST(DotenvLine, parses_definitions_comments_and_quotes) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        const auto parsed = parse_dotenv_line(c.line);
        if (c.malformed) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        // The outcome must be valid before it is dereferenced; the streamed error says why a line
        // expected to parse was rejected.
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        if (!c.name) {
            // A valid outcome holding no pair means a blank or comment line.
            EXPECT_FALSE(parsed->has_value());
            continue;
        }
        ASSERT_TRUE(parsed->has_value());
        EXPECT_EQ((*parsed)->first, *c.name);
        EXPECT_EQ((*parsed)->second, c.value);
    }
}

// Variables the load tests define, unset before each test and restored after it.
const char* const kNames[] = {"VELKOR_DOTENV_A", "VELKOR_DOTENV_B", "VELKOR_DOTENV_C", "VELKOR_DOTENV_D"};

// Each test gets a fresh ScopedEnv and TempDir; the tests change the working directory through
// dir_.enter, since load_dotenv searches from there.
class DotenvLoad : public ::testing::Test {
  protected:
    DotenvLoad() {
        for (const char* name : kNames) env_.unset(name);
    }
    // Gives nullopt for an unset variable, so the tests can tell unset apart from set to the empty
    // text.
    static std::optional<std::string> get(const char* name) { return ScopedEnv::get(name); }

    ScopedEnv env_;
    TempDir dir_;
};

// B is set beforehand, so the file's 2 must not replace it; the comment, the blank line, `export`
// and the single quotes around 3 set nothing extra, and the returned path is the file found.
TEST_F(DotenvLoad, loads_the_working_directory_file_without_overriding) {
    env_.set("VELKOR_DOTENV_B", "from the environment");
    dir_.write(".env", "# settings\n\nVELKOR_DOTENV_A=1\nexport VELKOR_DOTENV_B=2\nVELKOR_DOTENV_C='3'\n");
    dir_.enter();
    const auto loaded = load_dotenv();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, dir_.path() / ".env");
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "1");
    EXPECT_EQ(get("VELKOR_DOTENV_B"), "from the environment");
    EXPECT_EQ(get("VELKOR_DOTENV_C"), "3");
}

// A holds the empty text and is still filled from the file, while B's non-empty value is kept.
TEST_F(DotenvLoad, an_empty_variable_counts_as_unset) {
    env_.set("VELKOR_DOTENV_A", "");
    env_.set("VELKOR_DOTENV_B", "from the environment");
    dir_.write(".env", "VELKOR_DOTENV_A=file\nVELKOR_DOTENV_B=file\n");
    dir_.enter();
    ASSERT_TRUE(load_dotenv().has_value());
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "file");
    EXPECT_EQ(get("VELKOR_DOTENV_B"), "from the environment");
}

// B's first definition sets the empty text, which on its own would count as unset; the second
// definition must still lose, so the loader has to remember the names the file already defined,
// not just look at the environment.
TEST_F(DotenvLoad, first_definition_of_a_name_wins) {
    dir_.write(".env",
               "VELKOR_DOTENV_A=first\nVELKOR_DOTENV_A=second\nVELKOR_DOTENV_B=\nVELKOR_DOTENV_B=second\n");
    dir_.enter();
    ASSERT_TRUE(load_dotenv().has_value());
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "first");
    EXPECT_EQ(get("VELKOR_DOTENV_B"), "");  // even when the first is empty
}

// The last line has no line end and must still be read; the CR before each LF is dropped even
// after a closing quote.
TEST_F(DotenvLoad, crlf_lines_and_no_final_line_end) {
    dir_.write(".env", "VELKOR_DOTENV_A=1\r\nVELKOR_DOTENV_B=\"2\"\r\nVELKOR_DOTENV_C=3");
    dir_.enter();
    ASSERT_TRUE(load_dotenv().has_value());
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "1");
    EXPECT_EQ(get("VELKOR_DOTENV_B"), "2");
    EXPECT_EQ(get("VELKOR_DOTENV_C"), "3");
}

// The error carries the file name and the 1-based number of the bad line; the two lines above it
// stay set and the line after it is never reached.
TEST_F(DotenvLoad, stops_at_the_first_malformed_line) {
    dir_.write(".env", "VELKOR_DOTENV_A=1\nVELKOR_DOTENV_B=2\nnot a line\nVELKOR_DOTENV_C=3\n");
    dir_.enter();
    const auto loaded = load_dotenv();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().find(".env:3: "), std::string::npos) << loaded.error();
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "1");
    EXPECT_EQ(get("VELKOR_DOTENV_B"), "2");
    EXPECT_EQ(get("VELKOR_DOTENV_C"), std::nullopt);
}

// Starting from a/b/c, neither c nor b holds a file, so a/.env is the nearest; B, defined only in
// the root file, proves that no farther file is read.
TEST_F(DotenvLoad, searches_upward_to_the_nearest_file) {
    dir_.write(".env", "VELKOR_DOTENV_A=root\nVELKOR_DOTENV_B=root\n");
    dir_.write("a/.env", "VELKOR_DOTENV_A=a\n");
    dir_.enter("a/b/c");
    const auto loaded = load_dotenv();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, dir_.path() / "a" / ".env");
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "a");
    EXPECT_EQ(get("VELKOR_DOTENV_B"), std::nullopt);  // only the nearest file is read
}

// The work directory's ".env" is a directory, so the search goes on to the parent's file.
TEST_F(DotenvLoad, passes_over_a_directory_named_env) {
    dir_.write(".env", "VELKOR_DOTENV_A=parent\n");
    std::filesystem::create_directories(dir_.path() / "work" / ".env");
    dir_.enter("work");
    const auto loaded = load_dotenv();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, dir_.path() / ".env");
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "parent");
}

TEST_F(DotenvLoad, follows_a_symbolic_link_to_a_file) {
    dir_.write("real.env", "VELKOR_DOTENV_A=linked\n");
    std::filesystem::create_symlink(dir_.path() / "real.env", dir_.path() / ".env");
    dir_.enter();
    ASSERT_TRUE(load_dotenv().has_value());
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "linked");
}

// The search does not stop at the temporary directory, so a real ".env" above it would be found
// and make this test meaningless.
TEST_F(DotenvLoad, no_file_anywhere_loads_nothing) {
    if (dir_.env_file_above()) GTEST_SKIP() << "a .env file above " << dir_.path();
    dir_.enter("a/b");
    EXPECT_FALSE(load_dotenv().has_value());
}

// Mode 0 does not stop the superuser from reading the file, so the check only holds for other
// users.
TEST_F(DotenvLoad, unreadable_file_loads_nothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    dir_.write(".env", "VELKOR_DOTENV_A=1\n");
    ::chmod((dir_.path() / ".env").c_str(), 0);
    dir_.enter();
    EXPECT_FALSE(load_dotenv().has_value());
    EXPECT_EQ(get("VELKOR_DOTENV_A"), std::nullopt);
}

// The double-quoted \n must arrive as a real line feed, and the single-quoted $HOME must arrive
// unexpanded.
TEST_F(DotenvLoad, values_with_escapes_reach_the_environment) {
    dir_.write(".env", "VELKOR_DOTENV_A=\"two\\nlines\"\nVELKOR_DOTENV_B='$HOME'\n");
    dir_.enter();
    ASSERT_TRUE(load_dotenv().has_value());
    EXPECT_EQ(get("VELKOR_DOTENV_A"), "two\nlines");
    EXPECT_EQ(get("VELKOR_DOTENV_B"), "$HOME");
}

}  // namespace
}  // namespace velkor
