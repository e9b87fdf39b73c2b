/*
 * Checks how objects are created, moved between the cell lists, given a sprite and given a private
 * animation. Every test starts from an empty loaded world and calls the engine's functions
 * directly, then compares objects with tiles_obj, which must agree after each move. Limits are
 * tested by filling a table or raising its counter by hand and expecting a fatal end with exit
 * code 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/engine.h"
#include "engine/services.h"
#include "platform/backend/headless/headless.h"
#include "support/eng_support.h"

namespace {

// A 100 x 100 world of cell size 12 with no objects, sprite 0 of width 10,
// sprite 1 of width 30, and an animated sprite bitmap BALLS over two frames.
class Objects : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        level_files::Definition def = small_level();
        def.settings['a'] = 100;
        def.settings['b'] = 100;
        // Five wide and four high, so the bitmap has 4 rows and 5 columns. The uneven size shows
        // up any swap of the two.
        write_picture("gfx/dot.pcx", 5, 4, [](int, int) { return uint8_t(33); });
        def.sprite_bitmaps.push_back({"DOT", "gfx\\dot.pcx", 4});
        def.sprites[0].p[1] = 10;
        level_files::DefSprite wide;
        wide.number = 1;
        wide.bitmap = "DOT";
        // The first three values become height 5, width 30 and transparency 2, and the ones after
        // them go to the object's user values, so user[0] is 9.
        wide.p = {5, 30, 2, 9, 9, 9, 9, 9, 9, 9, 9};
        def.sprites.push_back(wide);
        def.sprite_animations = {{"BALLS", false, {{"BALL", 3}, {"DOT", 7}}}};
        write_level_definition("level.def", def);
        // There is no none.map, so the world starts empty. The reset that follows drops the wait
        // which that load records.
        ASSERT_EQ(exit_code_of([] { ASSERT_EQ(Load_Level("level.def", "none.map", 1), 0); }), -1);
        plat_headless_reset();
    }
    static std::vector<int> columns_of(int n, int row) {
        std::vector<int> out;
        // A row outside the world gives an empty result instead of a read outside tiles_obj.
        if (row < 0 || row >= world_height) return out;
        for (int c = 0; c < world_width; ++c) {
            const ENG_CELL_OBJECTS& list = tiles_obj[size_t(row) * 100 + size_t(c)];
            for (int i = 0; i < list.count; ++i)
                if (list.objects[i] == n) out.push_back(c);
        }
        return out;
    }
    // Searches the whole world, so a listing left behind in some other row is counted as well. The
    // fixed 100 * 100 relies on the size set in SetUp.
    static int listings(int n) {
        int count = 0;
        for (int i = 0; i < 100 * 100; ++i)
            for (int k = 0; k < tiles_obj[i].count; ++k) count += tiles_obj[i].objects[k] == n;
        return count;
    }
};

TEST_F(Objects, PlacementCoversTheCellsOfTheLeftEdgeOnward) {
    const int n = create_object(0, 30, 0, 47);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(objects[n].row, 3);
    // The left edge is 30 - 5 = 25, and 25 / 12 gives column 2. An object of this width takes two
    // cells from there.
    EXPECT_EQ(columns_of(n, 3), (std::vector<int>{2, 3}));
    move_object(n, -3, 0, 47);
    // The left edge is now at -8, but the object starts at column 0 and does not vanish from the
    // lists.
    EXPECT_EQ(objects[n].column, 0);
    EXPECT_EQ(columns_of(n, 3), (std::vector<int>{0, 1}));
    // NaN and infinity can't be converted to an int in C++ without undefined behaviour, so a
    // position has to be checked before it becomes a cell number. Such an object still exists but
    // is listed nowhere, and a later move brings it back.
    for (double far : {9999.0, 1e9, -1e9, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(far);
        move_object(n, far, 0, 47);
        EXPECT_EQ(listings(n), 0);
        move_object(n, 30, 0, far);
        EXPECT_EQ(listings(n), 0);
    }
    move_object(n, 30, 0, 47);
    EXPECT_EQ(listings(n), 2);
}

TEST_F(Objects, AWidthChangedInPlaceLeavesWithTheOldSpan) {
    const int n = create_object(1, 60, 0, 30);  // width 30: span 4 from column 3
    EXPECT_EQ(columns_of(n, 2), (std::vector<int>{3, 4, 5, 6}));
    objects[n].width = 2;
    // The object must leave columns 3 to 6, where it was put with width 30. Removing it by its new
    // width would clear only 4 and 5 and leave stale entries in 3 and 6.
    move_object(n, 60, 0, 30);
    EXPECT_EQ(columns_of(n, 2), (std::vector<int>{4, 5}));
    EXPECT_EQ(listings(n), 2);
}

TEST_F(Objects, ACellListsFifteenObjects) {
    std::vector<int> made;
    for (int i = 0; i < 16; ++i) made.push_back(create_object(0, 30, 0, 47));
    // The sixteenth object is created all the same, but the full cell does not list it.
    EXPECT_EQ(tiles_obj[3 * 100 + 2].count, 15);
    EXPECT_EQ(columns_of(made[15], 3), std::vector<int>{});
    // Removing one keeps the others in order.
    move_object(made[3], 500, 0, 500);
    EXPECT_EQ(tiles_obj[3 * 100 + 2].count, 14);
    // The later entries move down one place, so made[4] takes slot 3. The object left out before
    // is not added now: the count drops to 14.
    EXPECT_EQ(tiles_obj[3 * 100 + 2].objects[3], made[4]);
}

TEST_F(Objects, CreationAppliesTheSpriteAndStopsAt997) {
    const int n = create_object(1, 10, 2, 10);
    const ENG_OBJECT o = objects[n];
    EXPECT_EQ(o.sprite_bitmap, 1);
    EXPECT_EQ(o.height, 5);
    EXPECT_EQ(o.width, 30);
    EXPECT_EQ(o.transparency, 2);
    EXPECT_EQ(o.user[0], 9);
    EXPECT_EQ(o.brightness, 15);
    EXPECT_EQ(o.light, 0);
    while (object_count < 997) create_object(0, 5, 0, 5);
    EXPECT_EQ(exit_code_of([] { create_object(0, 5, 0, 5); }), 0);
    EXPECT_EQ(last_box(), "Error: I cant create more objects\n\n");
    objects[5].sprite = 300;
    EXPECT_EQ(exit_code_of([] { set_object_sprite(5); }), 0);
    EXPECT_EQ(last_box(), "Error: Sprite is NOT defined!!! -> 300");
    // Number 7 has no definition either, and ends with the same message as 300.
    objects[5].sprite = 7;
    EXPECT_EQ(exit_code_of([] { set_object_sprite(5); }), 0);
    EXPECT_EQ(last_box(), "Error: Sprite is NOT defined!!! -> 7");
}

TEST_F(Objects, APrivateAnimationIsMadeOnceAndUndoneBySetSprite) {
    const int n = create_object(0, 30, 0, 47);
    const int sprite_bitmaps = sprite_bitmap_count;
    const int animations = animated_bitmap_count;
    // Plays animation 0 three times, starting at frame 1. That frame lasts 7, which becomes the
    // timer of the copy.
    asign_animation_to_object(n, 0, 3, 1);
    ASSERT_EQ(sprite_bitmap_count, sprite_bitmaps + 1);
    ASSERT_EQ(animated_bitmap_count, animations + 1);
    const ENG_OBJECT_ESTUFF extra = Object_EStuff[n];
    EXPECT_EQ(extra.sprite_bitmap, sprite_bitmaps);
    EXPECT_EQ(extra.animation, animations);
    EXPECT_EQ(extra.loops, 3);
    const ENG_ANIM_BITMAP& copy = animated_bitmap_index[extra.animation];
    EXPECT_EQ(copy.kind, ENG_ANIM_KIND_SPRITE);
    EXPECT_EQ(copy.frame, 1);
    // The two new entries point at each other: the animation names its bitmap in alias, and the
    // bitmap names its animation.
    EXPECT_EQ(copy.alias, extra.sprite_bitmap);
    EXPECT_EQ(copy.timer, 7.0);
    EXPECT_EQ(copy.active, 1);
    EXPECT_EQ(copy.loops, 3);
    EXPECT_EQ(copy.owner, n);
    EXPECT_EQ(copy.frame_count, 2);
    const ENG_SPRITE_BITMAP& own = sprite_bitmap_index[extra.sprite_bitmap];
    EXPECT_EQ(own.rows, 4);
    EXPECT_EQ(own.cols, 5);
    EXPECT_EQ(own.translucency, 4);
    EXPECT_EQ(own.pixels, sprite_bitmap_index[1].pixels);
    // The pixels are shared with bitmap 1, the picture of frame 1, so this entry must not free
    // them.
    EXPECT_EQ(own.owns_pixels, 0);
    EXPECT_EQ(own.animation, extra.animation);
    EXPECT_EQ(objects[n].sprite_bitmap, extra.sprite_bitmap);

    // The object has its own entries by now, so they are used again and both counters stay put.
    // Frame 0 sets the timer to 3.
    asign_animation_to_object(n, 0, -1, 0);
    EXPECT_EQ(sprite_bitmap_count, sprite_bitmaps + 1);
    EXPECT_EQ(animated_bitmap_count, animations + 1);
    EXPECT_EQ(animated_bitmap_index[extra.animation].timer, 3.0);
    set_object_sprite(n);
    EXPECT_EQ(objects[n].sprite_bitmap, 0);

    // Another object on full tables.
    const int m = create_object(0, 30, 0, 47);
    sprite_bitmap_count = ENG_SPRITE_BITMAP_CAPACITY - 1;
    EXPECT_EQ(exit_code_of([m] { asign_animation_to_object(m, 0, 1, 0); }), 0);
    EXPECT_EQ(last_box(), "Error: Too many Sprite Bitmaps! ( asign_animation_to_object )");
    // Put back first, or the full bitmap table would be reported again in place of the animation
    // table.
    sprite_bitmap_count = sprite_bitmaps + 1;
    animated_bitmap_count = ENG_ANIM_BITMAP_CAPACITY - 1;
    EXPECT_EQ(exit_code_of([m] { asign_animation_to_object(m, 0, 1, 0); }), 0);
    EXPECT_EQ(last_box(), "Error: Too many animated Bitmaps! ( asign_animation_to_object )");
    animated_bitmap_count = animations + 1;
}

}  // namespace
