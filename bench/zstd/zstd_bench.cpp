// Decoding "base64+zstd" account data of the size a deposit reads (a deposit-addresses account of
// 3,304 bytes): the bare zstd step for a frame that states its content size (as nodes send it) and
// for one that does not, and the whole base64 and zstd decoding of the account record's data. Under
// valgrind --tool=callgrind, the inclusive cost of zstd_decompress over its calls gives the
// instructions of one decoding.

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <memory>
#include <vector>

#include "account-decoder-client-types/account_decoder_client_types.hpp"
#include "account-decoder-client-types/zstd.hpp"
#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"
#include "sdk/base64/base64.hpp"

namespace {

using namespace zelora_account_decoder_client_types;

// As long as a deposit-addresses account.
constexpr size_t kAccountLen = p_deposit_addresses::state::DepositAddresses::kSize;

// A few hundred patterned bytes, then zeros, as in a freshly written account.
std::vector<uint8_t> account_bytes() {
    std::vector<uint8_t> out(kAccountLen);
    for (size_t i = 0; i < 200; ++i) out[i] = static_cast<uint8_t>(i * 13 + 7);
    return out;
}

std::vector<uint8_t> frame_of(const std::vector<uint8_t>& content, bool state_size) {
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, state_size ? 1 : 0);
    std::vector<uint8_t> out(ZSTD_compressBound(content.size()));
    if (state_size) {
        out.resize(ZSTD_compress2(context.get(), out.data(), out.size(), content.data(), content.size()));
    } else {
        // A stream whose size is not known when it starts: the frame leaves the size out.
        ZSTD_inBuffer input{content.data(), content.size(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        ZSTD_compressStream2(context.get(), &output, &input, ZSTD_e_continue);
        ZSTD_compressStream2(context.get(), &output, &input, ZSTD_e_end);
        out.resize(output.pos);
    }
    return out;
}

void zstd_decompress_stated_size(benchmark::State& state) {
    const auto frame = frame_of(account_bytes(), true);
    for (auto _ : state) benchmark::DoNotOptimize(zstd_decompress(frame, kMaxDecompressedDataLen));
}
BENCHMARK(zstd_decompress_stated_size);

void zstd_decompress_no_stated_size(benchmark::State& state) {
    const auto frame = frame_of(account_bytes(), false);
    for (auto _ : state) benchmark::DoNotOptimize(zstd_decompress(frame, kMaxDecompressedDataLen));
}
BENCHMARK(zstd_decompress_no_stated_size);

void account_data_decode_base64_zstd(benchmark::State& state) {
    const UiAccountData data{UiAccountData::Binary{zelora_base64::encode(frame_of(account_bytes(), true)),
                                                   UiAccountEncoding::Base64Zstd}};
    for (auto _ : state) benchmark::DoNotOptimize(data.decode());
}
BENCHMARK(account_data_decode_base64_zstd);

}  // namespace

BENCHMARK_MAIN();
