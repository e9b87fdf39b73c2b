// SDL's input events as the device events the shared translation takes.
#pragma once

#include <SDL_events.h>

#include "platform/backend/backend.h"

// The SDL window an input event belongs to (0: none).
Uint32 plat_sdl_event_window(const SDL_Event& event);

// Keys, buttons, motion and the session's quit, for `window` (NULL: the
// shared layer's choice). Returns 0 for any other event and for keys that
// have no PC scan code.
int plat_sdl_input_event(const SDL_Event& event, PLAT_HWND window, PLAT_DEVICE_EVENT* out);
