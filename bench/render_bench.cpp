// The renderer over the generated test level: frame times of draw_world
// alone and of the scene (background, then world) along a fixed camera
// path, against filling the same frame once, at the game's view settings.
//
//   taskset -c 0 build/bench/render_bench [--frames N]
//
// Prints per view size the median and 95th percentile of each, the fill
// reference (median of many memsets of the frame), the ratios, frames per
// second, the fraction of the 10 ms logic tick and a checksum of the last
// frame. Nothing is asserted; any other argument (CTest's smoke run) keeps
// the path short.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "support/testroom_views.h"
#include "tools/common/foundation_session.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickSeconds = 0.010;

struct Pose {
    double x, y, z;
};

// An intro glide from high and far back down to the play camera, then the
// paddle's sweep from side to side.
std::vector<Pose> camera_path(int frames) {
    std::vector<Pose> path;
    const int glide = frames / 3;
    for (int i = 0; i < glide; ++i) {
        const double t = double(i) / glide;
        path.push_back({ROOM_CAMERA_X, ROOM_CAMERA_Y + 60 * (1 - t), ROOM_CAMERA_Z + 30 * (1 - t)});
    }
    for (int i = glide; i < frames; ++i) {
        const double t = double(i - glide) / std::max(1, frames - glide);
        path.push_back({ROOM_CAMERA_X + 80 * std::sin(t * 6.283185307179586), ROOM_CAMERA_Y, ROOM_CAMERA_Z});
    }
    return path;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats {
    double median, p95;
};

Stats stats_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

uint32_t checksum(const std::vector<uint8_t>& frame) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (uint8_t b : frame) h = (h ^ b) * 16777619u;
    return h;
}

void run_size(int width, int height, int frames) {
    std::vector<uint8_t> frame;
    set_room_view(RoomView::Play, width, height, frame);
    const std::vector<Pose> path = camera_path(frames);

    // The reference: one fill of the same frame, median of many.
    std::vector<double> fills;
    for (int i = 0; i < 2000; ++i) {
        const Clock::time_point start = Clock::now();
        std::memset(screen_buffer, i & 255, size_t(max_x + 1) * size_t(max_y + 1));
        fills.push_back(seconds_since(start));
    }
    const double fill = stats_of(fills).median;

    std::vector<double> world, scene;
    for (const Pose& p : path) {
        step_test_room();  // outside the timing
        std::fill(frame.begin(), frame.end(), 0);
        Clock::time_point start = Clock::now();
        draw_world(p.x, p.y, p.z, 0);
        world.push_back(seconds_since(start));
        start = Clock::now();
        draw_background(p.x, p.y);
        draw_world(p.x, p.y, p.z, 0);
        scene.push_back(seconds_since(start));
    }
    const Stats w = stats_of(world), s = stats_of(scene);
    std::printf("%dx%d: fill %.1f us\n", width, height, fill * 1e6);
    for (const auto& [name, st] : {std::pair{"draw_world", w}, std::pair{"scene", s}})
        std::printf("  %-10s median %8.1f us  p95 %8.1f us  ratio %6.2f fills  %8.0f fps  %.3f of the tick\n", name,
                    st.median * 1e6, st.p95 * 1e6, st.median / fill, 1.0 / st.median, st.median / kTickSeconds);
    std::printf("  checksum of the last frame %08x\n", checksum(frame));
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max(3, std::atoi(argv[++i]));
        else
            frames = 12;
    }
    std::error_code ec;
    std::filesystem::current_path(ZORBLIN_TESTROOM_DIR, ec);
    if (ec) {
        std::fprintf(stderr, "render_bench: no test level in %s\n", ZORBLIN_TESTROOM_DIR);
        return 1;
    }
    FoundationSession session(nullptr);
    if (!load_test_room()) {
        std::fprintf(stderr, "render_bench: the test level did not load\n");
        return 1;
    }
    std::printf("render_bench: %d frames per size, camera path from (%.1f, %.1f, %.1f)\n", frames, ROOM_CAMERA_X,
                ROOM_CAMERA_Y + 60, ROOM_CAMERA_Z + 30);
    for (const auto& [w, h] : {std::pair{320, 200}, {640, 480}, {800, 600}, {1024, 768}}) run_size(w, h, frames);
    release_test_room();
    return 0;
}
