// The secret masking on texts that repeat a registered secret (a node's error that echoes the
// URL's path): the registry's whole-text mask, whose time grows with the text, and the output
// guard, which reads only the ends its cut keeps. The argument is the text's size in MiB.

#include <benchmark/benchmark.h>

#include <string>

#include "tools/velkor/base/secrets.hpp"
#include "tools/velkor/base/text.hpp"

namespace {

constexpr std::string_view kPath = "/v2/KEYa1b2c3d4";

std::string repeated(size_t mebibytes) {
    std::string out;
    out.reserve(mebibytes << 20);
    while (out.size() + kPath.size() <= mebibytes << 20) out += kPath;
    return out;
}

// The secrets of "http://usr9Q:PW7x9kq2@host/v2/KEYa1b2c3d4?api-key=qv8Z7Y6X5".
const velkor::SecretRegistry& registry() {
    static velkor::SecretRegistry secrets;
    static const bool added = [] {
        for (const char* part : {"usr9Q:PW7x9kq2", "PW7x9kq2", "/v2/KEYa1b2c3d4", "KEYa1b2c3d4",
                                 "api-key=qv8Z7Y6X5", "qv8Z7Y6X5"})
            secrets.add(part);
        return true;
    }();
    (void)added;
    return secrets;
}

void BM_mask_whole_text(benchmark::State& state) {
    const std::string text = repeated(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(registry().mask(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_mask_whole_text)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_guard_text(benchmark::State& state) {
    const std::string text = repeated(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velkor::guard_text(text, registry()));
}
BENCHMARK(BM_guard_text)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
