// Failure injection and read-only marks: how tests reach the framework's
// error paths without a full disk, a failing allocator or a non-root user.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/os/os.h"
#include "platform/os/os_internal.h"

namespace {

// Attempts left before the armed failure at each site; 0: disarmed. Atomic
// because the allocator sites are reached from the timer thread too.
std::atomic<int> attempts_left[PLAT_FAIL_SITE_COUNT];

std::mutex read_only_mutex;
std::set<std::string> read_only_paths;  // mark_key() of each marked path

// The key of a mark: the absolute resolved path in ASCII lower case, so that
// a mark set before a file or its directory exists still covers it once the
// resolution finds another spelling.
std::string mark_key(const std::string& resolved) {
    std::string key = (!resolved.empty() && resolved[0] == '/') ? resolved : plat_current_dir() + "/" + resolved;
    for (char& c : key) c = plat_ascii_lower(c);
    return key;
}

bool valid_site(PLAT_FAIL_SITE site) {
    return site >= 0 && site < PLAT_FAIL_SITE_COUNT;
}

}  // namespace

void plat_fail_after(PLAT_FAIL_SITE site, int k) {
    if (!valid_site(site)) return;
    attempts_left[site].store(k > 0 ? k : 0, std::memory_order_relaxed);
}

int plat_should_fail(PLAT_FAIL_SITE site) {
    if (!valid_site(site)) return 0;
    std::atomic<int>& left = attempts_left[site];
    int n = left.load(std::memory_order_relaxed);
    while (n > 0) {
        if (left.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1 ? 1 : 0;
    }
    return 0;
}

void plat_set_read_only(const char* path, int read_only) {
    if (!path) return;
    const std::string key = mark_key(plat_resolve_path(path));
    std::lock_guard<std::mutex> lock(read_only_mutex);
    if (read_only)
        read_only_paths.insert(key);
    else
        read_only_paths.erase(key);
}

bool plat_is_read_only(const std::string& resolved) {
    std::lock_guard<std::mutex> lock(read_only_mutex);
    if (read_only_paths.empty()) return false;
    return read_only_paths.count(mark_key(resolved)) != 0;
}

void plat_fail_reset() {
    for (std::atomic<int>& left : attempts_left) left.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(read_only_mutex);
    read_only_paths.clear();
}

void* plat_malloc(size_t size) {
    return plat_should_fail(PLAT_FAIL_SYSTEM_ALLOC) ? nullptr : std::malloc(size);
}

void* plat_calloc(size_t count, size_t size) {
    return plat_should_fail(PLAT_FAIL_SYSTEM_ALLOC) ? nullptr : std::calloc(count, size);
}

void* plat_realloc(void* block, size_t size) {
    return plat_should_fail(PLAT_FAIL_SYSTEM_ALLOC) ? nullptr : std::realloc(block, size);
}

void plat_free(void* block) {
    std::free(block);
}
