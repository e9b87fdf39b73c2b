/*
 * Tests the periodic timers, the tick count and the record of timer calls. On the manual clock,
 * time moves only through plat_time_advance, which runs the callbacks on the calling thread, so
 * the order and tick of each call can be compared exactly. On the system clock, timers call from
 * threads of their own, and a probe collects what they did under a mutex. The clock can be
 * switched only while no timer runs, so a test has to kill what it started before the next one
 * chooses its clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "platform/time/time.h"
#include "support/time_probe.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---- the manual clock ----

// What the callbacks of a manual-clock test saw: "timer@tick" per call.
std::vector<std::string> fired;
std::thread::id advancing_thread;
// Calls that came on a thread other than the one advancing the clock; must stay 0.
int foreign_calls = 0;

// The tick is read inside the callback, so the log shows that the clock stands at each deadline
// while its callback runs. One advance of 30 with period 10 logs ticks 10, 20 and 30, not 30 three
// times.
void record_fire(uint32_t, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2) {
    if (message || reserved1 || reserved2) ADD_FAILURE() << "message and reserved words are 0";
    if (std::this_thread::get_id() != advancing_thread) ++foreign_calls;
    fired.push_back(std::to_string(user) + "@" + std::to_string(plat_get_tick_count()));
}

// SetUp and TearDown are public and also called by hand, once around each case of the table test.
class ManualClockTest : public ::testing::Test {
public:
    void SetUp() override {
        fired.clear();
        foreign_calls = 0;
        advancing_thread = std::this_thread::get_id();
    }
    void TearDown() override {
        // Results are ignored, since a test may already have killed the timer or recorded a failed
        // start as 0.
        for (uint32_t id : ids) plat_time_kill_event(id);
        plat_fail_reset();
    }
    // Period serves as both delay and resolution, and the id is kept for TearDown.
    uint32_t start(uint32_t period, uintptr_t user) {
        const uint32_t id = plat_time_set_event(period, period, record_fire, user, TIME_PERIODIC);
        ids.push_back(id);
        return id;
    }
    std::vector<uint32_t> ids;
};

struct ManualCase {
    const char* name;
    uint32_t start_ms;
    std::vector<uint32_t> periods;  // timer i gets user value i
    std::vector<uint32_t> advances;
    // Each entry is the timer's user value, an @ and the tick at which it fired.
    std::vector<std::string> expected;
    uint32_t final_tick;
};

TEST_F(ManualClockTest, AdvancingFiresEveryDeadlinePassedInTimeOrder) {
    // In the tie case both timers are due at 30, and the one started first goes first. In the wrap
    // case 0xFFFFFFF6 + 10 passes the 32-bit end and gives tick 0, then 10, and the 25 ms end at
    // 15. In small steps, 100 + 4 + 4 + 4 = 112 passes 110, yet the call still sees 110.
    const ManualCase cases[] = {
        {"three periods at once", 0, {10}, {30}, {"0@10", "0@20", "0@30"}, 30},
        {"short of the deadline", 0, {10}, {9}, {}, 9},
        {"exactly at the deadline", 0, {10}, {9, 1}, {"0@10"}, 10},
        {"small steps", 100, {10}, {4, 4, 4, 4, 4}, {"0@110", "0@120"}, 120},
        {"nothing moves", 0, {10}, {0, 0}, {}, 0},
        {"two timers, ties in start order", 0, {10, 15}, {30}, {"0@10", "1@15", "0@20", "0@30", "1@30"}, 30},
        {"ticks wrap", 0xFFFFFFF6u, {10}, {25}, {"0@0", "0@10"}, 15},
        {"no timer", 7, {}, {1000}, {}, 1007},
    };
    for (const ManualCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(plat_time_use_manual_clock(c.start_ms), 1);
        EXPECT_EQ(plat_get_tick_count(), c.start_ms);
        for (size_t i = 0; i < c.periods.size(); ++i) ASSERT_NE(start(c.periods[i], i), 0u);
        for (uint32_t ms : c.advances) plat_time_advance(ms);
        EXPECT_EQ(fired, c.expected);
        EXPECT_EQ(foreign_calls, 0);
        EXPECT_EQ(plat_get_tick_count(), c.final_tick);
        // The next case's clock would be refused while these timers run. The ids are dropped
        // afterwards so the fixture doesn't kill them a second time.
        TearDown();
        ids.clear();
    }
}

// Callbacks that change the timers while the clock advances.
uint32_t self_id, other_id, started_id;

// Kills the timer from inside its own callback, by the id passed in, since that must work without
// waiting for itself.
void kill_self(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    record_fire(id, 0, user, 0, 0);
    EXPECT_EQ(plat_time_kill_event(id), TIMERR_NOERROR);
}

// Clears other_id after the first call, because a second kill of the same id would be refused.
void kill_other(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    record_fire(id, 0, user, 0, 0);
    if (other_id) {
        EXPECT_EQ(plat_time_kill_event(other_id), TIMERR_NOERROR);
    }
    other_id = 0;
}

// Starts the second timer on the first call only; later calls just log.
void start_another(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    record_fire(id, 0, user, 0, 0);
    if (!started_id) started_id = plat_time_set_event(7, 7, record_fire, 9, TIME_PERIODIC);
}

TEST_F(ManualClockTest, CallbacksMayKillAndStartTimersMidAdvance) {
    ASSERT_EQ(plat_time_use_manual_clock(0), 1);
    self_id = plat_time_set_event(10, 10, kill_self, 1, TIME_PERIODIC);
    // The advance spans ten periods, but the first callback ends the timer, so there is one call.
    plat_time_advance(100);
    EXPECT_EQ(fired, std::vector<std::string>({"1@10"}));
    EXPECT_EQ(plat_time_running_count(), 0);

    // The victim was due at the same instant but started later.
    fired.clear();
    // The clock stands at 100 here. Both timers are due at 110, the killer goes first, and the
    // victim must lose the call it was already due for.
    const uint32_t killer = plat_time_set_event(10, 10, kill_other, 2, TIME_PERIODIC);
    other_id = plat_time_set_event(10, 10, record_fire, 3, TIME_PERIODIC);
    plat_time_advance(20);
    EXPECT_EQ(fired, std::vector<std::string>({"2@110", "2@120"}));
    EXPECT_EQ(plat_time_kill_event(killer), TIMERR_NOERROR);

    // A timer started from a callback counts from the callback's instant.
    fired.clear();
    // From tick 120 the starter fires at 130 and 140. Its new timer counts 7 from 130, not from
    // the end of the advance at 145, so it fires at 137 and 144.
    const uint32_t starter = plat_time_set_event(10, 10, start_another, 4, TIME_PERIODIC);
    plat_time_advance(25);
    EXPECT_EQ(fired, std::vector<std::string>({"4@130", "9@137", "4@140", "9@144"}));
    EXPECT_EQ(plat_time_kill_event(starter), TIMERR_NOERROR);
    EXPECT_EQ(plat_time_kill_event(started_id), TIMERR_NOERROR);
}

TEST_F(ManualClockTest, TheClockCannotChangeUnderARunningTimer) {
    ASSERT_EQ(plat_time_use_manual_clock(5), 1);
    const uint32_t id = start(10, 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(plat_time_use_system_clock(), 0);
    EXPECT_EQ(plat_time_use_manual_clock(0), 0);
    // The refused switch asked for a start at 0, and the clock must still read 5. The timer keeps
    // its deadline at 15 too.
    EXPECT_EQ(plat_get_tick_count(), 5u);
    plat_time_advance(10);
    EXPECT_EQ(fired, std::vector<std::string>({"0@15"}));

    ASSERT_EQ(plat_time_kill_event(id), TIMERR_NOERROR);
    ids.clear();
    plat_time_advance(100);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(plat_time_use_system_clock(), 1);
    plat_time_advance(100);  // the system clock ignores it
    EXPECT_EQ(fired.size(), 1u);
}

// ---- arguments, ids, failures, the period record ----

void never_called(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    ADD_FAILURE() << "a refused timer fired";
}

// Refused starts return 0 and leave no timer behind; kills of 0, of an unknown id and of a timer
// already killed return an error.
TEST(TimeTest, RefusedStartsAndKills) {
    ASSERT_EQ(plat_time_use_manual_clock(0), 1);
    struct Start {
        const char* name;
        uint32_t delay;
        PLAT_TIMECALLBACK callback;
        uint32_t kind;
    };
    const Start refused[] = {
        {"no callback", 10, nullptr, TIME_PERIODIC},
        {"one-shot", 10, never_called, 0},
        {"unknown kind", 10, never_called, 0x0101},
        {"zero delay", 0, never_called, TIME_PERIODIC},
        {"delay too long", PLAT_TIME_PERIOD_MAX + 1, never_called, TIME_PERIODIC},
    };
    for (const Start& s : refused) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(plat_time_set_event(s.delay, s.delay, s.callback, 0, s.kind), 0u);
    }
    EXPECT_EQ(plat_time_running_count(), 0);
    // Goes past the longest delay in the table, so a refused timer that was started anyway would
    // fire and fail the test.
    plat_time_advance(PLAT_TIME_PERIOD_MAX + 2);

    EXPECT_EQ(plat_time_kill_event(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(plat_time_kill_event(12345), MMSYSERR_INVALPARAM);
    // The longest period is accepted, as is a resolution of 0.
    const uint32_t id = plat_time_set_event(PLAT_TIME_PERIOD_MAX, 0, never_called, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(plat_time_kill_event(id), TIMERR_NOERROR);
    EXPECT_EQ(plat_time_kill_event(id), MMSYSERR_INVALPARAM);
    // One full period after the kill, where the timer would have been due.
    plat_time_advance(PLAT_TIME_PERIOD_MAX);
}

TEST(TimeTest, IdsAreNeverZeroNorReusedAndAFailedStartLeavesNothing) {
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual clock" : "system clock");
        // Fails if an earlier test left a timer running.
        ASSERT_EQ(manual ? plat_time_use_manual_clock(0) : plat_time_use_system_clock(), 1);
        std::vector<uint32_t> ids;
        // A long period: the system-clock timers must not fire during the test.
        auto start = [] { return plat_time_set_event(PLAT_TIME_PERIOD_MAX, 0, never_called, 0, TIME_PERIODIC); };
        ids.push_back(start());
        // The count of 2 makes the second start from here fail: the next one works, the one after
        // returns 0, and those after that work again.
        plat_fail_after(PLAT_FAIL_TIMER_START, 2);
        ids.push_back(start());
        EXPECT_EQ(start(), 0u);
        EXPECT_EQ(plat_time_running_count(), 2);
        ASSERT_EQ(plat_time_kill_event(ids.back()), TIMERR_NOERROR);
        ids.back() = start();
        ids.push_back(start());
        // Ids have to rise in the order of the starts, across the failed start and the kill.
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_NE(ids[i], 0u);
            if (i) {
                EXPECT_GT(ids[i], ids[i - 1]);
            }
        }
        EXPECT_EQ(plat_time_running_count(), 3);
        for (uint32_t id : ids) EXPECT_EQ(plat_time_kill_event(id), TIMERR_NOERROR);
        EXPECT_EQ(plat_time_running_count(), 0);
    }
}

TEST(TimeTest, CapsAndPeriodRequests) {
    PLAT_TIMECAPS caps{0, 0};
    EXPECT_EQ(plat_time_get_dev_caps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, PLAT_TIME_PERIOD_MAX);
    // One byte short of the structure is refused, just like a null pointer.
    EXPECT_EQ(plat_time_get_dev_caps(&caps, sizeof caps - 1), TIMERR_STRUCT);
    EXPECT_EQ(plat_time_get_dev_caps(nullptr, sizeof caps), TIMERR_STRUCT);

    EXPECT_EQ(plat_time_begin_period(1), TIMERR_NOERROR);
    EXPECT_EQ(plat_time_begin_period(0), TIMERR_NOCANDO);
    EXPECT_EQ(plat_time_end_period(PLAT_TIME_PERIOD_MAX + 1), TIMERR_NOCANDO);
    EXPECT_EQ(plat_time_end_period(1), TIMERR_NOERROR);
    // Refused requests are recorded with their result as well. The count of 4 needs a record that
    // was empty when the test began.
    const std::vector<PLAT_TIME_PERIOD_CALL> calls = plat_time_period_calls();
    ASSERT_EQ(calls.size(), 4u);
    const PLAT_TIME_PERIOD_CALL expected[] = {
        {true, 1, TIMERR_NOERROR},
        {true, 0, TIMERR_NOCANDO},
        {false, PLAT_TIME_PERIOD_MAX + 1, TIMERR_NOCANDO},
        {false, 1, TIMERR_NOERROR},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].begin, expected[i].begin);
        EXPECT_EQ(calls[i].period, expected[i].period);
        EXPECT_EQ(calls[i].result, expected[i].result);
    }
}

// The refused start and the second kill leave no line, so seven timer calls and one note give five
// lines. A refused period request does leave one.
TEST(TimeTest, TheHeadlessRecordPlacesTimersAmongTheRest) {
    ASSERT_EQ(plat_time_use_manual_clock(0), 1);
    plat_time_begin_period(1);
    const uint32_t id = plat_time_set_event(10, 10, never_called, 0, TIME_PERIODIC);
    // A count of 1 makes the very next start fail.
    plat_fail_after(PLAT_FAIL_TIMER_START, 1);
    EXPECT_EQ(plat_time_set_event(10, 10, never_called, 0, TIME_PERIODIC), 0u);
    plat_headless_note(PLAT_RECORD_DEBUG, nullptr, "between", 0);
    plat_time_kill_event(id);
    plat_time_kill_event(id);
    plat_time_end_period(0);

    const std::vector<PLAT_RECORD> record = plat_headless_record();
    const std::vector<std::string> expected = {"timer begin 1", "timer start 10", "debug between", "timer kill",
                                               "timer end 0"};
    EXPECT_EQ(plat_headless_record_lines(), expected);
    ASSERT_EQ(record.size(), expected.size());
    // Period lines carry the call's result, start and kill lines the timer's id, and the debug
    // line the 0 it was given.
    const int64_t values[] = {TIMERR_NOERROR, id, 0, id, TIMERR_NOCANDO};
    for (size_t i = 0; i < record.size(); ++i) EXPECT_EQ(record[i].value, values[i]) << expected[i];
    plat_headless_reset();
}

TEST(TimeTest, TheSystemTickCountIsTheMonotonicClockInMilliseconds) {
    const auto steady_ms = [] {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    };
    const uint32_t before = steady_ms();
    const uint32_t tick = plat_get_tick_count();
    const uint32_t after = steady_ms();
    // Unsigned differences hold even if the count wraps between readings: before 0xFFFFFFFF, tick
    // 0 and after 1 compare as 1 <= 2. A tick earlier than before would give a huge difference and
    // fail.
    EXPECT_LE(static_cast<uint32_t>(tick - before), static_cast<uint32_t>(after - before));
}

// ---- timers on their own threads ----

void probe_callback(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2) {
    // The user value is the probe's address, so a timer must be dead before its probe goes out of
    // scope.
    reinterpret_cast<TimerProbe*>(user)->on_call(id, message, user, reserved1, reserved2);
}

// Runs on the timer's thread, so a failed kill is noted in the probe for the test to check later.
void kill_own_timer(TimerProbe& p) {
    if (plat_time_kill_event(p.id) != TIMERR_NOERROR) p.wrong_arguments = true;
}

// The user value is stored before the start because the first callback may come before the call
// returns. Publishing then hands the id to the probe.
uint32_t start_probe(TimerProbe& p, uint32_t period) {
    p.user = reinterpret_cast<uintptr_t>(&p);
    p.publish(plat_time_set_event(period, period, probe_callback, p.user, TIME_PERIODIC));
    return p.id;
}

TEST(TimerThreadTest, CallbacksComeOnTheTimersThreadAndNeverAfterTheKill) {
    TimerProbe p;
    ASSERT_NE(start_probe(p, 2), 0u);
    ASSERT_TRUE(p.wait_for_calls(5));
    EXPECT_EQ(plat_time_kill_event(p.id), TIMERR_NOERROR);
    // Set once the kill has returned, so a callback that sees the marker ran too late.
    p.marker.store(true);
    EXPECT_TRUE(p.stays_quiet());
    // Callbacks write these fields from another thread, so they are read under the probe's lock.
    std::lock_guard<std::mutex> lock(p.mutex);
    EXPECT_FALSE(p.saw_marker);
    EXPECT_FALSE(p.wrong_arguments);
    EXPECT_NE(p.thread, std::this_thread::get_id());
}

// The first call stalls for 200 ms and the kill arrives meanwhile. It may return only when that
// call is over, and no second call may follow.
TEST(TimerThreadTest, AKillWaitsForTheRunningCallback) {
    TimerProbe p;
    p.stall_at = 1;
    p.stall = 200ms;
    ASSERT_NE(start_probe(p, 5), 0u);
    ASSERT_TRUE(p.wait_for_calls(1));
    EXPECT_EQ(plat_time_kill_event(p.id), TIMERR_NOERROR);
    std::lock_guard<std::mutex> lock(p.mutex);
    // A default time point means the stall hadn't ended yet.
    EXPECT_NE(p.stall_end, Clock::time_point{}) << "the kill returned while the callback ran";
    EXPECT_EQ(p.starts.size(), 1u);
}

TEST(TimerThreadTest, ACallbackMayKillItsOwnTimer) {
    TimerProbe p;
    p.stop_at = 2;
    p.stop = kill_own_timer;
    ASSERT_NE(start_probe(p, 2), 0u);
    ASSERT_TRUE(p.wait_for_calls(2));
    // The test didn't make the kill itself, so it waits for the timer to be gone before counting
    // calls.
    EXPECT_TRUE(wait_for_no_running_timer());
    EXPECT_TRUE(p.stays_quiet());
    EXPECT_EQ(p.calls(), 2u);
    // The id is dead after the callback's own kill, so another is refused.
    EXPECT_EQ(plat_time_kill_event(p.id), MMSYSERR_INVALPARAM);
    std::lock_guard<std::mutex> lock(p.mutex);
    EXPECT_FALSE(p.wrong_arguments);
}

TEST(TimerThreadTest, TwoTimersRunAtOnceOnThreadsOfTheirOwn) {
    TimerProbe a, b;
    ASSERT_NE(start_probe(a, 3), 0u);
    ASSERT_NE(start_probe(b, 4), 0u);
    EXPECT_NE(a.id, b.id);
    ASSERT_TRUE(a.wait_for_calls(3));
    ASSERT_TRUE(b.wait_for_calls(3));
    EXPECT_EQ(plat_time_running_count(), 2);
    EXPECT_EQ(plat_time_kill_event(a.id), TIMERR_NOERROR);
    EXPECT_EQ(plat_time_kill_event(b.id), TIMERR_NOERROR);
    // Read without the locks because both kills have returned, and with them the last callbacks.
    EXPECT_NE(a.thread, b.thread);
    EXPECT_FALSE(a.wrong_arguments || b.wrong_arguments);
}

// The deadlines an overrunning callback missed lapse. Two calls can start
// within one period (a late one, then the next on time), but a burst
// making up for a 100 ms stall would start about ten at once.
TEST(TimerThreadTest, MissedPeriodsAreSkippedNotBurst) {
    TimerProbe p;
    // The second call overruns by 100 ms, about ten periods of 10 ms. Waiting for five calls
    // leaves three after the stall to look at.
    p.stall_at = 2;
    p.stall = 100ms;
    ASSERT_NE(start_probe(p, 10), 0u);
    ASSERT_TRUE(p.wait_for_calls(5));
    EXPECT_EQ(plat_time_kill_event(p.id), TIMERR_NOERROR);
    std::lock_guard<std::mutex> lock(p.mutex);
    int soon_after = 0;
    // Counts the calls that start within 5 ms of the stall's end, half a period, where a burst
    // would pile up.
    for (const Clock::time_point start : p.starts)
        if (start >= p.stall_end && start < p.stall_end + 5ms) ++soon_after;
    EXPECT_LE(soon_after, 2);
}

}  // namespace
