// The HTTP client's time-out holds while host-name resolution hangs. Runs with the hanging resolver
// preloaded (LD_PRELOAD=libvelkor_hanging_resolver.so, set by CTest): look-ups of names under
// "hang.invalid" block until the test releases them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "http-client/client.hpp"
#include "tests/localnet/fake-node/testing.hpp"

namespace velkor_http {
namespace {

using namespace std::chrono_literals;
using velkor_fake_node::Reply;
using velkor_runtime::co_invoke;
using velkor_runtime::Task;
using Clock = std::chrono::steady_clock;

const bool kProxiesCleared = velkor_fake_node::clear_proxy_variables();

const std::string kHangingUrl = "http://node.hang.invalid:8899/";
const std::string kBody = R"({"jsonrpc":"2.0","id":0,"method":"getHealth"})";

// The seam of the preloaded resolver.
struct HangingResolver {
    int (*hung_total)() = nullptr;
    int (*hanging)() = nullptr;
    bool (*wait_hung)(int) = nullptr;
    void (*release)() = nullptr;

    static HangingResolver find() {
        return {reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "velkor_hanging_resolver_hung_total")),
                reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "velkor_hanging_resolver_hanging")),
                reinterpret_cast<bool (*)(int)>(dlsym(RTLD_DEFAULT, "velkor_hanging_resolver_wait_hung")),
                reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "velkor_hanging_resolver_release"))};
    }
    bool loaded() const {
        return hung_total != nullptr && hanging != nullptr && wait_hung != nullptr && release != nullptr;
    }
};

class ClientDeadline : public velkor_fake_node::FakeNodeTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(resolver_.loaded()) << "run with LD_PRELOAD naming libvelkor_hanging_resolver.so";
        hung_before_ = resolver_.hung_total();
    }
    // Lets the look-ups still hanging in the background end before the next test.
    void TearDown() override {
        if (resolver_.loaded()) resolver_.release();
    }

    static ClientOptions with_timeout(std::chrono::milliseconds timeout) {
        ClientOptions options;
        options.request_timeout = timeout;
        return options;
    }

    //! Look-ups that have hung in this test.
    int hung() const { return resolver_.hung_total() - hung_before_; }
    //! Waits until the request's look-up has hung: the resolver's thread may start it only after the
    //! request's time-out on a loaded machine.
    bool wait_for_the_hang() const { return resolver_.wait_hung(hung_before_ + 1); }
    //! Look-ups hanging now: one that still hangs when a request has ended was not waited for.
    int hanging() const { return resolver_.hanging(); }

    HangingResolver resolver_ = HangingResolver::find();
    int hung_before_ = 0;
};

TEST_F(ClientDeadline, a_request_ends_at_its_time_out_while_the_name_resolution_hangs) {
    auto client = Client::build(runtime_->executor(), with_timeout(300ms));
    ASSERT_TRUE(client.has_value());
    const auto started = Clock::now();
    auto response = run(client->post(kHangingUrl, kBody));
    const auto elapsed = Clock::now() - started;
    EXPECT_TRUE(wait_for_the_hang());
    EXPECT_EQ(hung(), 1);
    EXPECT_EQ(hanging(), 1) << "the resolver's hang held the request past its time-out";
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind(), ErrorKind::timeout) << response.error().display();
    EXPECT_GE(elapsed, 300ms);
    EXPECT_NE(response.error().display().find("node.hang.invalid:8899"), std::string::npos);
}

TEST_F(ClientDeadline, other_requests_of_the_client_go_on_while_a_resolution_hangs) {
    node_.reply("getHealth", Reply::result(R"("ok")"));
    // One time-out for every request of the client: the hang is ended by the race below, so the
    // node's requests are bounded only as any request is.
    auto client = Client::build(runtime_->executor(), with_timeout(30s));
    ASSERT_TRUE(client.has_value());
    // Once the hanging request's look-up hangs, the node's requests on the same client must be
    // answered while it still hangs; their end cancels the hanging request.
    auto outcome =
        run(velkor_runtime::race(client->post(kHangingUrl, kBody), co_invoke([&]() -> Task<int> {
                                     co_await velkor_fake_node::until([&] { return hanging() == 1; });
                                     int answered = 0;
                                     for (int i = 0; i < 5; ++i) {
                                         auto response = co_await client->post(node_.url(), kBody);
                                         if (response && response->status == 200) ++answered;
                                     }
                                     co_return answered;
                                 })));
    ASSERT_EQ(outcome.index(), 1u) << "the hanging request ended before the node's requests";
    EXPECT_EQ(std::get<1>(outcome), 5);
    EXPECT_EQ(hung(), 1);
    EXPECT_EQ(hanging(), 1) << "the requests or the cancellation waited for the hanging resolution";
}

TEST_F(ClientDeadline, cancelling_a_request_and_releasing_the_client_do_not_wait_for_a_hung_resolution) {
    {
        auto client = Client::build(runtime_->executor(), with_timeout(30s));
        ASSERT_TRUE(client.has_value());
        // Cancelled once the look-up hangs.
        auto outcome = run(velkor_runtime::race(client->post(kHangingUrl, kBody),
                                                velkor_fake_node::until([&] { return hanging() == 1; })));
        EXPECT_EQ(outcome.index(), 1u);
    }
    EXPECT_EQ(hung(), 1);
    EXPECT_EQ(hanging(), 1) << "the cancellation or the release waited for the hanging resolution";
}

}  // namespace
}  // namespace velkor_http
