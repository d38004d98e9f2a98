#pragma once
// Test-only set-up for the simulator's tests (GoogleTest): two fake nodes (Zelora and Solana) with
// answers for the calls every flow makes, key-pair files in a fresh folder, the minter-authority
// setting, a recording time seam, captured log lines and a multi-threaded runtime to run the flows
// on (the blocking Zelora client needs one).

#include <gtest/gtest.h>
#include <sodium.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/p-zelora/programs/p-deposit-addresses/state.hpp"
#include "runtime/runtime.hpp"
#include "sdk/base58/base58.hpp"
#include "sdk/base64/base64.hpp"
#include "sdk/signature/signature.hpp"
#include "tests/localnet/fake-node/fake_node.hpp"
#include "tests/localnet/fake-node/testing.hpp"
#include "tools/velkor/base/config.hpp"
#include "tools/velkor/base/stats.hpp"
#include "tools/velkor/flows/context.hpp"
#include "tools/velkor/flows/time.hpp"
#include "tools/velkor/testing/process_testing.hpp"
#include "tools/velkor/testing/rules_testing.hpp"

namespace velkor::testing {

using velkor_fake_node::FakeNode;
using velkor_fake_node::Reply;
using velkor_fake_node::Request;

//! A time seam that records every pause and returns at once; both clocks advance by the pauses.
//! Its coin falls as `set_toss` says (false until then), and it counts the tosses.
class RecordingTime final : public Time {
  public:
    enum class Kind { Blocking, Timer };
    struct Pause {
        Kind kind;
        Duration duration;
        bool operator==(const Pause&) const = default;
    };

    void sleep_blocking(Duration duration) override { record({Kind::Blocking, duration}); }
    velkor_runtime::Task<bool> sleep(Duration duration) override {
        record({Kind::Timer, duration});
        std::function<velkor_runtime::Task<bool>(Duration)> hook;
        {
            std::lock_guard lock(mutex_);
            hook = timer_hook_;
        }
        if (hook) co_return co_await hook(duration);
        co_return true;
    }
    std::chrono::steady_clock::time_point now_monotonic() override {
        std::lock_guard lock(mutex_);
        return std::chrono::steady_clock::time_point{} + std::chrono::hours(1) + elapsed_;
    }
    std::chrono::system_clock::time_point now_system() override {
        std::lock_guard lock(mutex_);
        return std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 20000) +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
    }
    bool toss() override {
        std::lock_guard lock(mutex_);
        ++tosses_;
        return toss_;
    }

    //! What every later toss gives.
    void set_toss(bool value) {
        std::lock_guard lock(mutex_);
        toss_ = value;
    }
    size_t tosses() const {
        std::lock_guard lock(mutex_);
        return tosses_;
    }

    //! Timer pauses run `hook` instead of returning at once: for example a wait that only a
    //! cancellation ends, bounded in turns of the runtime rather than in time so that a cancellation
    //! that never comes fails the test instead of hanging it (the loop tests' `until_cancelled`).
    void on_timer(std::function<velkor_runtime::Task<bool>(Duration)> hook) {
        std::lock_guard lock(mutex_);
        timer_hook_ = std::move(hook);
    }

    std::vector<Pause> pauses() const {
        std::lock_guard lock(mutex_);
        return pauses_;
    }
    //! The pauses of one kind and length.
    size_t count(Kind kind, Duration duration) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const Pause& p : pauses_) n += p == Pause{kind, duration};
        return n;
    }
    //! Forgets the pauses and the tosses.
    void clear() {
        std::lock_guard lock(mutex_);
        pauses_.clear();
        tosses_ = 0;
    }

  private:
    void record(Pause pause) {
        std::lock_guard lock(mutex_);
        pauses_.push_back(pause);
        elapsed_ += pause.duration;
    }

    mutable std::mutex mutex_;
    std::vector<Pause> pauses_;
    Duration elapsed_{0};
    std::function<velkor_runtime::Task<bool>(Duration)> timer_hook_;
    bool toss_ = false;
    size_t tosses_ = 0;
};

//! Readable failure output for a recorded pause.
inline void PrintTo(const RecordingTime::Pause& pause, std::ostream* out) {
    *out << (pause.kind == RecordingTime::Kind::Blocking ? "Blocking " : "Timer ") << pause.duration.count()
         << "ns";
}

//! One captured log event: its level and message.
struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

//! Readable failure output for a captured log line.
inline void PrintTo(const LogLine& line, std::ostream* out) {
    const auto level = spdlog::level::to_string_view(line.level);
    *out << std::string(level.data(), level.size()) << " \"" << line.text << "\"";
}

