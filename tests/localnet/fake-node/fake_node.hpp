#pragma once
// An in-process fake JSON-RPC node for tests: plain HTTP/1.1 with keep-alive on 127.0.0.1 at an
// ephemeral port, served by threads of its own. Replies are scripted per JSON-RPC method; every
// request is recorded so tests can compare the exact bytes sent.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velkor_fake_node {

struct Header {
    std::string name;
    std::string value;
};

struct Reply {
    uint16_t status = 200;
    std::vector<Header> headers;
    //! The body, or with `envelope` the JSON text of the "result" / "error" member.
    std::string body;
    //! Wrap `body` as {"jsonrpc":"2.0",<member>:body,"id":<the request's id>}.
    std::optional<std::string> envelope;
    std::chrono::milliseconds delay{0};
    bool hold = false;
    bool gzip = false;

    //! {"jsonrpc":"2.0","result":<result_json>,"id":<request id>}
    static Reply result(std::string result_json);
    //! {"jsonrpc":"2.0","error":<error_json>,"id":<request id>}
    static Reply error(std::string error_json);
    //! The body as given.
    static Reply raw(uint16_t status, std::string body);
    //! Status 429, with a "Retry-After" header when given.
    static Reply too_many_requests(std::optional<std::string> retry_after = std::nullopt);

    Reply with_header(std::string name, std::string value) &&;
    Reply delayed(std::chrono::milliseconds by) &&;
    //! Held back until `FakeNode::release`, for a test that acts while the call is in flight; a
    //! minute at most, so that a client that waits for it fails its test instead of hanging it.
    Reply held() &&;
    //! The body gzip-encoded, with "Content-Encoding: gzip".
    Reply gzipped() &&;
};

struct Request {
    std::string target;
    std::vector<Header> headers;
    std::string body;
    std::string method;  //!< the JSON-RPC "method", empty when the body has none

    //! The first header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

class FakeNode {
  public:
    explicit FakeNode(std::size_t threads = 1);
    ~FakeNode();
    FakeNode(const FakeNode&) = delete;
    FakeNode& operator=(const FakeNode&) = delete;

    uint16_t port() const { return port_; }
    //! "http://127.0.0.1:<port>/"
    std::string url() const;

    //! The reply to every call of `method` once its script is used up.
    void reply(const std::string& method, Reply reply);
    //! The replies to the next calls of `method`, in order.
    void script(const std::string& method, std::vector<Reply> replies);
    //! Replies to every call of `method` with what `handler` makes of the request, after its
    //! script is used up; replaces a fixed reply of that method. Runs on a server thread.
    void respond(const std::string& method, std::function<Reply(const Request&)> handler);
    //! The reply to every request, whatever its method (scripts and method replies are skipped).
    void reply_all(Reply reply);
    //! Recording is on by default.
    void set_recording(bool on);

    std::vector<Request> requests() const;
    std::vector<std::string> bodies() const;
    std::size_t request_count() const;
    //! Connections accepted so far.
    std::size_t connection_count() const;
    //! Sends the replies held back now; later held replies wait for the next release.
    void release();
    //! Replies held back now.
    std::size_t held() const;
    //! Blocks the calling thread until the node holds at least `count` replies at once: true, or
    //! false after the hold limit (a minute). A task, which must not block its runtime, waits with
    //! `until` (testing.hpp) instead.
    bool wait_until_held(std::size_t count) const;

    class Server;

  private:
    Reply choose(Request& request);

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Reply>, std::less<>> scripts_;
    std::map<std::string, Reply, std::less<>> replies_;
    std::map<std::string, std::function<Reply(const Request&)>, std::less<>> handlers_;
    std::optional<Reply> reply_all_;
    bool recording_ = true;
    std::vector<Request> requests_;
    std::size_t request_count_ = 0;
    std::size_t connections_ = 0;
    uint64_t releases_ = 0;
    std::size_t held_ = 0;
    mutable std::condition_variable held_changed_;

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    uint16_t port_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace velkor_fake_node
