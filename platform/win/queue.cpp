// The message queue. Posted messages come first, then the device's events
// translated into messages, then WM_QUIT, then WM_PAINT for a window that
// needs painting. Sends are direct calls of the window procedure. Nothing
// here blocks; an empty queue yields for up to 1 ms unless PM_NOYIELD.
#include <chrono>
#include <deque>
#include <thread>

#include "platform/win/window_internal.h"

namespace {

std::deque<PLAT_MSG> posted;
std::deque<PLAT_MSG> device;
bool quit_pending = false;
int quit_code = 0;

bool in_range(uint32_t message, uint32_t filter_min, uint32_t filter_max) {
    if (filter_min == 0 && filter_max == 0) return true;
    return message >= filter_min && message <= filter_max;
}

bool for_window(PLAT_HWND target, PLAT_HWND filter) {
    if (!filter) return true;
    for (PLAT_HWND h = target; h;) {
        if (h == filter) return true;
        const WindowEntry* e = window_lookup(h);
        h = e ? e->parent : nullptr;
    }
    return false;
}

bool take(std::deque<PLAT_MSG>& queue, PLAT_MSG* msg, PLAT_HWND window, uint32_t filter_min,
          uint32_t filter_max, uint32_t remove) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!in_range(it->message, filter_min, filter_max) || !for_window(it->hwnd, window)) continue;
        *msg = *it;
        if (remove & PM_REMOVE) queue.erase(it);
        return true;
    }
    return false;
}

void pump() {
    shell_reap();
    signals_poll();
    instance_poll();
    plat_backend()->pump_events();
    window_present_if_menus_changed();
}

// Sends to a window or a dialog (the dialog's procedure answers).
LRESULT window_call(WindowEntry* entry, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (entry->dialog) return dialog_call(entry, message, wparam, lparam);
    if (!entry->proc) return plat_def_window_proc(entry->handle, message, wparam, lparam);
    return entry->proc(entry->handle, message, wparam, lparam);
}

}  // namespace

void queue_post_device(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    device.push_back(PLAT_MSG{window, message, wparam, lparam});
}

void queue_drop_window(PLAT_HWND window) {
    auto gone = [window](const PLAT_MSG& m) { return m.hwnd && for_window(m.hwnd, window); };
    std::erase_if(posted, gone);
    std::erase_if(device, gone);
}

int plat_post_message(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    // A message for no window is the thread's own; one for a window that is
    // gone (or going) fails.
    if (window) {
        const WindowEntry* e = window_lookup(window);
        if (!e || e->destroying) return 0;
    }
    posted.push_back(PLAT_MSG{window, message, wparam, lparam});
    return 1;
}

void plat_post_quit_message(int exit_code) {
    quit_pending = true;
    quit_code = exit_code;
}

int plat_peek_message(PLAT_MSG* msg, PLAT_HWND window, uint32_t filter_min, uint32_t filter_max, uint32_t remove) {
    if (!msg) return 0;
    pump();
    if (take(posted, msg, window, filter_min, filter_max, remove)) return 1;
    if (take(device, msg, window, filter_min, filter_max, remove)) return 1;
    if (quit_pending && in_range(WM_QUIT, filter_min, filter_max)) {
        *msg = PLAT_MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quit_code), 0};
        if (remove & PM_REMOVE) quit_pending = false;
        return 1;
    }
    if (in_range(WM_PAINT, filter_min, filter_max)) {
        for (size_t i = 0; i < window_slot_count(); ++i) {
            const WindowEntry* e = window_in_slot(i);
            if (!e || !e->invalid || e->remote || !for_window(e->handle, window)) continue;
            // WM_PAINT stays until the window is painted (BeginPaint).
            *msg = PLAT_MSG{e->handle, WM_PAINT, 0, 0};
            return 1;
        }
    }
    if (!(remove & PM_NOYIELD)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

int plat_translate_message(const PLAT_MSG* msg) {
    // Characters are never made: the game reads keys, not text.
    return msg && window_is_key_message(msg->message) ? 1 : 0;
}

LRESULT plat_dispatch_message(const PLAT_MSG* msg) {
    if (!msg) return 0;
    WindowEntry* e = window_lookup(msg->hwnd);
    if (!e) return 0;
    return window_call(e, msg->message, msg->wparam, msg->lparam);
}

LRESULT plat_send_message(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    WindowEntry* e = window_lookup(window);
    if (!e) return 0;
    return window_call(e, message, wparam, lparam);
}
