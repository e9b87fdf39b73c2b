// Bonuses, shots, enemies, the escort and the short-lived effects.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/render.h"
#include "engine/services.h"
#include "game/levels_file.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"

// Selects what Move_Escort does: 1 replays the paddle's recorded moves, 2 patrols between two
// limits, and 0 leaves the escort where it is.
int32_t escort_mode = 0;
// Direction of the patrol: set while the escort moves toward lower x, cleared while it moves
// toward higher x.
uint8_t escort_turned = 0;
double escort_x = 0, escort_y = 0, escort_z = 0;
// The freeze and the enemy countdown drop by 1 per Move_Enemies call, while the fire cooldown
// drops by time_step. The enemy countdown may run below zero, which means an entry is overdue.
double zoom_timer = 0, freeze_timer = 0, enemy_countdown = 0, fire_cooldown = 0;

namespace {

// Turns a heading in whole degrees into radians with pi taken as 3.14, so 90 becomes 1.57.
constexpr double DEGREES = 3.14 / 180;
// A shot tests for bricks at two points, this share of its width to either side of its centre.
constexpr float THIRD = 1.0f / 3.0f;
// These are sprite numbers as well as bonus kinds: Spawn_Bonus stores one as the object's sprite,
// and Move_Bonuses hands that same number to Apply_Bonus.
constexpr int16_t BONUS_FOLLOWING_ESCORT = 80, BONUS_GUNS = 81, BONUS_SPLIT_3 = 82, BONUS_SPLIT_10 = 83,
                  BONUS_CATCH = 84, BONUS_SHOT_ROW = 85, BONUS_FAST = 86, BONUS_BLUNT = 87, BONUS_ZOOM = 88,
                  BONUS_1000 = 89, BONUS_2500 = 90, BONUS_10000 = 91, BONUS_KILL = 92, BONUS_FREEZE = 93,
                  BONUS_PATROLLING_ESCORT = 94, BONUS_LIFE = 95;
constexpr double ESCORT_SPEED = 0.8;
// Holding fire gives one shot per 20 units of time. Letting go cuts the remaining wait to 8, so
// tapping fires faster than holding.
constexpr double FIRE_COOLDOWN = 20;
constexpr double FIRE_IDLE_COOLDOWN = 8;

double floor_under(double x, double z) {
    const int16_t a = cell_up(cell_index_at(static_cast<float>(x), static_cast<float>(z)));
    return a;
}

// Move_Escort adds these entries to the escort's x, so old ones would make a new escort replay
// moves from before it appeared.
void clear_history() {
    for (double& moved : paddle_history) moved = 0;
    history_index = 0;
}

// Both kinds share the one escort object, so starting one replaces the other. The escort begins 3
// units beyond the paddle's largest z.
void start_escort(int32_t mode, int16_t sprite, double x) {
    objects[escort_object].sprite = sprite;
    set_object_sprite(escort_object);
    escort_x = x;
    escort_y = paddle_y;
    escort_z = paddle_max_z + 3.0;
    clear_history();
    escort_mode = mode;
}

void park_enemy(int n) { move_object(n, PARKED_X, PARKED_X, PARKED_X); }

bool blocked(double x, double z) { return get_floor_height(x, z) > GAME_FLOOR_HEIGHT; }

// The turn value is 8000 to 27999 and walk_enemy takes the level's speed off it at each step. At
// speed 100 a heading therefore lasts 80 to 280 steps unless something blocks the way.
void new_heading(int enemy) {
    set_object_user(enemy, ENEMY_HEADING, Game_Rand() % 360);
    set_object_user(enemy, ENEMY_TURN, 8000 + Game_Rand() % 20000);
}

// Brings in at most one enemy. Only the first slots up to the level's maximum are searched, which
// caps how many can be in play. If all three tries fail, the countdown stays expired and
// Move_Enemies tries again on its next call.
void enter_enemy() {
    const int16_t maximum = game_levels.enemy_maximum[current_level];
    int n = 0;
    while (n < GAME_ENEMIES && n < maximum && !object_parked(enemy_pool[n])) ++n;
    if (n >= maximum || n >= GAME_ENEMIES) return;
    const int c = cell_size;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Centre of a random cell in columns 3 to 16; the next line picks rows 5 to 10. With a
        // cell size of 10, column 3 gives x = 35.
        const double x = (3 + Game_Rand() % 14) * c + c / 2;
        const double z = (5 + Game_Rand() % 6) * c + c / 2;
        const double floor = get_floor_height(x, z);
        // Any other floor height means the cell is not open for an entry, so this try is used up.
        if (floor != -20.0 && floor != ENG_NO_FLOOR) continue;
        bool taken = false;
        // The comparison is exact, so it finds only an enemy standing precisely on this cell
        // centre, not one partly over the cell.
        for (int16_t other : enemy_pool) taken |= objects[other].x == x && objects[other].z == z;
        if (taken) continue;
        const int enemy = enemy_pool[n];
        move_object(enemy, x, GAME_FLIGHT_Y, z);
        // Each enemy type owns five consecutive sprites starting at 15, and one is picked at
        // random: type 2 uses 25 to 29.
        objects[enemy].sprite = static_cast<int16_t>(5 * game_levels.enemy_type[current_level] + 15 + Game_Rand() % 5);
        set_object_sprite(enemy);
        new_heading(enemy);
        enemy_countdown = game_levels.enemy_frequency[current_level];
        return;
    }
}

