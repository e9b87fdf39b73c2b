// Times the 8-bit copies of a 320x200 picture into a 640x480 screen against
// memcpy of the bytes each copy writes, measured in the same run: the plain
// centred copy, the doubled copy, the 2x stretch of the animation frames and
// the transparent copy of a sprite-like picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "display/bitmap.h"

namespace {

constexpr int kSourceW = 320, kSourceH = 200, kScreenW = 640, kScreenH = 480;
constexpr size_t kPlainBytes = size_t(kSourceW) * kSourceH;
// Doubling both axes writes four pixels for each source pixel, 640 x 400 = 256,000 bytes against
// 64,000 for the plain copy. Both counts also end up in the names of the memcpy runs, where main
// looks them up.
constexpr size_t kDoubledBytes = 4 * kPlainBytes;

struct Pictures {
    KQ_BITMAP source{}, sprite{}, screen{};
    Pictures() {
        const KQ_RECT s = {0, 0, kSourceW, kSourceH}, d = {0, 0, kScreenW, kScreenH};
        kq_bit_alloc(&source, &s, 8);
        kq_bit_alloc(&sprite, &s, 8);
        kq_bit_alloc(&screen, &d, 8);
        for (int y = 0; y < kSourceH; ++y)
            for (int x = 0; x < kSourceW; ++x) {
                // Rows follow each other without padding, since kq_bit_alloc reserves exactly w *
                // h pixels, one byte each at this depth.
                const size_t at = size_t(y) * kSourceW + x;
                source.pixels[at] = uint8_t(x * 3 + y * 7);
                // Blobs on a clear ground, about half of the picture.
                const int cx = x % 40 - 20, cy = y % 40 - 20;
                // The offsets run from -20 to 19 in each 40 x 40 tile, so the test keeps a disc of
                // radius just under 16. The colours stay within 1 to 200, so 0 occurs only outside
                // the discs.
                sprite.pixels[at] = cx * cx + cy * cy < 250 ? uint8_t(1 + (x + y) % 200) : 0;
            }
    }
    ~Pictures() {
        kq_bit_free(&source);
        kq_bit_free(&sprite);
        kq_bit_free(&screen);
    }
};

Pictures& pictures() {
    // Built on the first call, which each benchmark makes before its timed loop, so allocating and
    // filling the pictures is not measured. The screen keeps what the previous benchmark drew.
    static Pictures p;
    return p;
}

void BM_Plain(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        kq_bit_copy(&p.screen, &p.source, nullptr, nullptr, KQ_BIT_CENTRE);
        // Makes the written pixels count as observed, so the compiler cannot drop or merge the
        // copies.
        benchmark::ClobberMemory();
    }
}

void BM_Doubled(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        kq_bit_copy(&p.screen, &p.source, nullptr, nullptr, KQ_BIT_DOUBLE | KQ_BIT_CENTRE);
        benchmark::ClobberMemory();
    }
}

void BM_Stretched(benchmark::State& state) {
    Pictures& p = pictures();
    // Twice the source is 640 x 400, and starting at row 40 leaves 40 rows free above and below on
    // the 480-row screen.
    const KQ_RECT frame = {0, 40, 2 * kSourceW, 2 * kSourceH};
    for (auto _ : state) {
        kq_bit_copy(&p.screen, &p.source, &frame, nullptr, KQ_BIT_STRETCH | KQ_BIT_SOFTWARE);
        benchmark::ClobberMemory();
    }
}

void BM_Transparent(benchmark::State& state) {
    Pictures& p = pictures();
    for (auto _ : state) {
        kq_bit_copy_transp(&p.screen, &p.sprite, nullptr, nullptr, KQ_BIT_CENTRE);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemcpyBytes)->Arg(kPlainBytes)->Arg(kDoubledBytes);
BENCHMARK(BM_Plain);
BENCHMARK(BM_Doubled);
BENCHMARK(BM_Stretched);
BENCHMARK(BM_Transparent);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (run_benchmarks(&argc, argv, &reporter)) return 1;

    struct Row {
        const char* label;
        const char* name;
        size_t bytes;
        double goal;
    };
    // Each name must match a registered benchmark, and the byte count picks the memcpy run to
    // divide by. The goal is only printed, not enforced.
    const Row rows[] = {
        {"plain opaque (centred)", "BM_Plain", kPlainBytes, 1.5},
        {"doubled", "BM_Doubled", kDoubledBytes, 6},
        {"stretched 2x (0x82)", "BM_Stretched", kDoubledBytes, 20},
        {"transparent plain, sprite", "BM_Transparent", kPlainBytes, 16},
    };
    std::printf("\n8-bit copies, 320x200 into 640x480: ns per copy, ratio to memcpy of the bytes written\n");
    for (const Row& r : rows) {
        // If the command line filters out either run, get returns 0 and the ratio prints as 0.00.
        const double t = reporter.get(r.name), ref = reporter.get("BM_MemcpyBytes/" + std::to_string(r.bytes));
        std::printf("%-28s %10.0f ns  %6.2f   (goal <= %g)\n", r.label, t * 1e9, ratio(t, ref), r.goal);
    }
    return 0;
}
