/*
 * Supplies the real clocks, pauses and coin toss behind the Time interface, and turns a Time's
 * timer sleep into the clients' pause hook. The lambda captures the Time by pointer, so it has to
 * outlive every client given the hook.
 */
#include "tools/velkor/flows/time.hpp"

#include <random>
#include <thread>

namespace velkor {

velkor_runtime::Sleeper Time::sleeper() {
    return [this](Duration duration) { return sleep(duration); };
}

namespace {

class RealTime final : public Time {
  public:
    // Blocks the whole calling thread; the runtime's timer is not involved.
    void sleep_blocking(Duration duration) override { std::this_thread::sleep_for(duration); }
    velkor_runtime::Task<bool> sleep(Duration duration) override {
        return velkor_runtime::sleep_for(duration);
    }
    std::chrono::steady_clock::time_point now_monotonic() override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point now_system() override { return std::chrono::system_clock::now(); }
    bool toss() override {
        // One generator per thread, seeded once from random_device, so concurrent tosses never
        // share generator state.
        thread_local std::mt19937 generator{std::random_device{}()};
        // Only the lowest bit of each draw decides the toss.
        return (generator() & 1) != 0;
    }
};

}  // namespace

std::shared_ptr<Time> real_time() { return std::make_shared<RealTime>(); }

}  // namespace velkor
