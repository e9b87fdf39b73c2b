// The game in play: the object pools, the paddle, balls, bonuses, shots,
// enemies and effects, and the state of the game tick. Every step runs in a
// fixed order and draws its random numbers in a fixed order, so a recorded
// demo replays bit for bit; the widths of the values below are part of that.
#pragma once

#include <cstdint>

// An object is parked (free) while its x is exactly this.
constexpr double PARKED_X = 9999.0;
// The height balls, bonuses and the paddle fly at.
constexpr double GAME_FLIGHT_Y = -19.3;
// Cell heights: the floor, and a standing brick or border.
constexpr int16_t GAME_FLOOR_HEIGHT = -20;
constexpr int16_t GAME_BRICK_HEIGHT = -14;
// The play field and its brick area, in cells.
constexpr int GAME_FIELD_FIRST_COLUMN = 2, GAME_FIELD_LAST_COLUMN = 17;
constexpr int GAME_FIELD_FIRST_ROW = 4, GAME_FIELD_LAST_ROW = 18;
constexpr int GAME_BRICK_FIRST_COLUMN = 3, GAME_BRICK_LAST_COLUMN = 16;
constexpr int GAME_BRICK_FIRST_ROW = 5;

// Sprites.
constexpr int16_t GAME_SPRITE_PADDLE = 1;
constexpr int16_t GAME_SPRITE_FOLLOWING_ESCORT = 2;
constexpr int16_t GAME_SPRITE_PADDLE_GUNS = 3;
constexpr int16_t GAME_SPRITE_PADDLE_CATCH = 4;
constexpr int16_t GAME_SPRITE_PATROLLING_ESCORT = 5;
constexpr int16_t GAME_SPRITE_BALL = 50;
constexpr int16_t GAME_SPRITE_BLUNT_BALL = 51;
constexpr int16_t GAME_SPRITE_SHOT = 70;
constexpr int16_t GAME_SPRITE_ROW_SHOT = 75;
constexpr int16_t GAME_SPRITE_FIRST_BONUS = 80;
constexpr int16_t GAME_SPRITE_BONUS_LIMIT = 99;  // bonus kinds end before it
constexpr int16_t GAME_SPRITE_FIRST_EFFECT = 120;

// Pool sizes.
constexpr int GAME_SHOTS = 30;
constexpr int GAME_BONUSES = 20;
constexpr int GAME_EFFECTS = 30;
constexpr int GAME_BALLS = 30;
constexpr int GAME_ENEMIES = 50;
// Every object the game creates in a level.
constexpr int GAME_OBJECT_TOTAL = 3 + GAME_SHOTS + GAME_BONUSES + GAME_EFFECTS + GAME_BALLS + GAME_ENEMIES;

constexpr int GAME_HOLD_TICKS = 250;
constexpr int GAME_PADDLE_HISTORY = 50;
constexpr int GAME_EXTRA_LIFE_THRESHOLDS = 10;
constexpr int32_t GAME_NO_EXTRA_LIFE = 99999999;

// Ball user words.
constexpr int BALL_VX = 0, BALL_VZ = 1, BALL_HOLD = 2;
// Enemy user words.
constexpr int ENEMY_HEADING = 0, ENEMY_TURN = 1;
// Effect user words.
constexpr int EFFECT_AGE = 0, EFFECT_SIZE = 1, EFFECT_BASE = 2, EFFECT_RISE = 3, EFFECT_RISE_STEP = 4,
              EFFECT_AGE_STEP = 5, EFFECT_TRANSPARENCY = 7;

// The control byte of one tick.
constexpr uint8_t GAME_CONTROL_BIT_UP = 0x01, GAME_CONTROL_BIT_DOWN = 0x02, GAME_CONTROL_BIT_LEFT = 0x04,
                  GAME_CONTROL_BIT_RIGHT = 0x08, GAME_CONTROL_BIT_FIRE = 0x10, GAME_CONTROL_BIT_ENTER = 0x20;

