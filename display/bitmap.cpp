// Bitmaps: allocation and release, and the copy entry points with the depth
// dispatchers behind them until the display installs its own routines.
#include "display/bitmap.h"

#include <cstring>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "display/palette.h"
#include "display/routines.h"
#include "foundation/mem.h"

namespace {

constexpr const char* kInvalidOptionsText = "Invalid options in parameter of kq_bit_alloc ()";
constexpr const char* kUnknownTypeText = "Unknown bitmap type in kq_bit_copy_soft_bitmap ()";
constexpr const char* kUnknownTransparentTypeText = "Unknown bitmap type in kq_bit_copy_transp_soft_bitmap ()";
constexpr const char* kBufferName = "KQ_DSP bit_alloc bitmap buffer";

// Until a mode set installs the surface's routines, palettes only reach the
// current palette and its mark; the first refresh applies them.
void no_set_entry(int32_t, uint8_t, uint8_t, uint8_t) {}
void no_set_palette(const KQ_PALETTE*) {}

// The blit and render pairs point to the same two dispatchers, so the choice made in kq_bit_copy
// has no effect until other routines are installed. The table stays constant so that
// kq_dsp_routines_reset can copy it back.
constexpr KQ_DSP_ROUTINES kLoadRoutines = {
    no_set_entry,
    no_set_palette,
    kq_bit_copy_soft_bitmap,
    kq_bit_copy_transp_soft_bitmap,
    kq_bit_copy_soft_bitmap,
    kq_bit_copy_transp_soft_bitmap,
};

}  // namespace

KQ_DSP_ROUTINES kq_dsp_routines = kLoadRoutines;
// While this is 0 the copy entry points use the blit routines, whatever the render entries hold.
int32_t kq_dsp_mode_set = 0;
int32_t kq_dsp_virtual_depth = 8;

// Puts the shared display state back to its load values: routines, mode mark, depth, palette and
// the lookup tables for 16, 24 and 32 bits. It releases no bitmaps.
void kq_dsp_routines_reset() {
    kq_dsp_routines = kLoadRoutines;
    kq_dsp_mode_set = 0;
    kq_dsp_virtual_depth = 8;
    kq_dsp_palette = {};
    kq_dsp_palette_changed = 0;
    std::memset(kq_dsp_table_16, 0, sizeof kq_dsp_table_16);
    std::memset(kq_dsp_table_24, 0, sizeof kq_dsp_table_24);
    std::memset(kq_dsp_table_32, 0, sizeof kq_dsp_table_32);
}

// The setup pointer is tested first because it may be null, in which case blocks stay unnamed.
int kq_dsp_names_blocks() {
    return kq_dsp_app_setup && kq_dsp_app_setup->debug;
}

// Returns 1 with a zeroed pixel buffer, or 0 for a null argument, an empty or negative size, or a
// failed allocation. The bitmap is overwritten without releasing what it held, so one that still
// owns pixels or a palette must go through kq_bit_free first.
int kq_bit_alloc(KQ_BITMAP* bitmap, const KQ_RECT* rect, uint8_t options) {
    if (!bitmap || !rect) return 0;
    *bitmap = {};
    if (rect->w <= 0 || rect->h <= 0) return 0;
    // The options value is the depth in bits, and 0 selects 8.
    const int16_t bpp = options ? options : 8;
    int bytes = kq_bit_pixel_bytes(bpp);
    // A depth without a pixel size is reported, then allocation goes on with one byte per pixel,
    // while bpp keeps the value that was passed.
    if (!bytes) {
        kq_dsp_message_box(kInvalidOptionsText, nullptr, 0);
        bytes = 1;
    }
    // Each factor is widened before multiplying, so the product is not formed in a narrower type.
    // For example, 640 x 480 at 4 bytes gives 1,228,800.
    const size_t size = size_t(rect->w) * size_t(rect->h) * size_t(bytes);
    auto* pixels = static_cast<uint8_t*>(kq_mem_malloc(size));
    if (!pixels) return 0;
    if (kq_dsp_names_blocks()) kq_mem_name(pixels, kBufferName);
    std::memset(pixels, 0, size);
    bitmap->x = rect->x;
    bitmap->y = rect->y;
    bitmap->w = bitmap->buffer_w = rect->w;
    bitmap->h = bitmap->buffer_h = rect->h;
    bitmap->bpp = bpp;
    bitmap->pixels = pixels;
    return 1;
}

