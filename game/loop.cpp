// The main loop and its frame. Pacing comes only from the tick count: while
// the window is active the loop never sleeps, and a frame waits for the first
// tick after the previous one.
#include "game/loop.h"

#include <algorithm>

#include "display/input.h"
#include "display/bitmap.h"
#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "game/play.h"
#include "game/scene.h"
#include "game/startup.h"
#include "platform/win/window.h"

uint8_t* mapa_teclado = nullptr;
int32_t keys_enabled = 0;
KQ_PLAY_BLOCK player1;

const char* const GAME_EFFECT_FILES[GAME_EFFECT_COUNT] = {
    "snd\\weapon.wav",   "snd\\gamestar.wav", "snd\\winlevel.wav", "snd\\esckey.wav",   "snd\\menenter.wav",
    "snd\\menchang.wav", "snd\\gameover.wav", "snd\\hsletter.wav", "snd\\hsname.wav",   "snd\\eneexplo.wav",
    "snd\\plaexplo.wav", "snd\\extralif.wav", "snd\\undestru.wav", "snd\\desblock.wav", "snd\\halblock.wav",
    "snd\\eatbonus.wav", "snd\\hitpaddl.wav", nullptr,
};
KQ_SND_EFFECT* effect_handles[GAME_EFFECT_COUNT];
int32_t music_playing = 0;

int32_t anim_state = 0;
int32_t repaint_pending = 0;
double time_step = 0.0;
uint32_t previous_frame_steps = 18;
float key_debounce = 0.0f;
uint32_t frames_run = 0;
void (*frame_observer)() = nullptr;

namespace {

constexpr uint8_t ARROW_DECAY = 4;
constexpr uint8_t HELD_BIT = 0x80;

bool frame_due() {
    return window_active.load(std::memory_order_relaxed) && display_ready.load(std::memory_order_relaxed) &&
           game_ticks.load(std::memory_order_relaxed) != 0 && game_ready && game_running && anim_state == 0;
}

bool animation_due() {
    return window_active.load(std::memory_order_relaxed) && display_ready.load(std::memory_order_relaxed) &&
           game_running && anim_state != 0;
}

// The elapsed time the drawing half hands its routines: the ticks counted
// since the frame began, plus the one that started it.
float elapsed_ticks() { return static_cast<float>(game_ticks.load(std::memory_order_relaxed) + 1); }

void set_arrow(uint8_t entry, uint8_t control) {
    if (control == 0) return;
    mapa_teclado[entry] = (control & HELD_BIT) ? Held_Arrow_Amount() : control;
}

void run_frame() {
    game_ticks = 0;
    kq_input_poll();
    kq_play_update();
    if (frame_observer) frame_observer();
    Map_Player_Controls(player1.controls);
    Draw_View();
    // The overlay and its elapsed time join here with the game's screens.
    Blit_And_Flip_Frame();
    Decrease_Key_Debounce(elapsed_ticks());
    ++frames_run;
    if (anim_state != 0) {
        // An animation started during the frame: its ticks are not the
        // logic's to run.
        game_ticks = 0;
        Clear_OneShot_Keys();
        return;
    }
    Check_Lives_And_Escape(elapsed_ticks());
    Run_Logic_Phase();
}

}  // namespace

int Main_Loop() {
    PLAT_MSG msg;
    for (;;) {
        const uint32_t remove = PM_REMOVE | (window_active.load(std::memory_order_relaxed) ? PM_NOYIELD : 0);
        if (plat_peek_message(&msg, nullptr, 0, 0, remove)) {
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wparam);
            plat_translate_message(&msg);
            plat_dispatch_message(&msg);
        }
        if (animation_due()) {
            // The Alt keys open the menu bar; they never cut an animation short.
            kq_input_poll();
            kq_input_key_set(GAME_KEY_LEFT_ALT, 0);
            kq_input_key_set(GAME_KEY_RIGHT_ALT, 0);
            if (kq_input_any_pressed()) anim_state = 2;
            // Stepping the attract animation joins here with the attract sequence.
        }
        if (frame_due()) run_frame();
    }
}

