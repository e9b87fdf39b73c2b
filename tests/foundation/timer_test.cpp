/*
 * Checks kq_timer_start and kq_timer_stop against the platform's timer layer: which thread calls
 * back, when the calls end, how resolution requests pair up, and what a failed start shows. Each
 * timer has a slot number that selects its probe, its id and its own callback instance. Some tests
 * run in real time and wait on the probe; one uses a manual clock, where calls come from the
 * advancing thread and can be counted exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/timer.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "platform/time/time.h"
#include "support/time_probe.h"

namespace {

// The game's timers carry user value 0, so each callback finds its probe by
// itself; the ids live where the game keeps its own.
TimerProbe probes[2];
uint32_t timer_ids[2];

template <int N>
void on_tick(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2) {
    probes[N].on_call(id, message, user, reserved1, reserved2);
}

template <int N>
uint32_t start_probe(uint32_t period) {
    // The callback may already be running on another thread before this returns, so the id is
    // handed to the probe as a separate step afterwards.
    timer_ids[N] = kq_timer_start(on_tick<N>, period);
    probes[N].publish(timer_ids[N]);
    return timer_ids[N];
}

// What the id read once a callback stopped its own timer.
std::atomic<uint32_t> id_after_self_stop{1};

template <int N>
void stop_own_timer(TimerProbe&) {
    // Stopping through the stored id also zeroes it. The atomic starts at 1, so reading 0 later
    // proves that this ran and saw the cleared id.
    kq_timer_stop(&timer_ids[N]);
    id_after_self_stop.store(timer_ids[N]);
}

// The resolution requests so far, as "begin 1", "end 1", ...
std::vector<std::string> period_requests() {
    std::vector<std::string> out;
    for (const PLAT_TIME_PERIOD_CALL& call : plat_time_period_calls())
        out.push_back(std::string(call.begin ? "begin " : "end ") + std::to_string(call.period));
    return out;
}

TEST(TimerTest, CallbacksComeOnAnotherThreadWithUserValueZeroUntilTheStopReturns) {
    TimerProbe& p = probes[0];
    ASSERT_NE(start_probe<0>(10), 0u);
    ASSERT_TRUE(p.wait_for_calls(3));
    kq_timer_stop(&timer_ids[0]);
    // Set only once the stop has returned, so a callback that sees it must have run too late.
    p.marker.store(true);
    EXPECT_EQ(timer_ids[0], 0u);
    EXPECT_EQ(plat_time_running_count(), 0);
    EXPECT_TRUE(p.stays_quiet());
    // The fields below are written from the callback's thread, so they are read under the probe's
    // mutex.
    std::lock_guard<std::mutex> lock(p.mutex);
    EXPECT_FALSE(p.saw_marker);
    EXPECT_FALSE(p.wrong_arguments);
    EXPECT_NE(p.thread, std::this_thread::get_id());
}

TEST(TimerTest, TheResolutionIsRaisedAtTheStartAndLoweredByTheOneStopThatActs) {
    ASSERT_EQ(plat_time_use_manual_clock(0), 1);
    TimerProbe& p = probes[0];
    p.thread = {};
    ASSERT_NE(start_probe<0>(10), 0u);
    EXPECT_EQ(period_requests(), std::vector<std::string>({"begin 1"}));
    // 30 ms at a period of 10 ms gives exactly three calls, made on this thread.
    plat_time_advance(30);
    EXPECT_EQ(p.calls(), 3u);
    EXPECT_EQ(p.thread, std::this_thread::get_id());

    // Saved because the stop zeroes the variable, and the kill below needs the old id to show that
    // it is no longer valid.
    const uint32_t stopped = timer_ids[0];
    kq_timer_stop(&timer_ids[0]);
    EXPECT_EQ(timer_ids[0], 0u);
    // With the id at 0 a stop does nothing, so a second "end 1" never unbalances the single "begin
    // 1".
    kq_timer_stop(&timer_ids[0]);
    uint32_t never_started = 0;
    kq_timer_stop(&never_started);
    EXPECT_EQ(never_started, 0u);
    EXPECT_EQ(period_requests(), std::vector<std::string>({"begin 1", "end 1"}));
    EXPECT_EQ(plat_time_kill_event(stopped), MMSYSERR_INVALPARAM);
    plat_time_advance(30);
    EXPECT_EQ(p.calls(), 3u);
    EXPECT_FALSE(p.wrong_arguments);
}

TEST(TimerTest, ACallbackMayStopItsOwnTimer) {
    TimerProbe& p = probes[0];
    p.stop_at = 2;
    p.stop = stop_own_timer<0>;
    ASSERT_NE(start_probe<0>(10), 0u);
    ASSERT_TRUE(p.wait_for_calls(2));
    // The second call is counted before its stop is sure to have finished, so the end of the timer
    // is awaited separately.
    EXPECT_TRUE(wait_for_no_running_timer());
    EXPECT_TRUE(p.stays_quiet());
    EXPECT_EQ(p.calls(), 2u);
    EXPECT_EQ(id_after_self_stop.load(), 0u);
}

TEST(TimerTest, TwoTimersRunAtOnce) {
    ASSERT_NE(start_probe<0>(10), 0u);
    ASSERT_NE(start_probe<1>(7), 0u);
    EXPECT_NE(timer_ids[0], timer_ids[1]);
    ASSERT_TRUE(probes[0].wait_for_calls(3));
    ASSERT_TRUE(probes[1].wait_for_calls(3));
    kq_timer_stop(&timer_ids[0]);
    kq_timer_stop(&timer_ids[1]);
    EXPECT_EQ(plat_time_running_count(), 0);
    EXPECT_FALSE(probes[0].wrong_arguments || probes[1].wrong_arguments);
}

TEST(TimerTest, AStartTheLayerCannotMakeShowsTheMessageAndGivesZero) {
    plat_fail_after(PLAT_FAIL_TIMER_START, 1);
    EXPECT_EQ(kq_timer_start(on_tick<0>, 10), 0u);
    EXPECT_EQ(plat_time_running_count(), 0);
    // The program is closing, so the raised resolution is left as it is.
    const uint32_t timers_and_boxes = (1u << PLAT_RECORD_TIMER) | (1u << PLAT_RECORD_BOX);
    EXPECT_EQ(plat_headless_record_lines(timers_and_boxes),
              std::vector<std::string>({"timer begin 1", std::string("box ") + KQ_TIMER_INIT_FAILED}));
    plat_fail_reset();
    plat_headless_reset();
}

}  // namespace
