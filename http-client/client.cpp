#include "http-client/client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "http-client/proxy.hpp"
#include "http-client/url.hpp"
#include "runtime/completion.hpp"
#include "runtime/log.hpp"

namespace velkor_http {

namespace {

using Result = std::expected<Response, Error>;

// Idle transfer handles kept for reuse; beyond this many they are freed.
constexpr std::size_t kMaxIdleHandles = 64;
// Connections kept open in the pool. libcurl's default follows the number of transfers in flight,
// which here drops to zero between calls and would close the pool.
constexpr long kMaxPooledConnections = 64;

std::string_view http_version_text(long version) {
    switch (version) {
        case CURL_HTTP_VERSION_1_0:
            return "HTTP/1.0";
        case CURL_HTTP_VERSION_1_1:
            return "HTTP/1.1";
        case CURL_HTTP_VERSION_2_0:
            return "HTTP/2";
        case CURL_HTTP_VERSION_3:
            return "HTTP/3";
        default:
            return "an unknown HTTP version";
    }
}

// Which connections carried a finished transfer. libcurl counts the connections it opened for the
// transfer: none when a pooled one carried it, more than one when it sent the request again after a
// connection failed.
void log_transfer(CURL* easy, const Result& result) {
    const auto log = velkor_runtime::logger_for(kLogTarget, spdlog::level::debug);
    if (!log) return;
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    if (result) {
        long version = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
        const std::string carrier = connects == 0   ? std::string("a pooled connection")
                                    : connects == 1 ? std::string("a new connection")
                                                    : fmt::format("the last of {} new connections", connects);
        log->debug("POST {} answered {} over {} on {}", result->url, result->status,
                   http_version_text(version), carrier);
    } else {
        const std::string opened = connects == 0   ? std::string("no new connection")
                                   : connects == 1 ? std::string("1 new connection")
                                                   : fmt::format("{} new connections", connects);
        log->debug("POST {} failed after {}: {}", result.error().url(), opened, result.error().detail());
    }
}

// Where TLS finds the certificates it trusts. An empty field keeps libcurl's built-in default: on
// Debian the system bundle and directory, fixed when libcurl was built, so that OpenSSL's own
// variables would change nothing. They are honoured here as OpenSSL's default verify paths honour
// them: each replaces its half of the default, the other half stays.
struct TrustStore {
    std::string ca_file;  // SSL_CERT_FILE: a PEM bundle
    std::string ca_dir;   // SSL_CERT_DIR: a directory of certificates by subject-name hash
};

TrustStore trust_store_from_environment() {
    auto value = [](const char* name) {
        const char* text = std::getenv(name);
        return text == nullptr ? std::string() : std::string(text);
    };
    return TrustStore{value("SSL_CERT_FILE"), value("SSL_CERT_DIR")};
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The caller's completion handler. Deferred: when the transfer ends on a thread of the caller's
// own pool, the caller resumes on that thread right after the current handler instead of waking
// another worker.
using Completion = velkor_runtime::Completion<Result>;

struct Transfer {
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { curl_slist_free_all(headers); }

    uint64_t id = 0;
    std::string url;
    std::string body;
    curl_slist* headers = nullptr;
    CURL* easy = nullptr;
    std::size_t max_body = 0;
    bool too_large = false;
    Response response;
    char error_buffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<Completion> completion;
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Why `url` cannot be requested, or empty when it can.
std::string url_problem(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return "out of memory";
    std::string problem;
    if (CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        problem = curl_url_strerror(rc);
    } else {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr) {
            problem = "URL has no scheme";
        } else if (std::string_view(scheme) != "http" && std::string_view(scheme) != "https") {
            problem = fmt::format("URL scheme {} is not http or https", scheme);
        }
        curl_free(scheme);
    }
    curl_url_cleanup(parsed);
    return problem;
}

ErrorKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return ErrorKind::timeout;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return ErrorKind::builder;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
            return ErrorKind::connect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return ErrorKind::tls;
        case CURLE_BAD_CONTENT_ENCODING:
            return ErrorKind::decode;
        default:
            return ErrorKind::request;
    }
}

// Whether libcurl got as far as reaching out for a host (for the proxy, when one is set) before
// the transfer failed: not when it refused the request first (an unusable URL, which includes a
// host name it cannot convert to its ASCII form, a scheme or feature it lacks, a bad setting) or
// could not resolve or read the proxy itself (its reason names the proxy then).
bool went_out(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_FAILED_INIT:
        case CURLE_URL_MALFORMAT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION:
            return false;
        default:
            return true;
    }
}

