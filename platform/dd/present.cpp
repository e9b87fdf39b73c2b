// The presenter: the visible region of the primary converted to XRGB8888
// for whichever backend shows it.
#include "platform/dd/present.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/dd/dd_internal.h"

namespace {

// Turns the visible part of the emulated primary into 0x00RRGGBB pixels and places the result in a
// window or on a display. A change of the visible page enters through dd_screen_changed, which
// defers to the backend's hook or else finds the view and shows it at once. The conversion builds
// the tables below for the primary's format, then walks the view row by row and blackens what lies
// off the screen. The tables are shared state, so they must be filled before a row of 8 or 16 bits
// is converted. The letterbox functions at the end work on plain pixel buffers and use neither the
// tables nor the primary.
struct Tables {
    uint32_t palette[PLAT_DD_PALETTE_ENTRIES];
    // A 16-bit pixel is the OR of its low byte's and its high byte's part:
    // every output bit copies exactly one input bit.
    uint32_t low[256];
    uint32_t high[256];
};

// Built again at every conversion: 768 entries cost nothing next to a frame,
// and the palette or the masks may have changed since the last one.
Tables tables;

uint32_t xrgb(const PLAT_DD_PALETTEENTRY& e) {
    return static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
}

void build_palette(const PLAT_DD_PALETTE* palette) {
    for (int i = 0; i < PLAT_DD_PALETTE_ENTRIES; ++i) {
        const PLAT_DD_PALETTEENTRY* e = &plat_dd_system_palette[i];
        if (palette) {
            // Without DDPCAPS_ALLOW256 the first and last entries stay with the system palette,
            // whatever the program stored there.
            const bool reserved =
                !(palette->caps & DDPCAPS_ALLOW256) && (i == 0 || i == PLAT_DD_PALETTE_ENTRIES - 1);
            const PLAT_DD_PALETTEENTRY& own = palette->entries[i];
            // An explicit entry's red is a byte, so it can't index past the 256 system colours.
            if (!reserved) e = (own.flags & PC_EXPLICIT) ? &plat_dd_system_palette[own.red] : &own;
        }
        tables.palette[i] = xrgb(*e);
    }
}

// One channel of a 16-bit pixel as 8 bits, its top bits repeated below.
uint32_t channel(uint32_t pixel, uint32_t mask) {
    // A missing mask has no lowest bit to shift by, so the channel is black.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t c = (pixel & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    // For 5 bits this is c << 3 | c >> 2, so 31 gives 248 | 7 = 255; for 6 bits it is c << 2 | c
    // >> 4, so 63 gives 252 | 3 = 255. Only shifts and ORs are used, which is what lets build_16
    // split a pixel into two bytes.
    return (c << (8 - bits)) | (c >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0));
}

uint32_t xrgb16(uint32_t pixel, const PLAT_DD_PIXELFORMAT& f) {
    return channel(pixel, f.red_mask) << 16 | channel(pixel, f.green_mask) << 8 | channel(pixel, f.blue_mask);
}

// A channel may straddle the bytes, as the green of mask 0x07E0 does. Each half then yields its
// share of the output bits and the OR in convert_row joins them. Two tables of 256 so replace one
// of 65536.
void build_16(const PLAT_DD_PIXELFORMAT& f) {
    for (uint32_t b = 0; b < 256; ++b) {
        tables.low[b] = xrgb16(b, f);
        tables.high[b] = xrgb16(b << 8, f);
    }
}

void convert_row(const PLAT_DD_SURFACE* s, const uint8_t* from, uint32_t* to, int32_t n) {
    switch (s->format.rgb_bit_count) {
    case 8:
        for (int32_t i = 0; i < n; ++i) to[i] = tables.palette[from[i]];
        break;
    case 16:
        // The low byte comes first in memory.
        for (int32_t i = 0; i < n; ++i) to[i] = tables.low[from[2 * i]] | tables.high[from[2 * i + 1]];
        break;
    case 24:
        for (int32_t i = 0; i < n; ++i, from += 3)
            to[i] = static_cast<uint32_t>(from[2]) << 16 | static_cast<uint32_t>(from[1]) << 8 | from[0];
        break;
    default:
        for (int32_t i = 0; i < n; ++i) {
            uint32_t p;
            // Copied rather than read through a cast pointer, so the source needs no alignment.
            std::memcpy(&p, from + 4 * i, 4);
            to[i] = p & 0x00FFFFFFu;
        }
        break;
    }
}

PLAT_HWND view_window(const PLAT_DD_SURFACE* primary) {
    // A flip chain ignores the clipper and belongs to the cooperative window.
    if (!primary->back && primary->clipper && primary->clipper->window) return primary->clipper->window;
    return plat_dd_cooperative_window();
}

}  // namespace

void dd_screen_changed() {
    const PLAT_BACKEND* backend = plat_backend();
    // A backend with its own hook decides when to show the frame; the direct path below runs only
    // without one.
    if (backend->screen_changed) {
        backend->screen_changed();
        return;
    }
    PLAT_DD_VIEW view;
    if (plat_dd_visible(&view)) plat_dd_show_in_window(&view);
}

int plat_dd_visible(PLAT_DD_VIEW* view) {
    const PLAT_DD_SURFACE* primary = plat_dd_primary();
    if (!view || !primary) return 0;
    const PLAT_HWND window = view_window(primary);
    if (!plat_is_window(window)) return 0;
    *view = PLAT_DD_VIEW{window, primary->back ? 1 : 0, 0, 0, static_cast<int32_t>(primary->width),
                         static_cast<int32_t>(primary->height)};
    // With a flip chain the view is the whole mode from 0,0, so the window's position doesn't
    // matter.
    if (view->fullscreen) return 1;
    PLAT_RECT client{};
    PLAT_POINT origin{0, 0};
    if (!plat_get_client_rect(window, &client) || !plat_client_to_screen(window, &origin)) return 0;
    *view = PLAT_DD_VIEW{window, 0, origin.x, origin.y, client.right, client.bottom};
    return 1;
}

