// The input module: the keyboard, the mouse and one joystick, read once a
// frame into three plain blocks of state bytes (256 keyboard bytes by scan
// code, 38 mouse bytes, 38 joystick bytes) that the player module maps onto
// controls. The mouse is not a pointer here: its motion becomes four
// direction amounts, like a stick. As a link of the window chain it gives the
// devices back whenever the window loses the focus, opens a menu, starts a
// move or is minimised, and takes them again afterwards; every change clears
// the state, so nothing stays pressed across it.
#pragma once

#include <cstdint>

#include "platform/input/input.h"
#include "platform/win/window.h"

struct KQ_INPUT_SETUP {
    int32_t show;       // the module's errors are shown
    int32_t diagonals;  // 0: a diagonal mouse motion keeps only its larger axis
};

constexpr int KQ_INPUT_KEY_COUNT = 256;
constexpr int KQ_INPUT_BLOCK_SIZE = 38;

// Bytes of the mouse and joystick blocks.
constexpr int KQ_INPUT_UP = 0;
constexpr int KQ_INPUT_DOWN = 1;
constexpr int KQ_INPUT_LEFT = 2;
constexpr int KQ_INPUT_RIGHT = 3;
constexpr int KQ_INPUT_BUTTON_0 = 6;  // the mouse's buttons 0..3, the joystick's 0..2
constexpr int KQ_INPUT_MOUSE_BUTTONS = 4;
constexpr int KQ_INPUT_JOYSTICK_BUTTONS = 3;

constexpr uint8_t KQ_INPUT_DOWN_BYTE = 0x80;  // a key or button held

// Mouse motion of this much or less per poll on an axis counts as none; an
// amount never exceeds the limit.
constexpr int32_t KQ_INPUT_MOUSE_THRESHOLD = 8;
constexpr int32_t KQ_INPUT_MOUSE_LIMIT = 128;
// The stick's range is -32..32 with half of each half axis dead.
constexpr int32_t KQ_INPUT_JOYSTICK_RANGE = 32;
constexpr uint32_t KQ_INPUT_JOYSTICK_DEADZONE = 5000;
// The start-up calibration check: this many polls, and the deflections
// (up to two a poll) above which the stick counts as uncalibrated.
constexpr int KQ_INPUT_CALIBRATION_POLLS = 1000;
constexpr int KQ_INPUT_CALIBRATION_LIMIT = 700;

// The private message that takes the devices once the queue reaches it.
constexpr uint32_t KQ_INPUT_MSG_ACQUIRE = 0x0400 + 69;

// What kq_input_mouse_mode takes.
constexpr int32_t KQ_INPUT_MOUSE_AUTO_RESET = 1;  // amounts are this poll's motion
constexpr int32_t KQ_INPUT_MOUSE_ACCUMULATE = 2;  // amounts add up; kq_input_mouse_decay lowers them

// The last raw mouse state: motion unclamped, buttons as a mask (1, 2, 4, 8).
struct KQ_INPUT_MOUSE_STATE {
    int32_t x, y, z;
    int32_t buttons;
};

constexpr const char* KQ_INPUT_UNCALIBRATED_TEXT =
    "Warning!  Your joystick appears to be uncalibrated!\nYou should either calibrate it or disable it.\n\n"
    "Until your joystick is successfully calibrated, you will not be able to use the joystick with this program.";
constexpr const char* KQ_INPUT_UNCALIBRATED_CAPTION = "Warning!";

// The main window must exist. 0 when the input object, the mouse or the
// keyboard could not be made; what was made stays, and polling skips the rest.
int kq_input_init(KQ_INPUT_SETUP* setup);
void kq_input_deinit();
// Once a frame. 1 when the joystick was read.
int kq_input_poll();
// Once at start-up: 0 when the stick was found uncalibrated and switched off.
int kq_input_joystick_check();
// The input link of the window chain; always 1.
LRESULT kq_input_window_proc(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
// 1 takes the devices, 0 gives them back; both clear the state.
void kq_input_activate(int32_t flag);
int kq_input_any_pressed();
void kq_input_key_set(int32_t code, uint8_t value);
uint8_t kq_input_key_get(int32_t code);
void kq_input_mouse_state(KQ_INPUT_MOUSE_STATE* state);
// The US character of a main-block key (bit 0 of flags: shifted); 0 for others.
int kq_input_key_to_ascii(int32_t code, int32_t flags);
void kq_input_mouse_mode(int32_t mode);
void kq_input_mouse_decay(int32_t amount);
void kq_input_mouse_clear();
// Takes mouse and keyboard again, or gives them back while inactive; the
// state stays.
void kq_input_reacquire();
int kq_input_joystick_acquire();
PLAT_DI_RESULT kq_input_set_dword_property(PLAT_DI_DEVICE* device, uint32_t property, uint32_t object, uint32_t how,
                                           uint32_t value);

// The state blocks, for the player module's bindings: always valid.
uint8_t* kq_input_key_state();
uint8_t* kq_input_mouse_block();
uint8_t* kq_input_joystick_block();
// The joystick in use (NULL without one), for its properties.
PLAT_DI_DEVICE* kq_input_joystick_device();
