#pragma once
// The asynchronous runtime of the program, on asio with C++20 coroutines.
//
// Two kinds of runtime:
// - `Runtime`, the multi-threaded kind the process entry owns: a pool of worker threads (one per
//   core by default) runs the tasks spawned on `executor()`, and `block_on` runs one task to its end
//   on the calling thread (the main thread), on an executor of its own.
// - `CurrentThreadRuntime`, with no thread of its own: `block_on` drives it on the calling thread
//   until the task ends; several threads may block on it at once, one of them driving it at a time.
//
// `block_in_place` runs blocking work from inside a runtime without stalling it. Code that is not a
// task blocks a worker only inside such a section, and never blocks inside a current-thread runtime
// (a section there stops the program). The thread inside `Runtime::block_on`, from which a section
// hands nothing over, may also block outside one: that stalls only the tasks that run on it.

#include <asio/any_io_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/task.hpp"

namespace velkor_runtime {

//! The logger the runtime writes to when one is registered under this name (else it logs nothing).
inline constexpr std::string_view kLogTarget = "velkor_runtime";

using Executor = asio::any_io_executor;
using Duration = std::chrono::nanoseconds;

//! `co_await this_executor` gives the executor the current task runs on.
inline constexpr asio::this_coro::executor_t this_executor{};

class Runtime;

namespace detail {

enum class ContextKind { worker, block_on, current_thread };

// The runtime context a thread is in; null outside every runtime and inside a blocking section.
struct ThreadContext {
    ContextKind kind;
    Runtime* runtime;  //!< the multi-threaded runtime for `worker` and `block_on`
};

// Makes `context` the calling thread's context for its lifetime. Stops the program when the thread
// already is inside a runtime.
class EnterRuntime {
  public:
    explicit EnterRuntime(ThreadContext* context);
    ~EnterRuntime();
    EnterRuntime(const EnterRuntime&) = delete;
    EnterRuntime& operator=(const EnterRuntime&) = delete;
};

// One io_context that the threads blocking on it drive in turn: one thread runs its handlers while
// the others sleep until their own task has ended or the driving role comes free.
class Driver {
  public:
    Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Executor executor() { return io_.get_executor(); }

    template <class T>
    T block_on(Task<T> task) {
        auto outcome = std::make_shared<Outcome<T>>();
        asio::co_spawn(io_, store(std::move(task), outcome), [this, outcome](std::exception_ptr error) {
            outcome->error = error;
            finish(outcome->done);
        });
        run_until(outcome->done);
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
    }

  private:
    template <class T>
    struct Outcome {
        std::atomic<bool> done = false;
        std::exception_ptr error;
        std::optional<T> value;
    };
    template <class T>
    requires std::is_void_v<T>
    struct Outcome<T> {
        std::atomic<bool> done = false;
        std::exception_ptr error;
    };

    template <class T>
    static Task<void> store(Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    }

    void finish(std::atomic<bool>& done);
    void run_until(const std::atomic<bool>& done);

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool driving_ = false;
};

}  // namespace detail

// The multi-threaded runtime.
class Runtime {
  public:
    //! `workers` threads (0: one per available core). A runtime the system refuses to build (no
    //! epoll instance, no thread) gives the cause's text.
    [[nodiscard]] static std::expected<std::unique_ptr<Runtime>, std::string> build(std::size_t workers = 0);
    //! Stops the pool and joins its threads, logging at debug how many there are.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    //! The worker pool: tasks spawned on it run on the worker threads.
    Executor executor() { return pool_.get_executor(); }
    std::size_t worker_count() const { return target_workers_; }

    //! Runs `task` to its end on the calling thread and returns its value; tasks it spawns on
    //! `this_executor` run on this thread too, those spawned on `executor()` on the workers. An
    //! exception that escapes the task is rethrown here. Stops the program when the calling thread
    //! is already inside a runtime.
    template <class T>
    T block_on(Task<T> task) {
        detail::ThreadContext context{detail::ContextKind::block_on, this};
        detail::EnterRuntime enter(&context);
        return main_.block_on(std::move(task));
    }

  private:
    explicit Runtime(std::size_t workers);
    friend class BlockingSection;

    void start_thread();
    void worker_loop();
    bool retire_if_surplus();
    void hand_over();
    void take_back();

    asio::io_context pool_;
    asio::executor_work_guard<asio::io_context::executor_type> pool_work_;
    detail::Driver main_;
    const std::size_t target_workers_;

