// The main window: one instance of the program, the window itself, and the
// framework's window procedure, the last link of the game's chain. The game
// runs while the window is active; every pause (menu, size or move loop,
// minimise, message box, close) clears the active flag, and a left-button
// press, real or posted as a "resume", sets it again.
#include <atomic>
#include <cstdint>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "platform/win/window.h"

KQ_APP_SETUP* kq_dsp_app_setup = nullptr;
KQ_DSP_SIZE* kq_dsp_sizes = nullptr;
KQ_DSP_SETUP* kq_dsp_setup = nullptr;

PLAT_HWND kq_dsp_main_window = nullptr;
PLAT_HINSTANCE kq_dsp_instance = nullptr;
PLAT_HCURSOR kq_dsp_cursor = 0;

PLAT_RECT kq_dsp_window_rect = {0, 0, 0, 0};
PLAT_RECT kq_dsp_client_rect = {0, 0, 0, 0};

int32_t kq_dsp_window_active = 0;
int32_t kq_dsp_minimised = 0;
int32_t kq_dsp_move_guard = 0;
int32_t kq_dsp_surfaces_ready = 0;
int32_t kq_dsp_gl_accelerated = 0;

namespace {

constexpr uint32_t kWindowClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
constexpr WPARAM kSysCommandMask = 0xFFF0;  // the low four bits are the system's own

void post_to_main(uint32_t message, WPARAM wparam) {
    if (kq_dsp_main_window) plat_post_message(kq_dsp_main_window, message, wparam, 0);
}

// Alt+Enter as a posted message: the toggle then runs from the queue, after
// whatever asked for it has returned.
void post_fullscreen_toggle() { post_to_main(WM_SYSKEYUP, VK_RETURN); }

// A second copy of the program only brings the first one forward.
bool bring_running_copy_forward(const char* class_name) {
    PLAT_HWND other = plat_find_window(class_name, nullptr);
    if (!other) return false;
    PLAT_HWND popup = plat_get_last_active_popup(other);
    plat_bring_window_to_top(other);
    if (popup && popup != other) plat_bring_window_to_top(popup);
    if (plat_is_iconic(other))
        plat_show_window(other, SW_SHOW);
    else
        plat_set_foreground_window(other);
    return true;
}

void display_command(WPARAM id) {
    switch (id) {
    case KQ_DSP_CMD_TOGGLE_FULLSCREEN:
        post_fullscreen_toggle();
        break;
    case KQ_DSP_CMD_DEFAULT_RESOLUTION:
        // "(Default)" only resumes the game, as every command does.
        break;
    default:
        // The full-screen sizes, 256 colours, the default size and the
        // size, mode and language items join here with the video modes,
        // the full-screen switch and the languages.
        break;
    }
}

// Returns true when the command is finished here and must not reach the
// default procedure.
bool system_command(PLAT_HWND window, WPARAM command) {
    switch (command & kSysCommandMask) {
    case SC_MINIMIZE:
        kq_dsp_set_window_active(0);
        kq_dsp_minimised = 1;
        return false;
    case SC_MAXIMIZE:
        // Maximising means the low-resolution full screen (it joins here with
        // the full-screen switch), never a maximised window: one the window
        // manager has maximised already goes back to its size.
        if ((command & ~kSysCommandMask) == PLAT_SC_DONE_BY_DEVICE) plat_show_window(window, SW_RESTORE);
        kq_dsp_post_resume();
        return true;
    case SC_RESTORE:
        kq_dsp_set_window_active(1);
        kq_dsp_minimised = 0;
        return false;
    case SC_SCREENSAVE:
    case SC_MONITORPOWER:
        // A game is watched without touching the keys.
        return true;
    default:
        return false;
    }
}

}  // namespace

void kq_dsp_set_window_active(int32_t active) {
    kq_dsp_window_active = active;
    if (kq_dsp_app_setup && kq_dsp_app_setup->window_active)
        kq_dsp_app_setup->window_active->store(active, std::memory_order_relaxed);
}

void kq_dsp_post_resume() { post_to_main(WM_LBUTTONDOWN, 0); }

void kq_dsp_default_window_rect(const KQ_APP_SETUP* setup, PLAT_RECT* rect) {
    PLAT_RECT outer = {0, 0, setup->width, setup->height};
    plat_adjust_window_rect(&outer, WS_OVERLAPPEDWINDOW, 1);
    const int32_t width = outer.right - outer.left;
    const int32_t height = outer.bottom - outer.top;
    const int32_t x = setup->x >= 0 ? setup->x : (plat_get_system_metrics(SM_CXSCREEN) - width) / 2;
    const int32_t y = setup->y >= 0 ? setup->y : (plat_get_system_metrics(SM_CYSCREEN) - height) / 2;
    *rect = PLAT_RECT{x, y, x + width, y + height};
}

int kq_dsp_init(KQ_APP_SETUP* setup) {
    if (bring_running_copy_forward(setup->class_name)) return 0;
    kq_dsp_app_setup = setup;
    kq_dsp_sizes = setup->sizes;
    // The work buffers and the [Display] settings join here with the video
    // modes and the display settings.
    if (!kq_dsp_create_window(setup)) return 0;
    // Probing the video modes, the two resize lists and the language menus
    // join here with the modes, the resize lists and the languages.

    // The class alone, not the active flags: the game must not run before
    // its window shows.
    plat_set_priority_class(HIGH_PRIORITY_CLASS);
    return 1;
}

