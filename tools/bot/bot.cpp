#include "tools/bot/bot.h"

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "game/loop.h"
#include "game/play.h"

namespace {

// How far off the paddle's centre the ball may be hit, and how fast the
// paddle is asked to move per unit of distance.
constexpr double AIM_LIMIT = 8.0;
constexpr double SPEED_PER_UNIT = 1.2;
constexpr double PADDLE_TOP_SPEED = 9.0;
constexpr double SPEED_TOLERANCE = 0.4;
// A ball can settle into a loop that hits nothing; when no letter brick has
// fallen for this long, the aim shifts to the next of these offsets.
constexpr int32_t STALL_TICKS = 1200;
constexpr double BIASES[] = {0.0, 4.0, -4.0, 7.0, -7.0, 2.0, -2.0};
constexpr int32_t BIAS_COUNT = int32_t(sizeof BIASES / sizeof BIASES[0]);

// The x a ball moving (dx, dz) per tick reaches at depth z_line, folded
// between the side walls.
double landing_x(double x, double z, double dx, double dz, double z_line, double low, double high) {
    const double ticks = (z_line - z) / dz;
    double landed = x + dx * ticks;
    const double span = high - low;
    if (span <= 0) return x;
    double folded = std::fmod(landed - low, 2 * span);
    if (folded < 0) folded += 2 * span;
    return low + (folded <= span ? folded : 2 * span - folded);
}

// The centre x of the standing letter bricks, or the field's centre; their
// number into *count.
double bricks_centre(int32_t* count_out) {
    double sum = 0;
    int count = 0;
    for (int row = GAME_BRICK_FIRST_ROW; row < GAME_BRICK_FIRST_ROW + 8; ++row)
        for (int column = GAME_BRICK_FIRST_COLUMN; column <= GAME_BRICK_LAST_COLUMN; ++column) {
            const ENG_CELL& cell = world[row * world_width + column];
            if (cell.up[0] > GAME_FLOOR_HEIGHT && cell.tile >= 20 && cell.tile < 100) {
                sum += (column + 0.5) * cell_size;
                ++count;
            }
        }
    *count_out = count;
    return count ? sum / count : 10.0 * cell_size;
}

}  // namespace

void Bot_Reset(GAME_BOT* bot) { std::memset(bot, 0, sizeof *bot); }

void Bot_Press_Keys(GAME_BOT* bot, uint8_t* keys) {
    const double low = 3.0 * cell_size, high = 17.0 * cell_size;
    double target = paddle_home_x;
    double soonest = 1e9;
    bool held = false;
    for (int k = 0; k < GAME_BALLS; ++k) {
        const ENG_OBJECT& b = objects[ball_pool[k]];
        const double x = b.x, z = b.z;
        if (x == PARKED_X) {
            bot->seen[k] = 0;
            continue;
        }
        if (object_user(ball_pool[k], BALL_HOLD) > 0) held = true;
        const double dx = bot->seen[k] ? x - bot->last_x[k] : 0, dz = bot->seen[k] ? z - bot->last_z[k] : 0;
        bot->last_x[k] = x;
        bot->last_z[k] = z;
        bot->seen[k] = 1;
        const double half = b.width / 2.0;
        if (dz > 1e-6) {
            const double ticks = (paddle_z - z) / dz;
            if (ticks >= 0 && ticks < soonest) {
                soonest = ticks;
                target = landing_x(x, z, dx, dz, paddle_z, low + half, high - half);
            }
        } else if (soonest == 1e9) {
            target = x;  // nothing coming: wait under a ball
        }
    }
    // Aim: meet the ball off-centre so it leaves toward the bricks (hit
    // left of the paddle's centre, a ball goes left).
    int32_t letters = 0;
    const double centre = bricks_centre(&letters);
    if (letters != bot->letters_left) {
        bot->letters_left = letters;
        bot->stall = 0;
    } else if (++bot->stall > STALL_TICKS) {
        bot->bias = (bot->bias + 1) % BIAS_COUNT;
        bot->stall = 0;
    }
    double aim = (target - centre) / 8.0 + BIASES[bot->bias];
    aim = aim > AIM_LIMIT ? AIM_LIMIT : aim < -AIM_LIMIT ? -AIM_LIMIT : aim;
    if (soonest < 1e9) target += aim;

    double wanted = (target - paddle_x) * SPEED_PER_UNIT;
    wanted = wanted > PADDLE_TOP_SPEED ? PADDLE_TOP_SPEED : wanted < -PADDLE_TOP_SPEED ? -PADDLE_TOP_SPEED : wanted;
    keys[GAME_KEY_LEFT] = paddle_speed > wanted + SPEED_TOLERANCE;
    keys[GAME_KEY_RIGHT] = paddle_speed < wanted - SPEED_TOLERANCE;
    // A press is a fresh 1; hold it no longer than one tick.
    bot->fire_held = held && !bot->fire_held;
    keys[GAME_KEY_SPACE] = bot->fire_held;
}
