// The display's 16-bit layout, derived from channel masks.
#include "display/pixel_format.h"

KQ_DSP_PIXEL_FORMAT kq_dsp_pixel_format = {};

void kq_dsp_mask_info(uint16_t mask, int16_t* shift, uint8_t* bits) {
    uint8_t ones = 0;
    int16_t zeros = 0;  // below the highest one bit
    for (uint32_t m = mask; m; m >>= 1) {
        if (m & 1)
            ++ones;
        else
            ++zeros;
    }
    // The loop ends at the highest one bit, so for a contiguous mask zeros is the position of its
    // lowest bit and zeros + ones - 8 lines the byte's top bit up with the mask's. In 5-6-5,
    // 0xF800 gives 11 + 5 - 8 = 8, 0x07E0 gives 5 + 6 - 8 = 3, and 0x001F gives -3, a right shift.
    // An empty mask gives width 0.
    int16_t s = (zeros == 0 && ones < 8) ? int16_t(ones - 8) : int16_t(zeros + ones - 8);
    if (shift) *shift = s;
    if (bits) *bits = ones;
}

uint8_t kq_dsp_count_bits(uint16_t value) {
    uint8_t bits = 0;
    kq_dsp_mask_info(value, nullptr, &bits);
    return bits;
}

void kq_dsp_set_pixel_format(uint16_t red_mask, uint16_t green_mask, uint16_t blue_mask) {
    KQ_DSP_PIXEL_FORMAT& f = kq_dsp_pixel_format;
    kq_dsp_mask_info(red_mask, &f.red_shift, &f.red_bits);
    kq_dsp_mask_info(green_mask, &f.green_shift, &f.green_bits);
    kq_dsp_mask_info(blue_mask, &f.blue_shift, &f.blue_bits);
    // Packed last because the packing uses the layout just stored: 0xF81F in 5-6-5, 0x7C1F in
    // 5-5-5.
    f.key = static_cast<int16_t>(kq_dsp_pack_rgb(255, 0, 255));
}

int kq_dsp_pixel_format_known() {
    const KQ_DSP_PIXEL_FORMAT& f = kq_dsp_pixel_format;
    return f.red_bits || f.green_bits || f.blue_bits;
}
