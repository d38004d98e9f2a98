/*
 * Draws a one-line terminal spinner. ProgressStyle parses a template once into literal and
 * placeholder parts. ProgressBar keeps a shared State whose draw() renders those parts into a
 * frame and hands it to the DrawTarget's writer. Every public call and the optional ticker thread
 * take State's mutex, so frames from the owner and from the ticker never interleave.
 * finish_and_clear and the destructor first stop and join the ticker, then clear the line or end
 * it with a newline.
 */
#include "rpc-client/nonblocking/spinner.hpp"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "sdk/base/stop.hpp"

namespace zelora_rpc_client::spinner {

namespace {

// Ten frames indexed by glyph % 10, so the ever-growing counter cycles through them: counter 12
// shows the third glyph.
constexpr std::array<std::string_view, 10> kGlyphs = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr size_t kDefaultWidth = 80;
// Carriage return, then erase the whole line.
constexpr std::string_view kClearLine = "\r\x1b[2K";
// Appended after every coloured part so its colour does not bleed into the text that follows.
constexpr std::string_view kResetColor = "\x1b[0m";

// Maps the eight basic colour names to ANSI foreground codes 30 to 37 by position: "green" is
// index 2, giving "\x1b[32m". Any other name, including one in upper case, yields none.
std::optional<std::string> color_code(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kNames = {"black", "red",     "green", "yellow",
                                                               "blue",  "magenta", "cyan",  "white"};
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return fmt::format("\x1b[{}m", 30 + i);
    }
    return std::nullopt;
}

// Characters of UTF-8 text: bytes that do not continue a sequence.
size_t char_count(std::string_view text) {
    size_t count = 0;
    // A UTF-8 continuation byte has its top two bits 10, so counting all other bytes counts
    // characters: "⠋", three bytes, counts as one.
    for (unsigned char c : text) count += (c & 0xc0) != 0x80;
    return count;
}

// The longest prefix of `text` of at most `limit` characters.
std::string_view char_prefix(std::string_view text, size_t limit) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Cuts at the lead byte of character number limit+1, so a multi-byte character is never
        // split: limit 2 on "héllo" returns "hé".
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            if (count == limit) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

size_t stderr_width() {
    winsize size{};
    // A zero column count means the terminal gave no size, so it falls back to 80 just as a failed
    // ioctl does.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultWidth;
}

}  // namespace

// Decided once: a stderr redirected to a file or pipe gets a hidden target, so no escape codes
// reach it.
DrawTarget DrawTarget::stderr_if_terminal() {
    if (isatty(STDERR_FILENO) == 0) return hidden();
    return DrawTarget{[](std::string_view text) {
                          std::fwrite(text.data(), 1, text.size(), stderr);
                          // Frames carry no newline, so each is flushed at once to appear on the
                          // terminal.
                          std::fflush(stderr);
                      },
                      stderr_width};
}

DrawTarget DrawTarget::hidden() { return DrawTarget{}; }

