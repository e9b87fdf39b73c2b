// The per-format surface routines, the virtual buffer's size and place, and
// what a frame puts on the (headless) screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/pixel_format.h"
#include "display/video_display.h"

namespace {

// A 320x200 picture of unique-ish indices: 1 + x + 16 y, wrapped.
void draw_indices(KQ_BITMAP* b) {
    // Neighbours differ by 1 and rows by 16, so a picture shifted by a pixel or a row shows up.
    // The cast wraps: x = 255 in row 0 gives 256, stored as 0. One byte is written per pixel, so
    // the bitmap must be 8 bits deep.
    for (int y = 0; y < b->buffer_h; ++y)
        for (int x = 0; x < b->buffer_w; ++x) b->pixels[y * b->buffer_w + x] = uint8_t(1 + x + 16 * y);
}

TEST_F(VideoDisplay, SurfaceRoutinesWriteExactlyTheBitmapsRectangleAtEachDepth) {
    // Each depth starts from a reset display, as the mode and the palette tables of the previous
    // one would otherwise remain.
    for (uint32_t bpp : {8u, 16u, 24u, 32u}) {
        reset();
        request(640, 480, int16_t(bpp));
        ASSERT_EQ(start(), 1) << bpp;
        KQ_PALETTE palette = ramp();
        // Has to come before the blit, which turns indices into colours through the tables this
        // fills.
        kq_dsp_routines.set_palette(&palette);
        PLAT_DD_SURFACEDESC d{};
        ASSERT_EQ(kq_dsp_surface_lock(kq_dsp_back, &d), 1);
        kq_dsp_surface_routines.fill(&d, 0xEE);
        kq_dsp_surface_unlock(kq_dsp_back, &d);
        // Snapshot of the 0xEE background, against which the pixels outside the rectangle are
        // compared.
        const std::vector<uint8_t> before = plat_dd_surface_bytes(kq_dsp_back);

        KQ_BITMAP b{};
        // 160 and 140 centre the picture in 640x480: (640 - 320) / 2 and (480 - 200) / 2.
        b.x = 160, b.y = 140, b.w = b.buffer_w = 320, b.h = b.buffer_h = 200, b.bpp = 8;
        std::vector<uint8_t> pixels(320 * 200);
        b.pixels = pixels.data();
        draw_indices(&b);
        kq_dsp_blit_bitmap(&b, 0);
        int32_t pitch = 0;
        const std::vector<uint8_t> after = plat_dd_surface_bytes(kq_dsp_back, &pitch);
        const uint32_t n = bpp / 8;
        int wrong = 0;
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                // Rows are pitch bytes apart, which need not equal 640 * n.
                const size_t at = size_t(y) * size_t(pitch) + size_t(x) * n;
                const bool inside = y >= 140 && y < 340 && x >= 160 && x < 480;
                // Pixels outside must keep all n bytes; a routine that writes four bytes per pixel
                // at 24 bits would spill over the right edge and be caught here.
                if (!inside) {
                    wrong += std::memcmp(&after[at], &before[at], n) != 0;
                    continue;
                }
                const int i = pixels[size_t(y - 140) * 320 + size_t(x - 160)];
                // Starts at 0 because memcpy fills only n bytes; the comparison relies on a
                // little-endian host. At 8 bits the index itself is stored, and at 32 bits index
                // 33 is (33, 222, 16), or 0x21DE10.
                uint32_t got = 0;
                std::memcpy(&got, &after[at], n);
                // 24 and 32 bits are B, G, R (and 0).
                const uint32_t want = bpp == 8    ? uint32_t(i)
                                      : bpp == 16 ? kq_dsp_pack_rgb(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2))
                                                  : ramp_xrgb(i);
                wrong += got != want;
            }
        EXPECT_EQ(wrong, 0) << bpp;
        EXPECT_EQ(plat_dd_guard_intact(kq_dsp_back), 1) << bpp;
    }
}

