// The emulated display device: mode list, enumeration, the screen's mode,
// references, and the failures a test can script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dd/dd.h"
#include "support/dd_device.h"

namespace {

// One mode flattened to the fields the tests compare, copied while the callback runs so nothing
// depends on the descriptor afterwards.
struct Listed {
    uint32_t width, height, bpp, refresh, caps;
    uint32_t red_mask, green_mask, blue_mask, format_flags;
};

// Collects what the device reports, in its order. The default stop_after of -1 can never equal the
// number of modes seen, so the list then runs to its end.
std::vector<Listed> enumerate(PLAT_DD_DEVICE* device, uint32_t flags, int stop_after = -1) {
    struct Context {
        std::vector<Listed> seen;
        int stop_after;
    } context{{}, stop_after};
    // The lambda captures nothing, which lets it convert to a plain function pointer; the list and
    // the limit reach it through the context pointer instead.
    auto callback = [](const PLAT_DD_SURFACEDESC* d, void* c) -> int {
        auto* ctx = static_cast<Context*>(c);
        const PLAT_DD_PIXELFORMAT& f = d->pixel_format;
        ctx->seen.push_back({d->width, d->height, f.rgb_bit_count, d->refresh_rate, d->caps, f.red_mask, f.green_mask,
                             f.blue_mask, f.flags});
        // Compared after the push, so the mode that triggers the cancel is itself in the list:
        // stop_after 3 returns three modes, not two.
        return static_cast<int>(ctx->seen.size()) == ctx->stop_after ? DDENUMRET_CANCEL : DDENUMRET_OK;
    };
    // Cancelling is not an error. The call returns DD_OK whether the list ended or the callback
    // stopped it.
    EXPECT_EQ(plat_dd_enum_modes(device, flags, nullptr, &context, callback), DD_OK);
    return context.seen;
}

TEST(DdModes, DefaultListHasEverySizeAtFourDepthsWithTheDesktopSlottedIn) {
    DdDevice dd({1366, 768, 32, 60, 0});
    ASSERT_NE(dd.open(), nullptr);
    const std::vector<Listed> modes = enumerate(dd.device(), DDEDM_REFRESHRATES);
    // Eleven sizes at four depths, and Mode X.
    ASSERT_EQ(modes.size(), 45u);
    // 320x200 takes positions 0 to 3, one for each depth, so position 4 is the first entry with
    // 240 rows, and that one is Mode X.
    EXPECT_EQ(modes[0].width, 320u);
    EXPECT_EQ(modes[0].height, 200u);
    EXPECT_EQ(modes[4].height, 240u);
    EXPECT_EQ(modes[4].caps, DDSCAPS_MODEX);
    // Sorted by width, then height. Equal neighbours are allowed because a size appears once for
    // each depth.
    for (size_t i = 1; i < modes.size(); ++i) {
        const bool ordered = modes[i - 1].width < modes[i].width ||
                             (modes[i - 1].width == modes[i].width && modes[i - 1].height <= modes[i].height);
        EXPECT_TRUE(ordered) << i;
        EXPECT_EQ(modes[i].refresh, 60u);
    }
    int desktop_entries = 0;
    for (const Listed& m : modes) {
        if (m.width == 1366 && m.height == 768) ++desktop_entries;
        // 8 bits are palette indices and have no mask, 16 bits are 5-6-5 with red in the top five
        // bits, and 24 and 32 bits both keep red in bits 16 to 23.
        const uint32_t red = m.bpp == 8 ? 0 : m.bpp == 16 ? 0xF800 : 0xFF0000;
        EXPECT_EQ(m.red_mask, red) << m.bpp;
        EXPECT_EQ(m.format_flags, m.bpp == 8 ? DDPF_PALETTEINDEXED8 : DDPF_RGB) << m.bpp;
    }
    EXPECT_EQ(desktop_entries, 4);
}

TEST(DdModes, DesktopAlreadyListedIsNotRepeated) {
    // 41 is ten sizes at four depths plus Mode X. A desktop of a new size adds four more, which
    // gives the 45 of the test above.
    EXPECT_EQ(plat_dd_default_modes(1280, 1024).size(), 41u);
    // A desktop of 0 by 0 adds no size, so it yields the plain list, and a desktop already in that
    // list must give exactly the same.
    EXPECT_EQ(plat_dd_default_modes(1280, 1024), plat_dd_default_modes(0, 0));
}

TEST(DdModes, CallbackStopsTheEnumeration) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    EXPECT_EQ(enumerate(dd.device(), DDEDM_REFRESHRATES, 3).size(), 3u);
}

