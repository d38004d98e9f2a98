#pragma once
// Suspended coroutines waiting on a condition that another thread may fulfil (a watch channel's new
// value). Each waiter is resumed on its own executor; a waiter whose operation is cancelled is
// resumed at once with `Wake::cancelled`.

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_type.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "runtime/completion.hpp"

namespace velkor_runtime::detail {

enum class Wake { notified, closed, cancelled };

class WaiterList : public std::enable_shared_from_this<WaiterList> {
  public:
    virtual ~WaiterList() = default;

    //! Guards the owner's state together with the list.
    std::mutex& mutex() { return mutex_; }

    //! Completes with `ready()` when it (called under the lock) names a reason, else suspends until
    //! `wake_all` or cancellation.
    template <class Ready, class Token>
    auto async_wait(Ready ready, Token&& token) {
        return asio::async_initiate<Token, void(Wake)>(
            [self = shared_from_this(), ready = std::move(ready)](auto handler) mutable {
                using Handler = decltype(handler);
                std::unique_lock lock(self->mutex_);
                if (std::optional<Wake> now = ready()) {
                    lock.unlock();
                    Waiter<Handler>(std::move(handler)).complete(*now);
                    return;
                }
                const uint64_t id = self->next_id_++;
                auto slot = asio::get_associated_cancellation_slot(handler);
                if (slot.is_connected()) {
                    slot.assign([weak = std::weak_ptr<WaiterList>(self), id](asio::cancellation_type type) {
                        if (type == asio::cancellation_type::none) return;
                        if (auto list = weak.lock()) list->cancel(id);
                    });
                }
                self->waiters_.emplace(id, std::make_unique<Waiter<Handler>>(std::move(handler)));
            },
            token);
    }

    //! Resumes every waiter with `reason`. The caller must not hold the mutex.
    void wake_all(Wake reason) {
        std::unordered_map<uint64_t, std::unique_ptr<WaiterBase>> woken;
        {
            std::lock_guard lock(mutex_);
            woken.swap(waiters_);
        }
        for (auto& [id, waiter] : woken) waiter->complete(reason);
    }

  private:
    using WaiterBase = Completion<Wake>;
    // Posted, not deferred: one wake may resume many waiters, and a post wakes idle workers for them.
    template <class Handler>
    using Waiter = HandlerCompletion<Resume::post, Handler, Wake>;

    void cancel(uint64_t id) {
        std::unique_ptr<WaiterBase> waiter;
        {
            std::lock_guard lock(mutex_);
            auto it = waiters_.find(id);
            if (it == waiters_.end()) return;
            waiter = std::move(it->second);
            waiters_.erase(it);
        }
        waiter->complete(Wake::cancelled);
    }

    std::mutex mutex_;
    uint64_t next_id_ = 0;
    std::unordered_map<uint64_t, std::unique_ptr<WaiterBase>> waiters_;
};

}  // namespace velkor_runtime::detail
