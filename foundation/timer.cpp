#include "foundation/timer.h"

#include <type_traits>

#include "display/dsp.h"
#include "platform/time/time.h"

static_assert(std::is_same_v<KQ_TIMER_CALLBACK, PLAT_TIMECALLBACK>);

namespace {

// The resolution the last start raised the system timer to, for the stop to
// lower again.
uint32_t timer_period_min = 0;

}  // namespace

uint32_t kq_timer_start(KQ_TIMER_CALLBACK callback, uint32_t period) {
    PLAT_TIMECAPS caps{PLAT_TIME_PERIOD_MIN, PLAT_TIME_PERIOD_MAX};
    plat_time_get_dev_caps(&caps, sizeof caps);
    timer_period_min = caps.wPeriodMin;
    plat_time_begin_period(timer_period_min);
    const uint32_t id = plat_time_set_event(period, period, callback, 0, TIME_PERIODIC);
    // The resolution stays raised on this path: the program is closing.
    if (!id) kq_dsp_fatal_error(KQ_TIMER_INIT_FAILED);
    return id;
}

void kq_timer_stop(uint32_t* id) {
    if (!id) return;
    if (*id) {
        plat_time_kill_event(*id);
        plat_time_end_period(timer_period_min);
    }
    *id = 0;
}
