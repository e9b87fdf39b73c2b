// Picture files: PCX (also .PCC) and TGA read into bitmaps, a bitmap written
// as PCX or TGA, and numbered snapshots.
#pragma once

#include <cstdint>

#include "display/bitmap.h"

// Loader flags: also read the file's palette into a new palette hung on the
// bitmap. Without it the bitmap's palette stays NULL (the current one).
constexpr uint8_t KQ_BIT_LOAD_PALETTE = 0x01;
// Writer flags: save the bitmap's own pixels even while OpenGL draws.
constexpr uint8_t KQ_BIT_SAVE_PIXELS = 0x80;

// 1 loaded, 0 not. The reader is chosen by the first of ".PCX", ".PCC",
// ".PNG", ".TGA" found anywhere in the upper-cased name; a name holding none
// of them returns 0 with no message. The bitmap record is cleared first.
int kq_bit_load(KQ_BITMAP* bitmap, const char* name, uint8_t flags);
// kq_bit_load, the pixel block then named after the file and the caller's
// source line.
int kq_bit_load_tagged(const char* source_file, int source_line, KQ_BITMAP* bitmap, const char* name,
                       uint8_t flags);
int kq_bit_load_pcx(KQ_BITMAP* bitmap, const char* name, uint8_t flags);
int kq_bit_load_tga(KQ_BITMAP* bitmap, const char* name, uint8_t flags);
// Exchanges the first and third byte of every pixel of a 24- or 32-bit
// buffer.
void kq_bit_swap_rb(KQ_BITMAP* bitmap);

// Writes the rectangle (NULL: the whole buffer) of the bitmap: 8 bits as a
// 256-colour PCX, 4 bits as a 16-colour PCX, 16, 24 and 32 bits as a TGA.
// 1 written; 0 for a rectangle outside the buffer, another depth or a failed
// write, with no file left behind (an existing one is left untouched when
// the rectangle or depth is refused).
int kq_bit_save(KQ_BITMAP* bitmap, const char* name, const KQ_RECT* rect, uint8_t flags);

// The highest number a snapshot name can carry, plus one.
constexpr int KQ_DSP_SNAPSHOT_LIMIT = 10000;
// Saves the picture as the first free SnapNNNN.pcx (8 bits) or
// SnapNNNN.tga (deeper) of the current directory; the probe matches names
// case-insensitively. 0 with a message when all 10000 exist.
int kq_dsp_snapshot_of(KQ_BITMAP* picture);
