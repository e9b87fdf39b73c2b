// The frame as properties of probe scenes: each face and sprite has its own
// colour, so a pixel tells who drew it. Geometry is checked against the
// projection written out here, never against the renderer's own code.
#include "engine/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/engine.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/raster.h"
#include "foundation/error.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "support/render_scene.h"

namespace {

// Background colour that draw() puts into the frame before each picture. A pixel still holding it
// was not drawn, so no probe bitmap or sprite here uses 1 as its colour.
constexpr uint8_t kBack = 1;
constexpr uint8_t kFloor = 50;
// With cells 12 units wide this is the middle of column 9 (108 to 120) and 8.1 units into row 20
// (240 to 252). The view runs towards smaller z, so a point's distance ahead is kCamZ - z, and
// lower row numbers are farther away.
constexpr double kCamX = 114.0, kCamY = 38.0, kCamZ = 248.1;

// The projection as the game's view defines it.
int project_column(double x, double d) { return centre_x + static_cast<int>(std::trunc((x - kCamX) * focal_x / d)); }

// Fixture with a world of 20 columns and 24 rows. A test fills cells, tiles and objects through
// scene, then compares frames returned by draw(). Scene changes stay in place between draws, so a
// test that needs an empty cell again has to clear it itself.
class RenderTest : public ::testing::Test {
protected:
    RenderTest() : scene(20, 24) {}
    void SetUp() override {
        scene.view(320, 200, kBack);
        // Resets shading, fog and horizon shift to their defaults, so a test that needs other
        // values sets them in its own body, after SetUp has run.
        init_3d_engine();
        view_depth = 17;
        // Only the upper face has a bitmap; -1 leaves a face out. Seen from above, such a tile
        // contributes kFloor and nothing else.
        floor_tile = scene.tile(scene.solid_bitmap(kFloor), -1);
    }
    void TearDown() override { free_3d_engine(); }
    // The default height lies 58 units below the eye (38 + 20), a number the horizon and edge
    // tests build on. It overwrites every cell, so it also removes slabs placed earlier in the
    // same test.
    void floor_everywhere(int16_t height = -20) {
        for (int r = 0; r < world_height; ++r)
            for (int c = 0; c < world_width; ++c) scene.cell(r, c, floor_tile, height, height);
    }
    // Clears the frame but not the scene, then returns the finished picture, so frames from
    // different scene states can be held side by side. The parameters start with z because that is
    // what the tests vary most; x and y come last.
    std::vector<uint8_t> draw(double z = kCamZ, int32_t editor = 0, double x = kCamX, double y = kCamY) {
        scene.clear(kBack);
        draw_world(x, y, z, editor);
        return scene.frame();
    }
    int count(const std::vector<uint8_t>& frame, uint8_t colour) {
        return static_cast<int>(std::count(frame.begin(), frame.end(), colour));
    }
    // Every pixel the near thing drew shows it in the frame with both.
    void expect_covers(const std::vector<uint8_t>& near, const std::vector<uint8_t>& both) {
        // Counts the pixels the near thing drew. Without the final check, a near frame that is
        // pure background would pass with nothing compared.
        int overlap = 0;
        for (size_t i = 0; i < near.size(); ++i) {
            if (near[i] == kBack) continue;
            ++overlap;
            ASSERT_EQ(both[i], near[i]) << "pixel " << i % (max_x + 1) << "," << i / (max_x + 1);
        }
        EXPECT_GT(overlap, 0);
    }

