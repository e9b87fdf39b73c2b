// zorblin_play: the game's logic run headless with the bot at the keys.
//
//   zorblin_play [--level N] [--seed S] [--ticks T] [--clear K]
//
// Started in the data set's directory (build/data). A new game on level N
// (default 1) with the game's generator seeded with S (default 12345) runs
// one logic tick per step for T ticks (default 5000), or until K levels are
// cleared, or the game is over. Prints, per level played, its ticks, the
// balls lost and the score, then a state hash: 64-bit FNV-1a over a fixed
// little-endian serialisation of the game's state (score, lives, level,
// lap, timers and switches, paddle, escort, camera, the game's objects, the
// field's cells, the generator and both replay indices). Two runs with the
// same arguments print the same hash.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "game/level.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"
#include "platform/backend/headless/headless.h"
#include "tools/common/foundation_session.h"
#include "platform/os/os.h"
#include "tools/bot/bot.h"

namespace {

struct Hash {
    uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    // Little-endian whatever the host: byte by byte from the low end.
    template <typename T>
    void put(T v) {
        uint64_t bits = 0;
        static_assert(sizeof(T) <= 8);
        std::memcpy(&bits, &v, sizeof v);
        for (size_t i = 0; i < sizeof v; ++i) {
            const uint8_t b = uint8_t(bits >> (8 * i));
            bytes(&b, 1);
        }
    }
};

void put_object(Hash& h, int n) {
    const ENG_OBJECT& o = objects[n];
    h.put<int16_t>(o.sprite);
    h.put<int16_t>(o.height);
    h.put<int16_t>(o.width);
    h.put<double>(o.x);
    h.put<double>(o.y);
    h.put<double>(o.z);
    for (int w = 0; w < 8; ++w) h.put<int16_t>(object_user(n, w));
}

uint64_t state_hash() {
    Hash h;
    h.put(score);
    h.put(lives);
    h.put(current_level);
    h.put(lap_count);
    h.put(next_extra_life);
    for (float f : {blunt_timer, accel_timer, intro_a, intro_b, game_over_delay, paddle_x, paddle_y, paddle_z,
                    paddle_speed, ball_rest_z})
        h.put(f);
    for (double d : {zoom_timer, freeze_timer, enemy_countdown, fire_cooldown, extra_life_shown, escort_x, escort_y,
                     escort_z, camera_x, camera_y, camera_z})
        h.put(d);
    for (uint8_t b : {in_intro, level_cleared, catch_on, fast_paddle, guns_on, escort_turned, no_ball_left,
                      ball_lost, game_paused})
        h.put(b);
    h.put(escort_mode);
    h.put(view_tilt);
    for (int n : {int(paddle_object), int(spare_object), int(escort_object)}) put_object(h, n);
    for (int16_t n : shot_pool) put_object(h, n);
    for (int16_t n : bonus_pool) put_object(h, n);
    for (int16_t n : effect_pool) put_object(h, n);
    for (int16_t n : ball_pool) put_object(h, n);
    for (int16_t n : enemy_pool) put_object(h, n);
    for (int i = 0; i < world_width * world_height; ++i) {
        h.put<int16_t>(world[i].tile);
        for (int16_t corner : world[i].up) h.put(corner);
    }
    h.put(Std_Rand_State());
    h.put(rand_index);
    h.put(move_index);
    return h.value;
}

long argument(int argc, char** argv, const char* name, long fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::strtol(argv[i + 1], nullptr, 10);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const long start_level = argument(argc, argv, "--level", 1);
    const long seed = argument(argc, argv, "--seed", 12345);
    const long tick_limit = argument(argc, argv, "--ticks", 5000);
    const long clear_limit = argument(argc, argv, "--clear", 0);
    if (start_level < 1 || start_level > 49 || tick_limit < 0) {
        std::fprintf(stderr, "usage: %s [--level N] [--seed S] [--ticks T] [--clear K]\n", argv[0]);
        return 2;
    }

    bool boxes = false;
    {
        FoundationSession foundation("RESOURCE.DAT");
        Game_Init(319, 199);
        time_step = GAME_TIME_STEP;
        Std_Srand(uint32_t(seed));
        New_Game();
        if (start_level != 1) {
            current_level = int32_t(start_level);
            Start_Level();
        }

        GAME_BOT bot;
        Bot_Reset(&bot);
        int32_t level = current_level, lap = lap_count, lives_before = lives, cleared = 0;
        long level_ticks = 0, lost = 0, tick = 0;
        auto report = [&] {
            std::printf("level %d lap %d: ticks %ld, balls lost %ld, score %d\n", level, lap, level_ticks, lost, score);
        };
        for (; tick < tick_limit && lives > 0; ++tick) {
            Bot_Press_Keys(&bot, mapa_teclado);
            Game_Tick();
            Check_Lives_And_Escape(1.0f);
            ++level_ticks;
            if (lives < lives_before) lost += lives_before - lives;
            lives_before = lives;
            if (current_level != level || lap_count != lap) {
                report();
                level = current_level;
                lap = lap_count;
                level_ticks = lost = 0;
                if (clear_limit && ++cleared >= clear_limit) {
                    ++tick;
                    break;
                }
            }
        }
        if (level_ticks) report();
        std::printf("ticks %ld, level %d, lap %d, lives %d, score %d, hash %016" PRIx64 "\n", tick, current_level,
                    lap_count, lives, score, state_hash());
        boxes = !plat_headless_boxes().empty();
        for (const PLAT_BOX_RECORD& box : plat_headless_boxes())
            std::fprintf(stderr, "zorblin_play: %s\n", box.text.c_str());
        Game_Shutdown();
    }
    return boxes ? 1 : 0;
}
