// Depth conversions in place: the pixel buffer is replaced by one of the
// wanted depth, and an indexed bitmap's palette resolved and given back.
#include <cstdio>
#include <cstring>

#include "display/bitmap.h"
#include "display/dsp.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/mem.h"

namespace {

// The texts are grouped by source depth because kq_bit_convert picks one after it knows where the
// conversion starts from; kOtherFormat takes the source depth first and the wanted depth second.
constexpr const char* kNoMemoryText = "Not enough memory to allocate the bitmap conversion buffer.";
constexpr const char* kInvalidText = "Invalid BPP conversion parameter in function kq_bit_convert.";
constexpr const char* kFrom4Text = "4->8, 16 BPP conversion parameter in function kq_bit_convert isn't supported yet.";
constexpr const char* kFrom15Text = "15->8 BPP conversion parameter in function kq_bit_convert isn't supported yet.";
constexpr const char* kFrom24Text = "24->8 BPP conversion parameter in function kq_bit_convert isn't supported yet.";
constexpr const char* kFrom32Text =
    "32 -> 8, 24 BPP conversion parameter in function kq_bit_convert isn't supported yet.";
constexpr const char* kOtherFormat = "Invalid conversion from %d to %d BPP in function kq_bit_convert.";

constexpr uint8_t kOpaqueAlpha = 255;


// Takes the new buffer in place of the old one.
void replace_pixels(KQ_BITMAP* bitmap, uint8_t* pixels, int16_t bpp) {
    // This has to be read before bpp is overwritten below, since the old depth decides whether the
    // palette reference is given back.
    const bool indexed = bitmap->bpp == 4 || bitmap->bpp == 8;
    kq_mem_free(bitmap->pixels);
    bitmap->pixels = pixels;
    bitmap->bpp = bpp;
    // The colours were copied into an IndexTable before this point, so nothing reads the palette
    // after its release. A NULL palette stands for the current one, for which the bitmap holds no
    // reference.
    if (indexed && bitmap->palette) {
        kq_pal_free(bitmap->palette);
        bitmap->palette = nullptr;
    }
}

// A buffer for every pixel of the bitmap at the new depth, or NULL after the
// message.
uint8_t* new_buffer(const KQ_BITMAP* bitmap, int bytes, const char* label) {
    // The whole buffer is converted, not just the visible w x h. Widening each factor first keeps
    // the product out of int arithmetic: 32767 x 32767 x 4 would overflow a 32-bit int.
    const size_t size = size_t(bitmap->buffer_w) * size_t(bitmap->buffer_h) * size_t(bytes);
    auto* pixels = static_cast<uint8_t*>(kq_mem_malloc(size));
    // The old pixels are still in place here, so a failed allocation leaves the bitmap exactly as
    // it was.
    if (!pixels) {
        kq_dsp_message_box(kNoMemoryText, nullptr, 0);
        return nullptr;
    }
    if (kq_dsp_names_blocks()) kq_mem_name(pixels, label);
    return pixels;
}

// Refuses silently, without a message box. The size test matters because new_buffer casts the
// signed sizes to size_t, where a negative one would turn into a huge number.
bool convertible(const KQ_BITMAP* bitmap) {
    return bitmap && bitmap->pixels && bitmap->buffer_w > 0 && bitmap->buffer_h > 0;
}

// Each index's new pixel, and whether it counts as transparent.
struct IndexTable {
    // Four bytes hold the widest target; from_indexed copies just the first 2, 3 or 4 of them, so
    // the rest may stay unset.
    uint8_t pixel[KQ_PAL_ENTRIES][4];
    bool transparent[KQ_PAL_ENTRIES];
};

// Indexed sources (4 or 8 bits) through a table of 256 new pixels.
int from_indexed(KQ_BITMAP* bitmap, int bytes, const char* label, const IndexTable& table) {
    if (!convertible(bitmap)) return 0;
    uint8_t* out = new_buffer(bitmap, bytes, label);
    if (!out) return 0;
    const int32_t w = bitmap->buffer_w, h = bitmap->buffer_h;
    // Four-bit rows start on a byte boundary: a width of 5 takes 3 bytes, and the low nibble of
    // the third is not read.
    const size_t row_bytes = bitmap->bpp == 4 ? size_t(w + 1) / 2 : size_t(w);
    bool met = false;
    uint8_t* o = out;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bitmap->pixels + size_t(y) * row_bytes;
        for (int32_t x = 0; x < w; ++x, o += bytes) {
            // Even columns sit in the high nibble. In a 4-bit row x = 2 reads row[1] >> 4 and x =
            // 3 reads row[1] & 0x0F.
            const uint8_t index = bitmap->bpp == 4 ? ((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4) : row[x];
            std::memcpy(o, table.pixel[index], size_t(bytes));
            // The flag depends on the pixels met, not on the table: a transparent entry that no
            // pixel uses does not count.
            met |= table.transparent[index];
        }
    }
    // Set but not cleared, so a flag from an earlier conversion survives one that meets no
    // transparent pixel.
    if (met) bitmap->has_transparent = 1;
    replace_pixels(bitmap, out, int16_t(bytes * 8));
    return 1;
}

// The current palette is sampled at the moment of conversion; later changes to it no longer reach
// the converted pixels.
const KQ_PALETTE* palette_of(const KQ_BITMAP* bitmap) {
    return bitmap->palette ? bitmap->palette : &kq_dsp_palette;
}

// Two ways to be transparent: by position, or by a magenta colour at whatever index it stands.
bool transparent_entry(const KQ_BITMAP* bitmap, const KQ_PALETTE* palette, int index) {
    return index == bitmap->transparent_index || kq_bit_is_magenta(palette->rgb[index]);
}

// Low byte first whatever the machine's byte order, matching word_at here and the key test of the
// 16-bit blitter.
void store_word(uint8_t* out, uint16_t word) {
    out[0] = uint8_t(word);
    out[1] = uint8_t(word >> 8);
}

// Colours as they are; at 32 bits the transparent ones get alpha 0.
int indexed_to_rgb(KQ_BITMAP* bitmap, int bytes, const char* label) {
    // Checked here as well as in from_indexed, because palette_of dereferences the bitmap before
    // that call.
    if (!convertible(bitmap)) return 0;
    const KQ_PALETTE* palette = palette_of(bitmap);
    IndexTable table;
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i) {
        table.transparent[i] = transparent_entry(bitmap, palette, i);
        std::memcpy(table.pixel[i], palette->rgb[i], 3);
        table.pixel[i][3] = table.transparent[i] ? 0 : kOpaqueAlpha;
    }
    return from_indexed(bitmap, bytes, label, table);
}

