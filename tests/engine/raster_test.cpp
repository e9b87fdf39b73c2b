// The pixel drawers on small targets framed by guard bytes, with textures
// whose colour tells the texel and tables whose entries are hashes of table
// and operands, so each written pixel reads off what was fetched.
#include "engine/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"
#include "support/render_scene.h"

namespace {

// Fills the memory on both sides of the target; a write just outside the view replaces it and is
// noticed by guards_intact.
constexpr uint8_t kGuard = 0xA5;
// At the default width of 64 this is 64 rows on each side, so a drawer that strays by several rows
// still lands in the guard and not in foreign memory.
constexpr size_t kGuardBytes = 4096;
constexpr uint8_t kBack = 3;  // what the target holds before a draw


// Column-coded, row-coded and both-coded textures in a 256-wide page.
enum TextureKind { BY_COLUMN, BY_ROW, BY_BOTH };
// Texel (u, v) sits at v * 256 + u. BY_BOTH puts v in the high four bits and u in the low four, so
// one pixel gives both coordinates, but only modulo 16: texel (5, 3) is 53, and so is (21, 3).
std::vector<uint8_t> make_texture(TextureKind kind) {
    std::vector<uint8_t> page(256 * 256);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            page[v * 256 + u] = static_cast<uint8_t>(kind == BY_COLUMN ? u : kind == BY_ROW ? v : (v & 15) * 16 + (u & 15));
    return page;
}

// Fixture that points the engine's globals at memory it owns. The usual course of a test is
// set_picture or make_texture, then set_object or a wall, a draw, and then at() and changed() to
// read the result. Calling set_target again gives a fresh background within the same test.
class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int t = 0; t < 5; ++t) {
            tables_[t].resize(65536);
            for (int a = 0; a < 256; ++a)
                for (int b = 0; b < 256; ++b) tables_[t][a * 256 + b] = RenderScene::table_entry(t, a, b);
            // The engine holds bare pointers into these vectors, so they must not be resized while
            // a test runs.
            transparency_tables[t] = tables_[t].data();
        }
        transparency_table_count = 5;
        // Row 15 holds hashes here and not the identity, so a drawer that looked colours up in it
        // would give wrong values. Tests expecting plain colours with this row thus check that it
        // is recognised by its address.
        unshaded_row = transparency_tables[ENG_SHADE_TABLE] + 15 * 256;
        // Every optional effect starts switched off; a test turns on just the ones it is about.
        shade_cells = shade_objects = translucent_sprites = 0;
        wall_height = 64;
        floor_size = 32;
        objects_.assign(ENG_OBJECT_CAPACITY, ENG_OBJECT{});
        objects = objects_.data();
        pictures_.assign(8, ENG_SPRITE_BITMAP{});
        sprite_bitmap_index = pictures_.data();
        sprite_bitmap_count = 8;
        set_target(64, 48);
    }
    // Checks the guards once more after each test, so a test without an assertion about stray
    // writes still fails on one. The globals are cleared because the vectors behind them die with
    // the fixture.
    void TearDown() override {
        EXPECT_TRUE(guards_intact());
        for (auto& t : transparency_tables) t = nullptr;
        transparency_table_count = 0;
        unshaded_row = nullptr;
        objects = nullptr;
        sprite_bitmap_index = nullptr;
        sprite_bitmap_count = 0;
        screen_buffer = nullptr;
        raster_release();
    }

    void set_target(int width, int height) {
        // Looks at the old block before it is replaced; otherwise a stray write made on it would
        // be lost.
        EXPECT_TRUE(guards_intact());
        // max_x and max_y are the last valid column and row, so the stride of the target is max_x
        // + 1.
        max_x = width - 1;
        max_y = height - 1;
        // The polygon drawer's row table has to match the new height before anything is drawn on
        // it.
        raster_reserve_rows(height);
        // The whole block becomes guard first, then the part between the two guards is filled with
        // kBack.
        block_.assign(kGuardBytes * 2 + static_cast<size_t>(width) * height, kGuard);
        std::fill(block_.begin() + kGuardBytes, block_.end() - kGuardBytes, kBack);
        // Set anew on each call, since assigning a larger block may move the storage.
        screen_buffer = block_.data() + kGuardBytes;
    }
    bool guards_intact() const {
        // True before the first set_target, when there is no block to look at yet.
        if (block_.empty()) return true;
        return std::all_of(block_.begin(), block_.begin() + kGuardBytes, [](uint8_t b) { return b == kGuard; }) &&
               std::all_of(block_.end() - kGuardBytes, block_.end(), [](uint8_t b) { return b == kGuard; });
    }
    // No bounds check: x and y have to lie inside the current target.
    uint8_t& at(int x, int y) { return screen_buffer[y * (max_x + 1) + x]; }
    // Counts pixels that differ from kBack. A pixel drawn in colour 3 is not counted, so tests
    // that rely on an exact number use colours other than that.
    int changed() const {
        return static_cast<int>(std::count_if(block_.begin() + kGuardBytes, block_.end() - kGuardBytes,
                                              [](uint8_t b) { return b != kBack; }));
    }
    const uint8_t* table(int t) const { return tables_[t].data(); }

    // A picture in slot `index`, pixel (c, r) = f(c, r).
    template <class F>
    void set_picture(int index, int cols, int rows, F f) {
        auto& pixels = picture_pixels_[index];
        // Sized to exactly cols * rows, without padding, so reading one texel too far leaves the
        // picture's data.
        pixels.resize(static_cast<size_t>(cols) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) pixels[r * cols + c] = static_cast<uint8_t>(f(c, r));
        ENG_SPRITE_BITMAP& p = pictures_[index];
        p.rows = static_cast<int16_t>(rows);
        p.cols = static_cast<int16_t>(cols);
        p.pixels = pixels.data();
    }
    // Object 1, seen at distance 100 with focal factors 100, so one world unit
    // is one pixel; its top-left pixel lands at (left, top).
    void set_object(int picture, int left, int top, int width, int height, uint8_t flip_x = 0,
                    uint8_t flip_y = 0, uint8_t transparency = 0) {
        // Scale is focal 100 over distance 100, with the screen centre at pixel (0, 0), so world
        // and pixel units coincide.
        focal_x = focal_y = 100;
        centre_x = 0;
        centre_y = 0;
        ENG_OBJECT o{};
        o.sprite_bitmap = static_cast<int16_t>(picture);
        o.width = static_cast<int16_t>(width);
        o.height = static_cast<int16_t>(height);
        // An object is placed by the middle of its width and by its bottom, with y pointing up.
        // For left 10, top 10 and size 8 x 4 that gives x = 14 and y = -14.
        o.x = left + width / 2;
        o.y = -(top + height);
        o.z = 0;
        o.flip_x = flip_x;
        o.flip_y = flip_y;
        o.transparency = transparency;
        objects[1] = o;
    }
    // The default limits lie far outside every target used here, so only the screen edges cut the
    // sprite.
    void draw_sprite(const uint8_t* shade = nullptr, double left = -5000, double right = 5000) {
        draw_object_sprite(1, 0, 0, 100, left, right, 5000, -5000, shade);
    }

    std::vector<uint8_t> block_;
    std::vector<uint8_t> tables_[5];
    std::vector<ENG_OBJECT> objects_;
    std::vector<ENG_SPRITE_BITMAP> pictures_;
    std::vector<uint8_t> picture_pixels_[8];
};