// The caches the loops of one client share: TLS sessions and resolved host names. The loops may run
// on different threads at once, so libcurl takes a lock around each use.
class SharedCaches {
  public:
    SharedCaches() = default;
    SharedCaches(const SharedCaches&) = delete;
    SharedCaches& operator=(const SharedCaches&) = delete;
    ~SharedCaches() {
        if (share_ != nullptr) curl_share_cleanup(share_);
    }

    bool init() {
        share_ = curl_share_init();
        if (share_ == nullptr) return false;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCaches::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCaches::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return true;
    }

    CURLSH* share() const { return share_; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
        static_cast<SharedCaches*>(userp)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* userp) {
        static_cast<SharedCaches*>(userp)->mutexes_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        return data >= 0 && data < CURL_LOCK_DATA_LAST ? static_cast<std::size_t>(data) : 0;
    }

    CURLSH* share_ = nullptr;
    std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

// One libcurl multi handle driven on a strand of the runtime, with the connection pool of the
// transfers it runs.
class Loop : public std::enable_shared_from_this<Loop> {
  public:
    Loop(const velkor_runtime::Executor& executor, std::shared_ptr<const ClientOptions> options,
         std::shared_ptr<const TrustStore> trust, std::shared_ptr<SharedCaches> caches)
        : options_(std::move(options)),
          trust_(std::move(trust)),
          caches_(std::move(caches)),
          strand_(asio::make_strand(executor)),
          timer_(strand_) {}

    ~Loop() {
        for (auto& [id, transfer] : transfers_) {
            curl_multi_remove_handle(multi_, transfer->easy);
            curl_easy_cleanup(transfer->easy);
        }
        transfers_.clear();
        for (CURL* easy : idle_) curl_easy_cleanup(easy);
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
        // Whatever curl did not close (its resolver's pipe) stays curl's to close.
        for (auto& [fd, socket] : sockets_) socket->descriptor.release();
    }

    bool init() {
        multi_ = curl_multi_init();
        if (multi_ == nullptr) return false;
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Loop::on_socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Loop::on_timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kMaxPooledConnections);
        return true;
    }

    //! Transfers given to this loop and not yet completed.
    std::size_t in_flight() const { return in_flight_.load(std::memory_order_relaxed); }

    template <class Token>
    auto async_post(std::string url, std::string body, std::vector<Header> headers, Token&& token) {
        return asio::async_initiate<Token, void(Result)>(
            [self = shared_from_this()](auto handler, std::string u, std::string b, std::vector<Header> h) {
                self->in_flight_.fetch_add(1, std::memory_order_relaxed);
                auto transfer = std::make_unique<Transfer>();
                transfer->id = self->next_id_.fetch_add(1);
                transfer->url = std::move(u);
                transfer->body = std::move(b);
                transfer->max_body = self->options_->max_body_bytes;
                transfer->headers = self->header_list(h);
                auto slot = asio::get_associated_cancellation_slot(handler);
                if (slot.is_connected()) {
                    slot.assign([weak = self->weak_from_this(), strand = self->strand_,
                                 id = transfer->id](asio::cancellation_type type) {
                        if (type == asio::cancellation_type::none) return;
                        asio::post(strand, [weak, id] {
                            if (auto loop = weak.lock()) loop->abort(id);
                        });
                    });
                }
                transfer->completion =
                    velkor_runtime::keep_handler<velkor_runtime::Resume::defer, Result>(std::move(handler));
                asio::dispatch(self->strand_,
                               [self, t = std::move(transfer)]() mutable { self->start(std::move(t)); });
            },
            token, std::move(url), std::move(body), std::move(headers));
    }

  private:
    struct Socket {
        Socket(asio::strand<velkor_runtime::Executor>& strand, uint64_t gen)
            : descriptor(strand), generation(gen) {}
        asio::posix::stream_descriptor descriptor;
        int wanted = 0;                    // CURL_POLL_IN / CURL_POLL_OUT bits
        bool waiting[2] = {false, false};  // a wait is queued, per direction
        uint64_t generation;
    };
    enum Direction { kRead = 0, kWrite = 1 };

    curl_slist* header_list(const std::vector<Header>& extra) const {
        curl_slist* list = nullptr;
        auto add = [&list](const Header& h) {
            list = curl_slist_append(list, fmt::format("{}: {}", h.name, h.value).c_str());
        };
        for (const Header& h : options_->default_headers) add(h);
        for (const Header& h : extra) add(h);
        // No "Expect: 100-continue" round trip before large bodies.
        list = curl_slist_append(list, "Expect:");
        return list;
    }

