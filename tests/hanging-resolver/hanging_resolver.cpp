// A getaddrinfo that hangs, loaded into a test process with LD_PRELOAD: a look-up of a name under
// "hang.invalid" blocks until the test releases it (or for at most 20 seconds, so that a test that
// never releases it still ends) and then fails; every other look-up goes to the system's resolver.

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace {

std::mutex mutex;
std::condition_variable changed;
uint64_t releases = 0;
int hanging = 0;
int hung_total = 0;

bool hangs(const char* node) {
    if (node == nullptr) return false;
    const std::string_view name(node);
    return name == "hang.invalid" || name.ends_with(".hang.invalid");
}

}  // namespace

extern "C" {

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    if (hangs(node)) {
        std::unique_lock lock(mutex);
        ++hanging;
        ++hung_total;
        changed.notify_all();
        const uint64_t release = releases;
        changed.wait_for(lock, std::chrono::seconds(20), [release] { return releases != release; });
        --hanging;
        changed.notify_all();
        return EAI_NONAME;
    }
    using Function = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, res);
}

//! How many look-ups have hung so far, released or not.
int velkor_hanging_resolver_hung_total() {
    std::lock_guard lock(mutex);
    return hung_total;
}

//! How many look-ups hang now.
int velkor_hanging_resolver_hanging() {
    std::lock_guard lock(mutex);
    return hanging;
}

//! Waits until `total` look-ups have hung so far (20 seconds at most): whether they have.
bool velkor_hanging_resolver_wait_hung(int total) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [total] { return hung_total >= total; });
}

//! Ends the look-ups hanging now and waits until all have returned; later ones hang again.
void velkor_hanging_resolver_release() {
    std::unique_lock lock(mutex);
    ++releases;
    changed.notify_all();
    changed.wait(lock, [] { return hanging == 0; });
}

}  // extern "C"
