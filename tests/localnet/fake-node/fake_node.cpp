#include "tests/localnet/fake-node/fake_node.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <nlohmann/json.hpp>

#include "tests/localnet/fake-node/http_head.hpp"

namespace velkor_fake_node {

namespace {

using asio::ip::tcp;
using http_head::equal_ignoring_case;

// How long a held reply waits for its release at most.
constexpr auto kHoldLimit = std::chrono::minutes(1);

// Window bits 15 + 16 make zlib write a gzip wrapper rather than a zlib one. out is sized to
// deflateBound plus 32 bytes, then cut to total_out.
std::string gzip(std::string_view data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

const char* reason(uint16_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The request's "id" and "method", when the body is a JSON object holding them.
std::pair<std::string, std::string> id_and_method(const std::string& body) {
    // Parses without exceptions. A body that is not a JSON object gives id null and an empty
    // method, so an envelope still gets a valid id.
    auto json = nlohmann::ordered_json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return {"null", ""};
    // The id is kept as dumped JSON text, so a string id stays quoted and a number stays bare when
    // spliced into the envelope.
    std::string id = json.contains("id") ? json["id"].dump() : "null";
    std::string method =
        json.contains("method") && json["method"].is_string() ? json["method"].get<std::string>() : "";
    return {id, method};
}

}  // namespace

Reply Reply::result(std::string result_json) {
    Reply r;
    r.headers.push_back({"Content-Type", "application/json"});
    r.body = std::move(result_json);
    r.envelope = "result";
    return r;
}

Reply Reply::error(std::string error_json) {
    Reply r = result(std::move(error_json));
    r.envelope = "error";
    return r;
}

Reply Reply::raw(uint16_t status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply Reply::too_many_requests(std::optional<std::string> retry_after) {
    Reply r = raw(429, "Too many requests");
    if (retry_after) r.headers.push_back({"Retry-After", *retry_after});
    return r;
}

// The builders take the reply as an rvalue and return it moved, so they chain on a temporary, as
// in Reply::result(...).delayed(...).held().
Reply Reply::with_header(std::string name, std::string value) && {
    headers.push_back({std::move(name), std::move(value)});
    return std::move(*this);
}

Reply Reply::delayed(std::chrono::milliseconds by) && {
    delay = by;
    return std::move(*this);
}

Reply Reply::held() && {
    hold = true;
    return std::move(*this);
}

Reply Reply::gzipped() && {
    gzip = true;
    return std::move(*this);
}

// Header names compare without case, and the first match wins when a name repeats.
std::optional<std::string> Request::header(std::string_view name) const {
    for (const Header& h : headers) {
        if (equal_ignoring_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

class FakeNode::Server {
  public:
    // An accept error ends the loop. Otherwise each socket is counted in connections_ and handed
    // to its own detached serve coroutine, so connections are served concurrently.
    static asio::awaitable<void> accept(FakeNode& node) {
        for (;;) {
            asio::error_code ec;
            tcp::socket socket =
                co_await node.acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return;
            {
                std::lock_guard lock(node.mutex_);
                ++node.connections_;
            }
            socket.set_option(tcp::no_delay(true), ec);
            asio::co_spawn(node.io_, serve(node, std::move(socket)), asio::detached);
        }
    }

    // Serves requests one after another on one connection. Any read or write error ends the
    // coroutine, which closes the socket.
    static asio::awaitable<void> serve(FakeNode& node, tcp::socket socket) {
        std::string buffer;
        asio::error_code ec;
        for (;;) {
            // buffer may already hold bytes past an earlier head, such as this body or a pipelined
            // request. The returned length runs through the blank line.
            const size_t head_len =
                co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                                asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return;
            Request request;
            size_t content_length = 0;
            bool close = false;
            bool expect_continue = false;
            // Subtracting 4 drops the blank line. The target is the request line's second word,
            // for example "/" in "POST / HTTP/1.1".
            std::string_view head(buffer.data(), head_len - 4);
            std::string_view request_line = head.substr(0, head.find("\r\n"));
            if (size_t sp = request_line.find(' '); sp != std::string_view::npos) {
                std::string_view rest = request_line.substr(sp + 1);
                request.target = std::string(rest.substr(0, rest.find(' ')));
            }
            http_head::for_each_header(head, [&](std::string_view name, std::string_view value) {
                Header h{std::string(name), std::string(value)};
                if (equal_ignoring_case(h.name, "content-length")) content_length = std::stoul(h.value);
                if (equal_ignoring_case(h.name, "connection") && equal_ignoring_case(h.value, "close"))
                    close = true;
                if (equal_ignoring_case(h.name, "expect") && equal_ignoring_case(h.value, "100-continue"))
                    expect_continue = true;
                request.headers.push_back(std::move(h));
            });
            // A client that sent Expect: 100-continue waits for this interim reply before sending
            // the body, so the reply must go out before the body is read.
            if (expect_continue) {
                co_await asio::async_write(socket,
                                           asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")),
                                           asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return;
            }
            // Reads only the body bytes still missing. For example, head_len 120, Content-Length
            // 50 and 140 bytes buffered means 30 more are read. Erasing need bytes keeps any
            // following request's bytes.
            const size_t need = head_len + content_length;
            if (buffer.size() < need) {
                co_await asio::async_read(socket, asio::dynamic_buffer(buffer),
                                          asio::transfer_exactly(need - buffer.size()),
                                          asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return;
            }
            request.body = buffer.substr(head_len, content_length);
            buffer.erase(0, need);

            // choose runs under mutex_, so it cannot race with setup from the test thread or with
            // other connections.
            const Reply reply = node.choose(request);
            if (reply.delay.count() > 0) {
                asio::steady_timer timer(socket.get_executor(), reply.delay);
                co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return;
            }
            // When hold's timer wait fails, the connection closes without a reply.
            if (reply.hold && !co_await hold(node)) co_return;
            std::string body = reply.body;
            // The body is spliced as raw JSON under "result" or "error" with the request's id
            // text. For example, body 5 and id 3 give {"jsonrpc":"2.0","result":5,"id":3}.
            if (reply.envelope) {
                body = fmt::format(R"({{"jsonrpc":"2.0","{}":{},"id":{}}})", *reply.envelope, reply.body,
                                   id_and_method(request.body).first);
            }
            // Compression comes after enveloping, so Content-Length counts the compressed bytes.
            if (reply.gzip) body = gzip(body);
            std::string out = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, reason(reply.status));
            for (const Header& h : reply.headers) out += fmt::format("{}: {}\r\n", h.name, h.value);
            if (reply.gzip) out += "Content-Encoding: gzip\r\n";
            out += fmt::format("Content-Length: {}\r\n", body.size());
            if (close) out += "Connection: close\r\n";
            out += "\r\n";
            out += body;
            co_await asio::async_write(socket, asio::buffer(out),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec || close) co_return;
        }
    }

    // Looks for the release every millisecond: `release` runs on the test's thread, and a timer
    // cannot be cancelled from one thread while another starts a wait on it. False when the node
    // stops meanwhile.
    static asio::awaitable<bool> hold(FakeNode& node) {
        // held_ is raised before waiting, so wait_until_held sees it. releases_ is remembered
        // here, so only a release after this point ends the hold.
        uint64_t release = 0;
        {
            std::lock_guard lock(node.mutex_);
            ++node.held_;
            node.held_changed_.notify_all();
            release = node.releases_;
        }
        const auto deadline = std::chrono::steady_clock::now() + kHoldLimit;
        asio::steady_timer tick(co_await asio::this_coro::executor);
        asio::error_code ec;
        for (;;) {
            {
                std::lock_guard lock(node.mutex_);
                if (node.releases_ != release) break;
            }
            // kHoldLimit bounds the wait, so an unreleased hold still replies after a minute.
            if (std::chrono::steady_clock::now() >= deadline) break;
            tick.expires_after(std::chrono::milliseconds(1));
            co_await tick.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
        }
        std::lock_guard lock(node.mutex_);
        --node.held_;
        node.held_changed_.notify_all();
        // Returns true after a release or the time limit, so serve sends the reply; it returns
        // false only when the timer wait failed.
        co_return !ec;
    }
};

// Port 0 lets the system pick a free port, which is read into port_ before any thread runs. At
// least one thread runs io_, even when threads is 0.
FakeNode::FakeNode(std::size_t threads)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, Server::accept(*this), asio::detached);
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
        threads_.emplace_back([this] { io_.run(); });
}

// Stopping io_ makes every run call return, so the threads can be joined.
FakeNode::~FakeNode() {
    io_.stop();
    for (auto& thread : threads_) thread.join();
}

std::string FakeNode::url() const { return fmt::format("http://127.0.0.1:{}/", port_); }

// reply and respond replace each other for a method: setting one erases the other, so the later
// call decides.
void FakeNode::reply(const std::string& method, Reply reply) {
    std::lock_guard lock(mutex_);
    handlers_.erase(method);
    replies_[method] = std::move(reply);
}

void FakeNode::respond(const std::string& method, std::function<Reply(const Request&)> handler) {
    std::lock_guard lock(mutex_);
    replies_.erase(method);
    handlers_[method] = std::move(handler);
}

// Scripted replies are appended to the method's queue, and each is used once.
void FakeNode::script(const std::string& method, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    auto& queue = scripts_[method];
    for (Reply& r : replies) queue.push_back(std::move(r));
}

void FakeNode::reply_all(Reply reply) {
    std::lock_guard lock(mutex_);
    reply_all_ = std::move(reply);
}

void FakeNode::set_recording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

// The order of choice is: the reply_all reply for every request, then the method's script queue
// while it is not empty, then its fixed reply, then its handler, and otherwise a method-not-found
// error. The body is parsed for the method only when the choice or the recording needs it.
Reply FakeNode::choose(Request& request) {
    std::lock_guard lock(mutex_);
    ++request_count_;
    const bool fixed = reply_all_.has_value();
    if (!fixed || recording_) request.method = id_and_method(request.body).second;
    if (recording_) requests_.push_back(request);
    if (fixed) return *reply_all_;
    if (auto it = scripts_.find(request.method); it != scripts_.end() && !it->second.empty()) {
        Reply reply = std::move(it->second.front());
        it->second.pop_front();
        return reply;
    }
    if (auto it = replies_.find(request.method); it != replies_.end()) return it->second;
    // The handler runs with mutex_ held, so it must not call FakeNode's locking methods.
    if (auto it = handlers_.find(request.method); it != handlers_.end()) return it->second(request);
    return Reply::error(R"({"code":-32601,"message":"Method not found"})");
}

std::vector<Request> FakeNode::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeNode::bodies() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Request& r : requests_) out.push_back(r.body);
    return out;
}

std::size_t FakeNode::request_count() const {
    std::lock_guard lock(mutex_);
    return request_count_;
}

std::size_t FakeNode::connection_count() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

// Ends every hold waiting now, because each compares releases_ with the value it saw on entry.
// Holds that start later wait for the next release.
void FakeNode::release() {
    std::lock_guard lock(mutex_);
    ++releases_;
}

std::size_t FakeNode::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

// Waits up to kHoldLimit until at least count replies are held at once, and returns false on
// time-out.
bool FakeNode::wait_until_held(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return held_changed_.wait_for(lock, kHoldLimit, [&] { return held_ >= count; });
}

}  // namespace velkor_fake_node