    RenderScene scene;
    int16_t floor_tile = 0;
};

// ---- view set-up ----

TEST(RenderView, SetViewSizeAndRowLengths) {
    // Expected results for one screen size. lengths holds the row_length_table entries for n = 0
    // to 30, where n counts the rows ahead of the camera.
    struct Case {
        int max_row, max_column, focal_x, focal_y, centre_x, centre_y;
        int lengths[31];
    };
    const Case cases[] = {
        {199, 319, 198, 164, 160, 100, {2, 3, 4, 5, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 13, 14, 15, 16, 17, 18, 18, 19, 20, 21, 22, 22, 23, 24, 25, 26, 26}},
        {479, 639, 398, 396, 320, 240, {2, 3, 4, 5, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 13, 14, 15, 16, 17, 17, 18, 19, 20, 21, 21, 22, 23, 24, 25, 25, 26}},
    };
    // This test runs without the fixture, so the cell size is set here before the engine is
    // initialised.
    cell_size = 12;
    for (const Case& c : cases) {
        set_view_size(c.max_row, c.max_column);
        EXPECT_EQ(focal_x, c.focal_x);
        EXPECT_EQ(focal_y, c.focal_y);
        EXPECT_EQ(centre_x, c.centre_x);
        EXPECT_EQ(centre_y, c.centre_y);
        // Every setting gets a value other than its default first; otherwise the checks after
        // init_3d_engine could pass without it having reset anything.
        shade_cells = shade_objects = 1;
        horizon_shift = 7;
        fog_distance = 50;
        fog_rate = 3;
        init_3d_engine();
        EXPECT_EQ(shade_cells + shade_objects + horizon_shift, 0);
        EXPECT_EQ(fog_distance, 8);
        EXPECT_EQ(fog_rate, 1.0);
        EXPECT_EQ(game_font_map['A'], 200);
        for (int n = 0; n < 31; ++n) EXPECT_EQ(row_length_table[n], c.lengths[n]) << c.max_column << " n " << n;
        free_3d_engine();
        EXPECT_EQ(vertex_buffer, nullptr);
        EXPECT_EQ(row_length_table, nullptr);
        // Freeing a second time, with both pointers already null, has to be harmless.
        free_3d_engine();
    }
}

TEST(RenderView, InitTakesTwoTaggedBlocks) {
    KQ_ERROR_SETUP error_setup = {0};
    KQ_LIST_SETUP list_setup = {0};
    KQ_MEM_SETUP mem_setup = {0, 0};
    // The memory manager is brought up after the error and list modules and taken down before
    // them, at the end of the test.
    ASSERT_EQ(kq_error_init(&error_setup), 1);
    ASSERT_EQ(kq_list_init(&list_setup), 1);
    ASSERT_EQ(kq_mem_init(&mem_setup), 1);
    // Both counts are taken before the init so that only the engine's own blocks show up: two more
    // after it, and the byte total back at this value after the free.
    const int32_t before = kq_mem_get_allocated();
    const uint32_t blocks = kq_mem_get_block_count();
    init_3d_engine();
    EXPECT_EQ(kq_mem_get_block_count(), blocks + 2);
    EXPECT_STREQ(kq_mem_get_name(vertex_buffer), "cua in init 3d engine");
    EXPECT_STREQ(kq_mem_get_name(row_length_table), "row lenght table in init 3d engine");
    free_3d_engine();
    EXPECT_EQ(kq_mem_get_allocated(), before);
    kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
}

TEST_F(RenderTest, CentreRowCarriesTheHorizonShiftDuringTheDraw) {
    // Objects with their bottom at the eye and 100 units below it, 100 units
    // ahead: their lowest pixel is one row above centre row + 0 and + focal_y.
    const int16_t tall = scene.sprite(scene.picture(1, 1, 77), 3000, 4);
    // A height of 3000 makes the sprite reach far above the screen, so only its bottom edge
    // matters. That edge is at eye height and therefore projects to the centre row whatever the
    // distance.
    const int32_t at_eye = scene.object(tall, kCamX, kCamY, kCamZ - 100);
    const int16_t tall2 = scene.sprite(scene.picture(1, 1, 78), 3000, 4);
    scene.object(tall2, kCamX + 20, kCamY - 100, kCamZ - 100);
    (void)at_eye;
    struct Case {
        int width, height, shift, centre_row;
    };
    const Case cases[] = {{320, 200, 10, 119}, {640, 480, 10, 287}, {320, 200, -83, -65}, {640, 480, -83, -157},
                          {320, 200, 0, 100}};
    for (const Case& c : cases) {
        scene.view(c.width, c.height, kBack);
        horizon_shift = c.shift;
        const auto frame = draw();
        // The shift moves the centre only while the world is drawn; afterwards centre_y is half
        // the height again.
        EXPECT_EQ(centre_y, (c.height) / 2);
        int lowest[2] = {-1, -1};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                if (frame[y * c.width + x] == 77) lowest[0] = y;
                if (frame[y * c.width + x] == 78) lowest[1] = y;
            }
        if (c.centre_row - 1 >= 0 && c.centre_row - 1 < c.height) {
            EXPECT_EQ(lowest[0], c.centre_row - 1) << c.width << " " << c.shift;
        } else {
            EXPECT_NE(lowest[0], c.centre_row - 1);
        }
        // At distance 100, a drop of 100 units is exactly focal_y rows. With shift -83 at 320 x
        // 200 this gives -65 + 164 - 1 = 98, which is on screen. With shift 10 it gives 119 + 164
        // - 1 = 282, below the last row, so nothing is compared.
        const int below = c.centre_row + focal_y - 1;
        if (below < c.height) {
            EXPECT_EQ(lowest[1], below) << c.width << " " << c.shift;
        }
    }
}