void Run_Logic_Phase() {
    if (game_ticks.load(std::memory_order_relaxed) > GAME_MAX_FRAME_TICKS) game_ticks = GAME_MAX_FRAME_TICKS;
    uint32_t steps = 0;
    // The count runs down below zero, so a frame always has one step more
    // than it counted; ticks that arrive meanwhile lengthen the same run.
    while (game_ticks.load(std::memory_order_relaxed) + 1u != 0) {
        ++steps;
        time_step = GAME_TIME_STEP;
        // Pause, the game-over delay and a still view hold the tick but not
        // the decay.
        if (!game_paused && game_over_delay == 0 && still_time == 0) Game_Tick();
        Decay_Analog_Keys();
        game_ticks.fetch_sub(1, std::memory_order_relaxed);
    }
    previous_frame_steps = steps;
    game_ticks = 0;
    Clear_OneShot_Keys();
}

uint8_t Held_Arrow_Amount() {
    // An entry holds 0..255: a longer run would wrap and lose the press.
    const uint64_t amount = 4ull * previous_frame_steps + 12;
    return static_cast<uint8_t>(std::min<uint64_t>(amount, 255));
}

void Map_Player_Controls(const uint8_t controls[GAME_CONTROL_COUNT]) {
    if (!keys_enabled) return;
    // Left wins over right and up over down; the other entry keeps decaying.
    if (controls[GAME_CONTROL_LEFT])
        set_arrow(GAME_KEY_LEFT, controls[GAME_CONTROL_LEFT]);
    else
        set_arrow(GAME_KEY_RIGHT, controls[GAME_CONTROL_RIGHT]);
    if (controls[GAME_CONTROL_UP])
        set_arrow(GAME_KEY_UP, controls[GAME_CONTROL_UP]);
    else
        set_arrow(GAME_KEY_DOWN, controls[GAME_CONTROL_DOWN]);
    if (controls[GAME_CONTROL_ACTION3]) mapa_teclado[GAME_KEY_SPACE] = 1;
    if (controls[GAME_CONTROL_ACTION4]) mapa_teclado[GAME_KEY_ENTER] = 1;
}

void Decrease_Key_Debounce(float elapsed) {
    if (key_debounce > 0) key_debounce -= elapsed;
    if (key_debounce < 0) key_debounce = 0;
}

void Decay_Analog_Keys() {
    if (!keys_enabled) return;
    for (uint8_t entry : {GAME_KEY_RIGHT, GAME_KEY_LEFT, GAME_KEY_UP, GAME_KEY_DOWN}) {
        uint8_t& amount = mapa_teclado[entry];
        amount = amount < ARROW_DECAY ? 0 : static_cast<uint8_t>(amount - ARROW_DECAY);
    }
}

void Clear_OneShot_Keys() {
    if (!keys_enabled) return;
    for (uint8_t entry : {GAME_KEY_SPACE, GAME_KEY_KEYPAD_PLUS, GAME_KEY_KEYPAD_MINUS, GAME_KEY_ESCAPE, GAME_KEY_P,
                          GAME_KEY_ENTER, GAME_KEY_F5})
        mapa_teclado[entry] = 0;
    // Clearing the arrows while the in-game menu is open joins here with the
    // game's screens.
}

void Draw_View() {
    if (still_time != 0)
        draw_background(camera_x, camera_y);
    else
        Draw_Scene();
}

void Point_Engine_View() {
    screen_buffer = frame_bitmap.pixels;
}

void Repaint_Now() {
    Point_Engine_View();
    if (!game_ready || anim_state != 0) {
        // Served once the game is ready, or when the animation closes.
        repaint_pending = 1;
        return;
    }
    if (frame_bitmap.pixels) set_view_size(frame_bitmap.buffer_h - 1, frame_bitmap.buffer_w - 1);
    // The next frame presents it.
    Draw_View();
    repaint_pending = 0;
}

void (*effect_request_observer)(int n) = nullptr;
void (*music_request_observer)(const char* name) = nullptr;

void Blit_Frame() { kq_dsp_blit_bitmap(&frame_bitmap, 0); }

void Blit_And_Flip_Frame() {
    Blit_Frame();
    kq_dsp_flip();
}

void Play_Effect(int n) {
    if (effect_request_observer) effect_request_observer(n);
    if (!effects_switch || n < 1 || n > GAME_EFFECT_COUNT || !effect_handles[n - 1]) return;
    // Playing the handle once, unlooped, joins here with sound.
}

void Stop_Music() {
    if (!music_playing) return;
    music_playing = 0;
    // Stopping and unloading current_music join here with music; the id
    // keeps its value.
}

void Play_Music(const char* name) {
    if (music_request_observer) music_request_observer(name);
    Stop_Music();
    if (!name || !*name) return;
    // Loading and playing the named piece (which sets music_playing) join
    // here with music.
}