// Moves one step, trying x and z separately so that an enemy blocked on one axis still slides
// along the other. A blocked axis also zeroes the turn value, which forces a new heading at the
// end of the step.
void walk_enemy(int enemy) {
    ENG_OBJECT& e = objects[enemy];
    const double speed = game_levels.enemy_speed[current_level];
    // The level's speed is in thousandths of a unit per step: 500 moves the enemy by 0.5.
    const double s = speed * 0.001, a = object_user(enemy, ENEMY_HEADING) * DEGREES, h = e.width * 0.5;
    double x = e.x, z = e.z;
    const double nx = x + std::cos(a) * s;
    bool x_free = true;
    // Tests both side edges at the new x, each at its two corners and its middle, so a raised cell
    // cannot slip between the corners unnoticed.
    for (int k = -1; k <= 1 && x_free; ++k) x_free = !blocked(nx + h, z - k * h) && !blocked(nx - h, z - k * h);
    if (x_free)
        x = nx;
    else
        set_object_user(enemy, ENEMY_TURN, 0);
    const double nz = z + std::sin(a) * s;
    // Enemies may not go beyond the middle of row 12, which is z = 125 for a cell size of 10. The
    // floor tests after this use the x already accepted above.
    bool z_free = nz <= 12 * cell_size + cell_size / 2;
    for (int k = -1; k <= 1 && z_free; ++k) z_free = !blocked(x - k * h, nz + h) && !blocked(x - k * h, nz - h);
    if (z_free)
        z = nz;
    else
        set_object_user(enemy, ENEMY_TURN, 0);
    move_object(enemy, x, e.y, z);
    // The value is read again because a blocked axis may have just set it to 0.
    const int32_t turn = object_user(enemy, ENEMY_TURN) - static_cast<int32_t>(speed);
    if (turn <= 0)
        new_heading(enemy);
    else
        set_object_user(enemy, ENEMY_TURN, turn);
}

// Treats both objects as squares of their width in the x-z plane, ignoring y. Widths 10 and 6
// overlap when the centres are less than 8 apart on both axes; exactly 8 does not count.
bool overlaps(const ENG_OBJECT& a, const ENG_OBJECT& b) {
    const double reach = (a.width + b.width) / 2.0;
    return std::fabs(a.x - b.x) < reach && std::fabs(a.z - b.z) < reach;
}

}  // namespace

// May drop a bonus at the centre of the given cell. Nothing appears when the pool is full or when
// all five random picks are rejected.
void Spawn_Bonus(int32_t cell) {
    const int bonus = first_free(bonus_pool, GAME_BONUSES);
    if (bonus < 0) return;
    // The kinds in use run without a gap from the first bonus sprite, so the first undefined
    // sprite ends the range to pick from.
    int n = GAME_SPRITE_FIRST_BONUS;
    while (n < GAME_SPRITE_BONUS_LIMIT && sprites[n].defined) ++n;
    if (n == GAME_SPRITE_FIRST_BONUS) {
        engine_error("%s", "You must define at least 1 bonus");
        return;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int16_t kind = static_cast<int16_t>(GAME_SPRITE_FIRST_BONUS + Game_Rand() % (n - GAME_SPRITE_FIRST_BONUS));
        // The first sprite parameter is the kind's chance. The roll is 0 to 99 and may equal it,
        // so 30 passes on 31 rolls out of 100 and 99 always passes.
        bool fails = Game_Rand() % 100 > sprites[kind].parameters[0];
        // A kind already in play is rejected, so two bonuses of the same kind are never out
        // together.
        for (int16_t other : bonus_pool) fails |= !object_parked(other) && objects[other].sprite == kind;
        if (fails) continue;
        // Cells are numbered row by row: with a world width of 20, cell 45 is column 5 of row 2.
        const int column = cell % world_width, row = cell / world_width;
        move_object(bonus, column * cell_size + cell_size / 2, GAME_FLIGHT_Y, row * cell_size + cell_size / 2);
        objects[bonus].sprite = kind;
        set_object_sprite(bonus);
        return;
    }
}

