// Input devices the way the framework asks for them: an input object that
// lists the attached joysticks and makes devices (the system mouse, the
// system keyboard, a joystick), each with a data format, a cooperative level,
// properties, acquisition and a state read; every call returns a status.
//
// The rules, the same for every backend:
// - Device state follows the events the pump pulls: every key and button,
//   acquired or not; mouse motion and the wheel only while the mouse is
//   acquired, zeroed at each Acquire and each read. A focus loss releases
//   every key and button.
// - A foreground device is lost when its window loses the focus: its next
//   read or Poll gives DIERR_INPUTLOST once, then DIERR_NOTACQUIRED, and
//   Acquire gives DIERR_OTHERAPPHASPRIO until the focus returns. Until the
//   first focus loss the program counts as foreground (the start-up
//   calibration reads the stick while the main window is still hidden).
// - The exclusive mouse is relative while acquired, and then the window
//   layer makes no mouse messages.
// - Joystick axes are rescaled to the range and dead zone set on them.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

typedef int32_t PLAT_DI_RESULT;

constexpr PLAT_DI_RESULT DI_OK = 0;
constexpr PLAT_DI_RESULT DI_NOEFFECT = 1;
constexpr PLAT_DI_RESULT DIERR_INPUTLOST = static_cast<int32_t>(0x8007001Eu);
constexpr PLAT_DI_RESULT DIERR_NOTACQUIRED = static_cast<int32_t>(0x8007000Cu);
constexpr PLAT_DI_RESULT DIERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x80070005u);
constexpr PLAT_DI_RESULT DIERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr PLAT_DI_RESULT DIERR_NOTFOUND = static_cast<int32_t>(0x80070002u);
constexpr PLAT_DI_RESULT DIERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
constexpr PLAT_DI_RESULT DIERR_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr PLAT_DI_RESULT DIERR_ACQUIRED = static_cast<int32_t>(0x800700AAu);

inline bool plat_di_failed(PLAT_DI_RESULT result) { return result < 0; }

constexpr uint32_t PLAT_DI_VERSION = 0x0500;

// Cooperative levels: one of the first pair, one of the second.
constexpr uint32_t DISCL_EXCLUSIVE = 1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 2;
constexpr uint32_t DISCL_FOREGROUND = 4;
constexpr uint32_t DISCL_BACKGROUND = 8;

// Properties, and how their object is named.
constexpr uint32_t DIPROP_RANGE = 4;
constexpr uint32_t DIPROP_DEADZONE = 5;
constexpr uint32_t DIPH_DEVICE = 0;
constexpr uint32_t DIPH_BYOFFSET = 1;
constexpr uint32_t PLAT_DI_DEADZONE_MAX = 10000;  // the whole half axis

// Axis offsets in the joystick state.
constexpr uint32_t DIJOFS_X = 0;
constexpr uint32_t DIJOFS_Y = 4;
constexpr uint32_t DIJOFS_Z = 8;

// What an enumeration callback answers.
constexpr int DIENUM_STOP = 0;
constexpr int DIENUM_CONTINUE = 1;

// Device states, as the data formats lay them out.
struct PLAT_DI_MOUSE_STATE {
    int32_t x, y, z;  // motion since the last read; z: the wheel, 120 a notch
    uint8_t buttons[4];  // 0x80 while down
};
constexpr int PLAT_DI_KEYBOARD_STATE_SIZE = 256;
constexpr int PLAT_DI_JOYSTICK_AXES = 8;  // X, Y, Z, Rx, Ry, Rz and two sliders
constexpr int PLAT_DI_JOYSTICK_BUTTONS = 32;
struct PLAT_DI_JOYSTICK_STATE {
    int32_t axis[PLAT_DI_JOYSTICK_AXES];  // by offset / 4; an absent axis reads 0
    uint32_t pov[4];                       // 0xFFFFFFFF: centred (no hats are read)
    uint8_t buttons[PLAT_DI_JOYSTICK_BUTTONS];
};
static_assert(sizeof(PLAT_DI_MOUSE_STATE) == 16);
static_assert(sizeof(PLAT_DI_JOYSTICK_STATE) == 80);

enum PLAT_DI_KIND {
    PLAT_DI_MOUSE,
    PLAT_DI_KEYBOARD,
    PLAT_DI_JOYSTICK,
};