// ---- sprites ----

TEST_F(RasterTest, SpriteFlippedShowsItsLastColumnFirstEvenOnePixelWide) {
    // Texels count from 1 to 32 along the rows, so a colour names its column and row: the top row
    // is 1 to 8 and the last texel is 32.
    set_picture(0, 8, 4, [](int c, int r) { return 1 + c + 8 * r; });
    set_object(0, 10, 10, 8, 4, 1);
    draw_sprite();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(at(10 + c, 10), 1 + (7 - c)) << c;
    EXPECT_EQ(at(10, 13), 1 + 7 + 24);

    set_target(64, 48);
    // Eight texels shrink to a single column. Flipped, that column must start from the last texel,
    // 8, and not from the first; it covers 4 rows, hence 4 changed pixels.
    set_object(0, 10, 10, 1, 4, 1);
    draw_sprite();
    EXPECT_EQ(at(10, 10), 8);
    EXPECT_EQ(at(11, 10), kBack);
    EXPECT_EQ(changed(), 4);
}

TEST_F(RasterTest, SpriteOutsideItsColumnLimitsDrawsNothing) {
    set_picture(0, 8, 8, [](int, int) { return 9; });
    set_object(0, 10, 10, 8, 8);
    draw_sprite(nullptr, 70, 5000);  // left limit beyond the right edge
    draw_sprite(nullptr, -5000, -3);
    draw_sprite(nullptr, 30, 5000);  // window right of the sprite
    EXPECT_EQ(changed(), 0);
    // Both limits are inclusive, so 12 to 14 leaves 3 columns over 8 rows, 24 pixels.
    draw_sprite(nullptr, 12, 14);  // cut to columns 12..14
    EXPECT_EQ(changed(), 3 * 8);
    EXPECT_EQ(at(12, 10), 9);
    EXPECT_EQ(at(11, 10), kBack);
    EXPECT_EQ(at(15, 10), kBack);
}

TEST_F(RasterTest, SpriteCutAtEveryEdgeStartsTheTextureWhereTheCutReaches) {
    set_picture(0, 100, 100, [](int c, int r) { return 1 + (c + r * 7) % 200; });
    // The picture starts 20 columns left of the screen and 30 rows above it, so pixel (0, 0) must
    // show texel (20, 30): 1 + (20 + 210) % 200 = 31.
    set_object(0, -20, -30, 100, 100);
    draw_sprite();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(at(x, y), 1 + ((x + 20) + (y + 30) * 7) % 200) << x << "," << y;
}

