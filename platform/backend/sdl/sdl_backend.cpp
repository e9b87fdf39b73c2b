// The SDL2 backend: real windows on the desktop, their pixels shown through
// a streaming texture, SDL's events handed to the shared translation, and
// SDL's message box. Every call comes from the main thread (the timer
// threads never reach a backend), which is the only thread SDL's video
// functions may be called from.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/sdl/sdl.h"
#include "platform/backend/sdl/sdl_box.h"
#include "platform/backend/sdl/sdl_events.h"
#include "platform/backend/sdl/sdl_input.h"
#include "platform/backend/sdl/sdl_text.h"
#include "platform/dd/present.h"

namespace {

// The layer's PLAT_NATIVE_WINDOW stands for one of these. It has a name of
// its own: the headless backend defines PLAT_NATIVE_WINDOW, and one class
// may have only one definition in a program.
struct SdlWindow {
    PLAT_HWND handle = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int32_t texture_width = 0;
    int32_t texture_height = 0;
    // While the emulated display has a full-screen mode the window covers
    // its display, and the geometry the layer asks for waits until it ends.
    bool fullscreen = false;
    bool bordered = true;
    int32_t x = 0, y = 0, width = 1, height = 1;
};

SdlWindow* sdl(PLAT_NATIVE_WINDOW* native) {
    return reinterpret_cast<SdlWindow*>(native);
}

PLAT_NATIVE_WINDOW* opaque(SdlWindow* window) {
    return reinterpret_cast<PLAT_NATIVE_WINDOW*>(window);
}

std::vector<SdlWindow*> natives;
bool video_started = false;

// Brings SDL's video up on first use. SDL is told to leave SIGINT and
// SIGTERM alone (the window layer turns them into a close) and not to quit
// by itself when the last window closes (the close button is the program's
// to handle).
bool video_up() {
    if (video_started) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that activates the window is also a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // With no display SDL falls back on drivers that show nothing; a window
    // nobody can see is no window, unless someone asked for that driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (!chosen || !*chosen) && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display to show a window on (only SDL's %s video driver started)", driver);
        return false;
    }
    // Keys arrive as key events only; no input method composes text.
    SDL_StopTextInput();
    video_started = true;
    return true;
}

SdlWindow* native_of(PLAT_HWND handle) {
    for (SdlWindow* n : natives)
        if (n->handle == handle) return n;
    return nullptr;
}

SdlWindow* native_by_id(Uint32 id) {
    for (SdlWindow* n : natives)
        if (SDL_GetWindowID(n->window) == id) return n;
    return nullptr;
}

// The handle a device event names: NULL for a window that is not ours (or
// none), which the shared layer sends to the active window.
PLAT_HWND handle_of(Uint32 id) {
    const SdlWindow* n = native_by_id(id);
    return n ? n->handle : nullptr;
}

void release(SdlWindow* n) {
    if (n->texture) SDL_DestroyTexture(n->texture);
    if (n->renderer) SDL_DestroyRenderer(n->renderer);
    if (n->window) SDL_DestroyWindow(n->window);
    delete n;
}

void no_window(const char* what) {
    std::fprintf(stderr, "Could not make the window (%s): %s\n", what, SDL_GetError());
    std::fflush(stderr);
}

PLAT_NATIVE_WINDOW* sdl_window_create(const PLAT_NATIVE_WINDOW_DESC* desc) {
    if (!video_up()) {
        no_window("video");
        return nullptr;
    }
    auto* n = new SdlWindow;
    n->handle = desc->window;
    const std::string title = plat_sdl_utf8(desc->title);
    const Uint32 flags = SDL_WINDOW_HIDDEN | (desc->popup ? SDL_WINDOW_BORDERLESS : 0);
    n->bordered = !desc->popup;
    n->x = desc->x, n->y = desc->y, n->width = std::max(desc->width, 1), n->height = std::max(desc->height, 1);
    n->window = SDL_CreateWindow(title.c_str(), n->x, n->y, n->width, n->height, flags);
    if (!n->window) {
        no_window("window");
        release(n);
        return nullptr;
    }
    n->renderer = SDL_CreateRenderer(n->window, -1, 0);
    if (!n->renderer) n->renderer = SDL_CreateRenderer(n->window, -1, SDL_RENDERER_SOFTWARE);
    if (!n->renderer) {
        no_window("renderer");
        release(n);
        return nullptr;
    }
    natives.push_back(n);
    return opaque(n);
}