TEST(DdModes, RefreshRatesAndStandardVgaOnlyWhenAsked) {
    DdDevice dd;
    PLAT_DD_CONFIG config{};
    config.desktop = {1280, 1024, 32, 60, 0};
    config.modes = {{320, 200, 8, 70, DDSCAPS_STANDARDVGAMODE},
                    {640, 480, 16, 60, 0},
                    {640, 480, 16, 75, 0},
                    {1280, 1024, 32, 60, 0}};
    config.surface_caps = DDSCAPS_STANDARDVGAMODE;
    config.rgb555 = 1;
    // Configuring comes after DdDevice is constructed and before open() creates the device, so the
    // device is built with this mode list.
    plat_dd_configure(config);
    ASSERT_NE(dd.open(), nullptr);

    const std::vector<Listed> all = enumerate(dd.device(), DDEDM_REFRESHRATES | DDEDM_STANDARDVGAMODES);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].caps, DDSCAPS_STANDARDVGAMODE);
    // With rgb555 set, red is bits 10 to 14 of a 16-bit pixel, 0x7C00, where 5-6-5 would give
    // 0xF800.
    EXPECT_EQ(all[1].red_mask, 0x7C00u);
    EXPECT_EQ(all[2].refresh, 75u);

    // Without flags the standard VGA entry is left out, and the 60 and 75 Hz entries of 640x480
    // merge into one whose refresh reads 0. With 1280x1024 that makes two.
    const std::vector<Listed> plain = enumerate(dd.device(), 0);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].width, 640u);
    EXPECT_EQ(plain[0].refresh, 0u);

    PLAT_DD_CAPS caps{};
    caps.size = sizeof caps;
    EXPECT_EQ(plat_dd_get_caps(dd.device(), &caps, nullptr), DD_OK);
    EXPECT_EQ(caps.surface_caps, DDSCAPS_STANDARDVGAMODE);
    // The caller must fill in size before the call; a zero there is refused.
    PLAT_DD_CAPS unsized{};
    EXPECT_EQ(plat_dd_get_caps(dd.device(), &unsized, nullptr), DDERR_INVALIDPARAMS);
}

TEST(DdScreen, SetDisplayModeChangesTheScreenAndTellsTheWindowAtOnce) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    // Drops the messages that came from opening, so what is seen next comes from the mode change.
    dd.windows().forget();
    EXPECT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 8, 0, 0), DD_OK);
    // Sent, not posted: it has arrived before the call returns.
    std::vector<SeenMessage> changes;
    // Other window messages may arrive with the change, so only the display change is picked out
    // and counted.
    for (const SeenMessage& m : dd.windows().seen())
        if (m.message == WM_DISPLAYCHANGE) changes.push_back(m);
    ASSERT_EQ(changes.size(), 1u);
    // The message carries the new depth in wparam and packs width and height into lparam.
    EXPECT_EQ(changes[0].wparam, 8u);
    EXPECT_EQ(changes[0].lparam, plat_makelparam(640, 480));
    PLAT_DD_SURFACEDESC mode = dd_desc();
    EXPECT_EQ(plat_dd_get_display_mode(dd.device(), &mode), DD_OK);
    EXPECT_EQ(mode.width, 640u);
    EXPECT_EQ(mode.pixel_format.rgb_bit_count, 8u);
    EXPECT_EQ(plat_dd_screen_changed(), 1);

    // The same mode again changes nothing, so nothing is sent.
    dd.windows().forget();
    // The first call passed refresh 0 and was given 60 Hz, so naming 60 here asks for the mode
    // already set.
    EXPECT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 8, 60, 0), DD_OK);
    EXPECT_TRUE(dd.windows().seen().empty());

    // Back to the desktop's own mode. plat_dd_screen_changed tells whether the screen differs from
    // the desktop now, not whether a change ever took place, so it returns to 0.
    EXPECT_EQ(plat_dd_set_display_mode(dd.device(), 1280, 1024, 32, 0, 0), DD_OK);
    EXPECT_EQ(plat_dd_screen_changed(), 0);
}

