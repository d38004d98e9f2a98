#include "tools/velkor/base/secrets.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

namespace velkor {

namespace {

constexpr std::string_view kMask = "***";

// Reads the `count` bytes that `byte(i)` gives (the i-th byte read) and writes them masked to
// `out`, in reading order, until `out` holds `bytes` bytes and, when a mask can join into a
// secret, the longest secret's worth more (the end that a later mask may still take back), or
// until all are read. Returns the bytes read.
template <class Patterns, class Byte>
size_t mask_into(const Patterns& patterns, size_t count, const Byte& byte, std::string& out, size_t bytes) {
    // What to read again before byte(read): the end of `out` and a mask just written, which may
    // begin a secret together with the bytes after them.
    std::string again;
    size_t again_at = 0;
    size_t read = 0;
    const size_t unsettled = patterns.joins ? patterns.longest : 0;
    const auto peek = [&](size_t k) -> int {
        const size_t held = again.size() - again_at;
        if (k < held) return static_cast<uint8_t>(again[again_at + k]);
        return read + (k - held) < count ? static_cast<uint8_t>(byte(read + (k - held))) : -1;
    };
    const auto skip = [&](size_t k) {
        const size_t held = std::min(k, again.size() - again_at);
        again_at += held;
        read += k - held;
    };
    for (;;) {
        if (again_at == again.size() &&
            (read == count || (out.size() >= bytes && out.size() - bytes >= unsettled)))
            return read;
        const int first = peek(0);
        size_t length = 0;
        for (const uint32_t index : patterns.by_byte[static_cast<size_t>(first)]) {
            const std::string& secret = patterns.secrets[index];
            size_t k = 1;
            while (k < secret.size() && peek(k) == static_cast<uint8_t>(secret[k])) ++k;
            if (k == secret.size()) {
                length = secret.size();
                break;
            }
        }
        if (length == 0) {
            out.push_back(static_cast<char>(first));
            skip(1);
            continue;
        }
        skip(length);
        if (!patterns.joins) {
            out += kMask;
            continue;
        }
        // A secret that the mask joins into begins at most the longest secret's length before it.
        const size_t back = std::min(out.size(), patterns.longest - 1);
        std::string next = out.substr(out.size() - back);
        next += kMask;
        next.append(again, again_at);
        out.resize(out.size() - back);
        again = std::move(next);
        again_at = 0;
    }
}

}  // namespace

void SecretRegistry::index(Patterns& patterns, const std::vector<std::string>& secrets, bool reversed) {
    patterns = Patterns{};
    patterns.secrets = secrets;
    for (uint32_t i = 0; i < patterns.secrets.size(); ++i) {
        std::string& secret = patterns.secrets[i];
        if (reversed) std::ranges::reverse(secret);
        patterns.by_byte[static_cast<uint8_t>(secret.front())].push_back(i);
        patterns.longest = std::max(patterns.longest, secret.size());
        patterns.joins = patterns.joins || secret.find('*') != std::string::npos;
    }
}

bool SecretRegistry::add(std::string_view secret) {
    if (secret.size() < kMinSecretBytes) return false;
    const std::unique_lock lock(mutex_);
    std::vector<std::string> secrets = forward_.secrets;
    if (std::ranges::find(secrets, secret) != secrets.end()) return true;
    const auto place =
        std::ranges::find_if(secrets, [&](const std::string& s) { return s.size() < secret.size(); });
    secrets.insert(place, std::string(secret));
    index(forward_, secrets, false);
    index(backward_, secrets, true);
    return true;
}

bool SecretRegistry::empty() const {
    const std::shared_lock lock(mutex_);
    return forward_.secrets.empty();
}

std::string SecretRegistry::mask(std::string_view text) const {
    return mask_head(text, std::numeric_limits<size_t>::max()).text;
}

MaskedEnd SecretRegistry::mask_head(std::string_view text, size_t bytes) const {
    const std::shared_lock lock(mutex_);
    MaskedEnd out;
    out.text.reserve(std::min(text.size(), bytes));
    out.covered = mask_into(
        forward_, text.size(), [text](size_t i) { return text[i]; }, out.text, bytes);
    return out;
}

MaskedEnd SecretRegistry::mask_tail(std::string_view text, size_t floor, size_t bytes) const {
    const std::shared_lock lock(mutex_);
    MaskedEnd out;
    const size_t count = text.size() - std::min(floor, text.size());
    const auto byte = [text](size_t i) { return text[text.size() - 1 - i]; };
    out.covered = mask_into(backward_, count, byte, out.text, bytes);
    std::ranges::reverse(out.text);
    return out;
}

SecretRegistry& secret_registry() {
    static SecretRegistry registry;
    return registry;
}

}  // namespace velkor
