#pragma once
// The console spinner shown while a transaction is confirmed: one line on standard error, a glyph
// that turns every tick and a message. It is drawn only when standard error is a terminal, in
// colour unless NO_COLOR is set and not empty; the ticks come from a thread of the spinner's own,
// so the task that owns it only sets messages.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelora_rpc_client::spinner {

// Where a spinner draws: a writer of raw terminal text and the width of the line. A target
// without a writer draws nothing.
struct DrawTarget {
    std::function<void(std::string_view)> write;
    std::function<size_t()> width;

    //! Standard error when it is a terminal (its width from the terminal, 80 when unknown); hidden
    //! otherwise.
    static DrawTarget stderr_if_terminal();
    static DrawTarget hidden();
    bool is_hidden() const { return !write; }
};

// A line template of `{key}` and `{key:style}` placeholders between literal text. Keys: `spinner`
// (the glyph), `msg` (the message), `wide_msg` (the message cut to the rest of the line). Styles: a
// colour name, optionally after a dot (`.green`). `{{` and `}}` stand for literal braces.
class ProgressStyle {
  public:
    //! The style of a template; an error text for an unknown key or style, or an unclosed brace.
    [[nodiscard]] static std::expected<ProgressStyle, std::string> with_template(std::string_view text);

    //! The line for one frame, at most `width` characters wide (colour codes not counted).
    std::string render(std::string_view glyph, std::string_view message, size_t width) const;
    //! The same template with every colour dropped.
    ProgressStyle without_color() const;

    struct Part {
        enum class Kind { literal, spinner, msg, wide_msg } kind = Kind::literal;
        std::string text;   //!< the literal text
        std::string color;  //!< ANSI colour sequence, empty for none
    };

  private:
    std::vector<Part> parts_;
};

class ProgressBar {
  public:
    //! A spinner drawing on `target` with an empty template; nothing is drawn until a style is set.
    explicit ProgressBar(DrawTarget target);
    ProgressBar(ProgressBar&&) noexcept;
    ProgressBar& operator=(ProgressBar&&) noexcept;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    //! A spinner not finished is abandoned: its last line stays on the terminal.
    ~ProgressBar();

    void set_style(ProgressStyle style);
    //! Turns the glyph and redraws every `interval` from the spinner's own thread.
    void enable_steady_tick(std::chrono::milliseconds interval);
    //! Replaces the message and redraws.
    void set_message(std::string message);
    //! Advances the glyph one frame and redraws.
    void tick();
    //! Stops the ticks and removes the line from the terminal.
    void finish_and_clear();

    std::string message() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

//! Whether spinners draw in colour: unless NO_COLOR is set and not empty.
bool color_from_environment();

//! The confirmation spinner on `target`: a glyph (green when `color` is true), a blank and the
//! message filling the rest of the line, ticking every 100 ms.
ProgressBar new_progress_bar(DrawTarget target, bool color);
//! The confirmation spinner on standard error, coloured as color_from_environment() says.
ProgressBar new_progress_bar();

}  // namespace zelora_rpc_client::spinner
