// The default window procedure: the part of Windows' own handling that the
// framework relies on. Everything else answers 0.
#include <cstddef>

#include "platform/win/menu_bar.h"
#include "platform/win/window_internal.h"

namespace {

LRESULT system_command(WindowEntry* e, WPARAM wparam) {
    // The low four bits are the system's own; the command is the rest.
    const bool done = (wparam & 0xF) == PLAT_SC_DONE_BY_DEVICE;
    switch (wparam & 0xFFF0) {
    // Sent as WM_CLOSE rather than destroyed here, so a program that handles WM_CLOSE itself can
    // keep the window open.
    case SC_CLOSE: plat_send_message(e->handle, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE:
        // A command marked done comes from state_event, which has stored the new state already;
        // setting it again would repeat the change.
        if (!done) window_set_native_state(e, PLAT_NATIVE_MINIMISED);
        break;
    case SC_RESTORE:
        if (!done) window_set_native_state(e, PLAT_NATIVE_NORMAL);
        break;
    case SC_MAXIMIZE:
        if (!done) window_set_native_state(e, PLAT_NATIVE_MAXIMISED);
        break;
    case SC_KEYMENU: plat_menu_bar_enter(e->handle); break;
    default: break;
    }
    return 0;
}

LRESULT erase_background(WindowEntry* e) {
    uint32_t colour = 0;
    PLAT_WINDOW_PIXELS pixels;
    // Without a brush colour or pixels nothing is drawn, and the 0 says the background was not
    // erased.
    if (!brush_colour(e->background, &colour) || !plat_window_client_pixels(e->handle, &pixels)) return 0;
    for (int32_t y = 0; y < pixels.height; ++y) {
        // The pitch counts pixels, not bytes: with a pitch of 640, row 2 starts 1280 pixels in.
        uint32_t* row = pixels.pixels + static_cast<ptrdiff_t>(y) * pixels.pitch;
        for (int32_t x = 0; x < pixels.width; ++x) row[x] = colour;
    }
    plat_window_present(e->handle);
    return 1;
}

}  // namespace

LRESULT plat_def_window_proc(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    WindowEntry* e = window_lookup(window);
    if (!e) return 0;
    if (window_is_key_message(message)) {
        // The Alt bit is tested because F10 also makes WM_SYSKEYDOWN without Alt. The close goes
        // out as a system command, so the program's procedure sees it before anything is
        // destroyed.
        if (message == WM_SYSKEYDOWN && wparam == VK_F4 && (static_cast<uint32_t>(lparam) & PLAT_KEY_ALT_CONTEXT)) {
            plat_send_message(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        }
        // Releasing a lone Alt or F10 enters menu mode there.
        plat_menu_bar_def_key(window, message, wparam, lparam);
        return 0;
    }
    switch (message) {
    case WM_CLOSE: plat_destroy_window(window); return 0;
    case WM_SYSCOMMAND: return system_command(e, wparam);
    case WM_SETCURSOR:
        if (reinterpret_cast<PLAT_HWND>(wparam) != window) return 0;
        // The low word of lparam is the hit-test code. Over the client area the answer is 0,
        // elsewhere, as over the menu bar, 1.
        cursor_apply(plat_loword(static_cast<uintptr_t>(lparam)) == HTCLIENT);
        return plat_loword(static_cast<uintptr_t>(lparam)) == HTCLIENT ? 0 : 1;
    case WM_ERASEBKGND: return erase_background(e);
    case WM_PAINT: {
        PLAT_PAINTSTRUCT paint;
        // As in Windows, a window stays due for painting until a paint begins, so even a program
        // that draws nothing needs this empty pair.
        plat_begin_paint(window, &paint);
        plat_end_paint(window, &paint);
        return 0;
    }
    default: return 0;
    }
}
