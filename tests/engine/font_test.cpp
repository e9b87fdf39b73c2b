// The editor font read from a file, the game font's sprites and screen
// sprites, checked pixel by pixel.
#include "engine/font.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "foundation/mem.h"
#include "support/eng_support.h"
#include "support/render_scene.h"

namespace {

// Frames are cleared to this colour and a pixel still holding it counts as untouched, so a draw
// that is to be measured must use another colour, such as 15 or 90.
constexpr uint8_t kBack = 1;

// A font file whose glyph k, row j is a pattern of k and j in bits 4..0,
// with bits 7..5 set as well so a reader that honours them shows it.
std::string font_file(int bytes = ENG_EDITOR_FONT_BYTES) {
    std::string out;
    // Seven bytes make one glyph, one byte per row. Byte 10 is glyph 1, row 3: 7 + 9 + 1 = 17, or
    // 0x11, stored as 0xF1.
    for (int i = 0; i < bytes; ++i) {
        const int k = i / 7, j = i % 7;
        out.push_back(static_cast<char>(0xE0 | ((k * 7 + j * 3 + 1) & 0x1F)));
    }
    return out;
}

// The test's own reading of a glyph row: bit 4 is the leftmost column.
bool glyph_bit(const std::string& file, int glyph, int row, int column) {
    return (static_cast<uint8_t>(file[size_t(glyph * 7 + row)]) >> (4 - column)) & 1;
}

// The scene sits in an optional so that it is built after the engine's set-up and destroyed before
// the engine's tear-down; a plain member would exist before the first and after the second.
class Fonts : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene.emplace(20, 24);
        scene->view(320, 200, kBack);
        init_game_font_map();
        init_editor_font_map();
    }
    void TearDown() override {
        // Runs for tests that loaded no font or whose load failed too, so it is also called with
        // editor_font null.
        free_editor_font();
        scene.reset();
        EngineTest::TearDown();
    }
    uint8_t pixel(int x, int y) { return scene->pixel(x, y); }
    int changed() {
        int n = 0;
        for (uint8_t p : scene->frame()) n += p != kBack;
        return n;
    }
    // The bounding box of what a draw changed.
    struct Box {
        // The start values are inverted so that the first pixel found replaces all four. If
        // nothing was drawn, right stays -1, which a test can check before it uses the box.
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        int width() const { return right - left + 1; }
        int height() const { return bottom - top + 1; }
    };
    Box drawn() {
        Box b;
        // The bounds are the engine's own last column and row, so the scan follows a change of
        // view size.
        for (int y = 0; y <= max_y; ++y)
            for (int x = 0; x <= max_x; ++x)
                if (pixel(x, y) != kBack) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    std::optional<RenderScene> scene;
};

TEST_F(Fonts, EditorAndGameMaps) {
    const std::pair<uint8_t, int> editor[] = {{'a', 0},   {'Z', 51},  {'0', 52},  {'.', 62}, {0xA8, 66},
                                              {0x82, 75}, {'/', 82},  {'+', 0},   {'(', 70}, {0xA3, 78},
                                              {'-', 79},  {'%', 81},  {0xAD, 68}, {0xA0, 74}};
    for (auto [c, glyph] : editor) EXPECT_EQ(editor_font_map[c], glyph) << int(c);
    // Both cases of a letter share a sprite: 'A' is 200 and 'q' is 200 + 16 = 216. Digits run from
    // 226 to 235, and '~', the blank and 0xE9 fall to 236.
    const std::pair<uint8_t, int> game[] = {{'q', 216},  {'Q', 216},  {'9', 235},  {'-', 237}, {0xFF, 238},
                                            {'!', 239},  {'*', 248},  {'\\', 249}, {'/', 258}, {0xC7, 259},
                                            {0xC1, 265}, {'~', 236},  {' ', 236},  {'@', 247}, {'"', 256},
                                            {0xDA, 264}, {0xE9, 236}, {'A', 200},  {'0', 226}};
    for (auto [c, sprite] : game) EXPECT_EQ(game_font_map[c], sprite) << int(c);
}

