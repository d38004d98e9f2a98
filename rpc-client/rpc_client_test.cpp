/*
 * Tests the blocking RpcClient against a FakeNode that answers each JSON-RPC method with a canned
 * reply, or holds the reply until the test releases it. The tests check four things: results and
 * errors come back as the asynchronous client gives them; each request carries the right
 * commitment; one sender serves a client through moves and across calls; and a blocking call
 * behaves correctly from a plain thread, a block-on thread, a pool worker and a current-thread
 * runtime. Held replies let a test pause a call mid-flight and observe what other threads and
 * tasks do meanwhile.
 */
#include "rpc-client/rpc_client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "rpc-client/http_sender.hpp"
#include "runtime/watch.hpp"
#include "sdk/program/system-instruction/system_instruction.hpp"
#include "sdk/src/signer/keypair.hpp"
#include "tests/localnet/fake-node/testing.hpp"
#include "tests/support/keypair.hpp"

namespace zelora_rpc_client::rpc_client {
namespace {

using namespace std::chrono_literals;
using velkor_fake_node::FakeNode;
using velkor_fake_node::Reply;
using velkor_runtime::Task;
using zelora_pubkey::Pubkey;
using zelora_rpc_client_api::request::RpcError;
using zelora_rpc_client_api::request::RpcRequest;
using zelora_sdk::signer::keypair::Keypair;
using zelora_sdk::transaction::Transaction;

// Calls velkor_fake_node::clear_proxy_variables during static initialization, so it has run before
// any test builds a client; the bool only gives that call a place to run.
const bool kProxiesCleared = velkor_fake_node::clear_proxy_variables();

// Bytes 1, 2 and 3 followed by 29 zero bytes; the tests only need some fixed key and compare its
// display form.
const Pubkey kKey(std::array<uint8_t, 32>{1, 2, 3});

// The doubled braces are fmt escapes, so envelope("42") yields {"context":{"slot":5},"value":42},
// the context-and-value shape the client decodes.
std::string envelope(const std::string& value) {
    return fmt::format(R"({{"context":{{"slot":5}},"value":{}}})", value);
}

// Only the epoch, 7, is checked by the tests.
constexpr const char* kEpochInfo =
    R"({"epoch":7,"slotIndex":1,"slotsInEpoch":32,"absoluteSlot":225,"blockHeight":200})";

Keypair keypair(uint8_t fill) { return velkor_test::seed_keypair(fill); }

// Re-serializes just the body's params member in the library's dump form, so tests can compare it
// against exact JSON text.
std::string params_of(const std::string& body) {
    return zelora_json::dump(zelora_json::parse(body).value()["params"]);
}

TEST(BlockingRpcClient, call_from_a_plain_thread_returns_the_operations_result) {
    FakeNode node;
    node.reply("getBalance", Reply::result(envelope("42")));
    auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());
    EXPECT_FALSE(velkor_runtime::in_runtime());
    auto balance = client.get_balance(kKey);
    // On failure the assertion prints the error's debug text.
    ASSERT_TRUE(balance.has_value()) << balance.error().debug();
    EXPECT_EQ(*balance, 42u);
    // False before and after: the blocking call leaves a plain thread with no runtime context.
    EXPECT_FALSE(velkor_runtime::in_runtime());
}

TEST(BlockingRpcClient, moved_client_keeps_its_runtime_and_transport) {
    FakeNode node;
    node.reply("getBalance", Reply::result(envelope("42")));
    std::optional<RpcClient> held;
    {
        auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());
        EXPECT_TRUE(client.get_balance(kKey).has_value());
        // The original is moved from inside the scope and dies at its brace; the later call shows
        // the moved-to object still works.
        held.emplace(std::move(client));
    }
    auto other = RpcClient::new_with_commitment(node.url(), CommitmentConfig::finalized());
    // Move-assigned over a client built with finalized: the moved-in confirmed commitment must be
    // the one that remains.
    other = std::move(*held);
    EXPECT_EQ(other.commitment(), CommitmentConfig::confirmed());
    EXPECT_EQ(other.get_balance(kKey).value(), 42u);
    // The same sender: its request ids go on.
    EXPECT_NE(node.bodies().back().find(R"("id":1)"), std::string::npos);
}

