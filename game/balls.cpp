// The object pools, the paddle and the balls.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/services.h"
#include "game/levels_file.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"
#include "game/texts.h"

// Moves the paddle and the balls, resolves their hits on walls, bricks and paddles, and manages
// the fixed pools of engine objects. Create_Game_Objects has to fill the pools before
// Reset_Player_And_Ball sets up a round. Move_Paddle records how far the paddle went and
// Move_Balls reads that to carry held balls, so within a tick the paddle goes first. A pool object
// is free while its x is PARKED_X; a ball's velocity and hold count live in its object's user
// words.
int16_t paddle_object = 0, spare_object = 0, escort_object = 0;
int16_t shot_pool[GAME_SHOTS];
int16_t bonus_pool[GAME_BONUSES];
int16_t effect_pool[GAME_EFFECTS];
int16_t ball_pool[GAME_BALLS];
int16_t enemy_pool[GAME_ENEMIES];

float paddle_x = 0, paddle_y = 0, paddle_z = 0, paddle_speed = 0, paddle_home_x = 0;
float paddle_min_x = 0, paddle_max_x = 0, paddle_min_z = 0, paddle_max_z = 0;
float ball_rest_z = 0;
// A ring of the paddle's x movement per tick; Move_Balls uses the newest entry.
double paddle_history[GAME_PADDLE_HISTORY];
int32_t history_index = 0;
// A blunt_timer of -1 goes with normal balls; Balls_Set_Blunt starts it at 1000.
float blunt_timer = -1, accel_timer = 0;
uint8_t no_ball_left = 0, ball_lost = 0;
int32_t score = 0, score_seen = 0, next_extra_life = GAME_NO_EXTRA_LIFE;
int32_t extra_life_table[GAME_EXTRA_LIFE_THRESHOLDS];
double extra_life_shown = 0;
int32_t lives = 0;
uint8_t catch_on = 0, fast_paddle = 0, guns_on = 0;

namespace {

constexpr double DEGREES = 3.14 / 180;
// A size /3 in the collision probes, in single precision.
constexpr float THIRD = 1.0f / 3.0f;
constexpr float PADDLE_DEPTH_SPEED = 0.8f;
constexpr float PADDLE_MAX_SPEED = 9.0f;
// Tile numbers sort the bricks for Hit_Brick: below 20 they take no damage, 20 to 49 lose 6 height
// per hit, 50 to 139 lose 3, and from 140 up they are solid border.
constexpr int16_t DIGIT_BRICK_LIMIT = 20;
constexpr int16_t SMALL_BRICK_FIRST = 50;
constexpr int16_t BORDER_FIRST = 140;

// Objects start parked, which is what marks them as free to first_free.
void create_pool(int16_t* pool, int count, int16_t sprite) {
    for (int i = 0; i < count; ++i)
        pool[i] = static_cast<int16_t>(create_object(sprite, PARKED_X, PARKED_X, PARKED_X));
}

// Truncates towards zero, so 2.9 gives 2 and -2.9 gives -2. The truncated value has to fit 16
// bits.
int16_t chop16(double v) { return static_cast<int16_t>(std::trunc(v)); }

double speed_of(int ball) {
    const double vx = object_user(ball, BALL_VX), vz = object_user(ball, BALL_VZ);
    return std::sqrt(vx * vx + vz * vz);
}

// 0 degrees points to +x and 90 to -z, away from the player. At 100 degrees and speed 1000 the
// words become -172 and -984; the truncation costs a little speed each time.
void set_velocity_at_angle(int ball, double degrees, double speed) {
    set_object_user(ball, BALL_VX, chop16(std::cos(degrees * DEGREES) * speed));
    set_object_user(ball, BALL_VZ, chop16(-std::sin(degrees * DEGREES) * speed));
}

// Parked balls are changed too, so a ball that Split_Balls brings in later already has the current
// sprite and size.
void set_ball_sprites(int16_t sprite) {
    for (int16_t ball : ball_pool) {
        objects[ball].sprite = sprite;
        Set_Object_Sprite_Size(ball);
    }
}

// Shifts v by -150 to +149 and drops the sign, which the caller puts back: -1000 gives 851 to
// 1150. The shift keeps a ball from repeating the same path between bricks.
int32_t jittered(int16_t v) { return static_cast<int32_t>(std::trunc(std::fabs(v - 150.0 + Game_Rand() % 300))); }

bool touches_paddle(const ENG_OBJECT& ball, const ENG_OBJECT& paddle, double px, double pz) {
    // Along z a third of each height counts to either side of the centre; along x it is half of
    // each width.
    const float ph = static_cast<float>(paddle.height) * THIRD, bh = static_cast<float>(ball.height) * THIRD;
    return pz - ph <= ball.z + bh && pz + ph > ball.z - bh &&
           std::fabs(ball.x - px) < (ball.width / 2) + (paddle.width / 2);
}

}  // namespace

