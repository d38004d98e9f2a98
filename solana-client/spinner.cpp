/*
 * Draws a one-line spinner. set_message clears the line and writes the next frame followed by the
 * message, and finish clears the line again. drawn_ makes finish write only after a draw, and the
 * destructor calls finish.
 */
#include "solana-client/spinner.hpp"

#include <unistd.h>

#include <array>

namespace velkor_solana {

namespace {

constexpr std::array<char, 4> kFrames = {'|', '/', '-', '\\'};
// Carriage return, then erase the whole line.
constexpr std::string_view kClearLine = "\r\x1b[2K";

}  // namespace

Spinner::Spinner() : out_(stderr), enabled_(isatty(STDERR_FILENO) == 1) {}

Spinner::~Spinner() { finish(); }

void Spinner::set_message(std::string_view message) {
    if (!enabled_) return;
    // frame_ counts calls and wraps by modulo, so the fifth call shows '|' again.
    const char frame = kFrames[frame_++ % kFrames.size()];
    std::fprintf(out_, "%.*s%c %.*s", static_cast<int>(kClearLine.size()), kClearLine.data(), frame,
                 static_cast<int>(message.size()), message.data());
    std::fflush(out_);
    drawn_ = true;
}

void Spinner::finish() {
    if (!enabled_ || !drawn_) return;
    std::fprintf(out_, "%.*s", static_cast<int>(kClearLine.size()), kClearLine.data());
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace velkor_solana