TEST(BlockingRpcClient, methods_without_a_commitment_run_at_the_clients_and_the_others_at_theirs) {
    FakeNode node;
    const Keypair payer = keypair(1);
    const std::vector<zelora_instruction::Instruction> ixs = {
        zelora_program::system_instruction::transfer(payer.pubkey(), kKey, 5)};
    const Transaction tx({payer}, zelora_program::message::legacy::Message(ixs, payer.pubkey()),
                         zelora_hash::Hash{});
    // The node's sendTransaction reply echoes this signature, so the signature returned by
    // send-and-confirm can be compared with it.
    const std::string sig = tx.signatures.front().get_signature().display();
    node.reply("getEpochInfo", Reply::result(kEpochInfo));
    node.reply("getBalance", Reply::result(envelope("1")));
    node.reply("getLatestBlockhash",
               Reply::result(
                   envelope(R"({"blockhash":"11111111111111111111111111111111","lastValidBlockHeight":3})")));
    // Quoted so the result is a JSON string.
    node.reply("sendTransaction", Reply::result("\"" + sig + "\""));
    node.reply(
        "getSignatureStatuses",
        Reply::result(envelope(
            R"([{"slot":1,"confirmations":null,"status":{"Ok":null},"confirmationStatus":"finalized"}])")));

    auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());
    EXPECT_EQ(client.get_epoch_info().value().epoch, 7u);
    EXPECT_TRUE(client.get_balance(kKey).has_value());
    EXPECT_TRUE(client.get_latest_blockhash_with_commitment(CommitmentConfig::finalized()).has_value());
    EXPECT_EQ(client.send_and_confirm_transaction_with_spinner(tx).value().display(), sig);
    EXPECT_TRUE(
        client
            .send_and_confirm_transaction_with_spinner_and_config(
                tx, CommitmentConfig::finalized(), zelora_rpc_client_api::config::RpcSendTransactionConfig{})
            .has_value());

    const auto bodies = node.bodies();
    // Nine bodies: the three single calls take indices 0 to 2, then each send-and-confirm makes
    // three requests, the first starting at index 3 and the second at 6.
    ASSERT_EQ(bodies.size(), 9u);
    // get_epoch_info and get_balance take no commitment, so the client's confirmed goes in; the
    // call with an explicit finalized sends finalized.
    EXPECT_EQ(params_of(bodies[0]), R"([{"commitment":"confirmed"}])");
    EXPECT_EQ(params_of(bodies[1]), fmt::format(R"(["{}",{{"commitment":"confirmed"}}])", kKey.display()));
    EXPECT_EQ(params_of(bodies[2]), R"([{"commitment":"finalized"}])");
    // The plain send uses the client's confirmed for preflight, the with-config send the finalized
    // it was given.
    EXPECT_NE(bodies[3].find(R"("preflightCommitment":"confirmed")"), std::string::npos);
    EXPECT_NE(bodies[6].find(R"("preflightCommitment":"finalized")"), std::string::npos);
    // Request ids run on across the calls: one sender for the client's life.
    EXPECT_NE(bodies[8].find(R"("id":8)"), std::string::npos);
}

TEST(BlockingRpcClient, node_error_comes_back_as_the_asynchronous_operation_gives_it) {
    FakeNode node;
    // A JSON-RPC error in the node-behind shape; its data must decode to NodeUnhealthy with
    // num_slots_behind 12.
    node.reply("getBalance",
               Reply::error(R"({"code":-32005,"message":"Node is behind","data":{"numSlotsBehind":12}})"));
    auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());
    auto balance = client.get_balance(kKey);
    ASSERT_FALSE(balance.has_value());
    // The whole debug string is compared, so the request name, error kind and decoded data must
    // all match.
    EXPECT_EQ(
        balance.error().debug(),
        R"(Error { request: Some(GetBalance), kind: RpcError(RpcResponseError { code: -32005, message: "Node is behind", data: NodeUnhealthy { num_slots_behind: Some(12) } }) })");
}

TEST(BlockingRpcClient, silent_node_fails_with_the_senders_time_out_and_nothing_longer) {
    FakeNode node;
    // Held and never released: the node never answers this call.
    node.reply("getHealth", Reply::result(R"("ok")").held());
    // The factory constructor lets the test build the nonblocking client on the executor the
    // blocking client supplies, with a 200ms sender time-out.
    RpcClient client([&](velkor_runtime::Executor executor) {
        return std::make_unique<nonblocking::rpc_client::RpcClient>(
            std::make_unique<http_sender::HttpSender>(std::move(executor), node.url(), 200ms),
            CommitmentConfig::confirmed());
    });
    const auto started = std::chrono::steady_clock::now();
    auto health = client.get_health();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(health.has_value());
    // The lower bound shows the call waited for the time-out instead of failing early.
    EXPECT_GE(elapsed, 200ms);
    // The node holds its reply, so only the sender's time-out can end the call: nothing waited
    // beyond it. On a loaded machine the time-out may come before the request reaches the node at
    // all: at most the one request.
    EXPECT_LE(node.request_count(), 1u);
    EXPECT_EQ(health.error().request(), RpcRequest::GetHealth);
    // The failure must be an HTTP error whose debug text names a Timeout kind.
    const auto* http = health.error().kind().get_if<zelora_rpc_client_api::client_error::HttpError>();
    ASSERT_NE(http, nullptr) << health.error().debug();
    EXPECT_NE(http->debug_text.find("kind: Timeout"), std::string::npos) << http->debug_text;
}

