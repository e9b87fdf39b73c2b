// What the parts of the window module share: the window table, the queue's
// hooks and the single-instance lock. Nothing outside platform/win includes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win/window.h"

struct PLAT_DIALOG_STATE;

// One entry of the window table. Handles carry a generation, so a handle of
// a destroyed window never reaches the entry that reuses its slot.
struct WindowEntry {
    PLAT_HWND handle = nullptr;
    bool alive = false;
    bool remote = false;  // stands for another process's window (single instance)
    std::string class_name;
    PLAT_WNDPROC proc = nullptr;
    PLAT_HBRUSH background = 0;
    PLAT_HCURSOR class_cursor = 0;
    std::string title;
    uint32_t style = 0;
    PLAT_HWND parent = nullptr;
    PLAT_RECT rect{};  // outer rectangle: screen pixels, or the dialog's for a control
    bool visible = false;
    bool shown_once = false;
    PLAT_NATIVE_STATE state = PLAT_NATIVE_NORMAL;
    bool invalid = false;
    bool erase = false;
    bool destroying = false;
    PLAT_NATIVE_WINDOW* native = nullptr;
    // The client picture the program draws, and the frame the device shows:
    // the picture below the bar, the bar and drop-downs over it.
    std::vector<uint32_t> client;
    std::vector<uint32_t> frame;
    int32_t frame_width = 0, frame_height = 0;
    uint32_t presented_revision = 0;
    // Dialogs and their controls.
    PLAT_DIALOG_STATE* dialog = nullptr;
    int control_id = 0;
    PLAT_DIALOG_ITEM_KIND control_kind = PLAT_DIALOG_STATIC_CENTRE;
    // Single instance: the lock file and the socket of the first instance.
    int lock_fd = -1;
    int socket_fd = -1;
    std::string socket_path;
};

// The live entry of a handle, or NULL (destroyed, never made, a remote stand-in
// when local_only).
WindowEntry* window_lookup(PLAT_HWND window, bool local_only = true);
// Every live entry, in table order.
std::vector<WindowEntry*> window_all();
// The same walk without a copy, for the paths of every peek: the table's
// slot count, and the live entry in a slot or NULL. A walk by slot stays
// sound when its body makes or destroys windows.
size_t window_slot_count();
WindowEntry* window_in_slot(size_t slot);
// A new entry for a window the module itself makes (dialogs, controls, stand-ins).
WindowEntry* window_new_entry();
// Forgets an entry; its handle fails from now on.
void window_free_entry(WindowEntry* entry);

// Client geometry: the bar's rows are the only non-client part.
int32_t window_bar_height(const WindowEntry* entry);
int32_t window_client_width(const WindowEntry* entry);
int32_t window_client_height(const WindowEntry* entry);

// Activation as the device or the first show makes it: WM_ACTIVATE and the
// focus messages, sent, on a change only.
void window_activate(WindowEntry* entry);
void window_deactivate(WindowEntry* entry);
PLAT_HWND window_active();
// The window a device event without a window goes to.
WindowEntry* window_event_target(PLAT_HWND named);
// Applies a state change (minimise, restore, maximise) natively, on a change only.
void window_set_native_state(WindowEntry* entry, PLAT_NATIVE_STATE state);
// A rectangle the device reports for a window: the move-or-size messages.
void window_device_geometry(WindowEntry* entry, int32_t x, int32_t y, int32_t width, int32_t height);
// Shows the frame again when the menus have changed what they paint.
void window_present_if_menus_changed();

// The queue: device events translated into messages wait here, after the
// posted ones; messages for a window that goes are dropped.
void queue_post_device(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
void queue_drop_window(PLAT_HWND window);

inline bool window_is_key_message(uint32_t message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// Keys: the tracked state, forgotten silently when the focus goes.
void keys_forget();

// Single instance (lock file and datagram socket named after the class).
void instance_acquire(WindowEntry* entry);
void instance_release(WindowEntry* entry);
void instance_note_iconic(WindowEntry* entry);
PLAT_HWND instance_find_remote(const char* class_name);
int instance_remote_alive(const WindowEntry* remote);
int instance_remote_iconic(const WindowEntry* remote);
int instance_remote_command(const WindowEntry* remote, const char* command, int value);
// Carries out what second instances asked of this process's windows.
void instance_poll();

// Termination signals become a close of the main window at the next pump.
void signals_watch(bool on);
void signals_poll();

// Children started by the shell launch are reaped here.
void shell_reap();

// Dialogs: a send to a dialog calls its procedure.
LRESULT dialog_call(WindowEntry* entry, uint32_t message, WPARAM wparam, LPARAM lparam);
void dialog_forget(WindowEntry* entry);

// Stock brushes as colours (0x00RRGGBB); false for none.
bool brush_colour(PLAT_HBRUSH brush, uint32_t* colour);
// Applies the program's cursor, or the arrow over non-client parts.
void cursor_apply(bool over_client);
