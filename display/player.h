// The player module: maps the input module's state bytes onto eight controls
// per player (up, down, left, right, four actions). A player is a block of
// the game's, registered here; each control has, in each of five
// configurations, one binding per device (keyboard, mouse, joystick). Every
// frame, after the input poll, kq_play_update writes each registered block.
#pragma once

#include <cstdint>

struct KQ_PLAY_SETUP {
    int32_t show;  // the module's errors are shown
};

constexpr int KQ_PLAY_CONTROL_COUNT = 8;
constexpr int KQ_PLAY_CONFIGURATIONS = 5;

// Controls, in control order.
constexpr int KQ_PLAY_UP = 0;
constexpr int KQ_PLAY_DOWN = 1;
constexpr int KQ_PLAY_LEFT = 2;
constexpr int KQ_PLAY_RIGHT = 3;
constexpr int KQ_PLAY_ACTION_1 = 4;
constexpr int KQ_PLAY_ACTION_2 = 5;
constexpr int KQ_PLAY_ACTION_3 = 6;
constexpr int KQ_PLAY_ACTION_4 = 7;

// Control codes name one state byte: a keyboard byte by scan code, or a byte
// of the mouse or joystick block above its device's base.
constexpr int32_t KQ_PLAY_KEYBOARD = 0;
constexpr int32_t KQ_PLAY_MOUSE = 400;
constexpr int32_t KQ_PLAY_JOYSTICK = 500;
constexpr int32_t KQ_PLAY_UNCHANGED = -1;  // in kq_play_setup: keep the control's binding

// A player as the game keeps it: 0 idle, else pressed (0x80 for keys and
// buttons, the amount for mouse and stick directions, ORed across devices).
struct KQ_PLAY_BLOCK {
    uint8_t controls[KQ_PLAY_CONTROL_COUNT];
};

int kq_play_init(KQ_PLAY_SETUP* setup);
void kq_play_deinit();
// The block is zeroed and gets the default bindings in every configuration,
// configuration 1 active. It must stay valid until removed or deinit.
int kq_play_add(KQ_PLAY_BLOCK* block);
int kq_play_remove(KQ_PLAY_BLOCK* block);
// Binds the eight controls of a configuration (1..5) and makes it active.
int kq_play_setup(KQ_PLAY_BLOCK* block, int32_t configuration, int32_t up, int32_t down, int32_t left,
                  int32_t right, int32_t action_1, int32_t action_2, int32_t action_3, int32_t action_4);
void kq_play_update();
// The state byte a code names, or NULL for an invalid code.
uint8_t* kq_play_control_state(int32_t code);
// KQ_PLAY_KEYBOARD, KQ_PLAY_MOUSE or KQ_PLAY_JOYSTICK; 0 for an invalid code.
int32_t kq_play_control_device(int32_t code);
