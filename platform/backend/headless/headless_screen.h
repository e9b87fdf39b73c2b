// The headless backend's read-back of the emulated display: at every
// change of the visible page it converts the visible region (platform/dd's
// presenter) and keeps the last frame, so a test reads exactly the picture
// the SDL backend would show.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win/window.h"

struct PLAT_HEADLESS_FRAME {
    PLAT_HWND window;
    int fullscreen;  // the mode, to be shown letterboxed over the display
    int32_t x, y;    // the region's origin on the emulated screen
    int32_t width, height;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, width x height, no padding
    int count;                     // frames shown since the last forget
};

// The last frame (count 0: none yet).
const PLAT_HEADLESS_FRAME& plat_headless_frame();
// The pixel at (x, y) of the last frame, 0 outside it.
uint32_t plat_headless_frame_pixel(int32_t x, int32_t y);
// A full-screen frame as a display of that size shows it: the letterbox.
std::vector<uint32_t> plat_headless_frame_on_display(int32_t display_width, int32_t display_height);
// Forgets the frame and the hook.
void plat_headless_frame_forget();
// Runs after every frame is kept (a test's clock may advance there).
void plat_headless_set_frame_hook(std::function<void()> hook);

// The backend's hook (platform/backend/backend.h).
void headless_screen_changed();