TEST_F(VideoDisplay, PaletteTablesHoldTheSurfacesValues) {
    KQ_PALETTE p{};
    p.rgb[1][0] = 255, p.rgb[1][2] = 255;
    p.rgb[2][0] = 0x12, p.rgb[2][1] = 0x34, p.rgb[2][2] = 0x56;
    for (int rgb555 : {0, 1}) {
        reset();
        // reset puts config back to its defaults, and start hands it to the device, so the layout
        // must be set between the two.
        config.rgb555 = rgb555;
        request(640, 480, 16);
        ASSERT_EQ(start(), 1);
        kq_dsp_routines.set_palette(&p);
        // Entry 1 has full red and blue and no green. With five bits of each that is 31 << 11 | 31
        // = 0xF81F, or 31 << 10 | 31 = 0x7C1F when green has five bits too.
        EXPECT_EQ(kq_dsp_table_16[1], rgb555 ? 0x7C1F : 0xF81F);
    }
    for (uint32_t bpp : {24u, 32u}) {
        reset();
        request(640, 480, int16_t(bpp));
        ASSERT_EQ(start(), 1);
        kq_dsp_routines.set_palette(&p);
        EXPECT_EQ((bpp == 24 ? kq_dsp_table_24 : kq_dsp_table_32)[2], 0x00123456u);
        PLAT_DD_SURFACEDESC d{};
        ASSERT_EQ(kq_dsp_surface_lock(kq_dsp_back, &d), 1);
        // Writes index 2 at x = 1, so the value lies in bytes 3 to 5 at 24 bits and 4 to 7 at 32.
        kq_dsp_surface_routines.put_pixel(&d, 1, 0, 2);
        kq_dsp_surface_unlock(kq_dsp_back, &d);
        const std::vector<uint8_t> bytes = plat_dd_surface_bytes(kq_dsp_back);
        // Memory order is blue, green, red, then 0; the last byte is compared at 32 bits only.
        const std::vector<uint8_t> want = {0x56, 0x34, 0x12, 0};
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + bpp / 8, bytes.begin() + 2 * bpp / 8),
                  std::vector<uint8_t>(want.begin(), want.begin() + bpp / 8));
    }
}

TEST_F(VideoDisplay, SixteenBitWhiteReachesDeepSurfacesAsTopFiveBits) {
    for (uint32_t bpp : {24u, 32u}) {
        reset();
        // As with config, this must follow reset, which rebuilds display.
        display.virtual_depth = 16;
        config.modes = plat_dd_default_modes(1280, 1024);
        request(640, 480, int16_t(bpp));
        ASSERT_EQ(start(), 1) << bpp;
        PLAT_DD_SURFACEDESC d{};
        ASSERT_EQ(kq_dsp_surface_lock(kq_dsp_back, &d), 1);
        // A marker beyond the three colour bytes, to show that the routine writes just those three
        // at either depth.
        static_cast<uint8_t*>(d.surface)[3] = 0x77;  // the fourth byte at 32 bits
        kq_dsp_surface_unlock(kq_dsp_back, &d);
        KQ_BITMAP b{};
        // A single pixel at the origin, so anything changed after byte 2 is an overrun.
        b.w = b.buffer_w = 1, b.h = b.buffer_h = 1, b.bpp = 16;
        uint16_t white = 0xFFFF;
        b.pixels = reinterpret_cast<uint8_t*>(&white);
        kq_dsp_blit_bitmap(&b, 0);
        const std::vector<uint8_t> bytes = plat_dd_surface_bytes(kq_dsp_back);
        // Five bits of 31 shifted up by 3 give 0xF8, with the low bits left at 0 and not filled to
        // 0xFF. Green is cut to five bits as well; all six would give 0xFC.
        EXPECT_EQ(bytes[0], 0xF8);
        EXPECT_EQ(bytes[1], 0xF8);
        EXPECT_EQ(bytes[2], 0xF8);
        EXPECT_EQ(bytes[3], 0x77);  // the fourth byte, or the next pixel's blue
    }
}

