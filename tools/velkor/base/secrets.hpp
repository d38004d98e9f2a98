#pragma once
// The secrets velkor was given that no line of its output may show: the parts of its node URLs and
// proxies that can carry a password or an API key. The start-up registers them; the output guard
// replaces each with "***" in every text it passes, whatever code formed the text (a reason of
// libcurl's that quotes a proxy as the environment gave it included), as CI services mask the
// secrets registered with them in their logs.
//
// Skip rule: a text shorter than kMinSecretBytes is not registered. Shorter parts (a path of "/"
// or "/rpc", a user "u", a password "pw") are words that ordinary lines hold, and masking them
// would garble the lines without hiding anything worth the name; the URL masking still hides such
// parts wherever a URL is shown.

#include <cstddef>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

//! The shortest text registered as a secret.
inline constexpr size_t kMinSecretBytes = 6;

//! A set of secret texts, safe to read and extend from several threads at once.
class SecretRegistry {
  public:
    //! Registers `secret`; false, and nothing kept, when it is shorter than kMinSecretBytes.
    bool add(std::string_view secret);
    //! Whether no secret is registered.
    [[nodiscard]] bool empty() const;
    //! `text` with every registered secret replaced by "***", the longest first, until none is
    //! left (a replacement may join the text around it into another secret).
    [[nodiscard]] std::string mask(std::string_view text) const;

  private:
    mutable std::shared_mutex mutex_;
    std::vector<std::string> secrets_;  // longest first
};

//! The process's registry, the one `guard_text` masks by default.
SecretRegistry& secret_registry();

}  // namespace velkor
