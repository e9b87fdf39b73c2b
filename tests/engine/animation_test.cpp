// World animation on a level loaded from files written by the generator's
// writers: the state after N steps of 0.9, as the game's logic steps them.
#include "engine/animation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/services.h"
#include "platform/backend/headless/headless.h"
#include "support/eng_support.h"

namespace {

constexpr double kStep = 0.9;

class Animation : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        level_files::Definition def = small_level();
        write_plain_picture("gfx/sand.pcx", 32, 32, 45);
        write_plain_picture("gfx/dot.pcx", 5, 4, 33);
        def.floors.push_back({"SAND", "gfx\\sand.pcx"});
        def.sprite_bitmaps.push_back({"DOT", "gfx\\dot.pcx"});
        // The flag chooses ping-pong over an endless loop. FLOW and BOUNCE share the same frames,
        // so the flag alone makes their sequences differ; ONE covers a single frame.
        def.bitmap_animations = {
            {"FLOW", false, {{"GRASS", 5}, {"STONE", 5}, {"SAND", 5}}},
            {"BOUNCE", true, {{"GRASS", 5}, {"STONE", 5}, {"SAND", 5}}},
            {"ONE", true, {{"SAND", 5}}},
        };
        def.sprite_animations = {{"BALLS", false, {{"BALL", 5}, {"DOT", 5}, {"BALL", 5}}}};
        // The three cells sit in rows 1 to 3 of column 1 and differ in their mode: 0 moves both
        // faces, 1 the upper and 2 the lower. Each goes between heights 10 and 40 and waits 2 at
        // either end. The speed of 20 comes to 1.8 in height per step of 0.9.
        def.moving_cells = {
            {1, 1, 2, 10, 4, 0, {{10, 20, 2}, {40, 20, 2}}},
            {2, 1, 2, 10, 4, 1, {{10, 20, 2}, {40, 20, 2}}},
            {3, 1, 2, 10, 4, 2, {{10, 20, 2}, {40, 20, 2}}},
        };
        def.animated_objects = {{0, {{0, 0, 0, 10, 5}, {100, 0, 0, 10, 5}}}};
        write_level_definition("level.def", def);
        write_level_map("level.map", def, plain_map(def, 1));
        ASSERT_EQ(exit_code_of([] { ASSERT_EQ(Load_Level("level.def", "level.map", 1), 0); }), -1);
        plat_headless_reset();
    }
    static ENG_ANIM_BITMAP& animation(const char* alias, uint8_t kind) {
        for (int i = 0; i < animated_bitmap_count; ++i) {
            ENG_ANIM_BITMAP& a = animated_bitmap_index[i];
            // An alias is an index into one of two tables, and the kind says which, so the kind
            // must match as well as the name.
            const char* name = kind == ENG_ANIM_KIND_BITMAP ? bitmap_index[a.alias].name
                                                            : sprite_bitmap_index[a.alias].name;
            if (a.kind == kind && std::strcmp(name, alias) == 0) return a;
        }
        // Not fatal, since the function has to return a reference; entry 0 keeps that reference
        // usable while the test is marked failed.
        ADD_FAILURE() << "no animation " << alias;
        return animated_bitmap_index[0];
    }
    // The frame shown after each of `calls` steps.
    static std::vector<int> frames(ENG_ANIM_BITMAP& a, int calls) {
        std::vector<int> out;
        for (int i = 0; i < calls; ++i) {
            // Steps the whole table, so the other animations advance along with this one.
            animate_bitmaps(kStep);
            out.push_back(a.frame);
        }
        return out;
    }
    // The calls (1-based) at which the frame changed, and the frames then.
    static std::vector<std::pair<int, int>> changes(const std::vector<int>& shown) {
        std::vector<std::pair<int, int>> out;
        // Assumes the animation began at frame 0. Frames 0, 0, 1, 1, 2 give {3, 1} and {5, 2}.
        int last = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] != last) out.push_back({int(i) + 1, shown[i]});
            last = shown[i];
        }
        return out;
    }
    using Changes = std::vector<std::pair<int, int>>;
};

TEST_F(Animation, EndlessFramesAddTheirOverrun) {
    ENG_ANIM_BITMAP& flow = animation("FLOW", ENG_ANIM_KIND_BITMAP);
    animate_bitmaps(kStep * 0);  // a zero step changes nothing
    ASSERT_EQ(flow.frame, 0);
    double t = flow.timer;
    // Subtracted step by step instead of using 6 * kStep, so the rounding matches the engine's.
    for (int i = 0; i < 6; ++i) t = t - kStep;
    const auto first = frames(flow, 6);
    EXPECT_EQ(first.back(), 1);
    EXPECT_EQ(first[4], 0);
    // Six steps take the timer from 5 to -0.4, and the overrun is added to the next frame's time:
    // 5 + 0.4 = 5.4.
    EXPECT_DOUBLE_EQ(flow.timer, 5 - t);  // 5.4
    const auto rest = frames(flow, 94);
    std::vector<int> all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    const Changes got = changes(all);
    // The first change comes at call 6 and the rest every 7 calls, so 6 + 13 * 7 = 97 is the
    // fourteenth. Fourteen changes over three frames end on frame 2.
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[0], std::make_pair(6, 1));
    EXPECT_EQ(got[1], std::make_pair(13, 2));
    EXPECT_EQ(got[2], std::make_pair(20, 0));
    EXPECT_EQ(got[3], std::make_pair(27, 1));
    EXPECT_EQ(got.back().first, 97);
    EXPECT_EQ(flow.frame, 2);
    // The alias carries the frame: its page offset is SAND's.
    EXPECT_EQ(bitmap_index[flow.alias].offset, bitmap_index[flow.frames[2]].offset);
}

