// Round trips of a getBalance POST over loopback: the transport (libcurl multi on the runtime's
// event loop) against a plain libcurl easy-handle loop with connection reuse, the practical limit,
// measured in the same run against the same local server. One caller, then 8 concurrent callers.
//
// Counters: rps (round trips per second) and p50_us (median latency of one round trip). The
// eight-caller transport runs on a multi-threaded runtime of 1 and of 8 workers (the argument).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "http-client/client.hpp"
#include "tests/localnet/fake-node/fake_node.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velkor_runtime::Task;

constexpr int kCallers = 8;
constexpr int kCallsPerCaller = 50;

const std::string kBody =
    R"({"jsonrpc":"2.0","id":1,"method":"getBalance","params":["83astBRguLMdt2h5U1Tpdq5tjFoJ6noeGwaY3mDLVcri",{"commitment":"confirmed"}]})";

velkor_fake_node::FakeNode& server() {
    static velkor_fake_node::FakeNode node = [] {
        unsetenv("http_proxy");
        unsetenv("all_proxy");
        return velkor_fake_node::FakeNode(4);
    }();
    static const bool configured = [] {
        node.set_recording(false);
        node.reply_all(velkor_fake_node::Reply::raw(
                           200, R"({"jsonrpc":"2.0","result":{"context":{"slot":1},"value":0},"id":1})")
                           .with_header("Content-Type", "application/json"));
        return true;
    }();
    (void)configured;
    return node;
}

class Latencies {
  public:
    void add(Clock::duration d) {
        std::lock_guard lock(mutex_);
        samples_.push_back(d);
    }
    void report(benchmark::State& state, int64_t round_trips) {
        std::lock_guard lock(mutex_);
        std::nth_element(samples_.begin(), samples_.begin() + samples_.size() / 2, samples_.end());
        const auto median = samples_.empty() ? Clock::duration{} : samples_[samples_.size() / 2];
        state.counters["p50_us"] = std::chrono::duration<double, std::micro>(median).count();
        state.counters["rps"] =
            benchmark::Counter(static_cast<double>(round_trips), benchmark::Counter::kIsRate);
    }

  private:
    std::mutex mutex_;
    std::vector<Clock::duration> samples_;
};

// Plain libcurl: one reused easy handle per caller thread.
CURL* plain_handle(curl_slist* headers, std::string* sink) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, server().url().c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
            static_cast<std::string*>(u)->append(d, s * n);
            return s * n;
        });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, sink);
    return easy;
}

curl_slist* plain_headers() {
    curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
    headers = curl_slist_append(headers, "solana-client: velkor/2.1.6");
    return curl_slist_append(headers, "Expect:");
}

void BM_PlainCurl_OneCaller(benchmark::State& state) {
    curl_slist* headers = plain_headers();
    std::string sink;
    CURL* easy = plain_handle(headers, &sink);
    Latencies latencies;
    int64_t round_trips = 0;
    for (auto _ : state) {
        sink.clear();
        const auto started = Clock::now();
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
        latencies.add(Clock::now() - started);
        ++round_trips;
    }
    latencies.report(state, round_trips);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}

void BM_Transport_OneCaller(benchmark::State& state) {
    // As the blocking client calls it: one block-on of a private current-thread runtime per call.
    auto runtime = std::move(*velkor_runtime::CurrentThreadRuntime::build());
    velkor_http::ClientOptions options;
    options.default_headers = {{"solana-client", "velkor/2.1.6"}};
    auto client = std::move(*velkor_http::Client::build(runtime->executor(), options));
    Latencies latencies;
    int64_t round_trips = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto response =
            runtime->block_on(client.post(server().url(), kBody, {{"content-type", "application/json"}}));
        if (!response) state.SkipWithError("transfer failed");
        latencies.add(Clock::now() - started);
        ++round_trips;
    }
    latencies.report(state, round_trips);
}

void BM_PlainCurl_EightCallers(benchmark::State& state) {
    curl_slist* headers = plain_headers();
    std::vector<std::string> sinks(kCallers);
    std::vector<CURL*> handles;
    for (int i = 0; i < kCallers; ++i) handles.push_back(plain_handle(headers, &sinks[i]));
    Latencies latencies;
    int64_t round_trips = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kCallers; ++i) {
            threads.emplace_back([&, i] {
                for (int call = 0; call < kCallsPerCaller; ++call) {
                    sinks[i].clear();
                    const auto started = Clock::now();
                    curl_easy_perform(handles[i]);
                    latencies.add(Clock::now() - started);
                }
            });
        }
        for (auto& t : threads) t.join();
        round_trips += kCallers * kCallsPerCaller;
    }
    latencies.report(state, round_trips);
    for (CURL* easy : handles) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}

Task<void> caller(velkor_http::Client& client, Latencies& latencies, std::latch& done) {
    for (int call = 0; call < kCallsPerCaller; ++call) {
        std::vector<velkor_http::Header> headers{velkor_http::Header{"content-type", "application/json"}};
        const auto started = Clock::now();
        auto response = co_await client.post(server().url(), kBody, std::move(headers));
        latencies.add(Clock::now() - started);
        (void)response;
    }
    done.count_down();
}

void BM_Transport_EightCallers(benchmark::State& state) {
    auto runtime = std::move(*velkor_runtime::Runtime::build(static_cast<std::size_t>(state.range(0))));
    velkor_http::ClientOptions options;
    options.default_headers = {{"solana-client", "velkor/2.1.6"}};
    auto client = std::move(*velkor_http::Client::build(runtime->executor(), options));
    Latencies latencies;
    int64_t round_trips = 0;
    for (auto _ : state) {
        std::latch done(kCallers);
        for (int i = 0; i < kCallers; ++i)
            velkor_runtime::spawn(runtime->executor(), caller(client, latencies, done));
        done.wait();
        round_trips += kCallers * kCallsPerCaller;
    }
    latencies.report(state, round_trips);
}

BENCHMARK(BM_PlainCurl_OneCaller)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Transport_OneCaller)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainCurl_EightCallers)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Transport_EightCallers)->UseRealTime()->MinTime(2.0)->Arg(1)->Arg(8);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