TEST_F(RasterTest, SpritePrecedenceAndColourZero) {
    // Texel 0 in the middle column; the right one ends at the clip edge.
    set_picture(0, 3, 1, [](int c, int) { return c == 1 ? 0 : 10 + c; });
    const uint8_t* row7 = table(ENG_SHADE_TABLE) + 7 * 256;
    struct Case {
        const char* name;
        uint8_t transparency, shade, edges;
        const uint8_t* shade_row;
        int expect_left, expect_right;  // what columns 0 and 2 become over kBack
    };
    // The order is transparency, then shading, then blended edges, then plain. Transparency n
    // looks up table n - 1 at texel * 256 + background; an n above the table count falls through
    // to plain. Shading needs both the switch and a row other than the unshaded one, and only
    // without it do edges get blended.
    const Case cases[] = {
        {"plain", 0, 0, 0, nullptr, 10, 12},
        {"transparency 2 wins", 2, 1, 1, row7, table(1)[10 * 256 + kBack], table(1)[12 * 256 + kBack]},
        {"transparency 5", 5, 0, 0, nullptr, table(4)[10 * 256 + kBack], table(4)[12 * 256 + kBack]},
        {"transparency 9 of 5 draws plain", 9, 0, 0, nullptr, 10, 12},
        {"shading wins over edges", 0, 1, 1, row7, row7[10], row7[12]},
        {"shade switch off", 0, 0, 0, row7, 10, 12},
        {"unshaded row", 0, 1, 0, unshaded_row, 10, 12},
        {"edges on the unshaded row", 0, 1, 1, unshaded_row, table(1)[10 * 256 + kBack], table(1)[12 * 256 + kBack]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_target(64, 48);
        shade_objects = c.shade;
        translucent_sprites = c.edges;
        // The three columns land on 61 to 63, the last ones of the target. Texel 0 at column 62 is
        // a hole, which is why only two pixels change.
        set_object(0, 61, 0, 3, 1, 0, 0, c.transparency);
        draw_sprite(c.shade_row);
        EXPECT_EQ(at(61, 0), c.expect_left);
        EXPECT_EQ(at(62, 0), kBack);
        EXPECT_EQ(at(63, 0), c.expect_right);
        EXPECT_EQ(changed(), 2);
    }
}

TEST_F(RasterTest, EdgeBlendingOfRuns) {
    translucent_sprites = 1;
    // Row: 0 A 0 B C D 0, over a background with a colour per column.
    const uint8_t row[] = {0, 20, 0, 30, 31, 32, 0};
    set_picture(0, 7, 1, [&](int c, int) { return row[c]; });
    // Every column gets its own background colour, so a blended result reveals which column
    // supplied the second operand.
    for (int x = 0; x < 64; ++x) at(x, 5) = static_cast<uint8_t>(100 + x);
    set_object(0, 10, 5, 7, 1);
    draw_sprite();
    const uint8_t* t1 = table(1);
    // A one-texel run is blended with what is under it, then replaced by its
    // blend with the pixel under the next (transparent) texel.
    EXPECT_EQ(at(11, 5), t1[20 * 256 + 112]);
    EXPECT_EQ(at(12, 5), 112);
    // A longer run: blended start, plain middle, blended end.
    EXPECT_EQ(at(13, 5), t1[30 * 256 + 113]);
    EXPECT_EQ(at(14, 5), 31);
    EXPECT_EQ(at(15, 5), t1[32 * 256 + 116]);
    EXPECT_EQ(at(16, 5), 116);
    EXPECT_EQ(at(10, 5), 110);
}

TEST_F(RasterTest, SpriteFetchesStayInsideThinPicturesAtAnyScale) {
    // Exactly sized pictures, so a fetch outside one is an ASan report.
    const int shapes[][2] = {{1, 1}, {1, 7}, {7, 1}};
    for (auto& shape : shapes) {
        set_picture(0, shape[0], shape[1], [](int c, int r) { return 1 + c + r * 7; });
        // From shrinking seven texels to one pixel up to stretching one texel over 2000, most of
        // it off screen.
        for (int size : {1, 2, 3, 50, 655, 700, 2000}) {
            // Bit 0 flips left to right, bit 1 top to bottom, so the four values cover every
            // combination.
            for (int flip = 0; flip < 4; ++flip) {
                set_target(64, 48);
                set_object(0, 0, 0, size, size, flip & 1, flip >> 1);
                draw_sprite();
                // Flipped, the first drawn pixel is the last column and row.
                const int c = (flip & 1) ? shape[0] - 1 : 0, r = (flip >> 1) ? shape[1] - 1 : 0;
                ASSERT_EQ(at(0, 0), 1 + c + r * 7) << shape[0] << "x" << shape[1] << " size " << size << " flip " << flip;
            }
        }
    }
}

// ---- walls ----

ENG_WALL flat_wall(const uint8_t* texture, int column0, int column1, int top, int bottom, int bitmap_height) {
    // A wall with equal ends, its texture advancing one texel per column in 16.16. bitmap_height
    // is the number of screen rows that wall_height texture rows are spread over, so 64 against
    // the fixture's wall_height of 64 means one texel per row.
    ENG_WALL w{};
    w.top[0] = w.top[1] = top;
    w.bottom[0] = w.bottom[1] = bottom;
    w.column[0] = column0;
    w.column[1] = column1;
    w.distance[0] = w.distance[1] = 10;
    w.texture_column[0] = 0;
    // Computed in 64 bits and capped, because the widest wall in these tests spans more than 2^31
    // columns.
    w.texture_column[1] = static_cast<int32_t>(std::min<int64_t>((int64_t{column1} - column0 + 1) * 65536, INT32_MAX));
    w.bitmap_height_left = w.bitmap_height_right = bitmap_height;
    w.texture = texture;
    return w;
}

TEST_F(RasterTest, WallColumnAboveTheTopStartsItsTextureThatManyStepsDown) {
    const auto rows = make_texture(BY_ROW);
    // Row 0 is the eleventh row of the wall and shows texel row 10. The column ends at bottom + 1,
    // so row 31 is drawn and row 32 is not.
    draw_wall_columns(flat_wall(rows.data(), 5, 8, -10, 30, 64));  // one texel per row
    for (int y = 0; y <= 31; ++y) EXPECT_EQ(at(5, y), y + 10) << y;
    EXPECT_EQ(at(5, 32), kBack);
    // Ends given right to left draw the same wall.
    const auto first = block_;
    set_target(64, 48);
    ENG_WALL w = flat_wall(rows.data(), 5, 8, -10, 30, 64);
    // Only columns and texture columns need swapping; the remaining values are equal at both ends.
    std::swap(w.column[0], w.column[1]);
    std::swap(w.texture_column[0], w.texture_column[1]);
    draw_wall_columns(w);
    EXPECT_EQ(block_, first);
}

TEST_F(RasterTest, BottomMarkedWallShowsTheLastBitmapRowAtEveryColumnsLowestPixel) {
    const auto rows = make_texture(BY_ROW);
    for (int bitmap_height : {8, 64, 200}) {
        set_target(64, 48);
        ENG_WALL w = flat_wall(rows.data(), 0, 63, 40, 2, bitmap_height);
        // The upper edge climbs from 40 to -20, so columns run from 7 rows tall to cut off by the
        // screen top. With bottom at 45 the lowest pixel is row 46 in each, and it must show
        // texture row 63 whatever the bitmap height.
        w.top[0] = 40;   // a sloped upper edge: columns of every height
        w.top[1] = -20;
        w.bottom[0] = w.bottom[1] = 45;
        w.bottom_aligned = 1;
        draw_wall_columns(w);
        for (int x = 0; x < 64; ++x) ASSERT_EQ(at(x, 46), wall_height - 1) << x << " " << bitmap_height;
    }
}

TEST_F(RasterTest, BottomMarkedWallTallerThanItsBitmapWrapsWithoutASeam) {
    wall_height = 256;
    const auto rows = make_texture(BY_ROW);
    set_target(64, 200);
    // 256 texture rows over 40 screen rows: a column of 191 rows is almost
    // five bitmaps tall.
    ENG_WALL w = flat_wall(rows.data(), 3, 3, 8, 197, 40);
    w.bottom_aligned = 1;
    draw_wall_columns(w);
    // 256 texture rows over 40 screen rows are 6.4 rows per pixel, or 419430 in 16.16.
    const int64_t step = (256 * 65536) / 40;
    EXPECT_EQ(at(3, 198), 255);
    for (int y = 198; y >= 8; --y) {
        // Counts back from the end of the texture. At y = 198 the steps cancel and 256 * 65536 -
        // 30000 remains, which is row 255. Further up the value goes negative, and masking with
        // 255 wraps it back into the texture.
        const int64_t v = int64_t{256} * 65536 - (198 - 8) * step - 30000 + (y - 8) * step;
        ASSERT_EQ(at(3, y), (v >> 16) & 255) << y;
        // Going up, rows fall by 6.4 a pixel and wrap from 0 to 255.
        if (y < 198) {
            // Taken modulo 256 so that the wrap from 0 to 255 counts as an ordinary step. A seam
            // would show as a fall other than 6 or 7.
            const int fall = (at(3, y + 1) - at(3, y) + 256) % 256;
            ASSERT_TRUE(fall == 6 || fall == 7) << y;
        }
    }
}

TEST_F(RasterTest, WallPixelRules) {
    // Columns 0, 1, 2 of the texture: texels 0, 40, 41 on every row.
    std::vector<uint8_t> page(256 * 256, 0);
    for (int v = 0; v < 256; ++v) {
        page[v * 256 + 1] = 40;
        page[v * 256 + 2] = 41;
    }
    const uint8_t* row9 = table(ENG_SHADE_TABLE) + 9 * 256;
    struct Case {
        const char* name;
        uint8_t has_zero, translucency, shade;
        int expect[3];
    };
    // has_zero decides whether colour 0 leaves the background or is drawn, and shaded, like any
    // other. Translucency n blends through table n - 1 and ignores the shade row; above the table
    // count the wall is opaque, while has_zero still applies.
    const Case cases[] = {
        {"plain writes colour 0", 0, 0, 0, {0, 40, 41}},
        {"shaded", 0, 0, 1, {row9[0], row9[40], row9[41]}},
        {"has zero keeps the pixel", 1, 0, 1, {kBack, row9[40], row9[41]}},
        {"translucency 3, unshaded", 0, 3, 1,
         {table(2)[0 * 256 + kBack], table(2)[40 * 256 + kBack], table(2)[41 * 256 + kBack]}},
        {"translucency 3 with has zero", 1, 3, 1, {kBack, table(2)[40 * 256 + kBack], table(2)[41 * 256 + kBack]}},
        {"translucency 9 of 5: opaque, has zero kept", 1, 9, 0, {kBack, 40, 41}},
    };
    shade_cells = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_target(64, 48);
        // Texture columns 0, 1 and 2 fall on screen columns 10, 11 and 12, one texel each.
        ENG_WALL w = flat_wall(page.data(), 10, 12, 5, 10, 64);
        w.has_zero = c.has_zero;
        w.translucency = c.translucency;
        w.shade_row = c.shade ? row9 : nullptr;
        draw_wall_columns(w);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(at(10 + i, 7), c.expect[i]) << i;
    }
}