TEST_F(Fonts, LoadedGlyphsDrawExactlyTheirBits) {
    const std::string file = font_file();
    write_file("font.dat", file + "tail that is never read");
    const int32_t before = kq_mem_get_allocated();
    load_editor_font("font.dat");
    EXPECT_STREQ(kq_mem_get_name(editor_font), "mem font 2 in load editor font");
    // At least the buffer's size must have been added; the allocator may add more of its own.
    EXPECT_GT(kq_mem_get_allocated() - before, ENG_EDITOR_FONT_BUFFER - 1);
    for (int c = 0; c < 256; ++c) {
        if (c == ' ') continue;
        scene->clear(kBack);
        editor_draw_char(static_cast<uint8_t>(c), 40, 30, 15, ENG_TARGET_SCREEN);
        const int glyph = editor_font_map[c];
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= 40 && x < 45 && y >= 30 && y < 37;
                // The whole view is compared, so a stray pixel outside the 5 by 7 cell fails too.
                // Testing inside first keeps glyph_bit from getting a row or column out of range.
                const bool set = inside && glyph_bit(file, glyph, y - 30, x - 40);
                ASSERT_EQ(pixel(x, y), set ? 15 : kBack) << c << " at " << x << "," << y;
            }
    }
}

TEST_F(Fonts, EditorCharactersThatDoNotFitAreDropped) {
    // 0x1F sets all five columns, so a whole glyph changes 5 * 7 = 35 pixels; a clipped one would
    // give a count between 0 and 35.
    write_file("font.dat", std::string(ENG_EDITOR_FONT_BYTES, '\x1F'));
    load_editor_font("font.dat");
    struct Case {
        int column, row;
        bool drawn;
    };
    // With max_x at 319, column 314 covers 314..318 and is drawn, while 315 would reach 319 and is
    // dropped. Rows follow the same rule with a height of 7.
    const Case cases[] = {{max_x - 5, 0, true}, {max_x - 4, 0, false}, {0, max_y - 7, true},
                          {0, max_y - 6, false}, {-1, 0, false},        {0, -1, false}};
    for (const Case& c : cases) {
        scene->clear(kBack);
        editor_draw_char('a', c.column, c.row, 15, ENG_TARGET_SCREEN);
        EXPECT_EQ(changed(), c.drawn ? 35 : 0) << c.column << "," << c.row;
    }
    scene->clear(kBack);
    editor_draw_char('a', 10, 10, 15, 0);  // no other target exists
    EXPECT_EQ(changed(), 0);
    // "a b": glyph 0 at 10, nothing at 16, glyph 1 at 22.
    std::string file(ENG_EDITOR_FONT_BYTES, '\0');
    file[0] = '\x10';   // glyph 0: its left column
    file[7] = '\x01';   // glyph 1: its right column
    file[14] = '\xE0';  // glyph 2: only bits 7..5
    write_file("font2.dat", file);
    load_editor_font("font2.dat");
    scene->clear(kBack);
    // Characters advance by 6 pixels, so b starts at 22 and its right column is 22 + 4 = 26. The c
    // at 28 has no bits in 4..0 and adds nothing.
    editor_draw_string("a bc", 10, 50, 15, ENG_TARGET_SCREEN);
    EXPECT_EQ(pixel(10, 50), 15);
    EXPECT_EQ(pixel(26, 50), 15);
    EXPECT_EQ(changed(), 2);
}

TEST_F(Fonts, MissingShortOrUnallocatableFontIsFatal) {
    EXPECT_EQ(exit_code_of([] { load_editor_font("data\\font.dat"); }), 0);
    EXPECT_EQ(last_box(), "Error: Cant open the file : data\\font.dat");
    // Too few bytes give the same message as a missing file, and the font pointer must be null
    // afterwards.
    write_file("data/font.dat", font_file(1000));
    EXPECT_EQ(exit_code_of([] { load_editor_font("data\\font.dat"); }), 0);
    EXPECT_EQ(last_box(), "Error: Cant open the file : data\\font.dat");
    EXPECT_EQ(editor_font, nullptr);
}