TEST_F(VideoDisplay, EightBitPaletteIsMadeOnceThenOnlyChanged) {
    request(640, 480, 8);
    ASSERT_EQ(start(), 1);
    kq_dsp_routines.set_entry(5, 1, 2, 3);  // no palette yet: nothing
    EXPECT_EQ(plat_dd_calls("SetEntries"), 0);
    KQ_PALETTE p = ramp();
    kq_dsp_routines.set_palette(&p);
    EXPECT_EQ(plat_dd_calls("CreatePalette"), 1);
    EXPECT_EQ(plat_dd_calls("SetPalette"), 1);
    // The second call must reuse the palette object: still one CreatePalette, and the first
    // SetEntries.
    kq_dsp_routines.set_palette(&p);
    EXPECT_EQ(plat_dd_calls("CreatePalette"), 1);
    EXPECT_EQ(plat_dd_calls("SetEntries"), 1);
    PLAT_DD_PALETTEENTRY e[256];
    ASSERT_EQ(plat_dd_get_entries(kq_dsp_dd_palette, 0, 0, 256, e), DD_OK);
    EXPECT_EQ(e[200].red, 200);
    EXPECT_EQ(e[200].flags, PC_NOCOLLAPSE);

    // The windowed palette keeps the system's 20 colours as explicit entries.
    plat_dd_release(kq_dsp_dd_palette);
    // With the pointer cleared, the windowed routine has to make a palette of its own instead of
    // changing the full-screen one.
    kq_dsp_dd_palette = nullptr;
    kq_dsp_set_palette_dd_windowed(&p);
    ASSERT_EQ(plat_dd_get_entries(kq_dsp_dd_palette, 0, 0, 256, e), DD_OK);
    // In an explicit entry red holds a hardware palette index, not a colour. Entries 0 to 9 and
    // 246 to 255 are the system's, so 10 is the first to take the game's colour: green 255 - 10 =
    // 245.
    EXPECT_EQ(e[9].flags, PC_EXPLICIT);
    EXPECT_EQ(e[9].red, 9);
    EXPECT_EQ(e[250].red, 250);
    EXPECT_EQ(e[10].green, 245);
    // An all-black palette must change entry 10 but leave entry 250 explicit.
    KQ_PALETTE q{};
    kq_dsp_set_palette_dd_windowed(&q);
    ASSERT_EQ(plat_dd_get_entries(kq_dsp_dd_palette, 0, 0, 256, e), DD_OK);
    EXPECT_EQ(e[10].green, 0);
    EXPECT_EQ(e[250].flags, PC_EXPLICIT);
}

