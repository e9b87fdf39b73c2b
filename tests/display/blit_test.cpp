/*
 * Checks the software copy routines and the two dispatchers above them by comparing pixels with
 * separately computed expectations. A table of cases pairs sizes, rectangles and flags with a
 * mapping from destination to source pixels, and run_case plays a case through one routine and
 * reads both pictures back. Beside that stand a random sweep for stray writes, tests of
 * conversion, refusals and the line buffer, and a comparison with ImageMagick. The tests change
 * display globals such as the pixel format, so the fixture sets 5-6-5 again before each one.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "display/bitmap.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/bitmaps.h"
#include "support/scratch.h"

extern char** environ;

namespace {

using Source = std::optional<std::pair<int, int>>;
using Mapping = std::function<Source(int x, int y)>;

// An empty rectangle reaches the routine as a null pointer. The mapping uses coordinates of the
// whole destination buffer, not of dst_rect, so a case with a rectangle at x = -10 has to add
// those 10 itself.
struct BlitCase {
    const char* name;
    int src_w, src_h;
    int dst_w, dst_h;
    std::optional<KQ_RECT> dst_rect;
    std::optional<KQ_RECT> src_rect;
    uint8_t flags;
    Mapping source_of;  // the source pixel that lands at (x, y); nullopt: untouched
};

Source none(int, int) {
    return std::nullopt;
}

// Where a stretch puts each destination pixel, by the walks as the design
// gives them: for each source pixel the accumulator drops by 1.0, and while it
// is negative the pixel is written and the step added back.
std::vector<int> walk_positions(int sw, int dw) {
    // 16.16 fixed point, rounded down: 4 onto 8 gives 0x8000, half a source pixel per destination
    // pixel, and 8 onto 4 gives 0x20000.
    const int64_t step = (int64_t(sw) << 16) / dw;
    std::vector<int> from;
    int64_t acc = 0;
    // For 8 onto 4, k = 0 takes acc to -0x10000, is written once and leaves 0x10000; k = 1 only
    // brings it back to 0 and is dropped, so the result is 0, 2, 4, 6. For 3 onto 7 it is 0, 0, 0,
    // 1, 1, 2, 2.
    for (int k = 0; k < sw && int(from.size()) < dw; ++k) {
        acc -= 0x10000;
        // Both size tests are needed because the step is rounded down. For 3 onto 7 the step is
        // 28086 and acc is still -6 after the seventh write, which would add an eighth entry.
        while (acc < 0 && int(from.size()) < dw) {
            from.push_back(k);
            acc += step;
        }
    }
    return from;
}

Mapping stretched(int sw, int sh, int dw, int dh) {
    const std::vector<int> cols = walk_positions(sw, dw), rows = walk_positions(sh, dh);
    // The closure copies both tables, since it outlives this call inside the case list. It has no
    // range check, so it fits only destination buffers of dw by dh.
    return [=](int x, int y) -> Source { return std::make_pair(cols[x], rows[y]); };
}

Mapping even_rows(Mapping m) {
    // The row table is still walked over all rows and the odd ones are dropped afterwards, so an
    // even row keeps the source row it would have without the flag.
    return [m](int x, int y) -> Source { return (y & 1) ? std::nullopt : m(x, y); };
}

const std::vector<BlitCase>& blit_cases() {
    static const std::vector<BlitCase> cases = {
        {"4x4 stretched onto 8x8", 4, 4, 8, 8, {}, {}, KQ_BIT_STRETCH, stretched(4, 4, 8, 8)},
        {"4-wide row onto 3", 4, 1, 3, 1, {}, {}, KQ_BIT_STRETCH,
         [](int x, int) -> Source { return std::make_pair(x, 0); }},
        {"8x8 onto 4x4", 8, 8, 4, 4, {}, {}, KQ_BIT_STRETCH,
         [](int x, int y) -> Source { return std::make_pair(2 * x, 2 * y); }},
        {"3x5 onto 7x4", 3, 5, 7, 4, {}, {}, KQ_BIT_STRETCH, stretched(3, 5, 7, 4)},
        {"stretch cut on the left keeps the right half", 40, 1, 20, 1, rect(-10, 0, 20, 1), {}, KQ_BIT_STRETCH,
         [](int x, int) -> Source { return x < 10 ? Source(std::make_pair(20 + 2 * x, 0)) : std::nullopt; }},
        {"100x50 centred into 320x200", 100, 50, 320, 200, {}, {}, KQ_BIT_CENTRE,
         [](int x, int y) -> Source {
             if (x < 110 || x >= 210 || y < 75 || y >= 125) return std::nullopt;
             return std::make_pair(x - 110, y - 75);
         }},
        {"plain copy cut at the top left", 4, 4, 4, 4, rect(-1, -2, 4, 4), {}, 0,
         [](int x, int y) -> Source { return x < 3 && y < 2 ? Source(std::make_pair(x + 1, y + 2)) : std::nullopt; }},
        {"plain copy of a source rectangle", 6, 6, 5, 5, rect(1, 1, 3, 3), rect(2, 3, 3, 2), 0,
         [](int x, int y) -> Source {
             // Unscaled, so the smaller size wins: 3 columns, but 2 rows although the destination
             // rectangle has 3. The corner (1, 1) takes source (2, 3).
             return x >= 1 && x < 4 && y >= 1 && y < 3 ? Source(std::make_pair(x + 1, y + 2)) : std::nullopt;
         }},
        {"10x10 doubled into 20x20", 10, 10, 20, 20, {}, {}, KQ_BIT_DOUBLE,
         [](int x, int y) -> Source { return std::make_pair(x / 2, y / 2); }},
        {"doubled with alternate rows", 10, 10, 20, 20, {}, {}, KQ_BIT_DOUBLE | KQ_BIT_ALTERNATE,
         even_rows([](int x, int y) -> Source { return std::make_pair(x / 2, y / 2); })},
        {"doubled cut by 3 on the left drops one source column", 10, 10, 20, 20, rect(-3, 0, 20, 20), {},
         KQ_BIT_DOUBLE,
         [](int x, int y) -> Source { return x < 16 ? Source(std::make_pair(1 + x / 2, y / 2)) : std::nullopt; }},
        {"doubled and centred", 3, 3, 10, 10, {}, {}, KQ_BIT_DOUBLE | KQ_BIT_CENTRE,
         [](int x, int y) -> Source {
             // Doubling comes before centring: 3 becomes 6, and (10 - 6) / 2 leaves a border of 2.
             if (x < 2 || x >= 8 || y < 2 || y >= 8) return std::nullopt;
             return std::make_pair((x - 2) / 2, (y - 2) / 2);
         }},
        {"stretch with alternate rows, enlarging", 4, 4, 8, 8, {}, {}, KQ_BIT_STRETCH | KQ_BIT_ALTERNATE,
         even_rows(stretched(4, 4, 8, 8))},
        {"stretch with alternate rows, shrinking", 8, 8, 4, 4, {}, {}, KQ_BIT_STRETCH | KQ_BIT_ALTERNATE,
         even_rows(stretched(8, 8, 4, 4))},
        // Source row 1 first lands on row 3, which the flag leaves; row 4
        // must still get it.
        {"stretch with alternate rows, 3 onto 7", 3, 3, 7, 7, {}, {}, KQ_BIT_STRETCH | KQ_BIT_ALTERNATE,
         even_rows(stretched(3, 3, 7, 7))},
        {"destination at x = buffer_w", 4, 4, 8, 8, rect(8, 0, 4, 4), {}, 0, none},
        {"centring pushes the copy out of the buffer", 10, 10, 320, 10, rect(300, 0, 100, 10), {}, KQ_BIT_CENTRE,
         none},
        {"uniform steps stop at the last source column", 10, 40, 40, 40, {}, {}, KQ_BIT_STRETCH | KQ_BIT_UNIFORM,
         [](int x, int y) -> Source { return x < 10 ? Source(std::make_pair(x, y)) : std::nullopt; }},
        {"stretch clipped to no source column", 1, 1, 10, 1, rect(-99, 0, 100, 1), {}, KQ_BIT_STRETCH, none},
        {"source rectangle leaving the source", 4, 4, 8, 8, {}, rect(2, 0, 4, 4), 0, none},
        {"negative source rectangle", 4, 4, 8, 8, {}, rect(-1, 0, 2, 2), KQ_BIT_STRETCH, none},
    };
    return cases;
}

struct Member {
    int bpp;
    bool transparent;
    KQ_BIT_COPY_PROC copy;
};

const Member kMembers[] = {
    {8, false, kq_bit_copy_soft_8},   {8, true, kq_bit_copy_transp_soft_8},
    {16, false, kq_bit_copy_soft_16}, {16, true, kq_bit_copy_transp_soft_16},
    {24, false, kq_bit_copy_soft_24}, {24, true, kq_bit_copy_transp_soft_24},
    {32, false, kq_bit_copy_soft_32}, {32, true, kq_bit_copy_transp_soft_32},
};

// Bytes in memory order, as pixel_at returns them, so the 16-bit key goes low byte first: 0xF81F
// would be 1F F8. The key is read from the display format, which has to be set before this is
// called.
std::vector<uint8_t> transparent_colour(int bpp) {
    const uint16_t key = uint16_t(kq_dsp_pixel_format.key);
    switch (bpp) {
    case 8: return {0};
    case 16: return {uint8_t(key), uint8_t(key >> 8)};
    case 24: return {255, 0, 255};
    default: return {255, 0, 255, 0x80};
    }
}

// Some source pixels carry the depth's transparent colour.
bool is_hole(int x, int y) {
    // Row 0 has holes at x = 0, 5, 10 and row 1 at x = 3, 8, so they do not line up in columns.
    // (0, 0) is a hole, which gives even a 1x1 source one.
    return (x + 2 * y) % 5 == 0;
}

class BlitTest : public BitmapTest {
protected:
    void SetUp() override {
        BitmapTest::SetUp();
        kq_dsp_set_pixel_format(0xF800, 0x07E0, 0x001F);
    }
};

std::string describe(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X", v);
        s += b;
    }
    return s;
}

// Runs one case through one member and lists the pixels that differ from
// the mapping.
std::vector<std::string> run_case(const BlitCase& c, const Member& m) {
    // Both pictures have the routine's own depth, so no conversion takes part.
    Picture src(c.src_w, c.src_h, m.bpp), dst(c.dst_w, c.dst_h, m.bpp);
    tag_pixels(src.get());
    const std::vector<uint8_t> hole = transparent_colour(m.bpp);
    // Holes go in after the tagging, which would otherwise paint over them.
    if (m.transparent)
        for (int y = 0; y < c.src_h; ++y)
            for (int x = 0; x < c.src_w; ++x)
                if (is_hole(x, y)) set_pixel(src.get(), x, y, hole);
    const std::vector<uint8_t> marker = tag_pixel(m.bpp, 0xEE);
    fill_pixels(dst.get(), marker);
    // At 24 and 32 bits the transparent routines are expected to copy the hole colour like other
    // pixels; only at 8 and 16 bits do holes leave the destination alone.
    const bool skips_holes = m.transparent && m.bpp <= 16;

    m.copy(dst.get(), src.get(), c.dst_rect ? &*c.dst_rect : nullptr, c.src_rect ? &*c.src_rect : nullptr, c.flags);

    std::vector<std::string> wrong;
    EXPECT_EQ(dst->bpp, m.bpp);
    for (int y = 0; y < c.dst_h; ++y)
        for (int x = 0; x < c.dst_w; ++x) {
            const Source from = c.source_of(x, y);
            std::vector<uint8_t> want = marker;
            if (from) {
                const std::vector<uint8_t> pixel = pixel_at(src.get(), from->first, from->second);
                // Compares the value instead of asking is_hole, so a tagged pixel that happens to
                // equal the transparent colour counts as skipped too.
                if (!(skips_holes && pixel == hole)) want = pixel;
            }
            const std::vector<uint8_t> got = pixel_at(dst.get(), x, y);
            // Mismatches after the eighth are dropped to keep the log short, so the size of the
            // list is not a count of wrong pixels.
            if (got != want && wrong.size() < 8)
                wrong.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + ") " + describe(got) +
                                " want " + describe(want));
        }
    return wrong;
}

TEST_F(BlitTest, EveryCaseAtEveryDepthOpaqueAndTransparent) {
    for (const BlitCase& c : blit_cases())
        for (const Member& m : kMembers) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(m.bpp) + (m.transparent ? " transparent" : ""));
            EXPECT_EQ(run_case(c, m), std::vector<std::string>{});
        }
}

TEST_F(BlitTest, AnAllZeroSourceLeavesTheDestinationWhateverTheFlags) {
    // The source is never written, so the test counts on a new Picture being zeroed; index 0 is
    // the transparent one at 8 bits.
    Picture src(7, 5, 8), dst(20, 12, 8);
    tag_pixels(dst.get());
    const std::vector<uint8_t> before = all_bytes(dst.get());
    // An int counter, since a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int flags = 0; flags < 0x100; ++flags) {
        kq_bit_copy_transp_soft_8(dst.get(), src.get(), nullptr, nullptr, uint8_t(flags));
        const KQ_RECT d = rect(3, 2, 14, 9);
        kq_bit_copy_transp_soft_8(dst.get(), src.get(), &d, nullptr, uint8_t(flags));
    }
    EXPECT_EQ(all_bytes(dst.get()), before);
}

// Rectangles partly outside, negative, empty and oversized, under every
// flag combination, on pixel arrays of exactly their size: nothing outside
// the destination rectangle's part of the buffer changes, the source never
// does, and the sanitizers see no access out of bounds.
TEST_F(BlitTest, GuardSweepWritesOnlyInsideTheClippedRectangle) {
    // A constant seed, so a failing round comes up again when the same build is rerun.
    std::mt19937 rng(20240611);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto random_rect = [&](int bw, int bh) {
        // Three of the six values fall to the default, so half of the rectangles are of the widest
        // kind, whose sizes may be zero or negative.
        switch (pick(0, 5)) {
        case 0: return rect(pick(-bw, bw), pick(-bh, bh), pick(-2, 2), pick(-2, 2));  // tiny or empty
        case 1: return rect(pick(-3 * bw, -1), pick(-3 * bh, -1), pick(1, 5 * bw), pick(1, 5 * bh));
        case 2: return rect(pick(0, bw - 1), pick(0, bh - 1), pick(1, bw), pick(1, bh));
        default: return rect(pick(-bw, 2 * bw), pick(-bh, 2 * bh), pick(-bw, 3 * bw), pick(-bh, 3 * bh));
        }
    };
    int copies = 0, changed = 0;
    for (const Member& m : kMembers)
        for (int flags = 0; flags < 0x20; ++flags)
            for (int round = 0; round < 24; ++round) {
                const int sw = pick(1, 24), sh = pick(1, 24), bw = pick(1, 40), bh = pick(1, 40);
                Picture src(sw, sh, m.bpp), dst(bw, bh, m.bpp);
                tag_pixels(src.get());
                fill_pixels(dst.get(), tag_pixel(m.bpp, 0xEE));
                const std::vector<uint8_t> src_before = all_bytes(src.get()), dst_before = all_bytes(dst.get());
                std::optional<KQ_RECT> d, s;
                if (pick(0, 4)) d = random_rect(bw, bh);
                // A third of the rounds pass no source rectangle. Of the others, two thirds lie
                // inside the source, because one that reaches outside copies nothing and tests
                // little.
                if (pick(0, 2)) {
                    if (pick(0, 2)) {
                        const int x = pick(0, sw - 1), y = pick(0, sh - 1);
                        s = rect(x, y, pick(1, sw - x), pick(1, sh - y));
                    } else {
                        s = random_rect(sw, sh);
                    }
                }
                m.copy(dst.get(), src.get(), d ? &*d : nullptr, s ? &*s : nullptr, uint8_t(flags));
                ++copies;

                const KQ_RECT area = d.value_or(rect(0, 0, bw, bh));
                // A source rectangle that is empty or leaves the source on any side is refused
                // whole, not clipped, so then no destination pixel may change.
                const bool source_inside = !s || (s->x >= 0 && s->y >= 0 && s->w > 0 && s->h > 0 &&
                                                  s->x + s->w <= sw && s->y + s->h <= sh);
                ASSERT_EQ(all_bytes(src.get()), src_before);
                const std::vector<uint8_t> after = all_bytes(dst.get());
                // 8 routines, 32 flag values and 24 rounds make 6144 copies, so more than 1536 of
                // them have to change something.
                if (after != dst_before) ++changed;
                const int n = pixel_bytes(m.bpp);
                for (int y = 0; y < bh; ++y)
                    for (int x = 0; x < bw; ++x) {
                        // This is the widest area a copy may touch, not what it must fill, so
                        // pixels inside go unchecked. With a zero or negative width no x meets
                        // both bounds, and the whole buffer must be unchanged.
                        const bool in_area = source_inside && x >= area.x && x < area.x + area.w && y >= area.y &&
                                             y < area.y + area.h;
                        if (in_area) continue;
                        // Rows follow one another without padding: at 24 bits in a buffer 10 wide,
                        // (3, 2) starts at byte 23 * 3 = 69.
                        const size_t at = (size_t(y) * bw + x) * n;
                        ASSERT_TRUE(std::equal(after.begin() + at, after.begin() + at + n, dst_before.begin() + at))
                            << "pixel (" << x << ", " << y << ") of " << bw << "x" << bh << " at " << m.bpp
                            << " bits, flags " << flags << ", destination "
                            << (d ? std::to_string(d->x) + "," + std::to_string(d->y) + "," +
                                        std::to_string(d->w) + "," + std::to_string(d->h)
                                  : "whole");
                    }
            }
    // The sweep has to have copied something to mean anything.
    EXPECT_GT(changed, copies / 4);
}

TEST_F(BlitTest, TwoEightBitOperandsKeepTheirDepthThroughTheWiderMembers) {
    for (KQ_BIT_COPY_PROC copy :
         {kq_bit_copy_soft_16, kq_bit_copy_transp_soft_16, kq_bit_copy_soft_32, kq_bit_copy_transp_soft_32}) {
        // With 8 bits on both sides the wider routines must not convert, although they do convert
        // an 8-bit source for a destination of their own depth.
        Picture src(4, 4, 8), dst(8, 8, 8);
        tag_pixels(src.get());
        copy(dst.get(), src.get(), nullptr, nullptr, KQ_BIT_DOUBLE);
        EXPECT_EQ(src->bpp, 8);
        EXPECT_EQ(dst->bpp, 8);
        EXPECT_EQ(pixel_at(dst.get(), 7, 7), pixel_at(src.get(), 3, 3));
    }
}

TEST_F(BlitTest, AnEightBitSourceBecomesTheDestinationsDepthAndDropsItsPalette) {
    KQ_PALETTE* shared = kq_pal_alloc(nullptr);
    shared->rgb[5][0] = 255;  // red
    shared->rgb[6][2] = 255;  // blue
    struct Case {
        KQ_BIT_COPY_PROC copy;
        int bpp;
        std::vector<uint8_t> red;
    };
    // Pure red is 0xF800 in 5-6-5, stored low byte first; at 32 bits the conversion adds an alpha
    // of 255.
    const Case cases[] = {
        {kq_bit_copy_soft_16, 16, {0x00, 0xF8}},
        {kq_bit_copy_soft_32, 32, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        Picture src(2, 1, 8), dst(2, 1, c.bpp);
        src->pixels[0] = 5;
        src->pixels[1] = 6;
        src->palette = shared;
        // Counts the picture's hold on top of the test's own. The conversion gives the picture's
        // hold up, which brings refs back to 1 and leaves the palette usable for the second case.
        shared->refs++;
        c.copy(dst.get(), src.get(), nullptr, nullptr, 0);
        // The source itself is converted in place, so the caller's picture has a new depth and no
        // palette afterwards.
        EXPECT_EQ(src->bpp, c.bpp);
        EXPECT_EQ(src->palette, nullptr);
        EXPECT_EQ(shared->refs, 1);
        EXPECT_EQ(pixel_at(dst.get(), 0, 0), c.red);
    }
    kq_pal_free(shared);
}

TEST_F(BlitTest, TheTransparentSixteenBitMemberSkipsTheKeyOfEightBitSources) {
    Picture src(3, 1, 8), dst(3, 1, 16);
    KQ_PALETTE* palette = kq_pal_alloc(nullptr);
    palette->rgb[1][1] = 255;  // green
    // No refs++ here: the picture takes over the only reference and the conversion gives it up, so
    // the test does not free the palette.
    src->palette = palette;
    src->pixels[0] = 1;
    src->pixels[1] = 0;  // the transparent index becomes the key
    src->pixels[2] = 1;
    fill_pixels(dst.get(), {0x34, 0x12});
    kq_bit_copy_transp_soft_16(dst.get(), src.get(), nullptr, nullptr, 0);
    EXPECT_EQ(src->bpp, 16);
    EXPECT_EQ(pixel_at(dst.get(), 0, 0), (std::vector<uint8_t>{0xE0, 0x07}));
    EXPECT_EQ(pixel_at(dst.get(), 1, 0), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(pixel_at(dst.get(), 2, 0), (std::vector<uint8_t>{0xE0, 0x07}));
}

TEST_F(BlitTest, ARefusedConversionCopiesNothing) {
    {
        Picture src(4, 2, 4), dst(4, 2, 16);  // a 4-bit source cannot become 16-bit
        plat_headless_reset();                // kq_bit_alloc's word on depth 4
        src->pixels[0] = 0x12;
        kq_bit_copy_soft_16(dst.get(), src.get(), nullptr, nullptr, 0);
        EXPECT_EQ(src->bpp, 4);
        EXPECT_EQ(all_bytes(dst.get()), std::vector<uint8_t>(16, 0));
    }
    {
        Picture src(2, 2, 8), dst(2, 2, 32);
        src->pixels[0] = 9;
        // Armed after both pictures exist, so that the failure meets the conversion buffer and not
        // the setup.
        plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
        kq_bit_copy_soft_32(dst.get(), src.get(), nullptr, nullptr, 0);
        EXPECT_EQ(src->bpp, 8);
        EXPECT_EQ(all_bytes(dst.get()), std::vector<uint8_t>(16, 0));
    }
    {
        // The change is global and lasts to the end of this test; SetUp puts the 5-6-5 layout back
        // for the next one.
        kq_dsp_pixel_format = {};  // no 16-bit layout: nothing to pack into
        Picture src(2, 2, 24), dst(2, 2, 16);
        fill_pixels(src.get(), {1, 2, 3});
        kq_bit_copy_soft_16(dst.get(), src.get(), nullptr, nullptr, 0);
        EXPECT_EQ(src->bpp, 24);
        EXPECT_EQ(all_bytes(dst.get()), std::vector<uint8_t>(8, 0));
    }
    // Two messages for three refusals: the copy without a 16-bit layout stays silent.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{
                               "4->8, 16 BPP conversion parameter in function kq_bit_convert isn't supported yet.",
                               "Not enough memory to allocate the bitmap conversion buffer."}));
}

TEST_F(BlitTest, MixedDepthsWithoutConversionCopyNothing) {
    Picture src8(4, 4, 8), dst24(4, 4, 24), src24(4, 4, 24), dst8(4, 4, 8);
    tag_pixels(src8.get());
    tag_pixels(src24.get());
    // The 8-bit and 24-bit routines are expected to draw nothing when the depths differ, whichever
    // side is wider, and with a stretch as well.
    kq_bit_copy_soft_8(dst24.get(), src8.get(), nullptr, nullptr, 0);
    kq_bit_copy_soft_24(dst8.get(), src24.get(), nullptr, nullptr, 0);
    kq_bit_copy_transp_soft_24(dst8.get(), src24.get(), nullptr, nullptr, KQ_BIT_STRETCH);
    EXPECT_EQ(all_bytes(dst24.get()), std::vector<uint8_t>(48, 0));
    EXPECT_EQ(all_bytes(dst8.get()), std::vector<uint8_t>(16, 0));
}

TEST_F(BlitTest, TheLineBufferGrowsForALongTransparentRowOrTheCopyIsSkipped) {
    ASSERT_EQ(kq_bit_line_buffer_init(), 1);
    EXPECT_EQ(kq_bit_line_buffer_capacity(), KQ_BIT_LINE_BUFFER_START);
    Picture src(600, 2, 24), dst(1200, 4, 24);
    tag_pixels(src.get());

    // Fails one allocation only, so the first copy is skipped whole and the same call below goes
    // through.
    plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
    kq_bit_copy_transp_soft_24(dst.get(), src.get(), nullptr, nullptr, KQ_BIT_STRETCH);
    EXPECT_EQ(kq_bit_line_buffer_capacity(), KQ_BIT_LINE_BUFFER_START);
    EXPECT_EQ(all_bytes(dst.get()), std::vector<uint8_t>(size_t(1200) * 4 * 3, 0));

    kq_bit_copy_transp_soft_24(dst.get(), src.get(), nullptr, nullptr, KQ_BIT_STRETCH);
    // One destination row, 1200 pixels of 3 bytes, and not the 1800 bytes of a source row.
    EXPECT_EQ(kq_bit_line_buffer_capacity(), 3600u);
    EXPECT_EQ(pixel_at(dst.get(), 1199, 3), pixel_at(src.get(), 599, 1));
    EXPECT_EQ(pixel_at(dst.get(), 1198, 2), pixel_at(src.get(), 599, 1));
    // The failed growth shows no message box, unlike a failed conversion.
    EXPECT_TRUE(box_texts().empty());
}

// The copy entry points before and after a mode set.
KQ_BIT_COPY_PROC g_called = nullptr;
// Notes that it ran and draws nothing, so pixels that change must come from a software routine.
// Its twin below differs only in the address recorded, which tells the two slots apart.
void fake_render(KQ_BITMAP*, KQ_BITMAP*, const KQ_RECT*, const KQ_RECT*, uint8_t) {
    g_called = fake_render;
}
void fake_render_transp(KQ_BITMAP*, KQ_BITMAP*, const KQ_RECT*, const KQ_RECT*, uint8_t) {
    g_called = fake_render_transp;
}

TEST_F(BlitTest, BeforeAModeSetTheDispatchersPickBySourceDepth) {
    Picture src4(4, 4, 4), src16(2, 2, 16), dst8(4, 4, 8), dst16(4, 4, 16);
    plat_headless_reset();  // kq_bit_alloc complained about depth 4
    src4->pixels[0] = 0x11;
    kq_bit_copy(dst8.get(), src4.get(), nullptr, nullptr, 0);
    kq_bit_copy_transp(dst8.get(), src4.get(), nullptr, nullptr, 0);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Unknown bitmap type in kq_bit_copy_soft_bitmap ()",
                                                     "Unknown bitmap type in kq_bit_copy_transp_soft_bitmap ()"}));
    EXPECT_EQ(all_bytes(dst8.get()), std::vector<uint8_t>(16, 0));
    EXPECT_TRUE(boxes_plain());

    fill_pixels(src16.get(), {0x21, 0x43});
    // Unlike depth 4, a 16-bit source finds its routine and the flags are passed through: (3, 3)
    // comes from (1, 1).
    kq_bit_copy(dst16.get(), src16.get(), nullptr, nullptr, KQ_BIT_DOUBLE);
    EXPECT_EQ(pixel_at(dst16.get(), 3, 3), (std::vector<uint8_t>{0x21, 0x43}));
}

TEST_F(BlitTest, AfterAModeSetTheRendererPairRunsUnlessSoftwareIsAsked) {
    Picture src(2, 2, 8), dst(4, 4, 8);
    tag_pixels(src.get());
    // The software pair goes into the blit slots and the recording pair into the render slots, so
    // g_called and the pixels together show which path ran.
    kq_dsp_routines.blit = kq_bit_copy_soft_8;
    kq_dsp_routines.blit_transp = kq_bit_copy_transp_soft_8;
    kq_dsp_routines.render = fake_render;
    kq_dsp_routines.render_transp = fake_render_transp;
    kq_dsp_mode_set = 1;
    kq_bit_copy(dst.get(), src.get(), nullptr, nullptr, KQ_BIT_DOUBLE);
    EXPECT_EQ(g_called, fake_render);
    kq_bit_copy_transp(dst.get(), src.get(), nullptr, nullptr, 0);
    EXPECT_EQ(g_called, fake_render_transp);
    // Still zero: the renderer ran instead of the software copy, not in addition to it.
    EXPECT_EQ(all_bytes(dst.get()), std::vector<uint8_t>(16, 0));

    // The last fake is still recorded here and has to be cleared before checking that none runs.
    g_called = nullptr;
    kq_bit_copy(dst.get(), src.get(), nullptr, nullptr, KQ_BIT_DOUBLE | KQ_BIT_SOFTWARE);
    kq_bit_copy_transp(dst.get(), src.get(), nullptr, nullptr, KQ_BIT_SOFTWARE);
    EXPECT_EQ(g_called, nullptr);
    EXPECT_EQ(pixel_at(dst.get(), 3, 3), pixel_at(src.get(), 1, 1));

    // The display's own choice: the 8-bit pair in both slots.
    kq_dsp_routines.render = kq_bit_copy_soft_8;
    // A fresh picture, since dst already holds the doubled pixels and would pass without a copy.
    Picture fresh(4, 4, 8);
    kq_bit_copy(fresh.get(), src.get(), nullptr, nullptr, KQ_BIT_DOUBLE);
    EXPECT_EQ(pixel_at(fresh.get(), 3, 3), pixel_at(src.get(), 1, 1));
}

// ImageMagick's point sampling at 200% is pixel replication, which both a
// 2x stretch and a doubled copy must reproduce exactly.
int run_program(std::vector<std::string> args) {
    // The pointers lead into args, taken by value so that the strings are writable and live until
    // the spawn returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // Searches PATH and returns an error number instead of setting errno. A program that cannot be
    // run may also show up as a child exiting with 127, so the caller has to test for exactly 0.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // Exit codes run from 0 to 255, so -1 can stand for a failed start, a failed wait or death by
    // signal without colliding.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BlitTest, StretchAndDoubleMatchImageMagicksTwofoldSample) {
    ScratchDir scratch;
    constexpr int w = 37, h = 23;  // odd sizes, so no row or column pairs up by luck
    Picture picture(w, h, 8);
    // Grey levels run from 1 to 251, so no source pixel looks like an undrawn zero, and the x * y
    // term makes rows differ by more than a constant.
    std::vector<uint8_t> grey(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey[size_t(y) * w + x] = uint8_t((x * 7 + y * 29 + x * y) % 251 + 1);
    std::memcpy(picture->pixels, grey.data(), grey.size());
    write_pgm("picture.pgm", w, h, grey);
    ASSERT_EQ(run_program({"convert", "picture.pgm", "-sample", "200%", "sampled.pgm"}), 0)
        << "ImageMagick's convert must be on PATH (scripts/setup-debian.sh installs it)";
    int sw = 0, sh = 0;
    std::vector<uint8_t> sampled;
    ASSERT_TRUE(read_pgm("sampled.pgm", &sw, &sh, &sampled));
    ASSERT_EQ(sw, 2 * w);
    ASSERT_EQ(sh, 2 * h);

    // At exactly twice the size the stretch step is 0x8000, which writes a source pixel twice just
    // as doubling does, so one expected picture serves all three.
    for (uint8_t flags : {uint8_t(KQ_BIT_STRETCH), uint8_t(KQ_BIT_STRETCH | KQ_BIT_SOFTWARE), uint8_t(KQ_BIT_DOUBLE)}) {
        // Passed as an int, because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(flags));
        Picture twice(2 * w, 2 * h, 8);
        kq_bit_copy(twice.get(), picture.get(), nullptr, nullptr, flags);
        EXPECT_EQ(all_bytes(twice.get()), sampled);
    }
}

}  // namespace
