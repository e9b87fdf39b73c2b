/*
 * Keeps the current backend as one atomic pointer to a function table: selecting a known kind
 * swaps the whole table in a single store, and an unknown kind leaves it as it was.
 */
#include "platform/backend/backend.h"

#include <atomic>

#include "platform/backend/sdl/sdl.h"

namespace {

std::atomic<const PLAT_BACKEND*> current_backend{&plat_backend_headless};

}  // namespace

int plat_backend_select(PLAT_BACKEND_KIND kind) {
    switch (kind) {
    case PLAT_BACKEND_HEADLESS:
        current_backend.store(&plat_backend_headless);
        return 1;
    case PLAT_BACKEND_SDL:
        current_backend.store(&plat_backend_sdl);
        return 1;
    }
    return 0;
}

PLAT_BACKEND_KIND plat_backend_current() {
    return plat_backend()->kind;
}

const PLAT_BACKEND* plat_backend() {
    return current_backend.load();
}
