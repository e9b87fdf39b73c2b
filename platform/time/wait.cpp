/*
 * Chooses between recording and sleeping afresh on each call, from the backend current at that
 * moment; a real sleep lasts at least ms.
 */
#include "platform/time/wait.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"

void plat_time_wait(uint32_t ms) {
    if (plat_backend_current() == PLAT_BACKEND_HEADLESS) {
        plat_headless_note(PLAT_RECORD_TIMER, nullptr, "wait " + std::to_string(ms), ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
