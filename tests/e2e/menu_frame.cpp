// Writes the game's window as the headless backend draws it, as a PPM file:
// the class menu's bar over a black client, after the given keys (SDL key
// names, pressed and released in turn). The window tests compare the real
// program's screenshot with it pixel for pixel.
// Usage: e2e_menu_frame OUT.ppm [KEY...]
#include <SDL_keyboard.h>

#include <cstdio>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/backend/sdl/sdl_keys.h"
#include "platform/win/window.h"
#include "resources/resources.h"

namespace {

// The outer rectangle, menu bar included: the place a 320 x 200 client gets when centred on a 1024
// x 768 screen. The height of 220 is 200 plus a 20-pixel bar.
constexpr int32_t kX = 352, kY = 274, kWidth = 320, kHeight = 220;

LRESULT procedure(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return plat_def_window_proc(window, message, wparam, lparam);
}

// Stops when the queue is empty or after 64 messages, so messages that keep posting more cannot
// hang the program.
void drain() {
    PLAT_MSG msg;
    for (int i = 0; i < 64 && plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD); ++i) {
        plat_translate_message(&msg);
        plat_dispatch_message(&msg);
    }
}

// Goes from SDL name to scancode to virtual key, with no modifiers held, and feeds the result in
// as a device event. Returns false, sending nothing, when the key has no mapping.
bool key(PLAT_HWND window, const char* name, bool down) {
    const SDL_Scancode scancode = SDL_GetScancodeFromName(name);
    PLAT_SDL_KEY k{};
    if (!plat_sdl_key(scancode, SDL_SCANCODE_TO_KEYCODE(scancode), KMOD_NONE, &k)) return false;
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_KEY;
    e.window = window;
    e.down = down ? 1 : 0;
    e.virtual_key = k.virtual_key;
    e.scan_code = k.scan_code;
    e.extended = k.extended;
    plat_device_event(&e);
    // Each press or release is worked off before the next, so a key acts on the menu state the
    // previous one left.
    drain();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.ppm [KEY...]\n", argv[0]);
        return 2;
    }
    plat_resources_install(&zorblin_resources);
    PLAT_WNDCLASS wc{};
    wc.proc = procedure;
    wc.class_name = "ZorblinFrame";
    wc.menu_name = ZORBLIN_MENU_NAME;
    // The black client comes from this brush, as the procedure paints nothing itself.
    wc.background = plat_get_stock_object(BLACK_BRUSH);
    if (!plat_register_class(&wc)) return 1;
    const PLAT_HWND window = plat_create_window(0, wc.class_name, "Zorblin", WS_OVERLAPPEDWINDOW, kX, kY, kWidth,
                                                kHeight, nullptr, 0, nullptr, nullptr);
    if (!window) return 1;
    plat_show_window(window, SW_SHOWNORMAL);
    drain();
    int status = 0;
    for (int i = 2; i < argc && status == 0; ++i) {
        // If the press fails, the release is not tried, and the status of 2 ends the loop.
        if (!key(window, argv[i], true) || !key(window, argv[i], false)) {
            std::fprintf(stderr, "unknown key %s\n", argv[i]);
            status = 2;
        }
    }
    plat_window_present(window);
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (status == 0 && !plat_headless_window_pixels(window, &width, &height, &pixels)) status = 1;
    if (status == 0) {
        FILE* out = std::fopen(argv[1], "wb");
        if (!out) {
            status = 1;
        } else {
            std::fprintf(out, "P6\n%d %d\n255\n", width, height);
            for (uint32_t p : pixels) {
                // Red is the high byte of the low 24 bits: 0x00123456 is written as 12 34 56.
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, out);
            }
            // Buffered data may be written out only at the close, so a full disk can first show
            // here.
            if (std::fclose(out) != 0) status = 1;
        }
    }
    // Also reached after an error. The window goes before its class.
    plat_destroy_window(window);
    plat_unregister_class(wc.class_name, nullptr);
    return status;
}
