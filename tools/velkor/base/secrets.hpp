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
//
// Masking reads a text once, from one end: at each place the longest secret that begins there is
// written as "***" and the reading goes on after it; bytes that begin none are copied. Its cost
// is linear in the text for a given registry (each place compares only the secrets that begin with
// its byte). When a secret holds a '*', a "***" just written can join the text before and after it
// into a secret; the reading then goes back over the end of what it wrote, so that one is masked
// too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

//! The shortest text registered as a secret.
inline constexpr size_t kMinSecretBytes = 6;

//! One end of a text, masked: the masked bytes and how many bytes of the text they stand for.
struct MaskedEnd {
    std::string text;    //!< in the text's order, for the head and the tail alike
    size_t covered = 0;  //!< bytes of the text read and masked into `text`
};

//! A set of secret texts, safe to read and extend from several threads at once.
class SecretRegistry {
  public:
    //! Registers `secret`; false, and nothing kept, when it is shorter than kMinSecretBytes.
    bool add(std::string_view secret);
    //! Whether no secret is registered.
    [[nodiscard]] bool empty() const;
    //! `text` with every registered secret replaced by "***": at each place the longest that begins
    //! there, and one that a replacement joins the text around it into.
    [[nodiscard]] std::string mask(std::string_view text) const;
    //! The start of `text` masked as `mask` masks it, read until the masked text holds at least
    //! `bytes` bytes that no later byte changes, or to the end: the bytes read past what
    //! `covered` counts are at most the longest secret.
    [[nodiscard]] MaskedEnd mask_head(std::string_view text, size_t bytes) const;
    //! The end of `text` masked, read backwards from its last byte (a match is the longest secret
    //! that ends at a place) until the masked text holds at least `bytes` bytes that no earlier byte
    //! changes, or until `floor` bytes of the text are left unread.
    [[nodiscard]] MaskedEnd mask_tail(std::string_view text, size_t floor, size_t bytes) const;

  private:
    // The secrets as one reading direction compares them.
    struct Patterns {
        std::vector<std::string> secrets;                // longest first
        std::array<std::vector<uint32_t>, 256> by_byte;  // for each first byte, its secrets, longest first
        size_t longest = 0;
        bool joins = false;  // some secret holds '*'
    };
    static void index(Patterns& patterns, const std::vector<std::string>& secrets, bool reversed);

    mutable std::shared_mutex mutex_;
    Patterns forward_;   // the secrets as given
    Patterns backward_;  // the secrets reversed
};

//! The process's registry, the one `guard_text` masks by default.
SecretRegistry& secret_registry();

}  // namespace velkor
