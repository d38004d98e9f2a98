#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>
#include <variant>

#include "runtime/watch.hpp"
#include "tests/localnet/fake-node/log_capture.hpp"

namespace velkor_runtime {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<Runtime> make_runtime(std::size_t workers) {
    auto runtime = Runtime::build(workers);
    EXPECT_TRUE(runtime.has_value());
    return std::move(*runtime);
}

std::unique_ptr<CurrentThreadRuntime> make_current_thread_runtime() {
    auto runtime = CurrentThreadRuntime::build();
    EXPECT_TRUE(runtime.has_value());
    return std::move(*runtime);
}

// A deadlocked runtime shows only as time passing. This bound lies far beyond any run of these
// tests: only a deadlock reaches it, and then the test fails instead of hanging.
constexpr auto kDeadlock = std::chrono::minutes(1);

// A flag one thread sets and another waits for, at most until `kDeadlock`.
class Flag {
  public:
    // Notifies under the lock: the waiter may return and destroy the flag as soon as it is free.
    void set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kDeadlock, [this] { return set_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

Task<int> answer() { co_return 42; }

TEST(Runtime, block_on_runs_the_task_on_the_calling_thread) {
    auto runtime = make_runtime(2);
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    const int value = runtime->block_on(co_invoke([&]() -> Task<int> {
        ran_on = std::this_thread::get_id();
        co_return co_await answer();
    }));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ran_on, caller);
    EXPECT_FALSE(in_runtime());
}

TEST(Runtime, spawned_tasks_run_on_the_workers) {
    auto runtime = make_runtime(2);
    std::promise<std::thread::id> ran_on;
    spawn(runtime->executor(), co_invoke([&]() -> Task<void> {
              EXPECT_TRUE(in_runtime());
              ran_on.set_value(std::this_thread::get_id());
              co_return;
          }));
    auto future = ran_on.get_future();
    ASSERT_EQ(future.wait_for(kDeadlock), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(Runtime, block_on_inside_a_runtime_stops_the_program) {
    EXPECT_DEATH(
        {
            auto runtime = make_runtime(1);
            auto inner = make_current_thread_runtime();
            runtime->block_on(co_invoke([&]() -> Task<void> {
                inner->block_on(answer());
                co_return;
            }));
        },
        "cannot start a runtime from within a runtime");
}

TEST(BlockInPlace, from_a_plain_thread_runs_directly) {
    EXPECT_FALSE(in_runtime());
    EXPECT_EQ(block_in_place([] { return 7; }), 7);
    EXPECT_FALSE(in_runtime());
}

TEST(BlockInPlace, from_the_block_on_thread_leaves_and_restores_the_context) {
    auto runtime = make_runtime(1);
    auto private_runtime = make_current_thread_runtime();
    Flag worker_ran;
    runtime->block_on(co_invoke([&]() -> Task<void> {
        EXPECT_TRUE(in_runtime());
        const int value = block_in_place([&] {
            EXPECT_FALSE(in_runtime());
            // The workers keep running while this thread blocks.
            spawn(runtime->executor(), co_invoke([&]() -> Task<void> {
                      worker_ran.set();
                      co_return;
                  }));
            EXPECT_TRUE(worker_ran.wait());
            // A private runtime can be driven from here, as the blocking client does.
            return private_runtime->block_on(answer());
        });
        EXPECT_EQ(value, 42);
        EXPECT_TRUE(in_runtime());
        // Work started afterwards still goes to this thread's own runtime.
        const auto thread = std::this_thread::get_id();
        co_await sleep_for(1ms);
        EXPECT_EQ(std::this_thread::get_id(), thread);
    }));
}

TEST(BlockInPlace, on_a_worker_the_other_tasks_keep_running) {
    // One worker only: the second task can run only if the blocked worker hands its role over.
    auto runtime = make_runtime(1);
    Flag other_ran;
    std::promise<bool> blocked_saw_other;
    std::promise<bool> context_restored;
    spawn(runtime->executor(), co_invoke([&]() -> Task<void> {
              block_in_place([&] {
                  spawn(runtime->executor(), co_invoke([&]() -> Task<void> {
                            other_ran.set();
                            co_return;
                        }));
                  blocked_saw_other.set_value(other_ran.wait());
              });
              context_restored.set_value(in_runtime());
              co_return;
          }));
    auto saw = blocked_saw_other.get_future();
    ASSERT_EQ(saw.wait_for(kDeadlock), std::future_status::ready);
    EXPECT_TRUE(saw.get());
    auto restored = context_restored.get_future();
    ASSERT_EQ(restored.wait_for(kDeadlock), std::future_status::ready);
    EXPECT_TRUE(restored.get());
}

TEST(BlockInPlace, many_blocked_workers_keep_the_runtime_running) {
    auto runtime = make_runtime(2);
    constexpr int kBlocked = 6;
    std::atomic<int> entered = 0;
    Flag release;
    std::promise<void> done_promise;
    std::atomic<int> done = 0;
    for (int i = 0; i < kBlocked; ++i) {
        spawn(runtime->executor(), co_invoke([&]() -> Task<void> {
                  block_in_place([&] {
                      entered.fetch_add(1);
                      release.wait();
                  });
                  if (done.fetch_add(1) + 1 == kBlocked) done_promise.set_value();
                  co_return;
              }));
    }
    // Every task gets to block although there are more of them than workers.
    const auto deadline = std::chrono::steady_clock::now() + kDeadlock;
    while (entered.load() < kBlocked && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(entered.load(), kBlocked);
    release.set();
    ASSERT_EQ(done_promise.get_future().wait_for(kDeadlock), std::future_status::ready);
}

TEST(BlockInPlace, inside_a_current_thread_runtime_stops_before_the_work) {
    EXPECT_DEATH(
        {
            auto runtime = make_current_thread_runtime();
            runtime->block_on([]() -> Task<void> {
                block_in_place([] { std::fprintf(stderr, "blocking work ran\n"); });
                co_return;
            }());
        },
        "^can call blocking only when running on the multi-threaded runtime");
}

TEST(CurrentThreadRuntime, block_on_drives_timers_on_the_calling_thread) {
    auto runtime = make_current_thread_runtime();
    const auto caller = std::this_thread::get_id();
    const bool slept = runtime->block_on(co_invoke([&]() -> Task<bool> {
        const bool full = co_await sleep_for(2ms);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        co_return full;
    }));
    EXPECT_TRUE(slept);
    EXPECT_FALSE(in_runtime());
}

TEST(CurrentThreadRuntime, concurrent_callers_each_get_their_own_result) {
    auto runtime = make_current_thread_runtime();
    constexpr int kCallers = 4;
    std::vector<std::future<int>> results;
    for (int i = 0; i < kCallers; ++i) {
        results.push_back(std::async(std::launch::async, [&runtime, i] {
            return runtime->block_on([](int n) -> Task<int> {
                // Different lengths so the callers finish while others still drive or wait.
                co_await sleep_for(std::chrono::milliseconds(5 * (4 - n)));
                co_return n * 10;
            }(i));
        }));
    }
    for (int i = 0; i < kCallers; ++i) {
        ASSERT_EQ(results[i].wait_for(kDeadlock), std::future_status::ready);
        EXPECT_EQ(results[i].get(), i * 10);
    }
}

TEST(CurrentThreadRuntime, block_on_rethrows_what_escapes_the_task) {
    auto runtime = make_current_thread_runtime();
    EXPECT_THROW(runtime->block_on([]() -> Task<void> {
        throw std::runtime_error("task failed");
        co_return;
    }()),
                 std::runtime_error);
    EXPECT_EQ(runtime->block_on(answer()), 42);
}

TEST(CurrentThreadRuntime, can_be_released_inside_a_task_of_the_main_runtime) {
    auto runtime = make_runtime(1);
    auto private_runtime = make_current_thread_runtime();
    // A task of the private runtime is still asleep when it goes: the release drops the task
    // instead of waiting for it or waking it.
    bool asleep = false, resumed = false;
    spawn(private_runtime->executor(), co_invoke([&]() -> Task<void> {
              asleep = true;
              co_await sleep_for(10s);
              resumed = true;
          }));
    EXPECT_EQ(private_runtime->block_on(answer()), 42);
    EXPECT_TRUE(asleep);
    runtime->block_on(co_invoke([&]() -> Task<void> {
        private_runtime.reset();
        co_return;
    }));
    EXPECT_EQ(private_runtime, nullptr);
    EXPECT_FALSE(resumed);
}

TEST(Runtime, defaults_to_one_worker_per_core) {
    auto runtime = make_runtime(0);
    EXPECT_EQ(runtime->worker_count(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(Runtime, logs_at_debug_the_threads_it_joins_when_dropped) {
    struct Case {
        std::size_t workers;
        bool blocking_section;  // a task on the pool blocks once, and its worker role goes to a new thread
        const char* line;
    };
    const Case cases[] = {
        {1, false, "debug Runtime stopping: joining 1 worker thread"},
        {2, false, "debug Runtime stopping: joining 2 worker threads"},
        {1, true, "debug Runtime stopping: joining 2 worker threads"},
        {3, true, "debug Runtime stopping: joining 4 worker threads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        velkor_fake_node::LogCapture log(kLogTarget);
        auto runtime = make_runtime(c.workers);
        if (c.blocking_section) {
            std::promise<void> done;
            spawn(runtime->executor(), co_invoke([&]() -> Task<void> {
                      block_in_place([] {});
                      done.set_value();
                      co_return;
                  }));
            ASSERT_EQ(done.get_future().wait_for(kDeadlock), std::future_status::ready);
        }
        EXPECT_TRUE(log.lines().empty());
        runtime.reset();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

TEST(Sleep, race_ends_with_the_first_and_cancels_the_other) {
    auto runtime = make_current_thread_runtime();
    bool long_sleep = true;
    auto outcome = runtime->block_on(
        race(co_invoke([&]() -> Task<void> { long_sleep = co_await sleep_for(10s); }), sleep_for(1ms)));
    ASSERT_EQ(outcome.index(), 1u);
    EXPECT_TRUE(std::get<1>(outcome));
    // A cancelled sleep returns false; one that had run its full time would return true.
    EXPECT_FALSE(long_sleep);
}

// The waits for signals raise the signals at the test process itself from the listening callback,
// so each arrives once the wait handles it. Every test starts with the signals it uses at their
// default action and puts back what they had.
class SignalWait : public ::testing::Test {
  protected:
    using Handler = void (*)(int);
    static constexpr int kUsed[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};

    void SetUp() override {
        for (int signal : kUsed) {
            ASSERT_EQ(::sigaction(signal, nullptr, &saved_[signal]), 0);
            set(signal, SIG_DFL);
        }
        counted_ = 0;
    }
    void TearDown() override {
        for (int signal : kUsed) ::sigaction(signal, &saved_[signal], nullptr);
    }

    static void set(int signal, Handler handler) {
        struct sigaction action {};
        action.sa_handler = handler;
        ASSERT_EQ(::sigaction(signal, &action, nullptr), 0);
    }
    static Handler disposition(int signal) {
        struct sigaction action {};
        EXPECT_EQ(::sigaction(signal, nullptr, &action), 0);
        return action.sa_handler;
    }
    // A handler of the test's own, which a wait must put back.
    static void count(int) { ++counted_; }

    std::expected<std::optional<int>, SignalWaitError> wait(std::vector<int> signals,
                                                            std::function<void()> listening) {
        return runtime_->block_on(wait_for_signal(std::move(signals), std::move(listening)));
    }

    static inline std::atomic<int> counted_ = 0;
    std::unique_ptr<CurrentThreadRuntime> runtime_ = make_current_thread_runtime();

  private:
    std::array<struct sigaction, NSIG> saved_{};
};

TEST_F(SignalWait, the_first_signal_ends_the_wait_and_later_ones_are_ignored) {
    struct Case {
        const char* name;
        std::vector<int> signals;
        std::vector<int> raised;
        int first;
    };
    const std::vector<Case> cases = {
        {"one of three", {SIGINT, SIGTERM, SIGHUP}, {SIGTERM}, SIGTERM},
        {"two at once", {SIGINT, SIGTERM, SIGHUP}, {SIGHUP, SIGINT}, SIGHUP},
        {"named twice", {SIGUSR1, SIGUSR1}, {SIGUSR1}, SIGUSR1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int signal : c.signals) set(signal, SIG_DFL);
        int calls = 0;
        const auto outcome = wait(c.signals, [&] {
            ++calls;
            for (int signal : c.raised) std::raise(signal);
        });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, c.first);
        EXPECT_EQ(calls, 1);
        for (int signal : c.signals) {
            EXPECT_EQ(disposition(signal), SIG_IGN) << signal;
            std::raise(signal);  // changes nothing
        }
        EXPECT_EQ(disposition(SIGUSR2), SIG_DFL);  // not asked for, not touched
    }
}

TEST_F(SignalWait, a_signal_found_ignored_stays_ignored_and_is_not_waited_for) {
    set(SIGHUP, SIG_IGN);
    Handler hup_while_waiting = nullptr;
    Handler int_while_waiting = nullptr;
    const auto outcome = wait({SIGINT, SIGTERM, SIGHUP}, [&] {
        hup_while_waiting = disposition(SIGHUP);
        int_while_waiting = disposition(SIGINT);
        std::raise(SIGHUP);
        std::raise(SIGTERM);
    });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, SIGTERM);
    EXPECT_EQ(hup_while_waiting, SIG_IGN);
    EXPECT_NE(int_while_waiting, SIG_DFL);
    EXPECT_NE(int_while_waiting, SIG_IGN);
    EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
}

TEST_F(SignalWait, nothing_to_wait_for_when_every_signal_is_ignored) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) set(signal, SIG_IGN);
    bool listened = false;
    const auto outcome = wait({SIGINT, SIGTERM, SIGHUP}, [&] { listened = true; });
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<SignalsIgnored>(outcome.error()));
    EXPECT_FALSE(listened);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(disposition(signal), SIG_IGN);
}

// A signal the system refuses to hand over, or no signal at all: the system's text, and the
// signals handled before it get back the handler they had.
TEST_F(SignalWait, a_refused_signal_fails_the_wait_and_puts_back_the_others) {
    for (int refused : {SIGKILL, 0}) {
        SCOPED_TRACE(refused);
        set(SIGUSR1, count);
        bool listened = false;
        const auto outcome = wait({SIGUSR1, refused}, [&] { listened = true; });
        ASSERT_FALSE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome.error()));
        EXPECT_EQ(std::get<std::string>(outcome.error()), "Invalid argument");
        EXPECT_FALSE(listened);
        EXPECT_EQ(disposition(SIGUSR1), count);
    }
}

// The wait is cancelled once it listens: it ends with nothing, the signal's own handler is back,
// and the next wait works.
TEST_F(SignalWait, a_cancelled_wait_puts_back_what_the_signals_had) {
    set(SIGUSR1, count);
    auto [sender, listens] = watch_channel(false);
    const auto outcome = runtime_->block_on(
        race(wait_for_signal({SIGUSR1}, [&sender] { sender.send(true); }), listens.changed()));
    EXPECT_EQ(outcome.index(), 1u);
    EXPECT_EQ(disposition(SIGUSR1), count);
    std::raise(SIGUSR1);
    EXPECT_EQ(counted_, 1);

    const auto next = wait({SIGUSR1}, [] { std::raise(SIGUSR1); });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, SIGUSR1);
    EXPECT_EQ(counted_, 1);
}

// The signals that came after a wait's first do not end the next wait.
TEST_F(SignalWait, what_one_wait_leaves_behind_does_not_end_the_next) {
    ASSERT_EQ(wait({SIGUSR1, SIGUSR2},
                   [] {
                       std::raise(SIGUSR1);
                       std::raise(SIGUSR2);
                   }),
              SIGUSR1);
    set(SIGUSR2, SIG_DFL);
    EXPECT_EQ(wait({SIGUSR2, SIGHUP}, [] { std::raise(SIGHUP); }), SIGHUP);
}

TEST_F(SignalWait, one_wait_at_a_time) {
    auto [sender, listens] = watch_channel(false);
    // The second wait begins once the first listens.
    auto second_wait =
        [](WatchReceiver<bool>& first_listens) -> Task<std::expected<std::optional<int>, SignalWaitError>> {
        co_await first_listens.changed();
        std::vector<int> signals = {SIGUSR2};
        co_return co_await wait_for_signal(std::move(signals), [] {});
    };
    const auto outcome = runtime_->block_on(
        race(wait_for_signal({SIGUSR1}, [&sender] { sender.send(true); }), second_wait(listens)));
    ASSERT_EQ(outcome.index(), 1u);
    const auto& second = std::get<1>(outcome);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(std::get<std::string>(second.error()), "another wait for signals is under way");
    EXPECT_EQ(disposition(SIGUSR1), SIG_DFL);
    EXPECT_EQ(disposition(SIGUSR2), SIG_DFL);
}

}  // namespace
}  // namespace velkor_runtime
