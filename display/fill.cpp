// Fill, bounding boxes and cropping, and packing colours into the display's
// 16-bit layout.
#include <cstring>

#include "display/bitmap.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/routines.h"

namespace {


// Keeps the top bits of an 8-bit channel in place, then shifts them, so the shift counts from the
// 8-bit position and may be negative. With 5 bits, 255 becomes 0xF8; shift 8 makes that 0xF800 and
// shift -3 makes it 0x1F. Distances of 32 or more give 0, since the language leaves such shifts
// undefined.
uint32_t place_channel(uint8_t c, uint8_t bits, int16_t shift) {
    const uint32_t top = bits >= 8 ? c : (c & (0xFFu << (8 - bits)) & 0xFFu);
    if (shift >= 0) return shift < 32 ? top << shift : 0;
    return -shift < 32 ? top >> -shift : 0;
}

struct Area {
    int32_t x, y, w, h;
};

// The rectangle (NULL: the whole buffer) clipped to the buffer; false when it
// lies wholly outside. The clipped area may still be empty.
bool clip_area(const KQ_BITMAP* bitmap, const KQ_RECT* rect, Area* area) {
    const int32_t bw = bitmap->buffer_w, bh = bitmap->buffer_h;
    if (!rect) {
        *area = {0, 0, bw, bh};
        return true;
    }
    Area a = {rect->x, rect->y, rect->w, rect->h};
    // A rectangle starting exactly at the right or bottom edge passes this test and is then cut to
    // width or height 0, so callers must cope with an empty area.
    if (a.x > bw || a.x + a.w <= 0 || a.y > bh || a.y + a.h <= 0) return false;
    if (a.x + a.w > bw) a.w = bw - a.x;
    if (a.y + a.h > bh) a.h = bh - a.y;
    // Cutting the left side moves the origin and shortens the width together: x -5 with w 20
    // becomes x 0 with w 15.
    if (a.x < 0) {
        a.w += a.x;
        a.x = 0;
    }
    if (a.y < 0) {
        a.h += a.y;
        a.y = 0;
    }
    *area = a;
    return true;
}

// The colour's bytes in the bitmap's depth. 24 and 32 bits hold R, G, B(, A)
// as every other picture of those depths does.
void colour_bytes(int bpp, uint8_t index, uint8_t* out) {
    const uint8_t* rgb = kq_dsp_palette.rgb[index];
    uint16_t word = 0;
    switch (bpp) {
    case 8: out[0] = index; return;
    // The 15-bit layout is fixed at 5-5-5 with red on top, while the 16-bit word follows the
    // display's current pixel format.
    case 15: word = uint16_t(((rgb[0] & 0xF8) << 7) | ((rgb[1] & 0xF8) << 2) | (rgb[2] >> 3)); break;
    case 16: word = kq_dsp_pack_rgb(rgb[0], rgb[1], rgb[2]); break;
    case 24:
    case 32:
        std::memcpy(out, rgb, 3);
        out[3] = 255;  // unused at 24 bits
        return;
    }
    out[0] = uint8_t(word);
    out[1] = uint8_t(word >> 8);
}

// N is the pixel size in bytes, and transparent gets a pointer to a pixel's first byte. The result
// is zeroed before search is read, so the two must not be the same rectangle.
template <int N, class Transparent>
int bbox(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search, Transparent transparent) {
    if (!bitmap || !result || !bitmap->pixels) return 0;
    *result = {0, 0, 0, 0};
    Area a;
    if (!clip_area(bitmap, search, &a)) return 0;
    int32_t min_x = INT32_MAX, min_y = INT32_MAX, max_x = -1, max_y = -1;
    const size_t pitch = size_t(bitmap->buffer_w) * N;
    for (int32_t y = a.y; y < a.y + a.h; ++y) {
        const uint8_t* p = bitmap->pixels + size_t(y) * pitch + size_t(a.x) * N;
        for (int32_t x = a.x; x < a.x + a.w; ++x, p += N) {
            if (transparent(p)) continue;
            if (x < min_x) min_x = x;
            if (x > max_x) max_x = x;
            if (y < min_y) min_y = y;
            if (y > max_y) max_y = y;
        }
    }
    // No opaque pixel, or an empty area, yields the whole buffer and still returns 1. Otherwise
    // both limits are inclusive, hence the + 1: columns 3 to 7 give width 5.
    if (max_x < 0)
        *result = {0, 0, bitmap->buffer_w, bitmap->buffer_h};
    else
        *result = {int16_t(min_x), int16_t(min_y), int16_t(max_x - min_x + 1), int16_t(max_y - min_y + 1)};
    return 1;
}


}  // namespace

