/*
 * Checks fills, colour packing and bounding boxes on small in-memory bitmaps. A fill is compared
 * pixel by pixel with a second picture tagged the same way, so a write outside the clipped
 * rectangle shows up as well as a wrong colour inside it. The pixel format and palette are
 * globals, set before the tests that depend on them. The box tests put single visible pixels on a
 * transparent ground and compare rectangles as text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "support/bitmaps.h"

namespace {

class FillTest : public BitmapTest {
protected:
    // Runs before each test, which matters because PacksColoursInTheDisplaysLayout leaves the
    // global format cleared. Entry 7 is the colour index that the clipping test fills with.
    void SetUp() override {
        BitmapTest::SetUp();
        kq_dsp_set_pixel_format(0xF800, 0x07E0, 0x001F);
        kq_dsp_palette.rgb[7][0] = 0x12;
        kq_dsp_palette.rgb[7][1] = 0x34;
        kq_dsp_palette.rgb[7][2] = 0x56;
    }
};

// Which pixels of a w x h picture a fill of that rectangle writes.
std::vector<bool> written(int w, int h, int x0, int y0, int x1, int y1) {
    // An empty range such as 0, 0, 0, 0 enters neither loop, so everything stays false and no
    // pixel is expected to change.
    std::vector<bool> out(size_t(w) * h);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out[size_t(y) * w + x] = true;
    return out;
}

TEST_F(FillTest, WritesTheColourInEachDepthInsideTheClippedRectangle) {
    struct Case {
        int bpp;
        // Without a value the fill gets a null rectangle and covers the whole picture.
        std::optional<KQ_RECT> area;
        int x0, y0, x1, y1;  // the pixels expected to change
        std::vector<uint8_t> value;
    };
    // At 16 bits 0x12, 0x34, 0x56 keep 2, 13 and 10: 0x1000 + 0x01A0 + 0x000A = 0x11AA, stored low
    // byte first. At 15 bits green keeps only 6, giving 0x08CA, even though the display format set
    // above is 5-6-5.
    const std::vector<uint8_t> v8 = {7}, v15 = {0xCA, 0x08}, v16 = {0xAA, 0x11}, v24 = {0x12, 0x34, 0x56},
                               v32 = {0x12, 0x34, 0x56, 0xFF};
    const Case cases[] = {
        {8, {}, 0, 0, 20, 12, v8},
        {8, rect(-5, -5, 10, 10), 0, 0, 5, 5, v8},
        {8, rect(15, 8, 10, 10), 15, 8, 20, 12, v8},
        {8, rect(10, 10, -5, 4), 0, 0, 0, 0, v8},
        {8, rect(20, 0, 4, 4), 0, 0, 0, 0, v8},   // starts at buffer_w: clipped to nothing
        {8, rect(21, 0, 4, 4), 0, 0, 0, 0, v8},
        {8, rect(-4, 0, 4, 4), 0, 0, 0, 0, v8},
        {15, rect(2, 3, 4, 5), 2, 3, 6, 8, v15},
        {16, rect(2, 3, 4, 5), 2, 3, 6, 8, v16},
        {24, rect(2, 3, 4, 5), 2, 3, 6, 8, v24},
        {24, {}, 0, 0, 20, 12, v24},
        {32, rect(2, 3, 4, 5), 2, 3, 6, 8, v32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bits, case " + std::to_string(&c - cases));
        Picture p(20, 12, c.bpp);
        tag_pixels(p.get());
        // Never filled, so it holds what each pixel outside the rectangle must still be.
        Picture before(20, 12, c.bpp);
        tag_pixels(before.get());
        kq_bit_fill(p.get(), c.area ? &*c.area : nullptr, 7);
        const std::vector<bool> inside = written(20, 12, c.x0, c.y0, c.x1, c.y1);
        // Counting over all 240 pixels gives one failure per case instead of one per pixel.
        int wrong = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const auto want = inside[size_t(y) * 20 + x] ? c.value : pixel_at(before.get(), x, y);
                wrong += pixel_at(p.get(), x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(FillTest, AWholeScreenOfBytes) {
    Picture p(320, 200, 8);
    kq_bit_fill(p.get(), nullptr, 0xC3);
    EXPECT_EQ(all_bytes(p.get()), std::vector<uint8_t>(64000, 0xC3));
}

TEST_F(FillTest, NothingForPicturesItCannotFill) {
    Picture p4(4, 4, 4);
    kq_bit_fill(p4.get(), nullptr, 9);
    EXPECT_EQ(std::vector<uint8_t>(p4->pixels, p4->pixels + 16), std::vector<uint8_t>(16, 0));
    // Value initialisation leaves the pixel pointer null while depth and size look usable, so the
    // fill must return without writing.
    KQ_BITMAP empty{};
    empty.bpp = 8;
    empty.buffer_w = empty.buffer_h = 4;
    kq_bit_fill(&empty, nullptr, 9);
    kq_bit_fill(nullptr, nullptr, 9);
}

TEST_F(FillTest, PacksColoursInTheDisplaysLayout) {
    EXPECT_EQ(kq_dsp_pack_rgb(255, 255, 255), 0xFFFF);
    // These are the lowest values that survive 5, 6 and 5 bits: 0x0800 + 0x0020 + 0x0001.
    EXPECT_EQ(kq_dsp_pack_rgb(8, 4, 8), 0x0821);
    EXPECT_EQ(kq_dsp_pack_rgb(255, 0, 255), 0xF81F);
    EXPECT_EQ(kq_dsp_pack_rgb(7, 3, 7), 0);  // below each channel's lowest kept bit
    // The key is full red and blue without green, and it follows the format: 0x7C1F after the
    // change to 5-5-5.
    EXPECT_EQ(uint16_t(kq_dsp_pixel_format.key), 0xF81F);
    kq_dsp_set_pixel_format(0x7C00, 0x03E0, 0x001F);
    EXPECT_EQ(kq_dsp_pack_rgb(255, 0, 255), 0x7C1F);
    EXPECT_EQ(kq_dsp_pack_rgb(255, 255, 255), 0x7FFF);
    EXPECT_EQ(uint16_t(kq_dsp_pixel_format.key), 0x7C1F);
    kq_dsp_pixel_format = {};
    EXPECT_EQ(kq_dsp_pack_rgb(255, 255, 255), 0);
    EXPECT_EQ(kq_dsp_pixel_format_known(), 0);
}

TEST_F(FillTest, MaskInfoGivesShiftAndWidth) {
    struct Case {
        uint16_t mask;
        int16_t shift;
        uint8_t bits;
    };
    // The shift is the position of the mask's top bit minus 7, which lines up the top bit of an
    // 8-bit channel. 0x07E0 ends at bit 10 and gives 3; 0x001F ends at bit 4 and gives -3, a shift
    // to the right.
    const Case cases[] = {
        {0xF800, 8, 5}, {0x07E0, 3, 6}, {0x001F, -3, 5}, {0x7C00, 7, 5},
        {0x03E0, 2, 5}, {0x00FF, 0, 8}, {0xFF00, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        int16_t shift = 99;
        uint8_t bits = 99;
        kq_dsp_mask_info(c.mask, &shift, &bits);
        EXPECT_EQ(shift, c.shift);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(kq_dsp_count_bits(c.mask), c.bits);
    }
}

class BoundingBoxTest : public BitmapTest {};

struct BoxCase {
    int bpp;
    std::vector<uint8_t> clear;  // the depth's transparent colour
};

std::vector<BoxCase> box_depths() {
    return {
        {8, {0}},
        {15, {0x1F, 0x7C}},
        {16, {0x1F, 0xF8}},  // the 5-6-5 key
        {24, {255, 0, 255}},
        {32, {255, 0, 255, 0x37}},  // the fourth byte is not looked at
    };
}

std::string str(const KQ_RECT& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

TEST_F(BoundingBoxTest, EachDepthIgnoresItsOwnTransparentColour) {
    kq_dsp_set_pixel_format(0xF800, 0x07E0, 0x001F);
    for (const BoxCase& c : box_depths()) {
        SCOPED_TRACE(c.bpp);
        Picture p(30, 20, c.bpp);
        fill_pixels(p.get(), c.clear);
        KQ_RECT box{1, 1, 1, 1};
        EXPECT_EQ(kq_bit_bbox(p.get(), &box, nullptr), 1);
        EXPECT_EQ(str(box), "0,0,30,20");  // nothing visible: the whole buffer

        set_pixel(p.get(), 5, 7, tag_pixel(c.bpp, 3));
        EXPECT_EQ(kq_bit_bbox(p.get(), &box, nullptr), 1);
        EXPECT_EQ(str(box), "5,7,1,1");

        // The three pixels now span columns 2 to 12 and rows 3 to 15, hence 11 by 13.
        set_pixel(p.get(), 12, 3, tag_pixel(c.bpp, 4));
        set_pixel(p.get(), 2, 15, tag_pixel(c.bpp, 5));
        EXPECT_EQ(kq_bit_bbox(p.get(), &box, nullptr), 1);
        EXPECT_EQ(str(box), "2,3,11,13");
        // Only the search area counts, in the bitmap's own coordinates.
        const KQ_RECT search = rect(4, 0, 100, 10);
        // Rows 0 to 9 leave out (2,15), so (5,7) and (12,3) remain: 8 wide and 5 high.
        EXPECT_EQ(kq_bit_bbox(p.get(), &box, &search), 1);
        EXPECT_EQ(str(box), "5,3,8,5");
    }
}

TEST_F(BoundingBoxTest, SearchRectanglesAtAndPastTheEdges) {
    Picture p(30, 20, 8);
    set_pixel(p.get(), 29, 19, {1});
    KQ_RECT box;
    struct Case {
        KQ_RECT search;
        int result;
        const char* box;
    };
    // A refused search returns 0 and zeroes the box; an accepted one that finds nothing returns 1
    // and the whole bitmap.
    const Case cases[] = {
        {rect(30, 0, 5, 5), 1, "0,0,30,20"},  // at buffer_w: accepted, finds nothing
        {rect(31, 0, 5, 5), 0, "0,0,0,0"},
        {rect(0, 21, 5, 5), 0, "0,0,0,0"},
        {rect(-5, 0, 5, 5), 0, "0,0,0,0"},
        {rect(-5, -5, 100, 100), 1, "29,19,1,1"},
        {rect(20, 10, -3, 5), 1, "0,0,30,20"},  // an empty search finds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.search));
        // A value no case expects, so a box left unwritten fails.
        box = rect(9, 9, 9, 9);
        EXPECT_EQ(kq_bit_bbox(p.get(), &box, &c.search), c.result);
        EXPECT_EQ(str(box), c.box);
    }
    EXPECT_EQ(kq_bit_bbox(p.get(), nullptr, nullptr), 0);
    EXPECT_EQ(kq_bit_bbox(nullptr, &box, nullptr), 0);
    Picture p4(4, 4, 4);
    EXPECT_EQ(kq_bit_bbox(p4.get(), &box, nullptr), 0);
}

TEST_F(BoundingBoxTest, CropStoresTheBoxAndItsBands) {
    Picture p(100, 80, 8);
    set_pixel(p.get(), 10, 20, {1});
    // Columns 10 to 39 and rows 20 to 59 make 30 by 40. band_v keeps those columns over the full
    // height, band_h those rows over the full width.
    set_pixel(p.get(), 39, 59, {2});
    ASSERT_EQ(kq_bit_crop_rects(p.get(), nullptr), 1);
    EXPECT_EQ(str(p->box), "10,20,30,40");
    EXPECT_EQ(str(p->band_v), "10,0,30,80");
    EXPECT_EQ(str(p->band_h), "0,20,100,40");
    const KQ_RECT outside = rect(200, 0, 5, 5);
    EXPECT_EQ(kq_bit_crop_rects(p.get(), &outside), 0);
    EXPECT_EQ(str(p->band_v), "10,0,30,80");
}

}  // namespace
