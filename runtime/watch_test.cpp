#include "runtime/watch.hpp"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "runtime/runtime.hpp"

namespace velkor_runtime {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<CurrentThreadRuntime> make_runtime() { return std::move(*CurrentThreadRuntime::build()); }

// Starts `thread` running `act` once the calling task waits: the start goes to the back of the
// task's own executor, which has one thread, so it runs only when the task has suspended in the
// wait it goes on to.
Task<void> start_once_waiting(std::thread& thread, std::function<void()> act) {
    asio::post(co_await this_executor, [&thread, act = std::move(act)] { thread = std::thread(act); });
}

TEST(Watch, borrow_reads_the_latest_value) {
    auto [tx, rx] = watch_channel(false);
    EXPECT_FALSE(rx.borrow());
    tx.send(true);
    EXPECT_TRUE(rx.borrow());
}

TEST(Watch, changed_returns_at_once_for_an_unseen_value_and_marks_it_seen) {
    auto runtime = make_runtime();
    auto [tx, rx] = watch_channel(0);
    tx.send(1);
    tx.send(2);
    runtime->block_on(co_invoke([&]() -> Task<void> {
        EXPECT_TRUE(co_await rx.changed());
        // The values in between are skipped; the newest one is seen.
        EXPECT_EQ(rx.borrow(), 2);
        auto outcome = co_await race(rx.changed(), sleep_for(5ms));
        EXPECT_EQ(outcome.index(), 1u);
    }));
}

TEST(Watch, a_send_from_another_thread_wakes_the_receiver) {
    auto runtime = make_runtime();
    auto [tx, rx] = watch_channel(false);
    std::thread sender;
    const bool changed = runtime->block_on(co_invoke([&]() -> Task<bool> {
        co_await start_once_waiting(sender, [&tx] { tx.send(true); });
        co_return co_await rx.changed();
    }));
    sender.join();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(rx.borrow());
}

TEST(Watch, every_receiver_is_woken) {
    auto pool = std::move(*Runtime::build(2));
    auto [tx, rx] = watch_channel(0);
    auto second = tx.subscribe();
    std::thread sender;
    const auto both = pool->block_on(co_invoke([&]() -> Task<int> {
        // Both receivers wait when the value comes: the second on a task of this thread, which
        // starts before the sender does.
        auto [second_done, second_ended] = watch_channel(false);
        spawn(co_await this_executor,
              co_invoke([&]() -> Task<void> { second_done.send(co_await second.changed()); }));
        co_await start_once_waiting(sender, [&tx] { tx.send(5); });
        const bool a = co_await rx.changed();
        const bool b = co_await second_ended.changed() && second_ended.borrow();
        co_return (a && b) ? rx.borrow() + second.borrow() : -1;
    }));
    sender.join();
    EXPECT_EQ(both, 10);
}

TEST(Watch, dropping_the_sender_ends_the_wait_with_false) {
    auto runtime = make_runtime();
    auto channel = watch_channel(false);
    auto rx = channel.second;
    std::optional<WatchSender<bool>> tx(std::move(channel.first));
    std::thread dropper;
    const bool changed = runtime->block_on(co_invoke([&]() -> Task<bool> {
        co_await start_once_waiting(dropper, [&tx] { tx.reset(); });
        co_return co_await rx.changed();
    }));
    dropper.join();
    EXPECT_FALSE(changed);
}

TEST(Watch, a_value_sent_before_the_sender_dropped_is_still_seen) {
    auto runtime = make_runtime();
    auto channel = watch_channel(false);
    auto rx = channel.second;
    {
        WatchSender<bool> tx(std::move(channel.first));
        tx.send(true);
    }
    EXPECT_TRUE(runtime->block_on(rx.changed()));
    EXPECT_TRUE(rx.borrow());
    EXPECT_FALSE(runtime->block_on(rx.changed()));
}

TEST(Watch, a_cloned_sender_keeps_the_channel_open_until_the_last_one_goes) {
    auto runtime = make_runtime();
    auto channel = watch_channel(false);
    auto rx = channel.second;
    std::optional<WatchSender<bool>> first(std::move(channel.first));
    std::optional<WatchSender<bool>> second(first->clone());
    first.reset();
    // Still open: a wait that nothing ends loses against a short timer.
    const auto open = runtime->block_on(co_invoke(
        [&]() -> Task<size_t> { co_return (co_await race(rx.changed(), sleep_for(5ms))).index(); }));
    EXPECT_EQ(open, 1u);
    // The clone sends on the same channel.
    second->send(true);
    EXPECT_TRUE(runtime->block_on(rx.changed()));
    EXPECT_TRUE(rx.borrow());
    second.reset();
    EXPECT_FALSE(runtime->block_on(rx.changed()));
}

TEST(Watch, a_clone_that_goes_first_leaves_the_original_sending) {
    auto runtime = make_runtime();
    auto [tx, rx] = watch_channel(0);
    { auto clone = tx.clone(); }
    tx.send(4);
    EXPECT_TRUE(runtime->block_on(rx.changed()));
    EXPECT_EQ(rx.borrow(), 4);
}

TEST(Watch, a_cancelled_wait_leaves_the_channel_usable) {
    auto runtime = make_runtime();
    auto [tx, rx] = watch_channel(0);
    runtime->block_on(co_invoke([&]() -> Task<void> {
        auto first = co_await race(rx.changed(), sleep_for(2ms));
        EXPECT_EQ(first.index(), 1u);
        tx.send(3);
        EXPECT_TRUE(co_await rx.changed());
        EXPECT_EQ(rx.borrow(), 3);
    }));
}

}  // namespace
}  // namespace velkor_runtime
