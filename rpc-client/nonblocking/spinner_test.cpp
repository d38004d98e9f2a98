/*
 * Checks template parsing and rendering against exact escape sequences. ProgressBar's frame
 * sequence is checked through a Recorder target that stores each write. Tests that start a ticker
 * wait on the recorded frames rather than on time, and the environment test puts NO_COLOR back as
 * it found it.
 */
#include "rpc-client/nonblocking/spinner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zelora_rpc_client::spinner {
namespace {

TEST(ProgressStyle, renders_a_green_glyph_and_the_message_cut_to_the_line) {
    const auto style = ProgressStyle::with_template("{spinner:.green} {wide_msg}").value();
    // At width 80 the eleven-character message fits whole; the colour codes around the glyph are
    // not counted toward the width.
    EXPECT_EQ(style.render("⠋", "hello world", 80), "\x1b[32m⠋\x1b[0m hello world");
    // Glyph and blank take two of the eight columns.
    EXPECT_EQ(style.render("⠋", "hello world", 8), "\x1b[32m⠋\x1b[0m hello ");
    // Glyph and blank already take two columns of the one, so room is 0 and the message is dropped
    // entirely.
    EXPECT_EQ(style.render("⠋", "hello", 1), "\x1b[32m⠋\x1b[0m ");
}

TEST(ProgressStyle, without_color_draws_the_same_line_plain) {
    const auto style = ProgressStyle::with_template("{spinner:.green} {msg:red}").value().without_color();
    EXPECT_EQ(style.render("⠋", "hello", 80), "⠋ hello");
}

TEST(ProgressStyle, keeps_literals_braces_and_whole_messages) {
    // Parsed as literal "{", msg, literal "} ", then spinner in red. msg is never cut, so width 4
    // still yields the whole message.
    const auto style = ProgressStyle::with_template("{{{msg}}} {spinner:red}").value();
    EXPECT_EQ(style.render("*", "long message", 4), "{long message} \x1b[31m*\x1b[0m");
}

TEST(ProgressStyle, refuses_what_it_cannot_draw) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Offsets are those of the offending brace: the unclosed one at byte 0, the lone closing one
    // at byte 1.
    const Case cases[] = {
        {"{bar}", "unknown template key `bar`"},
        {"{spinner:.mauve}", "unknown style `mauve`"},
        {"{spinner", "unclosed '{' at byte 0"},
        {"a}b", "unmatched '}' at byte 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto style = ProgressStyle::with_template(c.text);
        ASSERT_FALSE(style.has_value());
        EXPECT_EQ(style.error(), c.error);
    }
}

// The ticker thread may write while the test reads, so both go through the mutex. The width is
// fixed at 40 so the output does not depend on the terminal.
class Recorder {
  public:
    DrawTarget target() {
        return DrawTarget{[this](std::string_view text) {
                              std::lock_guard lock(mutex_);
                              frames_.emplace_back(text);
                          },
                          [] { return size_t{40}; }};
    }
    std::vector<std::string> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> frames_;
};

TEST(ProgressBar, draws_each_message_and_clears_the_line_when_finished) {
    Recorder recorder;
    {
        ProgressBar bar(recorder.target());
        // No steady tick here, so frames come only from the calls below and their order is exact.
        bar.set_style(ProgressStyle::with_template("{spinner} {msg}").value());
        bar.set_message("one");
        bar.tick();
        bar.set_message("two");
        bar.finish_and_clear();
        // The message survives finishing; only drawing stops.
        EXPECT_EQ(bar.message(), "two");
    }
    // set_message draws the first glyph, tick advances it, the second message keeps it, and
    // finishing writes the clear sequence alone.
    EXPECT_EQ(recorder.frames(),
              (std::vector<std::string>{"\r\x1b[2K⠋ one", "\r\x1b[2K⠙ one", "\r\x1b[2K⠙ two", "\r\x1b[2K"}));
}

TEST(ProgressBar, abandoned_bar_leaves_its_line) {
    Recorder recorder;
    {
        ProgressBar bar(recorder.target());
        bar.set_style(ProgressStyle::with_template("{msg}").value());
        bar.set_message("failed");
    }
    // Without finish_and_clear, the destructor keeps the drawn line and adds a newline after it.
    EXPECT_EQ(recorder.frames(), (std::vector<std::string>{"\r\x1b[2Kfailed", "\n"}));
}

TEST(ProgressBar, steady_tick_turns_the_glyph_on_its_own) {
    Recorder recorder;
    ProgressBar bar(recorder.target());
    bar.set_style(ProgressStyle::with_template("{spinner}").value());
    bar.enable_steady_tick(std::chrono::milliseconds(1));
    while (recorder.frames().size() < 3) std::this_thread::yield();
    bar.finish_and_clear();
    const auto frames = recorder.frames();
    // Consecutive ticks show consecutive glyphs, so the first two frames differ.
    EXPECT_NE(frames[0], frames[1]);
    // The ticker is joined before the clear is written, so no frame follows it.
    EXPECT_EQ(frames.back(), "\r\x1b[2K");
}

// The confirmation spinner in colour and without: the same frames, only the glyph's colour codes
// differ; the codes that clear the line for a redraw stay in both.
TEST(ProgressBar, confirmation_spinner_is_green_only_when_colour_is_wanted) {
    for (const bool color : {true, false}) {
        SCOPED_TRACE(color);
        Recorder recorder;
        {
            // The real confirmation template with its 100 ms ticker, which may or may not fire
            // before finishing.
            ProgressBar bar = new_progress_bar(recorder.target(), color);
            bar.set_message("[0/1] Finalizing transaction x");
            bar.finish_and_clear();
        }
        const auto frames = recorder.frames();
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames.back(), "\r\x1b[2K");
        // The steady tick may draw at any time, before the message too: each frame clears the line
        // and draws a glyph (three bytes of UTF-8), its colour codes around it only in colour, then
        // a blank and the message.
        const std::string head = color ? "\r\x1b[2K\x1b[32m" : "\r\x1b[2K";
        const std::string tail = color ? "\x1b[0m " : " ";
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            const std::string& frame = frames[i];
            // Each frame must hold the head, a three-byte glyph and the tail. The glyph bytes must
            // contain no escape, which shows no colour code sits around the glyph in the plain
            // case.
            ASSERT_GE(frame.size(), head.size() + 3 + tail.size()) << frame;
            EXPECT_EQ(frame.substr(0, head.size()), head);
            EXPECT_EQ(frame.substr(head.size(), 3).find('\x1b'), std::string::npos) << frame;
            const std::string rest = frame.substr(head.size() + 3);
            EXPECT_TRUE(rest == tail || rest == tail + "[0/1] Finalizing transaction x") << frame;
        }
        // finish_and_clear stops the ticker before clearing, so the frame just before the clear
        // was drawn after set_message and must carry the message.
        EXPECT_EQ(frames[frames.size() - 2].substr(head.size() + 3), tail + "[0/1] Finalizing transaction x");
    }
}