TEST_F(RasterTest, StretchedWallFillsEachColumnWithTheWholeBitmap) {
    const auto rows = make_texture(BY_ROW);
    // The upper edge goes from 0 to 20 and the lower from 40 to 25, so each column has another
    // height. The bitmap height of 3 plays no part in the expected values: a stretched wall fits
    // the texture to the column.
    ENG_WALL w = flat_wall(rows.data(), 0, 30, 0, 0, 3);
    w.top[1] = 20;
    w.bottom[0] = 40;
    w.bottom[1] = 25;
    w.stretch = 1;
    draw_wall_columns(w);
    // The share of the wall crossed per column in 16.16, rounded down to 2184.
    const int64_t k = 65536 / 30;
    for (int x : {0, 10, 20, 29}) {
        const int first = static_cast<int>((20 * k * x) >> 16);
        const int last = static_cast<int>(((40 * 65536 + (25 - 40) * k * x) >> 16) + 1);
        // Spreads 63 texture rows over the column's pixels. At x = 10 the column runs from 6 to
        // 36, 31 pixels, with a step of 133186, so the last pixel shows row 60 and not 63.
        const int64_t step = (int64_t{63} * 65536) / (last - first + 1);
        if (first > 0) {
            EXPECT_EQ(at(x, first - 1), kBack) << x;
        }
        EXPECT_EQ(at(x, first), 0) << x;
        EXPECT_EQ(at(x, last), ((last - first) * step) >> 16) << x;
        EXPECT_GE(at(x, last), 63 - 63 / (last - first + 1) - 1) << x;
        EXPECT_EQ(at(x, last + 1), kBack) << x;
    }
}

