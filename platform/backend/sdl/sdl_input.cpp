/*
 * Opens the joysticks SDL finds and serves them by index through a table of functions, and passes
 * SDL's keyboard and mouse events on to the input layer. The two halves share no state: joysticks
 * are polled, with sdl_update refreshing the values that sdl_read copies, while
 * plat_sdl_input_feed pushes events as they come. The open sticks last from sdl_open to sdl_close;
 * outside that span a lookup finds none.
 */
#include "platform/backend/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/backend/sdl/sdl_keys.h"

namespace {

// The position here is the index callers use. A stick that failed to open stays as a null entry,
// so those after it keep their numbers.
std::vector<SDL_Joystick*> joysticks;
// True while SDL's joystick subsystem is held, so that it is given back once, and not at all when
// the start failed.
bool joystick_started = false;

// A failure here only means there are no joysticks.
int sdl_open() {
    // Whether the game may read the stick is the input layer's rule, not
    // SDL's, and the values are read by polling, not from events.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    joystick_started = true;
    SDL_JoystickEventState(SDL_IGNORE);
    const int count = std::max(SDL_NumJoysticks(), 0);
    for (int i = 0; i < count; ++i) joysticks.push_back(SDL_JoystickOpen(i));
    return count;
}

void sdl_close() {
    // The sticks are closed before the subsystem that serves them is shut down.
    for (SDL_Joystick* j : joysticks)
        if (j) SDL_JoystickClose(j);
    joysticks.clear();
    if (joystick_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    joystick_started = false;
}

SDL_Joystick* joystick(int index) {
    if (index < 0 || index >= static_cast<int>(joysticks.size())) return nullptr;
    return joysticks[static_cast<size_t>(index)];
}

int sdl_info(int index, PLAT_INPUT_JOYSTICK_INFO* info) {
    SDL_Joystick* j = joystick(index);
    if (!j || !info) return 0;
    const char* name = SDL_JoystickName(j);
    info->name = name ? name : "";
    // SDL reports a failure as a negative count, which becomes 0 here.
    info->axes = std::max(SDL_JoystickNumAxes(j), 0);
    info->buttons = std::max(SDL_JoystickNumButtons(j), 0);
    return 1;
}

void sdl_update() {
    if (joystick_started) SDL_JoystickUpdate();
}

// With raw null this is a mere test of presence. Otherwise raw is cleared first, so axes and
// buttons the stick lacks read 0, and those beyond the PLAT_DI limits are ignored.
int sdl_read(int index, PLAT_INPUT_JOYSTICK_RAW* raw) {
    SDL_Joystick* j = joystick(index);
    if (!j || !SDL_JoystickGetAttached(j)) return 0;
    if (!raw) return 1;
    *raw = PLAT_INPUT_JOYSTICK_RAW{};
    const int axes = std::min(SDL_JoystickNumAxes(j), PLAT_DI_JOYSTICK_AXES);
    for (int a = 0; a < axes; ++a) raw->axis[a] = SDL_JoystickGetAxis(j, a);
    const int buttons = std::min(SDL_JoystickNumButtons(j), PLAT_DI_JOYSTICK_BUTTONS);
    for (int b = 0; b < buttons; ++b) raw->button[b] = SDL_JoystickGetButton(j, b) ? 1 : 0;
    return 1;
}

void sdl_relative(int on) {
    // Relative mode belongs to SDL's video side, so the request is dropped while video is not
    // running.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

// Counts from 0, unlike the 1 to 3 of the device events; -1 stands for a button without a number.
int button_of(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

}  // namespace

const PLAT_INPUT_DEVICES plat_input_devices_sdl = {
    sdl_open, sdl_close, sdl_info, sdl_update, sdl_read, sdl_relative, nullptr,
};

void plat_sdl_input_feed(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Repeats too: the key is still down.
        plat_input_key(plat_sdl_key_index(event.key.keysym.scancode), event.key.state == SDL_PRESSED ? 1 : 0);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        plat_input_mouse_button(button_of(event.button.button), event.button.state == SDL_PRESSED ? 1 : 0);
        break;
    case SDL_MOUSEMOTION: plat_input_mouse_motion(event.motion.xrel, event.motion.yrel); break;
    case SDL_MOUSEWHEEL: {
        // SDL reverses the count of a flipped (natural scrolling) wheel. The sign is turned back,
        // so a positive count means away from the user either way.
        const int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        plat_input_mouse_wheel(notches * PLAT_INPUT_WHEEL_NOTCH);
        break;
    }
    default: break;
    }
}