// NO_COLOR as the log lines read it: set and not empty turns colour off, whatever its value.
TEST(ColorFromEnvironment, follows_no_color) {
    struct Case {
        const char* value;  // nullptr: unset
        bool color;
    };
    // "0" and "false" turn colour off too: only presence and non-emptiness matter.
    const Case cases[] = {{nullptr, true}, {"", true}, {"1", false}, {"0", false}, {"false", false}};
    const char* before = std::getenv("NO_COLOR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    // No thread of this test runs while the environment changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        c.value ? ::setenv("NO_COLOR", c.value, 1) : ::unsetenv("NO_COLOR");
        EXPECT_EQ(color_from_environment(), c.color);
    }
    // Restores the caller's NO_COLOR so other tests see the environment unchanged.
    saved ? ::setenv("NO_COLOR", saved->c_str(), 1) : ::unsetenv("NO_COLOR");
}

TEST(ProgressBar, hidden_target_draws_nothing) {
    ProgressBar bar(DrawTarget::hidden());
    bar.set_style(ProgressStyle::with_template("{msg}").value());
    // A hidden target starts no ticker, so the bar is destroyed with no thread to join.
    bar.enable_steady_tick(std::chrono::milliseconds(1));
    bar.set_message("quiet");
    EXPECT_EQ(bar.message(), "quiet");
}

}  // namespace
}  // namespace zelora_rpc_client::spinner
