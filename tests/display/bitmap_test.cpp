/*
 * Checks how bitmap records are allocated, refused and freed, and how their memory blocks are
 * named. Records are filled with 0xA5 before a call, so a field the allocator skips shows up as a
 * mismatch instead of passing as a lucky zero. Complaints are observed through the texts of the
 * message boxes, and the naming tests switch the display's debug setting to compare both outcomes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/palette.h"
#include "foundation/mem.h"
#include "platform/os/os.h"
#include "support/bitmaps.h"

namespace {

class BitmapAllocTest : public BitmapTest {};

// Options of 0 mean 8 bits without complaint; the unsupported 4 and 7 also succeed at 8 bits, but
// each raises one box.
TEST_F(BitmapAllocTest, OptionsGiveTheDepthAndBufferSize) {
    struct Case {
        uint8_t options;
        int bpp;
        size_t bytes_per_pixel;
        bool complains;
    };
    const Case cases[] = {
        {0, 8, 1, false},   {8, 8, 1, false},   {15, 15, 2, false}, {16, 16, 2, false},
        {24, 24, 3, false}, {32, 32, 4, false}, {4, 4, 1, true},    {7, 7, 1, true},
    };
    for (const Case& c : cases) {
        // The cast makes the trace show a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(c.options));
        KQ_BITMAP b;
        std::memset(&b, 0xA5, sizeof b);
        const KQ_RECT r = rect(-3, 5, 6, 4);
        // Box texts pile up over the loop, so each case is judged by the increase.
        const size_t boxes_before = box_texts().size();
        ASSERT_EQ(kq_bit_alloc(&b, &r, c.options), 1);
        EXPECT_EQ(b.bpp, c.bpp);
        EXPECT_EQ(b.x, -3);
        EXPECT_EQ(b.y, 5);
        EXPECT_EQ(b.w, 6);
        EXPECT_EQ(b.h, 4);
        EXPECT_EQ(b.buffer_w, 6);
        EXPECT_EQ(b.buffer_h, 4);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(b.texture, 0u);
        EXPECT_EQ(b.transparent_index, 0);
        EXPECT_EQ(b.has_transparent, 0);
        EXPECT_EQ(b.box.w, 0);
        // The 6 x 4 rectangle has 24 pixels, so depth 15 checks 48 zero bytes and depth 24 checks
        // 72.
        const size_t size = 24 * c.bytes_per_pixel;
        EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + size), std::vector<uint8_t>(size, 0));
        const std::vector<std::string> texts = box_texts();
        EXPECT_EQ(texts.size() - boxes_before, c.complains ? 1u : 0u);
        if (c.complains) {
            EXPECT_EQ(texts.back(), "Invalid options in parameter of kq_bit_alloc ()");
        }
        kq_bit_free(&b);
    }
    EXPECT_TRUE(boxes_plain());
}

TEST_F(BitmapAllocTest, NoAreaOrNoArgumentMakesNothing) {
    // The pair -2, -3 matters because its product is a positive 6: a test of the area alone would
    // let it through.
    for (const KQ_RECT& r : {rect(0, 0, 0, 5), rect(0, 0, 5, 0), rect(1, 1, -2, -3), rect(0, 0, -1, 4)}) {
        KQ_BITMAP b;
        std::memset(&b, 0xA5, sizeof b);
        EXPECT_EQ(kq_bit_alloc(&b, &r, 8), 0);
        KQ_BITMAP zero{};
        EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);
    }
    // A missing rectangle leaves the record as it was, unlike an empty one, which clears it; bpp
    // therefore still reads as two fill bytes.
    KQ_BITMAP untouched;
    std::memset(&untouched, 0xA5, sizeof untouched);
    EXPECT_EQ(kq_bit_alloc(&untouched, nullptr, 8), 0);
    EXPECT_EQ(untouched.bpp, int16_t(0xA5A5));
    const KQ_RECT r = rect(0, 0, 2, 2);
    EXPECT_EQ(kq_bit_alloc(nullptr, &r, 8), 0);
}

TEST_F(BitmapAllocTest, AFailedAllocationLeavesTheRecordCleared) {
    KQ_BITMAP b;
    std::memset(&b, 0xA5, sizeof b);
    const KQ_RECT r = rect(0, 0, 8, 8);
    // The rectangle and depth are valid here, so only the forced allocation failure can cause the
    // refusal, and it must raise no box.
    plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
    EXPECT_EQ(kq_bit_alloc(&b, &r, 8), 0);
    KQ_BITMAP zero{};
    EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(BitmapAllocTest, FreeReleasesEachFieldOnceAndKeepsTheRest) {
    Picture p(4, 3, 8);
    KQ_PALETTE* shared = kq_pal_alloc(nullptr);
    // A second reference keeps the palette alive past the first free, so its count can still be
    // read. The second free must leave it at 1, as the bitmap no longer points to it.
    shared->refs = 2;
    p->palette = shared;
    p->texture = 7;
    kq_bit_free(p.get());
    EXPECT_EQ(p->pixels, nullptr);
    EXPECT_EQ(p->palette, nullptr);
    EXPECT_EQ(p->texture, 0u);
    EXPECT_EQ(p->buffer_w, 4);
    EXPECT_EQ(p->bpp, 8);
    EXPECT_EQ(shared->refs, 1);
    kq_bit_free(p.get());
    EXPECT_EQ(shared->refs, 1);
    kq_pal_free(shared);
    kq_bit_free(nullptr);
}

// Under the memory manager the blocks carry their names only while the
// display's debug switch is on.
class BitmapNamesTest : public TrackedBitmapTest {
protected:
    // A block without a name yields a null pointer, which std::string must not be built from.
    static std::string name_of(void* block) {
        const char* name = kq_mem_get_name(block);
        return name ? name : "(none)";
    }
};

TEST_F(BitmapNamesTest, DisplayBlocksAreNamedUnderTheDebugSwitch) {
    for (int debug : {0, 1}) {
        SCOPED_TRACE(debug);
        // The switch is set before anything is allocated, so every block in the round is made
        // under it.
        set_display_debug(debug);
        auto named = [debug](const char* name) { return std::string(debug ? name : "(none)"); };
        {
            Picture p(4, 4, 8);
            EXPECT_EQ(name_of(p->pixels), named("KQ_DSP bit_alloc bitmap buffer"));
            // After conversion pixels carries the conversion's name, not that of the first
            // allocation, so it is read again through the record.
            ASSERT_EQ(kq_bit_convert(p.get(), 24), 1);
            EXPECT_EQ(name_of(p->pixels), named("Bitmap 8->24 BPP Conversion"));
        }
        {
            Picture p(5, 3, 4);
            ASSERT_EQ(kq_bit_convert(p.get(), 24), 1);
            EXPECT_EQ(name_of(p->pixels), named("Bitmap 4->27 BPP Conversion"));
        }
        KQ_PALETTE* palette = kq_pal_alloc(nullptr);
        EXPECT_EQ(name_of(palette), named("KQ_DSP pal_alloc mypalette buffer"));
        kq_pal_free(palette);

    }
}

}  // namespace
