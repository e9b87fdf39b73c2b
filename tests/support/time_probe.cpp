/*
 * Records the calls of a timer under one mutex and wakes tests that wait for a number of them. The
 * test sets the user value and any stall or stop before starting the timer and publishes the id
 * afterwards. Meanwhile on_call runs on whichever thread the timer uses, and the waiting methods
 * read what it stored.
 */
#include "support/time_probe.h"

#include "platform/time/time.h"

namespace {

// Several periods of the timers the tests run.
constexpr std::chrono::milliseconds kQuietSpell{40};

}  // namespace

void TimerProbe::publish(uint32_t timer_id) {
    id = timer_id;
    id_published.store(true);
}

void TimerProbe::on_call(uint32_t call_id, uint32_t message, uintptr_t call_user, uintptr_t reserved1,
                         uintptr_t reserved2) {
    const Clock::time_point entered = Clock::now();
    // Slow enough that a stop returning under a running call is caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    size_t call;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (marker.load()) saw_marker = true;
        // The first calls can come before the id is published, so it is checked only from then on.
        if (message || reserved1 || reserved2 || call_user != user || (id_published.load() && call_id != id))
            wrong_arguments = true;
        thread = std::this_thread::get_id();
        starts.push_back(entered);
        call = starts.size();
    }
    changed.notify_all();
    if (call == stall_at) {
        // Sleeps without the lock, so calls() and wait_for_calls() still answer during the stall.
        std::this_thread::sleep_for(stall);
        std::lock_guard<std::mutex> lock(mutex);
        stall_end = Clock::now();
    }
    if (call == stop_at && stop) {
        while (!id_published.load()) std::this_thread::yield();
        stop(*this);
    }
}

size_t TimerProbe::calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return starts.size();
}

bool TimerProbe::wait_for_calls(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate also counts calls that came before the wait began.
    return changed.wait_for(lock, kTimerPatience, [&] { return starts.size() >= n; });
}

bool TimerProbe::stays_quiet() {
    const size_t before = calls();
    std::this_thread::sleep_for(kQuietSpell);
    return calls() == before;
}

bool wait_for_no_running_timer() {
    const auto give_up = std::chrono::steady_clock::now() + kTimerPatience;
    while (plat_time_running_count() != 0) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
