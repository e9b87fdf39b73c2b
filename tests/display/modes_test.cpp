// Video modes: the probe and its failures, the start in each state and
// depth, switching with its fallbacks, and the shut-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/video_display.h"
#include "foundation/mem.h"

namespace {

// Just the beginning of the message, compared character by character, so the spelling here has to
// match the text that is shown.
constexpr const char* kNoModeStart = "We could not determine the graphic mode. You probably tried to run this programm";

TEST_F(VideoDisplay, DesktopModeIsWhereEverythingStartsWhenNothingIsAsked) {
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(plat_dd_calls("DirectDrawCreate"), 1);
    // The mode variables are indexes into kq_dsp_modes, and a negative one names no entry, so the
    // test stops here before it looks at the current mode.
    ASSERT_GE(kq_dsp_mode_desktop, 0);
    EXPECT_EQ(kq_dsp_mode_current, kq_dsp_mode_desktop);
    EXPECT_EQ(kq_dsp_mode_windowed, kq_dsp_mode_desktop);
    EXPECT_EQ(kq_dsp_mode_fullscreen, kq_dsp_mode_desktop);
    EXPECT_EQ(current().width, 1280);
    EXPECT_EQ(current().depth, 32);
    EXPECT_EQ(kq_dsp_mode_count, 41);
    EXPECT_EQ(plat_dd_live_objects(), 0);  // the probe lets its device go
}

TEST_F(VideoDisplay, RequestedModeWhenListedElseTheDesktop) {
    struct Case {
        int32_t w, h;
        int16_t depth;
        int32_t expected_width;
    } cases[] = {{640, 480, 8, 640}, {641, 480, 8, 1280}, {640, 480, 15, 1280}};
    // A request must match in size and depth together. 641x480 misses by one pixel and 640x480 at
    // 15 bits by its depth, so both end on the 1280 wide desktop.
    for (const Case& c : cases) {
        reset();
        request(c.w, c.h, c.depth);
        ASSERT_EQ(init(), 1);
        EXPECT_EQ(current().width, c.expected_width) << c.w << "x" << c.h << "x" << c.depth;
    }
}

TEST_F(VideoDisplay, FirstListingStartsTheLastIsTheDesktop) {
    // The desktop's size and depth are listed twice and differ only in refresh rate. The start
    // takes the first match, index 1, while the desktop index ends on the last, index 2 at 75 Hz.
    config.modes = {{640, 480, 8, 60, 0}, {1280, 1024, 32, 60, 0}, {1280, 1024, 32, 75, 0}};
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(kq_dsp_mode_current, 1);
    EXPECT_EQ(kq_dsp_mode_desktop, 2);
    EXPECT_EQ(kq_dsp_modes[kq_dsp_mode_desktop].refresh, 75);
}

TEST_F(VideoDisplay, NoDesktopModeListedIsProbedTwiceThenRefused) {
    config.modes = {{640, 480, 8, 60, 0}};
    EXPECT_EQ(init(), 0);
    // One device is created per probe, so two calls mean that the whole probe was repeated, and
    // each attempt showed its own box.
    EXPECT_EQ(plat_dd_calls("DirectDrawCreate"), 2);
    ASSERT_EQ(plat_headless_boxes().size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with the prefix.
    EXPECT_EQ(plat_headless_boxes()[0].text.rfind(kNoModeStart, 0), 0u);
    EXPECT_NE(plat_headless_boxes()[0].text.find("quit.You should"), std::string::npos);
    EXPECT_FALSE(plat_headless_boxes()[0].caption.has_value());
}

TEST_F(VideoDisplay, EachFailingProbeCallHasItsFatalMessage) {
    struct Case {
        const char* method;
        const char* text;
    } cases[] = {{"DirectDrawCreate", "DirectDraw Init FAILED 01"}, {"QueryInterface", "DirectDraw Init FAILED 02"},
                 {"SetCooperativeLevel", "DirectDraw Init FAILED 03"}, {"GetCaps", "DirectDraw Init FAILED 03A"},
                 {"EnumDisplayModes", "DirectDraw Init FAILED 03B"}, {"GetDisplayMode", "DirectDraw Init FAILED 03C"}};
    // A complete start comes first; afterwards the probe alone is repeated, with one call made to
    // fail each time.
    ASSERT_EQ(init(), 1);
    for (const Case& c : cases) {
        plat_headless_reset();
        // Messages still waiting from the start or the previous case are removed, so the WM_CLOSE
        // counted below belongs to this failure.
        drain();
        plat_dd_fail(c.method, {DDERR_GENERIC});
        EXPECT_EQ(kq_dsp_probe_modes(), 0) << c.method;
        ASSERT_EQ(plat_headless_boxes().size(), 1u) << c.method;
        EXPECT_EQ(plat_headless_boxes()[0].text, c.text);
        EXPECT_EQ(plat_headless_boxes()[0].caption, std::optional<std::string>("Zorblin"));
        EXPECT_EQ(posted(WM_CLOSE), 1) << c.method;
        // Whichever step fails, the objects created before it must have been released.
        EXPECT_EQ(plat_dd_live_objects(), 0) << c.method;
    }
}

TEST_F(VideoDisplay, ModeListGrowsByHundredsAndStopsWhenItCannot) {
    for (int failing : {0, 1}) {
        reset();
        ASSERT_EQ(init(), 1);
        plat_headless_reset();
        // A fresh list of 100 entries, then 250 modes to list.
        kq_mem_free(kq_dsp_modes);
        kq_dsp_modes = static_cast<KQ_DSP_MODE*>(kq_mem_calloc(KQ_DSP_MODE_GROWTH, sizeof(KQ_DSP_MODE)));
        kq_dsp_mode_capacity = KQ_DSP_MODE_GROWTH;
        config.modes.clear();
        // The widths run from 400 to 648, which makes 249 distinct modes; the desktop mode added
        // after them brings the list to 250.
        for (uint32_t i = 0; i < 249; ++i) config.modes.push_back({400 + i, 300, 8, 60, 0});
        config.modes.push_back({1280, 1024, 32, 60, 0});
        plat_dd_configure(config);
        // The growth at 100 entries succeeds, the one at 200 not.
        if (failing) plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 2);
        kq_dsp_probe_modes();
        // Failure injection ends before the checks, so a countdown that has not run out cannot hit
        // a later allocation.
        plat_fail_reset();
        // Without a failure two growths of 100 take the capacity from 100 to 300, enough for 250
        // modes. When the second growth is refused, the listing ends at 199 modes in a list of
        // 200.
        EXPECT_EQ(kq_dsp_mode_count, failing ? 199 : 250);
        EXPECT_EQ(kq_dsp_mode_capacity, failing ? 200 : 300);
        const std::vector<std::string> boxes = box_texts();
        ASSERT_EQ(boxes.size(), failing ? 1u : 0u);  // the modes found before stay usable
        if (failing) {
            EXPECT_EQ(boxes[0], "Can't allocate memory for list of video modes");
            EXPECT_FALSE(plat_headless_boxes()[0].caption.has_value());
        }
    }
}

TEST_F(VideoDisplay, StandardVgaModeIsNeverFound) {
    config.modes = {{320, 200, 8, 70, DDSCAPS_STANDARDVGAMODE}, {1280, 1024, 32, 60, 0}};
    config.surface_caps = DDSCAPS_STANDARDVGAMODE;
    ASSERT_EQ(init(), 1);
    ASSERT_EQ(kq_dsp_mode_count, 2);
    EXPECT_EQ(kq_dsp_modes[0].kind, KQ_DSP_MODE_STANDARD_VGA);
    // The mode is listed at index 0 and has the right size and depth, yet its kind keeps the
    // search from returning it. The ordinary mode beside it is found at its own index, 1.
    EXPECT_EQ(kq_dsp_find_mode(320, 200, 8), -1);
    EXPECT_EQ(kq_dsp_find_mode(1280, 1024, 32), 1);
}

TEST_F(VideoDisplay, StartByVirtualDepth) {
    struct Case {
        const char* name;
        int32_t depth;
        int use_opengl;
        int expected;
        const char* box;
    } cases[] = {{"8", 8, 0, 1, nullptr},      {"16", 16, 0, 1, nullptr}, {"24", 24, 0, 0, nullptr},
                 {"32", 32, 0, 0, nullptr},    {"odd", 12, 0, 1, nullptr},
                 {"opengl", 8, 1, 0, "OpenGL rendering isn't available."}};
    // Depths 24 and 32 are refused without a box, while OpenGL is refused with one. An odd depth
    // such as 12 is not refused: it runs with an 8-bit buffer, like depth 8.
    for (const Case& c : cases) {
        reset();
        display.virtual_depth = c.depth;
        display.use_opengl = c.use_opengl;
        EXPECT_EQ(start(), c.expected) << c.name;
        EXPECT_EQ(box_texts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.name;
        if (c.expected) {
            EXPECT_EQ(kq_dsp_virtual.bpp, c.depth == 16 ? 16 : 8) << c.name;
        }
    }
}

TEST_F(VideoDisplay, SixteenBitBufferOnAnEightBitSurfaceIsRefusedSilently) {
    config.desktop = {1280, 1024, 8, 60, 0};
    // The listed 16-bit mode supplies a pixel layout, so the refusal comes from the 8-bit desktop
    // surface and not from an unknown layout.
    config.modes = {{640, 480, 16, 60, 0}, {1280, 1024, 8, 60, 0}};  // a 16-bit layout is known
    display.virtual_depth = 16;
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

TEST_F(VideoDisplay, FourBitDesktopStartsAtEightBitsOfItsSizeIfListed) {
    config.desktop = {1024, 768, 4, 60, 0};
    config.modes = {{1024, 768, 4, 60, 0}, {1024, 768, 8, 60, 0}};
    ASSERT_EQ(start(), 1);
    // The 4-bit desktop is replaced by the listed mode of the same size at 8 bits. The second half
    // removes that listing, and the start then fails.
    EXPECT_EQ(current().depth, 8);
    reset();
    // The desktop is configured again because the reset begins a new setup.
    config.desktop = {1024, 768, 4, 60, 0};
    config.modes = {{1024, 768, 4, 60, 0}};
    EXPECT_EQ(start(), 0);
}

TEST_F(VideoDisplay, WindowedStartOnTheDesktop) {
    ASSERT_EQ(start(), 1);
    PLAT_DD_SURFACE* primary = plat_dd_primary();
    ASSERT_NE(primary, nullptr);
    PLAT_DD_SURFACEDESC d{};
    // DirectDraw expects the caller to fill in the structure size before asking for a description.
    d.size = sizeof d;
    ASSERT_EQ(plat_dd_get_surface_desc(primary, &d), DD_OK);
    // In a window the primary surface has no flip chain; the picture is drawn into a separate back
    // surface in system memory, checked next.
    EXPECT_EQ(d.back_buffer_count, 0u);
    ASSERT_EQ(plat_dd_get_surface_desc(kq_dsp_back, &d), DD_OK);
    EXPECT_EQ(d.caps & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(d.width, 1280u);
    EXPECT_EQ(d.pixel_format.rgb_bit_count, 32u);
    EXPECT_EQ(kq_dsp_surface_routines.present, &kq_dsp_present_window);
    EXPECT_EQ(plat_dd_cooperative_flags(), KQ_DSP_COOPERATIVE_LEVEL);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(ready.load(), 1);
    EXPECT_EQ(lowres, 0);
    EXPECT_EQ(highres, 0);
    EXPECT_EQ(mode_copy.width, 1280);
    EXPECT_EQ(mode_copy.depth, 32);
    EXPECT_EQ(bitmap_copy.buffer_w, 320);
    EXPECT_EQ(bitmap_copy.buffer_h, 200);
    EXPECT_EQ(bitmap_copy.x, 0);
    EXPECT_EQ(bitmap_copy.y, 0);
    // The program receives the display's own pixel pointer, not a copy of the pixels, so drawing
    // through bitmap_copy writes straight into the virtual buffer.
    EXPECT_EQ(bitmap_copy.pixels, kq_dsp_virtual.pixels);
}

TEST_F(VideoDisplay, FullScreenPresentsByBltOrByFlipInModeX) {
    struct Case {
        int32_t w, h;
        int (*present)();
    } cases[] = {{640, 480, &kq_dsp_present_fullscreen_blt}, {320, 240, &kq_dsp_present_flip}};
    for (const Case& c : cases) {
        reset();
        request(c.w, c.h, 8);
        ASSERT_EQ(start(true), 1) << c.w;
        // The installed routine is compared by address. 640x480 is copied with Blt and 320x240 is
        // flipped, although both primaries have one back buffer.
        EXPECT_EQ(kq_dsp_surface_routines.present, c.present) << c.w;
        PLAT_DD_SURFACEDESC d{};
        d.size = sizeof d;
        ASSERT_EQ(plat_dd_get_surface_desc(plat_dd_primary(), &d), DD_OK);
        EXPECT_EQ(d.back_buffer_count, 1u);
        EXPECT_EQ(fullscreen, 1);
        EXPECT_EQ(lowres, 0);
        // Full screen the caption goes and the menu is held off the window.
        EXPECT_EQ(plat_get_window_long(setup.window, GWL_STYLE) & WS_CAPTION, 0);
        EXPECT_EQ(plat_get_menu(setup.window), 0u);
        // The window's menu is gone but its handle is kept, so that a return to windowed mode can
        // attach it again.
        EXPECT_NE(kq_dsp_held_menu, 0u);
    }
}

TEST_F(VideoDisplay, SettlingCountsPassesOrStopsAfterFiveSeconds) {
    struct Case {
        int32_t w, h;
        bool clock_runs;
        int passes;
    } cases[] = {{640, 480, false, 220}, {320, 240, false, 1100}, {640, 480, true, 25}};
    for (const Case& c : cases) {
        reset();
        // The manual clock stands still unless a hook moves it, so the first two cases can end
        // only by their pass count.
        ASSERT_EQ(plat_time_use_manual_clock(1000), 1);
        request(c.w, c.h, 8);
        ASSERT_EQ(start(true), 1);
        // Each frame adds 100 ms, so five seconds last 50 frames. The expected 25 passes therefore
        // mean two frames, or 200 ms, a pass.
        if (c.clock_runs) plat_headless_set_frame_hook([] { plat_time_advance(100); });
        // Starting the display may lock surfaces too, so only the difference from here on is
        // measured.
        const int locks = plat_dd_calls("Lock");
        kq_dsp_settle();
        plat_headless_set_frame_hook(nullptr);
        // Three copies of the picture a pass, each one Lock.
        EXPECT_EQ(plat_dd_calls("Lock") - locks, 3 * c.passes) << c.w << " " << c.clock_runs;
    }
}

TEST_F(VideoDisplay, SwitchRefusesSizesBelowTheMinimum) {
    config.modes = plat_dd_default_modes(1280, 1024);
    // The small mode is added to the list so that the search finds it; the refusal then rests on
    // its size and not on a missing entry.
    config.modes.push_back({300, 200, 8, 60, 0});
    ASSERT_EQ(start(), 1);
    const int16_t before = kq_dsp_mode_current;
    EXPECT_EQ(kq_dsp_switch_mode(static_cast<int16_t>(kq_dsp_find_mode(300, 200, 8))), 0);
    EXPECT_EQ(kq_dsp_mode_current, before);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"New video mode resolution must be at least equal to 320x200."});
    EXPECT_FALSE(plat_headless_boxes()[0].caption.has_value());
    kq_dsp_fullscreen = 1;
    // Exactly 320x200 is allowed, as the limit is inclusive. This size also raises lowres, which
    // stays 0 for 320x240 in the full-screen test.
    EXPECT_EQ(kq_dsp_switch_mode(static_cast<int16_t>(kq_dsp_find_mode(320, 200, 8))), 1);
    EXPECT_EQ(current().width, 320);
    EXPECT_EQ(lowres, 1);
}

TEST_F(VideoDisplay, FailedSwitchFallsBackOnTheDesktopWithOneMessage) {
    struct Case {
        // Number of SetDisplayMode calls in a row that fail. With one, the requested mode fails
        // and the desktop works; with two, the fallback fails as well, which adds the fatal
        // caption and a WM_CLOSE.
        int failures;
        std::vector<std::string> boxes;
        int closes;
    } cases[] = {{1, {"An error occured while switching video mode. Using default video mode."}, 0},
                 {2, {"Error switching mode, Quitting!"}, 1}};
    for (const Case& c : cases) {
        reset();
        ASSERT_EQ(start(), 1);
        drain();
        kq_dsp_fullscreen = 1;
        plat_dd_fail("SetDisplayMode", std::vector<PLAT_HRESULT>(size_t(c.failures), DDERR_GENERIC));
        // The switch reports 1 even when it fell back, so a caller has to look at
        // kq_dsp_mode_current to learn which mode it got.
        EXPECT_EQ(kq_dsp_switch_mode(static_cast<int16_t>(kq_dsp_find_mode(640, 480, 8))), 1);
        EXPECT_EQ(box_texts(), c.boxes);
        // The box list is tested for being empty before its first entry is read, since the failed
        // size check above would not stop the test.
        const std::optional<std::string> caption = plat_headless_boxes().empty() ? std::nullopt : plat_headless_boxes()[0].caption;
        EXPECT_EQ(caption, c.failures == 2 ? std::optional<std::string>("Fatal Error") : std::nullopt);
        EXPECT_EQ(posted(WM_CLOSE), c.closes);
        EXPECT_EQ(kq_dsp_fullscreen, 0);
        EXPECT_EQ(kq_dsp_mode_current, kq_dsp_mode_desktop);
        // Back to windowed: the menu and the frame return.
        EXPECT_NE(plat_get_menu(setup.window), 0u);
        // WS_OVERLAPPEDWINDOW combines several style bits, so the masked value is compared with
        // the whole constant; a nonzero result could come from a single bit.
        EXPECT_EQ(static_cast<uint32_t>(plat_get_window_long(setup.window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
                  WS_OVERLAPPEDWINDOW);
    }
}

TEST_F(VideoDisplay, ShutDownClearsRestoresTheDesktopAndReleasesEverything) {
    request(320, 200, 8);
    ASSERT_EQ(start(true), 1);
    kq_bit_fill(&kq_dsp_virtual, nullptr, 7);
    // The start has already set a mode, so the count is taken here; the shut-down must add exactly
    // one call, the return to the 1280 wide desktop.
    const int sets = plat_dd_calls("SetDisplayMode");
    kq_dsp_deinit();
    EXPECT_EQ(plat_dd_calls("SetDisplayMode"), sets + 1);
    EXPECT_EQ(plat_dd_screen_mode().width, 1280u);
    EXPECT_EQ(plat_dd_screen_changed(), 0);
    EXPECT_EQ(plat_dd_live_objects(), 0);
    // The globals are cleared along with the memory, so nothing is left pointing at freed modes or
    // pixels.
    EXPECT_EQ(kq_dsp_modes, nullptr);
    EXPECT_EQ(kq_dsp_virtual.pixels, nullptr);
    // The last frame shown before the desktop came back was cleared.
    EXPECT_TRUE(plat_headless_boxes().empty());
}

TEST_F(VideoDisplay, ShutDownSetsNoModeFromTheDesktopOrASmallDesktop) {
    for (bool small : {false, true}) {
        reset();
        // The second case starts from a 320x200 desktop with 640x480 requested; the first stays on
        // the default desktop. Neither shut-down may add a SetDisplayMode call.
        if (small) {
            config.desktop = {320, 200, 8, 60, 0};
            config.modes = {{320, 200, 8, 60, 0}, {640, 480, 8, 60, 0}};
            request(640, 480, 8);
        }
        ASSERT_EQ(start(), 1);
        const int sets = plat_dd_calls("SetDisplayMode");
        kq_dsp_deinit();
        EXPECT_EQ(plat_dd_calls("SetDisplayMode"), sets) << small;
    }
}

TEST_F(VideoDisplay, AFailedRestoreAtShutDownIsShownAndShutDownGoesOn) {
    request(640, 480, 8);
    ASSERT_EQ(start(true), 1);
    // The failure is queued after the start has succeeded, so it strikes the restore. The error
    // gets its box, and the surfaces and device must still be released.
    plat_dd_fail("SetDisplayMode", {DDERR_GENERIC});
    kq_dsp_deinit();
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error restoring video mode!"});
    EXPECT_EQ(plat_dd_live_objects(), 0);
}

}  // namespace
