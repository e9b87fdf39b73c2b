// The small services around the windows: process priority, the cursor and
// icons, stock brushes, help and shell launches, resource strings, and the
// termination signals that close the main window.
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/win/window_internal.h"

extern char** environ;

namespace {

// ---- priority ----

// Nice values per class: never real-time scheduling, which could starve the
// desktop; HIGH and REALTIME both ask for the same modest boost.
constexpr int kNiceNormal = 0;
constexpr int kNiceHigh = -5;

uint32_t priority_class = NORMAL_PRIORITY_CLASS;

// ---- cursor ----

// The one cursor of the layer: the standard arrow.
constexpr PLAT_HCURSOR kArrowCursor = 1;
PLAT_HCURSOR program_cursor = kArrowCursor;
int cursor_visible = -1;  // unknown until first applied

void show_cursor(bool shown) {
    if (cursor_visible == (shown ? 1 : 0)) return;
    cursor_visible = shown ? 1 : 0;
    plat_backend()->cursor_show(cursor_visible);
}

// ---- stock brushes ----

// Handles of stock objects: the object's number plus one, 0 being none.
constexpr uint32_t kStockColours[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};

// ---- shell ----

// ShellExecute's results.
constexpr intptr_t kFileNotFound = 2;
constexpr intptr_t kNoAssociation = 31;
constexpr intptr_t kLaunched = 42;

std::vector<pid_t> launched;

// ---- signals ----

std::atomic<int> termination_requested{0};
bool watching = false;
struct sigaction previous_int, previous_term;

void on_termination(int) {
    termination_requested.store(1);
}

bool is_resource_number(const char* name) {
    return reinterpret_cast<uintptr_t>(name) <= 0xFFFF;
}

bool same_ascii(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

}  // namespace

// ---- priority ----

int plat_set_priority_class(uint32_t cls) {
    int nice_value;
    switch (cls) {
    case NORMAL_PRIORITY_CLASS: nice_value = kNiceNormal; break;
    case HIGH_PRIORITY_CLASS:
    case REALTIME_PRIORITY_CLASS: nice_value = kNiceHigh; break;
    default: return 0;
    }
    priority_class = cls;
    // Raising needs a privilege most players lack; the class is kept anyway,
    // as Windows keeps HIGH for a user who may not have REALTIME.
    setpriority(PRIO_PROCESS, 0, nice_value);
    if (plat_backend()->priority_changed) plat_backend()->priority_changed(cls);
    return 1;
}

uint32_t plat_get_priority_class() {
    return priority_class;
}

// ---- cursor and icons ----

PLAT_HCURSOR plat_load_cursor(PLAT_HINSTANCE, const char* name) {
    // Only the system's arrow exists; the resource set holds no cursors.
    return is_resource_number(name) && reinterpret_cast<uintptr_t>(name) == IDC_ARROW ? kArrowCursor : 0;
}

PLAT_HCURSOR plat_set_cursor(PLAT_HCURSOR cursor) {
    const PLAT_HCURSOR previous = program_cursor;
    program_cursor = cursor;
    show_cursor(cursor != 0);
    return previous;
}

void cursor_apply(bool over_client) {
    // The arrow over the menu bar; the program's own choice over the client
    // (Windows would leave the arrow there, which a game that hides the
    // cursor does not want).
    show_cursor(!over_client || program_cursor != 0);
}

PLAT_HICON plat_load_icon(PLAT_HINSTANCE, const char* name) {
    const PLAT_RESOURCES* set = plat_resources();
    if (!set || !name || is_resource_number(name)) return 0;
    for (int i = 0; i < set->icon_count; ++i)
        if (same_ascii(set->icons[i].name, name)) return static_cast<PLAT_HICON>(i + 1);
    return 0;
}

PLAT_HBRUSH plat_get_stock_object(int object) {
    if (object < WHITE_BRUSH || object > NULL_BRUSH) return 0;
    return static_cast<PLAT_HBRUSH>(object + 1);
}

bool brush_colour(PLAT_HBRUSH brush, uint32_t* colour) {
    if (brush == 0 || brush > static_cast<PLAT_HBRUSH>(BLACK_BRUSH + 1)) return false;
    *colour = kStockColours[brush - 1];
    return true;
}

// ---- help and shell ----

int plat_win_help(PLAT_HWND, const char*, uint32_t, uintptr_t) {
    // There is no WinHelp here; the game falls back on its own handling.
    return 0;
}

intptr_t plat_shell_execute(PLAT_HWND, const char* operation, const char* file, const char*, const char*, int) {
    if (operation && std::strcmp(operation, "open") != 0) return kNoAssociation;
    if (!file || !*file) return kFileNotFound;
    const std::string resolved = plat_resolve_path(file);
    char absolute[PATH_MAX];
    if (!plat_exists(file) || !realpath(resolved.c_str(), absolute)) return kFileNotFound;
    // An absolute path starts with '/', so xdg-open never takes it for an option.
    return plat_backend()->open_file(absolute);
}

intptr_t plat_shell_open_with_desktop(const char* absolute_path) {
    shell_reap();
    char program[] = "xdg-open";
    std::string path = absolute_path;
    char* argv[] = {program, path.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return kNoAssociation;
    launched.push_back(pid);
    return kLaunched;
}

void shell_reap() {
    std::erase_if(launched, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// ---- resource strings ----

int plat_load_string(PLAT_HINSTANCE, uint32_t id, char* buffer, int size) {
    const PLAT_RESOURCES* set = plat_resources();
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    if (!set) return 0;
    for (int i = 0; i < set->string_count; ++i) {
        const PLAT_STRING_RESOURCE& s = set->strings[i];
        if (s.id != id || !s.text) continue;
        const size_t n = std::min(std::strlen(s.text), static_cast<size_t>(size - 1));
        std::memcpy(buffer, s.text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    return 0;
}

// ---- termination signals ----

void signals_watch(bool on) {
    if (on == watching) return;
    watching = on;
    if (on) {
        struct sigaction action {};
        action.sa_handler = on_termination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previous_int);
        sigaction(SIGTERM, &action, &previous_term);
    } else {
        sigaction(SIGINT, &previous_int, nullptr);
        sigaction(SIGTERM, &previous_term, nullptr);
    }
}

void signals_poll() {
    if (!termination_requested.exchange(0)) return;
    PLAT_DEVICE_EVENT event{};
    event.kind = PLAT_DEVICE_TERMINATE;
    plat_device_event(&event);
}
