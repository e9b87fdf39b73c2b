// Device events into window messages, the same for every backend: focus as
// activation, keys as Windows builds their messages, the left button, the
// cursor, and what the window manager did to the window.
#include <array>

#include "platform/input/input.h"
#include "platform/win/menu_bar.h"
#include "platform/win/window_internal.h"

namespace {

// Tracked by virtual key, sides included; bit 0: down.
std::array<uint8_t, 256> key_down{};

int generic_key(int vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

// The generic modifier is down while either side is.
void track(int vk, int generic, bool down) {
    key_down[static_cast<size_t>(vk)] = down ? 1 : 0;
    if (generic == vk) return;
    const int left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    key_down[static_cast<size_t>(generic)] =
        (key_down[static_cast<size_t>(left)] | key_down[static_cast<size_t>(left + 1)]) ? 1 : 0;
}

bool held(int vk) {
    return key_down[static_cast<size_t>(vk)] != 0;
}

void key_event(WindowEntry* e, const PLAT_DEVICE_EVENT& event) {
    const int vk = event.virtual_key;
    if (vk <= 0 || vk > 0xFF) return;
    const int generic = generic_key(vk);
    const bool down = event.down != 0;
    const bool was_down = held(vk);
    // A release the window never saw pressed (the focus came with the key
    // held) makes no message: it would look like a lone Alt to the menus.
    if (!down && !was_down) return;
    track(vk, generic, down);
    const bool alt = held(VK_MENU);
    if (plat_menu_bar_key(e->handle, generic, down ? 1 : 0, alt ? 1 : 0)) return;

    // Windows' rule: the system variants while Alt is held without Control,
    // for Alt itself, and for F10.
    const bool control = held(VK_CONTROL);
    const bool system = generic == VK_F10 || ((alt || generic == VK_MENU) && !control);
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    uint32_t lparam = 1 | (static_cast<uint32_t>(event.scan_code & 0xFF) << 16);
    if (event.extended) lparam |= PLAT_KEY_EXTENDED;
    if (alt) lparam |= PLAT_KEY_ALT_CONTEXT;
    if (!down || was_down || event.repeat) lparam |= PLAT_KEY_WAS_DOWN;
    if (!down) lparam |= PLAT_KEY_RELEASED;
    queue_post_device(e->handle, message, static_cast<WPARAM>(generic),
                      static_cast<LPARAM>(static_cast<int64_t>(static_cast<int32_t>(lparam))));
}

uint16_t hit_test(const WindowEntry* e, int32_t y) {
    return y < window_bar_height(e) ? HTMENU : HTCLIENT;
}

void button_event(WindowEntry* e, const PLAT_DEVICE_EVENT& event) {
    // The exclusive mouse belongs to the input devices while acquired: a
    // click in play would otherwise resume and refresh the screen each time.
    if (plat_input_mouse_captured()) return;
    if (event.value == 1 &&
        plat_menu_bar_mouse(e->handle, event.x, event.y, event.down ? PLAT_MENU_MOUSE_PRESS : PLAT_MENU_MOUSE_RELEASE))
        return;
    if (hit_test(e, event.y) != HTCLIENT) return;
    const int32_t y = event.y - window_bar_height(e);
    const LPARAM where = plat_makelparam(static_cast<uint16_t>(event.x), static_cast<uint16_t>(y));
    if (event.value == 1)
        queue_post_device(e->handle, event.down ? WM_LBUTTONDOWN : WM_LBUTTONUP, event.down ? MK_LBUTTON : 0, where);
    else if (event.value == 2)
        queue_post_device(e->handle, event.down ? WM_RBUTTONDOWN : WM_RBUTTONUP, event.down ? MK_RBUTTON : 0, where);
}

void motion_event(WindowEntry* e, const PLAT_DEVICE_EVENT& event) {
    if (plat_input_mouse_captured()) return;
    if (plat_menu_bar_mouse(e->handle, event.x, event.y, PLAT_MENU_MOUSE_MOVE)) return;
    queue_post_device(e->handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(e->handle),
                      plat_makelparam(hit_test(e, event.y), static_cast<uint16_t>(WM_MOUSEMOVE)));
}

void state_event(WindowEntry* e, int value) {
    if (value < PLAT_NATIVE_NORMAL || value > PLAT_NATIVE_MAXIMISED) return;
    const auto state = static_cast<PLAT_NATIVE_STATE>(value);
    if (state == e->state) return;
    // The device has done it already; the command tells the program, and
    // the default handling then finds nothing left to do.
    e->state = state;
    instance_note_iconic(e);
    static const uint32_t commands[] = {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE};
    queue_post_device(e->handle, WM_SYSCOMMAND, commands[state] | PLAT_SC_DONE_BY_DEVICE, 0);
}

}  // namespace

void keys_forget() {
    key_down.fill(0);
}

int16_t plat_get_async_key_state(int virtual_key) {
    if (virtual_key <= 0 || virtual_key > 0xFF) return 0;
    return held(virtual_key) ? static_cast<int16_t>(0x8000) : 0;
}

void plat_device_event(const PLAT_DEVICE_EVENT* event) {
    if (!event) return;
    WindowEntry* e = window_event_target(event->window);
    if (!e) return;
    switch (event->kind) {
    case PLAT_DEVICE_FOCUS:
        if (event->value)
            window_activate(e);
        else
            window_deactivate(e);
        break;
    case PLAT_DEVICE_KEY: key_event(e, *event); break;
    case PLAT_DEVICE_BUTTON: button_event(e, *event); break;
    case PLAT_DEVICE_MOTION: motion_event(e, *event); break;
    case PLAT_DEVICE_CLOSE:
    case PLAT_DEVICE_TERMINATE: queue_post_device(e->handle, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case PLAT_DEVICE_STATE: state_event(e, event->value); break;
    case PLAT_DEVICE_GEOMETRY: window_device_geometry(e, event->x, event->y, event->width, event->height); break;
    case PLAT_DEVICE_EXPOSE:
        plat_invalidate_rect(e->handle, nullptr, 0);
        plat_window_present(e->handle);
        break;
    }
}