TEST_F(RenderTest, FloorAndCeilingHeights) {
    const int16_t t = floor_tile;
    scene.cell(0, 0, t, 7, -3);
    ENG_CELL& x_ramp = scene.at(0, 1);
    // The four corner heights run x-min/z-max, x-min/z-min, x-max/z-max, x-max/z-min, first for
    // the upper face and then for the lower. Here both faces rise by 6 along x; in z_ramp they
    // rise by 6 along z.
    x_ramp = ENG_CELL{t, {0, 0}, {0, 0, 6, 6}, {-6, -6, 0, 0}, 0, 15};
    ENG_CELL& z_ramp = scene.at(1, 0);
    z_ramp = ENG_CELL{t, {0, 0}, {6, 0, 6, 0}, {0, -6, 0, -6}, 0, 15};
    struct Case {
        double x, z, floor, ceiling;
    };
    // The offset inside a cell counts in whole units: x = 12 + 11.9 uses 11, so the floor is 11 *
    // 6 / 12 = 5.5 and not 5.95. Cell indices truncate towards zero, so x = -0.5 still falls in
    // column 0, while -13 is outside the world. A cell without a tile also gives ENG_NO_FLOOR.
    const Case cases[] = {
        {5, 5, 7, -3},          {-0.5, 5, 7, -3},       {12 + 6, 5, 3.0, -3.0}, {12 + 11.9, 5, 5.5, -0.5},
        {3, 12 + 6, 3.0, -3.0}, {3, 12 + 0, 0, -6},     {5, 12 * 23 + 1, ENG_NO_FLOOR, ENG_NO_FLOOR},
        {-13, 5, ENG_NO_FLOOR, ENG_NO_FLOOR},           {12 * 20 + 1, 5, ENG_NO_FLOOR, ENG_NO_FLOOR},
        {5, -20, ENG_NO_FLOOR, ENG_NO_FLOOR},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(get_floor_height(c.x, c.z), c.floor) << c.x << "," << c.z;
        EXPECT_DOUBLE_EQ(get_ceiling_height(c.x, c.z), c.ceiling) << c.x << "," << c.z;
    }
}

// ---- the frame ----

TEST_F(RenderTest, HorizonRowOfAFlatFloor) {
    floor_everywhere();
    for (auto [w, h, expect] : {std::tuple{320, 200, 144}, std::tuple{640, 480, 348}}) {
        scene.view(w, h, kBack);
        const auto frame = draw();
        // The farthest row drawn is 20 - 17 = 3, whose far edge at z = 36 is 212.1 units ahead.
        // The floor is 58 below the eye, so at 320 x 200 it starts at 100 + trunc(58 * 164 /
        // 212.1) = 144.
        EXPECT_EQ(expect, centre_y + static_cast<int>(58.0 * focal_y / 212.1));
        int top = -1;
        for (int y = 0; y < h && top < 0; ++y)
            if (frame[y * w + centre_x] == kFloor) top = y;
        EXPECT_EQ(top, expect) << w;
        for (int y = 0; y < expect; ++y)
            for (int x = 0; x < w; ++x) ASSERT_NE(frame[y * w + x], kFloor) << x << "," << y;
    }
    // A slab wholly above the eye never shows below the centre row.
    const int16_t roof = scene.tile(scene.solid_bitmap(60), scene.solid_bitmap(61), scene.solid_bitmap(62),
                                    scene.solid_bitmap(63), scene.solid_bitmap(64), scene.solid_bitmap(65));
    // Both faces, at 60 and 45, are above the eye at 38, so each visible part of the slab projects
    // above the centre row.
    for (int c = 5; c < 14; ++c) scene.cell(12, c, roof, 60, 45);
    scene.view(320, 200, kBack);
    const auto frame = draw();
    int seen = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t p = frame[y * 320 + x];
            if (p >= 60 && p <= 65) {
                ++seen;
                ASSERT_LT(y, centre_y) << x;
            }
        }
    EXPECT_GT(seen, 0);
}