void Apply_Bonus(int16_t sprite) {
    switch (sprite) {
        case BONUS_FOLLOWING_ESCORT:
            // Catching the same escort bonus again changes nothing; without the test the escort
            // would jump back to its start.
            if (escort_mode != 1) start_escort(1, GAME_SPRITE_FOLLOWING_ESCORT, paddle_x);
            break;
        case BONUS_GUNS:
            // Guns and catching exclude each other. Switching catching off must also let go of the
            // balls already held on the paddle.
            guns_on = 1;
            catch_on = 0;
            Release_Stuck_Balls();
            break;
        case BONUS_SPLIT_3: Split_Balls(3); break;
        case BONUS_SPLIT_10: Split_Balls(10); break;
        case BONUS_CATCH:
            guns_on = 0;
            catch_on = 1;
            break;
        case BONUS_SHOT_ROW: Launch_Shot_Row(); break;
        case BONUS_FAST: fast_paddle = 1; break;
        case BONUS_BLUNT: Balls_Set_Blunt(); break;
        // Sets the timer rather than adding to it, so a second catch restarts the period instead
        // of extending it.
        case BONUS_ZOOM: zoom_timer = 1000; break;
        case BONUS_1000:
            score += 1000;
            Spawn_Paddle_Effect(10, 18);
            break;
        case BONUS_2500:
            score += 2500;
            Spawn_Paddle_Effect(11, 18);
            break;
        case BONUS_10000:
            score += 10000;
            Spawn_Paddle_Effect(12, 26);
            break;
        case BONUS_KILL: Kill_All_Enemies(); break;
        // Counted in Move_Enemies calls, so enemies stand still for about 1500 of them.
        case BONUS_FREEZE: freeze_timer = 1500; break;
        case BONUS_PATROLLING_ESCORT:
            if (escort_mode != 2) start_escort(2, GAME_SPRITE_PATROLLING_ESCORT, paddle_home_x);
            break;
        case BONUS_LIFE:
            Play_Effect(12);
            extra_life_shown = 80.0;
            lives += 1;
            break;
        default: break;  // kinds past the sixteen are worth their catch only
    }
}

// Carries each bonus toward the paddle over the uneven floor, then either drops it past the end or
// awards it on contact.
void Move_Bonuses() {
    const ENG_OBJECT& paddle = objects[paddle_object];
    for (int16_t bonus : bonus_pool) {
        ENG_OBJECT& b = objects[bonus];
        if (b.x == PARKED_X) continue;
        // The higher of the floors under the left and right edges counts, so a bonus touching a
        // raised cell with either edge climbs it.
        const double floor = std::fmax(floor_under(b.x - b.width * 0.5, b.z), floor_under(b.x + b.width * 0.5, b.z));
        double y = b.y, z = b.z;
        if (y < floor) {
            // While below the floor the bonus only rises and does not advance. A step 1 unit high
            // therefore holds it for about ten calls before it moves on.
            y = std::fmin(y + 0.1, floor);
        } else {
            z += 0.15;
            y = std::fmax(y - 0.1, floor);
        }
        // One cell beyond the paddle's largest z the bonus is lost, with no score.
        if (z > paddle_max_z + cell_size) {
            park_object(bonus);
            continue;
        }
        move_object(bonus, b.x, y, z);
        const bool z_overlap = b.z - b.height * 0.5 < paddle_z + paddle.height * 0.5 &&
                               paddle_z - paddle.height * 0.5 < b.z + b.height * 0.5;
        if (z_overlap && std::fabs(b.x - paddle_x) < (b.width / 2) + (paddle.width / 2)) {
            score += 150;
            Play_Effect(16);
            // The kind is read before the slot is given up, and the slot is parked before the
            // effect runs, so the bonus is out of play by the time its effect starts.
            const int16_t kind = b.sprite;
            park_object(bonus);
            Apply_Bonus(kind);
        }
    }
}