// The identity of a device: the system mouse or keyboard, or the n-th
// joystick the enumeration reported.
struct PLAT_DI_GUID {
    PLAT_DI_KIND kind;
    int index;
};
constexpr PLAT_DI_GUID PLAT_GUID_SYS_MOUSE = {PLAT_DI_MOUSE, 0};
constexpr PLAT_DI_GUID PLAT_GUID_SYS_KEYBOARD = {PLAT_DI_KEYBOARD, 0};

struct PLAT_DI_INSTANCE {
    PLAT_DI_GUID guid;
    char name[64];  // the product name
};

// The standard data formats; a device takes only its own kind's.
enum PLAT_DI_FORMAT {
    PLAT_DI_FORMAT_MOUSE,
    PLAT_DI_FORMAT_KEYBOARD,
    PLAT_DI_FORMAT_JOYSTICK,
};

struct PLAT_DI;
struct PLAT_DI_DEVICE;

typedef int (*PLAT_DI_ENUM_CALLBACK)(const PLAT_DI_INSTANCE* instance, void* context);

// The input object. Joysticks are counted once, here: one plugged in later
// is never listed.
PLAT_DI_RESULT plat_di_create(PLAT_HINSTANCE instance, uint32_t version, PLAT_DI** out);
// Attached joysticks, in order, until the callback answers DIENUM_STOP.
PLAT_DI_RESULT plat_di_enum_joysticks(PLAT_DI* di, PLAT_DI_ENUM_CALLBACK callback, void* context);
PLAT_DI_RESULT plat_di_create_device(PLAT_DI* di, PLAT_DI_GUID guid, PLAT_DI_DEVICE** out);
// Returns the references left.
uint32_t plat_di_release(PLAT_DI* di);

// Devices. Without a data format, Acquire and reads give DIERR_INVALIDPARAM.
PLAT_DI_RESULT plat_di_set_data_format(PLAT_DI_DEVICE* device, PLAT_DI_FORMAT format);
PLAT_DI_RESULT plat_di_set_cooperative_level(PLAT_DI_DEVICE* device, PLAT_HWND window, uint32_t flags);
// Joystick axes only: a missing axis gives DIERR_NOTFOUND; other devices and
// properties DIERR_UNSUPPORTED. DIPH_DEVICE (object 0) names every axis.
PLAT_DI_RESULT plat_di_set_range(PLAT_DI_DEVICE* device, uint32_t object, uint32_t how, int32_t min, int32_t max);
// DIPROP_DEADZONE in 1/10000 of the half axis; above 10000 DIERR_INVALIDPARAM.
PLAT_DI_RESULT plat_di_set_dword(PLAT_DI_DEVICE* device, uint32_t property, uint32_t object, uint32_t how,
                                 uint32_t value);
// The polled interface of a device (one more reference to it, which Poll needs).
PLAT_DI_RESULT plat_di_query_polled(PLAT_DI_DEVICE* device, PLAT_DI_DEVICE** out);
PLAT_DI_RESULT plat_di_acquire(PLAT_DI_DEVICE* device);
PLAT_DI_RESULT plat_di_unacquire(PLAT_DI_DEVICE* device);
// Joysticks read their device here; mouse and keyboard need no poll (DI_NOEFFECT).
PLAT_DI_RESULT plat_di_poll(PLAT_DI_DEVICE* device);
// size must be the format's state size.
PLAT_DI_RESULT plat_di_get_device_state(PLAT_DI_DEVICE* device, uint32_t size, void* state);
uint32_t plat_di_device_release(PLAT_DI_DEVICE* device);

// ---- what the pumps report: the entry both backends use ----

// Mouse motion counts are multiplied by this before they reach the state.
constexpr int32_t PLAT_INPUT_MOTION_SCALE = 1;
// One notch of the wheel.
constexpr int32_t PLAT_INPUT_WHEEL_NOTCH = 120;
constexpr int PLAT_INPUT_MOUSE_BUTTONS = 4;

// A key by its index: the PC set-1 make code, 0x80 added for the E0 keys.
// Index 0 is no key.
void plat_input_key(int index, int down);
// 0 left, 1 right, 2 middle, 3 the first extra button.
void plat_input_mouse_button(int button, int down);
void plat_input_mouse_motion(int32_t dx, int32_t dy);
// In wheel units (PLAT_INPUT_WHEEL_NOTCH a notch, away from the user positive).
void plat_input_mouse_wheel(int32_t dz);

// From the window layer: a window got or lost the input focus.
void plat_input_window_focus(PLAT_HWND window, int focused);
// Non-zero while the exclusive mouse is acquired: the window layer then makes
// no mouse messages.
int plat_input_mouse_captured();