TEST_F(RenderTest, ParallelEdgesVanishAtTheCentre) {
    const int16_t dark = scene.tile(scene.solid_bitmap(70), -1);
    const int16_t light = scene.tile(scene.solid_bitmap(71), -1);
    for (int r = 0; r < world_height; ++r)
        for (int c = 0; c < world_width; ++c) scene.cell(r, c, c % 2 ? dark : light, -20, -20);
    const auto frame = draw();
    const int w = max_x + 1;
    int checked = 0;
    for (int k = 0; k <= world_width; ++k) {
        // Boundary pixels (the first of the right-hand tile) row by row, and
        // the line fitted through them.
        double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
        // Row 144 is the horizon of this floor, so the search starts one row below it.
        for (int y = 145; y <= max_y; ++y) {
            // A line of constant x on the floor has column offset (12k - kCamX) * focal_x / d and
            // row offset 58 * focal_y / d. Dividing one by the other removes d, which leaves a
            // straight line through the screen centre.
            const double expect = centre_x + (12.0 * k - kCamX) * focal_x * (y - centre_y) / ((kCamY + 20) * focal_y);
            const int e = static_cast<int>(std::lround(expect));
            if (e < 8 || e > max_x - 8) continue;
            // Background on either side means the floor does not reach that far in this row, so
            // there is no boundary to find.
            if (frame[y * w + e - 8] == kBack || frame[y * w + e + 8] == kBack) continue;
            const double slope = std::abs((12.0 * k - kCamX) * focal_x / ((kCamY + 20) * focal_y));
            // The steeper the line, the more columns an edge moves when its row is truncated. For
            // k = 0 the slope is 114 * 198 / (58 * 164) = 2.37, so the search reaches 4 columns
            // each way.
            const int reach = 2 + static_cast<int>(slope);
            int found = -1;
            for (int b = e - reach; b <= e + reach && found < 0; ++b) {
                const uint8_t left = frame[y * w + b - 1], right = frame[y * w + b];
                if (left != right && left != kBack && right != kBack) found = b;
            }
            // Corner rows and columns are whole pixels: a truncated row moves
            // an edge by its slope, a truncated column by one.
            ASSERT_GE(found, 0) << "boundary x = " << 12 * k << " row " << y;
            EXPECT_LE(std::abs(found - 0.5 - expect), 1.5 + slope) << "boundary x = " << 12 * k << " row " << y;
            ++checked;
            n += 1;
            sy += y;
            // The edge lies between pixel found - 1 and pixel found, hence the half.
            sx += found - 0.5;
            syy += double(y) * y;
            sxy += double(y) * (found - 0.5);
        }
        // Fewer than ten points do not fix a line well enough to extend it up to the centre row.
        if (n < 10) continue;
        // Least-squares fit of column against row. Evaluated at centre_y, it gives the vanishing
        // point of this boundary, which has to be centre_x for each k.
        const double slope = (n * sxy - sx * sy) / (n * syy - sy * sy);
        const double at_centre = (sx - slope * sy) / n + slope * centre_y;
        EXPECT_NEAR(at_centre, centre_x, 3.0) << "boundary x = " << 12 * k;
    }
    EXPECT_GT(checked, 200);

    // Alternating by row: each boundary of constant z lies on one screen row.
    for (int r = 0; r < world_height; ++r)
        for (int c = 0; c < world_width; ++c) scene.cell(r, c, r % 2 ? dark : light, -20, -20);
    const auto rows = draw();
    for (int y = 0; y <= max_y; ++y) {
        std::set<uint8_t> colours;
        for (int x = 0; x <= max_x; ++x)
            if (rows[y * w + x] != kBack) colours.insert(rows[y * w + x]);
        ASSERT_LE(colours.size(), 1u) << y;
    }
}

