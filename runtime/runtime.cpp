#include "runtime/runtime.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <system_error>

#include "runtime/log.hpp"
#include "sdk/base/stop.hpp"

namespace velkor_runtime {

namespace {

thread_local detail::ThreadContext* tl_context = nullptr;

// Each handled signal writes its number into one pipe, which the waiting task reads. The pipe is
// made at the first wait and never closed: a handler still running on another thread as a wait
// ends may write to it.
std::atomic<int> g_signal_writer = -1;

void forward_signal(int signal) {
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written =
        ::write(g_signal_writer.load(std::memory_order_relaxed), &number, 1);
    errno = saved;
}

// The pipe's reading end, or the system's error text when it cannot be made.
const std::expected<int, std::string>& signal_reader() {
    static const std::expected<int, std::string> reader = []() -> std::expected<int, std::string> {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return std::unexpected(std::system_category().message(errno));
        g_signal_writer.store(ends[1]);
        return ends[0];
    }();
    return reader;
}

// Numbers an earlier wait left behind: signals that came after its first and before it ignored
// them.
void drain(int reader) {
    unsigned char stale[64];
    while (::read(reader, stale, sizeof stale) > 0) {
    }
}

// Whether this is the only wait under way; the pipe has one reader.
std::atomic<bool> g_signal_wait_under_way = false;

class OneWait {
  public:
    OneWait() = default;
    ~OneWait() {
        if (only_) g_signal_wait_under_way.store(false);
    }
    OneWait(const OneWait&) = delete;
    OneWait& operator=(const OneWait&) = delete;
    bool only() const { return only_; }

  private:
    bool only_ = !g_signal_wait_under_way.exchange(true);
};

// The signals one wait handles, each with the disposition it had before, which comes back when the
// wait ends without a signal.
class HandledSignals {
  public:
    HandledSignals() = default;
    ~HandledSignals() {
        for (const auto& [signal, previous] : handled_) ::sigaction(signal, &previous, nullptr);
    }
    HandledSignals(const HandledSignals&) = delete;
    HandledSignals& operator=(const HandledSignals&) = delete;

    // Handles `signal` unless it is ignored or handled already; the system's error text when the
    // system refuses.
    std::expected<void, std::string> add(int signal) {
        for (const auto& entry : handled_)
            if (entry.first == signal) return {};
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0)
            return std::unexpected(std::system_category().message(errno));
        if (previous.sa_handler == SIG_IGN) return {};
        struct sigaction forward {};
        forward.sa_handler = forward_signal;
        sigfillset(&forward.sa_mask);
        forward.sa_flags = SA_RESTART;
        if (::sigaction(signal, &forward, nullptr) != 0)
            return std::unexpected(std::system_category().message(errno));
        handled_.emplace_back(signal, previous);
        return {};
    }

    bool empty() const { return handled_.empty(); }

    // From now on every handled signal is ignored, for good.
    void ignore() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const auto& entry : handled_) ::sigaction(entry.first, &ignore, nullptr);
        handled_.clear();
    }

  private:
    std::vector<std::pair<int, struct sigaction>> handled_;
};

}  // namespace