// Scans byte by byte, gathering literal text and flushing it as one part just before each
// placeholder's part. For example, "{{{msg}}} x" gives literal "{", then msg, then literal "} x".
// Each error names the byte offset of the offending brace.
std::expected<ProgressStyle, std::string> ProgressStyle::with_template(std::string_view text) {
    ProgressStyle style;
    std::string literal;
    auto flush_literal = [&] {
        if (literal.empty()) return;
        style.parts_.push_back(Part{Part::Kind::literal, std::move(literal), {}});
        literal.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                literal += '}';
                ++i;
                continue;
            }
            // A lone closing brace outside a placeholder is an error, not literal text.
            return std::unexpected(fmt::format("unmatched '}}' at byte {}", i));
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            literal += '{';
            ++i;
            continue;
        }
        // The field ends at the first closing brace after it, so braces cannot nest inside a
        // placeholder.
        const size_t close = text.find('}', i);
        if (close == std::string_view::npos)
            return std::unexpected(fmt::format("unclosed '{{' at byte {}", i));
        std::string_view field = text.substr(i + 1, close - i - 1);
        std::string_view key = field, style_name;
        // Only the first colon splits key from style; an empty style or a lone dot adds no colour.
        if (const size_t colon = field.find(':'); colon != std::string_view::npos) {
            key = field.substr(0, colon);
            style_name = field.substr(colon + 1);
            if (style_name.starts_with('.')) style_name.remove_prefix(1);
        }
        Part part;
        if (key == "spinner") {
            part.kind = Part::Kind::spinner;
        } else if (key == "msg") {
            part.kind = Part::Kind::msg;
        } else if (key == "wide_msg") {
            part.kind = Part::Kind::wide_msg;
        } else {
            return std::unexpected(fmt::format("unknown template key `{}`", key));
        }
        if (!style_name.empty()) {
            auto code = color_code(style_name);
            if (!code) return std::unexpected(fmt::format("unknown style `{}`", style_name));
            part.color = std::move(*code);
        }
        flush_literal();
        style.parts_.push_back(std::move(part));
        // Lands on the closing brace; the loop's increment then moves past it.
        i = close;
    }
    flush_literal();
    return style;
}

// Works in two passes. The first sums the characters of literals, glyph and msg; the second builds
// the line, giving each wide_msg only the columns left. With glyph, one blank and width 8, room is
// 6, and "hello world" becomes "hello ". Only wide_msg is shortened, so a msg part can make the
// line wider than width.
std::string ProgressStyle::render(std::string_view glyph, std::string_view message, size_t width) const {
    // Everything but the wide message first, to learn how much of the line it may fill.
    size_t fixed = 0;
    for (const Part& part : parts_) {
        switch (part.kind) {
            case Part::Kind::literal:
                fixed += char_count(part.text);
                break;
            case Part::Kind::spinner:
                fixed += char_count(glyph);
                break;
            case Part::Kind::msg:
                fixed += char_count(message);
                break;
            case Part::Kind::wide_msg:
                break;
        }
    }
    // When the fixed parts already fill the width, room is 0 and wide_msg draws nothing instead of
    // underflowing.
    const size_t room = width > fixed ? width - fixed : 0;
    std::string line;
    for (const Part& part : parts_) {
        std::string_view text;
        switch (part.kind) {
            case Part::Kind::literal:
                text = part.text;
                break;
            case Part::Kind::spinner:
                text = glyph;
                break;
            case Part::Kind::msg:
                text = message;
                break;
            case Part::Kind::wide_msg:
                text = char_prefix(message, room);
                break;
        }
        if (part.color.empty()) {
            line += text;
        } else {
            line += part.color;
            line += text;
            line += kResetColor;
        }
    }
    return line;
}

// Copies the parts and clears each colour, so render emits neither colour nor reset codes.
ProgressStyle ProgressStyle::without_color() const {
    ProgressStyle plain = *this;
    for (Part& part : plain.parts_) part.color.clear();
    return plain;
}

// Shared by the handle and its ticker thread. The thread holds a raw pointer to it, which stays
// valid when the handle moves because the State itself never moves.
struct ProgressBar::State {
    explicit State(DrawTarget t) : target(std::move(t)) {}

    // Called with `mutex` held.
    void draw() {
        // Once finished, or with no style or no writer, nothing is drawn, though set_message still
        // stores the message.
        if (target.is_hidden() || !style || finished) return;
        const size_t width = target.width ? target.width() : kDefaultWidth;
        // Each frame returns to column 0 and erases the line first, so it overwrites the previous
        // frame in place.
        std::string frame(kClearLine);
        frame += style->render(kGlyphs[glyph % kGlyphs.size()], message, width);
        target.write(frame);
        // Recorded so that finishing clears, and abandoning ends, only a line that was actually
        // written.
        drawn = true;
    }