void sdl_window_destroy(PLAT_NATIVE_WINDOW* native) {
    SdlWindow* n = sdl(native);
    std::erase(natives, n);
    release(n);
}

void sdl_window_set_title(PLAT_NATIVE_WINDOW* native, const char* title) {
    SDL_SetWindowTitle(sdl(native)->window, plat_sdl_utf8(title).c_str());
}

void sdl_window_set_icon(PLAT_NATIVE_WINDOW* native, const uint32_t* pixels, int width, int height) {
    // SDL only reads the pixels while it copies them into the window's icon.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(sdl(native)->window, icon);
    SDL_FreeSurface(icon);
}

void apply_geometry(const SdlWindow* n) {
    SDL_SetWindowPosition(n->window, n->x, n->y);
    SDL_SetWindowSize(n->window, n->width, n->height);
}

void sdl_window_set_geometry(PLAT_NATIVE_WINDOW* native, int32_t x, int32_t y, int32_t width, int32_t height) {
    SdlWindow* n = sdl(native);
    n->x = x, n->y = y, n->width = std::max(width, 1), n->height = std::max(height, 1);
    if (!n->fullscreen) apply_geometry(n);
}

void sdl_window_show(PLAT_NATIVE_WINDOW* native, int shown) {
    if (shown)
        SDL_ShowWindow(sdl(native)->window);
    else
        SDL_HideWindow(sdl(native)->window);
}

void sdl_window_set_state(PLAT_NATIVE_WINDOW* native, PLAT_NATIVE_STATE state) {
    switch (state) {
    case PLAT_NATIVE_NORMAL: SDL_RestoreWindow(sdl(native)->window); break;
    case PLAT_NATIVE_MINIMISED: SDL_MinimizeWindow(sdl(native)->window); break;
    case PLAT_NATIVE_MAXIMISED: SDL_MaximizeWindow(sdl(native)->window); break;
    }
}

void sdl_window_raise(PLAT_NATIVE_WINDOW* native) {
    SDL_RaiseWindow(sdl(native)->window);
}

// Without a window manager nobody else hands out the keyboard, so the
// window takes it itself.
void sdl_window_focus(PLAT_NATIVE_WINDOW* native) {
    SDL_Window* window = sdl(native)->window;
    SDL_RaiseWindow(window);
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) SDL_SetWindowInputFocus(window);
}