    // Worker bookkeeping: `active_` threads hold a worker role; a worker that blocks gives its role
    // to a parked (or new) thread, and the surplus thread parks again after its next handler.
    std::mutex threads_mutex_;
    std::condition_variable unpark_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> active_ = 0;
    std::size_t parked_ = 0;   //!< threads waiting for a role
    std::size_t pending_ = 0;  //!< roles offered to parked threads, not yet taken
    bool stopping_ = false;
};

// The current-thread runtime: no thread of its own.
class CurrentThreadRuntime {
  public:
    [[nodiscard]] static std::expected<std::unique_ptr<CurrentThreadRuntime>, std::string> build();
    CurrentThreadRuntime(const CurrentThreadRuntime&) = delete;
    CurrentThreadRuntime& operator=(const CurrentThreadRuntime&) = delete;

    //! Tasks spawned on it progress only while some thread blocks on the runtime.
    Executor executor() { return driver_.executor(); }

    //! Runs `task` to its end, driving the runtime on the calling thread (or waiting while another
    //! caller drives it), and returns its value. An exception that escapes the task is rethrown here.
    //! Stops the program when the calling thread is already inside a runtime.
    template <class T>
    T block_on(Task<T> task) {
        detail::ThreadContext context{detail::ContextKind::current_thread, nullptr};
        detail::EnterRuntime enter(&context);
        return driver_.block_on(std::move(task));
    }

  private:
    CurrentThreadRuntime() = default;
    detail::Driver driver_;
};

// Leaves the calling thread's runtime context for its lifetime. On a worker of the multi-threaded
// runtime the worker's role goes to another thread meanwhile, so the runtime's other tasks keep
// running; on the thread inside `Runtime::block_on` nothing is handed over. Inside a current-thread
// runtime blocking would stall every task of it: the program stops. The previous context is
// restored at the end.
class BlockingSection {
  public:
    BlockingSection();
    ~BlockingSection();
    BlockingSection(const BlockingSection&) = delete;
    BlockingSection& operator=(const BlockingSection&) = delete;

  private:
    detail::ThreadContext* saved_;
};

//! Runs blocking work `f` inside a `BlockingSection` and returns its result.
template <class F>
decltype(auto) block_in_place(F&& f) {
    BlockingSection section;
    return std::forward<F>(f)();
}

//! True when the calling thread is inside a runtime (a worker, a block-on or a task).
bool in_runtime();

//! Starts `task` detached on `executor`. Its cancellation is a normal end; any other exception
//! escaping it is a bug of the program and stops it.
void spawn(const Executor& executor, Task<void> task);

//! Sleeps on the current executor: true after the full time, false when cancelled.
Task<bool> sleep_for(Duration duration);

//! How a component pauses; tests hand in one that records the pause and returns at once.
using Sleeper = std::function<Task<bool>(Duration)>;
//! The real sleeper: `sleep_for`.
Sleeper real_sleeper();

//! Every signal of a wait was ignored when it began, so none can arrive.
struct SignalsIgnored {};
//! Why a wait for signals cannot begin: nothing to wait for, or the system's error text.
using SignalWaitError = std::variant<SignalsIgnored, std::string>;

//! Waits for the first of `signals` and returns its number; nothing when the wait is cancelled.
//! A signal found ignored is left so and not waited for; the others are handled from the start of
//! the wait, and `listening` is called once they are. The first to arrive makes all of those
//! ignored, so later ones change nothing; a cancelled wait puts back what they had before. One wait
//! at a time: a second one while another is under way is an error.
[[nodiscard]] Task<std::expected<std::optional<int>, SignalWaitError>> wait_for_signal(
    std::vector<int> signals, std::function<void()> listening);

//! Runs a coroutine lambda, keeping the lambda and its captures alive until the task ends (a
//! lambda called in place would be destroyed before the lazily started task first runs).
template <class F>
std::invoke_result_t<F&> co_invoke(F f) {
    co_return co_await f();
}

template <class T>
using RaceSlot = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

//! Runs both tasks and ends with the first to finish (index 0 or 1); the other is cancelled and
//! awaited before this returns.
template <class A, class B>
Task<std::variant<RaceSlot<A>, RaceSlot<B>>> race(Task<A> a, Task<B> b) {
    using namespace asio::experimental::awaitable_operators;
    co_return co_await (std::move(a) || std::move(b));
}

}  // namespace velkor_runtime
