// Selection of the device backend. Every semantic of the layer lives above
// this interface, shared by both backends; a backend only reaches a device.
//
// Like a video driver of SDL's, a backend is one table of functions. The
// shared layer calls them once it has applied every rule (a window is hidden
// until shown, geometry is the outer rectangle, the menu bar is drawn into
// the window's pixels by shared code); the backend reports what the device
// did through plat_device_event, from inside pump_events, and the shared
// layer turns that into window messages the same way for every backend.
// Everything here runs on the main thread, never on a timer's.
#pragma once

#include <cstdint>

#include "platform/win/resources.h"
#include "platform/win/win.h"

enum PLAT_BACKEND_KIND {
    PLAT_BACKEND_HEADLESS,  // no device: scripted answers, recorded calls
    PLAT_BACKEND_SDL,       // SDL2 (joins with the program's skeleton)
};

// Chooses the backend; the headless one is current until this is called.
// Returns 1, or 0 when the backend is not available in this build.
int plat_backend_select(PLAT_BACKEND_KIND kind);
PLAT_BACKEND_KIND plat_backend_current();

// A message box as the shared layer hands it to a device: the caption as
// the caller gave it (NULL included) and the title the box shows.
struct PLAT_BOX_REQUEST {
    PLAT_HWND owner;
    const char* text;     // never NULL
    const char* caption;  // as given; may be NULL
    const char* title;    // what is shown: the caption, or "Error"
    uint32_t flags;
};

// A backend's own window object; the shared layer only hands it back.
struct PLAT_NATIVE_WINDOW;

// What a native window is showing. Decorations count 0 here, so the outer
// rectangle the shared layer keeps is exactly the native window's.
enum PLAT_NATIVE_STATE {
    PLAT_NATIVE_NORMAL,
    PLAT_NATIVE_MINIMISED,
    PLAT_NATIVE_MAXIMISED,
};

// A native window as the shared layer asks for it: always created hidden.
// Texts are Windows-1252 bytes; the backend converts at its boundary.
struct PLAT_NATIVE_WINDOW_DESC {
    PLAT_HWND window;  // the handle the device's events are to name
    const char* title;
    int32_t x, y, width, height;  // outer rectangle, screen pixels
    int popup;                    // 1: no frame of the window manager's (WS_POPUP)
};

// A modal dialog as the shared layer has built it from its template, after
// its procedure has seen WM_INITDIALOG: pixel rectangles (base units 8 x 16
// already applied), the texts the procedure has set.
struct PLAT_DIALOG_CONTROL {
    PLAT_DIALOG_ITEM_KIND kind;
    int id;
    int32_t x, y, width, height;  // within the dialog
    const char* text;             // the icon's resource name for PLAT_DIALOG_ICON
};

struct PLAT_DIALOG_VIEW {
    PLAT_HWND dialog;
    PLAT_HWND owner;
    const char* caption;
    int32_t x, y, width, height;  // screen pixels
    const PLAT_DIALOG_CONTROL* controls;
    int count;
};

// What a device reports. Coordinates of BUTTON and MOTION are the window's
// own pixels (0, 0 is the outer top-left, so the menu bar's rows come first).
enum PLAT_DEVICE_EVENT_KIND {
    PLAT_DEVICE_FOCUS,      // value 1: the window got the input focus, 0: lost it
    PLAT_DEVICE_KEY,        // down, repeat, virtual_key, scan_code, extended
    PLAT_DEVICE_BUTTON,     // value: 1 left, 2 right, 3 middle; down; x, y
    PLAT_DEVICE_MOTION,     // x, y
    PLAT_DEVICE_CLOSE,      // the window manager's close button
    PLAT_DEVICE_STATE,      // the window manager changed the state: value is a PLAT_NATIVE_STATE
    PLAT_DEVICE_GEOMETRY,   // the window now has this outer rectangle: x, y, width, height
    PLAT_DEVICE_EXPOSE,     // the window's pixels need showing again
    PLAT_DEVICE_TERMINATE,  // the session (or a signal) asks the program to end
};