TEST_F(Animation, PingPongTurnsAtBothEnds) {
    ENG_ANIM_BITMAP& bounce = animation("BOUNCE", ENG_ANIM_KIND_BITMAP);
    const Changes got = changes(frames(bounce, 41));
    // Frames 2 and 0 are each shown for one turn before the direction reverses; neither is
    // repeated.
    const Changes expect = {{6, 1}, {13, 2}, {20, 1}, {27, 0}, {34, 1}, {41, 2}};
    EXPECT_EQ(got, expect);
    ENG_ANIM_BITMAP& one = animation("ONE", ENG_ANIM_KIND_BITMAP);
    // With one frame there is nowhere to turn, so the index must stay 0 and not step out of the
    // list.
    for (int i = 0; i < 100; ++i) {
        animate_bitmaps(kStep);
        ASSERT_EQ(one.frame, 0) << i;
    }
}

TEST_F(Animation, CountedLoopsRestOnTheLastFrameAndReportToTheOwner) {
    ENG_ANIM_BITMAP& balls = animation("BALLS", ENG_ANIM_KIND_SPRITE);
    // As an object's private animation is set up.
    balls.loops = 2;
    balls.owner = 1;
    // The owner number indexes this array, and the animation's remaining loops are written back
    // here.
    Object_EStuff[1].loops = 2;
    std::vector<int> shown;
    for (int call = 1; call <= 60; ++call) {
        animate_bitmaps(kStep);
        shown.push_back(balls.frame);
        // Call 20 wraps from frame 2 to 0, which uses up the first of the two loops.
        if (call == 20) {
            EXPECT_EQ(Object_EStuff[1].loops, 1);
        }
    }
    EXPECT_EQ(Object_EStuff[1].loops, 0);
    const Changes expect = {{6, 1}, {13, 2}, {20, 0}, {27, 1}, {34, 2}};
    EXPECT_EQ(changes(shown), expect);
    // Index 40 is call 41, where a third round would have begun.
    for (int i = 40; i < 60; ++i) EXPECT_EQ(shown[size_t(i)], 2) << i + 1;
    // The sprite alias shows DOT's picture at frame 1, BALL's at 2.
    EXPECT_EQ(sprite_bitmap_index[balls.alias].pixels, sprite_bitmap_index[balls.frames[2]].pixels);
    EXPECT_EQ(sprite_bitmap_index[balls.alias].cols, 17);
}

struct CellState {
    int call;
    int up, down;
};

