// The main window: one instance of the program, the window itself, and the
// framework's window procedure, the last link of the game's chain. The game
// runs while the window is active; every pause (menu, size or move loop,
// minimise, message box, close) clears the active flag, and a left-button
// press, real or posted as a "resume", sets it again.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "display/routines.h"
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
// Keys '1' to '4' in full screen: the picture this much narrower, wider,
// lower or higher.
constexpr int16_t kPictureStep = 12;

bool mode_listed(int32_t index) {
    return kq_dsp_modes && index >= 0 && index < kq_dsp_mode_count;
}

const KQ_DSP_MODE* current_mode() {
    return mode_listed(kq_dsp_mode_current) ? &kq_dsp_modes[kq_dsp_mode_current] : nullptr;
}

// The depth the display's commands ask for: the virtual buffer's in
// 256-colour mode, else the mode's own.
int16_t wanted_depth() {
    const KQ_DSP_MODE* mode = current_mode();
    return static_cast<int16_t>(kq_dsp_256_colours || !mode ? kq_dsp_virtual_depth : mode->depth);
}

void switch_to_size(int32_t width, int32_t height, int16_t depth) {
    const int32_t index = kq_dsp_find_mode(width, height, depth);
    if (index >= 0) kq_dsp_switch_mode(static_cast<int16_t>(index));
}

int32_t size_count() {
    int32_t n = 0;
    while (kq_dsp_sizes && kq_dsp_sizes[n].width != 0) ++n;
    return n;
}

void picture_key(WPARAM key) {
    if (!kq_dsp_fullscreen || !kq_dsp_mode_set) return;
    const int16_t dw = key == '1' ? -kPictureStep : key == '2' ? kPictureStep : 0;
    const int16_t dh = key == '3' ? -kPictureStep : key == '4' ? kPictureStep : 0;
    if (dw || dh) kq_dsp_resize_virtual(&kq_dsp_virtual, dw, dh, &kq_dsp_picture_rect);
}

void colours_command() {
    const KQ_DSP_MODE* mode = current_mode();
    if (!mode) return;
    kq_dsp_256_colours = !kq_dsp_256_colours;
    const KQ_DSP_MODE* desktop = mode_listed(kq_dsp_mode_desktop) ? &kq_dsp_modes[kq_dsp_mode_desktop] : mode;
    const int16_t depth = static_cast<int16_t>(kq_dsp_256_colours ? kq_dsp_virtual_depth : desktop->depth);
    const int32_t index = kq_dsp_find_mode(mode->width, mode->height, depth);
    if (index < 0) {
        kq_dsp_256_colours = !kq_dsp_256_colours;
        kq_dsp_message_box("This resolution isn't supported!", nullptr, 0);
        return;
    }
    kq_dsp_switch_mode(static_cast<int16_t>(index));
}