namespace detail {

EnterRuntime::EnterRuntime(ThreadContext* context) {
    VELKOR_ASSERT(tl_context == nullptr,
                  "cannot start a runtime from within a runtime: this thread is already running one");
    tl_context = context;
}

EnterRuntime::~EnterRuntime() { tl_context = nullptr; }

Driver::Driver() : work_(io_.get_executor()) {}

void Driver::finish(std::atomic<bool>& done) {
    {
        std::lock_guard lock(mutex_);
        done.store(true);
    }
    wake_.notify_all();
}

void Driver::run_until(const std::atomic<bool>& done) {
    std::unique_lock lock(mutex_);
    while (!done.load()) {
        if (driving_) {
            wake_.wait(lock);
            continue;
        }
        driving_ = true;
        lock.unlock();
        // Hands the driving role on however this thread leaves, also when a handler throws.
        struct Release {
            Driver& driver;
            std::unique_lock<std::mutex>& lock;
            ~Release() {
                lock.lock();
                driver.driving_ = false;
                driver.wake_.notify_all();
            }
        } release{*this, lock};
        while (!done.load()) io_.run_one();
    }
}

}  // namespace detail

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::build(std::size_t workers) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    try {
        return std::unique_ptr<Runtime>(new Runtime(workers));
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

Runtime::Runtime(std::size_t workers) : pool_work_(pool_.get_executor()), target_workers_(workers) {
    std::lock_guard lock(threads_mutex_);
    try {
        for (std::size_t i = 0; i < workers; ++i) start_thread();
    } catch (...) {
        stopping_ = true;
        unpark_.notify_all();
        pool_.stop();
        threads_mutex_.unlock();
        for (auto& thread : threads_) thread.join();
        threads_mutex_.lock();
        throw;
    }
}

Runtime::~Runtime() {
    VELKOR_ASSERT(tl_context == nullptr || tl_context->runtime != this,
                  "a runtime cannot be dropped from inside itself");
    std::size_t threads = 0;
    {
        std::lock_guard lock(threads_mutex_);
        stopping_ = true;
        threads = threads_.size();
    }
    // Every thread runs the worker loop, those blocking sections added included.
    if (auto log = logger_for(kLogTarget, spdlog::level::debug))
        log->debug("Runtime stopping: joining {} worker thread{}", threads, threads == 1 ? "" : "s");
    unpark_.notify_all();
    pool_work_.reset();
    pool_.stop();
    for (auto& thread : threads_) thread.join();
}

// Called with `threads_mutex_` held. The new thread starts holding a worker role.
void Runtime::start_thread() {
    active_.fetch_add(1);
    threads_.emplace_back([this] { worker_loop(); });
}

void Runtime::worker_loop() {
    detail::ThreadContext context{detail::ContextKind::worker, this};
    tl_context = &context;
    std::unique_lock lock(threads_mutex_);
    for (;;) {
        lock.unlock();
        bool stopped = false;
        for (;;) {
            if (pool_.run_one() == 0) {
                stopped = true;
                break;
            }
            if (retire_if_surplus()) break;
        }
        lock.lock();
        if (stopped) {
            active_.fetch_sub(1);
            return;
        }
        ++parked_;
        unpark_.wait(lock, [this] { return stopping_ || pending_ > 0; });
        --parked_;
        if (stopping_) return;
        --pending_;
        active_.fetch_add(1);
    }
}

bool Runtime::retire_if_surplus() {
    if (active_.load(std::memory_order_relaxed) <= target_workers_) return false;
    std::lock_guard lock(threads_mutex_);
    if (active_.load() <= target_workers_) return false;
    active_.fetch_sub(1);
    return true;
}

void Runtime::hand_over() {
    std::lock_guard lock(threads_mutex_);
    active_.fetch_sub(1);
    if (stopping_) return;
    if (parked_ > pending_) {
        ++pending_;
        unpark_.notify_one();
    } else {
        start_thread();
    }
}

void Runtime::take_back() { active_.fetch_add(1); }

std::expected<std::unique_ptr<CurrentThreadRuntime>, std::string> CurrentThreadRuntime::build() {
    try {
        return std::unique_ptr<CurrentThreadRuntime>(new CurrentThreadRuntime());
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

BlockingSection::BlockingSection() : saved_(tl_context) {
    if (saved_ == nullptr) return;
    switch (saved_->kind) {
        case detail::ContextKind::current_thread:
            zelora_base::stop(
                "can call blocking only when running on the multi-threaded runtime: a blocking section was "
                "entered inside a current-thread runtime");
        case detail::ContextKind::worker:
            saved_->runtime->hand_over();
            break;
        case detail::ContextKind::block_on:
            break;
    }
    tl_context = nullptr;
}

BlockingSection::~BlockingSection() {
    if (saved_ == nullptr) return;
    tl_context = saved_;
    if (saved_->kind == detail::ContextKind::worker) saved_->runtime->take_back();
}

bool in_runtime() { return tl_context != nullptr; }

void spawn(const Executor& executor, Task<void> task) {
    asio::co_spawn(executor, std::move(task), [](std::exception_ptr error) {
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const std::system_error& e) {
            if (e.code() == asio::error::operation_aborted) return;
            std::fprintf(stderr, "%s\n", e.what());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        } catch (...) {
        }
        zelora_base::stop("a spawned task ended with an exception");
    });
}

Task<bool> sleep_for(Duration duration) {
    asio::steady_timer timer(co_await this_executor, duration);
    asio::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
}

Sleeper real_sleeper() {
    return [](Duration duration) { return sleep_for(duration); };
}

Task<std::expected<std::optional<int>, SignalWaitError>> wait_for_signal(std::vector<int> signals,
                                                                         std::function<void()> listening) {
    const auto failed = [](std::string text) { return std::unexpected(SignalWaitError(std::move(text))); };
    const OneWait one;
    if (!one.only()) co_return failed("another wait for signals is under way");
    const auto& reader = signal_reader();
    if (!reader) co_return failed(reader.error());
    drain(*reader);
    HandledSignals handled;
    for (int signal : signals)
        if (auto added = handled.add(signal); !added) co_return failed(std::move(added.error()));
    if (handled.empty()) co_return std::unexpected(SignalWaitError(SignalsIgnored{}));

    // The waiting task reads a copy of the reading end, which it closes when done.
    const int copy = ::fcntl(*reader, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) co_return failed(std::system_category().message(errno));
    asio::posix::stream_descriptor pipe(co_await this_executor);
    asio::error_code ec;
    pipe.assign(copy, ec);
    if (ec) {
        ::close(copy);
        co_return failed(ec.message());
    }
    listening();
    unsigned char number = 0;
    co_await pipe.async_read_some(asio::buffer(&number, 1), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) co_return std::nullopt;
    if (ec) co_return failed(ec.message());
    // The first signal ends the wait; the run it stops ends on its own, so later ones must not
    // kill it.
    handled.ignore();
    co_return static_cast<int>(number);
}

}  // namespace velkor_runtime
