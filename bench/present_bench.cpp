// Times a frame's way to the screen on the headless backend: the virtual
// buffer into the back surface, the present into the primary (Blt windowed
// and full screen, a page flip in Mode X) and the shared conversion into
// the backend's target, against memcpy of as many bytes as the path writes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "display/bitmap.h"
#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "display/palette.h"
#include "platform/backend/backend.h"
#include "platform/backend/headless/headless_screen.h"
#include "platform/dd/dd.h"
#include "platform/win/resources.h"
#include "platform/win/window.h"
#include "resources/resources.h"
#include "tests/support/display_app.h"

namespace {

struct Case {
    const char* label;
    uint32_t bpp;
    int fullscreen;
    int32_t width, height;  // the client, or the mode
};
const Case kCases[] = {
    {"windowed 640x480 client, 8", 8, 0, 640, 480},      {"windowed 640x480 client, 16", 16, 0, 640, 480},
    {"windowed 640x480 client, 24", 24, 0, 640, 480},    {"windowed 640x480 client, 32", 32, 0, 640, 480},
    {"full screen 640x480 Blt, 8", 8, 1, 640, 480},      {"full screen 640x480 Blt, 16", 16, 1, 640, 480},
    {"full screen 640x480 Blt, 24", 24, 1, 640, 480},    {"full screen 640x480 Blt, 32", 32, 1, 640, 480},
    {"Mode X 320x240 flip, 8", 8, 1, 320, 240},
};

DisplayApp bench_app("ZorblinBench", kq_dsp_window_proc);
KQ_APP_SETUP& app = bench_app.setup;
KQ_DSP_MODE mode{};
KQ_BITMAP frame{};
KQ_DSP_SETUP display{0, &mode, &frame, nullptr, 0, 0, 8};
const Case* current = nullptr;

// Full screen the buffer fills a 640x480 mode; windowed the client is laid
// out at (0, 0).
void make_app() {
    app.x = app.y = 0;
    app.width = 640, app.height = 480;
}

void pump() {
    PLAT_MSG msg;
    while (plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        if (msg.message == WM_QUIT) break;
        plat_translate_message(&msg);
        plat_dispatch_message(&msg);
    }
}

void stop_display() {
    if (kq_dsp_started) kq_dsp_deinit();
    kq_dsp_window_style_fullscreen(0);
    kq_dsp_video_reset();
    current = nullptr;
}

// The display started for a case, once for all its runs.
bool start_display(const Case& c) {
    if (current == &c) return true;
    stop_display();
    PLAT_DD_CONFIG config{};
    config.desktop = {1280, 1024, c.fullscreen ? 32 : c.bpp, 60, 0};
    plat_dd_configure(config);
    if (c.fullscreen) {
        kq_dsp_requested_width = c.width;
        kq_dsp_requested_height = c.height;
        kq_dsp_requested_depth = int16_t(c.bpp);
    }
    if (!kq_dsp_main_window) {
        if (!kq_dsp_init(&app)) return false;
        kq_dsp_splashoff();
    } else {
        kq_dsp_app_setup = &app;
        kq_dsp_sizes = app.sizes;
        kq_dsp_read_window_rects();
        if (!kq_dsp_buffers_init() || !kq_dsp_probe_modes()) return false;
    }
    kq_dsp_fullscreen = c.fullscreen;
    if (!kq_dsp_start(&display)) return false;
    if (!c.fullscreen) kq_dsp_set_view_size(0, 0, c.width, c.height, nullptr);
    pump();
    KQ_PALETTE p{};
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i) p.rgb[i][0] = p.rgb[i][1] = p.rgb[i][2] = uint8_t(i);
    kq_pal_set(&p);
    for (int y = 0; y < frame.buffer_h; ++y)
        for (int x = 0; x < frame.buffer_w; ++x) frame.pixels[y * frame.buffer_w + x] = uint8_t(x ^ y);
    // The first frame may size the backend's buffers; the timed ones not.
    kq_dsp_blit_bitmap(&frame, 0);
    kq_dsp_flip();
    current = &c;
    return true;
}

// What a frame writes: the buffer into the back surface, the present into
// the primary (nothing for a flip, which swaps pages), and the target.
size_t bytes_written(const Case& c) {
    const bool flip = c.fullscreen && c.width == 320;
    const size_t buffer = flip ? size_t(320) * 240 : size_t(640) * 480;
    const size_t region = size_t(c.width) * c.height;
    return buffer * (c.bpp / 8) + (flip ? 0 : region * (c.bpp / 8)) + region * 4;
}

std::vector<size_t> case_bytes(std::size(kCases), 0);

void BM_Frame(benchmark::State& state) {
    const size_t i = size_t(state.range(0));
    const Case& c = kCases[i];
    if (!start_display(c)) {
        state.SkipWithError("the display did not start");
        return;
    }
    for (auto _ : state) {
        kq_dsp_blit_bitmap(&frame, 0);
        kq_dsp_flip();
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    plat_backend_select(PLAT_BACKEND_HEADLESS);
    plat_resources_install(&zorblin_resources);
    make_app();
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const size_t bytes = case_bytes[i] = bytes_written(kCases[i]);
        benchmark::RegisterBenchmark(("BM_Frame/" + std::to_string(i)).c_str(), BM_Frame)->Arg(int64_t(i));
        benchmark::RegisterBenchmark(("BM_MemcpyBytes/" + std::to_string(bytes)).c_str(), BM_MemcpyBytes)
            ->Arg(int64_t(bytes));
    }
    RatioReporter reporter;
    const int failed = run_benchmarks(&argc, argv, &reporter);
    stop_display();
    if (kq_dsp_main_window) plat_destroy_window(kq_dsp_main_window);
    if (failed) return 1;

    std::printf("\nframe present path (headless, desktop 1280x1024, virtual depth 8): ns per frame, ratio to "
                "memcpy of the bytes written (back surface + primary + target)\n");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const double t = reporter.get("BM_Frame/" + std::to_string(i) + "/" + std::to_string(i));
        const double ref = reporter.get("BM_MemcpyBytes/" + std::to_string(case_bytes[i]) + "/" +
                                        std::to_string(case_bytes[i]));
        std::printf("%-30s %10.0f ns  %8zu bytes  %6.2f   (goal <= 4)\n", kCases[i].label, t * 1e9, case_bytes[i],
                    ratio(t, ref));
    }
    return 0;
}
