// The time half of the platform layer: the periodic timers that pace the
// game and the millisecond tick count.
//
// Each timer has a thread of its own that sleeps to absolute deadlines
// (start + k * period), so the pace never drifts; when a callback overruns,
// the deadlines it missed are skipped rather than caught up in a burst.
// Killing a timer joins its thread: once the kill returns, the callback is
// not running and never runs again. A callback may kill its own timer.
//
// Tests switch the layer to a manual clock. There no thread is started: the
// test advances the clock, and every deadline passed fires on the advancing
// thread, in time order.
//
// Under the headless backend the timers join its ordered record: "start
// <period>" with the id, "kill" with the id once the kill is done, and
// "begin <period>" or "end <period>" with the result.
#pragma once

#include <cstdint>
#include <vector>

struct PLAT_TIMECAPS {
    uint32_t wPeriodMin;
    uint32_t wPeriodMax;
};

// The resolutions the layer reports and accepts, in ms.
constexpr uint32_t PLAT_TIME_PERIOD_MIN = 1;
constexpr uint32_t PLAT_TIME_PERIOD_MAX = 1000000;

// Results of the calls below, with the values the framework relies on.
constexpr uint32_t TIMERR_NOERROR = 0;
constexpr uint32_t TIMERR_NOCANDO = 97;
constexpr uint32_t TIMERR_STRUCT = 129;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;

// The one kind of timer the framework uses; any other kind is refused.
constexpr uint32_t TIME_PERIODIC = 0x0001;

// Called every period on the timer's thread (or the advancing thread under
// the manual clock) with the timer's id, a message and two reserved words
// that are always 0, and the user value given at the start.
typedef void (*PLAT_TIMECALLBACK)(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1,
                                  uintptr_t reserved2);

// Fills the record (size: the caller's sizeof) with the resolutions above.
uint32_t plat_time_get_dev_caps(PLAT_TIMECAPS* caps, uint32_t size);

// Resolution requests. Linux sleeps are already as fine as the layer needs,
// so these only check the period and record the call for the tests.
uint32_t plat_time_begin_period(uint32_t period);
uint32_t plat_time_end_period(uint32_t period);

// Starts a periodic timer whose first call is `delay` ms from now and which
// then fires every `delay` ms; the resolution is checked and otherwise
// unused, since every timer runs at the finest resolution. Returns the timer
// id (never 0, never reused), or 0 when the arguments are refused or the
// timer's thread cannot be started (tests arm PLAT_FAIL_TIMER_START of
// platform/os for that; it holds under either clock).
uint32_t plat_time_set_event(uint32_t delay, uint32_t resolution, PLAT_TIMECALLBACK callback, uintptr_t user,
                             uint32_t kind);

// Stops a timer and waits for a running callback to finish, unless called
// from that callback. TIMERR_NOERROR, or MMSYSERR_INVALPARAM for an id that
// names no running timer (already killed, never started, 0).
uint32_t plat_time_kill_event(uint32_t id);

// Milliseconds of a monotonic clock (or the manual clock), wrapping at 2^32.
uint32_t plat_get_tick_count();

// ---- for tests ----

// One call of plat_time_begin_period or plat_time_end_period.
struct PLAT_TIME_PERIOD_CALL {
    bool begin;
    uint32_t period;
    uint32_t result;
};
// The calls so far, in order.
std::vector<PLAT_TIME_PERIOD_CALL> plat_time_period_calls();

// Timers started and not yet killed.
int plat_time_running_count();

// Switches to the manual clock, reading now_ms, or back to the system's.
// Refused (0) while any timer runs, since a timer keeps the clock it was
// started under; 1 otherwise.
int plat_time_use_manual_clock(uint32_t now_ms);
int plat_time_use_system_clock();

// Moves the manual clock forward by ms, firing every deadline reached on the
// way (a deadline exactly at the new time included), earliest first and, at
// the same instant, in the order the timers were started. Does nothing under
// the system clock.
void plat_time_advance(uint32_t ms);
