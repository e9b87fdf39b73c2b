// Memory status and the debug-output sink.
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/backend/backend.h"
#include "platform/os/os.h"
#include "platform/os/os_internal.h"

namespace {

// Answers memory queries from the kernel, or from a pair of figures that a test has fixed, and
// routes debug text to an outlet. The flag and the pair share one mutex, so a reader gets both
// figures from the same fix. A query looks at the fixed pair first and asks the kernel only when
// none is set. Debug text goes to the backend's recorder if it has one, otherwise to stderr under
// the environment's control.
std::mutex memory_fix_mutex;
bool memory_fixed = false;
PLAT_MEMORY_STATUS memory_fix = {0, 0};

// MemAvailable of /proc/meminfo in bytes; false when the kernel gives none.
bool read_mem_available(uint64_t* bytes) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kib = 0;
        // Other lines convert nothing and the scan goes on. An entry of 2048 kB gives 2097152
        // bytes.
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            *bytes = static_cast<uint64_t>(kib) * 1024u;
            found = true;
            break;
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace

void plat_memory_status(PLAT_MEMORY_STATUS* status) {
    if (!status) return;
    {
        std::lock_guard<std::mutex> lock(memory_fix_mutex);
        if (memory_fixed) {
            *status = memory_fix;
            return;
        }
    }
    // Both figures stay zero if neither source below answers.
    status->total = 0;
    status->available = 0;
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        // The kernel counts memory in blocks of this many bytes: 1000 blocks of 4096 make 4096000.
        // Zero is taken as 1.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        status->total = static_cast<uint64_t>(info.totalram) * unit;
        // Free RAM leaves out the page cache the kernel would give back.
        status->available = static_cast<uint64_t>(info.freeram) * unit;
    }
    uint64_t available = 0;
    if (read_mem_available(&available)) status->available = available;
}

void plat_memory_status_fix(uint64_t total, uint64_t available) {
    std::lock_guard<std::mutex> lock(memory_fix_mutex);
    memory_fixed = true;
    memory_fix.total = total;
    memory_fix.available = available;
}

void plat_memory_status_unfix() {
    std::lock_guard<std::mutex> lock(memory_fix_mutex);
    // The old figures stay behind, since the flag alone decides whether they are used.
    memory_fixed = false;
}

void plat_debug_to_stderr(const char* text) {
    const char* wanted = std::getenv("ZORBLIN_DEBUG");
    if (!wanted || !*wanted) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void plat_debug_output(const char* text) {
    if (!text) text = "";
    const PLAT_BACKEND* backend = plat_backend();
    if (backend->record_debug_line)
        backend->record_debug_line(text);
    else
        plat_debug_to_stderr(text);
}
