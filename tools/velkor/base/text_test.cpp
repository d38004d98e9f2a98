#include "tools/velkor/base/text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sdk/base/utf8.hpp"

namespace velkor {
namespace {

TEST(Text, first_chars_takes_whole_characters) {
    EXPECT_EQ(first_chars("", 16), "");
    EXPECT_EQ(first_chars("abc", 16), "abc");
    EXPECT_EQ(first_chars("0123456789abcdefXYZ", 16), "0123456789abcdef");
    EXPECT_EQ(first_chars("0123456789abcdef", 16), "0123456789abcdef");
    EXPECT_EQ(first_chars("h\xc3\xa9llo", 2), "h\xc3\xa9");
    EXPECT_EQ(first_chars("\xe2\x86\x92\xe2\x86\x92\xe2\x86\x92", 2), "\xe2\x86\x92\xe2\x86\x92");
}

TEST(Text, trim_drops_spaces_and_tabs_at_both_ends_only) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", ""}, {" \t ", ""}, {"a", "a"}, {"  a b\t", "a b"}, {"\ta\t\tb ", "a\t\tb"}, {"\na\n", "\na\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(Text, hex_prefixes_take_at_most_count_bytes) {
    const std::array<uint8_t, 3> bytes{0x0a, 0xbc, 0xff};
    EXPECT_EQ(hex_prefix(bytes, 2), "0abc");
    EXPECT_EQ(hex_prefix(bytes, 16), "0abcff");
}

TEST(Guard, examples) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string full(kGuardLimit, 'a');
    const auto repeat = [](std::string_view piece, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i) out += piece;
        return out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"Deposits: 2/3 successful, Total SOL: 0.002000", "Deposits: 2/3 successful, Total SOL: 0.002000"},
        {"h\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80 \\ \"", "h\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80 \\ \""},
        {"a\r\n2026-01-01T00:00:00.000000Z  INFO   SUCCESS: x",
         "a\\r\\n2026-01-01T00:00:00.000000Z  INFO   SUCCESS: x"},
        {"\x1b[31mred\x07\t", "\\u{1b}[31mred\\u{7}\\t"},
        {std::string("nul\0end", 7), "nul\\u{0}end"},
        {"\x7f \xc2\x80 \xc2\x9f \xc2\xa0", "\\u{7f} \\u{80} \\u{9f} \xc2\xa0"},
        // The invisible controls that reorder or break what a terminal shows ("user<RLO>:***" would
        // read "user***:"), and their neighbours, which show.
        {"user\u202e:***", "user\\u{202e}:***"},
        {"\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069\u2028\u2029",
         "\\u{61c}\\u{200e}\\u{200f}\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{2066}\\u{2067}\\u{2068}"
         "\\u{2069}\\u{2028}\\u{2029}"},
        {"\u061b\u200d\u2010\u2029x\u2065\u206a\u202f",
         "\u061b\\u{200d}\u2010\\u{2029}x\u2065\\u{206a}\u202f"},
        // Format characters: zero-width, word joiner, byte order mark, soft hyphen, a tag.
        {"1\u200b2\u2060\ufeff\u00ad\U000E0041", "1\\u{200b}2\\u{2060}\\u{feff}\\u{ad}\\u{e0041}"},
        // Not UTF-8: a stray continuation, a cut sequence, an overlong form, a surrogate, above U+10FFFF.
        {"\x80 \xe2\x86 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff",
         "\\x80 \\xe2\\x86 \\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xff"},
        {full, full},
        // One byte more: the note "... (16385 bytes) ..." takes 21 bytes, the head half of the
        // 16,363 left and the tail the rest.
        {std::string(8192, 'h') + std::string(8193, 't'),
         std::string(8181, 'h') + "... (16385 bytes) ..." + std::string(8182, 't')},
        // Within the limit until escaped: 8,192 line ends fill it exactly, one more passes it.
        {std::string(8192, '\n'), repeat("\\n", 8192)},
        {std::string(8193, '\n'), repeat("\\n", 4091) + "... (8193 bytes) ..." + repeat("\\n", 4091)},
        // Each cut falls before a character that does not fit whole: a two-byte character at the
        // head's end (8,181 bytes of room), an escape at the tail's start (8,183 bytes of room).
        {std::string(8180, 'a') + "\xc3\xa9" + std::string(100, 'm') + "\x1b" + std::string(8178, 'z'),
         std::string(8180, 'a') + "... (16461 bytes) ..." + std::string(8178, 'z')},
        // A four-byte character across the edge of the tail's room (8,182 bytes) is left out whole.
        {std::string(8181, 'a') + std::string(100, 'm') + "\xf0\x9f\x98\x80" + std::string(8179, 'b'),
         std::string(8181, 'a') + "... (16464 bytes) ..." + std::string(8179, 'b')},
        {std::string(1 << 20, '\n'), repeat("\\n", 4090) + "... (1048576 bytes) ..." + repeat("\\n", 4090)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 64));
        const std::string out = guard_text(c.input);
        EXPECT_LE(out.size(), kGuardLimit);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Guard, a_message_of_ten_megabytes_keeps_both_ends) {
    const std::string head = "Failed to get merkle signatures: RPC response error -32000: ";
    const std::string tail = "Program log: the last line";
    const std::string message = head + std::string(10'000'000 - head.size() - tail.size(), 'e') + tail;
    const std::string out = guard_text(message);
    EXPECT_LE(out.size(), kGuardLimit);
    EXPECT_TRUE(out.starts_with(head + "eeee")) << out.substr(0, 100);
    EXPECT_TRUE(out.ends_with("eeee" + tail)) << out.substr(out.size() - 100);
    EXPECT_NE(out.find("e... (10000000 bytes) ...e"), std::string::npos);
}

