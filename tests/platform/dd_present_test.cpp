// The presenter and the headless read-back: what is visible, how each depth
// becomes XRGB8888, and the letterbox both backends share.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/backend/headless/headless_screen.h"
#include "platform/dd/dd.h"
#include "platform/dd/present.h"
#include "support/dd_device.h"

namespace {

// ASSERT_EQ leaves only this helper, not its caller: a refused mode fails the test but the test
// runs on.
void set_mode(DdDevice& dd, uint32_t w, uint32_t h, uint32_t bpp) {
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), w, h, bpp, 0, 0), DD_OK);
}

TEST(DdPresent, EachDepthBecomesXrgb) {
    struct Case {
        uint32_t bpp;
        int rgb555;
        // Stored low byte first, so {0x1F, 0xF8} is the 16-bit value 0xF81F, full red and full
        // blue.
        std::vector<uint8_t> bytes;  // one pixel as stored
        uint32_t expected;
    };
    // The top bits of a channel are repeated below it, so that full scale reaches 255. 0x8410 in
    // 5-6-5 has red 16, green 32 and blue 16: red and blue give 128 + 4 = 0x84, green gives 128 +
    // 2 = 0x82. 0x4210 in 5-5-5 has 16 in each channel, hence 0x848484.
    const Case cases[] = {
        {16, 0, {0xFF, 0xFF}, 0xFFFFFF},  // white stays white
        {16, 0, {0x1F, 0xF8}, 0xFF00FF},
        {16, 0, {0x21, 0x08}, 0x080408},  // c5 << 3 | c5 >> 2, c6 << 2 | c6 >> 4
        {16, 0, {0xE0, 0x07}, 0x00FF00},
        {16, 0, {0x10, 0x84}, 0x848284},
        {16, 1, {0xFF, 0x7F}, 0xFFFFFF},
        {16, 1, {0x1F, 0x7C}, 0xFF00FF},
        {16, 1, {0x10, 0x42}, 0x848484},
        {24, 0, {0x56, 0x34, 0x12}, 0x123456},
        {32, 0, {0x56, 0x34, 0x12, 0x99}, 0x123456},  // the fourth byte is not colour
    };
    for (const Case& c : cases) {
        // The 16-bit layout is configured before the device opens, so each case needs a device of
        // its own.
        DdDevice dd;
        PLAT_DD_CONFIG config{};
        config.desktop = {1280, 1024, 32, 60, 0};
        config.rgb555 = c.rgb555;
        plat_dd_configure(config);
        ASSERT_NE(dd.open(), nullptr);
        set_mode(dd, 640, 480, c.bpp);
        PLAT_DD_SURFACE* primary = dd.primary(true);
        ASSERT_NE(primary, nullptr);
        // The pixel goes to column 3 of row 2. Rows are stepped by the pitch, which is wider than
        // the visible row. No blit or flip follows, so a direct write to the primary has to show
        // by itself.
        dd_write(primary, [&](uint8_t* p, int32_t pitch) {
            std::memcpy(p + 2 * pitch + 3 * c.bytes.size(), c.bytes.data(), c.bytes.size());
        });
        EXPECT_EQ(plat_headless_frame_pixel(3, 2), c.expected) << c.bpp << " " << std::hex << c.expected;
        // The left neighbour stays black, which would catch a wrong pixel size or offset.
        EXPECT_EQ(plat_headless_frame_pixel(2, 2), 0u);
    }
}

