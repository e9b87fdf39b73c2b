// Surfaces of the emulated device: layout and guard, Lock, Blt with and
// without a clipper, flip chains, loss and restore, palettes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dd/dd.h"
#include "support/dd_device.h"

namespace {

TEST(DdSurface, PitchIsPaddedAndTheGuardShowsAWriteOffTheRow) {
    // Each depth gets its own device, and the desktop stays at its default, so the depth comes
    // from the surface's own format.
    for (uint32_t bpp : {8u, 16u, 24u, 32u}) {
        DdDevice dd;
        ASSERT_NE(dd.open(), nullptr);
        // 641 is odd on purpose: the row is 641, 1282, 1923 or 2564 bytes, and none of these but
        // the last is a multiple of four.
        PLAT_DD_SURFACE* s = dd.offscreen(641, 3, bpp);
        ASSERT_NE(s, nullptr) << bpp;
        PLAT_DD_SURFACEDESC d = dd_desc();
        ASSERT_EQ(plat_dd_get_surface_desc(s, &d), DD_OK);
        EXPECT_EQ(d.pixel_format.rgb_bit_count, bpp);
        // Code that steps by width instead of pitch would therefore drift by at least the padding
        // on each row.
        EXPECT_GE(d.pitch, static_cast<int32_t>(641 * bpp / 8 + PLAT_DD_PITCH_PADDING)) << bpp;
        EXPECT_EQ(plat_dd_guard_intact(s), 1) << bpp;
        // A whole row is fine; one byte more is not.
        dd_write(s, [&](uint8_t* p, int32_t pitch) { std::memset(p + pitch, 0x11, 641 * bpp / 8); });
        EXPECT_EQ(plat_dd_guard_intact(s), 1) << bpp;
        // Index 641 * bpp / 8 is the first padding byte of row 0. Writing it stays inside the
        // allocation but breaks the guard pattern.
        dd_write(s, [&](uint8_t* p, int32_t) { p[641 * bpp / 8] = 0x11; });
        EXPECT_EQ(plat_dd_guard_intact(s), 0) << bpp;
    }
}

TEST(DdSurface, LockGivesThePixelsOnceUntilUnlocked) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    PLAT_DD_SURFACE* s = dd.offscreen(8, 8, 8);
    PLAT_DD_SURFACEDESC d = dd_desc();
    ASSERT_EQ(plat_dd_lock(s, nullptr, &d, DDLOCK_WAIT), DD_OK);
    EXPECT_NE(d.surface, nullptr);
    EXPECT_EQ(d.height, 8u);
    PLAT_DD_SURFACEDESC again = dd_desc();
    // A second lock is refused at once and does not disturb the first, which still ends with a
    // normal unlock.
    EXPECT_EQ(plat_dd_lock(s, nullptr, &again, 0), DDERR_SURFACEBUSY);
    // DDBLT_WAIT does not wait for an unlock, since the lock is held by the same caller and would
    // never end.
    EXPECT_EQ(plat_dd_blt(s, nullptr, s, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(plat_dd_unlock(s, nullptr), DD_OK);
    EXPECT_EQ(plat_dd_unlock(s, nullptr), DDERR_NOTLOCKED);
    // Tried while the surface is unlocked, so the refusal can only come from the missing size.
    PLAT_DD_SURFACEDESC unsized{};
    EXPECT_EQ(plat_dd_lock(s, nullptr, &unsized, 0), DDERR_INVALIDPARAMS);
}

TEST(DdSurface, OffscreenSurfacesTakeTheModesFormatUnlessGivenOne) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 16, 0, 0), DD_OK);
    // No depth is passed, so the surface follows the current 16-bit mode and not the 32-bit
    // desktop.
    PLAT_DD_SURFACE* s = dd.offscreen(640, 480);
    PLAT_DD_SURFACEDESC d = dd_desc();
    ASSERT_EQ(plat_dd_get_surface_desc(s, &d), DD_OK);
    EXPECT_EQ(d.pixel_format.rgb_bit_count, 16u);
    EXPECT_EQ(d.pixel_format.green_mask, 0x07E0u);
    // Offscreen surfaces live in system memory, which is why they survive when video memory is
    // lost.
    EXPECT_EQ(d.caps, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    // A format of its own wins over the mode's: green has five bits here, 0x03E0, where the mode
    // has six.
    PLAT_DD_SURFACE* rgb555 = dd.offscreen(4, 4, 16, true);
    ASSERT_EQ(plat_dd_get_surface_desc(rgb555, &d), DD_OK);
    EXPECT_EQ(d.pixel_format.green_mask, 0x03E0u);
    // An empty width and a depth of 12 bits both give null instead of a surface.
    EXPECT_EQ(dd.offscreen(0, 4), nullptr);
    EXPECT_EQ(dd.offscreen(4, 4, 12), nullptr);
}