TEST_F(Animation, MovingCellModes) {
    const ENG_CELL& zero = world[1 * world_width + 1];
    const ENG_CELL& one = world[2 * world_width + 1];
    const ENG_CELL& two = world[3 * world_width + 1];
    const ENG_MOVING_CELL& m = mov_cell_index[0];
    // Mode 0 waits through call 5 and first moves at call 6: 10 + 1.8 = 11.8 is cut to 11, and the
    // lower face, 6 below, gives 5.8 and so 5. Call 22 would reach 40.6 and is held at 40. After
    // the pause, call 26 gives 38.2, so 38.
    const std::vector<CellState> mode0 = {{1, 10, 4},  {2, 10, 4},  {3, 10, 4},  {5, 10, 4},
                                          {6, 11, 5},  {7, 13, 7},  {21, 38, 32}, {22, 40, 34},
                                          {25, 40, 34}, {26, 38, 32}};
    size_t next = 0;
    for (int call = 1; call <= 26; ++call) {
        update_moving_cells(kStep);
        if (call == 1) {
            EXPECT_EQ(m.position, 10);
            EXPECT_EQ(zero.tile, 1);  // not written yet
        }
        if (call == 2) {
            EXPECT_EQ(m.wait, 2);
            EXPECT_EQ(zero.tile, 2);
        }
        if (call == 5) {
            EXPECT_EQ(m.frame, 1);
        }
        if (call == 4) {
            // Calls 3 and 4 each take a step off the pause, leaving 0.2; call 5 ends it and moves
            // on to frame 1.
            EXPECT_DOUBLE_EQ(m.wait, (2 - kStep) - kStep);
        }
        if (next < mode0.size() && mode0[next].call == call) {
            EXPECT_EQ(zero.up[0], mode0[next].up) << call;
            EXPECT_EQ(zero.up[3], mode0[next].up) << call;
            EXPECT_EQ(zero.down[2], mode0[next].down) << call;
            EXPECT_EQ(one.up[1], mode0[next].up) << call;
            EXPECT_EQ(one.down[1], 4) << call;  // mode 1: the lower face stays
            ++next;
        }
        // Mode 2 from 4: trunc(5.8 - 6) at call 2.
        if (call == 2) {
            EXPECT_EQ(two.down[0], 0);
        }
        if (call == 5) {
            EXPECT_EQ(two.down[0], 4);
        }
        if (call >= 2) {
            EXPECT_EQ(two.up[0], 10);
        }
    }
    // Rows are matched in order, so a row whose call never came up would block the rest; this
    // proves that each one was checked.
    EXPECT_EQ(next, mode0.size());
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Animation, DownAboveUpWarnsOnEveryMovingCall) {
    // Above the upper face at 10, so the thickness comes out negative.
    mov_cell_index[0].down = 20;
    mov_cell_index[1].down = 20;  // mode 1 never looks at the thickness
    // Leaves the mode 2 cell out, so that the warnings counted come from cell 0.
    mov_cell_count = 2;
    int moving = 0;
    for (int call = 1; call <= 12; ++call) {
        // Read before the step, because the step itself may finish the move and start a pause.
        const bool was_moving = mov_cell_index[0].position != ENG_NOT_STARTED && mov_cell_index[0].wait == ENG_NOT_STARTED;
        update_moving_cells(kStep);
        if (was_moving) ++moving;
    }
    const auto boxes = box_texts();
    EXPECT_EQ(int(boxes.size()), moving);
    // Keeps the comparison above from passing with no movement and no warnings.
    EXPECT_GT(moving, 3);
    for (const auto& b : boxes) EXPECT_EQ(b, "Error: The height of a moving cell is wrong!");
}

TEST_F(Animation, MovingCellsOutsideTheWorldAreSkipped) {
    // The first row past the end; the column of -1 below tests the other side.
    mov_cell_index[0].row = static_cast<int16_t>(world_height);
    mov_cell_index[1].column = -1;
    const std::vector<ENG_CELL> before(world, world + world_width * world_height);
    for (int i = 0; i < 30; ++i) update_moving_cells(kStep);
    // Compares rows 0 to 2, where the two displaced cells used to be. The third cell, in row 3, is
    // still valid and goes on moving.
    EXPECT_EQ(std::memcmp(before.data(), world, sizeof(ENG_CELL) * 1 * world_width * 3), 0);
}

TEST_F(Animation, AnimatedObjectTravelsPausesAndReturns) {
    const int n = Ani_Objects_Index[0].object;
    ASSERT_GE(n, 1);
    const ENG_ANIM_OBJECT& a = Ani_Objects_Index[0];
    // A distance of 100 at speed 10 takes 10 time units, which gives a velocity of 10 along x.
    EXPECT_EQ(a.segment_time[0], 10);
    EXPECT_EQ(a.vx[0], 10);
    double x = 0;
    for (int call = 1; call <= 30; ++call) {
        update_animated_objects(kStep);
        // Eleven steps of 9 reach 99, and call 12 would overshoot, so it lands on 100 exactly. The
        // pause of 5 runs over calls 13 to 18, with 0.5 left after call 17. The way back starts at
        // call 19 and ends on 0 at call 30.
        if (call <= 11) x = x + 10 * kStep;
        if (call == 12) x = 100;
        if (call == 19) x = 100 + -10 * kStep;
        if (call > 19 && call < 30) x = x + -10 * kStep;
        if (call == 30) x = 0;
        EXPECT_DOUBLE_EQ(objects[n].x, x) << call;
        if (call == 17) {
            EXPECT_GT(a.wait, 0);
        }
        if (call == 18) {
            EXPECT_EQ(a.wait, 0.0);
        }
    }
    EXPECT_DOUBLE_EQ(objects[n].x, 0.0);
    // The cell lists follow: the object is listed in row 0 from column 0.
    const ENG_CELL_OBJECTS& list = tiles_obj[0];
    EXPECT_NE(std::find(list.objects, list.objects + list.count, n), list.objects + list.count);
}

TEST_F(Animation, EntriesThatNameNoObjectAreSkipped) {
    Ani_Objects_Index[0].object = static_cast<int16_t>(object_count + 1);
    // Twenty steps make 18 time units, enough for a live entry to finish its segment of 10, so an
    // unchanged waypoint and remaining time show the entry was skipped.
    for (int i = 0; i < 20; ++i) update_animated_objects(kStep);
    EXPECT_EQ(Ani_Objects_Index[0].waypoint, 0);
    EXPECT_EQ(Ani_Objects_Index[0].remaining, 10);
}

}  // namespace