int16_t object_user(int n, int word) {
    int16_t value;
    // word counts 16-bit units from the start of user and is not range-checked. memcpy reads them
    // without depending on the field's declared type or alignment.
    std::memcpy(&value, reinterpret_cast<const char*>(&objects[n]) + offsetof(ENG_OBJECT, user) + 2 * word,
                sizeof value);
    return value;
}

void set_object_user(int n, int word, int32_t value) {
    const int16_t stored = static_cast<int16_t>(value);
    std::memcpy(reinterpret_cast<char*>(&objects[n]) + offsetof(ENG_OBJECT, user) + 2 * word, &stored,
                sizeof stored);
}

// Only x is tested, so a live object must not be placed at exactly PARKED_X.
bool object_parked(int n) { return objects[n].x == PARKED_X; }

void park_object(int n) { move_object(n, PARKED_X, PARKED_X, PARKED_X); }

// Returns an object number, not a position in the pool, or -1 when every entry is in use.
int first_free(const int16_t* pool, int count) {
    for (int i = 0; i < count; ++i)
        if (object_parked(pool[i])) return pool[i];
    return -1;
}

// With cell_size 64 and world_width 20, x 130 and z 70 fall in column 2, row 1, which is index 22.
int32_t cell_index_at(float x, float z) {
    if (cell_size <= 0) return -1;
    const float r = 1.0f / static_cast<float>(cell_size);
    const float column = std::trunc(x * r), row = std::trunc(z * r);
    // Written as a negated range test so that a NaN coordinate is rejected too.
    if (!(column >= 0 && column < world_width && row >= 0 && row < world_height)) return -1;
    return static_cast<int32_t>(row) * world_width + static_cast<int32_t>(column);
}

// Outside the world counts as bare floor. There is no upper check, so index should come from
// cell_index_at.
int16_t cell_up(int32_t index) { return index < 0 ? GAME_FLOOR_HEIGHT : world[index].up[0]; }

void Create_Game_Objects() {
    paddle_object = static_cast<int16_t>(create_object(GAME_SPRITE_PADDLE, PARKED_X, PARKED_X, PARKED_X));
    spare_object = static_cast<int16_t>(create_object(GAME_SPRITE_PADDLE, PARKED_X, PARKED_X, PARKED_X));
    escort_object = static_cast<int16_t>(create_object(GAME_SPRITE_FOLLOWING_ESCORT, PARKED_X, PARKED_X, PARKED_X));
    create_pool(shot_pool, GAME_SHOTS, GAME_SPRITE_PADDLE);
    create_pool(bonus_pool, GAME_BONUSES, GAME_SPRITE_PADDLE);
    create_pool(effect_pool, GAME_EFFECTS, GAME_SPRITE_PADDLE);
    create_pool(ball_pool, GAME_BALLS, GAME_SPRITE_PADDLE);
    create_pool(enemy_pool, GAME_ENEMIES, GAME_SPRITE_PADDLE);
}

void Set_Object_Sprite_Size(int n) {
    ENG_OBJECT& object = objects[n];
    const int s = object.sprite;
    // An undefined sprite is reported and leaves the object's old bitmap and size, which the
    // collision tests read.
    if (s < 0 || s >= ENG_SPRITE_CAPACITY || !sprites[s].defined) {
        engine_error("Sprite %i is not defined", s);
        return;
    }
    object.sprite_bitmap = sprites[s].sprite_bitmap;
    object.height = sprites[s].height;
    object.width = sprites[s].width;
}