TEST(DdSurface, WindowedBltIsCutToTheClientArea) {
    // The primary is the whole screen; the clipper keeps the copy inside the
    // window's client area in screen coordinates.
    DdDevice dd({1280, 1024, 32, 60, 0}, 100, 50, 320, 220);
    ASSERT_NE(dd.open(), nullptr);
    // The size stays that of the desktop and only the depth changes: one byte is then one pixel,
    // which keeps the comparison below simple.
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 1280, 1024, 8, 0, 0), DD_OK);
    PLAT_DD_SURFACE* primary = dd.primary(false);
    ASSERT_NE(primary, nullptr);
    PLAT_DD_CLIPPER* clipper = nullptr;
    ASSERT_EQ(plat_dd_create_clipper(dd.device(), 0, &clipper), DD_OK);
    // The clipper takes its area from the window, so it needs the handle before the blit.
    ASSERT_EQ(plat_dd_clipper_set_hwnd(clipper, 0, dd.window()), DD_OK);
    ASSERT_EQ(plat_dd_set_clipper(primary, clipper), DD_OK);
    plat_dd_release(clipper);
    PLAT_DD_SURFACE* back = dd.offscreen(1280, 1024);
    dd_write(back, [](uint8_t* p, int32_t pitch) {
        for (int y = 0; y < 1024; ++y) std::memset(p + y * pitch, 7, 1280);
    });

    PLAT_RECT client{};
    PLAT_POINT origin{0, 0};
    // The client rectangle starts at 0,0, so its right and bottom are the width and height. The
    // origin converts them to screen coordinates, which is what the primary uses.
    plat_get_client_rect(dd.window(), &client);
    plat_client_to_screen(dd.window(), &origin);
    // Asked for more than the client: a 400x400 block at the window's origin.
    const PLAT_RECT to = {origin.x - 10, origin.y - 10, origin.x + 390, origin.y + 390};
    // The same 400x400 size as the target, because the copy cannot stretch. What the clipper cuts
    // off is dropped, not squeezed in.
    const PLAT_RECT from = {0, 0, 400, 400};
    ASSERT_EQ(plat_dd_blt(primary, &to, back, &from, DDBLT_WAIT, nullptr), DD_OK);
    int32_t pitch = 0;
    const std::vector<uint8_t> screen = plat_dd_surface_bytes(primary, &pitch);
    // Mismatches are summed and checked once; a check for each of the 1,310,720 pixels could flood
    // the log after one mistake.
    int wrong = 0;
    for (int32_t y = 0; y < 1024; ++y)
        for (int32_t x = 0; x < 1280; ++x) {
            // Right and bottom are exclusive. Inside there must be the 7 of the back page, and
            // outside the 0 the primary began with, so both a missing and a spilled pixel count as
            // wrong.
            const bool in_client = x >= origin.x && x < origin.x + client.right && y >= origin.y &&
                                   y < origin.y + client.bottom;
            wrong += screen[static_cast<size_t>(y * pitch + x)] != (in_client ? 7 : 0);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(plat_dd_guard_intact(primary), 1);
}

