// The display on a configured emulated device: the app window's fixture,
// a device (modes, desktop, caps, 16-bit layout) set before kq_dsp_init, the
// game's copies of the mode and the virtual buffer, and everything back in
// its load state afterwards.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "display/app_window.h"
#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "display/palette.h"
#include "display/routines.h"
#include "platform/backend/headless/headless_screen.h"
#include "platform/dd/dd.h"
#include "platform/os/os.h"
#include "platform/time/time.h"

class VideoDisplay : public AppWindow {
protected:
    VideoDisplay() { defaults(); }
    ~VideoDisplay() override { clear(); }

    // The display back in its load state for another case; the window
    // stays (one main window a process), back at its first place.
    void reset() {
        if (kq_dsp_started) kq_dsp_deinit();
        kq_dsp_window_style_fullscreen(0);
        kq_dsp_video_reset();
        if (kq_dsp_main_window)
            plat_set_window_pos(kq_dsp_main_window, nullptr, first_rect.left, first_rect.top,
                                first_rect.right - first_rect.left, first_rect.bottom - first_rect.top, SWP_NOZORDER);
        plat_headless_reset();
        drain();
        defaults();
    }

    // The device as configured, then kq_dsp_init (its buffers and the probe
    // only, once the window exists).
    int init() {
        plat_dd_configure(config);
        if (!kq_dsp_main_window) {
            const int done = kq_dsp_init(&setup);
            if (kq_dsp_main_window) plat_get_window_rect(kq_dsp_main_window, &first_rect);
            return done;
        }
        kq_dsp_app_setup = &setup;
        kq_dsp_sizes = setup.sizes;
        kq_dsp_read_window_rects();
        if (!kq_dsp_buffers_init()) return 0;
        return kq_dsp_probe_modes() || kq_dsp_probe_modes();
    }

    // kq_dsp_init and kq_dsp_start, full screen or windowed.
    int start(bool full_screen = false) {
        if (!init()) return 0;
        kq_dsp_fullscreen = full_screen ? 1 : 0;
        return kq_dsp_start(&display);
    }

    // Asks for a mode as the settings would.
    void request(int32_t width, int32_t height, int16_t depth) {
        kq_dsp_requested_width = width;
        kq_dsp_requested_height = height;
        kq_dsp_requested_depth = depth;
    }

    const KQ_DSP_MODE& current() const { return kq_dsp_modes[kq_dsp_mode_current]; }

    static std::vector<std::string> box_texts() {
        std::vector<std::string> texts;
        for (const PLAT_BOX_RECORD& b : plat_headless_boxes()) texts.push_back(b.text);
        return texts;
    }

    // Takes what the queue holds without dispatching it; a pending paint is
    // validated, as it would come back at every peek otherwise.
    static std::vector<Posted> drain() {
        std::vector<Posted> taken;
        PLAT_MSG msg;
        while (plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            if (msg.message == WM_PAINT) {
                PLAT_PAINTSTRUCT paint;
                plat_begin_paint(msg.hwnd, &paint);
                plat_end_paint(msg.hwnd, &paint);
                continue;
            }
            taken.emplace_back(msg.message, msg.wparam);
            if (msg.message == WM_QUIT) break;
        }
        return taken;
    }

    static int posted(uint32_t message) {
        int n = 0;
        for (const Posted& m : drain()) n += m.first == message;
        return n;
    }

    // A palette whose index i is (i, 255 - i, i / 2).
    static KQ_PALETTE ramp() {
        KQ_PALETTE p{};
        p.refs = 1;
        for (int i = 0; i < KQ_PAL_ENTRIES; ++i) {
            p.rgb[i][0] = uint8_t(i);
            p.rgb[i][1] = uint8_t(255 - i);
            p.rgb[i][2] = uint8_t(i / 2);
        }
        return p;
    }
    static uint32_t ramp_xrgb(int i) { return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2); }

    static void after_resize() { ++resizes; }

    void defaults() {
        plat_dd_reset();
        plat_headless_frame_forget();
        config = PLAT_DD_CONFIG{};
        config.desktop = {1280, 1024, 32, 60, 0};
        display = KQ_DSP_SETUP{0, &mode_copy, &bitmap_copy, &VideoDisplay::after_resize, 0, 0, 8};
        mode_copy = KQ_DSP_MODE{};
        bitmap_copy = KQ_BITMAP{};
        resizes = 0;
        fullscreen = lowres = highres = 0;
        ready = 0;
        active = 0;
    }

    void clear() {
        if (kq_dsp_started) kq_dsp_deinit();
        kq_dsp_video_reset();
        if (setup.window && plat_is_window(setup.window)) plat_destroy_window(setup.window);
        setup.window = nullptr;
        kq_dsp_main_window = nullptr;
        kq_dsp_app_setup = nullptr;
        kq_dsp_setup = nullptr;
        kq_dsp_box_owner = nullptr;
        kq_dsp_window_rect = kq_dsp_client_rect = PLAT_RECT{0, 0, 0, 0};
        kq_dsp_minimised = kq_dsp_move_guard = 0;
        kq_dsp_window_active = 0;
        plat_dd_reset();
        plat_headless_frame_forget();
        plat_fail_reset();
        plat_time_use_system_clock();
    }
    static inline int resizes = 0;

    PLAT_DD_CONFIG config{};
    PLAT_RECT first_rect{};
    KQ_DSP_MODE mode_copy{};
    KQ_BITMAP bitmap_copy{};
    KQ_DSP_SETUP display{};
};