TEST_F(RasterTest, PerspectiveWallFollowsTheWorldNotTheScreen) {
    // A wall from distance 10 at column 0 to distance 40 at column 40, its
    // texture running 0..32 texels along it: the world point halfway along
    // lies at 1/d halfway between the ends, not at the middle column.
    const auto columns = make_texture(BY_COLUMN);
    // Worked at x = 20: t = 0.5 gives d = 1 / (0.05 + 0.0125) = 16 and f = 0.2, so the texel is
    // near 6.4, where the affine wall below shows about 16.
    ENG_WALL w = flat_wall(columns.data(), 0, 40, 5, 40, 64);
    w.distance[0] = 10;
    w.distance[1] = 40;
    w.texture_column[0] = 0;
    w.texture_column[1] = 32 * 65536;
    w.perspective = 1;
    draw_wall_columns(w);
    for (int x = 0; x <= 40; x += 4) {
        // Screen position t along the wall; world fraction f with
        // 1/d = (1 - t)/10 + t/40 and d = 10 + 30 f.
        const double t = x / 40.0;
        const double d = 1.0 / ((1 - t) / 10 + t / 40);
        const double f = (d - 10) / 30;
        EXPECT_NEAR(at(x, 20), 32 * f, 1.5) << x;
    }
    // Affine when the flag is clear: linear on the screen.
    set_target(64, 48);
    w.perspective = 0;
    draw_wall_columns(w);
    EXPECT_NEAR(at(20, 20), 16, 1);
}

TEST_F(RasterTest, WallWithItsLowerEdgeAboveItsUpperDrawsNothing) {
    const auto rows = make_texture(BY_ROW);
    // The upper edge is at 30 and the lower at 10, so there is no column to fill. The perspective
    // and stretch paths both have to cope with that, and with a bitmap height of 0.
    ENG_WALL w = flat_wall(rows.data(), 0, 20, 30, 10, 0);  // bitmap height 0 too
    w.perspective = 1;
    w.distance[1] = 20;
    draw_wall_columns(w);
    EXPECT_EQ(changed(), 0);
    w.stretch = 1;
    draw_wall_columns(w);
    EXPECT_EQ(changed(), 0);
}

// ---- spans ----

TEST_F(RasterTest, SpanClippedOnTheLeftStartsAtTheTexelTheClipReaches) {
    const auto columns = make_texture(BY_COLUMN);
    // The arguments are the left edge at both ends, the right edge at both ends, the two rows, the
    // two distances, the two texture rows, the page, the perspective flag and the shade row. Here
    // both ends are row 4, a single span.
    draw_floor_spans(-10, -10, 53, 53, 4, 4, 2560, 2560, 0, 0, columns.data(), 0, nullptr);
    // Columns -10..54 (one beyond the right edge): 65 columns.
    const int64_t step = (32 * 65536 - 75000) / 65;
    for (int x = 0; x <= 54 && x < 64; ++x) ASSERT_EQ(at(x, 4), ((x + 10) * step) >> 16) << x;
    EXPECT_EQ(at(55, 4), kBack);
    EXPECT_EQ(changed(), 55);
}