TEST(DdSurface, BltRefusals) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    PLAT_DD_SURFACE* a = dd.offscreen(64, 64, 8);
    PLAT_DD_SURFACE* b = dd.offscreen(64, 64, 8);
    PLAT_DD_SURFACE* deep = dd.offscreen(64, 64, 32);
    // The surfaces are 64 pixels square, and off reaches 72, eight beyond the edge both ways.
    const PLAT_RECT small = {0, 0, 32, 32}, big = {0, 0, 64, 64}, off = {40, 40, 72, 72};
    // 64 to 32 would need shrinking, which this blit does not do. The next two go over the edge,
    // once in the target and once in the source.
    EXPECT_EQ(plat_dd_blt(a, &small, b, &big, 0, nullptr), DDERR_UNSUPPORTED);
    EXPECT_EQ(plat_dd_blt(a, &off, b, &small, 0, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(plat_dd_blt(a, &small, b, &off, 0, nullptr), DDERR_INVALIDRECT);
    // The sizes agree here and the depths do not: 32-bit pixels are not converted to 8.
    EXPECT_EQ(plat_dd_blt(a, nullptr, deep, nullptr, 0, nullptr), DDERR_UNSUPPORTED);
    // A fill takes its colour from the effects block, so a null block is refused.
    EXPECT_EQ(plat_dd_blt(a, nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
}

TEST(DdSurface, ColourFillWritesThePixelValueInTheSurfacesDepth) {
    for (uint32_t bpp : {8u, 16u, 24u, 32u}) {
        DdDevice dd;
        ASSERT_NE(dd.open(), nullptr);
        PLAT_DD_SURFACE* s = dd.offscreen(4, 2, bpp);
        // The structure's size comes first, then the fill value. Its four bytes differ, so a wrong
        // order or width cannot pass.
        PLAT_DD_BLTFX fx{sizeof(PLAT_DD_BLTFX), 0x11223344};
        // Right and bottom are exclusive: the fill covers columns 1 and 2 of row 1 and nothing
        // else.
        const PLAT_RECT r = {1, 1, 3, 2};
        ASSERT_EQ(plat_dd_blt(s, &r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        int32_t pitch = 0;
        const std::vector<uint8_t> bytes = plat_dd_surface_bytes(s, &pitch);
        const uint32_t n = bpp / 8;
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t k = 0; k < n; ++k) {
                // The value is cut to the surface's depth from the low end and stored low byte
                // first: 44 at 8 bits, 44 33 at 16, 44 33 22 at 24, and 44 33 22 11 at 32.
                const uint8_t want = (x == 1 || x == 2) ? static_cast<uint8_t>(0x11223344u >> (8 * k)) : 0;
                EXPECT_EQ(bytes[static_cast<size_t>(pitch) + x * n + k], want) << bpp << " x " << x;
                // Row 0 lies above the rectangle and must stay zero.
                EXPECT_EQ(bytes[x * n + k], 0) << bpp;
            }
        EXPECT_EQ(plat_dd_guard_intact(s), 1);
    }
}

TEST(DdChain, FlipSwapsThePagesAndTheVisibleOneIsAlwaysThePrimary) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 320, 240, 8, 0, 0), DD_OK);
    PLAT_DD_SURFACE* primary = dd.primary(true);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(dd.primary(false), nullptr);  // one primary at a time
    PLAT_DD_SURFACE* back = nullptr;
    ASSERT_EQ(plat_dd_get_attached_surface(primary, DDSCAPS_BACKBUFFER, &back), DD_OK);
    PLAT_DD_SURFACEDESC d = dd_desc();
    ASSERT_EQ(plat_dd_get_surface_desc(primary, &d), DD_OK);
    // 320x240 at 8 bits is the Mode X mode, and a primary made in it carries that flag as well.
    EXPECT_EQ(d.caps & (DDSCAPS_MODEX | DDSCAPS_FLIP | DDSCAPS_VIDEOMEMORY),
              DDSCAPS_MODEX | DDSCAPS_FLIP | DDSCAPS_VIDEOMEMORY);
    EXPECT_EQ(d.back_buffer_count, 1u);
    EXPECT_EQ(d.width, 320u);

    // Marks the hidden page. After the flip the mark is read through primary: the two handles keep
    // their roles and the memory behind them changes places.
    dd_write(back, [](uint8_t* p, int32_t) { p[0] = 42; });
    ASSERT_EQ(plat_dd_flip(primary, nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(plat_dd_surface_bytes(primary)[0], 42);
    EXPECT_EQ(plat_dd_surface_bytes(back)[0], 0);
    // Only the front of the chain can be flipped, not the back buffer.
    EXPECT_EQ(plat_dd_flip(back, nullptr, 0), DDERR_NOTFLIPPABLE);
    // The first page comes to the front again.
    EXPECT_EQ(plat_dd_flip_to_gdi_surface(dd.device()), DD_OK);
    EXPECT_EQ(plat_dd_surface_bytes(primary)[0], 0);
    // A second call changes nothing, because the first page is already in front. If it simply
    // flipped again, the 42 would be back.
    EXPECT_EQ(plat_dd_flip_to_gdi_surface(dd.device()), DD_OK);
    EXPECT_EQ(plat_dd_surface_bytes(primary)[0], 0);

    // Released in the display's order: back buffer, then the chain.
    EXPECT_EQ(plat_dd_release(back), 0u);
    // The back buffer's count is 0 but it still lives, since the chain owns it: device, primary
    // and back buffer make three.
    EXPECT_EQ(plat_dd_live_objects(), 3);
    // Releasing the front takes the back buffer along and leaves only the device.
    EXPECT_EQ(plat_dd_release(primary), 0u);
    EXPECT_EQ(plat_dd_live_objects(), 1);
    EXPECT_EQ(plat_dd_misuses(), 0);
}

TEST(DdChain, AFlipChainNeedsTheExclusiveLevel) {
    DdDevice dd;
    ASSERT_NE(dd.open(DDSCL_NORMAL), nullptr);
    EXPECT_EQ(dd.primary(true), nullptr);
    // The same level does allow a primary without a back buffer, so it is the chain that is
    // refused.
    EXPECT_NE(dd.primary(false), nullptr);
}

TEST(DdLoss, LostVideoMemoryFailsUntilRestoredAndComesBackAsNoise) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 8, 0, 0), DD_OK);
    PLAT_DD_SURFACE* primary = dd.primary(true);
    PLAT_DD_SURFACE* back = nullptr;
    ASSERT_EQ(plat_dd_get_attached_surface(primary, DDSCAPS_BACKBUFFER, &back), DD_OK);
    // In system memory, for contrast: the loss below must not touch it.
    PLAT_DD_SURFACE* system = dd.offscreen(640, 480);
    plat_dd_lose_surfaces();

    PLAT_DD_SURFACEDESC d = dd_desc();
    EXPECT_EQ(plat_dd_lock(back, nullptr, &d, DDLOCK_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(plat_dd_blt(primary, nullptr, back, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(plat_dd_flip(primary, nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    // One lost surface is enough to fail the copy, even when the target is intact.
    EXPECT_EQ(plat_dd_blt(system, nullptr, back, nullptr, 0, nullptr), DDERR_SURFACELOST);
    ASSERT_EQ(plat_dd_lock(system, nullptr, &d, DDLOCK_WAIT), DD_OK);
    plat_dd_unlock(system, nullptr);

    // Restoring the front restores the whole chain, so back can be locked again without a call of
    // its own.
    EXPECT_EQ(plat_dd_restore(primary), DD_OK);
    ASSERT_EQ(plat_dd_lock(back, nullptr, &d, DDLOCK_WAIT), DD_OK);
    plat_dd_unlock(back, nullptr);
    for (PLAT_DD_SURFACE* page : {primary, back}) {
        const std::vector<uint8_t> bytes = plat_dd_surface_bytes(page);
        size_t zero = 0;
        // Only the first 640 bytes, one row, are sampled. Evenly spread noise would hold two or
        // three zeros there, so a limit of 64 leaves ample room while a cleared row still fails.
        for (size_t i = 0; i < 640; ++i) zero += bytes[i] == 0;
        EXPECT_LT(zero, 64u);  // not the black a missing redraw could hide behind
        EXPECT_EQ(plat_dd_guard_intact(page), 1);
    }
    // Restoring a surface that is not lost is accepted and does nothing harmful to the result.
    EXPECT_EQ(plat_dd_restore(primary), DD_OK);
    plat_dd_release(back);
}

TEST(DdLoss, AModeChangeLosesTheChainForGood) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 8, 0, 0), DD_OK);
    PLAT_DD_SURFACE* primary = dd.primary(true);
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 800, 600, 8, 0, 0), DD_OK);
    EXPECT_EQ(plat_dd_flip(primary, nullptr, 0), DDERR_SURFACELOST);
    // The chain fits the mode it was created in, so it cannot be restored at 800x600. It stays
    // lost until 640x480 is set again, and then the same handle works.
    EXPECT_EQ(plat_dd_restore(primary), DDERR_WRONGMODE);
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 8, 0, 0), DD_OK);
    EXPECT_EQ(plat_dd_restore(primary), DD_OK);
}

