// The game tick, the taking of lives and the start of a new game.
#include <cmath>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/services.h"
#include "game/level.h"
#include "game/levels_file.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"
#include "game/startup.h"
#include "game/texts.h"
#include "game/handler.h"

int32_t current_level = 1, lap_count = 0;
uint8_t in_intro = 0, intro_sound = 0, level_cleared = 0, clear_sound = 0;
// intro_a runs down to 0 during the intro, climbs back to intro_a_full once a level is cleared,
// and moves between 0 and half of full for the zoom in play. intro_b follows with its own step and
// lowers the camera.
float intro_a = 0, intro_b = 0, intro_a_full = 0, intro_b_full = 0, intro_step = 0.2f, intro_b_step = 0;
int32_t view_tilt = 190;
// Its start value tells the credits roll to begin near the top.
double credits_scroll = 99999.0;
double camera_x = 0, camera_y = 0, camera_z = 0, camera_base_z = 0;
uint8_t game_paused = 0;
float game_over_delay = 0;
float still_time = 0;
uint8_t menu_open = 0;
uint8_t keep_background = 0;
uint8_t still_view_level_loaded = 0;

namespace {

constexpr double CREDITS_START = 99999.0;
constexpr int32_t TILT_MAX = 500;
constexpr float GAME_OVER_DELAY = 150.0f;

// Only a cell that rises above the floor and has a tile number over 10 holds up the end of a
// level. Field positions beyond the loaded world are skipped.
bool bricks_left() {
    for (int row = GAME_BRICK_FIRST_ROW; row <= GAME_FIELD_LAST_ROW; ++row)
        for (int column = GAME_BRICK_FIRST_COLUMN; column <= GAME_BRICK_LAST_COLUMN; ++column) {
            if (row >= world_height || column >= world_width) continue;
            const ENG_CELL& cell = world[row * world_width + column];
            if (cell.up[0] > GAME_FLOOR_HEIGHT && cell.tile > 10) return true;
        }
    return false;
}

// Returns the first entry greater than value, so extra_life_table has to ascend for this to be the
// nearest one. With entries 1000 and 5000, say, a value of 1000 gives 5000.
int32_t threshold_above(int32_t value) {
    for (int32_t threshold : extra_life_table)
        if (threshold > value) return threshold;
    return GAME_NO_EXTRA_LIFE;
}

// Gives at most one life a tick, even if the score jumps over two thresholds. When the score
// stands still or drops, as after New_Game sets it to 0, the other branch works out the threshold
// again.
void award_extra_life() {
    if (score > score_seen && !demo_playback) {
        if (score >= next_extra_life) {
            Play_Effect(12);
            extra_life_shown = 80.0;
            lives += 1;
            next_extra_life = threshold_above(score);
        }
    } else {
        next_extra_life = threshold_above(score);
    }
    score_seen = score;
}

bool key_at_one(uint8_t key) { return keys_enabled && mapa_teclado[key] == 1; }

void place_camera_and_paddle() {
    const double c = cell_size;
    // f is 1 with the intro offset at full and 0 in plain play, so intro_a_full must not be 0. At
    // f = 0 the camera takes 10/13 of the paddle's offset: home 100 and paddle 113 give 110.
    const double f = intro_a / intro_a_full;
    camera_x = paddle_x * f + (paddle_home_x - (paddle_home_x - paddle_x) * 0.7692307692307693) * (1 - f);
    camera_y = 38.0 - intro_b;
    camera_z = (paddle_z + 4.1 * c - intro_a) * f +
               (camera_base_z - (camera_base_z - (paddle_max_z + 4.1 * c - intro_a)) * 0.25) * (1 - f);
    ENG_OBJECT& paddle = objects[paddle_object];
    paddle.sprite = catch_on ? GAME_SPRITE_PADDLE_CATCH : guns_on ? GAME_SPRITE_PADDLE_GUNS : GAME_SPRITE_PADDLE;
    set_object_sprite(paddle_object);
    move_object(paddle_object, paddle_x, paddle_y, paddle_z);
    if (escort_mode != 0)
        move_object(escort_object, escort_x, escort_y, escort_z);
    else
        park_object(escort_object);
    park_object(spare_object);
}

void run_intro_and_level_end() {
    if (in_intro) {
        if (intro_sound) Play_Effect(2);
        intro_sound = 0;
        intro_a -= intro_step;
        intro_b -= intro_b_step;
        if (intro_a <= 0) {
            intro_a = intro_b = 0;
            in_intro = 0;
            // A demo's recorded data starts where play starts.
            rand_index = move_index = 0;
        }
    }
    if (level_cleared) {
        if (clear_sound) Play_Effect(3);
        clear_sound = 0;
        intro_a += intro_step;
        intro_b += intro_b_step;
        if (intro_a >= intro_a_full) {
            intro_a = intro_a_full;
            intro_b = intro_b_full;
            level_cleared = 0;
            // The number has to be settled before Start_Level runs. Once it reaches level_count it
            // stays there, and each further clear adds to lap_count.
            current_level += 1;
            in_intro = 1;
            if (current_level >= level_count) {
                lap_count += 1;
                current_level = level_count;
            }
            Start_Level();
        }
    } else if (!in_intro) {
        // The zoom stops half-way. Its 0.1 a tick is half the starting intro_step, and intro_b
        // moves by half its own step to keep pace.
        const float half_a = intro_a_full * 0.5f, half_b = intro_b_full * 0.5f;
        if (zoom_timer > 0) {
            zoom_timer -= 1;
            intro_a = std::fmin(intro_a + 0.1f, half_a);
            intro_b = std::fmin(intro_b + intro_b_step / 2, half_b);
        } else {
            intro_a = std::fmax(intro_a - 0.1f, 0.0f);
            intro_b = std::fmax(intro_b - intro_b_step / 2, 0.0f);
        }
    }
}

}  // namespace