void Reset_Player_And_Ball() {
    next_extra_life = GAME_NO_EXTRA_LIFE;
    score_seen = score;
    ball_lost = no_ball_left = 0;

    const int c = cell_size;
    paddle_home_x = paddle_x = static_cast<float>(9 * c + c / 2);
    paddle_min_z = static_cast<float>(13.5 * c + c / 4);
    paddle_max_z = paddle_z = static_cast<float>(15.5 * c + c / 4);
    paddle_y = static_cast<float>(GAME_FLIGHT_Y);

    intro_a = intro_a_full = static_cast<float>(3 * c);
    intro_b = intro_b_full = static_cast<float>(6.1 * c);
    intro_step = 0.2f;
    // Scaled so that both spans take the same number of steps: with cell_size 30 they are 90 and
    // 183, at 0.2 and about 0.407 a step, or 450 steps each.
    intro_b_step = intro_b_full * intro_step / intro_a_full;
    camera_x = paddle_x;
    camera_base_z = camera_z = 5.2 * c + paddle_z;
    camera_y = 38.0;
    in_intro = 1;
    intro_sound = 1;

    for (int16_t ball : ball_pool) {
        objects[ball].x = PARKED_X;
        objects[ball].sprite = GAME_SPRITE_BALL;
        set_object_sprite(ball);
    }
    // Needs the paddle object's height, so the paddle must have its sprite size by now.
    ball_rest_z = paddle_z - static_cast<float>(objects[paddle_object].height);
    const int first = ball_pool[0];
    const int16_t speed = game_levels.initial_speed[current_level];
    objects[first].x = paddle_x;
    objects[first].y = GAME_FLIGHT_Y;
    objects[first].z = ball_rest_z;
    // An initial speed of 1000 gives 200 and -833, a real speed of about 857. The ball starts
    // held, and its release through Paddle_Bounce keeps that speed but works out a new direction.
    set_object_user(first, BALL_VX, speed / 5);
    set_object_user(first, BALL_VZ, chop16(-speed * 0.8333333333333333));
    set_object_user(first, BALL_HOLD, GAME_HOLD_TICKS);

    escort_mode = 0;
    guns_on = catch_on = fast_paddle = 0;
    Balls_Set_Normal();
    zoom_timer = freeze_timer = 0;

    for (int16_t n : shot_pool) park_object(n);
    for (int16_t n : bonus_pool) park_object(n);
    for (int16_t n : effect_pool) park_object(n);

    clear_sound = 1;
    enemy_countdown = game_levels.enemy_frequency[current_level];
    accel_timer = 100;
    view_tilt = 190;
}

void Move_Paddle(uint8_t controls) {
    const double dt = time_step;
    if (controls & GAME_CONTROL_BIT_UP) {
        paddle_z = static_cast<float>(paddle_z - dt * PADDLE_DEPTH_SPEED);
        if (paddle_z < paddle_min_z) paddle_z = paddle_min_z;
    }
    if (controls & GAME_CONTROL_BIT_DOWN) {
        paddle_z = static_cast<float>(paddle_z + dt * PADDLE_DEPTH_SPEED);
        if (paddle_z > paddle_max_z) paddle_z = paddle_max_z;
    }
    // The index moves on first and the entry before it is filled; Move_Balls computes the same
    // slot, so both must keep this formula.
    history_index = (history_index + 1) % GAME_PADDLE_HISTORY;
    const int slot = (history_index + GAME_PADDLE_HISTORY - 1) % GAME_PADDLE_HISTORY;
    if (controls & GAME_CONTROL_BIT_LEFT) paddle_speed = static_cast<float>(paddle_speed - dt * 4.0);
    if (controls & GAME_CONTROL_BIT_RIGHT) paddle_speed = static_cast<float>(paddle_speed + dt * 4.0);
    // Friction of 2 works against the 4 of a held key, so speed builds by 2 per unit of time and
    // fades by 2 after release. Stopping at zero keeps friction from pushing the paddle backwards.
    if (paddle_speed < 0) {
        paddle_speed = static_cast<float>(paddle_speed + dt * 2.0);
        if (paddle_speed > 0) paddle_speed = 0;
    } else if (paddle_speed > 0) {
        paddle_speed = static_cast<float>(paddle_speed - dt * 2.0);
        if (paddle_speed < 0) paddle_speed = 0;
    }
    if (paddle_speed < -PADDLE_MAX_SPEED) paddle_speed = -PADDLE_MAX_SPEED;
    if (paddle_speed > PADDLE_MAX_SPEED) paddle_speed = PADDLE_MAX_SPEED;
    const float before = paddle_x;
    // The fast paddle covers about 1.48 times the distance at the same speed value.
    paddle_x = static_cast<float>(paddle_x + paddle_speed * dt * (fast_paddle ? 0.37037037037037035 : 0.25));
    if (paddle_x < paddle_min_x) paddle_x = paddle_min_x;
    if (paddle_x > paddle_max_x) paddle_x = paddle_max_x;
    // Taken after clamping, so a held ball stops with the paddle at its limits.
    paddle_history[slot] = static_cast<double>(paddle_x) - before;
}

