/*
 * Checks the in-place depth conversion of bitmaps: which pairs of depths are accepted, which
 * pixels and transparency marks come out, and what survives a refusal. The first test walks a
 * table of depth pairs with the expected outcome or message; later ones fill small pictures with
 * known colours, convert them and read pixels back. Success changes the depth, may replace the
 * pixel buffer and drops the palette reference, while a refusal has to leave all of that alone.
 * The fixture sets a 5-6-5 layout first, since 16-bit results depend on that global.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/bitmaps.h"

namespace {

// These texts are compared letter for letter with the message boxes, so their uneven spacing is
// part of the expectation.
const std::string kInvalid = "Invalid BPP conversion parameter in function kq_bit_convert.";
const std::string kFrom4 = "4->8, 16 BPP conversion parameter in function kq_bit_convert isn't supported yet.";
const std::string kFrom15 = "15->8 BPP conversion parameter in function kq_bit_convert isn't supported yet.";
const std::string kFrom24 = "24->8 BPP conversion parameter in function kq_bit_convert isn't supported yet.";
const std::string kFrom32 = "32 -> 8, 24 BPP conversion parameter in function kq_bit_convert isn't supported yet.";

class ConvertTest : public BitmapTest {
protected:
    void SetUp() override {
        BitmapTest::SetUp();
        kq_dsp_set_pixel_format(0xF800, 0x07E0, 0x001F);
    }
};

TEST_F(ConvertTest, EveryCellOfTheTable) {
    struct Cell {
        int bpp;
        uint8_t target;
        int result_bpp;       // 0: refused
        std::string message;  // when refused
    };
    // The target is a depth, in some rows with KQ_BIT_KEY added. The messages for 16-bit sources
    // show how it is read: with the key bit the text still says 16, while 0x38 is printed as
    // decimal 56.
    const Cell cells[] = {
        {4, 8, 0, kFrom4},
        {4, 16, 0, kFrom4},
        {4, 16 | KQ_BIT_KEY, 0, kFrom4},
        {4, 24, 24, ""},
        {4, 24 | KQ_BIT_KEY, 24, ""},
        {4, 32, 32, ""},
        {4, 0, 0, kInvalid},
        {4, 0x28, 0, kInvalid},
        {8, 8 | KQ_BIT_KEY, 0, kInvalid},
        {8, 16, 16, ""},
        {8, 16 | KQ_BIT_KEY, 16, ""},
        {8, 24, 24, ""},
        {8, 32, 32, ""},
        {8, 0x30, 0, kInvalid},
        {8, 0x38, 0, kInvalid},
        {15, 8, 0, kFrom15},
        {15, 16, 16, ""},
        {15, 24, 24, ""},
        {15, 32, 32, ""},
        {15, 0, 0, kInvalid},
        {24, 8, 0, kFrom24},
        {24, 16, 16, ""},
        {24, 24 | KQ_BIT_KEY, 0, kInvalid},
        {24, 32, 32, ""},
        {24, 0x28, 0, kInvalid},
        {32, 8, 0, kFrom32},
        {32, 16, 16, ""},
        {32, 24, 0, kFrom32},
        {32, 32 | KQ_BIT_KEY, 0, kFrom32},
        {32, 0, 0, kInvalid},
        {16, 32, 0, "Invalid conversion from 16 to 32 BPP in function kq_bit_convert."},
        {16, 16 | KQ_BIT_KEY, 0, "Invalid conversion from 16 to 16 BPP in function kq_bit_convert."},
        {16, 8, 0, "Invalid conversion from 16 to 8 BPP in function kq_bit_convert."},
        {16, 0x38, 0, "Invalid conversion from 16 to 56 BPP in function kq_bit_convert."},
        {7, 24, 0, "Invalid conversion from 7 to 24 BPP in function kq_bit_convert."},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::to_string(c.bpp) + " -> " + std::to_string(c.target));
        plat_headless_reset();
        // For depth 7 the picture is made with 8 bits and relabelled on the next line, so that the
        // converter gets a valid buffer under an unsupported depth.
        Picture p(5, 3, c.bpp == 7 ? 8 : c.bpp);
        p->bpp = int16_t(c.bpp);
        plat_headless_reset();  // kq_bit_alloc's word on depth 4
        uint8_t* const before = p->pixels;
        const int result = kq_bit_convert(p.get(), c.target);
        if (c.result_bpp) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(p->bpp, c.result_bpp);
            EXPECT_TRUE(box_texts().empty());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(p->bpp, c.bpp);
            EXPECT_EQ(p->pixels, before);
            EXPECT_EQ(box_texts(), std::vector<std::string>{c.message});
            EXPECT_TRUE(boxes_plain());
        }
    }
}

TEST_F(ConvertTest, TheSameDepthIsDoneAtOnce) {
    for (int bpp : {8, 15, 16, 24, 32}) {
        Picture p(2, 2, bpp);
        uint8_t* const before = p->pixels;
        // Holds for the bare depth only; the table above shows 8, 16, 24 and 32 refused when
        // KQ_BIT_KEY is added to the same depth.
        EXPECT_EQ(kq_bit_convert(p.get(), uint8_t(bpp)), 1);
        EXPECT_EQ(p->pixels, before);
    }
    EXPECT_EQ(kq_bit_convert(nullptr, 24), 0);
    EXPECT_TRUE(box_texts().empty());
}

// The palette starts with one reference, which the caller keeps or hands to a picture. Index 3 is
// magenta, transparent by its colour, while index 0 is nearly black and can be transparent only by
// its number.
KQ_PALETTE* test_palette() {
    KQ_PALETTE* p = kq_pal_alloc(nullptr);
    const uint8_t colours[][3] = {{1, 2, 3}, {255, 255, 255}, {0x12, 0x34, 0x56}, {255, 0, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) p->rgb[i][c] = colours[i][c];
    return p;
}

TEST_F(ConvertTest, IndexedPicturesTakeTheirPaletteAndMarkTransparency) {
    struct Case {
        uint8_t target;
        std::vector<std::vector<uint8_t>> pixels;  // of indices 0, 1, 2, 3
        std::vector<int> transparent_seen;         // has_transparent after index 0..3 alone
    };
    // At 24 and 32 bits both index 0 and magenta are marked, with alpha 0 at 32. At 16 bits
    // magenta packs to the key but is marked only with KQ_BIT_KEY, which also turns index 0 into
    // the key. {0x12, 0x34, 0x56} packs as 2, 13 and 10, giving 0x11AA, low byte first.
    const Case cases[] = {
        {24, {{1, 2, 3}, {255, 255, 255}, {0x12, 0x34, 0x56}, {255, 0, 255}}, {1, 0, 0, 1}},
        {32, {{1, 2, 3, 0}, {255, 255, 255, 255}, {0x12, 0x34, 0x56, 255}, {255, 0, 255, 0}}, {1, 0, 0, 1}},
        {16, {{0x00, 0x00}, {0xFF, 0xFF}, {0xAA, 0x11}, {0x1F, 0xF8}}, {1, 0, 0, 0}},
        {16 | KQ_BIT_KEY, {{0x1F, 0xF8}, {0xFF, 0xFF}, {0xAA, 0x11}, {0x1F, 0xF8}}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target));
        // has_transparent describes the whole picture, so each index gets its own; mixed together,
        // index 0 would hide the answer for the others.
        for (int index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            Picture p(3, 2, 8);
            fill_pixels(p.get(), {uint8_t(index)});
            p->palette = test_palette();
            ASSERT_EQ(kq_bit_convert(p.get(), c.target), 1);
            EXPECT_EQ(p->palette, nullptr);
            EXPECT_EQ(pixel_at(p.get(), 2, 1), c.pixels[index]);
            EXPECT_EQ(p->has_transparent, c.transparent_seen[index]);
        }
    }
}

TEST_F(ConvertTest, AFourBitPictureReadsHighNibbleFirstAndSkipsTheLastLowNibble) {
    KQ_BITMAP b{};
    b.buffer_w = b.w = 5;
    b.buffer_h = b.h = 3;
    b.bpp = 4;
    // Moves transparency from index 0 to index 2, so index 0 comes out opaque below, while index 3
    // stays transparent for being magenta.
    b.transparent_index = 2;
    // Rows of three bytes; each row's last low nibble is padding.
    uint8_t packed[9] = {0x01, 0x23, 0x1F, 0x30, 0x12, 0x0F, 0x11, 0x11, 0x2F};
    // Taken from the library's allocator, because the library handles the buffer from here on, up
    // to kq_bit_free.
    b.pixels = static_cast<uint8_t*>(kq_mem_malloc(sizeof packed));
    std::memcpy(b.pixels, packed, sizeof packed);
    KQ_PALETTE* palette = test_palette();
    // The second reference keeps the palette readable for the comparison below, after the
    // conversion has dropped the picture's.
    palette->refs = 2;  // shared with another holder
    b.palette = palette;
    ASSERT_EQ(kq_bit_convert(&b, 32), 1);
    // Row 0 is 01 23 1F, read as 0, 1, 2, 3, 1 with the F passed over. Reading the rows as one
    // stream of nibbles would put that F at the start of row 1.
    const int want[15] = {0, 1, 2, 3, 1, 3, 0, 1, 2, 0, 1, 1, 1, 1, 2};
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        const int index = want[i];
        const uint8_t* rgb = palette->rgb[index];
        const uint8_t alpha = (index == 2 || index == 3) ? 0 : 255;
        EXPECT_EQ(pixel_at(&b, i % 5, i / 5), (std::vector<uint8_t>{rgb[0], rgb[1], rgb[2], alpha}));
    }
    EXPECT_EQ(b.has_transparent, 1);
    EXPECT_EQ(palette->refs, 1);
    EXPECT_EQ(b.palette, nullptr);
    kq_pal_free(palette);
    kq_bit_free(&b);
}

TEST_F(ConvertTest, WithoutItsOwnPaletteAPictureUsesTheCurrentOne) {
    kq_dsp_palette.rgb[9][0] = 0xAB;
    Picture p(1, 1, 8);
    p->pixels[0] = 9;
    ASSERT_EQ(kq_bit_convert(p.get(), 24), 1);
    EXPECT_EQ(pixel_at(p.get(), 0, 0), (std::vector<uint8_t>{0xAB, 0, 0}));
}

TEST_F(ConvertTest, DirectColourPixels) {
    struct Case {
        int bpp;
        uint8_t target;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        int transparent;
    };
    // A 15-bit channel is shifted up by 3, so 31 becomes 0xF8 and 1 becomes 8, but 0x7C1F turns
    // into exactly 255, 0, 255 and is marked. Going to 16 bits marks nothing here and ignores a
    // 32-bit alpha: {8, 4, 8, 0} is one unit per channel, 0x0821.
    const Case cases[] = {
        {15, 24, {0xFF, 0x7F}, {0xF8, 0xF8, 0xF8}, 0},
        {15, 24, {0x1F, 0x7C}, {255, 0, 255}, 1},
        {15, 24, {0x21, 0x04}, {0x08, 0x08, 0x08}, 0},
        {15, 32, {0xFF, 0x7F}, {0xF8, 0xF8, 0xF8, 255}, 0},
        {15, 32, {0x1F, 0x7C}, {255, 0, 255, 0}, 1},
        {15, 16, {0xFF, 0x7F}, {0xDF, 0xFF}, 0},  // 5-6-5 cannot hold the lowest green bit of 0xF8
        {15, 16, {0x1F, 0x7C}, {0x1F, 0xF8}, 0},
        {24, 32, {1, 2, 3}, {1, 2, 3, 255}, 0},
        {24, 32, {255, 0, 255}, {255, 0, 255, 0}, 1},
        {24, 16, {255, 255, 255}, {0xFF, 0xFF}, 0},
        {24, 16, {255, 0, 255}, {0x1F, 0xF8}, 0},  // packs to the key, unmarked
        {32, 16, {8, 4, 8, 0}, {0x21, 0x08}, 0},
        {32, 16, {255, 255, 255, 0}, {0xFF, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " -> " + std::to_string(c.target) + " case " +
                     std::to_string(&c - cases));
        Picture p(3, 2, c.bpp);
        fill_pixels(p.get(), c.in);
        ASSERT_EQ(kq_bit_convert(p.get(), c.target), 1);
        EXPECT_EQ(pixel_at(p.get(), 0, 0), c.out);
        EXPECT_EQ(pixel_at(p.get(), 2, 1), c.out);
        EXPECT_EQ(p->has_transparent, c.transparent);
    }
}

TEST_F(ConvertTest, FifteenToSixteenOnAFiveFiveFiveDisplayOnlyRelabels) {
    // Under this layout 15-bit and 16-bit pixels have the same bits, so only bpp changes and the
    // buffer stays.
    kq_dsp_set_pixel_format(0x7C00, 0x03E0, 0x001F);
    Picture p(4, 4, 15);
    fill_pixels(p.get(), {0x34, 0x12});
    uint8_t* const before = p->pixels;
    ASSERT_EQ(kq_bit_convert(p.get(), 16), 1);
    EXPECT_EQ(p->bpp, 16);
    EXPECT_EQ(p->pixels, before);
    EXPECT_EQ(pixel_at(p.get(), 3, 3), (std::vector<uint8_t>{0x34, 0x12}));
}

TEST_F(ConvertTest, HasTransparentIsNeverCleared) {
    Picture p(2, 2, 24);
    // No pixel here is transparent, so the 1 set below can only survive from before the
    // conversion.
    fill_pixels(p.get(), {1, 1, 1});
    p->has_transparent = 1;
    ASSERT_EQ(kq_bit_convert(p.get(), 32), 1);
    EXPECT_EQ(p->has_transparent, 1);
}

TEST_F(ConvertTest, AFailedAllocationChangesNothing) {
    Picture p(4, 4, 8);
    KQ_PALETTE* palette = test_palette();
    p->palette = palette;
    uint8_t* const before = p->pixels;
    for (uint8_t target : {uint8_t(16), uint8_t(24), uint8_t(32)}) {
        // Armed again on each pass, as one failure uses it up. Depth, buffer, palette and
        // reference count must all be as before, so the picture stays usable.
        plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
        EXPECT_EQ(kq_bit_convert(p.get(), target), 0);
        EXPECT_EQ(p->bpp, 8);
        EXPECT_EQ(p->pixels, before);
        EXPECT_EQ(p->palette, palette);
        EXPECT_EQ(palette->refs, 1);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>(3, "Not enough memory to allocate the bitmap conversion buffer."));
    EXPECT_TRUE(boxes_plain());
}

TEST_F(ConvertTest, NoSixteenBitTargetWithoutALayout) {
    // Without channel masks a 16-bit target is refused as invalid for all four source depths,
    // which the fixture's layout would accept.
    kq_dsp_pixel_format = {};
    for (int bpp : {8, 15, 24, 32}) {
        Picture p(2, 2, bpp);
        EXPECT_EQ(kq_bit_convert(p.get(), 16), 0);
        EXPECT_EQ(p->bpp, bpp);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>(4, kInvalid));
}

}  // namespace
