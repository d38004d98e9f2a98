#pragma once
// A one-line progress spinner for waits the operator watches, such as a transaction's
// confirmation. It draws only on a terminal: on standard error when that is one, so log files and
// pipes never see it.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace velkor_solana {

class Spinner {
  public:
    //! Draws on standard error when it is a terminal; otherwise does nothing.
    Spinner();
    //! Draws on `out` when `enabled`.
    Spinner(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
    //! Clears the line.
    ~Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

    //! Advances the spinner one step and redraws the line with `message`.
    void set_message(std::string_view message);
    //! Clears the line; later messages draw again.
    void finish();

  private:
    std::FILE* out_;
    bool enabled_;
    bool drawn_ = false;
    std::size_t frame_ = 0;
};

}  // namespace velkor_solana
