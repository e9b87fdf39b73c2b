// The display's routine slots and the state that the picture toolkit shares
// with the mode set, the surfaces and the refresh. Display files only.
//
// Until the first mode set the palette slots do nothing and the copy pairs
// are the depth dispatchers; the display start installs the blit pair of the
// virtual buffer's depth, and each mode set copies it into the renderer pair
// and its surface's palette routines into the slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/bitmap.h"
#include "display/palette.h"

struct KQ_DSP_ROUTINES {
    void (*set_entry)(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
    void (*set_palette)(const KQ_PALETTE* palette);
    KQ_BIT_COPY_PROC blit;  // by the virtual buffer's depth
    KQ_BIT_COPY_PROC blit_transp;
    KQ_BIT_COPY_PROC render;  // what the copy entry points call once a mode is set
    KQ_BIT_COPY_PROC render_transp;
};
extern KQ_DSP_ROUTINES kq_dsp_routines;

// Non-zero while a mode is completely set: the copy entry points take the
// renderer pair then.
extern int32_t kq_dsp_mode_set;
// Bits per pixel of the virtual buffer (8 at load).
extern int32_t kq_dsp_virtual_depth;

// The current palette (its refs unused) and the mark that kq_pal_set sets
// for the refresh, which applies the palette again before it redraws.
extern KQ_PALETTE kq_dsp_palette;
extern int32_t kq_dsp_palette_changed;
// Surface values of each palette index, for surfaces deeper than the
// virtual buffer: the 16-bit layout's word, and 0x00RRGGBB.
extern uint16_t kq_dsp_table_16[KQ_PAL_ENTRIES];
extern uint32_t kq_dsp_table_24[KQ_PAL_ENTRIES];
extern uint32_t kq_dsp_table_32[KQ_PAL_ENTRIES];

// Back to the load state: dispatchers, empty palette slots, no mode set,
// virtual depth 8, black current palette, tables and mark cleared.
void kq_dsp_routines_reset();
// Rebuilds the three tables from a palette, or sets one entry of each.
void kq_dsp_tables_build(const KQ_PALETTE* palette);
void kq_dsp_tables_set_entry(int32_t index, uint8_t red, uint8_t green, uint8_t blue);

// Bytes a pixel of a depth takes; 0 for 4 bits and unknown depths.
constexpr int kq_bit_pixel_bytes(int bpp) {
    return bpp == 8 ? 1 : (bpp == 15 || bpp == 16) ? 2 : bpp == 24 ? 3 : bpp == 32 ? 4 : 0;
}

// The transparent colours of the direct-colour depths: magenta, and its
// 5-5-5 word at 15 bits.
constexpr uint16_t KQ_BIT_MAGENTA_15 = 0x7C1F;
inline bool kq_bit_is_magenta(const uint8_t* rgb) {
    return rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255;
}

// Non-zero when the display's blocks carry names (the debug switch).
int kq_dsp_names_blocks();

// The transparent blitters' row buffer: made at the display's buffer set-up,
// grown by the blitters when a row needs more, freed at shut-down.
constexpr size_t KQ_BIT_LINE_BUFFER_START = 3000;
int kq_bit_line_buffer_init();
void kq_bit_line_buffer_free();
size_t kq_bit_line_buffer_capacity();