int indexed_to_16(KQ_BITMAP* bitmap, bool key) {
    if (!convertible(bitmap)) return 0;
    const KQ_PALETTE* palette = palette_of(bitmap);
    IndexTable table;
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i) {
        const uint8_t* rgb = palette->rgb[i];
        // Without the key option only transparent_index counts, and its pixels keep their palette
        // colour. With it, magenta entries count too, and both kinds become the key that
        // kq_bit_copy_transp_soft_16 skips.
        table.transparent[i] = key ? transparent_entry(bitmap, palette, i) : i == bitmap->transparent_index;
        const uint16_t word =
            key && table.transparent[i] ? uint16_t(kq_dsp_pixel_format.key) : kq_dsp_pack_rgb(rgb[0], rgb[1], rgb[2]);
        store_word(table.pixel[i], word);
    }
    return from_indexed(bitmap, 2, "Bitmap 8->16 BPP Conversion", table);
}

// Direct-colour sources, pixel by pixel: pixel(in, out) writes the new pixel
// and says whether the old one was transparent.
template <class Pixel>
int from_direct(KQ_BITMAP* bitmap, int in_bytes, int bytes, const char* label, Pixel pixel) {
    if (!convertible(bitmap)) return 0;
    uint8_t* out = new_buffer(bitmap, bytes, label);
    if (!out) return 0;
    const size_t count = size_t(bitmap->buffer_w) * size_t(bitmap->buffer_h);
    const uint8_t* in = bitmap->pixels;
    bool met = false;
    // Rows have no padding at these depths, so the buffer is walked as one run of buffer_w x
    // buffer_h pixels.
    for (size_t i = 0; i < count; ++i) met |= pixel(in + i * in_bytes, out + i * bytes);
    if (met) bitmap->has_transparent = 1;
    replace_pixels(bitmap, out, int16_t(bytes * 8));
    return 1;
}