TEST_F(RenderTest, NearOverFar) {
    const int16_t tall = scene.tile(scene.solid_bitmap(60), -1, -1, scene.solid_bitmap(61), scene.solid_bitmap(62),
                                    scene.solid_bitmap(63));
    const int16_t low = scene.tile(scene.solid_bitmap(70), -1, -1, scene.solid_bitmap(71), scene.solid_bitmap(72),
                                   scene.solid_bitmap(73));
    scene.cell(12, 9, tall, 30, -20);
    const auto far_only = draw();
    // Tile 0 is the empty cell: nothing is drawn for it.
    scene.cell(12, 9, 0, 0, 0);
    scene.cell(15, 9, low, 20, -20);
    const auto near_only = draw();
    scene.cell(12, 9, tall, 30, -20);
    const auto both = draw();
    expect_covers(near_only, both);
    // The far slab is 10 units taller, so part of its near side stays visible above the near one.
    // This shows that the far slab was drawn and then partly covered, not left out.
    EXPECT_GT(count(both, 61), 0);

    // An object behind the tall slab is covered by its near side; one in
    // front of it covers the slab.
    scene.cell(15, 9, 0, 0, 0);
    const int16_t s = scene.sprite(scene.picture(4, 4, 90), 20, 10);
    const int32_t o = scene.object(s, kCamX, 10, 12 * 11 + 6);
    scene.cell(12, 9, 0, 0, 0);
    const auto object_only = draw();
    scene.cell(12, 9, tall, 30, -20);
    const auto behind = draw();
    // The object's top is level with the slab's at 30, and the eye is above both, so no part of it
    // can show past the slab. The frame without the slab proves that the object is visible
    // otherwise.
    EXPECT_EQ(count(behind, 90), 0);
    EXPECT_GT(count(object_only, 90), 0);
    scene.place(o, kCamX, 10, 12 * 14 + 6);
    const auto in_front = draw();
    scene.cell(12, 9, 0, 0, 0);
    const auto front_only = draw();
    expect_covers(front_only, in_front);
}

TEST_F(RenderTest, SharedSidesAreHidden) {
    floor_everywhere();
    const int16_t top = scene.solid_bitmap(80), bottom = scene.solid_bitmap(81), near = scene.solid_bitmap(82);
    const int16_t left = scene.tile(top, bottom, -1, near, scene.solid_bitmap(83), scene.solid_bitmap(84));
    const int16_t right = scene.tile(top, bottom, -1, near, scene.solid_bitmap(85), scene.solid_bitmap(86));
    // Column 6 lies left of the camera in column 9, so its x-max side is turned towards the eye. A
    // neighbour of equal height in column 7 closes that side and shows its own x-max side instead.
    scene.cell(16, 6, left, 30, 0);
    const auto alone = draw();
    EXPECT_GT(count(alone, 84), 0);  // the x-max side faces the camera
    scene.cell(16, 7, right, 30, 0);
    const auto pair = draw();
    EXPECT_EQ(count(pair, 84), 0);
    EXPECT_EQ(count(pair, 85), 0);
    EXPECT_GT(count(pair, 86), 0);

    // A side-only tile right of the camera shows its far x-max side; closed
    // with both faces it does not.
    floor_everywhere();
    const int16_t open = scene.tile(-1, -1, -1, -1, -1, scene.solid_bitmap(87));
    scene.cell(16, 12, open, 30, 0);
    EXPECT_GT(count(draw(), 87), 0);
    // Changing the tile record affects the cell already placed, since cells refer to tiles by
    // number.
    tiles[open].face[ENG_FACE_UP] = top;
    tiles[open].face[ENG_FACE_DOWN] = bottom;
    EXPECT_EQ(count(draw(), 87), 0);
}

