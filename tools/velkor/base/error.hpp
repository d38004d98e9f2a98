#pragma once
// The simulator's one error type: a message for operators, with an optional chain of causes. Context
// is added by making a new message of what failed, a colon, a blank and the cause's text.

#include <fmt/format.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace velkor {

class Error {
  public:
    explicit Error(std::string message, std::vector<std::string> causes = {})
        : message_(std::move(message)), causes_(std::move(causes)) {}

    //! What "{}" prints: the message alone.
    const std::string& message() const { return message_; }
    //! The causes, outermost first; each may span several lines.
    const std::vector<std::string>& causes() const { return causes_; }

    //! What "{:?}" prints: the message, then, with causes, an empty line, "Caused by:" and one
    //! line per cause (four blanks of indent for one cause; numbered "    0: " for several).
    std::string debug() const;

    bool operator==(const Error&) const = default;

  private:
    std::string message_;
    std::vector<std::string> causes_;
};

template <class T>
using Result = std::expected<T, Error>;

//! An error whose message is `format` filled with `args`.
template <class... Args>
[[nodiscard]] std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
    return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

//! The report on standard error for a run that ends with `error`: "Error: " and its debug text,
//! then a line end; the message and every line of the causes pass `guard_text`.
std::string error_report(const Error& error);

//! How a failed write to standard output with the system error `number` is reported:
//! "Failed to write to standard output: <system text> (os error <number>)".
std::string output_failure_message(int number);

}  // namespace velkor