TEST(DdPresent, EightBitsGoThroughThePrimarysPaletteOrTheSystemOne) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    set_mode(dd, 640, 480, 8);
    PLAT_DD_SURFACE* primary = dd.primary(true);
    dd_write(primary, [](uint8_t* p, int32_t) {
        // Columns 0 to 4 hold the indices 0, 1, 100, 253 and 255. The checks below name the
        // column, not the index.
        const uint8_t row[] = {0, 1, 100, 253, 255};
        std::memcpy(p, row, sizeof row);
    });
    // No palette yet: the system's colours, black between.
    EXPECT_EQ(plat_headless_frame_pixel(1, 0), 0x800000u);
    EXPECT_EQ(plat_headless_frame_pixel(2, 0), 0u);
    EXPECT_EQ(plat_headless_frame_pixel(3, 0), 0xFF00FFu);

    PLAT_DD_PALETTEENTRY entries[256];
    // Red equals the index, so a pixel tells which entry it was drawn with: index 100 must come
    // out as 0x642030.
    for (int i = 0; i < 256; ++i) entries[i] = {static_cast<uint8_t>(i), 0x20, 0x30, PC_NOCOLLAPSE};
    // With PC_EXPLICIT, red is not a colour but an index into the system palette, so entry 1 shows
    // the magenta of entry 253.
    entries[1] = {253, 0, 0, PC_EXPLICIT};  // the system's entry 253
    PLAT_DD_PALETTE* palette = nullptr;
    ASSERT_EQ(plat_dd_create_palette(dd.device(), DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette), DD_OK);
    const int before = plat_headless_frame().count;
    ASSERT_EQ(plat_dd_set_palette(primary, palette), DD_OK);
    EXPECT_EQ(plat_headless_frame().count, before + 1);  // a palette change shows at once
    EXPECT_EQ(plat_headless_frame_pixel(0, 0), 0x002030u);
    EXPECT_EQ(plat_headless_frame_pixel(1, 0), 0xFF00FFu);
    EXPECT_EQ(plat_headless_frame_pixel(2, 0), 0x642030u);
    EXPECT_EQ(plat_headless_frame_pixel(4, 0), 0xFF2030u);
    const PLAT_DD_PALETTEENTRY one = {1, 2, 3, PC_NOCOLLAPSE};
    // Changing an entry of an attached palette recolours the picture without a new write to the
    // surface.
    ASSERT_EQ(plat_dd_set_entries(palette, 0, 100, 1, &one), DD_OK);
    EXPECT_EQ(plat_headless_frame_pixel(2, 0), 0x010203u);
    // Gives up the test's own reference; the primary keeps one for as long as the palette is
    // attached.
    plat_dd_release(palette);

    // Without DDPCAPS_ALLOW256 the ends stay the system's black and white.
    PLAT_DD_PALETTE* reserved = nullptr;
    // The entries are the same as before, so the changes in columns 0 and 4 come from the missing
    // flag alone.
    ASSERT_EQ(plat_dd_create_palette(dd.device(), DDPCAPS_8BIT, entries, &reserved), DD_OK);
    ASSERT_EQ(plat_dd_set_palette(primary, reserved), DD_OK);
    EXPECT_EQ(plat_headless_frame_pixel(0, 0), 0u);
    EXPECT_EQ(plat_headless_frame_pixel(4, 0), 0xFFFFFFu);
    plat_dd_release(reserved);
}

TEST(DdPresent, FullScreenShowsTheWholeModeAndFlipShowsTheBackPage) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    set_mode(dd, 640, 480, 32);
    PLAT_DD_SURFACE* primary = dd.primary(true);
    PLAT_DD_SURFACE* back = nullptr;
    ASSERT_EQ(plat_dd_get_attached_surface(primary, DDSCAPS_BACKBUFFER, &back), DD_OK);
    // Marks the last pixel of the back page. If the frame were cut short by even one row or
    // column, the mark would be lost.
    dd_write(back, [](uint8_t* p, int32_t pitch) { std::memset(p + 479 * pitch + 639 * 4, 0x40, 3); });
    const int before = plat_headless_frame().count;
    ASSERT_EQ(plat_dd_flip(primary, nullptr, DDFLIP_WAIT), DD_OK);
    const PLAT_HEADLESS_FRAME& frame = plat_headless_frame();
    EXPECT_EQ(frame.count, before + 1);
    EXPECT_EQ(frame.fullscreen, 1);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(frame.window, dd.window());
    EXPECT_EQ(plat_headless_frame_pixel(639, 479), 0x404040u);
    // plat_dd_get_attached_surface handed out a reference, which is returned here.
    plat_dd_release(back);
}

TEST(DdPresent, WindowedShowsTheClientAreaAndBlackOffTheScreen) {
    // The window hangs over the screen's right edge.
    DdDevice dd({1280, 1024, 32, 60, 0}, 1200, 50, 320, 220);
    ASSERT_NE(dd.open(), nullptr);
    PLAT_DD_SURFACE* primary = dd.primary(false);
    PLAT_DD_CLIPPER* clipper = nullptr;
    ASSERT_EQ(plat_dd_create_clipper(dd.device(), 0, &clipper), DD_OK);
    ASSERT_EQ(plat_dd_clipper_set_hwnd(clipper, 0, dd.window()), DD_OK);
    ASSERT_EQ(plat_dd_set_clipper(primary, clipper), DD_OK);
    plat_dd_release(clipper);
    PLAT_DD_SURFACE* back = dd.offscreen(1280, 1024);
    // The bytes 03 02 01 00 are blue, green, red and the unused byte, so the page is 0x010203
    // throughout.
    dd_write(back, [](uint8_t* p, int32_t pitch) {
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1280; ++x) std::memcpy(p + y * pitch + 4 * x, "\x03\x02\x01\x00", 4);
    });
    PLAT_RECT client{};
    PLAT_POINT origin{0, 0};
    plat_get_client_rect(dd.window(), &client);
    plat_client_to_screen(dd.window(), &origin);
    // The target stops at the screen's edge, 1280, because a rectangle reaching off the surface is
    // refused. The source is narrowed by the same amount, since a blit that changes size is
    // refused too.
    const PLAT_RECT to = {origin.x, origin.y, 1280, origin.y + client.bottom};
    const PLAT_RECT from = {0, 0, 1280 - origin.x, client.bottom};
    ASSERT_EQ(plat_dd_blt(primary, &to, back, &from, DDBLT_WAIT, nullptr), DD_OK);

    const PLAT_HEADLESS_FRAME& frame = plat_headless_frame();
    EXPECT_EQ(frame.fullscreen, 0);
    EXPECT_EQ(frame.x, origin.x);
    EXPECT_EQ(frame.y, origin.y);
    // The frame covers the full client width, though only part of it lies on the screen.
    EXPECT_EQ(frame.width, client.right);
    EXPECT_EQ(frame.height, client.bottom);
    // The client starts at x 1200, so column 79 is screen column 1279, the last one, and column 80
    // is already off the screen and black.
    EXPECT_EQ(plat_headless_frame_pixel(79, 0), 0x010203u);
    EXPECT_EQ(plat_headless_frame_pixel(80, 0), 0u);
    EXPECT_EQ(plat_headless_frame_pixel(0, client.bottom - 1), 0x010203u);
}