TEST(DdScreen, RefusedModes) {
    struct Case {
        const char* name;
        uint32_t cooperative;
        uint32_t width, height, bpp, refresh, flags;
        PLAT_HRESULT expected;
    };
    // Most cases spoil one property of a request that would otherwise pass. 320x240 at 8 bits, for
    // instance, is accepted under kDisplayLevel but not when only the full-screen and exclusive
    // flags are given.
    const Case cases[] = {
        {"unlisted size", DdDevice::kDisplayLevel, 641, 480, 8, 0, 0, DDERR_INVALIDMODE},
        {"unlisted depth", DdDevice::kDisplayLevel, 640, 480, 15, 0, 0, DDERR_INVALIDMODE},
        {"unlisted refresh", DdDevice::kDisplayLevel, 640, 480, 8, 85, 0, DDERR_INVALIDMODE},
        {"not exclusive", DDSCL_NORMAL, 640, 480, 8, 0, 0, DDERR_NOEXCLUSIVEMODE},
        {"Mode X without leave", DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, 320, 240, 8, 0, 0, DDERR_INVALIDMODE},
        {"standard VGA not listed", DdDevice::kDisplayLevel, 320, 200, 8, 0, DDSCAPS_STANDARDVGAMODE,
         DDERR_INVALIDMODE},
    };
    for (const Case& c : cases) {
        // A new device for each case keeps the cooperative level of one from deciding the next.
        DdDevice dd;
        ASSERT_NE(dd.open(c.cooperative), nullptr) << c.name;
        EXPECT_EQ(plat_dd_set_display_mode(dd.device(), c.width, c.height, c.bpp, c.refresh, c.flags), c.expected)
            << c.name;
        // 1280 is the desktop's width: a refused mode leaves the screen as it was.
        EXPECT_EQ(plat_dd_screen_mode().width, 1280u) << c.name;
    }
}

