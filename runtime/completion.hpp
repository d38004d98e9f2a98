#pragma once
// A completion handler kept while its operation goes on elsewhere (on another thread, in an event
// loop), then resumed on the handler's own executor. The kept handler holds work on that executor,
// so that its runtime does not run out of work meanwhile; its cancellation slot is cleared where the
// handler runs, in the context that emits on it.

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/defer.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <memory>
#include <utility>

namespace velkor_runtime {

//! How a kept handler is queued on its executor.
enum class Resume {
    post,   //!< as new work, which any worker of the executor may pick up
    defer,  //!< as a continuation: on a worker of the executor, the calling thread right after its
            //!< current handler
};

//! A kept handler taking `Args...`, whatever its type.
template <class... Args>
struct Completion {
    virtual ~Completion() = default;
    //! Queues the handler on its own executor with `args`; called once.
    virtual void complete(Args... args) = 0;
};

template <Resume kHow, class Handler, class... Args>
class HandlerCompletion final : public Completion<Args...> {
  public:
    //! Keeps `handler`, holding work on its executor until `complete`.
    explicit HandlerCompletion(Handler handler)
        : handler_(std::move(handler)), work_(asio::get_associated_executor(handler_)) {}

    void complete(Args... args) override {
        auto executor = work_.get_executor();
        auto slot = asio::get_associated_cancellation_slot(handler_);
        auto resume = [h = std::move(handler_), slot, ... a = std::move(args)]() mutable {
            if (slot.is_connected()) slot.clear();
            std::move(h)(std::move(a)...);
        };
        if constexpr (kHow == Resume::defer) {
            asio::defer(executor, std::move(resume));
        } else {
            asio::post(executor, std::move(resume));
        }
        work_.reset();
    }

  private:
    Handler handler_;
    asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
};

//! `handler` kept until its completion, which takes `Args...`.
template <Resume kHow, class... Args, class Handler>
[[nodiscard]] std::unique_ptr<Completion<Args...>> keep_handler(Handler handler) {
    return std::make_unique<HandlerCompletion<kHow, Handler, Args...>>(std::move(handler));
}

}  // namespace velkor_runtime
