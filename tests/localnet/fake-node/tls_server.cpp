#include "tests/localnet/fake-node/tls_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/localnet/fake-node/http_head.hpp"

namespace velkor_fake_node {

namespace {

// A failure of OpenSSL or of the system here is the test set-up's own fault.
void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "tls_server: %s failed\n", what);
    // Prints and empties OpenSSL's error queue, so the failing call's cause shows in the test log.
    ERR_print_errors_fp(stderr);
    std::abort();
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

KeyPtr new_key() {
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    require(key != nullptr, "EC key generation");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer and subject set here are what the "hash" subject key identifier and the
    // "keyid:always" authority key identifier are computed from.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "certificate extension");
    require(X509_add_ext(cert, extension, -1) == 1, "X509_add_ext");
    // X509_add_ext keeps its own copy, so this one is freed here.
    X509_EXTENSION_free(extension);
}

// A version-3 certificate, not yet signed, for `key` named `common_name`, issued by `issuer` (null
// for a self-signed one).
CertPtr new_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer,
                        std::chrono::seconds not_before, std::chrono::seconds not_after) {
    CertPtr cert(X509_new(), &X509_free);
    require(cert != nullptr, "X509_new");
    require(X509_set_version(cert.get(), X509_VERSION_3) == 1, "X509_set_version");
    uint64_t serial = 0;
    // A random serial keeps certificates of one CA, and of separate runs, from sharing a number.
    require(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "RAND_bytes");
    // The shift clears the top bit, so 0xFFFFFFFFFFFFFFFF becomes 0x7FFFFFFFFFFFFFFF; the serial
    // stays below 2^63 and fits eight DER bytes without a leading zero.
    require(ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1) == 1, "serial number");
    // Offsets count seconds from now, and negative ones lie in the past: hours(-1) puts notBefore
    // an hour ago.
    require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before.count()) != nullptr, "notBefore");
    require(X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after.count()) != nullptr, "notAfter");
    require(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
    X509_NAME* name = X509_get_subject_name(cert.get());
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                                       0) == 1,
            "subject name");
    // With no issuer, the issuer name is the certificate's own subject, as a self-signed
    // certificate needs.
    require(X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1,
            "issuer name");
    return cert;
}

void sign(X509* cert, EVP_PKEY* key) { require(X509_sign(cert, key, EVP_sha256()) > 0, "X509_sign"); }

// The PEM text `write` puts into a memory BIO; `what` names the write for a failure.
template <class Write>
std::string pem_of(Write write, const char* what) {
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    require(bio != nullptr && write(bio.get()) == 1, what);
    char* data = nullptr;
    // The data points into the BIO's own buffer and has no terminating NUL, so it is copied by
    // size before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string pem_of(X509* cert) {
    return pem_of([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); }, "PEM_write_bio_X509");
}

std::string pem_of(EVP_PKEY* key) {
    // Written without a cipher, so the key PEM is unencrypted.
    return pem_of(
        [key](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); },
        "PEM_write_bio_PrivateKey");
}

BioPtr memory_bio(const std::string& text) {
    // The BIO reads `text` in place, so `text` must outlive it; callers use it only within one PEM
    // read expression.
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
    require(bio != nullptr, "BIO_new_mem_buf");
    return bio;
}

std::string join(const std::vector<std::string>& names, const char* prefix) {
    std::string out;
    // For {"a","b"} and "DNS:" this gives "DNS:a,DNS:b"; an empty list gives "".
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + std::string(prefix) + name;
    return out;
}

// The value of the Content-Length header in `head`, 0 when there is none.
size_t content_length(std::string_view head) {
    size_t length = 0;
    http_head::for_each_header(head, [&](std::string_view name, std::string_view value) {
        // A later Content-Length overrides an earlier one. A value that isn't a number leaves
        // `length` as it was.
        if (http_head::equal_ignoring_case(name, "content-length"))
            std::from_chars(value.data(), value.data() + value.size(), length);
    });
    return length;
}

}  // namespace

CertificateSpec CertificateSpec::expired() {
    CertificateSpec spec;
    // The whole window lies in the past, from 48 to 24 hours ago, so the certificate is expired
    // but otherwise well formed.
    spec.not_before = std::chrono::hours(-48);
    spec.not_after = std::chrono::hours(-24);
    return spec;
}

CertificateSpec CertificateSpec::for_host(std::string dns_name) {
    CertificateSpec spec;
    spec.dns_names = {std::move(dns_name)};
    // Drops any IP addresses, so the certificate names only `dns_name`.
    spec.ip_addresses = {};
    return spec;
}

struct TestCa::Keys {
    KeyPtr key{nullptr, &EVP_PKEY_free};
    CertPtr cert{nullptr, &X509_free};
};

TestCa::TestCa(const std::string& name) : keys_(std::make_unique<Keys>()) {
    keys_->key = new_key();
    keys_->cert =
        new_certificate(keys_->key.get(), name, nullptr, std::chrono::hours(-1), std::chrono::hours(24));
    X509* cert = keys_->cert.get();
    // CA:TRUE and keyCertSign let a client accept this certificate as the issuer of the leaves.
    // Its subject key identifier is what each leaf's authority key identifier refers to.
    add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert, cert, NID_subject_key_identifier, "hash");
    sign(cert, keys_->key.get());
    cert_pem_ = pem_of(cert);
}

TestCa::~TestCa() = default;

std::string TestCa::subject_hash() const {
    // Eight lowercase hex digits, e.g. 0x1a2b3c4d gives "1a2b3c4d", the form used for file names
    // in OpenSSL hashed certificate directories.
    return fmt::format("{:08x}", X509_subject_name_hash(keys_->cert.get()));
}

