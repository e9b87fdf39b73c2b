/*
 * Checks how the lines of a level definition become the engine's tables, and which message and
 * exit code a bad line gives. A typical test writes small pictures and a definition file, runs
 * Load_Level on it and then reads the global arrays and counters that the load filled. Those
 * globals, and the settings with them, are shared between loads, so a test that loads more than
 * once calls free_level in between. The closing test covers the opposite direction: it builds a
 * definition in memory and checks the text written from it, or that writing is refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "support/eng_support.h"

namespace {

// The value exit_code_of gives when the call returns normally; the fatal ends expected in these
// tests give 0 or 1, so it cannot be confused with them.
constexpr int kNoExit = -1;

class LevelDefinition : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The sizes fit head(): floors of 32 by 32 here and a wall of 32 by 256 below. The sprite
        // pictures s and t differ in width and height, so a mix-up of the two shows in the size
        // tests.
        for (const char* name : {"a", "b", "c", "d"}) write_plain_picture(std::string("gfx/") + name + ".pcx", 32, 32, 20);
        write_plain_picture("gfx/w.pcx", 32, 256, 30);
        write_picture("gfx/s.pcx", 20, 30, [](int x, int y) { return uint8_t(x + y); });
        write_plain_picture("gfx/t.pcx", 40, 50, 90);
    }
    // Loads a definition of these lines (CR LF) with no map: the exit code
    // of a fatal end, or kNoExit with the result in *result.
    int load(const std::vector<std::string>& lines, int* result = nullptr) {
        write_file("t.def", crlf(lines));
        // Stays -1 when the load ends fatally, so *result separates a load that returned 0 from
        // one that never returned.
        int loaded = -1;
        const int code = exit_code_of([&] { loaded = Load_Level("t.def", "none.map", 1); });
        if (result) *result = loaded;
        return code;
    }
    // Floor size, wall width and wall height. They have to come before the first bitmap line,
    // which is fatal without them.
    static std::vector<std::string> head() { return {"@d32", "@e32", "@f256"}; }
    static std::vector<std::string> with_head(std::vector<std::string> lines) {
        std::vector<std::string> all = head();
        all.insert(all.end(), lines.begin(), lines.end());
        return all;
    }
};

// An unopenable definition is reported by the return value 1 alone: there is no message box, no
// exit, and the block count and byte total are as before.
TEST_F(LevelDefinition, AnUnopenableFileGivesOneAndLeavesNothingBehind) {
    const int32_t blocks = int32_t(kq_mem_get_block_count());
    const int32_t bytes = kq_mem_get_allocated();
    EXPECT_EQ(Load_Level("missing.def", "missing.map", 1), 1);
    EXPECT_EQ(int32_t(kq_mem_get_block_count()), blocks);
    EXPECT_EQ(kq_mem_get_allocated(), bytes);
    EXPECT_EQ(tiles, nullptr);
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(LevelDefinition, SettingsReadTheNumberRightAfterTheirLetter) {
    struct Case {
        const char* line;
        int expected;
    };
    // The number may follow the letter directly or after a blank. An equals sign stops the reading
    // and gives 0, and a capital letter is no setting at all, so the preset 100 stays.
    for (const Case& c : {Case{"@a40", 40}, Case{"@a 40", 40}, Case{"@a = 40", 0}, Case{"@A40", 100}}) {
        SCOPED_TRACE(c.line);
        // Set again for each case; settings survive a load, so otherwise the ignored line would
        // show the value left by the case before it.
        world_width = 100;
        int result = -1;
        EXPECT_EQ(load({c.line}, &result), kNoExit);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(world_width, c.expected);
        free_level();
    }
}

// The defaults must be read before the first load, because a load overwrites settings and
// free_level does not put them back.
TEST_F(LevelDefinition, DefaultsHoldBeforeAnyLevelAndSettingsOutliveTheLevel) {
    EXPECT_EQ(world_width, 100);
    EXPECT_EQ(world_height, 100);
    EXPECT_EQ(cell_size, 12);
    EXPECT_EQ(floor_size, 32);
    EXPECT_EQ(wall_width, 32);
    EXPECT_EQ(wall_height, 256);
    EXPECT_EQ(setting_g, 10);
    EXPECT_EQ(setting_h, 10);
    EXPECT_EQ(perspective_distance, 100);
    EXPECT_EQ(background_scale_x, 150);
    EXPECT_EQ(background_scale_y, 150);
    EXPECT_EQ(max_x, 319);
    EXPECT_EQ(max_y, 199);
    EXPECT_EQ(centre_x, 160);
    EXPECT_EQ(centre_y, 100);
    EXPECT_EQ(focal_x, 200);
    EXPECT_EQ(focal_y, 166);
    EXPECT_EQ(view_depth, 15);

    EXPECT_EQ(load({"@a40", "@b30", "@c16", "@g3", "@h4", "@i50"}), kNoExit);
    free_level();
    free_level();  // a second release does nothing
    // Names only @c, so the width 40, height 30 and the other values checked below can only come
    // from the first load.
    EXPECT_EQ(load({"@c16"}), kNoExit);
    EXPECT_EQ(world_width, 40);
    EXPECT_EQ(world_height, 30);
    EXPECT_EQ(setting_g, 3);
    EXPECT_EQ(setting_h, 4);
    EXPECT_EQ(perspective_distance, 50);
}

TEST_F(LevelDefinition, FloorsAndWallsTakeTheirSlotsInTheTexturePage) {
    // The sizes in head() make eight slots of 32 columns in each 256-byte page row. Ten floors and
    // nine walls therefore each spill into a second band.
    std::vector<std::string> lines = head();
    for (int i = 0; i < 10; ++i) {
        const std::string file = "gfx/f" + std::to_string(i) + ".pcx";
        write_plain_picture(file, 32, 32, uint8_t(100 + i));
        lines.push_back("#F" + std::to_string(i) + " = " + file);
    }
    for (int i = 0; i < 9; ++i) {
        const std::string file = "gfx/w" + std::to_string(i) + ".pcx";
        write_plain_picture(file, 32, 256, uint8_t(150 + i));
        lines.push_back("$W" + std::to_string(i) + " = " + file);
    }
    ASSERT_EQ(load(lines), kNoExit);
    ASSERT_EQ(bitmap_count, 19);
    // Floor 9 is the second slot of the second band: 32 rows * 256 + 32 = 8224.
    EXPECT_EQ(bitmap_index[9].offset, 8224);
    // Two floor bands take 64 rows and the first wall band 256, so the ninth wall starts at row
    // 320: 320 * 256 = 81920.
    EXPECT_EQ(bitmap_index[18].offset, 81920);
    // 576 rows, then the zeroed guard: the last byte of both is readable.
    EXPECT_EQ(tile_buffer[8224 + 31 * 256 + 31], 109);
    // Last pixel of the ninth wall, whose picture was filled with 150 + 8 = 158.
    EXPECT_EQ(tile_buffer[81920 + 255 * 256 + 31], 158);
    // The page ends at (64 + 2 * 256) * 256 = 147456. Its last column belongs to an empty slot of
    // the second wall band, hence 0.
    EXPECT_EQ(tile_buffer[147456 - 1], 0);
    for (int i = 0; i < ENG_PAGE_GUARD; ++i) ASSERT_EQ(tile_buffer[147456 + i], 0);
    free_level();

    // With no floor lines one band is still reserved.
    ASSERT_EQ(load(with_head({"$W = gfx/w.pcx"})), kNoExit);
    // The first wall starts below the reserved floor band of 32 rows, not at 0.
    EXPECT_EQ(bitmap_index[0].offset, 32 * 256);
}

TEST_F(LevelDefinition, BitmapMarksAndTheirZeroes) {
    // A single zero pixel, far down in the picture, is enough to set has_zero.
    write_picture("gfx/z.pcx", 32, 256, [](int x, int y) { return uint8_t(x == 5 && y == 200 ? 0 : 7); });
    // After the file name, % with a digit sets the translucency and # the bottom alignment, in
    // either order. Names are stored in upper case, so the bitmap a is found as A.
    ASSERT_EQ(load(with_head({"#a = gfx/a.pcx%3", "$Z = gfx/z.pcx#%2", "$Y = gfx/w.pcx%1#"})), kNoExit);
    ASSERT_EQ(bitmap_count, 3);
    EXPECT_STREQ(bitmap_index[0].name, "A");
    EXPECT_EQ(bitmap_index[0].translucency, 3);
    EXPECT_EQ(bitmap_index[0].bottom_aligned, 0);
    EXPECT_EQ(bitmap_index[0].has_zero, 0);
    EXPECT_EQ(bitmap_index[1].translucency, 2);
    EXPECT_EQ(bitmap_index[1].bottom_aligned, 1);
    EXPECT_EQ(bitmap_index[1].has_zero, 1);
    EXPECT_EQ(bitmap_index[2].translucency, 1);
    EXPECT_EQ(bitmap_index[2].bottom_aligned, 1);
    // The names are writable arrays because find_bitmap turns its argument into upper case in
    // place; a string literal would not do.
    char name[] = "null";
    // NULL is a reserved name that means no bitmap and gives -1, while a name that is not defined
    // gives -10. Callers must keep the two apart.
    EXPECT_EQ(find_bitmap(name), -1);
    EXPECT_STREQ(name, "NULL");
    char z[] = "z";
    EXPECT_EQ(find_bitmap(z), 1);
    char absent[] = "absent";
    EXPECT_EQ(find_bitmap(absent), -10);
}

TEST_F(LevelDefinition, ASuperAnimationMakesItsFramesAndOwnsItsAlias) {
    // The frame files carry two digits, exp00 to exp11. Each is filled with its number plus one,
    // so the first pixel tells which file a frame came from. The definition names them in capitals
    // and with a backslash.
    for (int k = 0; k < 12; ++k) write_plain_picture("gfx/exp" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".pcx", 8, 6, uint8_t(k + 1));
    ASSERT_EQ(load(with_head({"]EXP = GFX\\EXP, 12, 4"})), kNoExit);
    // Twelve frames and one more entry, the alias, which bears the animation's own name.
    ASSERT_EQ(sprite_bitmap_count, 13);
    for (int k = 0; k < 12; ++k) {
        char expected[8];
        // The frame names are built from the line's name and two digits, so they take up two
        // characters more than the name.
        std::snprintf(expected, sizeof expected, "EXP%02d", k);
        EXPECT_STREQ(sprite_bitmap_index[k].name, expected);
        EXPECT_EQ(sprite_bitmap_index[k].pixels[0], k + 1);
        EXPECT_EQ(sprite_bitmap_index[k].animation, -1);
        EXPECT_EQ(sprite_bitmap_index[k].owns_pixels, 1);
    }
    ASSERT_EQ(animated_bitmap_count, 1);
    const ENG_ANIM_BITMAP& anim = animated_bitmap_index[0];
    EXPECT_EQ(anim.kind, ENG_ANIM_KIND_SPRITE);
    EXPECT_EQ(anim.frame_count, 12);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(anim.frames[k], k);
        EXPECT_EQ(anim.delays[k], 4);
    }
    // The countdown starts at the delay of the first frame.
    EXPECT_EQ(anim.timer, 4.0);
    EXPECT_EQ(anim.alias, 12);
    EXPECT_STREQ(sprite_bitmap_index[12].name, "EXP");
    // The alias points at the pixels of frame 0 and does not own them; if it did, the same block
    // would be released twice.
    EXPECT_EQ(sprite_bitmap_index[12].owns_pixels, 0);
    EXPECT_EQ(sprite_bitmap_index[12].pixels, sprite_bitmap_index[0].pixels);
    char exp[] = "exp";
    // Only the alias leads to the animation. A frame's own name and an unknown name both give -1,
    // so that result does not prove that a bitmap is missing.
    EXPECT_EQ(get_sprite_bitmap_animation(exp), 0);
    char frame[] = "EXP03";
    EXPECT_EQ(get_sprite_bitmap_animation(frame), -1);
    char none[] = "NOPE";
    EXPECT_EQ(get_sprite_bitmap_animation(none), -1);
    // After the reset of the world the animation runs, endless, unowned.
    EXPECT_EQ(anim.active, 1);
    EXPECT_EQ(anim.loops, -1);
    EXPECT_EQ(anim.owner, -1);
}

TEST_F(LevelDefinition, TilesNameTheirFacesInTheLinesOrder) {
    // The six names stand for up, down, x min, z max, x max and z min, in that order. The four
    // different bitmaps, numbered 0 to 3, make a swapped pair visible. Tile 199 is the highest
    // number accepted; 200 is refused in the message test.
    ASSERT_EQ(load(with_head({"#GRASS = gfx/a.pcx", "$WALLA = gfx/w.pcx", "$WALLB = gfx/w.pcx",
                              "$WALLC = gfx/w.pcx", "%5 = GRASS, NULL, WALLA, null!, WALLB!, WALLC",
                              "%199 = grass, grass, walla, walla, walla, walla"})),
              kNoExit);
    const ENG_TILE& t = tiles[5];
    EXPECT_EQ(t.defined, 1);
    EXPECT_EQ(t.face[ENG_FACE_UP], 0);
    EXPECT_EQ(t.face[ENG_FACE_DOWN], -1);
    EXPECT_EQ(t.face[ENG_FACE_X_MIN], 1);
    // The fourth name is null!, so the face has no bitmap, yet its stretch mark is still recorded.
    EXPECT_EQ(t.face[ENG_FACE_Z_MAX], -1);
    EXPECT_EQ(t.face[ENG_FACE_X_MAX], 2);
    EXPECT_EQ(t.face[ENG_FACE_Z_MIN], 3);
    EXPECT_EQ(t.stretch[ENG_STRETCH_X_MIN], 0);
    EXPECT_EQ(t.stretch[ENG_STRETCH_Z_MAX], 1);
    EXPECT_EQ(t.stretch[ENG_STRETCH_X_MAX], 1);
    EXPECT_EQ(t.stretch[ENG_STRETCH_Z_MIN], 0);
    EXPECT_EQ(tiles[199].defined, 1);
    // A tile number that no line mentions stays undefined.
    EXPECT_EQ(tiles[4].defined, 0);
}

TEST_F(LevelDefinition, NegativeSpriteSizesArePercentagesInSinglePrecision) {
    // The first size is the height and the second the width; a negative one is a percentage of the
    // picture's own size. The next number is the transparency, and the last eight fill
    // parameters[0] to [7].
    ASSERT_EQ(load(with_head({"^S = gfx/s.pcx%2", "^T = gfx/t.pcx", "&0 = s, -50, -25, 1, 1, 2, 3, 4, 5, 6, 7, -8",
                              "&298 = T, -100, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0"})),
              kNoExit);
    EXPECT_EQ(sprites[0].sprite_bitmap, 0);
    // Half of 30 comes out just below 15 in single precision and is cut to 14. Whole-number or
    // double arithmetic could give 15, so the order and type of the calculation matter.
    EXPECT_EQ(sprites[0].height, 14);  // 30 rows
    EXPECT_EQ(sprites[0].width, 4);    // 20 columns: 4.99..
    EXPECT_EQ(sprites[0].transparency, 1);
    EXPECT_EQ(sprites[0].parameters[7], -8);
    EXPECT_EQ(sprite_bitmap_index[0].translucency, 2);
    // Even 100 percent loses a row: 50 becomes 49.
    EXPECT_EQ(sprites[298].height, 49);  // 50 rows
    EXPECT_EQ(sprites[298].width, 7);
}

TEST_F(LevelDefinition, MovingCellsAndAnimatedObjects) {
    // After the four leading numbers, each frame is a triple of position, speed and delay. Thirty
    // triples are the most a cell keeps, and this line must load without a message.
    std::string thirty = "*1, 2 = 1, 40, 0, 0";
    for (int i = 0; i < 30; ++i) thirty += ", " + std::to_string(i) + ", 1, 2";
    const std::string thirty_one = thirty + ", 99, 1, 2";
    ASSERT_EQ(load(with_head({"#A = gfx/a.pcx", "%1 = A, A, A, A, A, A", "^S = gfx/s.pcx",
                              "&1 = S, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0",
                              "*3, 4 = 1, 40, 0, 0, 40, 10, 50, 0, 10, 50", thirty,
                              "+1 = 0, 0, 0, 10, 5, 30, 0, 40, 10, 5", "+1 = 7, 8, 9, 3, 2"})),
              kNoExit);
    EXPECT_TRUE(box_texts().empty());
    ASSERT_EQ(mov_cell_count, 2);
    const ENG_MOVING_CELL& m = mov_cell_index[0];
    // The line gives the row first and the column second: *3, 4 is row 3, column 4.
    EXPECT_EQ(m.column, 4);
    EXPECT_EQ(m.row, 3);
    EXPECT_EQ(m.tile, 1);
    EXPECT_EQ(m.up, 40);
    EXPECT_EQ(m.down, 0);
    EXPECT_EQ(m.frame_count, 2);
    EXPECT_EQ(m.positions[1], 0);
    EXPECT_EQ(m.speeds[1], 10);
    EXPECT_EQ(m.delays[1], 50);
    EXPECT_EQ(m.position, -9999.0);
    EXPECT_EQ(m.wait, -9999.0);
    EXPECT_EQ(mov_cell_index[1].frame_count, 30);

    ASSERT_EQ(ani_object_count, 2);
    const ENG_ANIM_OBJECT& a = Ani_Objects_Index[0];
    // Each waypoint is five numbers: x, y, z, speed and delay.
    EXPECT_EQ(a.waypoint_count, 2);
    // From (0, 0, 0) to (30, 0, 40) is 50 units, which takes 5.0 at speed 10.
    EXPECT_EQ(a.segment_time[0], 5.0);
    EXPECT_EQ(a.segment_time[1], 5.0);
    // Velocity is distance over time on each axis: 30 / 5 = 6 and 40 / 5 = 8.
    EXPECT_DOUBLE_EQ(a.vx[0], 6.0);
    EXPECT_DOUBLE_EQ(a.vz[0], 8.0);
    // The path is closed: the last waypoint's segment leads back to the first, so its velocity is
    // the reverse.
    EXPECT_DOUBLE_EQ(a.vx[1], -6.0);
    EXPECT_DOUBLE_EQ(a.vz[1], -8.0);
    EXPECT_EQ(a.vy[0], 0.0);
    EXPECT_EQ(a.remaining, 5.0);
    EXPECT_EQ(a.wait, -9999.0);
    // One waypoint: a segment to itself of time 0 and velocity 0, not NaN.
    const ENG_ANIM_OBJECT& still = Ani_Objects_Index[1];
    EXPECT_EQ(still.segment_time[0], 0.0);
    EXPECT_EQ(still.vx[0], 0.0);
    free_level();

    // The 31st triple is dropped with one warning and the load goes on. Position 29 in the last
    // slot shows that the surplus triple, with position 99, did not overwrite it.
    ASSERT_EQ(load(with_head({"#A = gfx/a.pcx", "%1 = A, A, A, A, A, A", thirty_one})), kNoExit);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Error: You cant have more than 30 frames per moving cell"}));
    EXPECT_EQ(mov_cell_index[0].frame_count, 30);
    EXPECT_EQ(mov_cell_index[0].positions[29], 29);
}

// A definition line (after @d @e @f and a few definitions) and what it gives.
struct MessageCase {
    // Only the lines under test; the loop that runs the cases adds the sizes and the shared
    // definitions around them.
    std::vector<std::string> lines;
    int exit_code;  // kNoExit: a warning, the load goes on
    // Without the "Error: " prefix, which the comparison adds.
    std::string message;
};

TEST_F(LevelDefinition, MessagesForWhatAFileGetsWrong) {
    // Gives the cases something to clash with or refer to: floors A and B, wall W, sprite bitmap
    // S, tile 1 and sprite 1.
    const std::vector<std::string> base = {"#A = gfx/a.pcx", "#B = gfx/b.pcx", "$W = gfx/w.pcx", "^S = gfx/s.pcx",
                                           "%1 = A, A, W, W, W, W", "&1 = S, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0"};
    const std::string long_name(40, 'N');
    // Nearly all fatal cases exit with 0; a picture that cannot be opened exits with 1. The texts
    // are compared letter for letter, with the odd spellings, the leading asterisk and the
    // trailing line break as they are.
    const std::vector<MessageCase> cases = {
        {{"#A = gfx/a.pcx"}, 0, "ERROR FATAL!!!"},  // before @d @e @f: see below
        {{"#NULL = gfx/c.pcx"}, 0, "Bitmap name already exist : NULL"},
        {{"#a = gfx/c.pcx"}, 0, "Bitmap name already exist : A"},
        {{"%200 = A, A, A, A, A, A"}, 0, "Wrong tile number : 200"},
        {{"%0 = A, A, A, A, A, A"}, 0, "Wrong tile number : 0"},
        {{"%1 = A, A, A, A, A, A"}, 0, "Tile number already defined : 1"},
        {{"&299 = S, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0"}, 0, "Wrong sprite number : 299"},
        {{"&1 = S, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0"}, 0, "Sprite number already defined : 1"},
        {{"&2 = S, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0"}, 0, "Very Few parameters in sprite number 2"},
        {{"&2 = Q, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0"}, 0, "Sprite Bitmap name don't exist : Q"},
        {{"%5 = A, B, C"}, 0, "Very Few parameters in tile number 5"},
        {{"%5 = A!, B, W, W, W, W"}, 0, "ERROR: You couldn't use the property '!' for floors - Tile 5"},
        {{"%5 = A, Q, W, W, W, W"}, 0, "Bitmap name don't exist : Q"},
        {{">A = B, 2"}, 0, "Bitmap name already exist : A"},
        {{"<S = S, 2"}, kNoExit, "Sprite Bitmap name already exist : S"},
        {{">X = A, 2, Q, 2"}, 0, "Bitmap doesn't exist Q"},
        {{">X = A, 2, NULL, 2"}, 0, "Bitmap doesn't exist NULL"},
        {{"<X = NULL, 2"}, 0, "Sprite Bitmap doesn't exist NULL"},
        {{">X = A"}, 0, "Delay Parameter missing in animated bitmap X"},
        {{">X ="}, 0, "An animated bitmap should have at least 1 frame! -> X"},
        {{"]X = gfx\\x, 3"}, 0, "Parameters missing in super animated bitmap X"},
        {{"*3, 4 = 9, 10, 0, 0, 1, 1, 1, 2, 2, 2"}, 0, "A tile number used by an animated cell, is NOT defined! ->9"},
        {{"*3, 4 = 1, 10, 0"}, 0, "Parameters missing in moving cell -> z:3 x:4"},
        {{"*3, 4 = 1, 10, 0, 0, 5"}, 0, "Speed parameter missing in moving cell -> 3 x:4"},
        {{"*3, 4 = 1, 10, 0, 0, 5, 1"}, 0, "Delay parameter missing in moving cell -> 3 x:4"},
        {{"*3, 4 = 1, 10, 0, 0, 5, 1, 1"}, 0, "A moving cell should have at least 2 frames! -> 3 x:4"},
        {{"*3, 4 = 1, 0, 10, 0, 5, 1, 1, 6, 1, 1"}, kNoExit,
         "The down face altitude cant be higher than the up face in moving cell: 3 4"},
        {{"+7 = 1, 2, 3, 4, 5"}, 0, "An Sprite number used by an animated objetc, is NOT defined! -> 7"},
        {{"+1 ="}, 0, "An animated objectl should have at least 1 frame! -> 1"},
        {{"+1 = 1"}, 0, "'Y' parameter missing in animated object -> 1"},
        {{"+1 = 1, 2, 3, 4"}, 0, "Delay parameter missing in animated object -> 1"},
        {{"+1 = 1, 2, 3, 0, 4"}, 0, "Speed must be above 0 in animated object -> 1"},
        {{"@j gfx/t.pcx, 90, 120"}, kNoExit, "*Scale for background should be at least 100 -> 90"},
        {{"@j gfx/t.pcx, 120, 90"}, kNoExit, "Scale for background should be at least 100 -> 90"},
        {{"@j gfx/t.pcx"}, 0, "Parameter missing in Background (hor)"},
        {{"@j gfx/t.pcx, 120"}, 0, "Parameter missing in Background (ver)\n"},
        {{"#" + long_name + " = gfx/c.pcx"}, 0, "Name too long : " + long_name},
        {{"^S2 = gfx/" + std::string(100, 'f')}, 0, "Name too long : gfx/" + std::string(100, 'f')},
        {{"#C = gfx/none.pcx"}, 1, "Cant open the file : gfx/none.pcx"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const MessageCase& c = cases[i];
        SCOPED_TRACE(c.lines[0]);
        // Makes the first box belong to this case and not to an earlier one.
        plat_headless_reset();
        // Floor lines go before the walls, which would move otherwise.
        std::vector<std::string> lines;
        // Case 0 gets neither sizes nor shared lines, so that its bitmap line is the first thing
        // in the file.
        if (i > 0) lines = head();
        // With a floor case placed ahead of the shared lines, the duplicate name a is noticed only
        // when the shared #A line is read, and the message therefore names A.
        if (c.lines[0][0] == '#') lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        if (i > 0) lines.insert(lines.end(), base.begin(), base.end());
        if (c.lines[0][0] != '#') lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(load(lines), c.exit_code);
        ASSERT_FALSE(box_texts().empty());
        // Only the first box is compared, since a load that goes on after a warning may show more.
        EXPECT_EQ(box_texts()[0], "Error: " + c.message);
        free_level();
    }
}

TEST_F(LevelDefinition, LimitsTheFileDoesNotCheckAreFatal) {
    std::vector<std::string> cells = {"#A = gfx/a.pcx", "%1 = A, A, A, A, A, A"};
    // All 201 lines name the same cell, which is accepted; it is their number that ends the load.
    for (int i = 0; i < 201; ++i) cells.push_back("*1, 1 = 1, 1, 0, 0, 1, 1, 1, 2, 2, 2");
    EXPECT_EQ(load(with_head(cells)), 0);
    EXPECT_EQ(last_box(), "Error: Too many moving cells!");
    free_level();

    std::vector<std::string> objects_lines = {"^S = gfx/s.pcx", "&1 = S, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0"};
    for (int i = 0; i < 201; ++i) objects_lines.push_back("+1 = 1, 2, 3, 4, 5");
    EXPECT_EQ(load(with_head(objects_lines)), 0);
    EXPECT_EQ(last_box(), "Error: Too many animated objects!");
    free_level();

    struct Case {
        std::vector<std::string> lines;
        std::string message;
    };
    // With @d48 the sixth floor, F, would start at column 5 * 48 = 240 and end at 288, beyond the
    // 256 columns of the page. A ] name of 38 characters becomes 40 with its two frame digits, a
    // length already refused for plain names.
    const std::vector<Case> cases = {
        {{"@d0", "@e32", "@f256", "#A = gfx/a.pcx"}, "Wrong floor or wall size : 0"},
        {{"@d32", "@e300", "@f256", "#A = gfx/a.pcx"}, "Wrong floor or wall size : 300"},
        {{"@d32", "@e32", "@f0", "#A = gfx/a.pcx"}, "Wrong floor or wall size : 0"},
        // A slot past a page row's end, and walls pushed beyond the page.
        {{"@d48", "@e32", "@f256", "#A = gfx/a.pcx", "#B = gfx/a.pcx", "#C = gfx/a.pcx", "#D = gfx/a.pcx",
          "#E = gfx/a.pcx", "#F = gfx/a.pcx"},
         "Bitmap doesn't fit in the texture page : F"},
        {{"@d32", "@e32", "@f256", "$W = gfx/w.pcx", "#X = gfx/a.pcx", "#Y = gfx/a.pcx", "$V = gfx/w.pcx"},
         "Bitmap doesn't fit in the texture page : W"},
        {{"@d32", "@e32", "@f256", "]" + std::string(38, 'E') + " = gfx/e, 2, 2"}, "Name too long : " + std::string(38, 'E')},
        {{"@d32", "@e32", "@f256", "]E = gfx/e, 100, 2"}, "Parameters missing in super animated bitmap E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        plat_headless_reset();
        EXPECT_EQ(load(c.lines), 0);
        EXPECT_EQ(last_box(), "Error: " + c.message);
        free_level();
    }
}

TEST_F(LevelDefinition, FortyFramesAtMostWithOneWarning) {
    std::string line = ">X =";
    // Frame i has delay i + 1, so the delays show which frames were kept. The line ends with a
    // comma, which does no harm.
    for (int i = 0; i < 45; ++i) line += " A, " + std::to_string(i + 1) + ",";
    ASSERT_EQ(load(with_head({"#A = gfx/a.pcx", line})), kNoExit);
    // One box for all five surplus frames, not one for each.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Error: You cant have more than 40 frames in animated bitmap : X"}));
    EXPECT_EQ(animated_bitmap_index[0].frame_count, 40);
    // The last kept frame is the fortieth of the line, with delay 39 + 1 = 40.
    EXPECT_EQ(animated_bitmap_index[0].delays[39], 40);
}

TEST_F(LevelDefinition, AFailingLoadReleasesEverythingOnceTheLevelIsFreed) {
    const int32_t blocks = int32_t(kq_mem_get_block_count());
    // The tile line fails on Q after both pictures have been loaded, so free_level has to cope
    // with a level that is only partly built.
    EXPECT_EQ(load(with_head({"#A = gfx/a.pcx", "^S = gfx/s.pcx", "%1 = A, Q, A, A, A, A"})), 0);
    free_level();
    EXPECT_EQ(int32_t(kq_mem_get_block_count()), blocks);
}

// ---- the writer ----

TEST(DefinitionWriter, RefusesWhatTheGameWouldWarnAboutOrRefuse) {
    using level_files::Definition;
    // A small definition that the writer accepts. Each breach below changes one thing in it, so a
    // refusal can be put down to that change.
    auto valid = [] {
        Definition d;
        d.settings = {{'d', 32}, {'e', 32}, {'f', 256}};
        d.floors = {{"A", "gfx\\a.pcx"}};
        d.sprite_bitmaps = {{"S", "gfx\\s.pcx"}};
        level_files::DefTile t;
        t.number = 1;
        t.faces = {"A", "NULL", "A", "A", "A", "A"};
        d.tiles = {t};
        level_files::DefSprite s;
        s.number = 0;
        s.bitmap = "S";
        d.sprites = {s};
        return d;
    };
    std::string text;
    // An empty string means success; any other result is the reason for the refusal.
    ASSERT_EQ(level_files::write_definition(valid(), &text), "");
    // Fixes the order of the sections, the CR LF line ends and the upper bound of detail: the
    // sprite's unset numbers are written out as eleven zeroes, since the loader refuses a line
    // with fewer.
    EXPECT_EQ(text, "@d32\r\n@e32\r\n@f256\r\n#A = gfx\\a.pcx\r\n^S = gfx\\s.pcx\r\n%1 = A, NULL, A, A, A, A\r\n"
                    "&0 = S, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n");
    struct Breach {
        const char* label;
        std::function<void(Definition&)> change;
    };
    // The limits match those the loader tests show: a name of 40, a ] name of 38, a file name of
    // 100, tile 200, sprite 299, 41 frames and 31 triples are each the first value refused.
    const std::vector<Breach> breaches = {
        {"lower-case name", [](Definition& d) { d.floors[0].name = "a"; }},
        {"NULL as a name", [](Definition& d) { d.floors.push_back({"NULL", "x.pcx"}); }},
        {"duplicate name", [](Definition& d) { d.walls.push_back({"A", "x.pcx"}); }},
        {"name of 40", [](Definition& d) { d.floors[0].name = std::string(40, 'A'); }},
        {"] name of 38", [](Definition& d) { d.super_animations.push_back({std::string(38, 'E'), false, "gfx\\e", 2, 2}); }},
        {"file name of 100", [](Definition& d) { d.floors[0].file = std::string(100, 'f'); }},
        {"no @f", [](Definition& d) { d.settings.erase('f'); }},
        {"scale below 100", [](Definition& d) { d.background = level_files::DefBackground{"gfx\\b.pcx", 99, 150}; }},
        {"unknown face", [](Definition& d) { d.tiles[0].faces[2] = "Q"; }},
        {"tile 200", [](Definition& d) { d.tiles[0].number = 200; }},
        {"sprite 299", [](Definition& d) { d.sprites[0].number = 299; }},
        {"41 frames", [](Definition& d) {
             d.sprite_animations.push_back({"X", false, std::vector<std::pair<std::string, int>>(41, {"S", 1})});
         }},
        {"down above up", [](Definition& d) { d.moving_cells.push_back({0, 0, 1, 0, 5, 0, {{1, 1, 1}, {2, 2, 2}}}); }},
        {"31 triples", [](Definition& d) {
             d.moving_cells.push_back({0, 0, 1, 5, 0, 0, std::vector<std::array<int, 3>>(31, {1, 1, 1})});
         }},
        {"speed 0", [](Definition& d) { d.animated_objects.push_back({0, {{1, 1, 1, 0, 1}}}); }},
    };
    for (const Breach& b : breaches) {
        SCOPED_TRACE(b.label);
        // Built anew for every breach, so that changes do not add up.
        Definition d = valid();
        b.change(d);
        EXPECT_NE(level_files::write_definition(d, &text), "");
    }
}

}  // namespace