int kq_dsp_create_window(KQ_APP_SETUP* setup) {
    PLAT_WNDCLASS window_class = {};
    window_class.style = kWindowClassStyle;
    window_class.proc = setup->window_proc;
    window_class.instance = setup->instance;
    window_class.icon = plat_load_icon(setup->instance, setup->icon_name);
    window_class.background = plat_get_stock_object(BLACK_BRUSH);
    window_class.menu_name = setup->menu_name;
    window_class.class_name = setup->class_name;
    if (!plat_register_class(&window_class)) return 0;

    // The display settings prepare the rectangle; without them the window
    // takes the design size at the design position.
    if (kq_dsp_window_rect.right <= kq_dsp_window_rect.left || kq_dsp_window_rect.bottom <= kq_dsp_window_rect.top)
        kq_dsp_default_window_rect(setup, &kq_dsp_window_rect);
    const PLAT_RECT& rect = kq_dsp_window_rect;
    PLAT_HWND window = plat_create_window(0, setup->class_name, setup->title, WS_OVERLAPPEDWINDOW, rect.left,
                                          rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, 0,
                                          setup->instance, nullptr);
    if (!window) return 0;
    kq_dsp_main_window = window;
    kq_dsp_instance = setup->instance;

    plat_set_window_pos(window, PLAT_HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    plat_get_window_rect(window, &kq_dsp_window_rect);
    plat_get_client_rect(window, &kq_dsp_client_rect);

    const char* cursor = setup->cursor_name ? setup->cursor_name : reinterpret_cast<const char*>(uintptr_t{IDC_ARROW});
    kq_dsp_cursor = plat_load_cursor(setup->cursor_name ? setup->instance : nullptr, cursor);

    setup->window = window;
    // The splash, when it is up, keeps the boxes until it closes.
    if (!kq_dsp_box_owner) kq_dsp_box_owner = window;
    return 1;
}

LRESULT kq_dsp_window_proc(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        plat_post_quit_message(0);
        break;
    case WM_MOVE:
    case WM_SIZE:
        // Inside a size or move loop or a menu; otherwise the display moved
        // the window itself and has laid it out already.
        if (!kq_dsp_window_active) kq_dsp_window_moved();
        break;
    case WM_ACTIVATE:
        // The high word says "minimised": only the low word tells whether
        // the window became active.
        kq_dsp_set_priority(plat_loword(wparam) != WA_INACTIVE ? 1 : 0);
        // Setting the palette again and refreshing the screen join here with
        // the video modes.
        break;
    case WM_PAINT: {
        PLAT_PAINTSTRUCT paint;
        plat_begin_paint(window, &paint);
        // Presenting the picture while the splash is open joins here with
        // the video modes.
        plat_end_paint(window, &paint);
        break;
    }
    case WM_KEYDOWN:
        // F4 is Alt+Enter on one key.
        if (wparam == static_cast<WPARAM>(VK_F4)) {
            post_fullscreen_toggle();
            kq_dsp_post_resume();
        }
        break;
    case WM_SYSKEYDOWN:
        // Under accelerated OpenGL the menu bar could not be seen.
        if (kq_dsp_gl_accelerated && (wparam == static_cast<WPARAM>(VK_MENU) || wparam == static_cast<WPARAM>(VK_F10)))
            return 1;
        break;
    case WM_COMMAND:
        display_command(wparam);
        // Every command, the game's and the sound's too, ends the pause its
        // menu began.
        kq_dsp_post_resume();
        break;
    case WM_SYSCOMMAND:
        if (system_command(window, wparam)) return 0;
        break;
    case WM_LBUTTONDOWN:
        kq_dsp_set_window_active(1);
        break;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        if (kq_dsp_gl_accelerated) {
            post_to_main(WM_EXITMENULOOP, 0);
            return 0;
        }
        kq_dsp_set_window_active(0);
        // Showing the menu bar over a full-screen picture joins here with
        // the full-screen switch.
        break;
    default:
        break;
    }
    return plat_def_window_proc(window, message, wparam, lparam);
}

void kq_dsp_window_moved() {
    if (kq_dsp_move_guard || kq_dsp_minimised || !kq_dsp_surfaces_ready) return;
    // Fitting the picture to the new client area joins here with the
    // surfaces that hold it.
}

void kq_dsp_request_close() {
    kq_dsp_set_window_active(0);
    post_to_main(WM_CLOSE, 0);
}

int kq_dsp_fatal_error(const char* text) {
    kq_dsp_message_box(text, kq_dsp_app_setup ? kq_dsp_app_setup->title : nullptr, 0);
    post_to_main(WM_CLOSE, 0);
    return 0;
}

void kq_dsp_set_priority(int32_t mode) {
    const bool high = mode == 1;
    plat_set_priority_class(high ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
    kq_dsp_set_window_active(high ? 1 : 0);
}

void kq_dsp_splashoff() {
    // Closing the splash window and freeing its picture join here with the
    // splash.
    if (kq_dsp_main_window) plat_show_window(kq_dsp_main_window, kq_dsp_app_setup->show_state);
    plat_set_cursor(0);
    // Clearing a full-screen picture joins here with the video modes.
    plat_set_priority_class(HIGH_PRIORITY_CLASS);
}