// One character read at `at` by the standard's table (shortest forms, no surrogates, at most
// U+10FFFF): its code point and length, or nothing when the bytes there are not one.
std::optional<std::pair<uint32_t, size_t>> read_utf8(const std::string& text, size_t at) {
    const auto b = static_cast<uint8_t>(text[at]);
    size_t n = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
        n = 1;
        cp = b;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        cp = b & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + n > text.size()) return std::nullopt;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<uint8_t>(text[at + k]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return std::pair{cp, n};
}

// The code points of `text` when it is well-formed UTF-8.
std::optional<std::vector<uint32_t>> decode_utf8(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto read = read_utf8(text, i);
        if (!read) return std::nullopt;
        out.push_back(read->first);
        i += read->second;
    }
    return out;
}

// Unicode's format characters (Cf), as tests/generators/format_characters.mjs read them from
// Node.js: first and last of each range.
const std::vector<std::pair<uint32_t, uint32_t>>& format_characters() {
    static const auto ranges = [] {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        std::ifstream in(VELKOR_TEST_DATA_DIR "/format_characters.json");
        const nlohmann::json data = nlohmann::json::parse(in);
        for (const auto& range : data.at("ranges"))
            out.emplace_back(std::stoul(range.at(0).get<std::string>(), nullptr, 16),
                             std::stoul(range.at(1).get<std::string>(), nullptr, 16));
        return out;
    }();
    return ranges;
}

bool is_format(uint32_t cp) {
    return std::ranges::any_of(format_characters(),
                               [cp](const auto& r) { return cp >= r.first && cp <= r.second; });
}

// What the guard escapes: C0, DEL, C1, the format characters and the line and paragraph separators.
bool is_control(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_format(cp) || cp == 0x2028 || cp == 0x2029;
}

// The escaped form of a whole text, uncut, and where in it each character's form begins.
struct Escaped {
    std::string text;
    std::vector<bool> starts;  // one more than `text`'s size: the end counts
};
Escaped escape(const std::string& input) {
    Escaped out;
    for (size_t i = 0; i < input.size();) {
        out.starts.resize(out.text.size() + 1);
        out.starts[out.text.size()] = true;
        const auto read = read_utf8(input, i);
        if (!read) {
            out.text += fmt::format("\\x{:02x}", static_cast<uint8_t>(input[i]));
            ++i;
            continue;
        }
        const uint32_t cp = read->first;
        if (cp == '\n') {
            out.text += "\\n";
        } else if (cp == '\r') {
            out.text += "\\r";
        } else if (cp == '\t') {
            out.text += "\\t";
        } else if (is_control(cp)) {
            out.text += fmt::format("\\u{{{:x}}}", cp);
        } else {
            out.text += input.substr(i, read->second);
        }
        i += read->second;
    }
    out.starts.resize(out.text.size() + 1);
    out.starts[out.text.size()] = true;
    return out;
}