// ---- pools ----
extern int16_t paddle_object, spare_object, escort_object;
extern int16_t shot_pool[GAME_SHOTS];
extern int16_t bonus_pool[GAME_BONUSES];
extern int16_t effect_pool[GAME_EFFECTS];
extern int16_t ball_pool[GAME_BALLS];
extern int16_t enemy_pool[GAME_ENEMIES];

// ---- paddle and balls (single precision, as recorded demos need) ----
extern float paddle_x, paddle_y, paddle_z, paddle_speed, paddle_home_x;
extern float paddle_min_x, paddle_max_x, paddle_min_z, paddle_max_z;
extern float ball_rest_z;
extern double paddle_history[GAME_PADDLE_HISTORY];
extern int32_t history_index;
extern float blunt_timer, accel_timer;
extern uint8_t no_ball_left, ball_lost;
extern int32_t score, score_seen, next_extra_life;
extern int32_t extra_life_table[GAME_EXTRA_LIFE_THRESHOLDS];
extern double extra_life_shown;
extern int32_t lives;
extern uint8_t catch_on, fast_paddle, guns_on;

// ---- bonuses, shots, enemies ----
extern int32_t escort_mode;  // 0 none, 1 following, 2 patrolling
extern uint8_t escort_turned;
extern double escort_x, escort_y, escort_z;
extern double zoom_timer, freeze_timer, enemy_countdown, fire_cooldown;

// ---- level and tick ----
extern int32_t current_level, lap_count;
extern uint8_t in_intro, intro_sound, level_cleared, clear_sound;
extern float intro_a, intro_b, intro_a_full, intro_b_full, intro_step, intro_b_step;
extern int32_t view_tilt;
extern double credits_scroll;
extern double camera_x, camera_y, camera_z, camera_base_z;
extern uint8_t game_paused;
extern float game_over_delay;
extern float still_time;
extern uint8_t menu_open;
extern uint8_t keep_background;
extern uint8_t still_view_level_loaded;

// ---- object helpers ----
int16_t object_user(int n, int word);
void set_object_user(int n, int word, int32_t value);
bool object_parked(int n);
// Parks through move_object, so the cell lists follow.
void park_object(int n);
// The first parked object of a pool, or -1.
int first_free(const int16_t* pool, int count);
// The cell index under a point, or -1 outside the world.
int32_t cell_index_at(float x, float z);
// The first up corner of a cell by index; outside the world, the floor.
int16_t cell_up(int32_t index);

void Create_Game_Objects();
void Set_Object_Sprite_Size(int n);
void Reset_Player_And_Ball();
void Move_Paddle(uint8_t controls);
void Move_Balls();
void Paddle_Bounce(int ball, int paddle, double paddle_x_at);
uint8_t Ball_Path_Hit(float x, float z, float step_x, float step_z, uint8_t breaking);
uint8_t Hit_Brick(int32_t cell, uint8_t breaking);
void Accelerate_Balls();
void Split_Balls(int n);
void Balls_Set_Blunt();
void Balls_Set_Normal();
void Release_Stuck_Balls();

void Spawn_Bonus(int32_t cell);
void Apply_Bonus(int16_t sprite);
void Move_Bonuses();
void Fire_Shots(uint8_t fire_down);
void Move_Shots();
void Launch_Shot_Row();
void Move_Enemies();
void Park_Enemies();
void Kill_All_Enemies();
void Explode_Object(int n);
void Spawn_Effect(int kind, int age_step, int size, int rise_step, double x, double y, double z, int transparency);
void Spawn_Paddle_Effect(int kind, int size);
void Move_Effects();
// The transparency an effect of this age shows.
uint8_t Effect_Transparency(int age);
void Move_Escort();

uint8_t Tick_Controls();
void Game_Tick();
void Check_Lives_And_Escape(float elapsed);
// A new game from the menu: level 1 of lap 0 with three lives.
void New_Game();