void Move_Balls() {
    // Assumed until a ball still in play clears it below.
    no_ball_left = 1;
    const double left_wall = 3.0 * cell_size, right_wall = 17.0 * cell_size;
    const double moved = paddle_history[(history_index + GAME_PADDLE_HISTORY - 1) % GAME_PADDLE_HISTORY];
    for (int16_t ball : ball_pool) {
        ENG_OBJECT& b = objects[ball];
        if (b.x == PARKED_X) continue;
        const int half = b.width / 2;
        // Past the paddle's lowest position by more than a cell, the ball is lost and its object
        // becomes free again.
        if (b.z + half > paddle_max_z + cell_size) {
            park_object(ball);
            continue;
        }
        no_ball_left = 0;
        int bounces = 0;
        if (b.x - half < left_wall) {
            b.x = left_wall + half;
            // Forcing the sign instead of flipping it keeps a ball that overlaps the wall for
            // several ticks from turning back into it.
            set_object_user(ball, BALL_VX, std::abs(object_user(ball, BALL_VX)));
            bounces = 2;
        } else if (b.x + half > right_wall) {
            b.x = right_wall - half;
            set_object_user(ball, BALL_VX, -std::abs(object_user(ball, BALL_VX)));
            bounces = 2;
        }
        // A held ball rides along with the paddle and skips the ceiling, brick and paddle tests,
        // but the side walls above still confine it. When the count reaches 0 it gets its launch
        // direction and starts moving on the next tick.
        const int16_t hold = object_user(ball, BALL_HOLD);
        if (hold > 0) {
            b.z = ball_rest_z;
            b.x += moved;
            set_object_user(ball, BALL_HOLD, hold - 1);
            if (hold - 1 == 0) Paddle_Bounce(ball, paddle_object, paddle_x);
            move_object(ball, b.x, b.y, b.z);
            continue;
        }
        if (b.z - half < 5.0 * cell_size) {
            set_object_user(ball, BALL_VZ, std::abs(object_user(ball, BALL_VZ)));
            bounces = 2;
        }
        // Drawn before the probes, so a hit on one side does not alter the value another side
        // uses.
        const int32_t jx = jittered(object_user(ball, BALL_VX));
        const int32_t jz = jittered(object_user(ball, BALL_VZ));
        const uint8_t breaking = b.sprite != GAME_SPRITE_BLUNT_BALL;
        const float w = static_cast<float>(b.width), h = static_cast<float>(b.height);
        const float x = static_cast<float>(b.x), z = static_cast<float>(b.z);
        // The four probes cover the far, near, left and right edges with three points each; a ball
        // of width 12 is tested at x - 4, x and x + 4. All four run, so a ball in a corner can hit
        // several bricks in one tick.
        if (Ball_Path_Hit(x - w * THIRD, z - h * 0.5f, w * THIRD, 0, breaking)) {
            set_object_user(ball, BALL_VZ, jz);
            bounces = 2;
        }
        if (Ball_Path_Hit(x - w * THIRD, z + h * 0.5f, w * THIRD, 0, breaking)) {
            set_object_user(ball, BALL_VZ, -jz);
            bounces = 2;
        }
        if (Ball_Path_Hit(x - w * 0.5f, z - h * THIRD, 0, h * THIRD, breaking)) {
            set_object_user(ball, BALL_VX, jx);
            bounces = 2;
        }
        if (Ball_Path_Hit(x + w * 0.5f, z - h * THIRD, 0, h * THIRD, breaking)) {
            set_object_user(ball, BALL_VX, -jx);
            bounces = 2;
        }
        bool held = false;
        // A ball already moving away is ignored, so it cannot bounce again while it still overlaps
        // the paddle.
        if (object_user(ball, BALL_VZ) >= 0) {
            if (touches_paddle(b, objects[paddle_object], paddle_x, paddle_z)) {
                if (catch_on) {
                    set_object_user(ball, BALL_HOLD, GAME_HOLD_TICKS);
                    b.z = ball_rest_z;
                    held = true;
                } else {
                    Paddle_Bounce(ball, paddle_object, paddle_x);
                    bounces = 2;
                }
            }
            // The velocity is read again because a bounce off the main paddle has just turned the
            // ball away.
            if (!held && escort_mode != 0 && object_user(ball, BALL_VZ) >= 0 &&
                touches_paddle(b, objects[escort_object], escort_x, escort_z)) {
                Paddle_Bounce(ball, escort_object, escort_x);
                bounces = 2;
            }
        }
        // One step normally, three after a bounce, to carry the ball clear of what it hit. A
        // velocity of 1000 moves it 0.1 per step.
        if (!held)
            for (int step = 0; step <= bounces; ++step)
                move_object(ball, b.x + object_user(ball, BALL_VX) * 0.0001, b.y,
                            b.z + object_user(ball, BALL_VZ) * 0.0001);
        move_object(ball, b.x, b.y, b.z);
    }
}

