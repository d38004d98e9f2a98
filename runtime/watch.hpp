#pragma once
// A single-value watch channel: senders replace the value, any number of receivers read the latest
// value and wait for the next change. Receivers only ever see the newest value; values sent in
// between are skipped. The channel closes when its last sender goes.

#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/task.hpp"
#include "runtime/waiters.hpp"

namespace velkor_runtime {

namespace detail {

template <class T>
struct WatchState : WaiterList {
    explicit WatchState(T initial) : value(std::move(initial)) {}
    T value;
    uint64_t version = 0;
    size_t senders = 1;
    bool closed = false;
};

}  // namespace detail

template <class T>
class WatchReceiver {
  public:
    //! A copy of the current value, taken under the channel's short lock; does not mark it seen.
    T borrow() const {
        std::lock_guard lock(state_->mutex());
        return state_->value;
    }

    //! Waits for a value this receiver has not seen yet and marks it seen: true. False when the
    //! sender is gone with nothing new, or when the wait is cancelled.
    Task<bool> changed() {
        for (;;) {
            const detail::Wake wake = co_await state_->async_wait(
                [this]() -> std::optional<detail::Wake> {
                    if (state_->version != seen_) return detail::Wake::notified;
                    if (state_->closed) return detail::Wake::closed;
                    return std::nullopt;
                },
                asio::use_awaitable);
            if (wake == detail::Wake::cancelled) co_return false;
            std::lock_guard lock(state_->mutex());
            if (state_->version != seen_) {
                seen_ = state_->version;
                co_return true;
            }
            if (state_->closed) co_return false;
        }
    }

  private:
    template <class U>
    friend class WatchSender;

    WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, uint64_t seen)
        : state_(std::move(state)), seen_(seen) {}

    std::shared_ptr<detail::WatchState<T>> state_;
    uint64_t seen_;
};

template <class T>
class WatchSender {
  public:
    explicit WatchSender(T initial) : state_(std::make_shared<detail::WatchState<T>>(std::move(initial))) {}
    WatchSender(WatchSender&&) noexcept = default;
    WatchSender& operator=(WatchSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    WatchSender(const WatchSender&) = delete;
    WatchSender& operator=(const WatchSender&) = delete;
    //! The last sender to go closes the channel: waiting receivers wake with false.
    ~WatchSender() { close(); }

    //! A second sender of the same channel, which keeps it open as long as it lives.
    WatchSender clone() const {
        std::lock_guard lock(state_->mutex());
        ++state_->senders;
        return WatchSender(state_);
    }

    //! Replaces the value and wakes every waiting receiver.
    void send(T value) {
        {
            std::lock_guard lock(state_->mutex());
            state_->value = std::move(value);
            ++state_->version;
        }
        state_->wake_all(detail::Wake::notified);
    }

    //! A receiver that has seen the current value.
    WatchReceiver<T> subscribe() const {
        std::lock_guard lock(state_->mutex());
        return WatchReceiver<T>(state_, state_->version);
    }

  private:
    explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex());
            if (--state_->senders > 0) return;
            state_->closed = true;
        }
        state_->wake_all(detail::Wake::closed);
    }

    std::shared_ptr<detail::WatchState<T>> state_;
};

//! A channel holding `initial`, with its first receiver.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch_channel(T initial) {
    WatchSender<T> sender(std::move(initial));
    WatchReceiver<T> receiver = sender.subscribe();
    return {std::move(sender), std::move(receiver)};
}

}  // namespace velkor_runtime
