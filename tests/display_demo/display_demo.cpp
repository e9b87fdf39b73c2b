// display_demo: one known picture through the whole display path, for a
// person to look at and for the screen tests to grab.
//
//   display_demo [--depth 8|16|24|32] [--fullscreen] [--headless FILE]
//
// Windowed it sets the desktop's size at that depth and lays a 320x200
// client at (64, 64); full screen it sets 640x480 at that depth. Once the
// frame is up it prints "client X Y" (the client's screen position) and
// "shown", then runs until closed. --headless draws on the emulated display
// only and writes what a 1280x1024 screen would show as a PPM file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/bitmap.h"
#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "display/palette.h"
#include "foundation/error.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/headless/headless_screen.h"
#include "platform/dd/dd.h"
#include "platform/win/resources.h"
#include "platform/win/window.h"
#include "resources/resources.h"
#include "tests/support/display_app.h"

namespace {

// The picture: 16 x 16 blocks of 20 x 12 pixels, block (i, j) of index
// 16 j + i, eight rows of index 255 below, and the marker doubled at (4, 4).
constexpr int kWidth = 320, kHeight = 200;
constexpr int kBlockW = 20, kBlockH = 12;
constexpr int kMarkerAt = 4;
// An 8 x 8 shape no flip or turn maps onto itself: '#' index 255, '.' 0.
constexpr const char* kMarker[8] = {
    "#######.", "#.......", "#.......", "#####...", "#.......", "#.......", "#......#", "#.....##",
};
// The display the headless run pretends to have.
constexpr int kScreenW = 1280, kScreenH = 1024;

KQ_PALETTE demo_palette() {
    KQ_PALETTE p{};
    p.refs = 1;
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i) {
        p.rgb[i][0] = uint8_t(i);
        p.rgb[i][1] = uint8_t(i * 37);
        p.rgb[i][2] = uint8_t(i * 101);
    }
    return p;
}

void draw(KQ_BITMAP* frame, KQ_BITMAP* marker) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame->pixels[y * frame->buffer_w + x] =
                y < 16 * kBlockH ? uint8_t(16 * (y / kBlockH) + x / kBlockW) : uint8_t(255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) marker->pixels[y * 8 + x] = kMarker[y][x] == '#' ? 255 : 0;
    const KQ_RECT to{kMarkerAt, kMarkerAt, 16, 16};
    kq_bit_copy(frame, marker, &to, nullptr, KQ_BIT_DOUBLE);
}

bool pump_until_quit(bool wait) {
    PLAT_MSG msg;
    while (plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        plat_translate_message(&msg);
        plat_dispatch_message(&msg);
    }
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

bool write_ppm(const char* name, const std::vector<uint32_t>& screen) {
    FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kScreenW, kScreenH);
    std::vector<uint8_t> row(size_t(kScreenW) * 3);
    for (int y = 0; y < kScreenH; ++y) {
        for (int x = 0; x < kScreenW; ++x) {
            const uint32_t p = screen[size_t(y) * kScreenW + x];
            row[3 * x] = uint8_t(p >> 16), row[3 * x + 1] = uint8_t(p >> 8), row[3 * x + 2] = uint8_t(p);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// The last headless frame as the screen shows it: full screen the mode
// letterboxed, windowed the client at its place on a black desktop.
std::vector<uint32_t> headless_screen() {
    const PLAT_HEADLESS_FRAME& f = plat_headless_frame();
    if (f.fullscreen) return plat_headless_frame_on_display(kScreenW, kScreenH);
    std::vector<uint32_t> screen(size_t(kScreenW) * kScreenH, 0u);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int sx = f.x + x, sy = f.y + y;
            if (sx >= 0 && sx < kScreenW && sy >= 0 && sy < kScreenH)
                screen[size_t(sy) * kScreenW + sx] = f.pixels[size_t(y) * f.width + x];
        }
    return screen;
}

// The display goes before its window does, as in the game.
LRESULT handler(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE && kq_dsp_started) kq_dsp_deinit();
    return kq_dsp_window_proc(window, message, wparam, lparam);
}

int usage() {
    std::fprintf(stderr, "usage: display_demo [--depth 8|16|24|32] [--fullscreen] [--headless FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int depth = 8;
    bool fullscreen = false;
    const char* headless_out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--depth") && i + 1 < argc)
            depth = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--fullscreen"))
            fullscreen = true;
        else if (!std::strcmp(argv[i], "--headless") && i + 1 < argc)
            headless_out = argv[++i];
        else
            return usage();
    }
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return usage();

    if (!plat_backend_select(headless_out ? PLAT_BACKEND_HEADLESS : PLAT_BACKEND_SDL)) {
        std::fprintf(stderr, "display_demo: this build has no display backend\n");
        return 1;
    }
    if (headless_out) {
        PLAT_DD_CONFIG config{};
        config.desktop = {uint32_t(kScreenW), uint32_t(kScreenH), 32, 60, 0};
        plat_dd_configure(config);
    }
    plat_resources_install(&zorblin_resources);
    KQ_ERROR_SETUP error_setup{};
    KQ_LIST_SETUP list_setup{};
    KQ_MEM_SETUP mem_setup{};
    KQ_STR_SETUP str_setup{};
    kq_error_init(&error_setup);
    kq_list_init(&list_setup);
    kq_mem_init(&mem_setup);
    kq_str_init(&str_setup);

    static DisplayApp demo_app("ZorblinDemo", handler);
    KQ_APP_SETUP& app = demo_app.setup;

    const PLAT_DD_MODE desktop = plat_dd_desktop_mode();
    kq_dsp_requested_width = fullscreen ? 640 : int32_t(desktop.width);
    kq_dsp_requested_height = fullscreen ? 480 : int32_t(desktop.height);
    kq_dsp_requested_depth = int16_t(depth);
    if (!kq_dsp_init(&app)) return 1;

    KQ_DSP_MODE mode{};
    KQ_BITMAP frame{};
    KQ_DSP_SETUP display{0, &mode, &frame, nullptr, 0, 0, 8};
    kq_dsp_fullscreen = fullscreen ? 1 : 0;
    int code = 1;
    KQ_BITMAP marker{};
    const KQ_RECT marker_rect{0, 0, 8, 8};
    if (kq_dsp_start(&display) && kq_bit_alloc(&marker, &marker_rect, 0)) {
        kq_dsp_splashoff();
        const KQ_PALETTE palette = demo_palette();
        kq_pal_set(&palette);
        if (!fullscreen) kq_dsp_set_view_size(64, 64, kWidth, kHeight, nullptr);
        pump_until_quit(false);
        if (frame.pixels && frame.w >= kWidth && frame.h >= kHeight) {
            draw(&frame, &marker);
            kq_dsp_blit_bitmap(&frame, 0);
            kq_dsp_flip();
            code = 0;
        }
    }
    if (code == 0) {
        PLAT_POINT origin{0, 0};
        plat_client_to_screen(app.window, &origin);
        std::printf("client %d %d\n", origin.x, origin.y);
        if (headless_out) {
            if (!write_ppm(headless_out, headless_screen())) code = 1;
            plat_post_message(app.window, WM_CLOSE, 0, 0);
        } else {
            // A frame waits at most a refresh interval for the pump.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (std::chrono::steady_clock::now() < until) pump_until_quit(true);
        }
        std::printf("shown\n");
        std::fflush(stdout);
        while (pump_until_quit(!headless_out)) {
        }
    }
    kq_bit_free(&marker);
    if (kq_dsp_started) kq_dsp_deinit();
    kq_str_deinit();
    kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
    return code;
}
