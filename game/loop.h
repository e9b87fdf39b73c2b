// The main loop: it pumps the window's messages and, whenever the timer has
// counted a tick, draws one frame and then runs one fixed 10 ms logic step
// more than the ticks counted while the frame was drawn. It also turns
// player 1's control bytes into the game's key array, and keeps the small
// services every part of the game uses: the repaint callback, the effect
// player and the music player.
#pragma once

#include <cstdint>

#include "display/player.h"

// The game's keys: 256 bytes indexed by keyboard scan code. An entry holds 1
// for a one-shot press; the four arrow entries hold an amount that decays.
constexpr int GAME_KEYS_SIZE = 256;
constexpr uint8_t GAME_KEY_ESCAPE = 0x01;
constexpr uint8_t GAME_KEY_P = 0x19;
constexpr uint8_t GAME_KEY_ENTER = 0x1C;
constexpr uint8_t GAME_KEY_SPACE = 0x39;
constexpr uint8_t GAME_KEY_F5 = 0x3F;
constexpr uint8_t GAME_KEY_UP = 0x48;
constexpr uint8_t GAME_KEY_LEFT = 0x4B;
constexpr uint8_t GAME_KEY_RIGHT = 0x4D;
constexpr uint8_t GAME_KEY_DOWN = 0x50;
constexpr uint8_t GAME_KEY_KEYPAD_MINUS = 0x4A;
constexpr uint8_t GAME_KEY_KEYPAD_PLUS = 0x4E;
// Keyboard bytes the loop reads but the key array does not hold.
constexpr uint8_t GAME_KEY_LEFT_ALT = 0x38;
constexpr uint8_t GAME_KEY_RIGHT_ALT = 0xB8;

// The key array; NULL until the game's tables allocate and zero it, which
// then sets keys_enabled. Nothing writes an entry before that.
extern uint8_t* mapa_teclado;
extern int32_t keys_enabled;

// Player 1's eight control bytes, in this order; bit 7 of a direction byte
// means "held".
enum GAME_CONTROL {
    GAME_CONTROL_UP,
    GAME_CONTROL_DOWN,
    GAME_CONTROL_LEFT,
    GAME_CONTROL_RIGHT,
    GAME_CONTROL_ACTION1,
    GAME_CONTROL_ACTION2,
    GAME_CONTROL_ACTION3,  // fire: the Space entry
    GAME_CONTROL_ACTION4,  // the Enter entry
    GAME_CONTROL_COUNT,
};
static_assert(GAME_CONTROL_COUNT == KQ_PLAY_CONTROL_COUNT);
// Written by the players module at the start of each frame, in this order.
extern KQ_PLAY_BLOCK player1;
// Player 1's keys in configuration 1, in control order: the arrows, I, O,
// Space and B. Actions 3 and 4 become Space and Enter in the key array.
constexpr int32_t GAME_PLAYER1_UP = 0xC8;
constexpr int32_t GAME_PLAYER1_DOWN = 0xD0;
constexpr int32_t GAME_PLAYER1_LEFT = 0xCB;
constexpr int32_t GAME_PLAYER1_RIGHT = 0xCD;
constexpr int32_t GAME_PLAYER1_ACTION1 = 0x17;
constexpr int32_t GAME_PLAYER1_ACTION2 = 0x18;
constexpr int32_t GAME_PLAYER1_FIRE = 0x39;
constexpr int32_t GAME_PLAYER1_CONFIRM = 0x30;

// The effects the game plays by number (1..GAME_EFFECT_COUNT); an entry
// without a file never plays.
constexpr int GAME_EFFECT_COUNT = 18;
extern const char* const GAME_EFFECT_FILES[GAME_EFFECT_COUNT];
struct KQ_SND_EFFECT;
extern KQ_SND_EFFECT* effect_handles[GAME_EFFECT_COUNT];
extern int32_t music_playing;

// The length of one logic step, as the game's rules read it.
constexpr double GAME_TIME_STEP = 0.3;
// A frame runs at most this many counted ticks' worth of steps, plus one, so
// a slow frame slows the game down instead of letting the logic run away.
constexpr uint32_t GAME_MAX_FRAME_TICKS = 20;
// Ticks during which P and Escape are ignored after one of them acted.
constexpr float GAME_KEY_DEBOUNCE = 51.0f;

// Loop state.
extern int32_t anim_state;  // 0 none, 1 an attract animation plays, 2 skipped
extern int32_t repaint_pending;
extern double time_step;
extern uint32_t previous_frame_steps;  // 18 before the first frame
extern float key_debounce;
extern uint32_t frames_run;  // frames drawn since start-up

// Runs until WM_QUIT and returns its exit code.
int Main_Loop();
// Called once a frame, once the players have written player1; the game
// leaves it unset, and the tests that follow the controls set it.
extern void (*frame_observer)();
// The logic half of a frame: the steps the counted ticks ask for, then the
// reset that ends the frame.
void Run_Logic_Phase();

// The amount a held arrow control gives its entry: it grows with the steps
// of the previous frame so a slow frame moves the paddle as far.
uint8_t Held_Arrow_Amount();
void Map_Player_Controls(const uint8_t controls[GAME_CONTROL_COUNT]);
void Decrease_Key_Debounce(float elapsed);
void Decay_Analog_Keys();
void Clear_OneShot_Keys();

// The display's after-resize callback, and a direct call.
void Repaint_Now();
// Copies the frame bitmap into the display's surface; the second also
// presents it.
void Blit_Frame();
void Blit_And_Flip_Frame();
// A still view's background, or the scene.
void Draw_View();
// The engine draws into the frame bitmap.
void Point_Engine_View();

void Play_Effect(int n);
void Play_Music(const char* name);
// Told of every effect and music request as it is made, before the sound
// module decides whether anything plays; the tests of the rules listen here.
extern void (*effect_request_observer)(int n);
extern void (*music_request_observer)(const char* name);
void Stop_Music();
