// The SDL backend's input devices: joysticks through SDL's joystick
// subsystem, the pointer's relative mode, and SDL's key, button, motion and
// wheel events fed to the input layer's device state.
#pragma once

#include <SDL_events.h>

#include "platform/input/input_devices.h"

extern const PLAT_INPUT_DEVICES plat_input_devices_sdl;

// What one SDL event does to the device state (keys by their PC scan code,
// buttons left, right, middle and the first extra one, relative motion, the
// wheel in notches of PLAT_INPUT_WHEEL_NOTCH). The pump calls it for every
// event it pulls, before the event becomes a window message.
void plat_sdl_input_feed(const SDL_Event& event);
