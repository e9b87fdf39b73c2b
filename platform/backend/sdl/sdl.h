// The SDL2 backend: windows on the desktop with their pixels shown through a
// streaming texture, SDL's events into the shared translation, SDL's message
// box. Main thread only; SDL's video comes up at the first call that needs it.
#pragma once

#include "platform/backend/backend.h"

extern const PLAT_BACKEND plat_backend_sdl;
