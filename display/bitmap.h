// Bitmaps: the program's picture record, its allocation, the copy entry
// points with their software blitters, fill, bounding boxes and depth
// conversions.
#pragma once

#include <cstddef>
#include <cstdint>

struct KQ_PALETTE;

struct KQ_RECT {
    int16_t x;
    int16_t y;
    int16_t w;
    int16_t h;
};

// Pixel rows run top-down, buffer_w pixels apart. Depths: 4 (two pixels a
// byte, the left one in the high nibble, rows of (buffer_w + 1) / 2 bytes),
// 8 (palette index), 15 (5-5-5 word), 16 (the display's 16-bit layout),
// 24 (bytes R, G, B) and 32 (bytes R, G, B, A).
struct KQ_BITMAP {
    int16_t x;  // where the display puts the picture
    int16_t y;
    int16_t w;  // visible size
    int16_t h;
    int16_t buffer_w;  // also the row pitch, in pixels
    int16_t buffer_h;
    int16_t bpp;
    uint8_t transparent_index;  // the index that conversions treat as transparent
    uint8_t has_transparent;    // set by a conversion that met a transparent pixel
    uint32_t texture;           // OpenGL texture name, 0 for none
    KQ_RECT box;     // bounding box of the non-transparent pixels
    KQ_RECT band_v;  // the box's columns over the whole height
    KQ_RECT band_h;  // the box's rows over the whole width
    KQ_PALETTE* palette;  // one reference held; NULL: the current palette
    uint8_t* pixels;      // owned; from kq_mem_malloc
};

// Copy flags.
constexpr uint8_t KQ_BIT_CENTRE = 0x01;     // centre the smaller rectangle in the larger
constexpr uint8_t KQ_BIT_STRETCH = 0x02;    // scale the source onto the destination
constexpr uint8_t KQ_BIT_ALTERNATE = 0x04;  // stretched or doubled: leave every second row
constexpr uint8_t KQ_BIT_DOUBLE = 0x08;     // each source pixel as a 2 x 2 block
constexpr uint8_t KQ_BIT_UNIFORM = 0x10;    // stretched: the vertical step across too
constexpr uint8_t KQ_BIT_SOFTWARE = 0x80;   // the software routine even after a mode set

// Conversion targets: the depth in bits 0x38, and the key option, which
// gives the 8-bit transparent pixels of an 8 -> 16 conversion the display
// key.
constexpr uint8_t KQ_BIT_DEPTH_MASK = 0x38;
constexpr uint8_t KQ_BIT_KEY = 0x40;

// Every copy routine has this shape. A NULL rectangle is the whole buffer of
// its bitmap. Nothing is copied unless the source rectangle lies inside the
// source buffer and both bitmaps have the routine's depth (after its own
// conversions).
typedef void (*KQ_BIT_COPY_PROC)(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                 const KQ_RECT* source_rect, uint8_t flags);

// Fills the caller's record: a cleared picture of rect's size at rect's
// place. options: the depth (0 for 8). Clears the record first, so free a
// used one before.
int kq_bit_alloc(KQ_BITMAP* bitmap, const KQ_RECT* rect, uint8_t options);
// Releases pixels, palette reference and texture; the record stays.
void kq_bit_free(KQ_BITMAP* bitmap);

// The entry points: the renderer routine once a mode is set (unless
// KQ_BIT_SOFTWARE), the blit routine otherwise.
void kq_bit_copy(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                 const KQ_RECT* source_rect, uint8_t flags);
// As kq_bit_copy; source pixels of the transparent colour leave the
// destination as it was (index 0 at 8 bits, the key at 16; at 24 and 32
// bits every pixel is copied).
void kq_bit_copy_transp(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                        const KQ_RECT* source_rect, uint8_t flags);
// The routines by the source's depth, until the display picks its own.
void kq_bit_copy_soft_bitmap(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                             const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_transp_soft_bitmap(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                    const KQ_RECT* source_rect, uint8_t flags);

// The software blitters. The 16- and 32-bit ones bring an operand of
// another depth to theirs in place, for good (two 8-bit operands go to the
// 8-bit routine instead).
void kq_bit_copy_soft_8(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                        const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_transp_soft_8(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                               const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_soft_16(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                         const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_transp_soft_16(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_soft_24(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                         const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_transp_soft_24(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_soft_32(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                         const KQ_RECT* source_rect, uint8_t flags);
void kq_bit_copy_transp_soft_32(KQ_BITMAP* destination, KQ_BITMAP* source, const KQ_RECT* destination_rect,
                                const KQ_RECT* source_rect, uint8_t flags);

// Fills the rectangle (NULL: the whole buffer) with a colour of the current
// palette, in the bitmap's depth.
void kq_bit_fill(KQ_BITMAP* bitmap, const KQ_RECT* rect, uint8_t colour);
// The bounding box of the pixels that are not transparent within the search
// rectangle (NULL: the whole buffer); the whole buffer when there are none.
// 0 for a search rectangle outside the buffer.
int kq_bit_bbox(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search);
int kq_bit_bbox_8(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search);
int kq_bit_bbox_16(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search);  // 15 and 16 bits
int kq_bit_bbox_24(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search);
int kq_bit_bbox_32(const KQ_BITMAP* bitmap, KQ_RECT* result, const KQ_RECT* search);
// Stores the bounding box in box, and the bands derived from it.
int kq_bit_crop_rects(KQ_BITMAP* bitmap, const KQ_RECT* search);

// Changes the depth in place to target's (KQ_BIT_DEPTH_MASK, with
// KQ_BIT_KEY); an indexed bitmap gives back its palette reference. 1 when
// done (or nothing to do), 0 with a message and the bitmap unchanged.
int kq_bit_convert(KQ_BITMAP* bitmap, uint8_t target);
int kq_bit_convert_4_24(KQ_BITMAP* bitmap);
int kq_bit_convert_4_32(KQ_BITMAP* bitmap);
int kq_bit_convert_8_16(KQ_BITMAP* bitmap);
int kq_bit_convert_8_16_key(KQ_BITMAP* bitmap);
int kq_bit_convert_8_24(KQ_BITMAP* bitmap);
int kq_bit_convert_8_32(KQ_BITMAP* bitmap);
int kq_bit_convert_15_16(KQ_BITMAP* bitmap);
int kq_bit_convert_15_24(KQ_BITMAP* bitmap);
int kq_bit_convert_15_32(KQ_BITMAP* bitmap);
int kq_bit_convert_24_16(KQ_BITMAP* bitmap);
int kq_bit_convert_24_32(KQ_BITMAP* bitmap);
int kq_bit_convert_32_16(KQ_BITMAP* bitmap);