// The place of contact sets the angle and the speed is kept. With halves at 40, an offset of 20
// gives d = 30 and an angle of 50, and -20 gives 130. A centre hit leaves at 80, so the ball does
// not go straight up.
void Paddle_Bounce(int ball, int paddle, double paddle_x_at) {
    Play_Effect(17);
    const ENG_OBJECT& b = objects[ball];
    const double s = speed_of(ball);
    const int halves = (b.width / 2) + (objects[paddle].width / 2);
    const double offset = b.x - paddle_x_at;
    const double d = halves == 0 ? 0.0 : std::fabs(offset) * 60.0 / halves;
    set_velocity_at_angle(ball, offset < 0 ? 100 + d : 80 - d, s);
}

// Stops at the first solid point, so one probe damages at most one brick.
uint8_t Ball_Path_Hit(float x, float z, float step_x, float step_z, uint8_t breaking) {
    for (int i = 0; i < 3; ++i) {
        const int32_t cell = cell_index_at(x + static_cast<float>(i) * step_x, z + static_cast<float>(i) * step_z);
        if (Hit_Brick(cell, breaking)) return 1;
    }
    return 0;
}

// Returns 1 when the cell stops the ball, whether or not the brick is damaged. Score, sound, bonus
// and debris are handled here as side effects.
uint8_t Hit_Brick(int32_t cell, uint8_t breaking) {
    if (cell < 0 || cell >= world_width * world_height) return 0;
    ENG_CELL& brick = world[cell];
    // Height decides before the tile does, because a broken brick's cell holds a floor tile
    // number.
    if (brick.up[0] <= GAME_FLOOR_HEIGHT) return 0;
    if (brick.tile >= BORDER_FIRST) return 1;
    // A blunt ball gets the same single point from breakable bricks and leaves them whole.
    if (brick.tile < DIGIT_BRICK_LIMIT || !breaking) {
        score += 1;
        Play_Effect(13);
        return 1;
    }
    int damage;
    if (brick.tile < SMALL_BRICK_FIRST) {
        score += 25;
        Play_Effect(14);
        damage = 6;
    } else {
        score += 30;
        Play_Effect(15);
        damage = 3;
    }
    // A brick 12 above the floor breaks on its second hit of 6; a small one of that height needs
    // four hits of 3.
    for (int16_t& corner : brick.up) corner = static_cast<int16_t>(corner - damage);
    if (brick.up[0] > GAME_FLOOR_HEIGHT) return 1;

    const int16_t kind = game_levels.floor[current_level];
    // Looks draw on Std_Rand and play on Game_Rand, so changing a visual effect leaves the
    // sequence of bonuses and rebounds alone. Kind 2 picks a tile from 110 to 119.
    brick.tile = Floor ? static_cast<int16_t>(10 * kind + 90 + Std_Rand() % 10) : 0;
    if (Game_Rand() % 100 < game_levels.bonus_percentage[current_level]) Spawn_Bonus(cell);
    const int column = cell % world_width, row = cell / world_width;
    const int kind_of_debris = 5 + Std_Rand() % 5;
    Spawn_Effect(kind_of_debris, 2, 13, 7, column * cell_size + cell_size / 2, -15.0, row * cell_size + cell_size / 2,
                 0);
    return 1;
}