TEST_F(RenderTest, NearPlaneClipsTheCameraRow) {
    const int16_t slab = scene.tile(scene.solid_bitmap(60), -1, scene.solid_bitmap(62), scene.solid_bitmap(61));
    scene.cell(20, 9, slab, -10, -20);
    // Row 20's far edge 4.9 ahead: not drawn; 5.0 ahead: its far side is.
    EXPECT_EQ(count(draw(12 * 20 + 4.9, 0, kCamX, -5), kBack), 320 * 200);
    EXPECT_GT(count(draw(12 * 20 + 5.0, 0, kCamX, -15), 62), 0);
    // A camera-row cell nearer than the near plane: faces, no near side.
    const auto clipped = draw(12 * 21 - 1, 0, kCamX, -5);
    EXPECT_GT(count(clipped, 60), 0);
    EXPECT_EQ(count(clipped, 61), 0);
    EXPECT_GT(count(draw(12 * 21 + 30, 0, kCamX, -5), 61), 0);
}

TEST_F(RenderTest, ObjectsNearerThanTheNearPlaneOrInSlotZeroAreNotDrawn) {
    const int16_t s = scene.sprite(scene.picture(2, 2, 90), 20, 10);
    scene.object(s, kCamX, 30, kCamZ - 4.9);
    EXPECT_EQ(count(draw(), 90), 0);
    // The first object put into the scene has slot 1; slot 0 is reserved and means no object.
    scene.place(1, kCamX, 30, kCamZ - 5.0);
    EXPECT_GT(count(draw(), 90), 0);
    // Slot 0 listed in a cell with a visible object's record.
    scene.place(1, kCamX, 30, kCamZ - 5000);
    objects[0] = objects[1];
    objects[0].z = kCamZ - 30;
    // Row 18, column 9: the cell that holds the copied position. The number is appended by hand,
    // so the list really contains a 0 that the draw must skip.
    ENG_CELL_OBJECTS& list = tiles_obj[static_cast<int>((kCamZ - 30) / 12) * world_width + 9];
    list.objects[list.count++] = 0;
    EXPECT_EQ(count(draw(), 90), 0);
}

// The rows an object covers drawn alone, without limits.
struct Extent {
    // First and last row holding the colour, both inclusive, and its pixel count. top and bottom
    // are -1 when the colour does not occur.
    int top, bottom, count;
};
Extent extent_of(const std::vector<uint8_t>& frame, uint8_t colour, int width) {
    Extent e{-1, -1, 0};
    for (size_t i = 0; i < frame.size(); ++i) {
        if (frame[i] != colour) continue;
        const int y = static_cast<int>(i) / width;
        if (e.top < 0) e.top = y;
        e.bottom = y;
        ++e.count;
    }
    return e;
}

TEST_F(RenderTest, ObjectsAreCutAtTheFacesOfCellsWithAnXMaxSide) {
    const double z = 12 * 14 + 6, d = kCamZ - z;
    const int16_t s = scene.sprite(scene.picture(4, 4, 90), 40, 6);
    const int32_t o = scene.object(s, kCamX, 10, z);
    // In a cell without a tile: whole.
    const int h = static_cast<int>(40 * focal_y / d);
    const int w = static_cast<int>(6 * focal_x / d);
    const Extent whole = extent_of(draw(), 90, 320);
    EXPECT_EQ(whole.count, w * h);
    EXPECT_LT(whole.bottom, max_y);

    // Reaching above the upper face: cut at the face's row.
    const int16_t up = scene.solid_bitmap(60), down = scene.solid_bitmap(61);
    const int16_t side = scene.tile(up, down, -1, -1, -1, scene.solid_bitmap(62));
    const int16_t no_side = scene.tile(up, down);
    scene.cell(14, 9, side, 30, -20);
    const Extent cut = extent_of(draw(), 90, 320);
    EXPECT_EQ(cut.top, whole.top);
    // The object stands from 10 to 50 and the upper face is at 30, 8 units below the eye. Only the
    // part above the face stays, down to row 100 + 17 = 117.
    EXPECT_EQ(cut.bottom, centre_y - static_cast<int>(focal_y * -8.0 / d));
    EXPECT_LT(cut.bottom, whole.bottom);
    // The same faces without an x-max side bitmap do not cut the object.
    scene.cell(14, 9, no_side, 30, -20);
    EXPECT_EQ(extent_of(draw(), 90, 320).bottom, whole.bottom);

    // Wholly below the upper face: only below the lower face.
    scene.cell(14, 9, side, 60, 40);
    scene.place(o, kCamX, 0, z);
    objects[o].height = 50;
    const Extent below = extent_of(draw(), 90, 320);
    // The top at 50 stays under the upper face at 60, so only the part below the lower face at 40
    // is drawn. That height is 2 above the eye, giving row 100 - 4 = 96.
    EXPECT_EQ(below.top, centre_y - static_cast<int>(focal_y * 2.0 / d));
    scene.cell(14, 9, no_side, 60, 40);
    EXPECT_LT(extent_of(draw(), 90, 320).top, below.top);
}