// Call it on every step, pressed or not, because the cooldown only runs down here. Pressing also
// releases stuck balls, with or without guns.
void Fire_Shots(uint8_t fire_down) {
    fire_cooldown = std::fmax(fire_cooldown - time_step, 0.0);
    if (!fire_down) {
        if (fire_cooldown > FIRE_IDLE_COOLDOWN) fire_cooldown = FIRE_IDLE_COOLDOWN;
        return;
    }
    Release_Stuck_Balls();
    if (!guns_on || fire_cooldown > 0) return;
    // Set before the search for a slot, so a full pool costs the same wait as a fired shot.
    fire_cooldown = FIRE_COOLDOWN;
    const int shot = first_free(shot_pool, GAME_SHOTS);
    if (shot < 0) return;
    objects[shot].sprite = GAME_SPRITE_SHOT;
    set_object_sprite(shot);
    move_object(shot, paddle_x, paddle_y + 0.5, paddle_z - 0.5);
    Play_Effect(1);
}

// Each shot is tested against enemies first, then bricks, and moves only if it hit neither. The
// break limits it to one enemy.
void Move_Shots() {
    for (int16_t shot : shot_pool) {
        ENG_OBJECT& s = objects[shot];
        if (s.x == PARKED_X) continue;
        bool spent = false;
        for (int16_t enemy : enemy_pool) {
            if (object_parked(enemy) || !overlaps(s, objects[enemy])) continue;
            Explode_Object(enemy);
            score += 250;
            park_enemy(enemy);
            spent = true;
            break;
        }
        if (!spent) {
            const float x = static_cast<float>(s.x), z = static_cast<float>(s.z), w = static_cast<float>(s.width);
            // The second point is tried only when the first call reports no hit, so one shot does
            // not score on two bricks at once.
            spent = Hit_Brick(cell_index_at(x - w * THIRD, z), 1) || Hit_Brick(cell_index_at(x + w * THIRD, z), 1);
        }
        const double z = s.z - 0.6;
        // Shots travel toward lower z and end at row 5, which is z = 50 for a cell size of 10.
        if (spent || z < 5.0 * cell_size) {
            park_object(shot);
            continue;
        }
        move_object(shot, s.x, s.y, z);
    }
}

// Places one shot per brick column from the same pool the guns use, so Move_Shots handles both
// alike. Columns left over when the pool is full get none.
void Launch_Shot_Row() {
    for (int column = GAME_BRICK_FIRST_COLUMN; column <= GAME_BRICK_LAST_COLUMN; ++column) {
        const int shot = first_free(shot_pool, GAME_SHOTS);
        if (shot < 0) continue;
        objects[shot].sprite = GAME_SPRITE_ROW_SHOT;
        set_object_sprite(shot);
        move_object(shot, column * cell_size + cell_size / 2, GAME_FLIGHT_Y, paddle_z - 3.0);
    }
}

// A freeze stops enemies from walking and entering, but the countdown keeps running and balls
// still destroy them.
void Move_Enemies() {
    if (freeze_timer > 0) freeze_timer -= 1;
    enemy_countdown -= 1;
    if (enemy_countdown <= 0 && freeze_timer <= 0) enter_enemy();
    for (int16_t enemy : enemy_pool) {
        if (object_parked(enemy)) continue;
        if (freeze_timer <= 0) walk_enemy(enemy);
        for (int16_t ball : ball_pool) {
            if (object_parked(ball) || !overlaps(objects[ball], objects[enemy])) continue;
            Explode_Object(enemy);
            score += 50;
            // Reversing both components sends the ball back the way it came.
            set_object_user(ball, BALL_VX, -object_user(ball, BALL_VX));
            set_object_user(ball, BALL_VZ, -object_user(ball, BALL_VZ));
            park_enemy(enemy);
            // When an entry is already overdue, the wait starts afresh; otherwise a replacement
            // could enter on the very next call.
            if (enemy_countdown <= 0) enemy_countdown = game_levels.enemy_frequency[current_level];
            break;
        }
    }
}

// Clears the field without score or explosions, unlike Kill_All_Enemies.
void Park_Enemies() {
    for (int16_t enemy : enemy_pool) {
        park_enemy(enemy);
        objects[enemy].flip_x = 0;
    }
}

void Kill_All_Enemies() {
    for (int16_t enemy : enemy_pool) {
        if (object_parked(enemy)) continue;
        score += 250;
        // The explosion takes its place from the object, so it has to come before parking.
        Explode_Object(enemy);
        park_enemy(enemy);
    }
    enemy_countdown = game_levels.enemy_frequency[current_level];
}

