// Palettes: 256 colours shared by bitmaps and animations under a reference
// count, loaded from files, made current and faded.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int KQ_PAL_ENTRIES = 256;
// A palette file ends with its colours: 256 red, green, blue byte triplets.
constexpr size_t KQ_PAL_FILE_BYTES = KQ_PAL_ENTRIES * 3;

struct KQ_PALETTE {
    int32_t refs;  // 1 when made; each longer-lived holder owns one
    uint8_t rgb[KQ_PAL_ENTRIES][3];
};
static_assert(sizeof(KQ_PALETTE) == 772, "palettes are counted as 772-byte blocks");

// NULL when the file cannot be opened, is shorter than a palette or memory
// is short. The name may be a member of the resource archive.
KQ_PALETTE* kq_pal_load(const char* name);
// kq_pal_load, the block named after the file and the caller's line.
KQ_PALETTE* kq_pal_load_at(const char* file, int line, const char* name);
// A copy of source, or a black palette for NULL; refs 1.
KQ_PALETTE* kq_pal_alloc(const KQ_PALETTE* source);
// Gives back one reference; the last one frees the record.
void kq_pal_free(KQ_PALETTE* palette);

// Makes the colours current on the display.
void kq_pal_set(const KQ_PALETTE* palette);
// Changes one current colour; indices outside 0..255 are ignored.
void kq_pal_set_entry(int32_t index, uint8_t red, uint8_t green, uint8_t blue);

// One fade step of the entries first .. first + count - 1 (clipped to the
// palette) toward a colour or toward the same entries of another palette.
// Returns how many entries differed before the step: fade until it is 0.
// Nothing reaches the screen until the caller's kq_pal_set.
int32_t kq_pal_fade_to_colour(KQ_PALETTE* palette, uint8_t first, uint8_t count, const uint8_t* colour,
                              uint8_t step);
int32_t kq_pal_fade_to_palette(KQ_PALETTE* palette, uint8_t first, uint8_t count, const KQ_PALETTE* target,
                               uint8_t step);