CertifiedKey TestCa::issue(const CertificateSpec& spec) const {
    // Without any name the subjectAltName value would be empty.
    require(!spec.dns_names.empty() || !spec.ip_addresses.empty(), "a certificate without a name");
    KeyPtr key = new_key();
    // The common name is the first DNS name, or else the first IP address.
    const std::string name = !spec.dns_names.empty() ? spec.dns_names.front() : spec.ip_addresses.front();
    CertPtr cert = new_certificate(key.get(), name, keys_->cert.get(), spec.not_before, spec.not_after);
    X509* issuer = keys_->cert.get();
    add_extension(cert.get(), issuer, NID_basic_constraints, "CA:FALSE");
    add_extension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
    std::string names = join(spec.dns_names, "DNS:");
    const std::string ips = join(spec.ip_addresses, "IP:");
    if (!names.empty() && !ips.empty()) names += ",";
    names += ips;
    add_extension(cert.get(), issuer, NID_subject_alt_name, names);
    add_extension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    sign(cert.get(), keys_->key.get());
    return CertifiedKey{pem_of(cert.get()), pem_of(key.get())};
}

struct TlsServer::Context {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ssl{nullptr, &SSL_CTX_free};
};

TlsServer::TlsServer(const CertifiedKey& identity, std::string body)
    : context_(std::make_unique<Context>()), body_(std::move(body)) {
    context_->ssl.reset(SSL_CTX_new(TLS_server_method()));
    require(context_->ssl != nullptr, "SSL_CTX_new");
    CertPtr cert(PEM_read_bio_X509(memory_bio(identity.cert_pem).get(), nullptr, nullptr, nullptr),
                 &X509_free);
    KeyPtr key(PEM_read_bio_PrivateKey(memory_bio(identity.key_pem).get(), nullptr, nullptr, nullptr),
               &EVP_PKEY_free);
    require(cert != nullptr && key != nullptr, "reading the server's PEM");
    // The context takes its own references to the certificate and key, so the local copies are
    // freed at the end of the constructor.
    require(SSL_CTX_use_certificate(context_->ssl.get(), cert.get()) == 1, "SSL_CTX_use_certificate");
    require(SSL_CTX_use_PrivateKey(context_->ssl.get(), key.get()) == 1, "SSL_CTX_use_PrivateKey");

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    require(listener_ >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname then
    // reads that port back.
    require(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    require(::listen(listener_, 16) == 0, "listen");
    socklen_t length = sizeof address;
    require(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the context and port_ that serve relies on are ready.
    thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Ends a blocked accept, and a blocked read of the connection being served.
        ::shutdown(listener_, SHUT_RDWR);
        if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
    }
    // The join comes before closing the listener, so serve never calls accept on a closed
    // descriptor.
    thread_.join();
    ::close(listener_);
}

std::string TlsServer::url() const { return fmt::format("https://127.0.0.1:{}/", port_); }

std::size_t TlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsServer::serve() {
    // A client that hangs up during the handshake makes the alert OpenSSL sends a write to a closed
    // socket: SIGPIPE, blocked for this thread alone, turns it into an error of the write.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        {
            std::lock_guard lock(mutex_);
            // A failed accept while the server is not stopping is retried. A connection accepted
            // just as it stops is closed unanswered.
            if (stopping_ || fd < 0) {
                if (fd >= 0) ::close(fd);
                if (stopping_) return;
                continue;
            }
            // Published under the mutex so the destructor can shut down a connection whose read is
            // blocked.
            connection_ = fd;
        }
        answer(fd);
        // Reset under the lock before the close, so the destructor never shuts down a descriptor
        // number that has since been closed or reused.
        std::lock_guard lock(mutex_);
        connection_ = -1;
        ::close(fd);
    }
}

void TlsServer::answer(int fd) {
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_->ssl.get()), &SSL_free);
    require(ssl != nullptr, "SSL_new");
    SSL_set_fd(ssl.get(), fd);
    // A failed handshake, such as a client rejecting the certificate, is not counted. The error
    // queue is cleared so it doesn't reach later OpenSSL calls on this thread.
    if (SSL_accept(ssl.get()) != 1) {
        ERR_clear_error();
        return;
    }
    std::string request;
    char buffer[4096];
    size_t head_end = std::string::npos;
    for (;;) {
        if (head_end == std::string::npos) head_end = request.find("\r\n\r\n");
        // The request is complete once the bytes after the blank line reach Content-Length. With
        // head_end 100 and a length of 20, that is 124 bytes.
        if (head_end != std::string::npos &&
            request.size() >= head_end + 4 + content_length(std::string_view(request).substr(0, head_end)))
            break;
        const int read = SSL_read(ssl.get(), buffer, sizeof buffer);
        // The peer closing, or the destructor's shutdown, ends the connection uncounted.
        if (read <= 0) {
            ERR_clear_error();
            return;
        }
        request.append(buffer, static_cast<size_t>(read));
    }
    {
        std::lock_guard lock(mutex_);
        ++requests_;
    }
    const std::string reply = fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: "
        "close\r\n\r\n{}",
        body_.size(), body_);
    // Each connection serves one request ("Connection: close"). close_notify is sent only after
    // the whole reply has been written.
    if (SSL_write(ssl.get(), reply.data(), static_cast<int>(reply.size())) == static_cast<int>(reply.size()))
        SSL_shutdown(ssl.get());
    ERR_clear_error();
}

}  // namespace velkor_fake_node
