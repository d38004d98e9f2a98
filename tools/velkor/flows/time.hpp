#pragma once
// How the simulator pauses and tells time. Every pause of the flows (sleeps that block the calling
// thread and timers of the runtime), both clocks and the coin a wait tosses to choose which of two
// ready events it takes go through one `Time`, held by the context: the program uses the real one,
// tests hand in one that records each pause, returns at once and tosses as told.

#include <chrono>
#include <memory>

#include "runtime/runtime.hpp"
#include "runtime/task.hpp"

namespace velkor {

using Duration = std::chrono::nanoseconds;

class Time {
  public:
    virtual ~Time() = default;

    //! Blocks the calling thread for `duration`, outside a blocking section: the flows, which run
    //! on the thread inside `Runtime::block_on`, pause so.
    virtual void sleep_blocking(Duration duration) = 0;
    //! Waits on a timer of the runtime: true after the full time, false when cancelled.
    virtual velkor_runtime::Task<bool> sleep(Duration duration) = 0;
    virtual std::chrono::steady_clock::time_point now_monotonic() = 0;
    virtual std::chrono::system_clock::time_point now_system() = 0;
    //! A coin toss with even chances: which of the things a wait watches it looks at first.
    virtual bool toss() = 0;

    //! `sleep` as the clients' pause hook; the Time must outlive the clients given it.
    velkor_runtime::Sleeper sleeper();
};

//! The real clocks and pauses.
std::shared_ptr<Time> real_time();

}  // namespace velkor