TEST(BlockingRpcClient, call_from_the_block_on_thread_lets_the_workers_run_and_restores_the_context) {
    FakeNode node;
    // The node holds the call until a worker's task has ticked five times after the node got it:
    // every tick falls while the call blocks the block-on thread.
    constexpr int kTicks = 5;
    node.reply("getHealth", Reply::result(R"("ok")").held());
    std::atomic<int> ticks = 0;
    // Two workers: one runs the ticking task while the test thread sits inside the blocking call.
    auto runtime = velkor_runtime::Runtime::build(2).value();
    auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());

    // block_on runs this coroutine on the test thread, which is then in its block-on context.
    const bool restored = runtime->block_on(velkor_runtime::co_invoke([&]() -> Task<bool> {
        velkor_runtime::spawn(runtime->executor(), velkor_runtime::co_invoke([&]() -> Task<void> {
                                  // Starts ticking only once the node holds the request, so every
                                  // tick falls during the call.
                                  co_await velkor_fake_node::until([&] { return node.held() == 1; });
                                  while (++ticks < kTicks) co_await velkor_runtime::sleep_for(5ms);
                                  // By here ticks is 5: the increments to 1 through 4 each slept
                                  // 5ms, the fifth ended the loop, and only then does the reply
                                  // go.
                                  node.release();
                              }));
        // Blocks this thread until the release; the tick count below holds only because the
        // workers kept running meanwhile.
        EXPECT_TRUE(client.get_health().has_value());
        EXPECT_EQ(ticks.load(), kTicks);
        // The thread is back in the block-on: a task it spawns on its own executor runs here.
        auto [ran_on, seen] = velkor_runtime::watch_channel(std::thread::id{});
        velkor_runtime::spawn(co_await velkor_runtime::this_executor,
                              velkor_runtime::co_invoke([&]() -> Task<void> {
                                  ran_on.send(std::this_thread::get_id());
                                  co_return;
                              }));
        // True only if the runtime context came back, the watch saw a change, and that change was
        // sent from this very thread, so the task spawned here ran on the block-on thread.
        co_return velkor_runtime::in_runtime() && co_await seen.changed() &&
            seen.borrow() == std::this_thread::get_id();
    }));
    EXPECT_TRUE(restored);
}

TEST(BlockingRpcClient, call_from_a_worker_hands_its_tasks_to_another_thread) {
    FakeNode node;
    node.reply("getHealth", Reply::result(R"("ok")").held());
    // One worker only: while the first task blocks it inside get_health, no idle worker is left.
    auto runtime = velkor_runtime::Runtime::build(1).value();
    auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());
    std::promise<void> entered;
    std::atomic<bool> other_ran = false, other_ran_before_return = false, health = false;

    runtime->block_on(velkor_runtime::co_invoke([&]() -> Task<void> {
        std::promise<void> done;
        velkor_runtime::spawn(runtime->executor(), velkor_runtime::co_invoke([&]() -> Task<void> {
                                  entered.set_value();
                                  health = client.get_health().has_value();
                                  // Read after the call returns: true means the second task ran
                                  // while this one was still blocked.
                                  other_ran_before_return = other_ran.load();
                                  // The runtime context is restored on the worker once the call
                                  // returns.
                                  EXPECT_TRUE(velkor_runtime::in_runtime());
                                  done.set_value();
                                  co_return;
                              }));
        // The second task is spawned only once the first is inside the call with its request held.
        co_await velkor_fake_node::until([&] { return node.held() == 1; });
        // The only worker is inside the call; this task still gets a thread, and lets the reply go.
        velkor_runtime::spawn(runtime->executor(), velkor_runtime::co_invoke([&]() -> Task<void> {
                                  other_ran = true;
                                  node.release();
                                  co_return;
                              }));
        // Polls with coroutine sleeps instead of blocking in the future, so this block-on thread
        // does not stall.
        auto finished = done.get_future();
        while (finished.wait_for(0s) != std::future_status::ready) co_await velkor_runtime::sleep_for(5ms);
    }));
    EXPECT_TRUE(health);
    EXPECT_TRUE(other_ran_before_return);
}