TEST_F(Fonts, ScreenSpritePlacementAtBothSizes) {
    const int16_t picture = scene->picture(4, 4, 90);
    const int16_t s = scene->sprite(picture, 30, 30, 0, 7);
    struct Case {
        int width, height, w, h;
    };
    for (const Case& c : {Case{320, 200, 15, 16}, Case{640, 480, 31, 39}}) {
        scene->view(c.width, c.height, kBack);
        draw_sprite_at_screen(s, 0, 0, 0, 15, 0, 10, 8, 0, 0);
        const Box b = drawn();
        EXPECT_EQ(b.left, 1) << c.width;
        EXPECT_EQ(b.top, 1) << c.width;
        EXPECT_EQ(b.width(), c.w) << c.width;
        EXPECT_EQ(b.height(), c.h) << c.width;
        // The call's sizes replace the sprite's; the sprite's own are back
        // for the next call.
        EXPECT_EQ(objects[ENG_SCRATCH_OBJECT].width, 8);
    }
    // A sprite far right on a wide view is drawn whole.
    scene->view(1920, 1080, kBack);
    draw_sprite_at_screen(s, 150, 10, 0, 15, 0, 10, 8, 0, 0);
    const Box wide = drawn();
    // The width 8 is scaled by focal_x / 100 and truncated; a sprite cut at the right edge would
    // come out narrower.
    EXPECT_EQ(wide.width(), static_cast<int>(8 * focal_x / 100.0));
    EXPECT_GT(wide.left, 1500);
}

TEST_F(Fonts, ScreenSpriteShadingAndBlending) {
    const int16_t s = scene->sprite(scene->picture(2, 2, 90), 30, 30, 0, 7);
    shade_objects = 1;
    struct Case {
        int light, brightness;
        uint8_t transparency;
        uint8_t expect;
    };
    // The shade table's row is light * 16 + brightness: 7 and 15 give 127, 3 and 3 give 51, the
    // clamped pair 255. Light 0 leaves colour 90 as it is. Transparency 2 picks table 1, indexed
    // by sprite colour, then background, with no shading.
    const Case cases[] = {
        {7, 15, 0, scene->table(ENG_SHADE_TABLE)[127 * 256 + 90]},
        {20, 30, 0, scene->table(ENG_SHADE_TABLE)[255 * 256 + 90]},  // clamped to (15, 15)
        {0, 15, 0, 90},
        {7, 15, 2, scene->table(1)[90 * 256 + kBack]},
        {3, 3, 9, scene->table(ENG_SHADE_TABLE)[51 * 256 + 90]},  // no table 8: opaque, so shaded
    };
    for (const Case& c : cases) {
        scene->clear(kBack);
        draw_sprite_at_screen(s, 10, 10, c.light, c.brightness, c.transparency, 10, 8, 0, 0);
        const Box b = drawn();
        // Stops if nothing was drawn, since left and top would then be 1 << 30, which is no valid
        // position.
        ASSERT_GE(b.right, 0);
        EXPECT_EQ(pixel(b.left, b.top), c.expect) << c.light << "," << c.brightness << "," << int(c.transparency);
    }
}

TEST_F(Fonts, FontStringsAdvanceOverBlanks) {
    scene->sprite(scene->picture(3, 3, 100), 30, 30, 0, 200);
    scene->sprite(scene->picture(3, 3, 101), 30, 30, 0, 201);
    // The blank draws nothing (sprite 236 is not even defined) but advances.
    draw_font_string("A B", 10, 10, 0, 15, 0, 10, 8, 0, 0, 8);
    const std::vector<uint8_t> text = scene->frame();
    scene->clear(kBack);
    draw_sprite_at_screen(200, 10, 10, 0, 15, 0, 10, 8, 0, 0);
    // The pitch is 8, so the blank takes 18 and B lands at 10 + 2 * 8 = 26.
    draw_sprite_at_screen(201, 26, 10, 0, 15, 0, 10, 8, 0, 0);
    EXPECT_EQ(text, scene->frame());
    // Two empty frames would be equal as well.
    EXPECT_GT(changed(), 0);
    // A character without a sprite of its own shows 236; undefined, it is fatal.
    EXPECT_EQ(exit_code_of([] { draw_font_char('~', 0, 0, 0, 15, 0, 10, 8, 0, 0); }), 0);
    EXPECT_EQ(last_box(), "Error: Sprite is NOT defined!!! -> 236");
}

}  // namespace