TEST(DdPresent, FramesOfOneSizeReuseTheirBuffer) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    set_mode(dd, 320, 240, 8);
    PLAT_DD_SURFACE* primary = dd.primary(true);
    ASSERT_EQ(plat_dd_flip(primary, nullptr, 0), DD_OK);
    // Remembers the buffer's address. Ten more flips at the same size must not move it, so a
    // steady picture costs no new allocation.
    const uint32_t* pixels = plat_headless_frame().pixels.data();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(plat_dd_flip(primary, nullptr, 0), DD_OK);
    EXPECT_EQ(plat_headless_frame().pixels.data(), pixels);
    EXPECT_EQ(plat_headless_frame().pixels.size(), 320u * 240u);
}

TEST(DdPresent, TheSharedShowFillsTheWindowsClientPixels) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    set_mode(dd, 640, 480, 32);
    PLAT_DD_SURFACE* primary = dd.primary(true);
    // The pixel at column 1 of row 1, written as blue, green, red and the unused byte.
    dd_write(primary, [](uint8_t* p, int32_t pitch) { std::memcpy(p + pitch + 4, "\x30\x20\x10\x00", 4); });
    PLAT_DD_VIEW view;
    // The view must be filled by plat_dd_visible before it can be shown, and a result of 0 means
    // there is nothing to show.
    ASSERT_EQ(plat_dd_visible(&view), 1);
    ASSERT_EQ(plat_dd_show_in_window(&view), 1);
    PLAT_WINDOW_PIXELS pixels;
    ASSERT_EQ(plat_window_client_pixels(dd.window(), &pixels), 1);
    // This pitch counts pixels, not bytes, so pitch + 1 is column 1 of row 1.
    EXPECT_EQ(pixels.pixels[pixels.pitch + 1], 0x102030u);
}

TEST(DdPresent, NothingIsVisibleWithoutAPrimary) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    PLAT_DD_VIEW view;
    EXPECT_EQ(plat_dd_visible(&view), 0);
    // Opening the device presents nothing by itself.
    EXPECT_EQ(plat_headless_frame().count, 0);
}

TEST(Letterbox, LargestAspectKeepingFactorCentred) {
    struct Case {
        int32_t w, h, into_w, into_h;
        PLAT_RECT expected;
    };
    // The smaller of the two ratios decides. 640x480 into 1280x1024 allows 2 across and 2.13 down,
    // so 2 is used: 960 rows, and the 64 left over split into 32 above and below. Into 1920x1080
    // the height decides with 2.25: 1440 columns, and 240 on each side. A picture without width
    // gives an empty rectangle.
    const Case cases[] = {
        {640, 480, 1280, 1024, {0, 32, 1280, 992}},
        {320, 240, 1280, 1024, {0, 32, 1280, 992}},
        {800, 600, 1280, 1024, {0, 32, 1280, 992}},
        {320, 200, 1280, 1024, {0, 112, 1280, 912}},
        {640, 480, 1920, 1080, {240, 0, 1680, 1080}},
        {1280, 1024, 1280, 1024, {0, 0, 1280, 1024}},
        {0, 480, 1280, 1024, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PLAT_RECT r;
        plat_letterbox(c.w, c.h, c.into_w, c.into_h, &r);
        EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h << " into " << c.into_w << "x" << c.into_h;
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(Letterbox, ScalingRepeatsEachPixelAndBlacksTheBars) {
    const uint32_t picture[] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    // Filled with a value that is in neither the picture nor the bars, so a pixel the scaler
    // skipped would stand out.
    std::vector<uint32_t> screen(6 * 6, 0xDEAD);
    plat_letterbox_scale(picture, 3, 2, 3, screen.data(), 6, 6, 6);
    // The factor is 2: 3x2 becomes 6x4, which leaves one black row above and one below.
    const std::vector<uint32_t> expected = {
        0, 0, 0, 0, 0, 0,  //
        1, 1, 2, 2, 3, 3,  //
        1, 1, 2, 2, 3, 3,  //
        4, 4, 5, 5, 6, 6,  //
        4, 4, 5, 5, 6, 6,  //
        0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(screen, expected);
}

}  // namespace
