// How well the 10 ms timer paces the game, against the steady clock read in
// the same run: callbacks per elapsed period and lateness as a share of the
// period, then how the timer comes back after one callback stalls. It prints
// ratios and asserts nothing; a loaded machine shows in the figures.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/time/time.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kPeriodMs = 10;
constexpr std::chrono::milliseconds kPeriod{kPeriodMs};
constexpr std::chrono::seconds kRun{5};
constexpr std::chrono::milliseconds kStall{35};
constexpr size_t kStallAt = 20;  // the call that stalls, in the second run

// Entry times of the callbacks; sized before the run, so the callback only
// stores into it.
struct Run {
    std::vector<Clock::time_point> starts;
    std::atomic<size_t> calls{0};
    size_t stall_at = 0;
    Clock::time_point stall_end;
};

void on_tick(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    Run& run = *reinterpret_cast<Run*>(user);
    const Clock::time_point now = Clock::now();
    const size_t call = run.calls.load(std::memory_order_relaxed);
    if (call < run.starts.size()) run.starts[call] = now;
    run.calls.store(call + 1, std::memory_order_release);
    if (call + 1 == run.stall_at) {
        std::this_thread::sleep_for(kStall);
        run.stall_end = Clock::now();
    }
}

// Runs a 10 ms timer for the given time; returns the steady-clock instant
// just before the start.
Clock::time_point run_timer(Run& run, Clock::duration length) {
    run.starts.assign(static_cast<size_t>(length / kPeriod) + 64, Clock::time_point{});
    const Clock::time_point start = Clock::now();
    const uint32_t id =
        plat_time_set_event(kPeriodMs, kPeriodMs, on_tick, reinterpret_cast<uintptr_t>(&run), TIME_PERIODIC);
    if (!id) {
        std::printf("timer_pacing: the timer did not start\n");
        return start;
    }
    std::this_thread::sleep_until(start + length);
    plat_time_kill_event(id);
    return start;
}

void pacing() {
    Run run;
    const Clock::time_point start = run_timer(run, kRun);
    const Clock::time_point end = Clock::now();
    const size_t calls = std::min(run.calls.load(std::memory_order_acquire), run.starts.size());
    const double periods = std::chrono::duration<double>(end - start) / kPeriod;

    // Each call is late by its distance from the last deadline at or before
    // it; missed deadlines show in the count, not here.
    std::vector<double> lateness;
    lateness.reserve(calls);
    for (size_t i = 0; i < calls; ++i) {
        const double since = std::chrono::duration<double>(run.starts[i] - start) / kPeriod;
        lateness.push_back(since - static_cast<double>(static_cast<long>(since)));
    }
    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0.0 : lateness[(lateness.size() * 99) / 100];

    std::printf("timer_pacing: %zu callbacks in %.1f periods of %u ms: %.3f per period (goal 1.00 +- 0.01)\n", calls,
                periods, kPeriodMs, static_cast<double>(calls) / periods);
    std::printf("timer_pacing: 99th-percentile lateness: %.3f of the period (goal below 0.2)\n", p99);
}

void stall() {
    Run run;
    run.stall_at = kStallAt;
    run_timer(run, kPeriod * (kStallAt + 10) + kStall);
    const size_t calls = std::min(run.calls.load(std::memory_order_acquire), run.starts.size());
    int next = 0;
    for (size_t i = 0; i < calls; ++i)
        if (run.starts[i] > run.stall_end && run.starts[i] <= run.stall_end + kPeriod) ++next;
    std::printf("timer_pacing: after one callback stalled %lld ms: %d callbacks in the next %u ms (goal 1)\n",
                static_cast<long long>(kStall.count()), next, kPeriodMs);
}

}  // namespace

int main() {
    pacing();
    stall();
    return 0;
}
