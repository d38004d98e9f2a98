/*
 * Tests the key-pair file code by tables of cases, each row under SCOPED_TRACE so a failing row
 * names itself. Tilde expansion is checked with HOME set, empty, unset or not UTF-8, and shown
 * paths against folders made in a temporary directory. The array reader is checked for the exact
 * error text and position of each failure and for a fully zeroed buffer afterwards, and the file
 * reader for which files it reads and which it refuses, and at which step.
 */
#include "tools/velkor/keyfile/keypair_file.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/keypair.hpp"
#include "tools/velkor/testing/process_testing.hpp"

namespace velkor {
namespace {

using testing::TempDir;

// Builds the same "strerror text (os error N)" form that read_keypair_file builds, so expected and
// actual error texts compare equal on any platform.
std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

// The home directory of the account entry, read here with getpwuid (the code under test uses the
// re-entrant form).
std::string account_home() {
    // Gives an empty string when there is no account entry; the tilde test asserts it is not empty
    // before using it.
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Looks at the whole storage, not bytes(): after a wipe bytes() is empty either way, so only
// storage shows a number left behind.
bool all_zero(const KeypairBytes& bytes) {
    return std::ranges::all_of(bytes.storage(), [](uint8_t b) { return b == 0; });
}

TEST(KeypairPath, tilde_expansion) {
    struct Case {
        std::optional<std::string> home;
        std::string path;
        std::string expected;  // "{home}" stands for the account entry's home directory
    };
    // Only a bare "~" or a "~/" prefix expands, so "~alice" and "~~" stay as typed. An empty or
    // unset HOME falls back to the account entry, marked "{home}".
    const std::vector<Case> cases = {
        {"/home/u", "~/.config/solana/devnet-deployer.json", "/home/u/.config/solana/devnet-deployer.json"},
        {"/home/u", "~", "/home/u"},
        {"/home/u", "~/", "/home/u/"},
        {"/home/u", "~alice/key.json", "~alice/key.json"},
        {"/home/u", "~~/key.json", "~~/key.json"},
        {"/home/u", "keys/~/key.json", "keys/~/key.json"},
        {"/home/u", "/abs/key.json", "/abs/key.json"},
        {"/home/u", "", ""},
        {"", "~/key.json", "{home}/key.json"},
        // A home directory that is not UTF-8 text expands nothing.
        {"/home/\xff", "~/key.json", "~/key.json"},
        {std::nullopt, "~/key.json", "{home}/key.json"},
    };
    const std::string home = account_home();
    // Without an account home directory the fallback rows could not be checked.
    ASSERT_FALSE(home.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " HOME=" + c.home.value_or("(unset)"));
        // Scoped per case, so each row starts from its own HOME setting.
        testing::ScopedEnv env;
        if (c.home) {
            env.set("HOME", *c.home);
        } else {
            env.unset("HOME");
        }
        std::string expected = c.expected;
        // Six is the length of "{home}".
        if (expected.starts_with("{home}")) expected.replace(0, 6, home);
        EXPECT_EQ(expand_home(c.path), expected);
    }
}

// A path whose folder exists shows whole, whatever it holds; one whose folder does not may be a
// mistyped URL and shows masked as one. A name without a folder shows whole when it exists.
TEST(KeypairPath, shown_whole_when_its_folder_exists) {
    TempDir dir;
    // Folder names with a space, "%" and ":" are characters a URL might hold; the table shows they
    // still print whole when the folder exists.
    for (const char* folder : {"keys", "my keys", "50%", "a:b"})
        std::filesystem::create_directories(dir.path() / folder);
    dir.write("my payer.json", "[]");
    dir.enter();
    const std::string root = dir.path().string();
    struct Case {
        std::string path;
        std::string shown;
    };
    // Relative rows such as "keys/missing.json" depend on the working directory being the
    // temporary one. Masked forms are redact_url_or_path's, pinned here as it gives them. The NUL
    // row is built with an explicit length of 14, since the const char* form would stop at the NUL
    // and give "keys".
    const std::vector<Case> cases = {
        {"keys/missing.json", "keys/missing.json"},
        {"keys/", "keys/"},
        {root + "/my keys/payer.json", root + "/my keys/payer.json"},
        {root + "/a:b.json", root + "/a:b.json"},
        {root + "/50%/p.json", root + "/50%/p.json"},
        {"a:b/u:PW@h.json", "a:b/u:PW@h.json"},
        {"/", "/"},
        {"my payer.json", "my payer.json"},
        {"keys", "keys"},
        // No such folder: masked as a URL is, or as typed when plainly no URL.
        {"localhost/v2/KEY", "localhost/***"},
        {"http://u:PW@h/k.json", "http://***@h/***"},
        {"no such/k.json", "***"},
        {root + "/no such/p.json", "***"},
        {root + "/none/p.json", root + "/none/p.json"},
        {"none/p.json", "none/***"},
        // A name without a folder that does not exist.
        {"u:PW@host", "***@host"},
        {"missing.json", "missing.json"},
        // A NUL byte would end the text early for the system: no folder is looked up.
        {std::string("keys\0/x/k.json", 14), "***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shown_keypair_path(c.path), c.shown);
    }
}

// Every way the array reader ends early, most after some numbers were kept: each leaves the buffer
// zeroed.
TEST(KeypairJson, every_error_leaves_the_buffer_wiped) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns traced: "" is at the end with column 1, so the end rule gives 0. In "[7,8,]" the "]"
    // is the sixth character. In "[7,08]" the "0" is read alone and "8" at column 5 is not "," or
    // "]". An overlong number reports column 4, where it began.
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[7,8", "EOF while parsing a list at line 1 column 4"},
        {"[7,8,", "EOF while parsing a list at line 1 column 5"},
        {"[7,8,]", "trailing comma at line 1 column 6"},
        {"[7,\n8,]", "trailing comma at line 2 column 3"},
        {"[7,8,256]", "invalid value: integer above 255, expected u8 at line 1 column 6"},
        {"[7,99999999999999999999]", "invalid value: integer above 255, expected u8 at line 1 column 4"},
        {"[7,-1]", "invalid value: a negative integer, expected u8 at line 1 column 4"},
        {"[7,8.5]", "invalid type: floating point, expected u8 at line 1 column 5"},
        {"[7,8e1]", "invalid type: floating point, expected u8 at line 1 column 5"},
        {"[7,x]", "expected value at line 1 column 4"},
        {"[7 8]", "expected `,` or `]` at line 1 column 4"},
        {"[7,08]", "expected `,` or `]` at line 1 column 5"},
        {"[7,8] x", "trailing characters at line 1 column 7"},
        {"[7,8][9]", "trailing characters at line 1 column 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh buffer per row, since parse_keypair_json asserts it starts empty.
        KeypairBytes bytes;
        const auto parsed = parse_keypair_json(c.text, bytes);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.error);
        EXPECT_TRUE(bytes.bytes().empty());
        EXPECT_TRUE(all_zero(bytes));
    }
}

TEST(KeypairJson, keeps_the_numbers_and_one_more_than_a_key_pair) {
    struct Case {
        std::string text;
        std::vector<uint8_t> expected;
    };
    std::string sixty_four = "[";
    std::string seventy = "[";
    std::vector<uint8_t> first_64;
    std::vector<uint8_t> first_65;
    // Every number is 200 plus i mod 50, so three digits within 200..249; seventy holds 70 of
    // them, and only the first 65 survive because push drops the rest.
    for (int i = 0; i < 70; ++i) {
        const std::string number = std::to_string(200 + i % 50);
        if (i < 64) {
            sixty_four += (i ? "," : "") + number;
            first_64.push_back(static_cast<uint8_t>(200 + i % 50));
        }
        if (i < 65) first_65.push_back(static_cast<uint8_t>(200 + i % 50));
        seventy += (i ? "," : "") + number;
    }
    const std::vector<Case> cases = {
        {"[]", {}},
        {" \t[ ]\r\n", {}},
        {"[0]", {0}},
        {" [ 0 ,\n255\t, 17 ]\n", {0, 255, 17}},
        {sixty_four + "]", first_64},
        {seventy + "]", first_65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeypairBytes bytes;
        ASSERT_TRUE(parse_keypair_json(c.text, bytes).has_value());
        EXPECT_EQ(std::vector<uint8_t>(bytes.bytes().begin(), bytes.bytes().end()), c.expected);
    }
}

TEST(KeypairBytes, a_move_wipes_the_source) {
    KeypairBytes source;
    ASSERT_TRUE(parse_keypair_json("[9,8,7]", source).has_value());
    // Uses the move constructor; move assignment is deleted.
    const KeypairBytes taken(std::move(source));
    EXPECT_EQ(std::vector<uint8_t>(taken.bytes().begin(), taken.bytes().end()),
              (std::vector<uint8_t>{9, 8, 7}));
    // Reading the moved-from object is deliberate: it must be empty and zeroed.
    EXPECT_TRUE(source.bytes().empty());  // NOLINT(bugprone-use-after-move): the wipe is the point
    EXPECT_TRUE(all_zero(source));
}

// Reads a file the test prepared: its bytes, or the step and text of the error.
struct FileCase {
    const char* name;
    std::string path;
    // A set value means the row expects success; step and error matter only when it is unset.
    std::optional<std::vector<uint8_t>> bytes;
    KeypairFileError::Step step = KeypairFileError::Step::Read;
    std::string error = {};
};

TEST(KeypairFile, reads_regular_files_up_to_the_bound_and_refuses_everything_else) {
    TempDir dir;
    const auto key = velkor_test::seed_keypair_bytes(1);
    const std::string json = velkor_test::keypair_json(key);
    // A FIFO that nobody writes to: opening it to wait for a writer would never return.
    const std::string fifo = (dir.path() / "fifo.json").string();
    // Mode 0600; the test stops at once if the FIFO cannot be made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::string at_bound = json;
    // Padding with spaces keeps the text valid, since whitespace after "]" is allowed, so a file
    // of exactly 1048576 bytes still parses. One more space goes past the bound, and fstat's size
    // refuses it before any read.
    at_bound.resize(kMaxKeypairFileBytes, ' ');
    std::string above_bound = at_bound + " ";
    // Rows without a path get one filled in by the loop. The "not UTF-8" row fails at the Read
    // step, before parsing, while the "{}" row reaches the Parse step.
    const std::vector<FileCase> cases = {
        {"a key file", dir.write("key.json", json), std::vector<uint8_t>(key.begin(), key.end())},
        {"exactly at the bound", dir.write("at.json", at_bound),
         std::vector<uint8_t>(key.begin(), key.end())},
        {"one byte above the bound", dir.write("above.json", above_bound), std::nullopt,
         KeypairFileError::Step::Read, "larger than 1048576 bytes, the most a key-pair file may hold"},
        {"100 MiB of blanks", "", std::nullopt, KeypairFileError::Step::Read,
         "larger than 1048576 bytes, the most a key-pair file may hold"},
        {"a FIFO without a writer", fifo, std::nullopt, KeypairFileError::Step::Read,
         "not a regular file (a FIFO)"},
        {"/dev/zero", "/dev/zero", std::nullopt, KeypairFileError::Step::Read,
         "not a regular file (a character device)"},
        {"/dev/urandom", "/dev/urandom", std::nullopt, KeypairFileError::Step::Read,
         "not a regular file (a character device)"},
        {"a directory", dir.path().string(), std::nullopt, KeypairFileError::Step::Read, os_error(EISDIR)},
        {"no such file", (dir.path() / "none.json").string(), std::nullopt, KeypairFileError::Step::Read,
         os_error(ENOENT)},
        {"not UTF-8", dir.write("latin1.json", "[1,\xe9]"), std::nullopt, KeypairFileError::Step::Read,
         "stream did not contain valid UTF-8"},
        {"not an array", dir.write("map.json", "{}"), std::nullopt, KeypairFileError::Step::Parse,
         "invalid type: map, expected a sequence at line 1 column 1"},
    };
    // Taken by value because the loop may fill in the path.
    for (FileCase c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.empty()) {
            // A sparse file: its size is known without writing 100 MiB.
            c.path = (dir.path() / "huge.json").string();
            // Creates the file empty, then resize_file sets a 100 MiB size without writing data.
            // The size check refuses it before a byte is read.
            std::ofstream(c.path).close();
            std::filesystem::resize_file(c.path, std::uintmax_t{100} << 20);
        }
        const auto read = read_keypair_file(c.path);
        if (c.bytes) {
            // Shows the reader's error text if a success row fails.
            ASSERT_TRUE(read.has_value()) << read.error().text;
            EXPECT_EQ(std::vector<uint8_t>(read->bytes().begin(), read->bytes().end()), *c.bytes);
            continue;
        }
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().step, c.step);
        EXPECT_EQ(read.error().text, c.error);
    }
}

}  // namespace
}  // namespace velkor