uint16_t word_at(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// 15-bit channels without repeated bits; magenta stays full magenta.
bool unpack_15(const uint8_t* in, uint8_t* rgb) {
    const uint16_t p = word_at(in);
    if (p == KQ_BIT_MAGENTA_15) {
        rgb[0] = 255, rgb[1] = 0, rgb[2] = 255;
        return true;
    }
    // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4, each moved to the top of its byte.
    // White, 0x7FFF, becomes 248, 248, 248 rather than 255, because the low three bits stay 0.
    rgb[0] = uint8_t((p >> 7) & 0xF8);
    rgb[1] = uint8_t((p >> 2) & 0xF8);
    rgb[2] = uint8_t((p & 0x1F) << 3);
    return false;
}

// The shifts are those unpack_15 applies, right by 7 and by 2, with -3 for blue's shift to the
// left by 3.
bool layout_is_555() {
    const KQ_DSP_PIXEL_FORMAT& f = kq_dsp_pixel_format;
    return f.red_bits == 5 && f.green_bits == 5 && f.blue_bits == 5 && f.red_shift == 7 && f.green_shift == 2 &&
           f.blue_shift == -3;
}

int refuse(const char* text) {
    kq_dsp_message_box(text, nullptr, 0);
    return 0;
}

}  // namespace

// The 4- and 8-bit members share one path; from_indexed tells the packings apart by the bitmap's
// bpp.
int kq_bit_convert_4_24(KQ_BITMAP* bitmap) {
    return indexed_to_rgb(bitmap, 3, "Bitmap 4->27 BPP Conversion");
}

int kq_bit_convert_4_32(KQ_BITMAP* bitmap) {
    return indexed_to_rgb(bitmap, 4, "Bitmap 4->32 BPP Conversion");
}

int kq_bit_convert_8_24(KQ_BITMAP* bitmap) {
    return indexed_to_rgb(bitmap, 3, "Bitmap 8->24 BPP Conversion");
}

int kq_bit_convert_8_32(KQ_BITMAP* bitmap) {
    return indexed_to_rgb(bitmap, 4, "Bitmap 8->32 BPP Conversion");
}

int kq_bit_convert_8_16(KQ_BITMAP* bitmap) {
    return indexed_to_16(bitmap, false);
}

int kq_bit_convert_8_16_key(KQ_BITMAP* bitmap) {
    return indexed_to_16(bitmap, true);
}

int kq_bit_convert_15_24(KQ_BITMAP* bitmap) {
    // At 24 bits there is no alpha, so transparency lives on as full magenta and in
    // has_transparent.
    return from_direct(bitmap, 2, 3, "Bitmap 15->24 BPP Conversion", unpack_15);
}

int kq_bit_convert_15_32(KQ_BITMAP* bitmap) {
    return from_direct(bitmap, 2, 4, "Bitmap 15->32 BPP Conversion", [](const uint8_t* in, uint8_t* out) {
        const bool transparent = unpack_15(in, out);
        out[3] = transparent ? 0 : kOpaqueAlpha;
        return transparent;
    });
}

int kq_bit_convert_24_32(KQ_BITMAP* bitmap) {
    return from_direct(bitmap, 3, 4, "Bitmap 24->32 BPP Conversion", [](const uint8_t* in, uint8_t* out) {
        const bool transparent = kq_bit_is_magenta(in);
        std::memcpy(out, in, 3);
        out[3] = transparent ? 0 : kOpaqueAlpha;
        return transparent;
    });
}

