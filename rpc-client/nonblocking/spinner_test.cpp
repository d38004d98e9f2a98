#include "rpc-client/nonblocking/spinner.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace zelora_rpc_client::spinner {
namespace {

TEST(ProgressStyle, renders_a_green_glyph_and_the_message_cut_to_the_line) {
    const auto style = ProgressStyle::with_template("{spinner:.green} {wide_msg}").value();
    EXPECT_EQ(style.render("⠋", "hello world", 80), "\x1b[32m⠋\x1b[0m hello world");
    // Glyph and blank take two of the eight columns.
    EXPECT_EQ(style.render("⠋", "hello world", 8), "\x1b[32m⠋\x1b[0m hello ");
    EXPECT_EQ(style.render("⠋", "hello", 1), "\x1b[32m⠋\x1b[0m ");
}

TEST(ProgressStyle, keeps_literals_braces_and_whole_messages) {
    const auto style = ProgressStyle::with_template("{{{msg}}} {spinner:red}").value();
    EXPECT_EQ(style.render("*", "long message", 4), "{long message} \x1b[31m*\x1b[0m");
}

TEST(ProgressStyle, refuses_what_it_cannot_draw) {
    struct Case {
        const char* text;
        const char* error;
    };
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
        bar.set_style(ProgressStyle::with_template("{spinner} {msg}").value());
        bar.set_message("one");
        bar.tick();
        bar.set_message("two");
        bar.finish_and_clear();
        EXPECT_EQ(bar.message(), "two");
    }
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
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_EQ(frames.back(), "\r\x1b[2K");
}

TEST(ProgressBar, hidden_target_draws_nothing) {
    ProgressBar bar(DrawTarget::hidden());
    bar.set_style(ProgressStyle::with_template("{msg}").value());
    bar.enable_steady_tick(std::chrono::milliseconds(1));
    bar.set_message("quiet");
    EXPECT_EQ(bar.message(), "quiet");
}

}  // namespace
}  // namespace zelora_rpc_client::spinner