// Splits the level's increase between the axes by their share of the velocity, which roughly keeps
// the direction: 300 and -900 with an increase of 40 become 310 and -930.
void Accelerate_Balls() {
    const int16_t limit = game_levels.maximum_speed[current_level];
    const double i = game_levels.speed_increase[current_level];
    for (int16_t ball : ball_pool) {
        // The limit is tested before the increase, so the last one may carry a ball slightly past
        // it.
        if (object_parked(ball) || speed_of(ball) >= limit) continue;
        const int32_t vx = object_user(ball, BALL_VX), vz = object_user(ball, BALL_VZ);
        const double L = std::abs(vx) + std::abs(vz);
        // A ball without velocity has no direction to extend, and L is the divisor below.
        if (L == 0) continue;
        const int32_t gx = static_cast<int32_t>(std::trunc(std::fmin(std::fabs(vx * i) / L, i)));
        const int32_t gz = static_cast<int32_t>(std::trunc(std::fmin(std::fabs(vz * i) / L, i)));
        set_object_user(ball, BALL_VX, vx < 0 ? vx - gx : vx > 0 ? vx + gx : 0);
        set_object_user(ball, BALL_VZ, vz < 0 ? vz - gz : vz > 0 ? vz + gz : 0);
    }
}

// New balls start at the first live ball's place with its speed. With no live ball nothing
// happens, and a full pool yields fewer than n.
void Split_Balls(int n) {
    int source = -1;
    for (int16_t ball : ball_pool)
        if (!object_parked(ball)) {
            source = ball;
            break;
        }
    if (source < 0) return;
    for (int k = 0; k < n; ++k) {
        const int ball = first_free(ball_pool, GAME_BALLS);
        if (ball < 0) continue;
        const double s = speed_of(source);
        int a;
        // Draws 25 to 154 and rejects 81 to 99, so no new ball flies almost straight up.
        do a = 25 + Game_Rand() % 130;
        while (std::abs(a - 90) < 10);
        move_object(ball, objects[source].x, objects[source].y, objects[source].z);
        set_velocity_at_angle(ball, a, s);
        // Clears a count left from the object's earlier use, so the ball flies at once even if its
        // source is held.
        set_object_user(ball, BALL_HOLD, 0);
    }
}

void Balls_Set_Blunt() {
    blunt_timer = 1000;
    set_ball_sprites(GAME_SPRITE_BLUNT_BALL);
}

void Balls_Set_Normal() {
    blunt_timer = -1;
    set_ball_sprites(GAME_SPRITE_BALL);
}

void Release_Stuck_Balls() {
    // Leaves one tick instead of zero, because Move_Balls launches a ball only when it counts down
    // from 1.
    for (int16_t ball : ball_pool)
        if (object_user(ball, BALL_HOLD) > 0) set_object_user(ball, BALL_HOLD, 1);
}
