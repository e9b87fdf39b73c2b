// Times the memory module against the C library in the same run and prints
// the ratios that matter: a level load (named blocks with transient picture
// buffers in between, then half released in allocation order and half in
// reverse) at 1,000 and 20,000 blocks, and a list pass at N and 10N.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/error.h"
#include "foundation/list.h"
#include "foundation/mem.h"

namespace {

constexpr int kSmallLoad = 1000;
constexpr int kLargeLoad = 20000;
constexpr int kListItems = 10000;

struct Request {
    size_t size;
    size_t transient;  // 0, or the size of a picture buffer taken and given back after this block
    char name[32];
};

// A fixed table: mostly records of a few KiB, now and then a picture of
// 1-64 KiB, and a transient decoding buffer every few blocks.
const std::vector<Request>& level_table() {
    static std::vector<Request> table = [] {
        std::vector<Request> t(kLargeLoad);
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xFFFFFF;
        };
        for (int i = 0; i < kLargeLoad; ++i) {
            bool picture = next() % 5 == 0;
            t[i].size = picture ? 1024 + next() % (63 * 1024) : 256 + next() % (4 * 1024);
            t[i].transient = next() % 4 == 0 ? 1024 + next() % (63 * 1024) : 0;
            std::snprintf(t[i].name, sizeof t[i].name, picture ? "Picture %d" : "Level record %d", i);
        }
        return t;
    }();
    return table;
}

struct GlibcBlock {
    void* block;
    char* name;
};

void load_glibc(int n, std::vector<GlibcBlock>& held) {
    const std::vector<Request>& table = level_table();
    for (int i = 0; i < n; ++i) {
        GlibcBlock b{std::malloc(table[i].size), strdup(table[i].name)};
        static_cast<char*>(b.block)[0] = 1;
        held[i] = b;
        if (table[i].transient) {
            void* t = std::malloc(table[i].transient);
            benchmark::DoNotOptimize(t);
            std::free(t);
        }
    }
    auto release = [&](int i) {
        std::free(held[i].name);
        std::free(held[i].block);
    };
    for (int i = 0; i < n / 2; ++i) release(i);
    for (int i = n - 1; i >= n / 2; --i) release(i);
}

void load_kq(int n, std::vector<void*>& held) {
    const std::vector<Request>& table = level_table();
    for (int i = 0; i < n; ++i) {
        void* b = kq_mem_malloc(table[i].size);
        static_cast<char*>(b)[0] = 1;
        kq_mem_name(b, table[i].name);
        held[i] = b;
        if (table[i].transient) {
            void* t = kq_mem_malloc(table[i].transient);
            benchmark::DoNotOptimize(t);
            kq_mem_free(t);
        }
    }
    for (int i = 0; i < n / 2; ++i) kq_mem_free(held[i]);
    for (int i = n - 1; i >= n / 2; --i) kq_mem_free(held[i]);
}

struct Framework {
    KQ_ERROR_SETUP error{0};
    KQ_LIST_SETUP list{0};
    KQ_MEM_SETUP mem{0, 0};
    Framework() {
        kq_error_init(&error);
        kq_list_init(&list);
        kq_mem_init(&mem);
    }
    ~Framework() {
        kq_mem_deinit();
        kq_list_deinit();
        kq_error_deinit();
    }
};

// Each runs the pattern once untimed first, so that both allocators start
// from their steady state (the heap keeps its buffers, as in the game).
void BM_LevelLoadGlibc(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::vector<GlibcBlock> held(n);
    load_glibc(n, held);
    for (auto _ : state) load_glibc(n, held);
}

void BM_LevelLoadKq(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Framework framework;
    std::vector<void*> held(n);
    load_kq(n, held);
    for (auto _ : state) load_kq(n, held);
}

void BM_List(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Framework framework;
    KQ_LIST* list = nullptr;
    kq_list_create(&list);
    auto pass = [&] {
        for (int i = 0; i < n; ++i) kq_list_add(list, reinterpret_cast<void*>(uintptr_t(i + 1)));
        kq_list_reverse(list);
        while (kq_list_count(list)) kq_list_remove_last(list);
    };
    pass();
    for (auto _ : state) pass();
    kq_list_destroy(list);
}

BENCHMARK(BM_LevelLoadGlibc)->Arg(kSmallLoad)->Arg(kLargeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelLoadKq)->Arg(kSmallLoad)->Arg(kLargeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List)->Arg(kListItems)->Arg(10 * kListItems)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (run_benchmarks(&argc, argv, &reporter)) return 1;

    auto load = [&](int n) {
        return ratio(reporter.get("BM_LevelLoadKq/" + std::to_string(n)),
                     reporter.get("BM_LevelLoadGlibc/" + std::to_string(n)));
    };
    double small = load(kSmallLoad);
    double large = load(kLargeLoad);
    double lists = ratio(reporter.get("BM_List/" + std::to_string(10 * kListItems)),
                         reporter.get("BM_List/" + std::to_string(kListItems)));
    std::printf("\nlevel load, kq_mem / C library, %d blocks:  %.2f\n", kSmallLoad, small);
    std::printf("level load, kq_mem / C library, %d blocks: %.2f   (goal <= 2, aim 1.5)\n", kLargeLoad, large);
    std::printf("growth, ratio(%d) / ratio(%d):              %.2f   (goal <= 1.5)\n", kLargeLoad, kSmallLoad,
                ratio(large, small));
    std::printf("lists, time(%d) / time(%d):                %.2f   (goal <= 15)\n", 10 * kListItems, kListItems, lists);
    return 0;
}