TEST_F(RasterTest, SpansStepTheirEdgesAndTextureRowsDownTheFace) {
    const auto both = make_texture(BY_BOTH);
    // A trapezoid from row 10 (columns 20..30) to row 30 (columns 10..40),
    // texture rows 0..15 in 16.16.
    draw_floor_spans(20, 10, 30, 40, 10, 30, 2560, 2560, 0, 15 * 65536, both.data(), 0, nullptr);
    // The share of the face crossed per row, 3276 in 16.16. At y = 20 the left edge is at 15 and
    // the right one at 35, one column being added on the right.
    const int64_t s = 65536 / 20;
    for (int y = 10; y <= 30; ++y) {
        const int64_t left = 20 * 65536 + (10 - 20) * s * (y - 10);
        const int64_t right = 30 * 65536 + (40 - 30) * s * (y - 10);
        const int first = static_cast<int>(left >> 16), last = static_cast<int>((right >> 16) + 1);
        // The texture row is spread over 21 rows while the edges use 20, so at y = 20 it is 46811
        // * 10 >> 16 = 7.
        const int v = static_cast<int>(((15 * 65536 / 21) * (y - 10)) >> 16);
        // The high four bits give the texture row and the low four the column, which must be 0 at
        // the left edge of every row.
        ASSERT_EQ(at(first, y) >> 4, v & 15) << y;
        ASSERT_EQ(at(first, y) & 15, 0) << y;
        ASSERT_NE(at(last, y), kBack) << y;
        if (first > 0) {
            ASSERT_EQ(at(first - 1, y), kBack) << y;
        }
        ASSERT_EQ(at(last + 1, y), kBack) << y;
    }
    // Rows given bottom first draw the same face.
    const auto first = block_;
    set_target(64, 48);
    draw_floor_spans(10, 20, 40, 30, 30, 10, 2560, 2560, 15 * 65536, 0, both.data(), 0, nullptr);
    EXPECT_EQ(block_, first);
}

TEST_F(RasterTest, PerspectiveSpansFollowTheDepth) {
    // Distances are passed times 256 here. Halfway down, at y = 25, d is 16, so the expected
    // texture row is 24, where linear stepping would give 15.
    const auto rows = make_texture(BY_ROW);
    // Far edge at row 10 (distance 40), near edge at row 40 (distance 10);
    // texture rows 0 at the far edge, 30 at the near one.
    draw_floor_spans(0, 0, 60, 60, 10, 40, 40 * 256, 10 * 256, 0, 30 * 65536, rows.data(), 1, nullptr);
    for (int y = 10; y <= 40; y += 5) {
        const double t = (y - 10) / 30.0;
        const double d = 1.0 / ((1 - t) / 40 + t / 10);
        // Within the rounding of the 1/d steps (the texture row's step is
        // spread over one row more than the depth's).
        EXPECT_NEAR(at(30, y), 30 * (40 - d) / 30, 2.0) << y;
    }
}

TEST_F(RasterTest, SpanShadingFollowsTheCellSwitch) {
    const auto columns = make_texture(BY_COLUMN);
    const uint8_t* row3 = table(ENG_SHADE_TABLE) + 3 * 256;
    // A shade row is passed but shade_cells is still 0, so the span comes out unshaded. Row 1 then
    // serves as the reference for the shaded row 2.
    draw_floor_spans(0, 0, 62, 62, 1, 1, 2560, 2560, 0, 0, columns.data(), 0, row3);
    EXPECT_EQ(at(0, 1), 0);  // colour 0 is drawn on floors
    shade_cells = 1;
    draw_floor_spans(0, 0, 62, 62, 2, 2, 2560, 2560, 0, 0, columns.data(), 0, row3);
    EXPECT_EQ(at(0, 2), row3[0]);
    EXPECT_EQ(at(40, 2), row3[at(40, 1)]);
}

TEST_F(RasterTest, SpanRowWhoseRightEdgeIsLeftOfItsLeftDrawsNothing) {
    const auto columns = make_texture(BY_COLUMN);
    // The left edge is at 40 and the right at 20 in every row. The distance of 0 at the second
    // end, with perspective on, must do no harm either.
    draw_floor_spans(40, 40, 20, 20, 5, 9, 2560, 0, 0, 0, columns.data(), 1, nullptr);
    EXPECT_EQ(changed(), 0);
}

// ---- polygons ----

ENG_POLYGON quad(ENG_VERTEX a, ENG_VERTEX b, ENG_VERTEX c, ENG_VERTEX d) {
    // Corners are given in order around the face. Each is x, y and then the texture column and row
    // in 8.8, so 12 * 256 is texel 12.
    ENG_POLYGON p{};
    p.count = 4;
    p.vertex[0] = a;
    p.vertex[1] = b;
    p.vertex[2] = c;
    p.vertex[3] = d;
    return p;
}