    CURL* take_handle() {
        if (!idle_.empty()) {
            CURL* easy = idle_.back();
            idle_.pop_back();
            return easy;
        }
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return nullptr;
        // Settings common to every request of this client.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_->request_timeout.count()));
        const auto idle_seconds = std::max<long>(
            1, static_cast<long>(std::chrono::ceil<std::chrono::seconds>(options_->idle_timeout).count()));
        curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, idle_seconds);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A transfer that ends (time-out, cancellation) while its host name is being resolved leaves
        // the resolver's thread to finish on its own instead of joining it: a hanging resolver would
        // otherwise hold the request past its time-out and stall the loop with it.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!trust_->ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, trust_->ca_file.c_str());
        if (!trust_->ca_dir.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, trust_->ca_dir.c_str());
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_->max_body_bytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Loop::on_write);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Loop::on_header);
        curl_easy_setopt(easy, CURLOPT_SHARE, caches_->share());
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Loop::on_open);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Loop::on_close);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        return easy;
    }

    void recycle(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
        if (idle_.size() < kMaxIdleHandles) {
            idle_.push_back(easy);
        } else {
            curl_easy_cleanup(easy);
        }
    }

    void start(std::unique_ptr<Transfer> transfer) {
        // Most clients post to one URL: the last one accepted is not checked again.
        if (transfer->url != accepted_url_) {
            if (std::string problem = url_problem(transfer->url); !problem.empty()) {
                Error error(ErrorKind::builder, transfer->url, std::move(problem));
                deliver(std::move(transfer), std::unexpected(std::move(error)));
                return;
            }
            accepted_url_ = transfer->url;
        }
        CURL* easy = take_handle();
        if (easy == nullptr) {
            Error error(ErrorKind::request, transfer->url, "libcurl could not create a transfer");
            deliver(std::move(transfer), std::unexpected(std::move(error)));
            return;
        }
        Transfer& t = *transfer;
        t.easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error_buffer);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        const uint64_t id = t.id;
        transfers_.emplace(id, std::move(transfer));
        if (CURLMcode rc = curl_multi_add_handle(multi_, easy); rc != CURLM_OK) {
            auto failed = std::move(transfers_[id]);
            transfers_.erase(id);
            recycle(easy);
            Error error(ErrorKind::request, failed->url, curl_multi_strerror(rc));
            deliver(std::move(failed), std::unexpected(std::move(error)));
        }
        run_kicks();
    }

    void abort(uint64_t id) {
        auto it = transfers_.find(id);
        if (it == transfers_.end()) return;
        auto transfer = std::move(it->second);
        transfers_.erase(it);
        curl_multi_remove_handle(multi_, transfer->easy);
        recycle(transfer->easy);
        Error error(ErrorKind::cancelled, transfer->url, "");
        deliver(std::move(transfer), std::unexpected(std::move(error)));
        run_kicks();
    }

    void finish(Transfer& t, CURLcode code) {
        curl_multi_remove_handle(multi_, t.easy);
        Result result = [&]() -> Result {
            if (code == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
                t.response.status = static_cast<uint16_t>(status);
                t.response.url = redact_url(t.url);
                return std::move(t.response);
            }
            if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
                return std::unexpected(Error(ErrorKind::body_too_large, t.url,
                                             fmt::format("body larger than {} bytes", t.max_body)));
            }
            std::string detail =
                t.error_buffer[0] != '\0' ? std::string(t.error_buffer) : curl_easy_strerror(code);
            Error error(kind_of(code), t.url, std::move(detail));
            // libcurl's reason names the host it failed to reach, which may be the proxy's.
            if (const auto proxy = environment_proxy(t.url)) error.add_proxy(*proxy, went_out(code));
            return std::unexpected(std::move(error));
        }();
        log_transfer(t.easy, result);
        recycle(t.easy);
        auto node = transfers_.extract(t.id);
        deliver(std::move(node.mapped()), std::move(result));
    }

    // The transfer leaves the loop before its caller resumes, so that the caller's next request
    // sees the loop free.
    void deliver(std::unique_ptr<Transfer> transfer, Result result) {
        in_flight_.fetch_sub(1, std::memory_order_relaxed);
        transfer->completion->complete(std::move(result));
    }

    void check_done() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            char* transfer = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
            if (transfer != nullptr) finish(*reinterpret_cast<Transfer*>(transfer), code);
        }
    }

    void action(curl_socket_t fd, int events) {
        int running = 0;
        curl_multi_socket_action(multi_, fd, events, &running);
        check_done();
        run_kicks();
    }

    // Runs the timeout actions curl asked for "now" while it was being called; a curl that keeps
    // asking is served again from the event loop.
    void run_kicks() {
        constexpr int kInlineKicks = 16;
        for (int i = 0; kick_wanted_ && i < kInlineKicks; ++i) {
            kick_wanted_ = false;
            int running = 0;
            curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
            check_done();
        }
        if (kick_wanted_ && !kick_posted_) {
            kick_posted_ = true;
            asio::post(strand_, [weak = weak_from_this()] {
                if (auto loop = weak.lock()) {
                    loop->kick_posted_ = false;
                    loop->action(CURL_SOCKET_TIMEOUT, 0);
                }
            });
        }
    }

    void arm(curl_socket_t fd, Socket& socket, Direction direction) {
        if (socket.waiting[direction]) return;
        socket.waiting[direction] = true;
        auto wait = direction == kRead ? asio::posix::descriptor_base::wait_read
                                       : asio::posix::descriptor_base::wait_write;
        // A wait completes also for a readiness that came before it was queued (the reactor re-arms
        // the descriptor when a wait starts), so no look of our own is needed.
        socket.descriptor.async_wait(
            wait, [weak = weak_from_this(), fd, gen = socket.generation, direction](asio::error_code ec) {
                if (auto self = weak.lock()) self->on_ready(fd, gen, direction, ec);
            });
    }

    void on_ready(curl_socket_t fd, uint64_t generation, Direction direction, asio::error_code ec) {
        auto it = sockets_.find(fd);
        if (it == sockets_.end() || it->second->generation != generation) return;
        it->second->waiting[direction] = false;
        if (ec) return;
        const int flag = direction == kRead ? CURL_POLL_IN : CURL_POLL_OUT;
        if ((it->second->wanted & flag) == 0) return;
        action(fd, direction == kRead ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
        it = sockets_.find(fd);
        if (it != sockets_.end() && it->second->generation == generation &&
            (it->second->wanted & flag) != 0) {
            arm(fd, *it->second, direction);
        }
    }

    void forget(curl_socket_t fd) {
        auto it = sockets_.find(fd);
        if (it == sockets_.end()) return;
        it->second->descriptor.release();
        sockets_.erase(it);
    }

    // Connection sockets are opened here, so they stay registered with the reactor while they idle
    // in the pool and are released only when curl closes them. Other descriptors curl watches (its
    // resolver's pipe) are released as soon as curl stops watching them.
    static curl_socket_t on_open(void* clientp, curlsocktype, curl_sockaddr* address) {
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        static_cast<Loop*>(clientp)->owned_.insert(fd);
        return fd;
    }

    static int on_socket(CURL*, curl_socket_t fd, int what, void* userp, void*) {
        auto& self = *static_cast<Loop*>(userp);
        if (what == CURL_POLL_REMOVE) {
            if (!self.owned_.contains(fd)) {
                self.forget(fd);
            } else if (auto it = self.sockets_.find(fd); it != self.sockets_.end()) {
                it->second->wanted = 0;
            }
            return 0;
        }
        auto it = self.sockets_.find(fd);
        if (it == self.sockets_.end()) {
            auto socket = std::make_unique<Socket>(self.strand_, ++self.generation_);
            asio::error_code ec;
            socket->descriptor.assign(fd, ec);
            // A descriptor the reactor refuses is left to the request time-out.
            if (ec) return 0;
            it = self.sockets_.emplace(fd, std::move(socket)).first;
        }
        Socket& socket = *it->second;
        socket.wanted = what;
        if (what & CURL_POLL_IN) self.arm(fd, socket, kRead);
        if (what & CURL_POLL_OUT) self.arm(fd, socket, kWrite);
        return 0;
    }

    // curl's "act now" (0) is run by whoever called into curl, once that call has returned (curl
    // must not be re-entered from its callbacks). A timeout curl withdraws (-1), or one later than
    // the armed expiry, leaves the timer as it is: an early timeout action is harmless (curl just
    // names the remaining time) and cheaper than reprogramming the timer for every request.
    static int on_timer(CURLM*, long timeout_ms, void* userp) {
        auto& self = *static_cast<Loop*>(userp);
        if (timeout_ms < 0) return 0;
        if (timeout_ms == 0) {
            self.kick_wanted_ = true;
            return 0;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        if (self.timer_armed_ && self.timer_deadline_ <= deadline) return 0;
        self.timer_armed_ = true;
        self.timer_deadline_ = deadline;
        self.timer_.expires_at(deadline);
        self.timer_.async_wait([weak = self.weak_from_this()](asio::error_code ec) {
            if (ec) return;
            if (auto loop = weak.lock()) {
                loop->timer_armed_ = false;
                loop->action(CURL_SOCKET_TIMEOUT, 0);
            }
        });
        return 0;
    }

    static int on_close(void* clientp, curl_socket_t fd) {
        static_cast<Loop*>(clientp)->owned_.erase(fd);
        static_cast<Loop*>(clientp)->forget(fd);
        return ::close(fd);
    }

    static size_t on_write(char* data, size_t size, size_t count, void* userp) {
        auto& t = *static_cast<Transfer*>(userp);
        const size_t bytes = size * count;
        if (bytes > t.max_body - t.response.body.size()) {
            t.too_large = true;
            return 0;
        }
        t.response.body.append(data, bytes);
        return bytes;
    }

    // One header line; a status line starts the headers of a new response (after a proxy's
    // CONNECT answer or an interim 1xx response).
    static size_t on_header(char* data, size_t size, size_t count, void* userp) {
        auto& t = *static_cast<Transfer*>(userp);
        const size_t bytes = size * count;
        std::string_view line(data, bytes);
        if (line.starts_with("HTTP/")) {
            t.response.headers.clear();
            return bytes;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            if (!t.response.headers.empty()) {
                std::string_view more = trim(line);
                if (!more.empty()) {
                    t.response.headers.back().value += ' ';
                    t.response.headers.back().value += more;
                }
            }
            return bytes;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return bytes;
        t.response.headers.push_back(
            Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        return bytes;
    }

    const std::shared_ptr<const ClientOptions> options_;
    const std::shared_ptr<const TrustStore> trust_;
    const std::shared_ptr<SharedCaches> caches_;
    asio::strand<velkor_runtime::Executor> strand_;
    asio::steady_timer timer_;
    CURLM* multi_ = nullptr;
    std::atomic<std::size_t> in_flight_ = 0;
    std::atomic<uint64_t> next_id_ = 0;
    uint64_t generation_ = 0;
    bool kick_wanted_ = false;
    bool kick_posted_ = false;
    bool timer_armed_ = false;
    std::chrono::steady_clock::time_point timer_deadline_;
    std::unordered_set<curl_socket_t> owned_;
    std::unordered_map<curl_socket_t, std::unique_ptr<Socket>> sockets_;
    std::string accepted_url_;
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> transfers_;
    std::vector<CURL*> idle_;
};

}  // namespace

// The loops of a client, one per core: concurrent requests run on different loops, so that they
// proceed on several workers at once instead of queueing on one strand.
class Client::Impl {
  public:
    Impl(ClientOptions options, TrustStore trust)
        : options_(std::make_shared<const ClientOptions>(std::move(options))),
          trust_(std::make_shared<const TrustStore>(std::move(trust))) {}

    bool init(const velkor_runtime::Executor& executor) {
        auto caches = std::make_shared<SharedCaches>();
        if (!caches->init()) return false;
        const std::size_t count = std::max(1u, std::thread::hardware_concurrency());
        for (std::size_t i = 0; i < count; ++i) {
            auto loop = std::make_shared<Loop>(executor, options_, trust_, caches);
            if (!loop->init()) return false;
            loops_.push_back(std::move(loop));
        }
        return true;
    }

    const ClientOptions& options() const { return *options_; }

    // The first idle loop, so that requests made one at a time keep to one loop and reuse its
    // pooled connection; when every loop is busy, the least busy one.
    Loop& pick() const {
        Loop* best = loops_.front().get();
        std::size_t best_load = best->in_flight();
        for (const auto& loop : loops_) {
            const std::size_t load = loop->in_flight();
            if (load == 0) return *loop;
            if (load < best_load) {
                best = loop.get();
                best_load = load;
            }
        }
        return *best;
    }

  private:
    const std::shared_ptr<const ClientOptions> options_;
    const std::shared_ptr<const TrustStore> trust_;
    std::vector<std::shared_ptr<Loop>> loops_;
};

std::expected<Client, Error> Client::build(velkor_runtime::Executor executor, ClientOptions options) {
    init_curl_once();
    auto impl = std::make_shared<Impl>(std::move(options), trust_store_from_environment());
    if (!impl->init(executor)) {
        return std::unexpected(Error(ErrorKind::builder, "", "libcurl could not create its transfer pool"));
    }
    return Client(std::move(impl));
}

velkor_runtime::Task<std::expected<Response, Error>> Client::post(std::string url, std::string body,
                                                                  std::vector<Header> headers) const {
    // The task keeps the pool alive until its transfer has ended.
    std::shared_ptr<Impl> impl = impl_;
    co_return co_await impl->pick().async_post(std::move(url), std::move(body), std::move(headers),
                                               asio::use_awaitable);
}

const ClientOptions& Client::options() const { return impl_->options(); }

}  // namespace velkor_http