TEST(DdScreen, StandardVgaModeIsSetByItsFlag) {
    DdDevice dd;
    PLAT_DD_CONFIG config{};
    config.desktop = {1280, 1024, 32, 60, 0};
    config.modes = {{320, 200, 8, 70, DDSCAPS_STANDARDVGAMODE}, {1280, 1024, 32, 60, 0}};
    plat_dd_configure(config);
    ASSERT_NE(dd.open(), nullptr);
    // Size and depth match the only 320x200 entry, yet without the flag that entry is not
    // considered. With it, refresh 0 takes the 70 Hz listed.
    EXPECT_EQ(plat_dd_set_display_mode(dd.device(), 320, 200, 8, 0, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(plat_dd_set_display_mode(dd.device(), 320, 200, 8, 0, DDSCAPS_STANDARDVGAMODE), DD_OK);
    EXPECT_EQ(plat_dd_screen_mode().refresh, 70u);
}

TEST(DdObjects, InterfacesShareOneCountAndTheLastReleaseTakesEverything) {
    // open() is not called. DdDevice only lends its window here, and the device is created by hand
    // so that the test knows each reference.
    DdDevice dd;
    PLAT_DD_DEVICE* first = nullptr;
    ASSERT_EQ(plat_dd_create(nullptr, &first), DD_OK);
    PLAT_DD_DEVICE* second = nullptr;
    EXPECT_EQ(plat_dd_query_interface(first, PLAT_IID_IDIRECTDRAWSURFACE3, &second), PLAT_E_NOINTERFACE);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(plat_dd_query_interface(first, PLAT_IID_IDIRECTDRAW2, &second), DD_OK);
    // Creation took one reference, the refused query none and the accepted query one. Releasing
    // first takes the count from 2 to 1, and second stays usable.
    EXPECT_EQ(plat_dd_release(first), 1u);
    ASSERT_EQ(plat_dd_set_cooperative_level(second, dd.window(), DdDevice::kDisplayLevel), DD_OK);
    EXPECT_EQ(plat_dd_cooperative_flags(), DdDevice::kDisplayLevel);
    EXPECT_EQ(plat_dd_cooperative_window(), dd.window());

    PLAT_DD_SURFACEDESC d = dd_desc();
    // Only the caps are given, because a primary takes its size and format from the screen's mode.
    d.flags = DDSD_CAPS;
    d.caps = DDSCAPS_PRIMARYSURFACE;
    PLAT_DD_SURFACE* primary = nullptr;
    ASSERT_EQ(plat_dd_create_surface(second, &d, &primary), DD_OK);
    PLAT_DD_CLIPPER* clipper = nullptr;
    ASSERT_EQ(plat_dd_create_clipper(second, 0, &clipper), DD_OK);
    EXPECT_EQ(plat_dd_set_clipper(primary, clipper), DD_OK);
    EXPECT_EQ(plat_dd_release(clipper), 1u);  // the primary holds it now
    // The three are the device, the primary and the clipper.
    EXPECT_EQ(plat_dd_live_objects(), 3);

    // The primary was never released by the test. It goes with the device, and so does the clipper
    // it holds.
    EXPECT_EQ(plat_dd_release(second), 0u);
    EXPECT_EQ(plat_dd_live_objects(), 0);
    EXPECT_EQ(plat_dd_misuses(), 0);
    // Handles of what has gone fail instead of reaching freed memory.
    EXPECT_EQ(plat_dd_release(second), 0u);
    PLAT_DD_SURFACEDESC lock = dd_desc();
    EXPECT_EQ(plat_dd_lock(primary, nullptr, &lock, 0), DDERR_INVALIDOBJECT);
    // One misuse for the release of the dead device and one for the lock of the dead surface.
    EXPECT_EQ(plat_dd_misuses(), 2);
}

TEST(DdObjects, ExclusiveLevelNeedsAWindowAndBothFlags) {
    DdDevice dd;
    PLAT_DD_DEVICE* device = nullptr;
    ASSERT_EQ(plat_dd_create(nullptr, &device), DD_OK);
    EXPECT_EQ(plat_dd_set_cooperative_level(device, nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_INVALIDPARAMS);
    // Exclusive without full screen is refused even with a window, while the normal level below
    // needs no window.
    EXPECT_EQ(plat_dd_set_cooperative_level(device, dd.window(), DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    EXPECT_EQ(plat_dd_set_cooperative_level(device, nullptr, DDSCL_NORMAL), DD_OK);
    PLAT_DD_DEVICE* other = nullptr;
    // The first argument selects a display driver, with null for the default one; an interface id
    // is no driver and is refused.
    EXPECT_EQ(plat_dd_create(&PLAT_IID_IDIRECTDRAW2, &other), DDERR_INVALIDPARAMS);
    plat_dd_release(device);
}

TEST(DdFailures, ScriptedResultsComeInTurnAndEveryCallCounts) {
    DdDevice dd;
    ASSERT_NE(dd.open(), nullptr);
    PLAT_DD_SURFACE* s = dd.offscreen(16, 16);
    ASSERT_NE(s, nullptr);
    plat_dd_forget_calls();
    // Each call takes the next result from the list. DD_OK lets that call do its real work, and
    // once the list is used up the calls work again, so the fifth lock succeeds.
    plat_dd_fail("Lock", {DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, DD_OK, DDERR_SURFACELOST});
    std::vector<PLAT_HRESULT> results;
    for (int i = 0; i < 5; ++i) {
        PLAT_DD_SURFACEDESC d = dd_desc();
        // DDLOCK_WAIT does not make the lock retry: a scripted "still drawing" comes straight back
        // and counts as one call.
        results.push_back(plat_dd_lock(s, nullptr, &d, DDLOCK_WAIT));
        if (results.back() == DD_OK) plat_dd_unlock(s, nullptr);
    }
    EXPECT_EQ(results, (std::vector<PLAT_HRESULT>{DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, DD_OK,
                                                  DDERR_SURFACELOST, DD_OK}));
    EXPECT_EQ(plat_dd_calls("Lock"), 5);
    // Only the third and fifth locks succeeded, so only those two were unlocked.
    EXPECT_EQ(plat_dd_calls("Unlock"), 2);

    plat_dd_fail("DirectDrawCreate", {DDERR_GENERIC});
    // A pointer that is not null going in proves that the failing create writes null to it.
    PLAT_DD_DEVICE* device = reinterpret_cast<PLAT_DD_DEVICE*>(1);
    EXPECT_EQ(plat_dd_create(nullptr, &device), DDERR_GENERIC);
    EXPECT_EQ(device, nullptr);
    plat_dd_fail("SetDisplayMode", {DDERR_GENERIC});
    EXPECT_EQ(plat_dd_set_display_mode(dd.device(), 640, 480, 8, 0, 0), DDERR_GENERIC);
    // A scripted failure acts before the mode is touched, so the desktop's width is still there.
    EXPECT_EQ(plat_dd_screen_mode().width, 1280u);
}

}  // namespace