TEST_F(RasterTest, PolygonMapsItsVertexTexturesAcrossTheFace) {
    const auto both = make_texture(BY_BOTH);
    // A 12 x 10 rectangle whose texture runs one texel per pixel.
    const ENG_POLYGON p = quad({10, 5, 0, 0}, {22, 5, 12 * 256, 0}, {22, 15, 12 * 256, 10 * 256}, {10, 15, 0, 10 * 256});
    // Both far edges are drawn, so the face covers columns 10 to 22 and rows 5 to 15. Pixel (12,
    // 7), for example, shows 2 * 16 + 2 = 34.
    draw_textured_polygon(&p, both.data(), nullptr);
    for (int y = 5; y <= 15; ++y)
        for (int x = 10; x <= 22; ++x) ASSERT_EQ(at(x, y), ((y - 5) & 15) * 16 + ((x - 10) & 15)) << x << "," << y;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (x < 10 || x > 22 || y < 5 || y > 15) {
                ASSERT_EQ(at(x, y), kBack) << x << "," << y;
            }
}

TEST_F(RasterTest, PolygonClippedOnTheLeftAndTopContinuesItsTexture) {
    const auto both = make_texture(BY_BOTH);
    // The corner lies at (-5, -3), so pixel (0, 0) is already at texel (5, 3), colour 53. Starting
    // the texture at the screen edge would give 0.
    const ENG_POLYGON p = quad({-5, -3, 0, 0}, {10, -3, 15 * 256, 0}, {10, 10, 15 * 256, 13 * 256}, {-5, 10, 0, 13 * 256});
    draw_textured_polygon(&p, both.data(), nullptr);
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x) ASSERT_EQ(at(x, y), ((y + 3) & 15) * 16 + ((x + 5) & 15)) << x << "," << y;
}

TEST_F(RasterTest, PolygonBelowTheScreenDrawsAndTouchesNothing) {
    const auto both = make_texture(BY_BOTH);
    // Something drawn first leaves the table rows beyond max_y in some state.
    const ENG_POLYGON visible = quad({0, 40, 0, 0}, {20, 30, 0, 0}, {30, 60, 0, 0}, {5, 70, 0, 0});
    draw_textured_polygon(&visible, both.data(), nullptr);
    int rows = 0;
    const ENG_EDGE_ROW* edges = raster_edge_rows(&rows);
    // A copy, because a draw may change the table in place and edges points straight at it.
    std::vector<ENG_EDGE_ROW> before(edges, edges + rows);
    const auto pixels = block_;
    // Its topmost corner is at row 48, the first one past max_y, and another corner reaches 600,
    // well beyond the target's height.
    const ENG_POLYGON below = quad({0, 48, 0, 0}, {20, 50, 0, 0}, {30, 600, 0, 0}, {5, 60, 0, 0});
    draw_textured_polygon(&below, both.data(), nullptr);
    EXPECT_EQ(block_, pixels);
    for (int r = 0; r < rows; ++r)
        ASSERT_TRUE(std::memcmp(&before[r], &edges[r], sizeof(ENG_EDGE_ROW)) == 0) << r;
    // The visible polygon itself never wrote rows beyond max_y.
    for (int r = 48; r < rows; ++r) ASSERT_EQ(edges[r].left, 0) << r;
}

TEST_F(RasterTest, PolygonShadingFollowsTheCellSwitch) {
    const auto both = make_texture(BY_BOTH);
    const uint8_t* row3 = table(ENG_SHADE_TABLE) + 3 * 256;
    const ENG_POLYGON p = quad({0, 0, 0, 0}, {9, 0, 9 * 256, 0}, {9, 5, 9 * 256, 5 * 256}, {0, 5, 0, 5 * 256});
    draw_textured_polygon(&p, both.data(), row3);
    EXPECT_EQ(at(0, 0), 0);  // colour 0 drawn
    shade_cells = 1;
    // The switch is on but the row is the unshaded one, so the texel 2 * 16 + 3 = 35 must come out
    // unchanged although that row holds hashes in this fixture.
    draw_textured_polygon(&p, both.data(), unshaded_row);
    EXPECT_EQ(at(3, 2), 2 * 16 + 3);
    draw_textured_polygon(&p, both.data(), row3);
    EXPECT_EQ(at(3, 2), row3[2 * 16 + 3]);
    EXPECT_EQ(at(0, 0), row3[0]);
}

// ---- every drawer at every size ----