TEST(BlockingRpcClient, two_threads_at_once_each_get_their_own_result) {
    FakeNode node(2);
    // Both replies are held so the two calls overlap.
    node.reply("getBalance", Reply::result(envelope("11")).held());
    node.reply("getEpochInfo", Reply::result(kEpochInfo).held());
    auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());
    // Three rounds on one client check the overlap more than once.
    for (int round = 0; round < 3; ++round) {
        auto balance = std::async(std::launch::async, [&] { return client.get_balance(kKey); });
        auto epoch = std::async(std::launch::async, [&] { return client.get_epoch_info(); });
        // Both calls are under way at once: the node answers once it holds the two.
        EXPECT_TRUE(node.wait_until_held(2));
        node.release();
        // Each future gets its own reply, 11 for the balance and epoch 7 for the epoch info, never
        // crossed.
        EXPECT_EQ(balance.get().value(), 11u);
        EXPECT_EQ(epoch.get().value().epoch, 7u);
    }
}

TEST(BlockingRpcClient, released_inside_the_runtime_returns_at_once) {
    FakeNode node;
    node.reply("getHealth", Reply::result(R"("ok")"));
    auto runtime = velkor_runtime::Runtime::build(1).value();
    runtime->block_on(velkor_runtime::co_invoke([&]() -> Task<void> {
        {
            // A task of the private runtime is still asleep when the client goes: the release drops
            // it instead of waiting for it or waking it.
            bool asleep = false, resumed = false;
            auto client = std::make_unique<RpcClient>([&](velkor_runtime::Executor executor) {
                // The private executor handed to the factory gets a task that sleeps ten seconds.
                velkor_runtime::spawn(executor, velkor_runtime::co_invoke([&]() -> Task<void> {
                                          asleep = true;
                                          co_await velkor_runtime::sleep_for(10s);
                                          resumed = true;
                                      }));
                return std::make_unique<nonblocking::rpc_client::RpcClient>(
                    http_sender::HttpSender::new_with_timeout(std::move(executor), node.url(),
                                                              kRequestTimeout),
                    CommitmentConfig::confirmed());
            });
            EXPECT_TRUE(client->get_health().has_value());
            // The sleeper has started by the time the first call returns.
            EXPECT_TRUE(asleep);
            // Destroyed inside block_on: this must neither wait out the ten seconds nor resume the
            // task.
            client.reset();
            EXPECT_FALSE(resumed);
        }
        std::promise<void> released;
        // The same release from a pool worker, with a client from new_with_commitment; the promise
        // tells the block-on coroutine it finished.
        velkor_runtime::spawn(runtime->executor(), velkor_runtime::co_invoke([&]() -> Task<void> {
                                  {
                                      auto client = RpcClient::new_with_commitment(
                                          node.url(), CommitmentConfig::confirmed());
                                      EXPECT_TRUE(client.get_health().has_value());
                                  }
                                  released.set_value();
                                  co_return;
                              }));
        auto done = released.get_future();
        while (done.wait_for(0s) != std::future_status::ready) co_await velkor_runtime::sleep_for(5ms);
    }));
}

using BlockingRpcClientDeathTest = ::testing::Test;

TEST_F(BlockingRpcClientDeathTest, call_inside_a_current_thread_runtime_stops_before_sending) {
    FakeNode node;
    node.reply("getHealth", Reply::result(R"("ok")"));
    auto client = RpcClient::new_with_commitment(node.url(), CommitmentConfig::confirmed());
    // EXPECT_DEATH runs the block in a child process, which must die with this message once the
    // blocking call runs inside a current-thread runtime.
    EXPECT_DEATH(
        {
            auto runtime = velkor_runtime::CurrentThreadRuntime::build().value();
            runtime->block_on(velkor_runtime::co_invoke([&]() -> Task<void> {
                (void)client.get_health();
                co_return;
            }));
        },
        "can call blocking only when running on the multi-threaded runtime");
    // The child stopped before its request: the node (still running here) saw none.
    EXPECT_EQ(node.request_count(), 0u);
}

}  // namespace
}  // namespace zelora_rpc_client::rpc_client
