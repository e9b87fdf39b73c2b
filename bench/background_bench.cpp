// Times draw_background against a memcpy of the same rows and strides in
// the same run, at 320 x 200 (copy 480 x 300) and 1024 x 768 (copy
// 1536 x 1152), and prints the ratios. A frame should be one row copy per
// view row, with the offsets worked out once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/error.h"
#include "foundation/list.h"
#include "foundation/mem.h"

namespace {

struct View {
    int cols, rows;
};
constexpr View kViews[] = {{320, 200}, {1024, 768}};

// A background of the view's size scaled to 150 %, as the game's default.
struct Scene {
    KQ_ERROR_SETUP error{0};
    KQ_LIST_SETUP list{0};
    KQ_MEM_SETUP mem{0, 0};
    std::vector<uint8_t> screen;
    explicit Scene(const View& v) {
        kq_error_init(&error);
        kq_list_init(&list);
        kq_mem_init(&mem);
        background.rows = v.rows;
        background.cols = v.cols;
        background.pixels = static_cast<uint8_t*>(engine_alloc(size_t(v.rows) * size_t(v.cols), "bench background"));
        for (size_t i = 0; i < size_t(v.rows) * size_t(v.cols); ++i) background.pixels[i] = uint8_t(i * 7);
        background_loaded = 1;
        resize_background(v.rows * 3 / 2, v.cols * 3 / 2);
        max_x = v.cols - 1;
        max_y = v.rows - 1;
        screen.assign(size_t(v.rows) * size_t(v.cols), 0);
        screen_buffer = screen.data();
    }
    ~Scene() {
        free_background();
        screen_buffer = nullptr;
        kq_mem_deinit();
        kq_list_deinit();
        kq_error_deinit();
    }
};

void BM_DrawBackground(benchmark::State& state) {
    Scene scene(kViews[state.range(0)]);
    const double half = world_width * cell_size / 2.0;
    for (auto _ : state) {
        draw_background(half, 0.0);
        benchmark::DoNotOptimize(scene.screen.data());
    }
}

// The same rows and strides as the camera above: row spare / 2, column
// trunc(0.5 * spare).
void BM_Memcpy(benchmark::State& state) {
    Scene scene(kViews[state.range(0)]);
    const int view_cols = max_x + 1, view_rows = max_y + 1;
    const int spare_cols = background_scaled_cols - max_x - 2, spare_rows = background_scaled_rows - view_rows;
    const uint8_t* source = background_scaled + size_t(spare_rows / 2) * size_t(background_scaled_cols) +
                            size_t(spare_cols / 2);
    for (auto _ : state) {
        for (int y = 0; y < view_rows; ++y)
            std::memcpy(scene.screen.data() + size_t(y) * size_t(view_cols),
                        source + size_t(y) * size_t(background_scaled_cols), size_t(view_cols));
        benchmark::DoNotOptimize(scene.screen.data());
    }
}

BENCHMARK(BM_DrawBackground)->Arg(0)->Arg(1);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (run_benchmarks(&argc, argv, &reporter)) return 1;
    std::printf("\n");
    for (int i = 0; i < 2; ++i) {
        const std::string arg = "/" + std::to_string(i);
        std::printf("draw_background / memcpy, %dx%d view: %.2f   (goal <= 1.2)\n", kViews[i].cols, kViews[i].rows,
                    ratio(reporter.get("BM_DrawBackground" + arg), reporter.get("BM_Memcpy" + arg)));
    }
    return 0;
}