// A demo reads its recorded byte and ignores the keyboard; an index outside the table, or no
// table, gives no controls. On the live path directions count for any non-zero key state, fire and
// enter only for exactly 1.
uint8_t Tick_Controls() {
    if (demo_playback) {
        if (move_index < 0 || move_index >= GAME_MOVEMENT_TABLE_SIZE || !Player_Movement_Table) return 0;
        return Player_Movement_Table[move_index];
    }
    if (no_ball_left || !keys_enabled) return 0;
    uint8_t controls = 0;
    if (mapa_teclado[GAME_KEY_UP]) controls |= GAME_CONTROL_BIT_UP;
    if (mapa_teclado[GAME_KEY_DOWN]) controls |= GAME_CONTROL_BIT_DOWN;
    if (mapa_teclado[GAME_KEY_LEFT]) controls |= GAME_CONTROL_BIT_LEFT;
    if (mapa_teclado[GAME_KEY_RIGHT]) controls |= GAME_CONTROL_BIT_RIGHT;
    if (mapa_teclado[GAME_KEY_SPACE] == 1) controls |= GAME_CONTROL_BIT_FIRE;
    if (mapa_teclado[GAME_KEY_ENTER] == 1) controls |= GAME_CONTROL_BIT_ENTER;
    return controls;
}

// Toggles game_paused but does not test it, so a call made while paused still advances the game. A
// lost ball is only flagged here; Check_Lives_And_Escape takes the life.
void Game_Tick() {
    // A base level that would not load leaves nothing to play on.
    if (!level_loaded) return;
    const double dt = time_step;
    animate_bitmaps(dt * 3.0);
    update_moving_cells(dt * 3.0);
    update_animated_objects(dt * 3.0);
    ball_rest_z = paddle_z - static_cast<float>(objects[paddle_object].height);

    if (demo_playback && !menu_open) {
        if (credits_scroll / 12 > game_credits.count + 5) credits_scroll = credits_scroll == CREDITS_START ? -150.0 : -1500.0;
        credits_scroll += dt * 0.5;
    }
    Build_Play_Field();
    if (key_at_one(GAME_KEY_P) && key_debounce == 0 && !demo_playback) {
        game_paused ^= 1;
        key_debounce = GAME_KEY_DEBOUNCE;
    }
    if (!bricks_left()) level_cleared = 1;
    award_extra_life();

    if (!in_intro && !level_cleared) {
        if (key_at_one(GAME_KEY_F5) && !demo_playback && current_level < GAME_LEVEL_CAPACITY) level_cleared = 1;
        const uint8_t controls = Tick_Controls();
        const uint8_t fire = controls & GAME_CONTROL_BIT_FIRE;
        Fire_Shots(fire);
        Move_Shots();
        Move_Bonuses();
        Move_Enemies();
        Move_Paddle(controls);
        Move_Escort();
        if (blunt_timer >= 0) {
            blunt_timer -= 1;
            if (blunt_timer <= 0) Balls_Set_Normal();
        }
        // From 100 the timer first drops below zero on the 101st pass through here, and only then
        // do the balls speed up.
        accel_timer -= 1;
        if (accel_timer < 0) {
            accel_timer = 100;
            Accelerate_Balls();
        }
        Move_Balls();
        Move_Effects();
    }

    if (key_at_one(GAME_KEY_KEYPAD_PLUS) && view_tilt < TILT_MAX) view_tilt += 1;
    if (key_at_one(GAME_KEY_KEYPAD_MINUS) && view_tilt > 0) view_tilt -= 1;
    // The cast drops the fraction: a tilt of 190 gives -83.6 and so a shift of -83, and the limit
    // of 500 gives -220.
    horizon_shift = static_cast<int32_t>(std::trunc(-view_tilt * 22 * 0.02));

    demo_ended = 0;
    if (demo_playback) {
        if (move_index >= demo_control_count) demo_ended = 1;
        if (move_index > GAME_MOVEMENT_TABLE_SIZE - 1) engine_error("%s", "Too many demo steps...");
        move_index += 1;
    }
    // Has to follow the step above: when the intro ends this sets move_index to 0, and an
    // increment after it would skip the first recorded move.
    run_intro_and_level_end();

    if (no_ball_left)
        ball_lost = 1;
    else
        place_camera_and_paddle();
}

void Check_Lives_And_Escape(float elapsed) {
    if (ball_lost) {
        // Both flags are cleared together, or the next call would take another life for the same
        // ball.
        no_ball_left = ball_lost = 0;
        if (!no_life_loss) lives -= 1;
        if (lives > 0) {
            Reset_Player_And_Ball();
            Park_Enemies();
        } else {
            // The name entry of a new hi-score is switched off here once it exists.
            game_over_delay = GAME_OVER_DELAY;
            game_paused = 1;
            Play_Effect(7);
        }
    }
    if (!menu_open) {
        if (key_debounce > 0) key_debounce -= elapsed;
        // Game_Tick accepts the pause key only at exactly 0, so an overshoot below zero is brought
        // back.
        if (key_debounce < 0) key_debounce = 0;
    }
    // Escape and the in-game menu join here with the game's screens.
}

void New_Game() {
    keep_background = 0;
    game_paused = 0;
    score = 0;
    demo_playback = 0;
    lap_count = 0;
    menu_open = 0;
    lives = 3;
    current_level = 1;
    if (still_view_level_loaded) {
        Unload_Level();
        still_view_level_loaded = 0;
    }
    still_time = 0;
    Start_Level();
    game_ticks = 1;
}