struct PLAT_DEVICE_EVENT {
    PLAT_DEVICE_EVENT_KIND kind;
    PLAT_HWND window;  // NULL: the window with the focus, else the last one shown
    int value;
    int down;
    int repeat;       // a key held down, repeated by the device
    int virtual_key;  // VK_*, layout-aware; VK_LSHIFT .. VK_RMENU for the sides
    int scan_code;    // PC set-1 make code, 0x01..0x7F
    int extended;     // 1 for keys with the E0 prefix
    int32_t x, y, width, height;
};

// The shared translation of device events into messages (platform/win);
// a backend calls it from pump_events.
void plat_device_event(const PLAT_DEVICE_EVENT* event);

// What a backend provides. The shared layer has already applied every rule
// by the time one of these is called.
struct PLAT_BACKEND {
    PLAT_BACKEND_KIND kind;
    int (*message_box)(const PLAT_BOX_REQUEST* box);
    // A backend that keeps the debug lines itself (the headless one, for the
    // tests) sets this; otherwise the layer's rule applies: stderr when the
    // environment sets ZORBLIN_DEBUG, else nowhere.
    void (*record_debug_line)(const char* text);

    // Windows. create returns NULL when the device cannot make the window.
    PLAT_NATIVE_WINDOW* (*window_create)(const PLAT_NATIVE_WINDOW_DESC* desc);
    void (*window_destroy)(PLAT_NATIVE_WINDOW* native);
    void (*window_set_title)(PLAT_NATIVE_WINDOW* native, const char* title);
    // 0xAARRGGBB pixels, rows top-down.
    void (*window_set_icon)(PLAT_NATIVE_WINDOW* native, const uint32_t* pixels, int width, int height);
    void (*window_set_geometry)(PLAT_NATIVE_WINDOW* native, int32_t x, int32_t y, int32_t width,
                                int32_t height);
    void (*window_show)(PLAT_NATIVE_WINDOW* native, int shown);
    void (*window_set_state)(PLAT_NATIVE_WINDOW* native, PLAT_NATIVE_STATE state);
    void (*window_raise)(PLAT_NATIVE_WINDOW* native);  // top of the stacking order
    void (*window_focus)(PLAT_NATIVE_WINDOW* native);  // raise and ask for the input focus
    // The whole window's pixels (0xXXRRGGBB: the top byte is ignored; pitch
    // in pixels), to be shown until the next present. The backend copies
    // what it needs.
    void (*window_present)(PLAT_NATIVE_WINDOW* native, const uint32_t* pixels, int32_t width,
                           int32_t height, int32_t pitch);

    // Device. pump_events reports what happened since the last pass.
    void (*pump_events)();
    void (*screen_size)(int32_t* width, int32_t* height);
    void (*cursor_show)(int shown);

    // A modal dialog: returns the id of the control the user chose (IDOK,
    // IDCANCEL for Escape or close), or -1 when it cannot be shown.
    int (*dialog)(const PLAT_DIALOG_VIEW* view);
    // Opens an existing file (absolute path) with the desktop's program for
    // it; the result as ShellExecute gives it (above 32 on success).
    // plat_shell_open_with_desktop is the real launch.
    intptr_t (*open_file)(const char* absolute_path);
    // Told of every priority class the layer has set (NULL: not told).
    void (*priority_changed)(uint32_t priority_class);
    // The emulated display's visible picture has changed (platform/dd). The
    // backend shows it now, or from a later pump_events when it paces its
    // presents, through platform/dd/present.h. NULL: the layer shows it at
    // once in the window's client pixels (plat_dd_show_in_window).
    void (*screen_changed)();
};

extern const PLAT_BACKEND plat_backend_headless;

// The current backend; never NULL.
const PLAT_BACKEND* plat_backend();

// Starts xdg-open with the path as its one argument (an argument vector, no
// shell) and returns at once: 31 when xdg-open cannot be started, else 42.
intptr_t plat_shell_open_with_desktop(const char* absolute_path);