int kq_bit_convert_15_16(KQ_BITMAP* bitmap) {
    if (!convertible(bitmap)) return 0;
    // The display's layout is the 15-bit one: the words already fit.
    if (layout_is_555()) {
        // Only the label changes: same buffer, no allocation, has_transparent untouched.
        bitmap->bpp = 16;
        return 1;
    }
    return from_direct(bitmap, 2, 2, "Bitmap 15->16 BPP Conversion", [](const uint8_t* in, uint8_t* out) {
        const uint16_t p = word_at(in);
        // Magenta gets no special treatment here: 0x7C1F goes to the packer as 248, 0, 248.
        store_word(out, kq_dsp_pack_rgb(uint8_t((p >> 7) & 0xF8), uint8_t((p >> 2) & 0xF8), uint8_t((p & 0x1F) << 3)));
        return false;
    });
}

int kq_bit_convert_24_16(KQ_BITMAP* bitmap) {
    return from_direct(bitmap, 3, 2, "Bitmap 24->16 BPP Conversion", [](const uint8_t* in, uint8_t* out) {
        store_word(out, kq_dsp_pack_rgb(in[0], in[1], in[2]));
        return false;
    });
}

int kq_bit_convert_32_16(KQ_BITMAP* bitmap) {
    return from_direct(bitmap, 4, 2, "Bitmap 32->16 BPP Conversion", [](const uint8_t* in, uint8_t* out) {
        // The fourth byte, alpha, is not read, and has_transparent stays as it was.
        store_word(out, kq_dsp_pack_rgb(in[0], in[1], in[2]));
        return false;
    });
}

int kq_bit_convert(KQ_BITMAP* bitmap, uint8_t target) {
    if (!bitmap) return 0;
    if (bitmap->bpp == target) return 1;
    const int depth = target & KQ_BIT_DEPTH_MASK;
    // Without a 16-bit layout every colour would pack to 0.
    if (depth == 16 && !kq_dsp_pixel_format_known() &&
        (bitmap->bpp == 8 || bitmap->bpp == 15 || bitmap->bpp == 24 || bitmap->bpp == 32))
        return refuse(kInvalidText);
    // The individual converters do not check the source depth, so this switch is what matches each
    // bitmap to the right one. A mismatched direct call would read the buffer with the wrong pixel
    // size.
    switch (bitmap->bpp) {
    case 4:
        if (depth == 8 || depth == 16) return refuse(kFrom4Text);
        if (depth == 24) return kq_bit_convert_4_24(bitmap);
        if (depth == 32) return kq_bit_convert_4_32(bitmap);
        return refuse(kInvalidText);
    case 8:
        if (depth == 16) return (target & KQ_BIT_KEY) ? kq_bit_convert_8_16_key(bitmap) : kq_bit_convert_8_16(bitmap);
        if (depth == 24) return kq_bit_convert_8_24(bitmap);
        if (depth == 32) return kq_bit_convert_8_32(bitmap);
        return refuse(kInvalidText);
    case 15:
        if (depth == 8) return refuse(kFrom15Text);
        if (depth == 16) return kq_bit_convert_15_16(bitmap);
        if (depth == 24) return kq_bit_convert_15_24(bitmap);
        if (depth == 32) return kq_bit_convert_15_32(bitmap);
        return refuse(kInvalidText);
    case 24:
        if (depth == 8) return refuse(kFrom24Text);
        if (depth == 16) return kq_bit_convert_24_16(bitmap);
        if (depth == 32) return kq_bit_convert_24_32(bitmap);
        return refuse(kInvalidText);
    case 32:
        if (depth == 8 || depth == 24 || depth == 32) return refuse(kFrom32Text);
        if (depth == 16) return kq_bit_convert_32_16(bitmap);
        return refuse(kInvalidText);
    // A 16-bit source has no case of its own, so asking for another depth ends here, as do unknown
    // source depths.
    default: {
        char text[96];
        std::snprintf(text, sizeof text, kOtherFormat, int(bitmap->bpp), depth);
        return refuse(text);
    }
    }
}