// Releases the palette and pixels the bitmap owns, but not the KQ_BITMAP itself. Clearing both
// pointers lets a second call pass without freeing again. Size and depth keep their old values, so
// only a null pixels pointer shows that the bitmap is empty.
void kq_bit_free(KQ_BITMAP* bitmap) {
    if (!bitmap) return;
    if (bitmap->palette) {
        kq_pal_free(bitmap->palette);
        bitmap->palette = nullptr;
    }
    if (bitmap->pixels) {
        kq_mem_free(bitmap->pixels);
        bitmap->pixels = nullptr;
    }
    // Textures exist only on the OpenGL path, whose release step joins here.
    bitmap->texture = 0;
}

void kq_bit_copy(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                 const KQ_RECT* source_rect, uint8_t flags) {
    // The render routine is taken only when a mode is set and the caller has not asked for
    // software. With KQ_BIT_SOFTWARE the blit routine runs even then.
    const KQ_BIT_COPY_PROC copy =
        kq_dsp_mode_set && !(flags & KQ_BIT_SOFTWARE) ? kq_dsp_routines.render : kq_dsp_routines.blit;
    copy(destination, source, destination_rect, source_rect, flags);
}

void kq_bit_copy_transp(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                        const KQ_RECT* source_rect, uint8_t flags) {
    const KQ_BIT_COPY_PROC copy = kq_dsp_mode_set && !(flags & KQ_BIT_SOFTWARE) ? kq_dsp_routines.render_transp
                                                                                : kq_dsp_routines.blit_transp;
    copy(destination, source, destination_rect, source_rect, flags);
}

namespace {

// The member of a family for the source's depth, or NULL.
KQ_BIT_COPY_PROC member_for(const KQ_BITMAP* source, const KQ_BIT_COPY_PROC (&family)[4]) {
    // Null stands for both a missing source and an unknown depth, so dispatch tests the source
    // itself beforehand to tell them apart.
    if (!source) return nullptr;
    switch (source->bpp) {
    case 8: return family[0];
    case 15:
    case 16: return family[1];
    case 24: return family[2];
    case 32: return family[3];
    default: return nullptr;
    }
}

// The order must match the indices in member_for: 8, 15 or 16, 24, then 32 bits. Both tables are
// passed as references to arrays of four, so one of another length would not compile.
constexpr KQ_BIT_COPY_PROC kOpaqueMembers[4] = {kq_bit_copy_soft_8, kq_bit_copy_soft_16, kq_bit_copy_soft_24,
                                                kq_bit_copy_soft_32};
constexpr KQ_BIT_COPY_PROC kTransparentMembers[4] = {kq_bit_copy_transp_soft_8, kq_bit_copy_transp_soft_16,
                                                     kq_bit_copy_transp_soft_24, kq_bit_copy_transp_soft_32};

void dispatch(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect, const KQ_RECT* source_rect,
              uint8_t flags, const KQ_BIT_COPY_PROC (&family)[4], const char* unknown_text) {
    // A null source is ignored silently, while an unsupported depth brings up the message and
    // copies nothing.
    if (!source) return;
    const KQ_BIT_COPY_PROC member = member_for(source, family);
    if (!member) {
        kq_dsp_message_box(unknown_text, nullptr, 0);
        return;
    }
    // Only the source's depth chose this routine. The destination is passed on unchecked, as are
    // null rectangles.
    member(destination, source, destination_rect, source_rect, flags);
}

}  // namespace

// Reached through kq_dsp_routines rather than called by kq_bit_copy directly. A source with bpp
// 15, for instance, goes to kq_bit_copy_soft_16.
void kq_bit_copy_soft_bitmap(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                             const KQ_RECT* source_rect, uint8_t flags) {
    dispatch(destination, source, destination_rect, source_rect, flags, kOpaqueMembers, kUnknownTypeText);
}

void kq_bit_copy_transp_soft_bitmap(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                    const KQ_RECT* source_rect, uint8_t flags) {
    dispatch(destination, source, destination_rect, source_rect, flags, kTransparentMembers,
             kUnknownTransparentTypeText);
}
