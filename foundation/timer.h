// The game's pacing timer: a periodic callback on a thread of the timer's
// own, started once the display is ready and stopped at shut-down.
#pragma once

#include <cstdint>

// Called every period on the timer's thread with the timer id, a message,
// the user value (always 0 here) and two reserved words.
typedef void (*KQ_TIMER_CALLBACK)(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1,
                                  uintptr_t reserved2);

// What the player sees when the timer cannot be started.
constexpr const char* KQ_TIMER_INIT_FAILED = "Timer Init failed. You should restart Windows and try again";

// Starts a periodic timer (period in ms) at the finest system resolution and
// returns its id. On failure it shows KQ_TIMER_INIT_FAILED, asks the main
// window to close and returns 0.
uint32_t kq_timer_start(KQ_TIMER_CALLBACK callback, uint32_t period);

// Stops the timer *id names and sets *id to 0; with *id already 0 it does
// nothing. Once it returns the callback never runs again; the callback may
// stop its own timer.
void kq_timer_stop(uint32_t* id);
