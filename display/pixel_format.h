// The display's 16-bit pixel layout: every 16-bit picture, table and
// conversion of the program packs its colours this way. It is derived from
// the channel masks of a 16-bit mode (5-6-5 or 5-5-5) when the modes are
// listed and again at each mode set.
#pragma once

#include <cstdint>

struct KQ_DSP_PIXEL_FORMAT {
    uint8_t red_bits;
    uint8_t green_bits;
    uint8_t blue_bits;
    // Where the top bits of an 8-bit channel go: left by a positive value,
    // right by the magnitude of a negative one.
    int16_t red_shift;
    int16_t green_shift;
    int16_t blue_shift;
    // Magenta (255, 0, 255) in this layout, the transparent value of 16-bit
    // pictures. Compare pixels with it as an unsigned word: 0xF81F is
    // negative here.
    int16_t key;
};

// All zero until a 16-bit layout is known.
extern KQ_DSP_PIXEL_FORMAT kq_dsp_pixel_format;

// Number of one bits of the mask, and the shift that moves the top bits of
// an 8-bit channel onto it.
void kq_dsp_mask_info(uint16_t mask, int16_t* shift, uint8_t* bits);
uint8_t kq_dsp_count_bits(uint16_t value);
// Makes the layout that of the three channel masks, key included.
void kq_dsp_set_pixel_format(uint16_t red_mask, uint16_t green_mask, uint16_t blue_mask);
// Non-zero once any channel has a width: until then nothing can be packed.
int kq_dsp_pixel_format_known();
// The colour in the current layout (each channel cut to its top bits).
uint16_t kq_dsp_pack_rgb(uint8_t red, uint8_t green, uint8_t blue);
