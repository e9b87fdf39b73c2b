// What a backend provides to the input layer: joysticks, the pointer's
// relative mode, and a record of the device calls. Keys, buttons, motion and
// the wheel come the other way, through plat_input_key and its kin, from the
// backend's pump. Everything above this table is shared.
#pragma once

#include <cstdint>

#include "platform/backend/backend.h"
#include "platform/input/input.h"

struct PLAT_INPUT_JOYSTICK_INFO {
    const char* name;
    int axes;     // up to PLAT_DI_JOYSTICK_AXES are used
    int buttons;  // up to PLAT_DI_JOYSTICK_BUTTONS are used
};

// Raw values as the device gives them: axes -32768..32767, buttons 0/1.
struct PLAT_INPUT_JOYSTICK_RAW {
    int16_t axis[PLAT_DI_JOYSTICK_AXES];
    uint8_t button[PLAT_DI_JOYSTICK_BUTTONS];
};

struct PLAT_INPUT_DEVICES {
    // Opens the joystick side and returns the joysticks attached now; 0 when
    // there are none or the device has no joystick support at all.
    int (*joysticks_open)();
    void (*joysticks_close)();
    // 0 when the index is not one of the opened joysticks.
    int (*joystick_info)(int index, PLAT_INPUT_JOYSTICK_INFO* info);
    // Brings every joystick's values up to date.
    void (*joysticks_update)();
    // 0 once the joystick has been unplugged; raw NULL only asks that.
    int (*joystick_read)(int index, PLAT_INPUT_JOYSTICK_RAW* raw);
    void (*mouse_relative)(int on);
    // Told of every call that changes a device (NULL: nothing kept).
    void (*record)(const char* what, int64_t value);
};

extern const PLAT_INPUT_DEVICES plat_input_devices_headless;

// The table a backend's devices use: each backend's own unless another is
// set here (NULL: none, for the headless kind its own again).
void plat_input_set_devices(PLAT_BACKEND_KIND kind, const PLAT_INPUT_DEVICES* devices);
const PLAT_INPUT_DEVICES* plat_input_devices();

// ---- the steps a test can make fail ----

enum PLAT_INPUT_STEP {
    PLAT_INPUT_STEP_CREATE,         // the input object
    PLAT_INPUT_STEP_ENUMERATE,      // listing the joysticks
    PLAT_INPUT_STEP_CREATE_DEVICE,
    PLAT_INPUT_STEP_SET_DATA_FORMAT,
    PLAT_INPUT_STEP_SET_COOPERATIVE_LEVEL,
    PLAT_INPUT_STEP_SET_RANGE,      // object: the axis offset
    PLAT_INPUT_STEP_SET_DEADZONE,   // object: the axis offset
    PLAT_INPUT_STEP_QUERY_POLLED,
    PLAT_INPUT_STEP_ACQUIRE,
    PLAT_INPUT_STEP_POLL,
    PLAT_INPUT_STEP_GET_STATE,
};

// The device a step concerns: a joystick by its enumeration index, or one of these.
constexpr int PLAT_INPUT_TARGET_MOUSE = -1;
constexpr int PLAT_INPUT_TARGET_KEYBOARD = -2;
constexpr int PLAT_INPUT_TARGET_OBJECT = -3;  // create and enumerate
constexpr int PLAT_INPUT_TARGET_JOYSTICK_0 = 0;

constexpr int PLAT_INPUT_FOR_GOOD = -1;
constexpr uint32_t PLAT_INPUT_ANY_OBJECT = 0xFFFFFFFFu;

// The next `times` attempts at the step (PLAT_INPUT_FOR_GOOD: every one)
// return the status without doing the step. Statuses queue per step and
// device, in order.
void plat_input_script_status(PLAT_INPUT_STEP step, int target, PLAT_DI_RESULT status, int times = 1,
                              uint32_t object = PLAT_INPUT_ANY_OBJECT);
// Forgets every scripted status, the devices' state and the focus.
void plat_input_reset();
