/*
 * Checks first_chars, trim and guard_text on fixed cases, then checks guard_text's promises over
 * thousands of random and hand-picked inputs. The second check reads each output back with
 * decode_utf8, a decoder kept apart from the one guard_text uses. Each output must be well-formed
 * UTF-8 with no C0, DEL or C1 code point, have a bounded size, and carry the cut note whenever the
 * input cannot fit. A fixed seed for std::mt19937 makes every run draw the same inputs.
 */
#include "tools/velkor/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace velkor {
namespace {

TEST(Text, first_chars_takes_whole_characters) {
    EXPECT_EQ(first_chars("", 16), "");
    EXPECT_EQ(first_chars("abc", 16), "abc");
    EXPECT_EQ(first_chars("0123456789abcdefXYZ", 16), "0123456789abcdef");
    EXPECT_EQ(first_chars("0123456789abcdef", 16), "0123456789abcdef");
    // A count of 2 keeps the two-byte "\xc3\xa9" whole: the cut lands after byte 3, not byte 2.
    EXPECT_EQ(first_chars("h\xc3\xa9llo", 2), "h\xc3\xa9");
    EXPECT_EQ(first_chars("\xe2\x86\x92\xe2\x86\x92\xe2\x86\x92", 2), "\xe2\x86\x92\xe2\x86\x92");
}

TEST(Text, trim_drops_spaces_and_tabs_at_both_ends_only) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // Only spaces and tabs count as blanks: "\n" at either end stays, and blanks between words are
    // kept.
    const Case cases[] = {
        {"", ""}, {" \t ", ""}, {"a", "a"}, {"  a b\t", "a b"}, {"\ta\t\tb ", "a\t\tb"}, {"\na\n", "\na\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(Guard, examples) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // 512 bytes is exactly kGuardLimit, so a512 passes unchanged. a512 + "b" (513 bytes) keeps the
    // 512 "a" and adds the note with the input's size.
    const std::string a512(512, 'a');
    const std::vector<Case> cases = {
        {"", ""},
        {"Deposits: 2/3 successful, Total SOL: 0.002000", "Deposits: 2/3 successful, Total SOL: 0.002000"},
        {"h\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80 \\ \"", "h\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80 \\ \""},
        {"a\r\n2026-01-01T00:00:00.000000Z  INFO   SUCCESS: x",
         "a\\r\\n2026-01-01T00:00:00.000000Z  INFO   SUCCESS: x"},
        {"\x1b[31mred\x07\t", "\\u{1b}[31mred\\u{7}\\t"},
        {std::string("nul\0end", 7), "nul\\u{0}end"},
        {"\x7f \xc2\x80 \xc2\x9f \xc2\xa0", "\\u{7f} \\u{80} \\u{9f} \xc2\xa0"},
        // Not UTF-8: a stray continuation, a cut sequence, an overlong form, a surrogate, above U+10FFFF.
        {"\x80 \xe2\x86 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff",
         "\\x80 \\xe2\\x86 \\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xff"},
        {a512, a512},
        {a512 + "b", a512 + "... (513 bytes)"},
        // The cut falls before a character that does not fit whole, and before a whole escape.
        {std::string(511, 'a') + "\xc3\xa9", std::string(511, 'a') + "... (513 bytes)"},
        {std::string(510, 'a') + "\n", std::string(510, 'a') + "\\n"},
        {std::string(511, 'a') + "\n", std::string(511, 'a') + "... (512 bytes)"},
        {std::string(1 << 20, '\n'),
         [] {
             std::string out;
             // Each "\n" becomes the two bytes "\\n", so 256 of them fill the 512-byte limit
             // exactly and the 257th starts the note.
             for (int i = 0; i < 256; ++i) out += "\\n";
             return out + "... (1048576 bytes)";
         }()},
    };
    for (const Case& c : cases) {
        // Only the first 64 input bytes go into the trace, so a failure on the megabyte case stays
        // readable.
        SCOPED_TRACE(c.input.substr(0, 64));
        EXPECT_EQ(guard_text(c.input), c.expected);
    }
}

// The code points of `text` when it is well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF), read by the standard's table.
std::optional<std::vector<uint32_t>> decode_utf8(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        size_t n = 0;
        uint32_t cp = 0;
        // The lead byte fixes the sequence length n and its payload bits. A byte matching none of
        // the four patterns fails, such as a stray continuation byte or 0xF8.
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
        // A sequence running past the end of the text fails here, before its continuation bytes
        // are read.
        if (i + n > text.size()) return std::nullopt;
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        // kSmallest[n] is the least code point that needs n bytes, which rejects overlong forms:
        // "\xc0\xaf" decodes to 0x2F, below 0x80.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Random and adversarial inputs: the output is well-formed UTF-8 without a control character and
// bounded; text of printable characters within the limit comes back unchanged.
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
                                             "INFO   SUCCESS: ",
                                             "\\u{1b}",
                                             "... (9 bytes)"};
    std::vector<std::string> inputs;
    // Every single byte value on its own, so each lone control, continuation and invalid lead byte
    // is covered.
    for (int b = 0; b < 256; ++b) inputs.emplace_back(1, static_cast<char>(b));
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // One round in ten may reach 5000 bytes, well past kGuardLimit, so the cut path is
        // exercised as well as the full walk.
        const size_t length = std::uniform_int_distribution<size_t>(0, round % 10 == 0 ? 5000 : 700)(random);
        while (text.size() < length) {
            if (random() % 3 == 0) {
                // About one step in three splices in a piece: controls, ill-formed and cut
                // sequences, or text that already looks like an escape or a cut note.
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
        ASSERT_TRUE(points.has_value()) << input;
        for (uint32_t cp : *points) ASSERT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) << input;
        const std::string note = "... (" + std::to_string(input.size()) + " bytes)";
        // The note comes after at most kGuardLimit bytes of escaped text, so the limit plus the
        // note's length is the largest possible output.
        ASSERT_LE(out.size(), kGuardLimit + note.size());
        // Each input byte yields at least one output byte, so an input longer than the limit
        // cannot fit and must end in the note.
        if (out.size() > kGuardLimit || input.size() > kGuardLimit) {
            EXPECT_TRUE(out.ends_with(note)) << input;
        }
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
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (;;) {
            const std::string& next = printable[random() % printable.size()];
            // Stops before a character would pass the limit, and also at random about once in 200
            // picks so that lengths vary.
            if (text.size() + next.size() > kGuardLimit || random() % 200 == 0) break;
            text += next;
        }
        // Multi-byte characters send the text down the full walk, which must still copy each one
        // unchanged.
        ASSERT_EQ(guard_text(text), text);
    }
}

}  // namespace
}  // namespace velkor