//! Makes the process-wide logger one that keeps every event (at every level) for the test.
class LogCapture {
  public:
    LogCapture() : sink_(std::make_shared<Sink>()) {
        auto logger = std::make_shared<spdlog::logger>("velkor-test", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }

    std::vector<LogLine> lines() const { return sink_->lines(); }
    //! The messages alone, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const LogLine& line : lines()) out.push_back(line.text);
        return out;
    }
    //! The events at `level` and above (the flows' own lines; the clients trace below INFO).
    std::vector<LogLine> lines_from_level(spdlog::level::level_enum level) const {
        std::vector<LogLine> out;
        for (LogLine& line : lines())
            if (line.level >= level) out.push_back(std::move(line));
        return out;
    }
    //! The messages of the events at `level` and above, in order.
    std::vector<std::string> texts_from_level(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (LogLine& line : lines_from_level(level)) out.push_back(std::move(line.text));
        return out;
    }
    //! True when some event has exactly this level and text.
    bool has(spdlog::level::level_enum level, const std::string& text) const {
        for (const LogLine& line : lines())
            if (line.level == level && line.text == text) return true;
        return false;
    }
    void clear() { sink_->clear(); }

  private:
    class Sink final : public spdlog::sinks::base_sink<std::mutex> {
      public:
        std::vector<LogLine> lines() {
            std::lock_guard lock(this->mutex_);
            return lines_;
        }
        void clear() {
            std::lock_guard lock(this->mutex_);
            lines_.clear();
        }

      protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}

      private:
        std::vector<LogLine> lines_;
    };

    std::shared_ptr<Sink> sink_;
};

//! An address the flows derive for the test keys, by its name in tests/data/velkor_pda.json (made
//! apart from our code by tests/generators/velkor_pda.mjs).
inline std::string known_address(const std::string& name) {
    static const nlohmann::json addresses = [] {
        std::ifstream in(VELKOR_TEST_DATA_DIR "/velkor_pda.json");
        return nlohmann::json::parse(in);
    }();
    return addresses.at(name).get<std::string>();
}

//! Deposit-addresses account data: `size` bytes of 0xAB, kind byte `kind` and, where the data
//! reaches that far, `solana_address` in its field.
inline std::vector<uint8_t> deposit_addresses_data(
    const zelora_pubkey::Pubkey& solana_address,
    size_t size = p_deposit_addresses::state::DepositAddresses::kSize,
    uint8_t kind = p_deposit_addresses::state::DepositAddresses::kKind) {
    using Layout = p_deposit_addresses::state::DepositAddresses;
    std::vector<uint8_t> data(size, 0xAB);
    if (size > Layout::kKindOffset) data[Layout::kKindOffset] = kind;
    if (size >= Layout::kSolanaDepositAddressOffset + Layout::kSolanaDepositAddressSize)
        std::ranges::copy(solana_address.as_bytes(), data.begin() + Layout::kSolanaDepositAddressOffset);
    return data;
}

//! The JSON text of a reply's {"context":{"slot":1},"value":<value>}.
inline std::string envelope(const std::string& value) {
    return R"({"context":{"slot":1,"apiVersion":"2.1.6"},"value":)" + value + "}";
}

//! The text with its first `placeholder` (such as "{path}") replaced by `value`.
inline std::string fill_in(std::string text, std::string_view placeholder, std::string_view value) {
    if (const size_t at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

//! Parameter `index` of a request (a transaction or a send configuration, for example), or null.
inline nlohmann::json request_param(const Request& request, size_t index) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("params") || !body["params"].is_array() ||
        body["params"].size() <= index)
        return nullptr;
    return body["params"][index];
}

//! The first signature of the transaction a sendTransaction request carries (base64 wire form):
//! `typed` for Zelora's typed signatures (0x41 length, then the type byte), else Solana's.
inline std::optional<zelora_signature::Signature> first_signature(const Request& request, bool typed) {
    const auto param = request_param(request, 0);
    if (!param.is_string()) return std::nullopt;
    const auto wire = zelora_base64::decode(param.get<std::string>());
    const size_t offset = typed ? 3 : 1;
    if (!wire || wire->size() < offset + 64) return std::nullopt;
    std::array<uint8_t, 64> bytes{};
    std::copy_n(wire->begin() + static_cast<std::ptrdiff_t>(offset), 64, bytes.begin());
    return zelora_signature::Signature(bytes);
}

