// The headless read-back: the presenter's conversion at every change, into
// a buffer that grows only when the visible region's size does.
#include "platform/backend/headless/headless_screen.h"

#include <algorithm>

#include "platform/dd/present.h"

namespace {

PLAT_HEADLESS_FRAME frame = {};
std::function<void()> frame_hook;

}  // namespace

void headless_screen_changed() {
    PLAT_DD_VIEW view;
    // With nothing visible the previous frame and its count stay, and the hook does not run.
    if (!plat_dd_visible(&view)) return;
    // Clamping comes before the cast, since a negative size would become a huge unsigned one. A
    // 640 x 480 view needs 307200 pixels.
    const size_t n = static_cast<size_t>(std::max(view.width, 0)) * static_cast<size_t>(std::max(view.height, 0));
    if (frame.pixels.size() != n) frame.pixels.resize(n);
    plat_dd_convert(&view, frame.pixels.data(), view.width);
    frame.window = view.window;
    frame.fullscreen = view.fullscreen;
    frame.x = view.x;
    frame.y = view.y;
    frame.width = view.width;
    frame.height = view.height;
    ++frame.count;
    // Runs last, so the hook sees the new pixels, geometry and count together.
    if (frame_hook) frame_hook();
}

// Refers to the live frame, which the next change overwrites; comparing two frames takes a copy.
const PLAT_HEADLESS_FRAME& plat_headless_frame() {
    return frame;
}

uint32_t plat_headless_frame_pixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0;
    // Rows are packed at the frame's width: in a 640-wide frame, (3, 2) is at 2 * 640 + 3 = 1283.
    // Before the first frame the width is 0, so the check above refuses every coordinate.
    return frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
}

std::vector<uint32_t> plat_headless_frame_on_display(int32_t display_width, int32_t display_height) {
    if (display_width <= 0 || display_height <= 0) return {};
    // Starts as zeros, so the result is wholly black when no frame has been kept.
    std::vector<uint32_t> display(static_cast<size_t>(display_width) * static_cast<size_t>(display_height), 0);
    if (frame.count > 0 && frame.width > 0 && frame.height > 0)
        plat_letterbox_scale(frame.pixels.data(), frame.width, frame.height, frame.width, display.data(),
                             display_width, display_height, display_width);
    return display;
}

void plat_headless_frame_forget() {
    frame = PLAT_HEADLESS_FRAME{};
    frame_hook = nullptr;
}

void plat_headless_set_frame_hook(std::function<void()> hook) {
    frame_hook = std::move(hook);
}
