/*
 * Checks palettes from loading to display: reading them from files or the resource archive,
 * counting their references, making them current and fading them. The loading tests run on tracked
 * memory with the string module started, and start the file module themselves once their files are
 * written. The setting tests put fakes into the display's routine slots and compare what arrives
 * there with the current palette and the colour tables. The fade tests work on palettes of their
 * own and follow both the changed colours and the returned count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/io.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/os/os.h"
#include "support/bitmaps.h"
#include "support/io_archive.h"
#include "support/scratch.h"

namespace {

// Palette files and the resource archive need the file module, which needs
// the rest of the foundation.
class PaletteTest : public TrackedBitmapTest {
protected:
    void SetUp() override {
        TrackedBitmapTest::SetUp();
        ASSERT_EQ(kq_str_init(&str_setup), 1);
    }
    // The modules stop in the reverse order of their start. The file module is stopped only if a
    // test started it.
    void TearDown() override {
        if (io_running) kq_io_deinit();
        kq_str_deinit();
        TrackedBitmapTest::TearDown();
    }
    // Called by a test after it has written its files and packed its archive. A failed ASSERT_EQ
    // leaves just this helper, not the test; io_running then stays false and the teardown skips
    // the file module.
    void start_io(const char* archive) {
        io_setup.archive = archive;
        ASSERT_EQ(kq_io_init(&io_setup), 1);
        io_running = true;
    }

    // Makes 768 bytes that climb by 7 and wrap at 256: seed 1 gives 1, 8, 15 and so on. Different
    // small seeds differ at every position, so colours from the wrong file cannot pass.
    static std::string colours(int seed) {
        std::string s(KQ_PAL_FILE_BYTES, '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = char((i * 7 + seed) & 0xFF);
        return s;
    }
    // Takes the colours alone, so the reference count does not affect a comparison.
    static std::string bytes_of(const KQ_PALETTE* p) {
        return std::string(reinterpret_cast<const char*>(p->rgb), KQ_PAL_FILE_BYTES);
    }

    ScratchDir scratch;
    KQ_STR_SETUP str_setup = {0};
    KQ_IO_SETUP io_setup = {0, nullptr, nullptr};
    bool io_running = false;
};

TEST_F(PaletteTest, LoadsTheLastColoursOfAFileOrMember) {
    // With 132 bytes in front, the file is 900 bytes long and the colours start at offset 132. A
    // loader that read from the beginning would return the filler.
    const std::string head(132, 'x');
    write_file("exact.pal", colours(1));
    write_file("long.pal", head + colours(2));
    ASSERT_EQ(pack_archive("RESOURCE.DAT", {{"GFX\\BIG.PAL", "", 0x11, colours(3)},
                                            {"GFX\\LONG.PAL", "", 0x22, head + colours(4)}}),
              0);
    start_io("RESOURCE.DAT");
    struct Case {
        const char* name;
        std::string want;
    };
    // The last case asks in lower case for a member stored in upper case, so archive names must
    // match regardless of case.
    const Case cases[] = {
        {"exact.pal", colours(1)},
        {"long.pal", colours(2)},
        {"GFX\\BIG.PAL", colours(3)},
        {"gfx\\long.pal", colours(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQ_PALETTE* p = kq_pal_load(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->refs, 1);
        EXPECT_EQ(bytes_of(p), c.want);
        kq_pal_free(p);
    }
    // A missing palette is reported by the null result alone, while a short one also raises a box,
    // as the next test shows.
    EXPECT_EQ(kq_pal_load("missing.pal"), nullptr);
    EXPECT_TRUE(box_texts().empty());
}

// A short member must not borrow colours from the member before it.
TEST_F(PaletteTest, AShortFileOrMemberIsRefusedByName) {
    write_file("short.pal", std::string(500, 'a'));
    // The short member has 500 bytes, so going back 768 from its end would reach 268 bytes before
    // its start. The 1000-byte member in front of it is there to be hit by such a read.
    ASSERT_EQ(pack_archive("RESOURCE.DAT", {{"BEFORE.BIN", "", 0x11, std::string(1000, 'b')},
                                            {"SHORT.PAL", "", 0x22, std::string(500, 'c')}}),
              0);
    start_io("RESOURCE.DAT");
    EXPECT_EQ(kq_pal_load("short.pal"), nullptr);
    EXPECT_EQ(kq_pal_load("SHORT.PAL"), nullptr);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Palette file short.pal is shorter than 768 bytes.",
                                                     "Palette file SHORT.PAL is shorter than 768 bytes."}));
    EXPECT_TRUE(boxes_plain());
}

TEST_F(PaletteTest, LoadNamesItsBlockUnderTheDebugSwitchAndLoadAtAlways) {
    write_file("game.pal", colours(5));
    start_io(nullptr);
    set_display_debug(1);
    KQ_PALETTE* p = kq_pal_load("game.pal");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(kq_mem_get_name(p), "(kq_pal_load (game.pal)");
    kq_pal_free(p);
    set_display_debug(0);
    // The debug switch is off by now, yet this variant still names the block, with the caller's
    // file and line as well as the palette.
    p = kq_pal_load_at("start.cpp", 42, "game.pal");
    ASSERT_NE(p, nullptr);
    const std::string name = kq_mem_get_name(p);
    EXPECT_NE(name.find("game.pal"), std::string::npos) << name;
    EXPECT_NE(name.find("start.cpp"), std::string::npos) << name;
    EXPECT_NE(name.find("42"), std::string::npos) << name;
    kq_pal_free(p);
}

// Whichever allocation of a load fails, nothing stays open or allocated.
TEST_F(PaletteTest, ALoadThatRunsOutOfMemoryLeavesNothingBehind) {
    write_file("game.pal", colours(5));
    start_io(nullptr);
    const uint32_t held = kq_mem_get_block_count();
    int refused = 0;
    // Pass k makes the k-th heap allocation fail. Once k exceeds what a load needs, the load
    // succeeds and must deliver the right colours.
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        plat_fail_after(PLAT_FAIL_HEAP_BLOCK, k);
        KQ_PALETTE* p = kq_pal_load("game.pal");
        // Ends the injection before the checks; on a pass that succeeded, the countdown could
        // otherwise hit a later allocation.
        plat_fail_reset();
        if (p) {
            EXPECT_EQ(bytes_of(p), colours(5));
            kq_pal_free(p);
        } else {
            ++refused;
        }
        EXPECT_EQ(kq_mem_get_block_count(), held);
    }
    // Guards the test itself: if no load had been refused, the balanced block counts would prove
    // nothing about failures.
    EXPECT_GT(refused, 0);
}

TEST_F(PaletteTest, ReferencesCountDownToTheFree) {
    KQ_PALETTE source{};
    // The copy takes the colours but not this count: it begins with a single reference of its own.
    source.refs = 9;
    source.rgb[3][1] = 77;
    KQ_PALETTE* copy = kq_pal_alloc(&source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->refs, 1);
    EXPECT_EQ(copy->rgb[3][1], 77);
    KQ_PALETTE* black = kq_pal_alloc(nullptr);
    EXPECT_EQ(bytes_of(black), std::string(KQ_PAL_FILE_BYTES, '\0'));

    const uint32_t held = kq_mem_get_block_count();
    // Stands for a second holder. The first free only lowers the count to 1, so the palette may
    // still be read; the second one releases the block.
    copy->refs = 2;
    kq_pal_free(copy);
    EXPECT_EQ(copy->refs, 1);
    EXPECT_EQ(kq_mem_get_block_count(), held);
    kq_pal_free(copy);
    EXPECT_EQ(kq_mem_get_block_count(), held - 1);
    // A count that is already zero or negative also leads to the release, rather than counting
    // further down and keeping the block for good.
    for (int refs : {0, -3}) {
        KQ_PALETTE* p = kq_pal_alloc(nullptr);
        p->refs = refs;
        kq_pal_free(p);
        // One less than held, because the first copy is gone while the black palette is still
        // allocated.
        EXPECT_EQ(kq_mem_get_block_count(), held - 1);
    }
    kq_pal_free(black);
    kq_pal_free(nullptr);
}

// The slots the display installs at a mode set, seen through fakes.
const KQ_PALETTE* g_set_palette = nullptr;
// The routine slots hold plain function pointers, which cannot carry captured state, so the fakes
// record their calls in globals.
int g_set_palette_calls = 0;
std::vector<int> g_entry;
void fake_set_palette(const KQ_PALETTE* p) {
    g_set_palette = p;
    ++g_set_palette_calls;
}
void fake_set_entry(int32_t i, uint8_t r, uint8_t g, uint8_t b) {
    g_entry = {i, r, g, b};
}

class PaletteSetTest : public BitmapTest {
protected:
    void SetUp() override {
        BitmapTest::SetUp();
        // The recorded values outlive a test, so each test has to begin with them cleared.
        g_set_palette = nullptr;
        g_set_palette_calls = 0;
        g_entry.clear();
    }
};

TEST_F(PaletteSetTest, BeforeAModeSetOnlyTheCurrentPaletteAndTheMarkChange) {
    KQ_PALETTE p{};
    p.rgb[10][0] = 200;
    kq_pal_set(&p);
    EXPECT_EQ(kq_dsp_palette.rgb[10][0], 200);
    EXPECT_EQ(kq_dsp_palette_changed, 1);
    // With no depth-8 routine and no 16-bit depth in force, the colour tables stay untouched.
    EXPECT_EQ(kq_dsp_table_32[10], 0u);
    kq_pal_set_entry(11, 1, 2, 3);
    EXPECT_EQ(kq_dsp_palette.rgb[11][2], 3);
    // A null palette is ignored; it does not blacken the current one.
    kq_pal_set(nullptr);
    EXPECT_EQ(kq_dsp_palette.rgb[10][0], 200);
}

TEST_F(PaletteSetTest, AtDepthEightTheInstalledRoutinesTakeThePalette) {
    kq_dsp_routines.set_palette = fake_set_palette;
    kq_dsp_routines.set_entry = fake_set_entry;
    KQ_PALETTE p{};
    p.rgb[255][2] = 9;
    kq_pal_set(&p);
    // The routine receives the caller's own pointer, and the current palette gets its copy of the
    // colours as well.
    EXPECT_EQ(g_set_palette, &p);
    EXPECT_EQ(kq_dsp_palette.rgb[255][2], 9);
    EXPECT_EQ(kq_dsp_palette_changed, 1);

    kq_dsp_palette_changed = 0;
    kq_pal_set_entry(4, 10, 20, 30);
    EXPECT_EQ(g_entry, (std::vector<int>{4, 10, 20, 30}));
    EXPECT_EQ(kq_dsp_palette.rgb[4][1], 20);
    EXPECT_EQ(kq_dsp_palette_changed, 0);  // one entry leaves the mark alone

    g_entry.clear();
    // 256 is one past the last entry. Indexes outside 0 to 255 are dropped before the routine is
    // called, so the cleared record stays empty.
    for (int index : {256, -1, 1000}) kq_pal_set_entry(index, 1, 1, 1);
    EXPECT_TRUE(g_entry.empty());
    EXPECT_EQ(g_set_palette_calls, 1);
}

TEST_F(PaletteSetTest, AtDepthSixteenTheThreeTablesAreRebuilt) {
    kq_dsp_routines.set_palette = fake_set_palette;
    kq_dsp_routines.set_entry = fake_set_entry;
    kq_dsp_virtual_depth = 16;
    // Both common 16-bit layouts are tried: 5-6-5, and 5-5-5 with its top bit unused.
    for (uint16_t red_mask : {uint16_t(0xF800), uint16_t(0x7C00)}) {
        const bool five_six_five = red_mask == 0xF800;
        kq_dsp_set_pixel_format(red_mask, five_six_five ? 0x07E0 : 0x03E0, 0x001F);
        KQ_PALETTE p{};
        p.rgb[1][0] = 255, p.rgb[1][2] = 255;                   // magenta
        p.rgb[2][0] = 0x12, p.rgb[2][1] = 0x34, p.rgb[2][2] = 0x56;
        kq_pal_set(&p);
        // Full red and blue fill their five bits. In 5-6-5 that is 0xF800 plus 0x001F, or 0xF81F;
        // in 5-5-5 red sits one bit lower, giving 0x7C1F.
        EXPECT_EQ(kq_dsp_table_16[1], five_six_five ? 0xF81F : 0x7C1F);
        EXPECT_EQ(kq_dsp_table_24[2], 0x00123456u);
        EXPECT_EQ(kq_dsp_table_32[2], 0x00123456u);
        EXPECT_EQ(kq_dsp_table_32[0], 0u);
        kq_pal_set_entry(0, 255, 255, 255);
        EXPECT_EQ(kq_dsp_table_16[0], five_six_five ? 0xFFFF : 0x7FFF);
        EXPECT_EQ(kq_dsp_table_24[0], 0x00FFFFFFu);
    }
    // The fakes were installed all along, so this shows that a 16-bit depth goes through the
    // tables and bypasses the palette routines.
    EXPECT_EQ(g_set_palette_calls, 0);
    EXPECT_TRUE(g_entry.empty());
    EXPECT_EQ(kq_dsp_palette_changed, 1);
}

class FadeTest : public BitmapTest {};

TEST_F(FadeTest, StepsTowardAColourOneStepACall) {
    KQ_PALETTE p{};
    p.rgb[10][0] = 200;
    const uint8_t black[3] = {0, 0, 0};
    std::vector<int> values, results;
    for (int i = 0; i < 25; ++i) {
        // The arguments after the palette are the first entry, the number of entries, the target
        // and the step. One entry differs from black, so the result is 1 until it arrives.
        results.push_back(kq_pal_fade_to_colour(&p, 10, 236, black, 10));
        values.push_back(p.rgb[10][0]);
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(results[i], 1) << i;
        // Call 0 takes 200 to 190 and call 19 reaches 0, still returning 1 because it changed
        // something. The first 0 comes one call later.
        EXPECT_EQ(values[i], 190 - 10 * i) << i;
    }
    for (int i = 20; i < 25; ++i) EXPECT_EQ(results[i], 0) << i;

    KQ_PALETTE up{};
    up.rgb[0][2] = 5;
    const uint8_t target[3] = {0, 0, 12};
    // 5 plus a step of 10 would be 15, past the target, so the value stops at 12.
    EXPECT_EQ(kq_pal_fade_to_colour(&up, 0, 1, target, 10), 1);
    EXPECT_EQ(up.rgb[0][2], 12);
}

TEST_F(FadeTest, EachDifferingEntryCountsOnceAndStepZeroStands) {
    KQ_PALETTE p{};
    for (int i = 0; i < 4; ++i) p.rgb[i][0] = p.rgb[i][1] = p.rgb[i][2] = uint8_t(40 * i);
    const uint8_t grey[3] = {40, 40, 40};
    // The entries are grey at 0, 40, 80 and 120, and three of them differ from 40. The result is 3
    // and not 9, since channels are not counted. A step of 0 moves nothing, so a loop waiting for
    // 0 would never end.
    for (int call = 0; call < 3; ++call) EXPECT_EQ(kq_pal_fade_to_colour(&p, 0, 4, grey, 0), 3);
    EXPECT_EQ(p.rgb[3][0], 120);
    const uint8_t white[3] = {255, 255, 255};
    p.rgb[0][0] = 250;
    // 250 plus 250 is 500, which would wrap to 244 in a byte; the value has to stop at 255. The
    // other channels go from 0 to 250.
    EXPECT_EQ(kq_pal_fade_to_colour(&p, 0, 1, white, 250), 1);  // no wrap past 255
    EXPECT_EQ(p.rgb[0][0], 255);
    EXPECT_EQ(p.rgb[0][2], 250);
    EXPECT_EQ(kq_pal_fade_to_colour(nullptr, 0, 1, white, 1), 0);
}

TEST_F(FadeTest, RangesPastTheLastEntryAreClipped) {
    KQ_PALETTE p{};
    KQ_PALETTE target;
    std::memset(&target, 0xFF, sizeof target);
    // 255 entries from 250 would run far past the end, so the range is cut to 250 through 255,
    // which is 6 entries. Entry 249 must stay as it was.
    EXPECT_EQ(kq_pal_fade_to_palette(&p, 250, 255, &target, 255), 6);
    EXPECT_EQ(p.rgb[255][2], 255);
    EXPECT_EQ(p.rgb[249][0], 0);
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_EQ(kq_pal_fade_to_colour(&p, 255, 255, black, 100), 1);
    EXPECT_EQ(p.rgb[255][0], 155);
    // A missing target counts as nothing to do, like the missing palette in the test before.
    EXPECT_EQ(kq_pal_fade_to_palette(&p, 0, 1, nullptr, 1), 0);
}

TEST_F(FadeTest, FadesTowardAnotherPalettePerEntry) {
    KQ_PALETTE p{}, target{};
    target.rgb[1][1] = 25;
    target.rgb[2][0] = 3;
    p.rgb[3][2] = 9;  // down to 0 in one step
    int steps = 0;
    while (kq_pal_fade_to_palette(&p, 1, 3, &target, 10) > 0) ++steps;
    // Entry 1 needs three calls, 10, 20 and 25, while entries 2 and 3 arrive in the first. The
    // fourth call returns 0 and ends the loop uncounted.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(std::memcmp(p.rgb, target.rgb, sizeof p.rgb), 0);
}

}  // namespace