// Random and adversarial inputs: the output is well-formed UTF-8 without a control character and
// at most `kGuardLimit` bytes; the escaped text comes whole when it fits, else its head, the note
// of the input's length and its tail, each end cut between two characters of the escaped text.
TEST(Guard, every_output_is_one_bounded_printable_utf8_piece) {
    std::mt19937 random(20261216);
    const std::vector<std::string> pieces = {"\n",
                                             "\r\n",
                                             "\x1b[2J",
                                             "\x07",
                                             "\x7f",
                                             "\xc2\x85",
                                             "\xc2\x9b",
                                             "\xc0\x80",
                                             "\xe0\x80\x80",
                                             "\xed\xbf\xbf",
                                             "\xf4\x90\x80\x80",
                                             "\xf8\x88\x80\x80\x80",
                                             "\xe2\x80\xae",
                                             "\xf0\x9f",
                                             "\xc3",
                                             "\xc3\xa9",
                                             "\xef\xbf\xbd",
                                             "\xf0\x9f\x98\x80",
                                             "\x80\x80\x80\x80\x80",
                                             "INFO   SUCCESS: ",
                                             "\\u{1b}",
                                             "... (9 bytes) ..."};
    std::vector<std::string> inputs;
    for (int b = 0; b < 256; ++b) inputs.emplace_back(1, static_cast<char>(b));
    for (int round = 0; round < 1500; ++round) {
        // Some texts pass the limit by their length, some only once escaped, some not at all.
        std::string text;
        const size_t length =
            std::uniform_int_distribution<size_t>(0, round % 4 == 0 ? 40000 : 12000)(random);
        const int raw_share = round % 3;  // of three: 0 mostly pieces, 2 mostly random bytes
        while (text.size() < length) {
            if (static_cast<int>(random() % 3) >= raw_share) {
                text += pieces[random() % pieces.size()];
            } else {
                text += static_cast<char>(random() % 256);
            }
        }
        inputs.push_back(std::move(text));
    }
    for (const std::string& input : inputs) {
        const std::string out = guard_text(input);
        const auto points = decode_utf8(out);
        ASSERT_TRUE(points.has_value()) << input.substr(0, 200);
        for (uint32_t cp : *points) ASSERT_FALSE(is_control(cp)) << input.substr(0, 200);
        ASSERT_LE(out.size(), kGuardLimit);
        const Escaped escaped = escape(input);
        if (escaped.text.size() <= kGuardLimit) {
            ASSERT_EQ(out, escaped.text);
            continue;
        }
        const std::string note = "... (" + std::to_string(input.size()) + " bytes) ...";
        const size_t at = out.find(note);
        ASSERT_NE(at, std::string::npos) << input.substr(0, 200);
        const std::string_view head(out.data(), at);
        const std::string_view tail = std::string_view(out).substr(at + note.size());
        ASSERT_TRUE(escaped.text.starts_with(head));
        ASSERT_TRUE(escaped.text.ends_with(tail));
        ASSERT_TRUE(escaped.starts[head.size()]);
        ASSERT_TRUE(escaped.starts[escaped.text.size() - tail.size()]);
        ASSERT_LE(head.size(), escaped.text.size() - tail.size());  // the ends do not overlap
        // Both ends kept, and no room left for one more character (an escape takes at most 8 bytes,
        // "\\u{202e}").
        ASSERT_GE(head.size(), kGuardLimit / 3);
        ASSERT_GE(tail.size(), kGuardLimit / 3);
        ASSERT_GT(out.size() + 8, kGuardLimit);
    }

    // Printable text within the limit, of one- to four-byte characters, is left as it is.
    const std::vector<std::string> printable = {"a",
                                                "Z",
                                                " ",
                                                "~",
                                                "\\",
                                                "\"",
                                                "\xc2\xa0",
                                                "\xc3\xa9",
                                                "\xe2\x86\x92",
                                                "\xef\xbf\xbd",
                                                "\xf0\x9f\x98\x80"};
    for (int round = 0; round < 600; ++round) {
        std::string text;
        for (;;) {
            const std::string& next = printable[random() % printable.size()];
            if (text.size() + next.size() > kGuardLimit || (round % 2 == 0 && random() % 200 == 0)) break;
            text += next;
        }
        ASSERT_EQ(guard_text(text), text);
    }
}

std::string utf8_of(uint32_t cp) {
    std::string out;
    zelora_base::utf8::append(out, static_cast<char32_t>(cp));
    return out;
}