// The window's texture at that size; false when there is none.
bool texture_of_size(SdlWindow* n, int32_t width, int32_t height) {
    if (n->texture && n->texture_width == width && n->texture_height == height) return true;
    if (n->texture) SDL_DestroyTexture(n->texture);
    n->texture = SDL_CreateTexture(n->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    n->texture_width = n->texture ? width : 0;
    n->texture_height = n->texture ? height : 0;
    // A scaled mode keeps its pixels square and sharp.
    if (n->texture) SDL_SetTextureScaleMode(n->texture, SDL_ScaleModeNearest);
    return n->texture != nullptr;
}

// The emulated display's frame waits until a refresh interval has passed
// since the last one shown, so that a burst of presents costs one upload.
bool frame_pending = false;
Uint64 last_frame_shown = 0;

void sdl_window_present(PLAT_NATIVE_WINDOW* native, const uint32_t* pixels, int32_t width, int32_t height,
                        int32_t pitch) {
    SdlWindow* n = sdl(native);
    if (width <= 0 || height <= 0) return;
    // Full screen shows the mode, never the window's own pixels; whatever
    // asked for this show (an expose) gets the mode again.
    if (n->fullscreen) {
        frame_pending = true;
        return;
    }
    if (!texture_of_size(n, width, height)) return;
    SDL_UpdateTexture(n->texture, nullptr, pixels, pitch * 4);
    // The window's pixels one to one from its top-left corner.
    const SDL_Rect where = {0, 0, width, height};
    SDL_SetRenderDrawColor(n->renderer, 0, 0, 0, 255);
    SDL_RenderClear(n->renderer);
    SDL_RenderCopy(n->renderer, n->texture, nullptr, &where);
    SDL_RenderPresent(n->renderer);
}

// Asked once: the display's rate does not change under a running game.
Uint64 refresh_interval() {
    static Uint64 interval = 0;
    if (interval) return interval;
    SDL_DisplayMode mode{};
    const int hz = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    interval = SDL_GetPerformanceFrequency() / static_cast<Uint64>(hz);
    return interval;
}

// Borderless at the display's bounds rather than the window manager's full
// screen: it needs no window manager and lands exactly where it is told.
void set_fullscreen(SdlWindow* n, bool fullscreen) {
    if (n->fullscreen == fullscreen) return;
    n->fullscreen = fullscreen;
    if (!fullscreen) {
        SDL_SetWindowBordered(n->window, n->bordered ? SDL_TRUE : SDL_FALSE);
        apply_geometry(n);
        return;
    }
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(n->window);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
    SDL_SetWindowBordered(n->window, SDL_FALSE);
    SDL_SetWindowPosition(n->window, bounds.x, bounds.y);
    SDL_SetWindowSize(n->window, bounds.w, bounds.h);
    SDL_RaiseWindow(n->window);
}

// The mode, converted into a texture of its size, drawn over the whole
// display at the largest size that keeps its aspect, black around.
void show_fullscreen(SdlWindow* n, const PLAT_DD_VIEW& view) {
    if (!texture_of_size(n, view.width, view.height)) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(n->texture, nullptr, &pixels, &pitch) != 0) return;
    plat_dd_convert(&view, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(n->texture);
    int into_width = 0, into_height = 0;
    if (SDL_GetRendererOutputSize(n->renderer, &into_width, &into_height) != 0) return;
    PLAT_RECT r;
    plat_letterbox(view.width, view.height, into_width, into_height, &r);
    const SDL_Rect where = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    SDL_SetRenderDrawColor(n->renderer, 0, 0, 0, 255);
    SDL_RenderClear(n->renderer);
    SDL_RenderCopy(n->renderer, n->texture, nullptr, &where);
    SDL_RenderPresent(n->renderer);
}

void show_frame() {
    frame_pending = false;
    last_frame_shown = SDL_GetPerformanceCounter();
    PLAT_DD_VIEW view;
    if (!plat_dd_visible(&view)) return;
    SdlWindow* n = native_of(view.window);
    if (!n) return;
    set_fullscreen(n, view.fullscreen != 0);
    if (view.fullscreen)
        show_fullscreen(n, view);
    else
        plat_dd_show_in_window(&view);
}

bool interval_passed() { return SDL_GetPerformanceCounter() - last_frame_shown >= refresh_interval(); }

void sdl_screen_changed() {
    if (!video_started) return;
    if (interval_passed())
        show_frame();
    else
        frame_pending = true;
}

PLAT_DEVICE_EVENT event_for(PLAT_DEVICE_EVENT_KIND kind, PLAT_HWND window) {
    PLAT_DEVICE_EVENT e{};
    e.kind = kind;
    e.window = window;
    return e;
}

void report(const PLAT_DEVICE_EVENT& e) {
    plat_device_event(&e);
}

void window_event(const SDL_WindowEvent& w) {
    SdlWindow* n = native_by_id(w.windowID);
    if (!n) return;
    const PLAT_HWND h = n->handle;
    // Covering the display is not a move the program made; the mode is
    // drawn again at the new size.
    if (n->fullscreen && (w.event == SDL_WINDOWEVENT_MOVED || w.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        frame_pending = true;
        return;
    }
    switch (w.event) {
    case SDL_WINDOWEVENT_EXPOSED: report(event_for(PLAT_DEVICE_EXPOSE, h)); break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        PLAT_DEVICE_EVENT e = event_for(PLAT_DEVICE_GEOMETRY, h);
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(n->window, &x, &y);
        SDL_GetWindowSize(n->window, &width, &height);
        e.x = x;
        e.y = y;
        e.width = width;
        e.height = height;
        report(e);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
        PLAT_DEVICE_EVENT e = event_for(PLAT_DEVICE_STATE, h);
        e.value = w.event == SDL_WINDOWEVENT_MINIMIZED   ? PLAT_NATIVE_MINIMISED
                  : w.event == SDL_WINDOWEVENT_MAXIMIZED ? PLAT_NATIVE_MAXIMISED
                                                         : PLAT_NATIVE_NORMAL;
        report(e);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        PLAT_DEVICE_EVENT e = event_for(PLAT_DEVICE_FOCUS, h);
        e.value = w.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
        report(e);
        break;
    }
    case SDL_WINDOWEVENT_CLOSE: report(event_for(PLAT_DEVICE_CLOSE, h)); break;
    default: break;
    }
}

void sdl_pump_events() {
    if (!video_started) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        plat_sdl_input_feed(event);
        switch (event.type) {
        case SDL_WINDOWEVENT: window_event(event.window); break;
        default: {
            PLAT_DEVICE_EVENT e{};
            if (plat_sdl_input_event(event, handle_of(plat_sdl_event_window(event)), &e)) report(e);
            break;
        }
        }
    }
    if (frame_pending && interval_passed()) show_frame();
}