TEST_F(VideoDisplay, AFrameShowsTheVirtualBufferThroughThePalette) {
    struct Case {
        bool full_screen;
        uint32_t bpp;
    };
    std::vector<Case> cases;
    for (bool f : {false, true})
        for (uint32_t bpp : {8u, 16u, 24u, 32u}) cases.push_back({f, bpp});
    for (const Case& c : cases) {
        reset();
        // In full screen the depth comes from the requested mode, in a window from the desktop, so
        // each branch sets its own.
        if (c.full_screen) {
            request(640, 480, int16_t(c.bpp));
        } else {
            config.desktop = {1280, 1024, c.bpp, 60, 0};
        }
        // Set before the first mode: the first frame shows it.
        ASSERT_EQ(init(), 1);
        KQ_PALETTE p = ramp();
        kq_pal_set(&p);
        kq_dsp_fullscreen = c.full_screen ? 1 : 0;
        ASSERT_EQ(kq_dsp_start(&display), 1) << c.bpp;
        // bitmap_copy shares its pixels with the virtual buffer, so this draws into the buffer
        // itself.
        draw_indices(&bitmap_copy);
        kq_dsp_blit_bitmap(&bitmap_copy, 0);
        EXPECT_EQ(kq_dsp_flip(), 1);
        const PLAT_HEADLESS_FRAME& f = plat_headless_frame();
        const std::string name = std::to_string(c.bpp) + (c.full_screen ? " full" : " windowed");
        EXPECT_EQ(f.fullscreen, c.full_screen ? 1 : 0) << name;
        ASSERT_EQ(f.width, c.full_screen ? 640 : 320) << name;
        // In a window the frame is just the client area and the picture starts at its corner.
        const int32_t ox = c.full_screen ? 160 : 0, oy = c.full_screen ? 140 : 0;
        int wrong = 0;
        for (int32_t y = 0; y < f.height; ++y)
            for (int32_t x = 0; x < f.width; ++x) {
                const bool inside = x >= ox && x < ox + 320 && y >= oy && y < oy + 200;
                // Around the picture the back surface was cleared to 0: the
                // palette's entry 0 at 8 bits.
                uint32_t want = c.bpp == 8 ? ramp_xrgb(0) : 0;
                if (inside) {
                    // The index is worked out again from the screen position, so this checks the
                    // whole path from buffer to screen and not only the last copy.
                    const int i = uint8_t(1 + (x - ox) + 16 * (y - oy));
                    want = ramp_xrgb(i);
                    if (c.bpp == 16) {  // 5-6-5, the top bits repeated
                        const uint16_t w = kq_dsp_pack_rgb(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
                        const uint32_t r = w >> 11, g = (w >> 5) & 63, b = w & 31;
                        // Repeating the top bits stretches the range to full: a five-bit 25
                        // becomes 200 | 6 = 206 and 31 becomes 255.
                        want = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
                    }
                }
                wrong += plat_headless_frame_pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << name;
    }
}

TEST_F(VideoDisplay, EndingTheSplashClearsAFullScreenPictureOnly) {
    for (bool full_screen : {false, true}) {
        reset();
        request(640, 480, 8);
        ASSERT_EQ(start(full_screen), 1);
        // 7 marks the buffer as drawn; one byte per pixel is enough at this depth.
        std::memset(kq_dsp_virtual.pixels, 7, size_t(kq_dsp_virtual.buffer_w) * size_t(kq_dsp_virtual.buffer_h));
        const int frames = plat_headless_frame().count;
        kq_dsp_splashoff();
        EXPECT_EQ(kq_dsp_virtual.pixels[0], full_screen ? 0 : 7) << full_screen;
        if (full_screen) {
            EXPECT_GT(plat_headless_frame().count, frames);
        }
    }
}

TEST_F(VideoDisplay, WindowedBufferFollowsTheClientArea) {
    ASSERT_EQ(start(), 1);
    // Cleared after start, so that only resizes caused by the calls below are counted.
    resizes = 0;
    PLAT_RECT outer;
    plat_get_window_rect(setup.window, &outer);
    kq_dsp_set_view_size(outer.left, outer.top, 500, 400, nullptr);
    EXPECT_EQ(kq_dsp_virtual.buffer_w, 500);
    EXPECT_EQ(kq_dsp_virtual.buffer_h, 400);
    EXPECT_EQ(kq_dsp_virtual.x, 0);
    EXPECT_EQ(bitmap_copy.buffer_w, 500);
    // The resize may move the pixels, so the game's copy must get the new pointer before the game
    // draws again.
    EXPECT_EQ(bitmap_copy.pixels, kq_dsp_virtual.pixels);
    EXPECT_EQ(resizes, 1);
    for (int i = 0; i < 500 * 400; ++i) ASSERT_EQ(kq_dsp_virtual.pixels[i], 0);
    // Below the minimum the client is pushed back to it.
    kq_dsp_set_view_size(outer.left, outer.top, 100, 100, nullptr);
    EXPECT_EQ(kq_dsp_virtual.buffer_w, 320);
    EXPECT_EQ(kq_dsp_virtual.buffer_h, 200);
}

TEST_F(VideoDisplay, WindowIsKeptInsideTheWorkArea) {
    ASSERT_EQ(start(), 1);
    PLAT_RECT r;
    kq_dsp_set_view_size(5000, 5000, 320, 200, &r);
    // A window wholly outside goes back to the corner, not to the nearest edge. An oversized one
    // is cut to 1280x1024, the fixture's default desktop.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    kq_dsp_set_view_size(10, 10, 4000, 3000, &r);
    EXPECT_EQ(r.right - r.left, 1280);
    EXPECT_EQ(r.bottom - r.top, 1024);
}

TEST_F(VideoDisplay, FullScreenPictureIsCentredAndKeysResizeIt) {
    request(640, 480, 8);
    ASSERT_EQ(start(true), 1);
    EXPECT_EQ(kq_dsp_virtual.x, 160);
    EXPECT_EQ(kq_dsp_virtual.y, 140);
    // Right and bottom are exclusive: 160 + 320 and 140 + 200.
    EXPECT_EQ((std::vector<int32_t>{kq_dsp_picture_rect.left, kq_dsp_picture_rect.top, kq_dsp_picture_rect.right,
                                    kq_dsp_picture_rect.bottom}),
              (std::vector<int32_t>{160, 140, 480, 340}));
    // '2' widens by 12 and '4' heightens by 12, and the picture is centred again each time: (640 -
    // 332) / 2 = 154 and (480 - 212) / 2 = 134.
    kq_dsp_window_proc(setup.window, WM_KEYDOWN, '2', 0);
    EXPECT_EQ(kq_dsp_virtual.buffer_w, 332);
    EXPECT_EQ(kq_dsp_virtual.x, 154);
    kq_dsp_window_proc(setup.window, WM_KEYDOWN, '4', 0);
    EXPECT_EQ(kq_dsp_virtual.buffer_h, 212);
    EXPECT_EQ(kq_dsp_virtual.y, 134);
    // '1' and '3' shrink the same sides. The first press returns to 320 or 200 and the second must
    // change nothing.
    kq_dsp_window_proc(setup.window, WM_KEYDOWN, '1', 0);
    kq_dsp_window_proc(setup.window, WM_KEYDOWN, '1', 0);
    kq_dsp_window_proc(setup.window, WM_KEYDOWN, '3', 0);
    kq_dsp_window_proc(setup.window, WM_KEYDOWN, '3', 0);
    EXPECT_EQ(kq_dsp_virtual.buffer_w, 320);  // the minimum holds
    EXPECT_EQ(kq_dsp_virtual.buffer_h, 200);
    // Past the mode: that side stays.
    kq_dsp_resize_virtual(&kq_dsp_virtual, 400, 10, &kq_dsp_picture_rect);
    // 320 + 400 = 720 is wider than the mode and is refused, while the height still takes its 10:
    // each side is judged alone.
    EXPECT_EQ(kq_dsp_virtual.buffer_w, 320);
    EXPECT_EQ(kq_dsp_virtual.buffer_h, 210);
}

TEST_F(VideoDisplay, KeepAspectKeepsTheBufferInsideTheMode) {
    display.keep_aspect = 1;
    request(640, 480, 8);
    ASSERT_EQ(start(true), 1);
    kq_dsp_resize_virtual(&kq_dsp_virtual, 300, 0, &kq_dsp_picture_rect);
    EXPECT_LE(kq_dsp_virtual.buffer_w, 640);
    EXPECT_LE(kq_dsp_virtual.buffer_h, 480);
    // Only the width is asked to grow, to 620; the height follows at 620 * 200 / 320 = 387.5, cut
    // to 387.
    EXPECT_EQ(kq_dsp_virtual.buffer_w, 620);
    EXPECT_EQ(kq_dsp_virtual.buffer_h, 387);
}

TEST_F(VideoDisplay, LostSurfacesAreRestoredAndRedrawnByTheNextPresent) {
    request(640, 480, 8);
    ASSERT_EQ(start(true), 1);
    std::memset(kq_dsp_virtual.pixels, 9, 320 * 200);
    plat_dd_lose_surfaces();
    const int frames = plat_headless_frame().count;
    EXPECT_EQ(kq_dsp_flip(), 1);
    // One Restore serves both pages, and the same flip that found them lost already succeeds.
    EXPECT_EQ(plat_dd_calls("Restore"), 1);
    EXPECT_GT(plat_headless_frame().count, frames);
    // Both pages hold the picture again.
    for (int page = 0; page < 2; ++page) {
        int32_t pitch = 0;
        const std::vector<uint8_t> bytes = plat_dd_surface_bytes(page ? kq_dsp_back : kq_dsp_primary, &pitch);
        // The first and the last pixel of the picture: 339 is 140 + 200 - 1 and 479 is 160 + 320 -
        // 1. Byte 0 lies in the border, which must be cleared again.
        EXPECT_EQ(bytes[size_t(140 * pitch + 160)], 9) << page;
        EXPECT_EQ(bytes[size_t(339 * pitch + 479)], 9) << page;
        EXPECT_EQ(bytes[0], 0) << page;
    }
}

TEST_F(VideoDisplay, LockRetriesRestoresOrGivesUp) {
    ASSERT_EQ(start(), 1);
    // script holds the results that successive Lock calls return. A busy surface is tried again, a
    // lost one is restored, and any other error drops the copy and posts WM_CLOSE.
    struct Case {
        std::vector<PLAT_HRESULT> script;
        int copied;
        int closes;
    } cases[] = {{{DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING}, 1, 0},
                 {{DDERR_SURFACELOST}, 1, 0},
                 {{DDERR_GENERIC}, 0, 1}};
    KQ_PALETTE p = ramp();
    kq_dsp_routines.set_palette(&p);
    for (const Case& c : cases) {
        drain();
        std::memset(kq_dsp_virtual.pixels, 0, 320 * 200);
        // Puts index 0, whose blue is 0, on the back surface before the failure is armed.
        // Afterwards byte 0 reads 33 / 2 = 16 only if the second blit got through.
        kq_dsp_blit_bitmap(&kq_dsp_virtual, 0);
        kq_dsp_virtual.pixels[0] = 33;
        plat_dd_fail("Lock", c.script);
        kq_dsp_blit_bitmap(&kq_dsp_virtual, 0);
        EXPECT_EQ(plat_dd_surface_bytes(kq_dsp_back)[0], c.copied ? 33 / 2 : 0);  // blue of entry 33
        EXPECT_EQ(posted(WM_CLOSE), c.closes);
    }
}

TEST_F(VideoDisplay, ABitmapPartlyOffTheSurfaceIsNotCopied) {
    ASSERT_EQ(start(), 1);
    KQ_BITMAP moved = kq_dsp_virtual;
    // 1200 + 320 = 1520 runs past the 1280 pixels of the desktop. Only this copy of the bitmap is
    // moved; its pixels are still the virtual buffer's.
    moved.x = 1200;
    const int locks = plat_dd_calls("Lock");
    kq_dsp_blit_bitmap(&moved, 0);
    // The surface is still locked once, so the refusal comes after the lock.
    EXPECT_EQ(plat_dd_calls("Lock"), locks + 1);
    EXPECT_EQ(plat_dd_guard_intact(kq_dsp_back), 1);
}

TEST_F(VideoDisplay, FailedReallocationKeepsTheOldBuffer) {
    ASSERT_EQ(start(), 1);
    uint8_t* before = kq_dsp_virtual.pixels;
    // Empties the queue so that the WM_CLOSE counted at the end can only come from the failed
    // resize.
    drain();
    plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
    kq_dsp_resize_virtual(&kq_dsp_virtual, 20, 0, nullptr);
    // Disarmed at once, so that the checks below can allocate.
    plat_fail_reset();
    EXPECT_EQ(kq_dsp_virtual.pixels, before);
    EXPECT_EQ(kq_dsp_virtual.buffer_w, 320);
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{"Sorry, I can't allocate enough memory! Please close other applications"});
    EXPECT_EQ(plat_headless_boxes()[0].caption, std::optional<std::string>("Zorblin"));
    EXPECT_EQ(posted(WM_CLOSE), 1);
}

TEST_F(VideoDisplay, PresentErrors) {
    ASSERT_EQ(start(), 1);
    plat_dd_fail("Blt", {DDERR_GENERIC});
    EXPECT_EQ(kq_dsp_flip(), 0);
    // In a window a failed present is reported by the return value alone.
    EXPECT_TRUE(plat_headless_boxes().empty());

    reset();
    request(640, 480, 8);
    ASSERT_EQ(start(true), 1);
    plat_dd_fail("Blt", {DDERR_GENERIC, DDERR_GENERIC, DDERR_GENERIC});
    // Every failed flip returns 0, but the message box appears only for the first.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kq_dsp_flip(), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"DDRVAL!=DD_OK"});
    EXPECT_EQ(plat_headless_boxes()[0].owner, nullptr);

    reset();
    // In this mode the present goes through Flip, not Blt, so the failure is scripted there.
    request(320, 240, 8);
    ASSERT_EQ(start(true), 1);
    plat_dd_fail("Flip", {DDERR_GENERIC});
    EXPECT_EQ(kq_dsp_flip(), 0);
}

TEST_F(VideoDisplay, TicksAreTheClockWindowedAndThePresentInFullScreen) {
    ASSERT_EQ(plat_time_use_manual_clock(4321), 1);
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(kq_dsp_ticks(0), 4321u);
    reset();
    // The clock is set again after the reset, so the 1 expected below cannot be a clock reading.
    ASSERT_EQ(plat_time_use_manual_clock(4321), 1);
    request(640, 480, 8);
    ASSERT_EQ(start(true), 1);
    EXPECT_EQ(kq_dsp_ticks(0), 1u);
}

}  // namespace
