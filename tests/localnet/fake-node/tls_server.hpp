#pragma once
// TLS for tests: a certificate authority made in memory at run time, the server certificates it
// issues, and a TLS server on 127.0.0.1 that answers every HTTP request with one fixed JSON body.
// It shows whether a client trusts a certificate or refuses it, and why; JSON-RPC behaviour is the
// fake node's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkor_fake_node {

//! A certificate and its private key, both PEM.
struct CertifiedKey {
    std::string cert_pem;
    std::string key_pem;
};

//! What a server certificate names and when it is valid.
struct CertificateSpec {
    std::vector<std::string> dns_names = {"localhost"};  //!< subjectAltName DNS entries
    std::vector<std::string> ip_addresses = {"127.0.0.1"};
    std::chrono::seconds not_before{-3600};  //!< from now
    std::chrono::seconds not_after{86400};   //!< from now

    //! Valid for 127.0.0.1 and localhost, but it expired a day ago.
    static CertificateSpec expired();
    //! Valid now, for another host only.
    static CertificateSpec for_host(std::string dns_name);
};

class TestCa {
  public:
    //! A fresh self-signed CA (a P-256 key) named `name`, valid from an hour ago for a day.
    explicit TestCa(const std::string& name);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& cert_pem() const { return cert_pem_; }
    //! The subject-name hash OpenSSL looks a CA up by in a certificate directory ("<hash>.0").
    std::string subject_hash() const;
    //! A server certificate for a fresh key, signed by this CA.
    CertifiedKey issue(const CertificateSpec& spec = {}) const;

  private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string cert_pem_;
};

// One connection at a time, each closed after its answer. Handshakes the client refuses are
// neither counted nor answered.
class TlsServer {
  public:
    //! Serves `identity` on an ephemeral port of 127.0.0.1; every request gets status 200 and `body`.
    TlsServer(const CertifiedKey& identity, std::string body);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    uint16_t port() const { return port_; }
    //! "https://127.0.0.1:<port>/"
    std::string url() const;
    //! Requests read whole so far (each is answered after it is counted).
    std::size_t requests() const;

  private:
    void serve();
    void answer(int fd);

    struct Context;
    std::unique_ptr<Context> context_;
    std::string body_;
    int listener_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    int connection_ = -1;  // the connection being served, shut down to end the server
    std::size_t requests_ = 0;
    std::thread thread_;
};

}  // namespace velkor_fake_node