uint16_t kq_dsp_pack_rgb(uint8_t red, uint8_t green, uint8_t blue) {
    const KQ_DSP_PIXEL_FORMAT& f = kq_dsp_pixel_format;
    return uint16_t(place_channel(red, f.red_bits, f.red_shift) + place_channel(green, f.green_bits, f.green_shift) +
                    place_channel(blue, f.blue_bits, f.blue_shift));
}

void kq_bit_fill(KQ_BITMAP* bitmap, const KQ_RECT* rect, uint8_t colour) {
    if (!bitmap || !bitmap->pixels) return;
    const int n = kq_bit_pixel_bytes(bitmap->bpp);
    if (!n) return;
    Area a;
    if (!clip_area(bitmap, rect, &a) || a.w <= 0 || a.h <= 0) return;

    uint8_t value[4];
    colour_bytes(bitmap->bpp, colour, value);
    const size_t pitch = size_t(bitmap->buffer_w) * n;
    const size_t row_bytes = size_t(a.w) * n;
    uint8_t* first = bitmap->pixels + size_t(a.y) * pitch + size_t(a.x) * n;
    if (n == 1) {
        std::memset(first, value[0], row_bytes);
    } else {
        // The first row is built pixel by pixel; the rows below are plain copies of it.
        for (size_t i = 0; i < row_bytes; i += n) std::memcpy(first + i, value, n);
    }
    for (int32_t y = 1; y < a.h; ++y) std::memcpy(first + size_t(y) * pitch, first, row_bytes);
}

int kq_bit_bbox_8(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search) {
    return bbox<1>(bitmap, result, search, [](const uint8_t* p) { return p[0] == 0; });
}

int kq_bit_bbox_16(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search) {
    // The key is picked before bbox makes its own null check, so bitmap has to be tested here as
    // well.
    const uint16_t key = bitmap && bitmap->bpp == 15 ? KQ_BIT_MAGENTA_15 : uint16_t(kq_dsp_pixel_format.key);
    return bbox<2>(bitmap, result, search, [key](const uint8_t* p) { return uint16_t(p[0] | p[1] << 8) == key; });
}

int kq_bit_bbox_24(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search) {
    return bbox<3>(bitmap, result, search, kq_bit_is_magenta);
}

int kq_bit_bbox_32(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search) {
    return bbox<4>(bitmap, result, search, kq_bit_is_magenta);
}

int kq_bit_bbox(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search) {
    if (!bitmap) return 0;
    switch (bitmap->bpp) {
    case 8: return kq_bit_bbox_8(bitmap, result, search);
    case 15:
    case 16: return kq_bit_bbox_16(bitmap, result, search);
    case 24: return kq_bit_bbox_24(bitmap, result, search);
    case 32: return kq_bit_bbox_32(bitmap, result, search);
    default: return 0;
    }
}

// Stores the bounding box and two strips through it. In a 100 by 80 buffer, box {10, 20, 30, 40}
// gives band_v {10, 0, 30, 80} and band_h {0, 20, 100, 40}. On failure the bands keep their old
// values.
int kq_bit_crop_rects(KQ_BITMAP* bitmap, const KQ_RECT* search) {
    if (!bitmap || !kq_bit_bbox(bitmap, &bitmap->box, search)) return 0;
    bitmap->band_v = bitmap->box;
    bitmap->band_v.y = 0;
    bitmap->band_v.h = bitmap->buffer_h;
    bitmap->band_h = bitmap->box;
    bitmap->band_h.x = 0;
    bitmap->band_h.w = bitmap->buffer_w;
    return 1;
}