// Every format character of Unicode's table is escaped, as "\u{<hex>}"; the code points around
// each range that are no control show as they are.
TEST(Guard, escapes_every_format_character) {
    const auto& ranges = format_characters();
    ASSERT_GE(ranges.size(), 20u);
    for (const auto& [first, last] : ranges) {
        for (uint32_t cp = first; cp <= last; ++cp) {
            const std::string text = "a" + utf8_of(cp) + "b";
            EXPECT_EQ(guard_text(text), fmt::format("a\\u{{{:x}}}b", cp)) << std::hex << cp;
        }
        for (const uint32_t cp : {first - 1, last + 1}) {
            if (is_control(cp) || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
            const std::string text = utf8_of(cp);
            EXPECT_EQ(guard_text(text), text) << std::hex << cp;
        }
    }
}

// A piece cut by one guard and then put in a longer line that passes a second (the command
// line's texts): the note tells the piece's size as given, not the size of the first cut's result.
TEST(Guard, a_second_cut_keeps_the_note_of_the_first) {
    for (const size_t size : {16'400u, 20'000u, 100'000u}) {
        SCOPED_TRACE(size);
        const std::string piece = guard_text(std::string(size, 'a'));
        const std::string line = guard_lines_of_pieces("The following argument was not expected: " + piece);
        EXPECT_EQ(line.size(), kGuardLimit);
        EXPECT_TRUE(line.starts_with("The following argument was not expected: aaaa"));
        EXPECT_EQ(line.find("... ("), line.rfind("... ("));
        EXPECT_NE(line.find("a... (" + std::to_string(size) + " bytes) ...a"), std::string::npos);
        EXPECT_EQ(guard_lines_of_pieces(line), line);
        // With a secret registered, the same.
        SecretRegistry secrets;
        secrets.add("SECRETPW");
        EXPECT_EQ(guard_lines_of_pieces("The following argument was not expected: " +
                                            guard_text(std::string(size, 'a'), secrets),
                                        secrets),
                  line);
    }
    // A note a text forges with a figure no cut writes is text like any other.
    const std::string forged = std::string(9000, 'x') + "... (9 bytes) ..." + std::string(9000, 'y');
    EXPECT_NE(guard_lines_of_pieces(forged).find("... (18017 bytes) ..."), std::string::npos);
    // And past twice the limit a text is no line around a cut piece: its own notes are its text.
    const std::string long_text =
        std::string(20'000, 'x') + "... (99999 bytes) ..." + std::string(20'000, 'y');
    EXPECT_NE(guard_lines_of_pieces(long_text).find("x... (40021 bytes) ...y"), std::string::npos);
    // Any other text, a node's reply or a log line, cannot make a note tell another size, whatever
    // figure it forges: its cut tells its own.
    const std::string reply = std::string(9000, 'x') + "... (5280 bytes) ..." + std::string(9000, 'y');
    for (const std::string& out : {guard_text(reply), guard_lines(reply)})
        EXPECT_NE(out.find("x... (18020 bytes) ...y"), std::string::npos);
}

// A registered secret shows as "***" whatever line holds it; the escaping cannot join one.
TEST(Guard, masks_every_registered_secret) {
    SecretRegistry secrets;
    for (const char* secret : {"SECRETPW", "user:SECRET@127.0.0.1:badport", "/v2/APIKEY", "ab\\ncd", "pw"})
        secrets.add(secret);
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Unsupported proxy syntax in 'user:SECRET@127.0.0.1:badport'", "Unsupported proxy syntax in '***'"},
        {"at https://user:SECRETPW: refused SECRETPW", "at https://user:***: refused ***"},
        {"SECRETPWSECRETPW /v2/APIKEY?x", "****** ***?x"},
        // Secrets side by side, and one that the escape of a line end would write.
        {"SECRET/v2/APIKEYPW", "SECRET***PW"},
        {"ab\ncd", "***"},
        // Too short to register.
        {"pw", "pw"},
        {"user\u202eSECRETPW\n", "user\\u{202e}***\\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(guard_text(c.input, secrets), c.expected) << c.input;
    // Lines apart, each masked.
    EXPECT_EQ(guard_lines("SECRETPW\nx SECRETPW", secrets), "***\nx ***");
    // Without the registry the text shows.
    EXPECT_EQ(guard_text("SECRETPW", SecretRegistry()), "SECRETPW");
}

}  // namespace
}  // namespace velkor
