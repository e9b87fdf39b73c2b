/*
 * Drives the rules of play on a small level, by whole game ticks or by calling single steps, and
 * checks cells, objects, scores and timers. Play loads the level, creates the game's objects and
 * reads a level list before a test begins; most tests then rebuild the field, reset paddle and
 * ball, and tick past the intro. Random draws can be scripted through the replay table, and sound
 * requests are caught by observers. LevelFiles leaves the loading to its tests, so that loading
 * itself, the level start and the drawn scene can be checked. Nearly everything is global state,
 * so the order of these calls matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "game/level.h"
#include "game/levels_file.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"
#include "game/scene.h"
#include "game/startup.h"
#include "game/texts.h"
#include "game/handler.h"
#include "platform/backend/headless/headless.h"
#include "support/eng_support.h"

namespace {

// The base level in small: 20 x 24 cells of 12, a paddle 24 x 4, balls
// 6 x 6, bonus kinds 80..83 with drop chances 100, 0, 50, 100, every brick,
// floor and border tile of kinds 1 and 2, and the eight backgrounds.
void write_play_level() {
    level_files::Definition def = small_level();
    def.settings['a'] = 20;
    def.settings['b'] = 24;
    def.tiles.clear();
    auto add_tile = [&](int n) {
        level_files::DefTile t;
        t.number = n;
        t.faces = {"GRASS", "GRASS", "WALLA", "WALLA", "WALLA", "WALLA"};
        def.tiles.push_back(t);
    };
    // Digits are tiles 1 to 10, capitals 20 to 45 and small letters 50 to 75. Floors take ten
    // tiles a kind from 100, borders three a kind from 140. Floor kind 3, from 120, is left out,
    // and one test relies on that.
    for (int n = 1; n <= 10; ++n) add_tile(n);
    for (int n = 20; n <= 45; ++n) add_tile(n);
    for (int n = 50; n <= 75; ++n) add_tile(n);
    for (int n = 100; n <= 119; ++n) add_tile(n);
    for (int n : {140, 141, 142, 150, 151, 152}) add_tile(n);
    def.sprites.clear();
    // p4 lands in the fourth parameter, which is the drop chance for the bonus sprites and stays 0
    // for the rest.
    auto add_sprite = [&](int n, int h, int w, int p4 = 0) {
        level_files::DefSprite s;
        s.number = n;
        s.bitmap = "BALL";
        s.p = {h, w, 0, p4, 0, 0, 0, 0, 0, 0, 0};
        def.sprites.push_back(s);
    };
    for (int n : {1, 2, 3, 4, 5}) add_sprite(n, 4, 24);
    add_sprite(50, 6, 6);
    add_sprite(51, 6, 6);
    add_sprite(70, 4, 2);
    add_sprite(75, 4, 2);
    const int chances[] = {100, 0, 50, 100};
    for (int k = 0; k < 4; ++k) add_sprite(80 + k, 6, 8, chances[k]);
    add_sprite(89, 6, 8, 100);  // past the kinds in use: only caught by hand
    for (int n = 20; n <= 39; ++n) add_sprite(n, 8, 8);
    for (int n = 120; n <= 132; ++n) add_sprite(n, 10, 10);
    write_level_definition("level.def", def);
    // Pixel values start at ten times the picture's number, so a single pixel tells which
    // background was loaded: number 3 runs from 30 in the corner to 30 + 15 + 7 = 52.
    for (int n = 1; n <= 8; ++n)
        write_picture("gfx/backgrou/" + std::to_string(n) + ".pcx", 16, 8,
                      [n](int x, int y) { return uint8_t(10 * n + x + y); });
}

class Play : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        write_play_level();
        ASSERT_EQ(exit_code_of([] { ASSERT_EQ(Load_Level("level.def", "none.map", 1), 0); }), -1);
        // Taken before the objects are made, since the game's own ones are numbered on from the
        // level's last.
        first_object = object_count + 1;
        Create_Game_Objects();
        // Three levels, so level_count is 4. Level 1 mixes capitals, small letters, digits and
        // gaps at speed 6500; levels 2 and 3 differ in speed and first row, which lets a test tell
        // which one is laid.
        write_file("DATA/LEVELS.TXT", crlf({"!ABCDEFGHIJKLMN", "!abc.0123456789", "!A.B", "@6500", "#2", "$1", "}50",
                                            "!aaaa", "@5000", "}50", "!AAAA", "@7000", "}50"}));
        Levels_Init();
        current_level = 1;
        lap_count = 0;
        Floor = 1;
        score = 0;
        demo_playback = 0;
        keys_enabled = 1;
        mapa_teclado = keys;
        time_step = GAME_TIME_STEP;
        // Start_Level is not called here, so its limits are set by hand: the inner field spans x
        // 36 to 204, and half of the 24 wide paddle is kept off either side.
        paddle_min_x = 48;
        paddle_max_x = 192;
        level_loaded = 1;
        effects.clear();
        music.clear();
        effect_request_observer = [](int n) { effects.push_back(n); };
        music_request_observer = [](const char* name) { music.push_back(name ? name : ""); };
        plat_headless_reset();
    }
    void TearDown() override {
        effect_request_observer = nullptr;
        music_request_observer = nullptr;
        level_loaded = 0;
        Free_Level_Rows();
        keys_enabled = 0;
        mapa_teclado = nullptr;
        demo_playback = 0;
        // rand_table and mapa_teclado point into the fixture, which is gone after the test, so
        // both are cleared here.
        rand_table = nullptr;
        EngineTest::TearDown();
    }
    // Game_Rand's next draws, through the replay table.
    void script(const std::vector<int32_t>& draws) {
        // Draws past the given ones are 0. Reading the table needs playback mode, which also
        // ignores live keys and extra lives, so tests that need those set demo_playback back to 0
        // afterwards.
        table.assign(GAME_RAND_TABLE_SIZE, 0);
        std::copy(draws.begin(), draws.end(), table.begin());
        rand_table = table.data();
        rand_index = 0;
        demo_playback = 1;
    }
    static ENG_CELL& cell(int row, int column) { return world[row * world_width + column]; }
    void rebuild(bool full) {
        rebuild_requested = 1;
        rebuild_full = full;
        Build_Play_Field();
    }

    static int count_effect(int n) { return int(std::count(effects.begin(), effects.end(), n)); }
    // Ticks until the intro is over, so the next tick is a play step.
    void skip_intro() {
        rebuild(true);
        Reset_Player_And_Ball();
        while (in_intro) Game_Tick();
    }
    static int balls_in_play() {
        int n = 0;
        for (int16_t b : ball_pool) n += !object_parked(b);
        return n;
    }

    // Static, because the observers are lambdas without a capture and cannot reach members of the
    // fixture.
    static inline std::vector<int> effects;
    static inline std::vector<std::string> music;
    int first_object = 0;
    uint8_t keys[GAME_KEYS_SIZE] = {};
    std::vector<int32_t> table;
};

TEST_F(Play, GameObjectsFollowTheMapsObjectsAllParked) {
    EXPECT_EQ(paddle_object, first_object);
    EXPECT_EQ(spare_object, first_object + 1);
    EXPECT_EQ(escort_object, first_object + 2);
    // The pools lie one after another, so the gaps give their sizes: 33 - 3 = 30 shots, 53 - 33 =
    // 20 bonuses and 83 - 53 = 30 effects.
    EXPECT_EQ(shot_pool[0], first_object + 3);
    EXPECT_EQ(bonus_pool[0], first_object + 33);
    EXPECT_EQ(effect_pool[0], first_object + 53);
    EXPECT_EQ(ball_pool[0], first_object + 83);
    EXPECT_EQ(enemy_pool[GAME_ENEMIES - 1], first_object + GAME_OBJECT_TOTAL - 1);
    EXPECT_EQ(object_count, first_object + GAME_OBJECT_TOTAL - 1);
    for (int n = first_object; n <= object_count; ++n) {
        EXPECT_EQ(objects[n].x, PARKED_X);
        EXPECT_EQ(objects[n].z, PARKED_X);
    }
}

TEST_F(Play, AFullRebuildLaysBricksBordersAndFloor) {
    for (int floor_on : {1, 0}) {
        SCOPED_TRACE(floor_on);
        Floor = floor_on;
        rebuild(true);
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        for (int row = 0; row < world_height; ++row)
            for (int column = 0; column < world_width; ++column) {
                const ENG_CELL& c = cell(row, column);
                // A cell is flat, with its four corners at one height: -20 for floor, -14 for a
                // whole brick or a border.
                for (int k = 1; k < 4; ++k) ASSERT_EQ(c.up[k], c.up[0]);
                for (int k = 0; k < 4; ++k) ASSERT_EQ(c.down[k], c.up[0] - 6);
                ASSERT_EQ(c.light, 0);
                ASSERT_EQ(c.brightness, uint8_t(row + 5));
                // The field is columns 2 to 17 and rows 4 to 18. Its left, right and top edges are
                // border, which leaves columns 3 to 16 for the 14 characters of a row and rows 5
                // to 12 for a level's eight rows.
                const bool field = column >= 2 && column <= 17 && row >= 4 && row <= 18;
                if (!field) {
                    ASSERT_EQ(c.tile, 0);
                    ASSERT_EQ(c.up[0], -20);
                }
            }
        for (int row = 4; row <= 18; ++row) {
            EXPECT_EQ(cell(row, 2).tile, row == 4 ? 12 + 130 : 10 + 130);
            EXPECT_EQ(cell(row, 17).tile, row == 4 ? 10 + 132 : 10 + 131);
            EXPECT_EQ(cell(row, 2).up[0], -14);
        }
        for (int column = 2; column <= 17; ++column) EXPECT_EQ(cell(4, column).tile, 142);
        for (int column = 0; column < 14; ++column) {
            EXPECT_EQ(cell(5, column + 3).tile, 20 + column);
            EXPECT_EQ(cell(5, column + 3).up[0], -14);
        }
        // The second row is "abc.0123456789": 'a' stands on column 3, the gap on 6, and the digits
        // run from tile 1 on column 7 to tile 10 on column 16.
        EXPECT_EQ(cell(6, 3).tile, 50);
        EXPECT_EQ(cell(6, 7).tile, 1);
        EXPECT_EQ(cell(6, 16).tile, 10);
        // "A.B": bricks on columns 3 and 5, floor between.
        EXPECT_EQ(cell(7, 3).tile, 20);
        EXPECT_EQ(cell(7, 5).tile, 21);
        EXPECT_EQ(cell(7, 4).up[0], -20);
        for (int column = 3; column <= 16; ++column)
            for (int row = 8; row <= 18; ++row) {
                const int16_t tile = cell(row, column).tile;
                EXPECT_EQ(cell(row, column).up[0], -20);
                if (floor_on)
                    EXPECT_TRUE(tile >= 110 && tile <= 119) << tile;
                else
                    EXPECT_EQ(tile, 0);
            }
    }
}

TEST_F(Play, APartialRebuildKeepsDamagedBricks) {
    rebuild(true);
    // One hit lowers the 'a' brick from -14 to -17. A partial rebuild changes the floor tiles and
    // must leave that height, or turning the floor off and on would mend bricks.
    ASSERT_EQ(Hit_Brick(6 * world_width + 3, 1), 1);
    EXPECT_EQ(cell(6, 3).up[0], -17);
    Floor = 0;
    rebuild(false);
    EXPECT_EQ(cell(6, 3).up[0], -17);
    EXPECT_EQ(cell(6, 3).tile, 50);
    EXPECT_EQ(cell(9, 9).tile, 0);
    Floor = 1;
    rebuild(false);
    EXPECT_GE(cell(9, 9).tile, 110);
    EXPECT_EQ(cell(6, 3).up[0], -17);
}

TEST_F(Play, UnknownLettersAndUndefinedTilesLeaveFloorOrNothing) {
    Free_Level_Rows();
    // '?' is no brick letter and floor kind 3 has no tiles in this level. Both are reported, and
    // the world must still end up without a reference to an undefined tile.
    write_file("DATA/LEVELS.TXT", crlf({"!A?A", "@6500", "#3", "}50"}));
    Levels_Init();
    plat_headless_reset();
    rebuild(true);
    const std::vector<std::string> boxes = box_texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], "Error: Unknown block type : ?");
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Error: Tile 120 is not defined"), boxes.end());
    EXPECT_EQ(cell(5, 4).up[0], -20);
    for (int row = 4; row <= 18; ++row)
        for (int column = 2; column <= 17; ++column) {
            const int16_t tile = cell(row, column).tile;
            EXPECT_TRUE(tile == 0 || tiles[tile].defined) << row << "," << column;
        }
}

TEST_F(Play, ANewLifeSetsPaddleCameraAndFirstBall) {
    struct Case {
        int level;
        int16_t vx, vz;
    };
    // The first ball gets a fifth of the level's speed sideways and five sixths upwards, cut to
    // whole numbers: 6500 gives 1300 and -5416, 5000 gives 1000 and -4166.
    for (const Case& c : {Case{2, 1000, -4166}, Case{1, 1300, -5416}, Case{3, 1400, -5833}}) {
        SCOPED_TRACE(c.level);
        current_level = c.level;
        Reset_Player_And_Ball();
        const int ball = ball_pool[0];
        EXPECT_EQ(object_user(ball, BALL_VX), c.vx);
        EXPECT_EQ(object_user(ball, BALL_VZ), c.vz);
        EXPECT_EQ(object_user(ball, BALL_HOLD), 250);
    }
    EXPECT_EQ(paddle_x, 114.0f);
    EXPECT_EQ(paddle_home_x, 114.0f);
    EXPECT_EQ(paddle_min_z, 165.0f);
    EXPECT_EQ(paddle_max_z, 189.0f);
    EXPECT_EQ(paddle_z, 189.0f);
    EXPECT_EQ(ball_rest_z, 185.0f);
    EXPECT_EQ(camera_x, 114.0);
    EXPECT_EQ(camera_y, 38.0);
    EXPECT_NEAR(camera_z, 251.4, 1e-4);
    // intro_a falls by 0.2 a tick, so 36 makes the intro 180 ticks long.
    EXPECT_EQ(intro_a, 36.0f);
    EXPECT_EQ(intro_b, 73.2f);
    EXPECT_EQ(objects[ball_pool[0]].x, 114.0);
    for (int k = 1; k < GAME_BALLS; ++k) EXPECT_EQ(objects[ball_pool[k]].x, PARKED_X);
    EXPECT_EQ(view_tilt, 190);
    EXPECT_EQ(accel_timer, 100.0f);
}

TEST_F(Play, AHeldBallLeavesInItsTwoHundredFiftiethTick) {
    rebuild(true);
    Reset_Player_And_Ball();
    Std_Srand(1);
    const int ball = ball_pool[0];
    for (int tick = 1; tick < 250; ++tick) {
        Move_Balls();
        ASSERT_EQ(object_user(ball, BALL_HOLD), 250 - tick);
    }
    Move_Balls();
    EXPECT_EQ(object_user(ball, BALL_HOLD), 0);
    // The launch turns the direction but keeps the speed: (1300, -5416) is 5569.83 long and (971,
    // -5484) about 5569.3, the rest being lost to whole numbers. The seed set above fixes the
    // turn.
    EXPECT_EQ(object_user(ball, BALL_VX), 971);
    EXPECT_EQ(object_user(ball, BALL_VZ), -5484);
    EXPECT_NEAR(std::sqrt(1300.0 * 1300 + 5416.0 * 5416), 5569.83, 0.01);
    EXPECT_EQ(objects[ball].z, 185.0);
}

TEST_F(Play, PaddleGathersSpeedAndStopsWithinItsLimits) {
    Reset_Player_And_Ball();
    paddle_speed = 0;
    std::vector<std::pair<float, float>> seen;
    for (int tick = 0; tick < 16; ++tick) {
        Move_Paddle(GAME_CONTROL_BIT_RIGHT);
        seen.push_back({paddle_speed, paddle_x});
    }
    // The speed grows by 0.6 a tick up to 9, and the paddle moves 0.075 times the speed: 0.6 gives
    // 0.045, 9 gives 0.675. Fifteen float additions end just under 9, so the sixteenth tick is the
    // one that reaches the limit exactly.
    EXPECT_FLOAT_EQ(seen[0].first, 0.6f);
    EXPECT_FLOAT_EQ(seen[0].second, 114.045f);
    EXPECT_FLOAT_EQ(seen[1].first, 1.2f);
    EXPECT_FLOAT_EQ(seen[1].second, 114.135f);
    EXPECT_NEAR(seen[14].first, 8.999999f, 1e-6);
    EXPECT_LT(seen[14].first, 9.0f);
    EXPECT_NEAR(seen[14].second, 119.4f, 1e-3);
    EXPECT_EQ(seen[15].first, 9.0f);
    float x = paddle_x;
    Move_Paddle(GAME_CONTROL_BIT_RIGHT);
    EXPECT_NEAR(paddle_x - x, 0.675f, 1e-4);
    fast_paddle = 1;
    x = paddle_x;
    Move_Paddle(GAME_CONTROL_BIT_RIGHT);
    EXPECT_NEAR(paddle_x - x, 1.0f, 1e-4);
    fast_paddle = 0;
    int ticks = 0;
    // The tick limit keeps a paddle that does not stop from hanging the test. Slowing down takes
    // sixteen ticks, as many as reaching full speed.
    while (paddle_speed != 0 && ticks < 100) {
        Move_Paddle(0);
        ++ticks;
    }
    EXPECT_EQ(ticks, 16);
    for (int tick = 0; tick < 400; ++tick) Move_Paddle(GAME_CONTROL_BIT_RIGHT);
    EXPECT_EQ(paddle_x, 192.0f);
    for (int tick = 0; tick < 400; ++tick) Move_Paddle(GAME_CONTROL_BIT_LEFT);
    EXPECT_EQ(paddle_x, 48.0f);
}

TEST_F(Play, PaddleBounceAngles) {
    Reset_Player_And_Ball();
    struct Case {
        double offset;
        int16_t vx, vz;
    };
    // The speed stays 6500: sqrt(1133^2 + 6400^2) is about 6499.5. The further from the paddle's
    // middle the ball lands, the flatter it leaves. A hit in the exact middle still goes a little
    // to the right, so the two sides are no mirror images: -1566 against 1576.
    const Case cases[] = {{0, 1133, -6400},       {-1, -1566, -6308},   {1, 1576, -6305},  {-7.5, -4172, -4984},
                          {7.5, 4180, -4977},     {-14.5, -6023, -2443}, {14.5, 6027, -2433}};
    const int ball = ball_pool[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        plat_headless_reset();
        objects[ball].x = 114 + c.offset;
        set_object_user(ball, BALL_VX, 0);
        set_object_user(ball, BALL_VZ, 6500);
        effects.clear();
        Paddle_Bounce(ball, paddle_object, 114);
        EXPECT_EQ(effects, std::vector<int>{17});
        EXPECT_EQ(object_user(ball, BALL_VX), c.vx);
        EXPECT_EQ(object_user(ball, BALL_VZ), c.vz);
    }
}

TEST_F(Play, BrickHitsScoreAndDamage) {
    rebuild(true);
    struct Case {
        const char* what;
        int row, column;
        uint8_t breaking;
        uint8_t result;
        int score;
        int16_t up_after;
        std::vector<int> effects;
    };
    // The cases share one field and run in order. A small letter needs two hits, which lower it
    // from -14 to -17 and then to the floor's -20, while a capital goes in one. A digit stays up
    // even under a breaking hit, and a blunt hit treats a capital the same way, for 1 point.
    const Case cases[] = {
        {"floor", 10, 9, 1, 0, 0, -20, {}},
        {"border", 8, 2, 1, 1, 0, -14, {}},
        {"digit", 6, 8, 1, 1, 1, -14, {13}},
        {"blunt on a capital", 5, 3, 0, 1, 1, -14, {13}},
        {"capital", 5, 3, 1, 1, 25, -20, {14}},
        {"small, first hit", 6, 4, 1, 1, 30, -17, {15}},
        {"small, second hit", 6, 4, 1, 1, 30, -20, {15}},
    };
    // A draw of 99 is over the drop rate, so the destroyed bricks leave no bonus behind.
    script({99, 99, 99});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        score = 0;
        effects.clear();
        EXPECT_EQ(Hit_Brick(c.row * world_width + c.column, c.breaking), c.result);
        EXPECT_EQ(effects, c.effects);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(cell(c.row, c.column).up[0], c.up_after);
    }
    // Both destroyed bricks are floor now, with a piece of debris each.
    EXPECT_GE(cell(5, 3).tile, 110);
    int debris = 0;
    for (int16_t e : effect_pool)
        if (!object_parked(e)) {
            ++debris;
            EXPECT_GE(objects[e].sprite, 125);
            EXPECT_LE(objects[e].sprite, 129);
            EXPECT_EQ(objects[e].y, -15.0);
        }
    EXPECT_EQ(debris, 2);
    // Cells before and after the world count as empty and must not be looked up.
    EXPECT_EQ(Hit_Brick(-1, 1), 0);
    EXPECT_EQ(Hit_Brick(world_width * world_height, 1), 0);
}

TEST_F(Play, BonusDropsFollowTheDraws) {
    rebuild(true);
    struct Case {
        const char* what;
        std::vector<int32_t> draws;
        int16_t dropped;  // 0: none
        int draws_taken;
    };
    // The first draw must be below 20 for a bonus to fall. Pairs follow: one draw picks the kind,
    // modulo the four in use, and the next must not exceed that kind's chance. In the third case 5
    // picks 81 and 1 is over its 0; 2 picks 82 and 51 is over its 50; 2 picks 82 again and 50
    // passes. That makes 1 + 3 * 2 = 7 draws.
    const std::vector<Case> cases = {
        {"over the rate", {20}, 0, 1},
        {"p4 0 passes on 0", {19, 5, 0}, 81, 3},
        {"third try", {19, 5, 1, 2, 51, 2, 50}, 82, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset parks the bonus of the case before and the rebuild puts the brick back. The
        // script comes last, so that the index counts just the draws of the hit.
        Reset_Player_And_Ball();
        rebuild(true);
        script(c.draws);
        Hit_Brick(5 * world_width + 4, 1);
        int16_t dropped = 0;
        for (int16_t b : bonus_pool)
            if (!object_parked(b)) {
                dropped = objects[b].sprite;
                EXPECT_EQ(objects[b].x, 4 * 12 + 6.0);
                EXPECT_EQ(objects[b].z, 5 * 12 + 6.0);
                EXPECT_EQ(objects[b].y, -19.3);
            }
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(rand_index, c.draws_taken);
    }
    // Two of one kind are never in play.
    Reset_Player_And_Ball();
    move_object(bonus_pool[5], 100, -20, 100);
    objects[bonus_pool[5]].sprite = 80;
    // Zeros keep choosing kind 80, which is already in play. The search gives up after ten draws
    // instead of looping for ever.
    script({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Spawn_Bonus(5 * world_width + 6);
    EXPECT_EQ(rand_index, 10);
    int in_play = 0;
    for (int16_t b : bonus_pool) in_play += !object_parked(b);
    EXPECT_EQ(in_play, 1);
    // A full pool draws nothing.
    for (int16_t b : bonus_pool) move_object(b, 100, -20, 100);
    script({0, 0});
    Spawn_Bonus(5 * world_width + 6);
    EXPECT_EQ(rand_index, 0);
}

TEST_F(Play, BonusesChangeTheGame) {
    Reset_Player_And_Ball();
    Apply_Bonus(80);
    EXPECT_EQ(escort_mode, 1);
    EXPECT_EQ(escort_x, 114.0);
    EXPECT_EQ(escort_z, 192.0);
    // Moved by hand to show that catching the same bonus again does not call a following escort
    // back to the paddle.
    escort_x = 50;
    Apply_Bonus(80);
    EXPECT_EQ(escort_x, 50.0);
    Apply_Bonus(94);
    EXPECT_EQ(escort_mode, 2);
    EXPECT_EQ(objects[escort_object].sprite, 5);
    Apply_Bonus(84);
    EXPECT_EQ(catch_on, 1);
    // Guns and catching exclude each other. Taking the guns also cuts the hold of a waiting ball
    // from 250 to 1, so it leaves on the next move.
    Apply_Bonus(81);
    EXPECT_EQ(guns_on, 1);
    EXPECT_EQ(catch_on, 0);
    EXPECT_EQ(object_user(ball_pool[0], BALL_HOLD), 1);
    const int lives_before = lives;
    Apply_Bonus(95);
    EXPECT_EQ(lives, lives_before + 1);
    EXPECT_EQ(extra_life_shown, 80.0);
    score = 0;
    Apply_Bonus(91);
    EXPECT_EQ(score, 10000);
    Apply_Bonus(87);
    EXPECT_EQ(blunt_timer, 1000.0f);
    // Ball 3 is parked, yet it turns blunt too, so a ball that comes into play later matches the
    // others.
    EXPECT_EQ(objects[ball_pool[3]].sprite, 51);
    Apply_Bonus(93);
    EXPECT_EQ(freeze_timer, 1500.0);
    Apply_Bonus(88);
    EXPECT_EQ(zoom_timer, 1000.0);
    Apply_Bonus(86);
    EXPECT_EQ(fast_paddle, 1);
}

TEST_F(Play, AFollowingEscortRepeatsThePaddle49TicksLater) {
    Reset_Player_And_Ball();
    paddle_speed = 0;
    Apply_Bonus(80);
    std::vector<double> paddle, escort;
    for (int tick = 0; tick < 120; ++tick) {
        // The paddle moves first in a tick and the escort after it. Thirty ticks of driving and
        // then coasting give a changing path, so a wrong delay would show as a wrong position.
        Move_Paddle(tick < 30 ? GAME_CONTROL_BIT_RIGHT : 0);
        Move_Escort();
        paddle.push_back(paddle_x);
        escort.push_back(escort_x);
    }
    for (int tick = 49; tick < 120; ++tick) EXPECT_NEAR(escort[tick], paddle[tick - 49], 1e-4) << tick;
}

TEST_F(Play, ExtraLifeThresholds) {
    const int32_t thresholds[] = {10000, 30000, 50000, 75000, 100000, 200000, 300000, 400000, 500000, 1000000};
    std::copy(std::begin(thresholds), std::end(thresholds), extra_life_table);
    struct Case {
        int32_t before, after;
        uint8_t playback;
        int lives_gained;
        int32_t next;
    };
    // Reaching a threshold exactly is enough. A jump over two of them, 9990 to 30010, gives one
    // life, and the next threshold becomes 50000. After the last one 99999999 stands for none. In
    // playback no life is given, but the threshold still moves on.
    const Case cases[] = {
        {0, 0, 0, 0, 10000},           {5000, 5150, 0, 0, 10000},       {9990, 10015, 0, 1, 30000},
        {9990, 30010, 0, 1, 50000},    {999990, 1000000, 0, 1, 99999999}, {1000000, 1000150, 0, 0, 99999999},
        {9990, 10015, 1, 0, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        rebuild(true);
        Reset_Player_And_Ball();
        EXPECT_EQ(next_extra_life, 99999999);
        lives = 3;
        score = c.before;
        score_seen = c.before;
        script({});
        // Has to follow script(), which turns playback on.
        demo_playback = c.playback;
        // The first tick looks up the threshold for the old score; the second one sees the score
        // change.
        Game_Tick();
        plat_headless_reset();
        score = c.after;
        extra_life_shown = 0;
        Game_Tick();
        EXPECT_EQ(lives, 3 + c.lives_gained);
        EXPECT_EQ(next_extra_life, c.next);
        EXPECT_EQ(extra_life_shown, c.lives_gained ? 80.0 : 0.0);
        EXPECT_EQ(score_seen, c.after);
    }
}

TEST_F(Play, JitterAccelerationAndSplitting) {
    Reset_Player_And_Ball();
    const int ball = ball_pool[0];
    move_object(ball, 114, -19.3, 120);
    set_object_user(ball, BALL_HOLD, 0);
    struct Accel {
        int16_t vx, vz, ax, az;
    };
    // Speeds of 7500 and 8000 are left as they are, neither raised nor cut, and a ball at rest
    // stays at rest.
    for (const Accel& a : {Accel{971, -5484, 986, -5568}, Accel{0, -6000, 0, -6100}, Accel{0, 7500, 0, 7500},
                           Accel{0, 8000, 0, 8000}, Accel{0, 0, 0, 0}}) {
        set_object_user(ball, BALL_VX, a.vx);
        set_object_user(ball, BALL_VZ, a.vz);
        Accelerate_Balls();
        EXPECT_EQ(object_user(ball, BALL_VX), a.ax) << a.vx << "," << a.vz;
        EXPECT_EQ(object_user(ball, BALL_VZ), a.az) << a.vx << "," << a.vz;
    }
    // 28 more balls in play, then a split of ten adds the one that is left.
    set_object_user(ball, BALL_VX, 971);
    set_object_user(ball, BALL_VZ, -5484);
    for (int k = 1; k < 29; ++k) move_object(ball_pool[k], 100, -19.3, 100);
    // The draws give 25 + 65 = 90 and 25 + 60 = 85 degrees, which are refused, and then 75, which
    // is taken. With 29 balls already out, the split ends when the pool is full, not after ten.
    script({65, 60, 50});
    Split_Balls(10);
    EXPECT_EQ(rand_index, 3);
    const int added = ball_pool[29];
    EXPECT_FALSE(object_parked(added));
    // 25 + 50 = 75 degrees: the first draws fall within 10 of straight up.
    const double s = std::sqrt(971.0 * 971 + 5484.0 * 5484);
    // 3.14 has to be used here as well: with a more exact pi the sideways speed would come out
    // about 3 higher or lower, and the comparison is exact.
    EXPECT_EQ(object_user(added, BALL_VX), int16_t(std::trunc(std::cos(75 * 3.14 / 180) * s)));
    EXPECT_EQ(object_user(added, BALL_VZ), int16_t(std::trunc(-std::sin(75 * 3.14 / 180) * s)));
}

TEST_F(Play, EffectsFadeByAge) {
    struct Band {
        int first, last;
        uint8_t transparency;
    };
    for (const Band& b : {Band{0, 14, 3}, Band{15, 29, 2}, Band{30, 39, 1}, Band{40, 70, 0}, Band{71, 105, 1},
                          Band{106, 130, 2}, Band{131, 150, 3}})
        for (int age = b.first; age <= b.last; ++age) EXPECT_EQ(Effect_Transparency(age), b.transparency) << age;
    Reset_Player_And_Ball();
    // Two slots are left free, so the explosion has to make do with them and stop at the end of
    // the pool.
    for (int k = 0; k < GAME_EFFECTS - 2; ++k) move_object(effect_pool[k], 50, -20, 50);
    Explode_Object(paddle_object);
    int in_play = 0;
    for (int16_t e : effect_pool) in_play += !object_parked(e);
    EXPECT_EQ(in_play, GAME_EFFECTS);
    Reset_Player_And_Ball();
    Spawn_Effect(3, 2, 13, 7, 100, -15, 100, 0);
    // After 75 ticks the age is 150, which still counts as in play; the next tick makes it 152.
    int ticks = 0;
    while (!object_parked(effect_pool[0]) && ticks < 200) {
        Move_Effects();
        ++ticks;
    }
    EXPECT_EQ(ticks, 76);  // aged 2 a tick, parked above 150
}

TEST_F(Play, GunsFireEvery67TicksWhileShotsAreFree) {
    Reset_Player_And_Ball();
    guns_on = 1;
    fire_cooldown = 0;
    std::vector<int> fired_at;
    for (int tick = 1; tick <= 200; ++tick) {
        int before = 0;
        for (int16_t s : shot_pool) before += !object_parked(s);
        Fire_Shots(1);
        int after = 0;
        for (int16_t s : shot_pool) after += !object_parked(s);
        if (after > before) fired_at.push_back(tick);
    }
    EXPECT_EQ(fired_at, (std::vector<int>{1, 68, 135}));
    // With no shot free, pulling the trigger still starts the cooldown, so shots that come free
    // later do not leave at once.
    for (int16_t s : shot_pool) move_object(s, 100, -19, 100);
    fire_cooldown = 0;
    Fire_Shots(1);
    EXPECT_EQ(fire_cooldown, 20.0);
    Reset_Player_And_Ball();
    Launch_Shot_Row();
    // One shot stands at the middle of each of the 14 brick columns, 3 to 16; the fifteenth is not
    // used.
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(objects[shot_pool[k]].sprite, 75);
        EXPECT_EQ(objects[shot_pool[k]].x, (k + 3) * 12 + 6.0);
    }
    EXPECT_TRUE(object_parked(shot_pool[14]));
}

TEST_F(Play, TheIntroTakes180TicksAndTheCameraGlides) {
    rebuild(true);
    Reset_Player_And_Ball();
    script({});
    // The script stays loaded, but the tick runs as live play and takes no recorded controls.
    demo_playback = 0;
    Game_Tick();
    EXPECT_NEAR(camera_y, -34.8, 0.05);
    int ticks = 1;
    while (in_intro && ticks < 400) {
        Game_Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 180);
    EXPECT_EQ(intro_a, 0.0f);
    Game_Tick();
    EXPECT_NEAR(camera_z, 248.1, 1e-4);
    EXPECT_EQ(camera_x, 114.0);
    EXPECT_EQ(horizon_shift, -83);
}

TEST_F(Play, TiltStaysWithinItsRange) {
    rebuild(true);
    Reset_Player_And_Ball();
    keys[GAME_KEY_KEYPAD_PLUS] = 1;
    for (int k = 0; k < 400; ++k) Game_Tick();
    // The horizon follows the tilt by about 0.44 a unit, cut to a whole number: the starting tilt
    // of 190 gives -83, the upper limit of 500 gives -220.
    EXPECT_EQ(view_tilt, 500);
    EXPECT_EQ(horizon_shift, -220);
    keys[GAME_KEY_KEYPAD_PLUS] = 0;
    keys[GAME_KEY_KEYPAD_MINUS] = 1;
    for (int k = 0; k < 600; ++k) Game_Tick();
    EXPECT_EQ(view_tilt, 0);
}

TEST_F(Play, LosingTheBallTakesALife) {
    struct Case {
        int lives_before;
        uint8_t no_loss;
        int lives_after;
        bool over;
    };
    // Losing a ball costs a life and starts the next one with paddle, ball and enemies reset. At
    // the last life the game pauses and counts down from 150 instead. With no_life_loss set the
    // field is reset, but the count stays.
    for (const Case& c : {Case{3, 0, 2, false}, Case{1, 0, 0, true}, Case{1, 1, 1, false}}) {
        SCOPED_TRACE(c.lives_before);
        Reset_Player_And_Ball();
        game_over_delay = 0;
        game_paused = 0;
        lives = c.lives_before;
        no_life_loss = c.no_loss;
        // The enemy and the displaced ball are there to make the reset visible.
        move_object(enemy_pool[0], 100, -19.3, 100);
        objects[ball_pool[0]].x = 50;
        ball_lost = 1;
        Check_Lives_And_Escape(1);
        EXPECT_EQ(lives, c.lives_after);
        EXPECT_EQ(ball_lost, 0);
        if (c.over) {
            EXPECT_EQ(game_over_delay, 150.0f);
            EXPECT_EQ(game_paused, 1);
        } else {
            EXPECT_EQ(objects[ball_pool[0]].x, 114.0);
            EXPECT_TRUE(object_parked(enemy_pool[0]));
        }
    }
    no_life_loss = 0;
}

TEST_F(Play, ClearingTheLastLetterBrickStartsTheNextLevelAfter180Ticks) {
    skip_intro();
    // Bricks with a tile above 10 are letters, and these alone have to go before a level is
    // cleared. They are turned into floor by hand, which brings no score, bonus or debris into the
    // count of ticks.
    for (int row = 5; row <= 12; ++row)
        for (int column = 3; column <= 16; ++column)
            if (cell(row, column).tile > 10) {
                cell(row, column).up[0] = -20;
                cell(row, column).tile = 110;
            }
    effects.clear();
    int ticks = 0;
    while (current_level == 1 && ticks < 400) {
        Game_Tick();
        ++ticks;
    }
    // The wait after clearing is part of this count, and effect 3 must be asked for once, not
    // again in each tick of the wait.
    EXPECT_EQ(ticks, 180);
    EXPECT_EQ(count_effect(3), 1);
    EXPECT_EQ(current_level, 2);
    EXPECT_EQ(in_intro, 1);
    EXPECT_EQ(level_cleared, 0);
    // The digit bricks stood all along; the next tick lays level 2.
    EXPECT_EQ(cell(6, 8).tile, 2);
    Game_Tick();
    EXPECT_EQ(cell(5, 3).tile, 50);
    EXPECT_EQ(level_cleared, 0);
}

TEST_F(Play, LevelsPastTheLastDefinedOneCountLaps) {
    ASSERT_EQ(level_count, 4);
    struct Case {
        int level, lap, next_level, next_lap;
    };
    // Levels 1 to 3 are defined. Leaving level 3 leads to level 4 and counts a lap; from there the
    // number stays at 4 and just the lap goes up, so the level number does not run past the
    // tables.
    for (const Case& c : {Case{2, 0, 3, 0}, Case{3, 0, 4, 1}, Case{4, 1, 4, 2}}) {
        SCOPED_TRACE(c.level);
        current_level = c.level;
        lap_count = c.lap;
        skip_intro();
        keys[GAME_KEY_F5] = 1;
        Game_Tick();
        keys[GAME_KEY_F5] = 0;
        ASSERT_EQ(level_cleared, 1);
        while (level_cleared) Game_Tick();
        EXPECT_EQ(current_level, c.next_level);
        EXPECT_EQ(lap_count, c.next_lap);
    }
}

TEST_F(Play, LevelSkipAndPauseKeys) {
    rebuild(true);
    Reset_Player_And_Ball();
    keys[GAME_KEY_F5] = 1;
    Game_Tick();
    EXPECT_EQ(level_cleared, 0);  // not in the intro
    skip_intro();
    // script() is called for its side effect here, since it switches playback on.
    script({});
    Game_Tick();
    EXPECT_EQ(level_cleared, 0);  // not in playback
    demo_playback = 0;
    Game_Tick();
    EXPECT_EQ(level_cleared, 1);
    keys[GAME_KEY_F5] = 0;

    key_debounce = 0;
    game_paused = 0;
    keys[GAME_KEY_P] = 1;
    Game_Tick();
    EXPECT_EQ(game_paused, 1);
    EXPECT_EQ(key_debounce, 51.0f);
    Game_Tick();
    EXPECT_EQ(game_paused, 1);  // held off by the debounce
    // With the debounce at 0, playback is the one thing left that can hold the key off.
    key_debounce = 0;
    script({});
    Game_Tick();
    EXPECT_EQ(game_paused, 1);  // ignored in playback
    game_paused = 0;
}

TEST_F(Play, WithNoBallTheControlsAreReleasedAndTheCameraStays) {
    skip_intro();
    for (int16_t b : ball_pool) park_object(b);
    // The key would drive the paddle if the controls were still read. The positions are taken
    // after the first tick, the one that notices that the balls are gone.
    keys[GAME_KEY_RIGHT] = 200;
    Game_Tick();
    EXPECT_EQ(no_ball_left, 1);
    EXPECT_EQ(ball_lost, 1);
    const double x = camera_x, z = camera_z, object_x = objects[paddle_object].x;
    const float paddle = paddle_x;
    Game_Tick();
    EXPECT_EQ(paddle_x, paddle);
    EXPECT_EQ(camera_x, x);
    EXPECT_EQ(camera_z, z);
    EXPECT_EQ(objects[paddle_object].x, object_x);
}

TEST_F(Play, PlaybackTakesTheRecordedControlsAndEndsWithThem) {
    rebuild(true);
    Reset_Player_And_Ball();
    std::vector<uint8_t> moves(GAME_MOVEMENT_TABLE_SIZE, 0);
    std::fill(moves.begin(), moves.begin() + 20, GAME_CONTROL_BIT_RIGHT | GAME_CONTROL_BIT_FIRE);
    Player_Movement_Table = moves.data();
    demo_control_count = 20;
    script({});
    while (in_intro) Game_Tick();
    // The intro must use up neither moves nor draws, or a recording would be out of step with the
    // play that follows.
    EXPECT_EQ(move_index, 0);
    EXPECT_EQ(rand_index, 0);
    for (int tick = 0; tick < 20; ++tick) {
        Game_Tick();
        ASSERT_EQ(demo_ended, 0) << tick;
    }
    EXPECT_GT(paddle_x, 114.0f);
    EXPECT_EQ(object_user(ball_pool[0], BALL_HOLD), 0);  // fire launched it
    Game_Tick();
    EXPECT_EQ(demo_ended, 1);
    // At the end of the table no controls are read, which would be past its last byte; the tick
    // reports the overrun instead.
    move_index = GAME_MOVEMENT_TABLE_SIZE;
    plat_headless_reset();
    EXPECT_EQ(Tick_Controls(), 0);
    Game_Tick();
    EXPECT_EQ(last_box(), "Error: Too many demo steps...");
    // The table is local to this test, so the global must not outlive it.
    Player_Movement_Table = nullptr;
}

TEST_F(Play, EnemiesEnterOnFloorAndStayInTheirRegion) {
    Free_Level_Rows();
    write_file("DATA/LEVELS.TXT", crlf({"!A.............", "!..............", "@6500", "*20", "{400", "}8"}));
    Levels_Init();
    skip_intro();
    Std_Srand(7);
    no_life_loss = 1;
    int entered = 0;
    for (int tick = 0; tick < 20000; ++tick) {
        const int before = [] {
            int n = 0;
            for (int16_t e : enemy_pool) n += !object_parked(e);
            return n;
        }();
        for (int16_t b : ball_pool) park_object(b);  // keep balls out of the enemies' way
        // One ball is put back in play far from the enemies, and its hold is renewed in each round
        // so that it does not leave.
        move_object(ball_pool[0], 40, -19.3, 180);
        set_object_user(ball_pool[0], BALL_HOLD, 5);
        Move_Enemies();
        int now = 0;
        for (int16_t e : enemy_pool) {
            if (object_parked(e)) continue;
            ++now;
            // 36 to 204 is the room between the side borders, columns 3 to 16 of 12 units each.
            ASSERT_GE(objects[e].x, 36.0);
            ASSERT_LE(objects[e].x, 204.0);
            ASSERT_LE(objects[e].z, 150.0);
        }
        if (now > before) {
            ++entered;
            // With no ball to destroy an enemy the pool fills without gaps, so the newcomer sits
            // at the index of the old count. It is checked in the tick of its entry, before it can
            // wander, and must not stand on the brick at row 5, column 3.
            const int e = enemy_pool[before];
            const int column = int(objects[e].x) / 12, row = int(objects[e].z) / 12;
            EXPECT_TRUE(column >= 3 && column <= 16 && row >= 5 && row <= 10 && !(row == 5 && column == 3));
        }
    }
    no_life_loss = 0;
    EXPECT_GT(entered, 0);
    int standing = 0;
    for (int16_t e : enemy_pool) standing += !object_parked(e);
    EXPECT_LE(standing, 8);
}

TEST_F(Play, FreezeStopsEnemiesButNotBallHits) {
    skip_intro();
    const int enemy = enemy_pool[0];
    move_object(enemy, 100, -19.3, 100);
    objects[enemy].sprite = 20;
    set_object_sprite(enemy);
    set_object_user(enemy, ENEMY_HEADING, 0);
    set_object_user(enemy, ENEMY_TURN, 9000);
    freeze_timer = 1500;
    // A countdown of 1 would bring the next enemy in at once; the freeze holds that back as well.
    enemy_countdown = 1;
    Move_Enemies();
    EXPECT_EQ(objects[enemy].x, 100.0);
    EXPECT_TRUE(object_parked(enemy_pool[1]));
    const int ball = ball_pool[0];
    // Close enough to touch the enemy. The hit turns both parts of the ball's speed around and
    // gives 50 points, against 250 for a shot.
    move_object(ball, 102, -19.3, 101);
    set_object_user(ball, BALL_VX, 900);
    set_object_user(ball, BALL_VZ, -3000);
    score = 0;
    effects.clear();
    Move_Enemies();
    EXPECT_TRUE(object_parked(enemy));
    EXPECT_EQ(score, 50);
    EXPECT_EQ(object_user(ball, BALL_VX), -900);
    EXPECT_EQ(object_user(ball, BALL_VZ), 3000);
    EXPECT_EQ(count_effect(10), 1);
}

TEST_F(Play, TimersOfBluntBallsAndAcceleration) {
    skip_intro();
    Balls_Set_Blunt();
    int ticks = 0;
    while (blunt_timer >= 0 && ticks < 2000) {
        Game_Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 1000);
    EXPECT_EQ(objects[ball_pool[0]].sprite, 50);
}

TEST_F(Play, CaughtBonusesScoreOnTheMainPaddleOnly) {
    skip_intro();
    const int bonus = bonus_pool[0];
    move_object(bonus, paddle_x, -20, paddle_z - 1);
    objects[bonus].sprite = 89;
    set_object_sprite(bonus);
    score = 0;
    effects.clear();
    Move_Bonuses();
    EXPECT_TRUE(object_parked(bonus));
    // The catch itself is worth 150, and bonus 89 adds 1000 of its own.
    EXPECT_EQ(score, 150 + 1000);
    EXPECT_EQ(count_effect(16), 1);
    bool popped = false;
    for (int16_t e : effect_pool) popped |= !object_parked(e) && objects[e].sprite == 130 && object_user(e, EFFECT_SIZE) == 18;
    EXPECT_TRUE(popped);
}

class LevelFiles : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        write_play_level();
        // The file is one byte with the number of tables, then five tables of 256 x 256 bytes.
        std::string tables(1 + 5 * 65536, '\0');
        tables[0] = 5;
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < 65536; ++i) tables[size_t(1 + k * 65536 + i)] = char(i % 256);
        write_file("data/transp.tab", tables);
        write_file("DATA/LEVELS.TXT", crlf({"!A", "@6500", "%3", "}1"}));
        Levels_Init();
        music_request_observer = [](const char* name) { music.push_back(name); };
        current_level = 1;
        lap_count = 0;
        demo_playback = 0;
        plat_headless_reset();
    }
    void TearDown() override {
        music_request_observer = nullptr;
        Free_Level_Rows();
        free_background();
        // A test may end with no level loaded, as the one with a missing definition does, and then
        // there is no engine or table to free.
        if (level_loaded) {
            free_3d_engine();
            free_transparency_tables();
            free_level();
            level_loaded = 0;
        }
        EngineTest::TearDown();
    }
    static inline std::vector<std::string> music;
};

TEST_F(LevelFiles, AMissingDefinitionLeavesNoLevel) {
    // A failed load must leave the object count alone, and so must a level start that finds no
    // level.
    const int32_t objects_before = object_count;
    EXPECT_EQ(exit_code_of([] { Load_Level_Files("level\\absent.def", "level\\absent.map"); }), -1);
    EXPECT_EQ(last_box(), "Error: Error opening the level file : level\\absent.def");
    EXPECT_EQ(level_loaded, 0);
    EXPECT_EQ(object_count, objects_before);
    EXPECT_EQ(exit_code_of([] { Start_Level(); }), -1);
    EXPECT_EQ(level_loaded, 0);
    EXPECT_EQ(object_count, objects_before);
}

TEST_F(LevelFiles, StartLevelLoadsItsBackgroundAndAsksForItsMusic) {
    music.clear();
    ASSERT_EQ(exit_code_of([] { Load_Level_Files("level.def", "none.map"); }), -1);
    ASSERT_EQ(level_loaded, 1);
    EXPECT_EQ(view_depth, 17);
    EXPECT_EQ(fog_distance, 50);
    ASSERT_EQ(exit_code_of([] { Start_Level(); }), -1);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    ASSERT_TRUE(background_loaded);
    ASSERT_EQ(background.cols, 16);
    ASSERT_EQ(background.rows, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(background.pixels[y * 16 + x], 30 + x + y);
    EXPECT_EQ(paddle_min_x, 48.0f);
    EXPECT_EQ(paddle_max_x, 192.0f);
    EXPECT_EQ(rebuild_requested, 1);
    EXPECT_EQ(in_intro, 1);
    struct Case {
        int level, lap;
        const char* name;
    };
    // The tune depends on the level and on the lap: level 9 asks for number 2, and for number 3
    // one lap later. In playback no tune is asked for.
    for (const Case& c : {Case{9, 0, "SND\\2.s3m"}, Case{9, 1, "SND\\3.s3m"}, Case{1, 0, "SND\\1.s3m"}}) {
        music.clear();
        current_level = c.level;
        lap_count = c.lap;
        Start_Level();
        EXPECT_EQ(music, std::vector<std::string>{c.name});
    }
    music.clear();
    demo_playback = 1;
    Start_Level();
    EXPECT_EQ(music, std::vector<std::string>{});
    demo_playback = 0;
}

TEST_F(LevelFiles, TheSceneIsTheBackgroundOrTheBackdropUnderTheWorld) {
    ASSERT_EQ(exit_code_of([] { Load_Level_Files("level.def", "none.map"); }), -1);
    std::vector<uint8_t> frame(320 * 200, 0);
    screen_buffer = frame.data();
    // These are the last row and the last column, not the sizes: 199 and 319 for the 320 x 200
    // buffer.
    set_view_size(199, 319);
    ASSERT_EQ(exit_code_of([] { Start_Level(); }), -1);
    still_time = 0;
    camera_x = 114;
    camera_y = 38;
    camera_z = 248.1;
    Background = 0;
    Draw_Scene();
    EXPECT_EQ(frame[0], 40);
    EXPECT_EQ(frame[319], 40);
    Background = 1;
    Draw_Scene();
    EXPECT_GE(frame[0], 30);  // background 3's colours
    EXPECT_LE(frame[0], 30 + 22);
    screen_buffer = nullptr;
}

TEST_F(Play, ANewGameStartsLevelOneWithThreeLives) {
    // Values a new game must not keep, set first so that each reset shows.
    current_level = 3;
    lap_count = 2;
    score = 500;
    lives = 0;
    game_paused = 1;
    demo_playback = 1;
    menu_open = 1;
    still_time = 5;
    New_Game();
    EXPECT_EQ(current_level, 1);
    EXPECT_EQ(lap_count, 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(lives, 3);
    EXPECT_EQ(game_paused, 0);
    EXPECT_EQ(demo_playback, 0);
    EXPECT_EQ(menu_open, 0);
    EXPECT_EQ(still_time, 0.0f);
    EXPECT_EQ(in_intro, 1);
    EXPECT_EQ(rebuild_requested, 1);
    // One tick is left waiting, so the first frame does not have to wait for the timer.
    EXPECT_EQ(game_ticks.load(), 1u);
    EXPECT_EQ(music, std::vector<std::string>{"SND\\1.s3m"});
    game_ticks = 0;
}

TEST_F(Play, LivesTakeTheDebounceDownOnlyWhileTheMenuIsClosed) {
    key_debounce = 10;
    menu_open = 0;
    Check_Lives_And_Escape(4);
    EXPECT_EQ(key_debounce, 6.0f);
    Check_Lives_And_Escape(8);
    EXPECT_EQ(key_debounce, 0.0f);
    key_debounce = 10;
    menu_open = 1;
    Check_Lives_And_Escape(4);
    EXPECT_EQ(key_debounce, 10.0f);
    menu_open = 0;
    key_debounce = 0;
}

TEST_F(Play, TheLogicPhaseTicksUnlessPausedOverOrStill) {
    rebuild(true);
    Reset_Player_And_Ball();
    struct Case {
        uint8_t paused;
        float over, still;
        float intro_after;
    };
    float expected = 36.0f;
    for (const Case& c : {Case{0, 0, 0, 3}, Case{1, 0, 0, 0}, Case{0, 20, 0, 0}, Case{0, 0, 5, 0}}) {
        game_paused = c.paused;
        game_over_delay = c.over;
        still_time = c.still;
        // Two ticks make three steps. In live play that is three game ticks, so intro_a goes from
        // 36 to 35.4; paused, over or still, it does not move. The arrow's 12 is gone either way,
        // at 4 a step.
        game_ticks = 2;
        keys[GAME_KEY_RIGHT] = 12;
        Run_Logic_Phase();
        // Subtracted one tick at a time to round as the game does; taking 0.6 off at once could
        // differ in the last bit.
        for (int k = 0; k < c.intro_after; ++k) expected -= 0.2f;
        EXPECT_EQ(intro_a, expected);
        EXPECT_EQ(keys[GAME_KEY_RIGHT], 0);  // the decay runs in every step
    }
    game_paused = 0;
    game_over_delay = 0;
    still_time = 0;
}

TEST_F(Play, WithoutBonusKindsNothingDrops) {
    Reset_Player_And_Ball();
    // Kinds are counted from 80 up to the first gap, so without 80 there are none, although 81 to
    // 83 are still defined. The test undoes this before it checks anything.
    sprites[80].defined = 0;
    script({0, 0, 0});
    Spawn_Bonus(5 * world_width + 4);
    sprites[80].defined = 1;
    EXPECT_EQ(last_box(), "Error: You must define at least 1 bonus");
    EXPECT_EQ(rand_index, 0);
    for (int16_t b : bonus_pool) EXPECT_TRUE(object_parked(b));
}

TEST_F(Play, ShotsAndTheKillBonusDestroyEnemies) {
    skip_intro();
    auto place_enemy = [](int k, double x, double z) {
        const int e = enemy_pool[k];
        move_object(e, x, -19.3, z);
        objects[e].sprite = 20;
        set_object_sprite(e);
    };
    place_enemy(0, 100, 120);
    const int shot = shot_pool[0];
    objects[shot].sprite = GAME_SPRITE_SHOT;
    set_object_sprite(shot);
    move_object(shot, 101, -19, 121);
    score = 0;
    effects.clear();
    Move_Shots();
    EXPECT_TRUE(object_parked(shot));
    EXPECT_TRUE(object_parked(enemy_pool[0]));
    EXPECT_EQ(score, 250);
    EXPECT_EQ(count_effect(10), 1);
    // A shot into a brick breaks it and is spent.
    move_object(shot, 3 * 12 + 6, -19, 5 * 12 + 6);
    score = 0;
    Move_Shots();
    EXPECT_TRUE(object_parked(shot));
    EXPECT_EQ(score, 25);
    place_enemy(1, 60, 100);
    place_enemy(2, 150, 100);
    score = 0;
    // Two enemies at 250 each. The countdown to the next one starts again at the level's full
    // interval.
    Apply_Bonus(92);
    EXPECT_EQ(score, 500);
    for (int16_t e : enemy_pool) EXPECT_TRUE(object_parked(e));
    EXPECT_EQ(enemy_countdown, double(game_levels.enemy_frequency[1]));
}

}  // namespace
