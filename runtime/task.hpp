#pragma once
// The one coroutine type of the program: every asynchronous operation is a Task.

#include <asio/awaitable.hpp>

namespace velkor_runtime {

template <class T>
using Task = asio::awaitable<T>;

}  // namespace velkor_runtime
