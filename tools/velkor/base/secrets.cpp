#include "tools/velkor/base/secrets.hpp"

#include <algorithm>
#include <mutex>

namespace velkor {

namespace {

constexpr std::string_view kMask = "***";

// Replaces every `secret` in `text`; whether there was one.
bool replace_all(std::string& text, std::string_view secret) {
    bool found = false;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size())) {
        text.replace(at, secret.size(), kMask);
        found = true;
    }
    return found;
}

}  // namespace

bool SecretRegistry::add(std::string_view secret) {
    if (secret.size() < kMinSecretBytes) return false;
    const std::unique_lock lock(mutex_);
    if (std::ranges::find(secrets_, secret) != secrets_.end()) return true;
    const auto place =
        std::ranges::find_if(secrets_, [&](const std::string& s) { return s.size() < secret.size(); });
    secrets_.insert(place, std::string(secret));
    return true;
}

bool SecretRegistry::empty() const {
    const std::shared_lock lock(mutex_);
    return secrets_.empty();
}

std::string SecretRegistry::mask(std::string_view text) const {
    std::string out(text);
    const std::shared_lock lock(mutex_);
    // Each pass that finds a secret makes the text shorter (a secret is longer than the mask), so
    // the passes end.
    for (bool found = true; found;) {
        found = false;
        for (const std::string& secret : secrets_) found = replace_all(out, secret) || found;
    }
    return out;
}

SecretRegistry& secret_registry() {
    static SecretRegistry registry;
    return registry;
}

}  // namespace velkor