TEST_F(RasterTest, OversizedShapesStayInsideTargetsOfEverySize) {
    // A single colour other than kBack, so every covered pixel counts as changed wherever its
    // texel came from.
    const std::vector<uint8_t> both(256 * 256, 77);
    set_picture(0, 5, 3, [](int c, int r) { return 1 + c + r; });
    // The last size is taller than it is wide, so a drawer that confused width and height, or kept
    // room for too few rows, would be caught.
    const int sizes[][2] = {{64, 48}, {320, 200}, {640, 480}, {1024, 768}, {640, 1000}};
    for (auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        set_target(size[0], size[1]);
        const int w = size[0], h = size[1];
        // A sloped face over every row and beyond every edge.
        const ENG_POLYGON p = quad({-300, -500, 0, 0}, {w + 400, -20, 9000, 0}, {w + 50, h + 700, 9000, 9000},
                                   {-40, h + 30, 0, 9000});
        draw_textured_polygon(&p, both.data(), nullptr);
        for (int y = 0; y < h; ++y) ASSERT_NE(at(w / 2, y), kBack) << y;
        // The face covers the whole view, so not one pixel may keep the background.
        ASSERT_EQ(changed(), w * h);
        set_target(w, h);
        // From here on only the guards are checked: these shapes reach past all four edges, and
        // the point is that nothing is written outside.
        draw_floor_spans(-900, -50, w + 900, w + 20, -300, h + 300, 2560, 1280, 0, 30 * 65536, both.data(), 1, nullptr);
        draw_floor_spans(-900, -50, w + 900, w + 20, -300, h + 300, 2560, 1280, 0, 30 * 65536, both.data(), 0, nullptr);
        ENG_WALL wall = flat_wall(both.data(), -700, w + 700, -900, h + 900, 30);
        wall.top[1] = -20;
        wall.distance[1] = 7;
        wall.perspective = 1;
        draw_wall_columns(wall);
        wall.bottom_aligned = 1;
        wall.stretch = 1;
        draw_wall_columns(wall);
        set_object(0, -100, -100, w + 300, h + 300, 1, 1);
        draw_sprite();
        // Blending the ends of runs reads and writes neighbouring columns, so the same oversized
        // sprite is drawn again with it on.
        translucent_sprites = 1;
        draw_sprite();
        translucent_sprites = 0;
        // The rectangle sticks out by 10 pixels on each side and has to be cut to the view before
        // neighbours are read.
        blur_screen_region(-10, -10, w + 10, h + 10, 2, 2);
        ASSERT_TRUE(guards_intact());
    }
}

TEST_F(RasterTest, HugeValuesNearTheEyeNeitherOverflowNorStray) {
    set_target(1024, 768);
    const auto both = make_texture(BY_BOTH);
    set_picture(0, 5, 3, [](int c, int r) { return 1 + c + r; });
    // An object 30000 wide right at the near plane.
    focal_x = focal_y = 640;
    centre_x = 512;
    centre_y = 384;
    ENG_OBJECT o{};
    o.sprite_bitmap = 0;
    o.width = 30000;
    o.height = 30000;
    // With the eye at 100 the distance is 5, so the sprite's width comes to 30000 * 640 / 5 =
    // 3840000 pixels.
    o.z = 95.0;
    objects[1] = o;
    draw_object_sprite(1, 0, 0, 100, -1e9, 1e9, 1e9, -1e9, nullptr);
    // Columns and rows reach from -2^30 to 2^30. Their difference is 2^31, one more than a 32-bit
    // int holds, so edge steps need wider arithmetic.
    ENG_WALL wall = flat_wall(both.data(), -(1 << 30), 1 << 30, -(1 << 30), 1 << 30, 1 << 30);
    wall.texture_column[1] = 1 << 30;
    wall.distance[0] = 5;
    wall.distance[1] = 1 << 30;
    wall.perspective = 1;
    draw_wall_columns(wall);
    draw_floor_spans(-(1 << 30), 1 << 30, 1 << 30, -(1 << 30), -(1 << 30), 1 << 30, 1280, 1 << 30,
                     1 << 30, -(1 << 30), both.data(), 1, nullptr);
    const ENG_POLYGON p = quad({-(1 << 30), -(1 << 30), 1 << 30, 0}, {1 << 30, -(1 << 30), 0, 1 << 30},
                               {1 << 30, 1 << 30, -(1 << 30), 0}, {-(1 << 30), 1 << 30, 0, -(1 << 30)});
    draw_textured_polygon(&p, both.data(), nullptr);
    // Values beyond the range stop at plus or minus 2^30, the same extremes used for the shapes
    // above, and fractions are cut towards zero.
    EXPECT_EQ(eng_trunc(1e300), 1 << 30);
    EXPECT_EQ(eng_trunc(-1e300), -(1 << 30));
    EXPECT_EQ(eng_trunc(-2.9), -2);
}

// ---- blur ----

TEST_F(RasterTest, BlurPastEveryEdgeChangesOnlyViewPixels) {
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) at(x, y) = static_cast<uint8_t>(x * 3 + y * 5);
    std::vector<uint8_t> expect(screen_buffer, screen_buffer + 64 * 48);
    auto px = [&](int x, int y) -> uint8_t& { return expect[y * 64 + x]; };
    const uint8_t* t1 = table(1);
    // First pass of the expected image, left to right: the right neighbour picks the table row and
    // is still unblurred when read. Column 63 has no right neighbour and stays as it is.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 63; ++x) px(x, y) = t1[px(x + 1, y) * 256 + px(x, y)];
    // The second pass works on the result of the first, top to bottom, with the operands the other
    // way round: the pixel itself picks the row and the one below the entry. The last row is left
    // alone.
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 47; ++y) px(x, y) = t1[px(x, y) * 256 + px(x, y + 1)];
    blur_screen_region(-100, -100, 500, 500, 1, 1);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), screen_buffer));
    // Without table 1 it is skipped.
    transparency_table_count = 1;
    blur_screen_region(0, 0, 63, 47, 1, 1);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), screen_buffer));
}

}  // namespace