void default_size_command() {
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    if (!app) return;
    if (kq_dsp_fullscreen) {
        kq_dsp_resize_virtual(&kq_dsp_virtual, static_cast<int16_t>(app->width - kq_dsp_virtual.buffer_w),
                              static_cast<int16_t>(app->height - kq_dsp_virtual.buffer_h), &kq_dsp_picture_rect);
        return;
    }
    // The design position counts for the default size; a centred design
    // (negative) counts as 0.
    const int32_t x = app->x > 0 ? app->x : 0, y = app->y > 0 ? app->y : 0;
    kq_dsp_set_view_size(kq_dsp_window_rect.left, kq_dsp_window_rect.top, x + app->width + (app->x >= 0 ? 1 : 0),
                         y + app->height + (app->y >= 0 ? 1 : 0), nullptr);
}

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
    case KQ_DSP_CMD_256_COLOURS:
        colours_command();
        break;
    case KQ_DSP_CMD_DEFAULT_SIZE:
        default_size_command();
        break;
    default: {
        // The full-screen sizes and the language items join here with the
        // full-screen switch and the languages.
        const int32_t item = static_cast<int32_t>(plat_loword(id));
        const int32_t size = item - static_cast<int32_t>(KQ_DSP_CMD_SIZE_FIRST);
        if (size >= 0 && size < size_count())
            switch_to_size(kq_dsp_sizes[size].width, kq_dsp_sizes[size].height, wanted_depth());
        const int32_t mode = item - static_cast<int32_t>(KQ_DSP_CMD_MODE_FIRST);
        if (kq_dsp_app_setup && kq_dsp_app_setup->all_modes_menu_position && mode_listed(mode))
            kq_dsp_switch_mode(static_cast<int16_t>(mode));
        break;
    }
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
        if (kq_dsp_mode_set) kq_dsp_refresh();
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
    if (!kq_dsp_buffers_init()) return 0;
    // The [Display] settings join here with the display settings.
    if (!kq_dsp_create_window(setup)) return 0;
    // One more look when the first fails: a mode being left a moment ago
    // can make the device answer strangely once.
    if (!kq_dsp_probe_modes() && !kq_dsp_probe_modes()) return 0;
    // The two resize lists and the language menus join here with the resize
    // lists and the languages.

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
        if (plat_loword(wparam) != WA_INACTIVE && kq_dsp_mode_set) {
            if (kq_dsp_256_colours) kq_dsp_routines.set_palette(&kq_dsp_palette);
            kq_dsp_refresh();
        }
        break;
    case WM_DISPLAYCHANGE: {
        // Someone else changed the mode: follow it if it is one of ours.
        const KQ_DSP_MODE* mode = current_mode();
        const int32_t width = plat_loword(static_cast<uintptr_t>(lparam));
        const int32_t height = plat_hiword(static_cast<uintptr_t>(lparam));
        const int16_t depth = static_cast<int16_t>(wparam);
        if (kq_dsp_mode_set && mode && (width != mode->width || height != mode->height || depth != mode->depth)) {
            const int32_t index = kq_dsp_find_mode(width, height, depth);
            if (index >= 0) kq_dsp_switch_mode(static_cast<int16_t>(index));
        }
        break;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE:
        // A full-screen picture has no frame to paint.
        if (kq_dsp_window_active && kq_dsp_mode_set && kq_dsp_fullscreen) return 0;
        break;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        if (message == WM_PALETTECHANGED && reinterpret_cast<PLAT_HWND>(wparam) == window) break;
        if (kq_dsp_dd_palette && kq_dsp_primary) plat_dd_set_palette(kq_dsp_primary, kq_dsp_dd_palette);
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
        picture_key(wparam);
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
        if (kq_dsp_mode_set) kq_dsp_refresh();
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
    const KQ_DSP_MODE* mode = current_mode();
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    if (!mode || !app) return;
    if (kq_dsp_fullscreen) {
        plat_set_window_pos(kq_dsp_main_window, nullptr, 0, 0, mode->width, mode->height,
                            SWP_NOZORDER | SWP_NOACTIVATE);
        kq_dsp_refresh();
        return;
    }
    kq_dsp_read_window_rects();
    const int32_t width = kq_dsp_client_rect.right - kq_dsp_client_rect.left;
    const int32_t height = kq_dsp_client_rect.bottom - kq_dsp_client_rect.top;
    if (width < app->min_width || height < app->min_height) {
        // Under the guard: a work area smaller than the minimum window
        // would bring us back here for ever.
        kq_dsp_move_guard = 1;
        kq_dsp_set_view_size(kq_dsp_window_rect.left, kq_dsp_window_rect.top, std::max<int32_t>(width, app->min_width),
                             std::max<int32_t>(height, app->min_height), nullptr);
        kq_dsp_move_guard = 0;
        kq_dsp_read_window_rects();
        kq_dsp_flip();
        return;
    }
    if (kq_dsp_setup && kq_dsp_setup->keep_aspect && height > 0 && app->height > 0 &&
        static_cast<double>(width) / height != static_cast<double>(app->width) / app->height) {
        kq_dsp_move_guard = 1;
        kq_dsp_set_view_size(kq_dsp_window_rect.left, kq_dsp_window_rect.top, width, height, nullptr);
        kq_dsp_read_window_rects();
        kq_dsp_move_guard = 0;
    }
    kq_dsp_resize_virtual(&kq_dsp_virtual,
                          static_cast<int16_t>(kq_dsp_client_rect.right - kq_dsp_client_rect.left - kq_dsp_virtual.buffer_w),
                          static_cast<int16_t>(kq_dsp_client_rect.bottom - kq_dsp_client_rect.top - kq_dsp_virtual.buffer_h),
                          nullptr);
    kq_dsp_flip();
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
    // Full screen, whatever the splash left in the picture goes.
    if (kq_dsp_fullscreen && kq_dsp_virtual.pixels) {
        kq_bit_fill(&kq_dsp_virtual, nullptr, 0);
        kq_dsp_refresh();
    }
    plat_set_priority_class(HIGH_PRIORITY_CLASS);
}