TEST_F(RenderTest, TransparentObjectAcrossTwoEmptyCellsIsBlendedOnce) {
    const int16_t s = scene.sprite(scene.picture(4, 4, 90), 20, 10, 2);
    const double z = 12 * 14 + 6;
    // Across the boundary x = 108 of columns 8 and 9.
    const int32_t o = scene.object(s, 108, 20, z);
    const auto frame = draw();
    scene.clear(kBack);
    // Reference picture: the sprite drawn directly, once, with limits too wide to cut it. Blending
    // reads the frame, so drawing any pixel twice would give a different colour.
    draw_object_sprite(o, kCamX, kCamY, kCamZ, -1e6, 1e6, 1e6, -1e6, nullptr);
    EXPECT_EQ(frame, scene.frame());
    // The blend table is indexed by sprite colour * 256 + the colour already in the frame.
    EXPECT_GT(count(frame, scene.table(1)[90 * 256 + kBack]), 0);
}

TEST_F(RenderTest, ColourZeroLeavesTheFrame) {
    floor_everywhere();
    const int16_t hole = scene.solid_bitmap(0, 1);
    const int16_t wall = scene.tile(scene.solid_bitmap(60), -1, -1, hole);
    scene.cell(14, 9, wall, -10, -20);
    const auto with_hole = draw();
    tiles[wall].face[ENG_FACE_Z_MAX] = -1;
    // A near side made of colour 0 has to give the same frame as no near side at all.
    EXPECT_EQ(draw(), with_hole);
    // An all-zero sprite changes nothing; a half-zero one only its own half.
    const auto empty = draw();
    const int16_t clear = scene.sprite(scene.picture(4, 4, 0), 20, 10);
    const int32_t o = scene.object(clear, kCamX, -10, 12 * 15 + 6);
    EXPECT_EQ(draw(), empty);
    (void)o;
}

TEST_F(RenderTest, ShadeAndFog) {
    shade_cells = 1;
    fog_distance = 8;
    fog_rate = 1.0;
    const int camera_row = static_cast<int>(kCamZ / 12);
    struct Case {
        int n, light, brightness, expect_row;  // -1: the texel itself
    };
    // The shade table row is light * 16 + brightness. Light is capped at 15, so 20 gives 15. From
    // fog_distance on, brightness drops by fog_rate per row: at n = 10, 9 - 2 = 7, and at n = 16,
    // 4 - 8 is held at 0. Light 0 with brightness 15 leaves the texel unshaded.
    const Case cases[] = {
        {3, 5, 9, 5 * 16 + 9},  {8, 20, 9, 15 * 16 + 9}, {10, 2, 9, 2 * 16 + 7},
        {16, 2, 4, 2 * 16 + 0}, {5, 0, 15, -1},
    };
    for (const Case& c : cases) {
        std::fill(world, world + world_width * world_height, ENG_CELL{});
        scene.cell(camera_row - c.n, 9, floor_tile, 18, 18, static_cast<uint8_t>(c.light),
                   static_cast<uint8_t>(c.brightness));
        const auto frame = draw();
        std::set<uint8_t> colours(frame.begin(), frame.end());
        colours.erase(kBack);
        // One colour besides the background means the whole face got the same shade.
        ASSERT_EQ(colours.size(), 1u) << c.n;
        const uint8_t expect = c.expect_row < 0 ? kFloor : scene.table(ENG_SHADE_TABLE)[c.expect_row * 256 + kFloor];
        EXPECT_EQ(*colours.begin(), expect) << c.n;
    }
    // Sprites the same with shade_objects.
    shade_objects = 1;
    std::fill(world, world + world_width * world_height, ENG_CELL{});
    const int16_t s = scene.sprite(scene.picture(2, 2, 90), 20, 10);
    const int32_t o = scene.object(s, kCamX, 20, 12 * (camera_row - 10) + 6);
    objects[o].light = 3;
    objects[o].brightness = 12;
    const auto frame = draw();
    // Ten rows ahead is two past the fog distance, so brightness 12 becomes 10. The unshaded
    // colour 90 must not appear at all.
    EXPECT_GT(count(frame, scene.table(ENG_SHADE_TABLE)[(3 * 16 + 10) * 256 + 90]), 0);
    EXPECT_EQ(count(frame, 90), 0);
}

