// Periodic timers on threads of their own, the tick count and the manual
// clock of the tests.
#include "platform/time/time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <string>
#include <thread>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    uint32_t id = 0;
    PLAT_TIMECALLBACK callback = nullptr;
    uintptr_t user = 0;
    uint32_t period = 0;

    // System clock: the thread, and the kill that wakes it.
    std::thread thread;
    std::mutex wake_mutex;
    std::condition_variable wake;
    bool killed = false;

    // Manual clock: the next deadline, in manual-clock ms.
    uint64_t deadline = 0;
};

// Guards the running timers, the last id and the period record. Never held
// while a callback runs or a thread is joined, so callbacks may start and
// kill timers.
std::mutex registry_mutex;
// By id, which is also start order: ties at one manual instant fire in it.
std::map<uint32_t, std::shared_ptr<Timer>> timers;
uint32_t last_id = 0;
std::vector<PLAT_TIME_PERIOD_CALL> period_calls;

std::atomic<bool> manual{false};
// Held for a whole manual advance (recursive, since its callbacks start and
// kill timers), so a kill from another thread waits out a running callback,
// as it does under the system clock. Taken before registry_mutex.
std::recursive_mutex manual_mutex;
std::atomic<uint64_t> manual_now{0};

// The headless backend keeps one ordered record of what the program asked
// of the system; the timers join it, so a test can place them among the rest.
void note(const std::string& what, int64_t value) {
    if (plat_backend_current() == PLAT_BACKEND_HEADLESS) plat_headless_note(PLAT_RECORD_TIMER, nullptr, what, value);
}

// A timer's thread: sleeps to each absolute deadline until killed. A
// callback that overruns makes the deadlines already behind us lapse, so
// the next call comes on the schedule, not in a burst to catch up.
void run_timer(std::shared_ptr<Timer> timer, Clock::time_point start) {
    const std::chrono::milliseconds period(timer->period);
    Clock::time_point deadline = start + period;
    std::unique_lock<std::mutex> lock(timer->wake_mutex);
    for (;;) {
        if (timer->wake.wait_until(lock, deadline, [&] { return timer->killed; })) return;
        lock.unlock();
        timer->callback(timer->id, 0, timer->user, 0, 0);
        lock.lock();
        deadline += period;
        const Clock::time_point now = Clock::now();
        if (now > deadline) deadline += period * ((now - deadline) / period + 1);
    }
}

uint32_t record_period_call(bool begin, uint32_t period) {
    const uint32_t result =
        (period < PLAT_TIME_PERIOD_MIN || period > PLAT_TIME_PERIOD_MAX) ? TIMERR_NOCANDO : TIMERR_NOERROR;
    std::lock_guard<std::mutex> lock(registry_mutex);
    period_calls.push_back({begin, period, result});
    note((begin ? "begin " : "end ") + std::to_string(period), result);
    return result;
}

// Registers a timer under the current clock; 0 when it cannot start.
// Called with registry_mutex held (and manual_mutex under the manual clock).
uint32_t start_timer(std::shared_ptr<Timer> timer) {
    if (last_id == UINT32_MAX) return 0;  // ids are never reused
    if (plat_should_fail(PLAT_FAIL_TIMER_START)) return 0;
    timer->id = last_id + 1;
    if (manual.load()) {
        timer->deadline = manual_now.load() + timer->period;
    } else {
        try {
            timer->thread = std::thread(run_timer, timer, Clock::now());
        } catch (const std::system_error&) {
            return 0;
        }
    }
    last_id = timer->id;
    timers.emplace(timer->id, timer);
    note("start " + std::to_string(timer->period), timer->id);
    return timer->id;
}

// Wakes a timer's thread to end and waits for it. From its own callback the
// thread cannot wait for itself; it sees the kill as soon as the callback
// returns, and frees the timer on its way out.
void stop_thread(Timer& timer) {
    {
        std::lock_guard<std::mutex> lock(timer.wake_mutex);
        timer.killed = true;
    }
    timer.wake.notify_one();
    if (timer.thread.get_id() == std::this_thread::get_id())
        timer.thread.detach();
    else
        timer.thread.join();
}

