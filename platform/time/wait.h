// A plain blocking wait of the calling thread. The headless backend records
// it in its ordered record as a timer entry "wait <ms>" (value: the ms) and
// returns at once, so no test ever sleeps.
#pragma once

#include <cstdint>

void plat_time_wait(uint32_t ms);