TEST_F(RenderTest, ViewDepthIsLimitedToTheRowTable) {
    floor_everywhere();
    view_depth = 30;
    const auto thirty = draw(12 * 23.5);
    view_depth = 40;
    // row_length_table is known up to n = 30, so a larger depth has to draw the same picture as
    // 30. A negative depth draws no row.
    EXPECT_EQ(draw(12 * 23.5), thirty);
    view_depth = -1;
    EXPECT_EQ(count(draw(), kBack), 320 * 200);
}

// Heights near the int16 limits at 5 units' distance project to coordinates far outside the
// screen. No pixel is compared: the test passes if both draws return.
TEST_F(RenderTest, HugeSlabNearTheEyeAtTheLargestSize) {
    scene.view(1024, 768, kBack);
    const int16_t slab = scene.tile(scene.solid_bitmap(60), scene.solid_bitmap(61), scene.solid_bitmap(62),
                                    scene.solid_bitmap(63), scene.solid_bitmap(64), scene.solid_bitmap(65));
    scene.cell(19, 9, slab, 30000, -30000);
    ENG_CELL& ramp = scene.at(19, 10);
    // The upper face falls from 30000 to -30000 along the cell while the lower one rises, so the
    // two cross inside it. The second draw puts the camera in this column.
    ramp = ENG_CELL{slab, {0, 0}, {30000, -30000, 30000, -30000}, {-30000, 30000, -30000, 30000}, 0, 15};
    const int16_t wide = scene.sprite(scene.picture(3, 3, 90), 30000, 30000);
    scene.object(wide, kCamX, 0, 12 * 20 - 1);
    // The camera 5.0 from the slab's near wall.
    draw(12 * 20 + 5.0);
    draw(12 * 20 + 5.0, 0, 126.0);
}

TEST_F(RenderTest, EditorOverlayMarksTheCursorCell) {
    std::vector<uint8_t> font(ENG_EDITOR_FONT_BUFFER, 0x1F);  // every glyph a solid block
    editor_font = font.data();
    // The map is set up after editor_font points at the glyph data.
    init_editor_font_map();
    const int camera_row = static_cast<int>(kCamZ / 12), row = camera_row - 4;
    const auto frame = draw(kCamZ, 1);
    // The marked cell is four rows ahead of the camera, in its column: d0 = 44.1 to the near edge
    // and d1 = 56.1 to the far edge. Its four corners give four columns, each drawn in colour 15
    // over the full height.
    const double d0 = kCamZ - (row + 1) * 12, d1 = kCamZ - row * 12;
    const int xnl = project_column(108, d0), xnr = project_column(120, d0);
    const int xfl = project_column(108, d1), xfr = project_column(120, d1);
    for (int x : {xnl, xnr, xfl, xfr})
        for (int y = 0; y < 200; ++y) ASSERT_EQ(frame[y * 320 + x], 15) << x << "," << y;
    // "(16,9)" at row 30 from XNR + 4: six characters, 6 columns apart, the
    // blank-free text drawn as solid 5 x 7 blocks.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 7; ++j)
            for (int k = 0; k < 5; ++k) ASSERT_EQ(frame[(30 + j) * 320 + xnr + 4 + i * 6 + k], 15) << i;
    // Glyphs are 5 wide and 6 apart, so the sixth column stays background.
    EXPECT_EQ(frame[30 * 320 + xnr + 4 + 5], kBack);
    // The buffer belongs to this test and is destroyed at its end, so the global must not keep
    // pointing at it.
    editor_font = nullptr;
}

}  // namespace
