// The console reporter of the benchmarks, keeping each run's time per
// iteration so that a benchmark can print its ratios against a reference
// measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0) seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per iteration of the named run; 0 when it did not run.
    double get(const std::string& name) const {
        auto it = seconds.find(name);
        return it == seconds.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> seconds;
};

// Runs the benchmarks the command line selects through one reporter; 1 for
// an argument benchmark does not know.
inline int run_benchmarks(int* argc, char** argv, RatioReporter* reporter) {
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}

// a / b, or 0 without a reference.
inline double ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

// The reference of the copy benchmarks: memcpy of state.range(0) bytes.
inline void BM_MemcpyBytes(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<uint8_t> from(n, 1), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