void sdl_screen_size(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode{};
    if (!video_up() || SDL_GetDesktopDisplayMode(0, &mode) != 0) mode.w = mode.h = 0;
    if (width) *width = mode.w;
    if (height) *height = mode.h;
}

void sdl_cursor_show(int shown) {
    if (video_up()) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

SDL_Window* parent_of(PLAT_HWND owner) {
    const SdlWindow* n = owner ? native_of(owner) : nullptr;
    return n ? n->window : nullptr;
}

int sdl_message_box(const PLAT_BOX_REQUEST* box) {
    return plat_sdl_message_box(box, parent_of(box->owner));
}

// A dialog as a message box: its caption, its texts one to a line, and one
// button standing for the default button.
int sdl_dialog(const PLAT_DIALOG_VIEW* view) {
    std::string text;
    int ok = IDOK;
    for (int i = view->count - 1; i >= 0; --i)
        if (view->controls[i].kind == PLAT_DIALOG_DEFAULT_BUTTON) ok = view->controls[i].id;
    for (int i = 0; i < view->count; ++i) {
        const PLAT_DIALOG_CONTROL& c = view->controls[i];
        if (c.kind != PLAT_DIALOG_STATIC_CENTRE || !c.text || !*c.text) continue;
        if (!text.empty()) text += '\n';
        text += plat_sdl_utf8(c.text);
    }
    const std::string caption = plat_sdl_utf8(view->caption);
    // With one button, Return and Escape both press it; closing the box is
    // the cancel a dialog knows.
    SDL_MessageBoxButtonData button = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ok, "Ok"};
    const SDL_MessageBoxData data = {SDL_MESSAGEBOX_INFORMATION, parent_of(view->owner), caption.c_str(),
                                     text.c_str(), 1, &button, nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
    return pressed == ok ? ok : IDCANCEL;
}

}  // namespace

const PLAT_BACKEND plat_backend_sdl = {
    PLAT_BACKEND_SDL,
    sdl_message_box,
    nullptr,
    sdl_window_create,
    sdl_window_destroy,
    sdl_window_set_title,
    sdl_window_set_icon,
    sdl_window_set_geometry,
    sdl_window_show,
    sdl_window_set_state,
    sdl_window_raise,
    sdl_window_focus,
    sdl_window_present,
    sdl_pump_events,
    sdl_screen_size,
    sdl_cursor_show,
    sdl_dialog,
    plat_shell_open_with_desktop,
    nullptr,
    sdl_screen_changed,
};