TEST(DdPalette, EntriesAttachAndRanges) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    ASSERT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 8, 0, 0), DD_OK);
    PLAT_DD_PALETTEENTRY entries[256] = {};
    for (int i = 0; i < 256; ++i) entries[i] = {static_cast<uint8_t>(i), 1, 2, PC_NOCOLLAPSE};
    PLAT_DD_PALETTE* palette = nullptr;
    // A palette must state that it has 8-bit entries; DDPCAPS_ALLOW256 alone does not say so.
    EXPECT_EQ(plat_dd_create_palette(dd.device(), DDPCAPS_ALLOW256, entries, &palette), DDERR_INVALIDPARAMS);
    ASSERT_EQ(plat_dd_create_palette(dd.device(), DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette), DD_OK);
    PLAT_DD_SURFACE* primary = dd.primary(false);
    EXPECT_EQ(plat_dd_set_palette(primary, palette), DD_OK);
    // The 1 left is the reference the primary holds, so the palette handle remains usable below.
    EXPECT_EQ(plat_dd_release(palette), 1u);

    const PLAT_DD_PALETTEENTRY change[2] = {{9, 9, 9, PC_NOCOLLAPSE}, {8, 8, 8, PC_NOCOLLAPSE}};
    // Start plus count may reach 256 but not pass it: 254 + 2 fits and 255 + 2 does not. A start
    // of 256 is refused even for no entries.
    EXPECT_EQ(plat_dd_set_entries(palette, 0, 254, 2, change), DD_OK);
    EXPECT_EQ(plat_dd_set_entries(palette, 0, 255, 2, change), DDERR_INVALIDPARAMS);
    EXPECT_EQ(plat_dd_set_entries(palette, 0, 256, 0, change), DDERR_INVALIDPARAMS);
    PLAT_DD_PALETTEENTRY read[3] = {};
    // Reading from 253 takes in one entry before the change, still with red 253, and then the two
    // new ones in order.
    ASSERT_EQ(plat_dd_get_entries(palette, 0, 253, 3, read), DD_OK);
    EXPECT_EQ(read[0].red, 253);
    EXPECT_EQ(read[1].red, 9);
    EXPECT_EQ(read[2].red, 8);

    PLAT_DD_SURFACE* deep = dd.offscreen(4, 4, 32);
    EXPECT_EQ(plat_dd_set_palette(deep, palette), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(plat_dd_release(primary), 0u);
    // The primary held the last reference, so releasing it ended the palette too, and the old
    // handle is reported as invalid.
    EXPECT_EQ(plat_dd_set_entries(palette, 0, 0, 1, change), DDERR_INVALIDOBJECT);
}

TEST(DdPalette, SystemPaletteHoldsTheStaticColoursAndBlackBetween) {
    // The static colours sit at both ends of the table, in entries 0 to 9 and 246 to 255.
    EXPECT_EQ(plat_dd_system_palette[1].red, 128);
    EXPECT_EQ(plat_dd_system_palette[9].blue, 240);
    EXPECT_EQ(plat_dd_system_palette[246].green, 251);
    EXPECT_EQ(plat_dd_system_palette[253].red, 255);
    EXPECT_EQ(plat_dd_system_palette[253].green, 0);
    // The three channels are combined with OR, so the result is 0 only when each of them is 0.
    for (int i = 10; i < 246; ++i) EXPECT_EQ(plat_dd_system_palette[i].red | plat_dd_system_palette[i].green |
                                                 plat_dd_system_palette[i].blue, 0) << i;
}

}  // namespace