//! A sendTransaction answer that names the transaction's own first signature.
inline std::function<Reply(const Request&)> echo_signature(bool typed) {
    return [typed](const Request& request) {
        const auto signature = first_signature(request, typed);
        if (!signature) return Reply::error(R"({"code":-32602,"message":"invalid transaction"})");
        return Reply::result("\"" + signature->display() + "\"");
    };
}

inline const std::string kZeloraBlockhash = "4uQeVj5tqViQh7yWWGStvkEG1Zmhx6uasJtWCJziofM";
inline const std::string kSolanaBlockhash = "EkSnNWid2cvwEVnVx9aBqawnmiCNiDgp3gUdkDPTKN1N";

// A simulator test: fake Zelora and Solana nodes that answer health, epoch, balance, blockhash,
// send and status calls with success; key-pair files for the Solana payer (fill 1), the Zelora
// payer (fill 2) and the faucet (fill 3); the minter authority (fill 4) in MINTER_AUTHORITY_KEYPAIR;
// a `Config` pointing at both nodes with the option defaults; recorded pauses and captured logs.
class SimTest : public ::testing::Test {
  protected:
    SimTest() {
        velkor_fake_node::clear_proxy_variables();
        const auto minter = keypair_bytes(4);
        setenv("MINTER_AUTHORITY_KEYPAIR", zelora_base58::encode(minter).c_str(), 1);

        config_.zelora_rpc_url = zelora_.url();
        config_.solana_rpc_url = solana_.url();
        config_.solana_bank_program_id = "A7QUhmahHkSqQxEA7vDxaBYJVxjpZsj3dvRMyjbyt3s9";
        config_.deposits_per_cycle = 1;
        config_.cycle_interval_secs = 30;
        config_.max_cycles = 0;
        config_.deposit_amount = 1'000'000;
        config_.solana_keypair = dir_.write("solana.json", keypair_json(keypair_bytes(1)));
        config_.zelora_keypair = dir_.write("zelora.json", keypair_json(keypair_bytes(2)));
        faucet_path_ = dir_.write("faucet.json", keypair_json(keypair_bytes(3)));

        for (FakeNode* node : {&zelora_, &solana_}) {
            node->reply("getHealth", Reply::result(R"("ok")"));
            node->reply("getBalance", Reply::result(envelope("5000000000")));
            node->reply(
                "getSignatureStatuses",
                Reply::result(envelope(
                    R"([{"slot":1,"confirmations":null,"status":{"Ok":null},"err":null,"confirmationStatus":"finalized"}])")));
        }
        zelora_.reply(
            "getEpochInfo",
            Reply::result(
                R"({"epoch":7,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200})"));
        zelora_.reply("getLatestBlockhash", Reply::result(envelope(R"({"blockhash":")" + kZeloraBlockhash +
                                                                   R"(","lastValidBlockHeight":300})")));
        solana_.reply("getLatestBlockhash", Reply::result(envelope(R"({"blockhash":")" + kSolanaBlockhash +
                                                                   R"(","lastValidBlockHeight":300})")));
        solana_.reply("isBlockhashValid", Reply::result(envelope("true")));
        zelora_.respond("sendTransaction", echo_signature(true));
        solana_.respond("sendTransaction", echo_signature(false));
    }

    //! Runs `task` to its end on the multi-threaded runtime (on the thread blocking on it).
    template <class T>
    T run(velkor_runtime::Task<T> task) {
        return runtime_->block_on(std::move(task));
    }

    //! The context over the fake nodes with the recording time seam.
    [[nodiscard]] Result<std::unique_ptr<SimContext>> make_context() {
        return run(SimContext::create(config_, stats_, SimContext::Options{time_}));
    }
    std::unique_ptr<SimContext> context() {
        auto made = make_context();
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message());
        logs_.clear();
        return made ? std::move(*made) : nullptr;
    }

    //! The requests of `method` that `node` received.
    static std::vector<Request> requests(const FakeNode& node, const std::string& method) {
        std::vector<Request> out;
        for (Request& r : node.requests())
            if (r.method == method) out.push_back(std::move(r));
        return out;
    }

    FakeNode zelora_;
    FakeNode solana_;
    std::unique_ptr<velkor_runtime::Runtime> runtime_ = velkor_runtime::Runtime::build(2).value();
    std::shared_ptr<RecordingTime> time_ = std::make_shared<RecordingTime>();
    std::shared_ptr<SimStats> stats_ = std::make_shared<SimStats>();
    LogCapture logs_;
    TempDir dir_;
    Config config_;
    std::string faucet_path_;
};

}  // namespace velkor::testing