void plat_dd_convert(const PLAT_DD_VIEW* view, uint32_t* target, int32_t pitch) {
    const PLAT_DD_SURFACE* primary = plat_dd_primary();
    if (!view || !target || view->width <= 0 || view->height <= 0) return;
    // Without a primary the screen counts as 0 x 0, which leaves nothing to convert and makes the
    // whole target black.
    const int32_t screen_w = primary ? static_cast<int32_t>(primary->width) : 0;
    const int32_t screen_h = primary ? static_cast<int32_t>(primary->height) : 0;
    // The part of the region on the screen; the rest stays black.
    const int32_t left = std::clamp(view->x, 0, screen_w), right = std::clamp(view->x + view->width, 0, screen_w);
    const int32_t top = std::clamp(view->y, 0, screen_h), bottom = std::clamp(view->y + view->height, 0, screen_h);
    const bool any = left < right && top < bottom;
    if (any) {
        if (primary->format.rgb_bit_count == 8) build_palette(primary->palette);
        if (primary->format.rgb_bit_count == 16) build_16(primary->format);
    }
    const uint32_t bytes = any ? dd_pixel_bytes(primary) : 0;
    for (int32_t row = 0; row < view->height; ++row) {
        // The target's pitch counts pixels, while the primary's pitch counts bytes.
        uint32_t* to = target + static_cast<ptrdiff_t>(row) * pitch;
        const int32_t y = view->y + row;
        if (!any || y < top || y >= bottom) {
            std::fill(to, to + view->width, 0u);
            continue;
        }
        // For a view at x = -10, 100 wide, on a screen 640 wide, left is 0 and right is 90: 10
        // black pixels lead, 90 are converted and none trail.
        const int32_t lead = left - view->x, count = right - left;
        std::fill(to, to + lead, 0u);
        const uint8_t* from = primary->bytes.get() + static_cast<ptrdiff_t>(y) * primary->pitch +
                              static_cast<ptrdiff_t>(left) * bytes;
        convert_row(primary, from, to + lead, count);
        std::fill(to + lead + count, to + view->width, 0u);
    }
}

int plat_dd_show_in_window(const PLAT_DD_VIEW* view) {
    PLAT_WINDOW_PIXELS pixels;
    if (!view || !plat_window_client_pixels(view->window, &pixels)) return 0;
    PLAT_DD_VIEW at_client = *view;
    // The size is taken from the pixel buffer about to be filled and not from the view, so the
    // conversion matches the buffer even if the two differ.
    at_client.width = pixels.width;
    at_client.height = pixels.height;
    plat_dd_convert(&at_client, pixels.pixels, pixels.pitch);
    return plat_window_present(view->window);
}

void plat_letterbox(int32_t width, int32_t height, int32_t into_width, int32_t into_height, PLAT_RECT* out) {
    if (!out) return;
    if (width <= 0 || height <= 0 || into_width <= 0 || into_height <= 0) {
        *out = PLAT_RECT{0, 0, 0, 0};
        return;
    }
    int64_t w, h;
    // Compares into_width / width with into_height / height by cross-multiplying in 64 bits, which
    // avoids rounding and overflow. For 640x480 into 1920x1080, 921600 exceeds 691200, so the
    // height limits: h = 1080, w = 640 * 1080 / 480 = 1440 and x = 240.
    if (static_cast<int64_t>(into_width) * height <= static_cast<int64_t>(into_height) * width) {
        w = into_width;
        h = static_cast<int64_t>(height) * into_width / width;
    } else {
        h = into_height;
        w = static_cast<int64_t>(width) * into_height / height;
    }
    const int32_t x = static_cast<int32_t>((into_width - w) / 2), y = static_cast<int32_t>((into_height - h) / 2);
    *out = PLAT_RECT{x, y, x + static_cast<int32_t>(w), y + static_cast<int32_t>(h)};
}

void plat_letterbox_scale(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t* screen,
                          int32_t screen_width, int32_t screen_height, int32_t screen_pitch) {
    PLAT_RECT r;
    plat_letterbox(width, height, screen_width, screen_height, &r);
    // Either size can be 0, for invalid input or a very thin picture. Every row or column then
    // counts as a bar, so the divisions below never meet a zero.
    const int64_t rw = r.right - r.left, rh = r.bottom - r.top;
    for (int32_t y = 0; y < screen_height; ++y) {
        uint32_t* to = screen + static_cast<ptrdiff_t>(y) * screen_pitch;
        if (y < r.top || y >= r.bottom) {
            std::fill(to, to + screen_width, 0u);
            continue;
        }
        // Pixel centres, as a renderer's nearest sampling takes them.
        const int64_t sy = ((2 * (y - r.top) + 1) * static_cast<int64_t>(height)) / (2 * rh);
        const uint32_t* from = pixels + static_cast<ptrdiff_t>(sy) * pitch;
        for (int32_t x = 0; x < screen_width; ++x) {
            if (x < r.left || x >= r.right) {
                to[x] = 0;
                continue;
            }
            // The centre of the last column still falls inside the source: with width 640 and rw
            // 1440, x = 1439 gives 2879 * 640 / 2880 = 639.
            const int64_t sx = ((2 * (x - r.left) + 1) * static_cast<int64_t>(width)) / (2 * rw);
            to[x] = from[sx];
        }
    }
}
