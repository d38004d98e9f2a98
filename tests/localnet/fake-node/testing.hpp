#pragma once
// Test-only set-up shared by the tests of the clients that talk to the fake node (GoogleTest; not
// used by the fake node itself).

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "tests/localnet/fake-node/fake_node.hpp"

namespace velkor_fake_node {

//! Unsets the proxy variables and sets NO_PROXY to 127.0.0.1, so that tests talk only to their own
//! server on 127.0.0.1, never through a proxy. Returns true, to initialise a file-scope constant
//! that runs it before the tests.
inline bool clear_proxy_variables() {
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(name);
    setenv("NO_PROXY", "127.0.0.1", 1);
    return true;
}

//! Sets the proxy variables given for its lifetime, every other one unset; then as
//! clear_proxy_variables leaves them, as every other test has them.
class ProxyVariables {
  public:
    //! Sets `set` (name and value), the other proxy variables unset.
    explicit ProxyVariables(const std::vector<std::pair<std::string, std::string>>& set) {
        for (const char* name : kNames) unsetenv(name);
        for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    }
    ProxyVariables(const ProxyVariables&) = delete;
    ProxyVariables& operator=(const ProxyVariables&) = delete;
    ~ProxyVariables() {
        unsetenv("no_proxy");
        clear_proxy_variables();
    }

  private:
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                             "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
};

//! A port of 127.0.0.1 that nothing listens on (it was free a moment ago): connecting to it is refused.
inline uint16_t closed_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

//! Returns once `condition` holds, looking every millisecond: a task waits so for the fake node to
//! reach a state (a reply held, say) while its runtime drives the client under test beside it.
inline velkor_runtime::Task<void> until(std::function<bool()> condition) {
    while (!condition()) co_await velkor_runtime::sleep_for(std::chrono::milliseconds(1));
}

//! A fixture with a fake node and a current-thread runtime to drive the client under test on.
class FakeNodeTest : public ::testing::Test {
  protected:
    template <class T>
    T run(velkor_runtime::Task<T> task) {
        return runtime_->block_on(std::move(task));
    }

    FakeNode node_;
    std::unique_ptr<velkor_runtime::CurrentThreadRuntime> runtime_ =
        velkor_runtime::CurrentThreadRuntime::build().value();
};

}  // namespace velkor_fake_node