// Scatters three effects around the object, each offset by -5 to +4 in x and z and sized 11 to 17.
// The object must still be at its real position.
void Explode_Object(int n) {
    Play_Effect(10);
    const float x = static_cast<float>(objects[n].x), y = static_cast<float>(objects[n].y),
                z = static_cast<float>(objects[n].z);
    for (int k = 0; k < 3; ++k) {
        const int dz = Std_Rand() % 10;
        const int dx = Std_Rand() % 10;
        const int size = 11 + Std_Rand() % 7;
        const int kind = Std_Rand() % 5;
        Spawn_Effect(kind, 2, size, 7, x - 5 + dx, y + 5, z - 5 + dz, 0);
    }
}

// Takes a free slot or quietly does nothing. The user values are integers, so the base height
// loses its fraction. A transparency of 0 lets the effect fade by age; any other value stays
// fixed.
void Spawn_Effect(int kind, int age_step, int size, int rise_step, double x, double y, double z, int transparency) {
    const int effect = first_free(effect_pool, GAME_EFFECTS);
    if (effect < 0) return;
    objects[effect].sprite = static_cast<int16_t>(GAME_SPRITE_FIRST_EFFECT + kind);
    set_object_sprite(effect);
    objects[effect].x = x;
    objects[effect].y = y;
    objects[effect].z = z;
    set_object_user(effect, EFFECT_AGE, 0);
    set_object_user(effect, EFFECT_SIZE, size);
    set_object_user(effect, EFFECT_BASE, static_cast<int32_t>(std::trunc(y)));
    set_object_user(effect, EFFECT_RISE, 0);
    set_object_user(effect, EFFECT_RISE_STEP, rise_step);
    set_object_user(effect, EFFECT_AGE_STEP, age_step);
    set_object_user(effect, EFFECT_TRANSPARENCY, transparency);
}

void Spawn_Paddle_Effect(int kind, int size) { Spawn_Effect(kind, 1, size, 2, paddle_x, -15.0, paddle_z, 0); }

// Steps from 3 down to 0 between ages 15 and 40, holds 0 up to 70, then climbs back to 3 past 130.
// Age 20 and age 110 both give 2.
uint8_t Effect_Transparency(int age) {
    if (age > 130 || age < 15) return 3;
    if (age > 105 || age < 30) return 2;
    if (age > 70 || age < 40) return 1;
    return 0;
}

void Move_Effects() {
    for (int16_t effect : effect_pool) {
        ENG_OBJECT& e = objects[effect];
        if (e.x == PARKED_X) continue;
        const int age = object_user(effect, EFFECT_AGE);
        // Grows from 0.3 of the size at age 0 to nearly all of it at age 150: size 18 starts at 5
        // and ends at 17.
        const int16_t extent =
            static_cast<int16_t>(std::trunc(object_user(effect, EFFECT_SIZE) * (std::sin(age * 0.01) * 0.7 + 0.3)));
        e.height = e.width = extent;
        const int aged = age + object_user(effect, EFFECT_AGE_STEP);
        set_object_user(effect, EFFECT_AGE, aged);
        const int16_t fixed = object_user(effect, EFFECT_TRANSPARENCY);
        e.transparency = fixed ? static_cast<uint8_t>(fixed) : Effect_Transparency(aged);
        const int rise = object_user(effect, EFFECT_RISE);
        // The rise is kept in hundredths of a unit, so a step of 7 lifts the effect by 0.07 per
        // call. Half the extent is taken off to allow for the growing sprite.
        const double y = object_user(effect, EFFECT_BASE) - extent * 0.5 + rise * 0.01;
        set_object_user(effect, EFFECT_RISE, rise + object_user(effect, EFFECT_RISE_STEP));
        // Past age 150 the effect is parked, which frees its slot. An age step of 2 gets there on
        // the 76th call.
        const double x = aged > 150 ? PARKED_X : e.x;
        move_object(effect, x, y, e.z);
    }
}

// Updates only the escort's x.
void Move_Escort() {
    if (escort_mode == 1) {
        // Adds one recorded paddle move, so the escort repeats the paddle's path instead of
        // copying its present position.
        escort_x += paddle_history[history_index];
    } else if (escort_mode == 2) {
        const int half = objects[escort_object].width / 2;
        if (escort_turned) {
            escort_x -= ESCORT_SPEED;
            // The patrol turns once an edge has passed column 3 or 17, so it can overshoot by up
            // to one step of 0.8.
            if (escort_x - half < 3.0 * cell_size) escort_turned = 0;
        } else {
            escort_x += ESCORT_SPEED;
            if (escort_x + half > 17.0 * cell_size) escort_turned = 1;
        }
    }
}