std::shared_ptr<Timer> take_timer(uint32_t id) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    const auto found = timers.find(id);
    if (found == timers.end()) return nullptr;
    std::shared_ptr<Timer> timer = found->second;
    timers.erase(found);
    return timer;
}

int switch_clock(bool to_manual, uint32_t now_ms) {
    std::lock_guard<std::recursive_mutex> hold(manual_mutex);
    std::lock_guard<std::mutex> lock(registry_mutex);
    if (!timers.empty()) return 0;
    manual_now.store(now_ms);
    manual.store(to_manual);
    return 1;
}

}  // namespace

uint32_t plat_time_get_dev_caps(PLAT_TIMECAPS* caps, uint32_t size) {
    if (!caps || size < sizeof(PLAT_TIMECAPS)) return TIMERR_STRUCT;
    caps->wPeriodMin = PLAT_TIME_PERIOD_MIN;
    caps->wPeriodMax = PLAT_TIME_PERIOD_MAX;
    return TIMERR_NOERROR;
}

uint32_t plat_time_begin_period(uint32_t period) {
    return record_period_call(true, period);
}

uint32_t plat_time_end_period(uint32_t period) {
    return record_period_call(false, period);
}

uint32_t plat_time_set_event(uint32_t delay, uint32_t /*resolution*/, PLAT_TIMECALLBACK callback, uintptr_t user,
                             uint32_t kind) {
    if (!callback || kind != TIME_PERIODIC) return 0;
    if (delay < PLAT_TIME_PERIOD_MIN || delay > PLAT_TIME_PERIOD_MAX) return 0;
    auto timer = std::make_shared<Timer>();
    timer->callback = callback;
    timer->user = user;
    timer->period = delay;

    std::unique_lock<std::recursive_mutex> hold(manual_mutex, std::defer_lock);
    if (manual.load()) hold.lock();
    std::lock_guard<std::mutex> lock(registry_mutex);
    return start_timer(std::move(timer));
}

uint32_t plat_time_kill_event(uint32_t id) {
    std::unique_lock<std::recursive_mutex> hold(manual_mutex, std::defer_lock);
    if (manual.load()) hold.lock();
    const std::shared_ptr<Timer> timer = take_timer(id);
    if (!timer) return MMSYSERR_INVALPARAM;
    if (timer->thread.joinable()) stop_thread(*timer);
    note("kill", id);
    return TIMERR_NOERROR;
}

uint32_t plat_get_tick_count() {
    if (manual.load()) return static_cast<uint32_t>(manual_now.load());
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return static_cast<uint32_t>(since.count());
}

std::vector<PLAT_TIME_PERIOD_CALL> plat_time_period_calls() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    return period_calls;
}

int plat_time_running_count() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    return static_cast<int>(timers.size());
}

int plat_time_use_manual_clock(uint32_t now_ms) {
    return switch_clock(true, now_ms);
}

int plat_time_use_system_clock() {
    return switch_clock(false, 0);
}

void plat_time_advance(uint32_t ms) {
    if (!manual.load()) return;
    std::lock_guard<std::recursive_mutex> hold(manual_mutex);
    const uint64_t target = manual_now.load() + ms;
    for (;;) {
        std::shared_ptr<Timer> due;
        {
            std::lock_guard<std::mutex> lock(registry_mutex);
            for (const auto& entry : timers) {
                const std::shared_ptr<Timer>& timer = entry.second;
                if (timer->deadline <= target && (!due || timer->deadline < due->deadline)) due = timer;
            }
            if (!due) break;
            manual_now.store(due->deadline);
            due->deadline += due->period;
        }
        due->callback(due->id, 0, due->user, 0, 0);
    }
    // A callback that advanced the clock itself may have gone past target.
    manual_now.store(std::max(manual_now.load(), target));
}
