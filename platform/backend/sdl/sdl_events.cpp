/*
 * Turns SDL events into device events. plat_sdl_input_event picks a conversion by the SDL type and
 * fills a zeroed local event, which is copied to the caller when the conversion succeeds, so a
 * return of 0 leaves the caller's event as it was. plat_sdl_event_window separately tells which
 * window an event names, as an SDL id and not a handle.
 */
#include "platform/backend/sdl/sdl_events.h"

#include "platform/backend/sdl/sdl_keys.h"

namespace {

int key_event(const SDL_KeyboardEvent& k, PLAT_DEVICE_EVENT* e) {
    PLAT_SDL_KEY key{};
    // A key without a scan code or a virtual key is dropped before e is touched.
    if (!plat_sdl_key(k.keysym.scancode, k.keysym.sym, k.keysym.mod, &key)) return 0;
    e->kind = PLAT_DEVICE_KEY;
    e->down = k.state == SDL_PRESSED ? 1 : 0;
    e->repeat = k.repeat ? 1 : 0;
    e->virtual_key = key.virtual_key;
    e->scan_code = key.scan_code;
    e->extended = key.extended;
    return 1;
}

int button_event(const SDL_MouseButtonEvent& b, PLAT_DEVICE_EVENT* e) {
    // Left, right and middle count 1, 2, 3 here, while SDL numbers the middle button 2 and the
    // right one 3. Extra buttons make no event.
    switch (b.button) {
    case SDL_BUTTON_LEFT: e->value = 1; break;
    case SDL_BUTTON_RIGHT: e->value = 2; break;
    case SDL_BUTTON_MIDDLE: e->value = 3; break;
    default: return 0;
    }
    e->kind = PLAT_DEVICE_BUTTON;
    e->down = b.state == SDL_PRESSED ? 1 : 0;
    e->x = b.x;
    e->y = b.y;
    return 1;
}

}  // namespace

Uint32 plat_sdl_event_window(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    default: return 0;
    }
}

int plat_sdl_input_event(const SDL_Event& event, PLAT_HWND window, PLAT_DEVICE_EVENT* out) {
    PLAT_DEVICE_EVENT e{};
    e.window = window;
    int made = 0;
    switch (event.type) {
    case SDL_QUIT:
        e.kind = PLAT_DEVICE_TERMINATE;
        // Quit concerns the whole program, so the caller's window is dropped.
        e.window = nullptr;
        made = 1;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: made = key_event(event.key, &e); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: made = button_event(event.button, &e); break;
    case SDL_MOUSEMOTION:
        e.kind = PLAT_DEVICE_MOTION;
        e.x = event.motion.x;
        e.y = event.motion.y;
        made = 1;
        break;
    default: break;
    }
    if (made) *out = e;
    return made;
}
