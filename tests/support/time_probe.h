// What a periodic timer's callback saw, for the timer tests: when each call
// came and on which thread, whether one came with wrong arguments or after
// the test set its marker. A probe can stall one call, and stop its own
// timer from another.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Long enough for a loaded machine under the sanitizers; only a failing test
// waits this long.
constexpr std::chrono::seconds kTimerPatience{20};

struct TimerProbe {
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> starts;  // entry time of each call
    std::thread::id thread;                 // of the last call
    bool wrong_arguments = false;
    bool saw_marker = false;
    std::atomic<bool> marker{false};

    uintptr_t user = 0;  // the user value every call must carry
    uint32_t id = 0;     // the timer's, once published
    std::atomic<bool> id_published{false};

    size_t stall_at = 0;  // the call that blocks (0: none), and for how long
    std::chrono::milliseconds stall{0};
    Clock::time_point stall_end;

    size_t stop_at = 0;  // the call that stops its own timer (0: none), with
    void (*stop)(TimerProbe&) = nullptr;

    // Makes the timer id known to the calls (they check it, and a self-stop
    // waits for it).
    void publish(uint32_t timer_id);
    // The body of the callback.
    void on_call(uint32_t call_id, uint32_t message, uintptr_t call_user, uintptr_t reserved1, uintptr_t reserved2);

    size_t calls();
    bool wait_for_calls(size_t n);
    // Waits long enough for a stray call to show; true when none came.
    bool stays_quiet();
};

// Waits until no timer of the layer runs; true unless patience ran out.
bool wait_for_no_running_timer();