    // Sets stopping under the mutex so the ticker's wait predicate sees it, then joins outside the
    // lock. The ticker must take the mutex to wake and return, so joining while holding it would
    // deadlock.
    void stop_ticker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (ticker.joinable()) ticker.join();
    }

    std::mutex mutex;
    std::condition_variable wake;
    DrawTarget target;
    std::optional<ProgressStyle> style;
    std::string message;
    size_t glyph = 0;
    bool drawn = false;
    bool finished = false;
    bool stopping = false;
    std::thread ticker;
};

ProgressBar::ProgressBar(DrawTarget target) : state_(std::make_shared<State>(std::move(target))) {}

ProgressBar::ProgressBar(ProgressBar&&) noexcept = default;

// Moves the old state into a temporary whose destructor stops that ticker and ends its line before
// this object takes the other's state.
ProgressBar& ProgressBar::operator=(ProgressBar&& other) noexcept {
    if (this != &other) {
        ProgressBar dropped(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

// A moved-from bar has no state and does nothing. stop_ticker runs before the lock is taken
// because it locks the mutex itself.
ProgressBar::~ProgressBar() {
    if (!state_) return;
    state_->stop_ticker();
    std::lock_guard lock(state_->mutex);
    if (state_->finished || !state_->drawn) return;
    state_->finished = true;
    // Ends the last frame's line, so later output starts below it instead of overwriting it.
    state_->target.write("\n");
}

void ProgressBar::set_style(ProgressStyle style) {
    std::lock_guard lock(state_->mutex);
    state_->style = std::move(style);
}

void ProgressBar::enable_steady_tick(std::chrono::milliseconds interval) {
    std::lock_guard lock(state_->mutex);
    // Starts no thread for a hidden target or when a ticker already runs, so repeated calls start
    // at most one.
    if (state_->target.is_hidden() || state_->ticker.joinable()) return;
    state_->ticker = std::thread([state = state_.get(), interval] {
        std::unique_lock guard(state->mutex);
        // wait_for returns false on a timeout with stopping still false, which means one tick:
        // advance the glyph and redraw while holding the mutex. It returns true once stop_ticker
        // sets stopping.
        while (!state->wake.wait_for(guard, interval, [state] { return state->stopping; })) {
            ++state->glyph;
            state->draw();
        }
    });
}

void ProgressBar::set_message(std::string message) {
    std::lock_guard lock(state_->mutex);
    state_->message = std::move(message);
    state_->draw();
}

void ProgressBar::tick() {
    std::lock_guard lock(state_->mutex);
    ++state_->glyph;
    state_->draw();
}

// Sets finished so no later call draws; the clear sequence alone leaves the cursor at column 0 of
// an empty line.
void ProgressBar::finish_and_clear() {
    state_->stop_ticker();
    std::lock_guard lock(state_->mutex);
    if (state_->finished) return;
    state_->finished = true;
    if (state_->drawn) state_->target.write(kClearLine);
}

std::string ProgressBar::message() const {
    std::lock_guard lock(state_->mutex);
    return state_->message;
}

bool color_from_environment() {
    const char* no_color = std::getenv("NO_COLOR");
    // Unset or empty means colour; any other value, even "0", turns it off.
    return no_color == nullptr || *no_color == '\0';
}

ProgressBar new_progress_bar(DrawTarget target, bool color) {
    ProgressBar bar(std::move(target));
    auto style = ProgressStyle::with_template("{spinner:.green} {wide_msg}");
    VELKOR_ASSERT(style.has_value(),
                  "the spinner template \"{spinner:.green} {wide_msg}\" is valid as given");
    // Without colour the same template is used with its codes dropped, so both versions draw the
    // same characters.
    bar.set_style(color ? std::move(*style) : style->without_color());
    bar.enable_steady_tick(std::chrono::milliseconds(100));
    return bar;
}

ProgressBar new_progress_bar() {
    return new_progress_bar(DrawTarget::stderr_if_terminal(), color_from_environment());
}

}  // namespace zelora_rpc_client::spinner
