/*
 * Draws the cell world back to front into screen_buffer with no depth buffer, so whatever is drawn
 * later covers what is already there. draw_world walks the rows from the farthest to the camera's
 * own, and draw_cell fills a CellView with clipped distances, eye-relative corner heights and
 * screen positions that the wall, face, object and editor helpers read. Those helpers hand
 * finished screen coordinates to the drawers of raster.h. The view size, focal lengths and
 * cell_size must be set before init_3d_engine, which derives row_length_table from them.
 * draw_world returns at once while a buffer it needs is null.
 */
#include "engine/render.h"

#include <algorithm>
#include <cstdio>

#include "engine/engine.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/raster.h"
#include "engine/services.h"

namespace {

constexpr char kNoMemory[] = "Not enough memory!";
constexpr uint8_t kEditorColour = 15;
// Texture extents of faces and walls, a little short of the bitmap so that
// the last step never reaches the next bitmap in the page.
constexpr double kFloorInset = 1.15;
constexpr double kSideInset = 1.15;
constexpr double kFarWallInset = 1.05;
// A quarter texel in 8.8, keeping polygon corners inside their bitmap.
constexpr int32_t kPolygonInset = 64;
// Object limits that never cut anything.
constexpr double kNoUpperLimit = 999.0;
constexpr double kNoLowerLimit = -999.0;
// The row the level editor writes into the object it has selected.
constexpr int16_t kEditorSelection = -100;

// Corners of a face, in the cell's order.
enum { NEAR_LEFT, FAR_LEFT, NEAR_RIGHT, FAR_RIGHT };

// centre_row is a copy of centre_y taken after the horizon shift was added, so projections through
// the camera include the shift.
struct Camera {
    double x, y, z;
    int32_t column, row;
    int32_t centre_row;
};

// Everything a cell's faces, objects and sides share.
struct CellView {
    // Not null once draw_cell has got past its early return, since a position outside the world
    // has no tile, no objects and no cursor.
    const ENG_CELL* cell;
    const ENG_TILE* tile;  // NULL for an empty cell
    int32_t row, column;
    int32_t n;  // rows in front of the camera's
    double d0, d1;  // near and far edge distance
    double t;       // how much of the cell's depth is left after the near clip
    bool clipped;
    // Indexed by the corner enum; negative values lie below the eye. Without a tile these and the
    // rows stay zero, and just the distances and columns are set.
    double up[4], down[4];       // corner heights relative to the eye
    int32_t up_row[4], down_row[4];
    int32_t xnl, xnr, xfl, xfr;  // near/far, left/right screen columns
    int32_t bitmap_near, bitmap_far;  // one wall bitmap's screen height
    uint8_t perspective;
    const uint8_t* shade;
};

// The shade row of light and brightness n rows ahead, fog applied.
const uint8_t* shade_row_for(int light, int brightness, int32_t n) {
    // The table holds 16 lights of 16 brightness rows, 256 bytes each. With fog_distance 8 and
    // fog_rate 1, brightness 12 at n = 10 drops to 10, and light 3 then selects row 3 * 16 + 10 =
    // 58.
    const uint8_t* table = transparency_table(ENG_SHADE_TABLE);
    if (table == nullptr) return nullptr;
    light = std::min(light, 15);
    int b = brightness;
    if (n > fog_distance) b = eng_trunc(b - (n - fog_distance) * fog_rate);
    b = std::clamp(b, 0, 15);
    return table + (16 * light + b) * 256;
}

// d must not be zero; callers raise it to the near plane or skip the item first. eng_trunc
// saturates, so adding centre_x cannot overflow. With focal_x 198, a point 64 units to the right
// at distance 128 lands 99 columns right of the centre.
int32_t screen_column(double x, const Camera& camera, double d) {
    return centre_x + eng_trunc((x - camera.x) * focal_x / d);
}

// Rows grow downward while heights grow upward, hence the subtraction.
int32_t screen_row(double h, const Camera& camera, double d) {
    return camera.centre_row - eng_trunc(h * focal_y / d);
}

// A negative index means the face has no bitmap, and an index past bitmap_count is treated the
// same way, so callers need just the null test.
const ENG_BITMAP* face_bitmap(const ENG_TILE* tile, int face) {
    if (tile == nullptr) return nullptr;
    const int16_t index = tile->face[face];
    if (index < 0 || index >= bitmap_count) return nullptr;
    return &bitmap_index[index];
}

const ENG_CELL* cell_at(int32_t row, int32_t column) {
    if (row < 0 || row >= world_height || column < 0 || column >= world_width) return nullptr;
    return &world[row * world_width + column];
}

// Tile numbers start at 1; zero and below mean an empty cell.
const ENG_TILE* tile_of(const ENG_CELL* cell) {
    if (cell == nullptr || cell->tile <= 0 || cell->tile > ENG_LAST_TILE) return nullptr;
    return &tiles[cell->tile];
}

// ---- cell set-up ----

void set_up_cell(CellView& v, const Camera& camera) {
    // Must run before set_up_columns, because it may move d0 to the near plane and the columns are
    // projected with that d0.
    const ENG_CELL& cell = *v.cell;
    v.shade = shade_cells ? shade_row_for(cell.light, cell.brightness, v.n) : nullptr;
    for (int i = 0; i < 4; ++i) {
        v.up[i] = cell.up[i] - camera.y;
        v.down[i] = cell.down[i] - camera.y;
    }
    v.t = 1;
    v.clipped = v.d0 < ENG_NEAR_PLANE;
    if (v.clipped) {
        // The cut slides the near corners along the slope toward the far ones. With d1 = 37 and d0
        // = -27, t is 32 / 64 = 0.5, so a near corner at height 0 whose far corner is at 64 moves
        // to 32. d1 - d0 is cell_size, which draw_world has checked to be positive.
        v.t = (v.d1 - 5) / (v.d1 - v.d0);
        v.up[NEAR_LEFT] = v.up[FAR_LEFT] + (v.up[NEAR_LEFT] - v.up[FAR_LEFT]) * v.t;
        v.up[NEAR_RIGHT] = v.up[FAR_RIGHT] + (v.up[NEAR_RIGHT] - v.up[FAR_RIGHT]) * v.t;
        v.down[NEAR_LEFT] = v.down[FAR_LEFT] + (v.down[NEAR_LEFT] - v.down[FAR_LEFT]) * v.t;
        v.down[NEAR_RIGHT] = v.down[FAR_RIGHT] + (v.down[NEAR_RIGHT] - v.down[FAR_RIGHT]) * v.t;
        v.d0 = ENG_NEAR_PLANE;
    }
    for (int i = 0; i < 4; ++i) {
        const double d = (i == NEAR_LEFT || i == NEAR_RIGHT) ? v.d0 : v.d1;
        v.up_row[i] = screen_row(v.up[i], camera, d);
        v.down_row[i] = screen_row(v.down[i], camera, d);
    }
    v.bitmap_near = eng_trunc(wall_height * focal_y / v.d0);
    v.bitmap_far = eng_trunc(wall_height * focal_y / v.d1);
    // Decided once per cell from the clipped near distance, so its walls and level faces agree on
    // it.
    v.perspective = perspective_distance > v.d0;
}

void set_up_columns(CellView& v, const Camera& camera) {
    const double x0 = static_cast<double>(v.column) * cell_size;
    const double x1 = static_cast<double>(v.column + 1) * cell_size;
    v.xnl = screen_column(x0, camera, v.d0);
    v.xnr = screen_column(x1, camera, v.d0);
    v.xfl = screen_column(x0, camera, v.d1);
    v.xfr = screen_column(x1, camera, v.d1);
}

// ---- walls ----

struct WallEnd {
    int32_t column, top, bottom;
    double distance;
    int32_t texture_column;
    int32_t bitmap_height;
};

// Rows, columns, distances and texture columns stay paired with their end, and the ends may come
// in either screen order. The bitmap must not be null.
void draw_side(const CellView& v, const ENG_BITMAP* bitmap, int16_t stretch, const WallEnd& a, const WallEnd& b) {
    ENG_WALL w{};
    const WallEnd* ends[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        w.top[i] = ends[i]->top;
        w.bottom[i] = ends[i]->bottom;
        w.column[i] = ends[i]->column;
        w.distance[i] = eng_trunc(ends[i]->distance);
        w.texture_column[i] = ends[i]->texture_column;
    }
    // The drawer takes the screen heights in screen order.
    const bool a_left = a.column <= b.column;
    w.bitmap_height_left = a_left ? a.bitmap_height : b.bitmap_height;
    w.bitmap_height_right = a_left ? b.bitmap_height : a.bitmap_height;
    w.texture = tile_buffer + bitmap->offset;
    w.perspective = v.perspective;
    w.has_zero = bitmap->has_zero;
    w.translucency = bitmap->translucency;
    w.bottom_aligned = bitmap->bottom_aligned;
    w.stretch = stretch != 0;
    w.shade_row = v.shade;
    draw_wall_columns(w);
}

// Multiplying by t cuts the texture at the near plane instead of squeezing all of it into the part
// that is left. For a wall_width of 64, an inset of 1.15 and t = 1 this is 62.85 texels, or
// 4118937 in 16.16.
int32_t texture_extent(double inset, double t) { return eng_trunc((wall_width - inset) * t * 65536); }

// A neighbour covers the shared side when its upper face spans at least
// this cell's on that edge, and its lower face at most.
bool hides(const ENG_CELL& cell, int32_t row, int32_t column, const int mine[2], const int theirs[2]) {
    const ENG_CELL* other = cell_at(row, column);
    const ENG_TILE* tile = tile_of(other);
    // An empty neighbour, or one without an upper face, leaves the side visible.
    if (tile == nullptr || tile->face[ENG_FACE_UP] < 0) return false;
    for (int i = 0; i < 2; ++i) {
        // mine[i] and theirs[i] name the same corner of the world as seen from the two cells, for
        // example this cell's NEAR_RIGHT and the right neighbour's NEAR_LEFT. Equal heights count
        // as covered.
        if (other->up[theirs[i]] < cell.up[mine[i]]) return false;
        if (other->down[theirs[i]] > cell.down[mine[i]]) return false;
    }
    return true;
}

// Needs no visibility test, because it is drawn first in the cell and everything nearer paints
// over it. The far edge is never clipped, so the full texture width is used.
void draw_far_side(const CellView& v) {
    const ENG_BITMAP* bitmap = face_bitmap(v.tile, ENG_FACE_Z_MIN);
    if (bitmap == nullptr) return;
    draw_side(v, bitmap, v.tile->stretch[ENG_STRETCH_Z_MIN],
              {v.xfl, v.up_row[FAR_LEFT], v.down_row[FAR_LEFT], v.d1, 0, v.bitmap_far},
              {v.xfr, v.up_row[FAR_RIGHT], v.down_row[FAR_RIGHT], v.d1, texture_extent(kFarWallInset, 1),
               v.bitmap_far});
}

void draw_near_sides(const CellView& v) {
    const ENG_CELL& cell = *v.cell;
    // A cell lacking its upper or lower face can be looked into, so its sides are drawn even when
    // they turn away from the camera.
    const bool open_box = v.tile->face[ENG_FACE_UP] < 0 || v.tile->face[ENG_FACE_DOWN] < 0;
    // On the x sides texture column 0 lies at the far edge and the extent at the near edge, so
    // near clipping shortens the texture at the near end.
    const WallEnd near_left = {v.xnl, v.up_row[NEAR_LEFT], v.down_row[NEAR_LEFT], v.d0,
                               texture_extent(kSideInset, v.t), v.bitmap_near};
    const WallEnd near_right = {v.xnr, v.up_row[NEAR_RIGHT], v.down_row[NEAR_RIGHT], v.d0,
                                texture_extent(kSideInset, v.t), v.bitmap_near};

    if (const ENG_BITMAP* bitmap = face_bitmap(v.tile, ENG_FACE_X_MIN)) {
        static const int mine[2] = {NEAR_LEFT, FAR_LEFT}, theirs[2] = {NEAR_RIGHT, FAR_RIGHT};
        // The left side faces the camera when the cell lies to the right of it; its near edge then
        // projects farther from the centre than its far edge, giving xnl > xfl. The right side
        // below mirrors this.
        if ((v.xnl > v.xfl || open_box) && !hides(cell, v.row, v.column - 1, mine, theirs)) {
            draw_side(v, bitmap, v.tile->stretch[ENG_STRETCH_X_MIN],
                      {v.xfl, v.up_row[FAR_LEFT], v.down_row[FAR_LEFT], v.d1, 0, v.bitmap_far}, near_left);
        }
    }
    if (const ENG_BITMAP* bitmap = face_bitmap(v.tile, ENG_FACE_X_MAX)) {
        static const int mine[2] = {NEAR_RIGHT, FAR_RIGHT}, theirs[2] = {NEAR_LEFT, FAR_LEFT};
        if ((v.xnr < v.xfr || open_box) && !hides(cell, v.row, v.column + 1, mine, theirs)) {
            draw_side(v, bitmap, v.tile->stretch[ENG_STRETCH_X_MAX], near_right,
                      {v.xfr, v.up_row[FAR_RIGHT], v.down_row[FAR_RIGHT], v.d1, 0, v.bitmap_far});
        }
    }
    if (const ENG_BITMAP* bitmap = face_bitmap(v.tile, ENG_FACE_Z_MAX)) {
        static const int mine[2] = {NEAR_LEFT, NEAR_RIGHT}, theirs[2] = {FAR_LEFT, FAR_RIGHT};
        // Once the cell is clipped its real near edge is in front of the near plane, so there is
        // no near side to show.
        if (!v.clipped && !hides(cell, v.row + 1, v.column, mine, theirs)) {
            WallEnd left = near_left, right = near_right;
            // The shared ends carry the texture columns of the x sides; this side runs from 0 at
            // the left to the full extent at the right.
            left.texture_column = 0;
            right.texture_column = texture_extent(kSideInset, 1);
            draw_side(v, bitmap, v.tile->stretch[ENG_STRETCH_Z_MAX], left, right);
        }
    }
}

// ---- faces ----

// Whether a sloped face's near-left corner lies on the far side of the line
// from its far-left to its near-right corner, i.e. the face turns its front
// to the camera.
int32_t facing_test_row(const CellView& v, const int32_t rows[4]) {
    // The line is vertical on screen and has no single row at xnl, so a value beyond ordinary rows
    // decides: -9999 lets an upper face pass and a lower one fail.
    if (v.xnr == v.xfl) return rows[NEAR_RIGHT] > rows[FAR_LEFT] ? -9999 : 9999;
    // Extends the line to column xnl. With far-left at column 100, row 100, near-right at column
    // 300, row 140, and xnl = 50, the result is 100 + 40 * -50 / 200 = 90; a near-left corner at
    // row 150 is below that, so the upper face is seen.
    const int32_t test = eng_trunc(rows[FAR_LEFT] + static_cast<double>(rows[NEAR_RIGHT] - rows[FAR_LEFT]) *
                                                        (v.xnl - v.xfl) / (v.xnr - v.xfl));
    return v.xnr < v.xfl ? -test : test;
}

void draw_face(const CellView& v, int face, const double heights[4], const int32_t rows[4]) {
    const ENG_BITMAP* bitmap = face_bitmap(v.tile, face);
    if (bitmap == nullptr) return;
    const uint8_t* texture = tile_buffer + bitmap->offset;
    const bool upper = face == ENG_FACE_UP;
    if (heights[NEAR_LEFT] == heights[NEAR_RIGHT]) {
        // Level across x: seen from above (upper) or below (lower) only.
        const bool seen = upper ? rows[NEAR_LEFT] > rows[FAR_LEFT] : rows[FAR_LEFT] > rows[NEAR_LEFT];
        if (!seen) return;
        // Side A is the far edge with texture row 0 and side B the near edge. The near texture row
        // shrinks with t, as on the walls.
        draw_floor_spans(v.xfl, v.xnl, v.xfr, v.xnr, rows[FAR_LEFT], rows[NEAR_LEFT], eng_trunc(v.d1 * 256),
                         eng_trunc(v.d0 * 256), 0, eng_trunc((floor_size - kFloorInset) * v.t * 65536), texture,
                         v.perspective, v.shade);
        return;
    }
    const int32_t test = facing_test_row(v, rows);
    // Both comparisons are strict, so a face seen exactly edge-on is not drawn.
    if (upper ? !(rows[NEAR_LEFT] > test) : !(rows[NEAR_LEFT] < test)) return;
    const double near_v = (floor_size - kFloorInset) * v.t;
    // For a floor_size of 64 and t = 1, v_near is 62.85 * 256 - 64 = 16025 and u_right is 16384 -
    // 64 = 16320, or 63.75 texels.
    const int32_t v_near = eng_trunc(near_v * 256 - kPolygonInset);
    const int32_t u_right = floor_size * 256 - kPolygonInset;
    // The one shared buffer is overwritten for each sloped face, so the polygon is valid just
    // until the next one is built.
    ENG_POLYGON* polygon = static_cast<ENG_POLYGON*>(vertex_buffer);
    polygon->count = 4;
    // The corners go round the outline; pairing them in enum order would cross the edges and the
    // polygon would no longer be convex.
    polygon->vertex[0] = {v.xnl, rows[NEAR_LEFT], kPolygonInset, v_near};
    polygon->vertex[1] = {v.xfl, rows[FAR_LEFT], kPolygonInset, kPolygonInset};
    polygon->vertex[2] = {v.xfr, rows[FAR_RIGHT], u_right, kPolygonInset};
    polygon->vertex[3] = {v.xnr, rows[NEAR_RIGHT], u_right, v_near};
    draw_textured_polygon(polygon, texture, v.shade);
}

// ---- objects ----

// The height of a face at depth z, for a face level across x that ramps
// along z (relative to the eye).
double ramp_height(double z, double near_left, double far_left) {
    // z modulo cell_size is the distance from the cell's far edge, where the height is far_left.
    // With cell_size 64, z = 1000 gives 40; for near -64 and far -32 that is 40 * -0.5 - 32 = -52.
    return eng_trunc(eng_trunc((eng_trunc(z) % cell_size) * ((near_left - far_left) / cell_size)) + far_left);
}

void object_limits(const CellView& v, const ENG_OBJECT& o, const Camera& camera, double* upper, double* lower) {
    *upper = kNoUpperLimit;
    *lower = kNoLowerLimit;
    // Without a tile or an X_MAX face the object is not cut.
    if (v.tile == nullptr || v.tile->face[ENG_FACE_X_MAX] < 0) return;
    // The lowest corner of the upper face, relative to the eye; camera.y is added back below
    // because object positions are world heights.
    int32_t top = eng_trunc(v.up[0]);
    for (int i = 1; i < 4; ++i) top = std::min(top, eng_trunc(v.up[i]));
    if (top + camera.y > o.y + o.height) {
        // Wholly below the upper face: only what shows below the lower one.
        int32_t bottom = eng_trunc(v.down[0]);
        // The highest corner of the lower face, so an object under a slanted face is not cut too
        // early; a ramp along z replaces it with the height at the object's own depth.
        for (int i = 1; i < 4; ++i) bottom = std::max(bottom, eng_trunc(v.down[i]));
        *upper = bottom;
        if (v.down[NEAR_LEFT] == v.down[NEAR_RIGHT] && v.down[NEAR_LEFT] != v.down[FAR_LEFT])
            *upper = ramp_height(o.z, v.down[NEAR_LEFT], v.down[FAR_LEFT]);
    } else {
        *lower = top;
        // The object reaches the upper face or stands above it, so the part below that face is
        // hidden. With the eye at 100, a face at 64 and an object at y = 64 of height 50, the
        // lower limit is -36.
        if (v.up[NEAR_LEFT] == v.up[NEAR_RIGHT] && v.up[NEAR_LEFT] != v.up[FAR_LEFT])
            *lower = ramp_height(o.z, v.up[NEAR_LEFT], v.up[FAR_LEFT]);
    }
}

void draw_editor_marker(const ENG_OBJECT& o, const Camera& camera) {
    const double d = camera.z - o.z;
    // Written as a negated test so that a NaN distance is rejected too.
    if (!(d >= ENG_NEAR_PLANE)) return;
    const int32_t column = screen_column(o.x, camera, d);
    const int32_t bottom = screen_row(o.y - camera.y, camera, d);
    const int32_t top = bottom - eng_trunc(o.height * focal_y / d);
    draw_vertical_line(column, kEditorColour);
    draw_horizontal_line(bottom + 1, 0, max_x, kEditorColour);
    draw_horizontal_line(top - 1, 0, max_x, kEditorColour);
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", eng_trunc(o.x), eng_trunc(o.y), eng_trunc(o.z));
    editor_draw_string(text, column + 4, 20, kEditorColour, ENG_TARGET_SCREEN);
    std::snprintf(text, sizeof text, "%d", o.sprite);
    editor_draw_string(text, column + 4, 32, kEditorColour, ENG_TARGET_SCREEN);
}

// Slot 0 does not count as an object, so an index of 0 in a cell's list is skipped.
bool live_object(int16_t index) { return index > 0 && index < ENG_OBJECT_CAPACITY; }
// Gives a dead index a depth of 0 so that sorting never reads outside the object array.
double object_z(int16_t index) { return live_object(index) ? objects[index].z : 0.0; }

void draw_objects(const CellView& v, ENG_CELL_OBJECTS& list, const Camera& camera, int32_t editor) {
    // Caps the count so that the sort and the drawing stay inside the list's array.
    const int count = std::min<int>(list.count, ENG_CELL_MAX_OBJECTS);
    // Farthest first; equal depths keep their order.
    for (int i = 1; i < count; ++i) {
        const int16_t moving = list.objects[i];
        const double z = object_z(moving);
        int j = i;
        // A smaller z is farther from the camera, so the order is ascending. The strict comparison
        // keeps equal depths in place, and the sort rearranges the cell's stored list itself.
        for (; j > 0 && object_z(list.objects[j - 1]) > z; --j) list.objects[j] = list.objects[j - 1];
        list.objects[j] = moving;
    }
    const double x0 = static_cast<double>(v.column) * cell_size;
    const double x1 = static_cast<double>(v.column + 1) * cell_size;
    for (int i = 0; i < count; ++i) {
        const int16_t index = list.objects[i];
        if (!live_object(index)) continue;
        const ENG_OBJECT o = objects[index];
        // In the editor the marker replaces the selected object's sprite.
        if (o.row == kEditorSelection && editor) {
            draw_editor_marker(o, camera);
            continue;
        }
        const double d = camera.z - o.z;
        if (!(d >= ENG_NEAR_PLANE)) continue;
        // The fog distance comes from the object's own z rather than the row of the cell being
        // drawn.
        const uint8_t* shade =
            shade_objects ? shade_row_for(o.light, o.brightness, camera.row - eng_trunc(o.z / cell_size)) : nullptr;
        // The cell's x range is projected at the object's depth. An object listed in neighbouring
        // cells is thus drawn in strips, each within its own cell, so that nearer cells can cover
        // their part.
        const int32_t xl = screen_column(x0, camera, d);
        const int32_t xr = screen_column(x1, camera, d);
        double left = xl - 1, right = xr + 1;
        // With centre_x 160, a border at column 200 ends the left cell's strip at 201 and starts
        // the right one at 202; a border at column 100 gives 98 and 99. Opaque sprites keep their
        // overlap, which leaves no gap and does no harm.
        if (o.transparency) {
            // A blended object in two cells must not be blended twice on
            // their shared columns.
            left = xl > centre_x ? xl + 2 : xl - 1;
            right = xr <= centre_x ? xr - 2 : xr + 1;
        }
        double upper, lower;
        object_limits(v, o, camera, &upper, &lower);
        draw_object_sprite(index, camera.x, camera.y, camera.z, left, right, upper, lower, shade);
    }
}

// ---- editor overlay ----

void draw_number(int value, int32_t column, int32_t row, bool right_aligned) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", value);
    // Moves the start left by the width of the text, so that its end meets the given column.
    if (right_aligned) column -= length * ENG_EDITOR_ADVANCE;
    editor_draw_string(text, column, row, kEditorColour, ENG_TARGET_SCREEN);
}

void draw_centred_number(int value, const CellView& v, int32_t row) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", value);
    editor_draw_string(text, (v.xnl + v.xnr) / 2 - length * ENG_EDITOR_ADVANCE / 2, row, kEditorColour,
                       ENG_TARGET_SCREEN);
}

// Drawn before the cell's faces, so they may cover these lines. Any non-zero editor value draws
// the outline; the value 1 adds the numbers.
void editor_before_faces(const CellView& v, int32_t editor) {
    draw_vertical_line(v.xfl, kEditorColour);
    draw_vertical_line(v.xfr, kEditorColour);
    if (v.tile == nullptr) return;
    draw_horizontal_line(v.up_row[FAR_LEFT] - 1, v.xfl, v.xfr, kEditorColour);
    draw_horizontal_line(v.down_row[FAR_LEFT] + 1, v.xfl, v.xfr, kEditorColour);
    if (editor != 1) return;
    // World heights as stored in the cell, not the eye-relative ones in v.up.
    draw_number(v.cell->up[FAR_LEFT], v.xfl - 2, 2, true);
    draw_number(v.cell->up[FAR_RIGHT], v.xfr + 2, 2, false);
    draw_number(v.cell->down[FAR_LEFT], v.xfl - 2, max_y - 9, true);
    draw_number(v.cell->down[FAR_RIGHT], v.xfr + 2, max_y - 9, false);
}

// Drawn after the near sides so that the near outline stays on top. Its numbers use other rows
// than the far ones, which keeps the two sets apart.
void editor_after_sides(const CellView& v, int32_t editor) {
    draw_vertical_line(v.xnl, kEditorColour);
    draw_vertical_line(v.xnr, kEditorColour);
    if (v.tile != nullptr) {
        draw_horizontal_line(v.up_row[NEAR_LEFT] - 1, v.xnl, v.xnr, kEditorColour);
        draw_horizontal_line(v.down_row[NEAR_LEFT] + 1, v.xnl, v.xnr, kEditorColour);
    }
    if (editor != 1) return;
    if (v.tile != nullptr) {
        draw_number(v.cell->up[NEAR_LEFT], v.xnl - 2, 12, true);
        draw_number(v.cell->up[NEAR_RIGHT], v.xnr + 2, 12, false);
        draw_number(v.cell->down[NEAR_LEFT], v.xnl - 2, max_y - 19, true);
        draw_number(v.cell->down[NEAR_RIGHT], v.xnr + 2, max_y - 19, false);
        draw_centred_number(v.cell->tile, v, 25);
        draw_centred_number(v.cell->light, v, 55);
        draw_centred_number(v.cell->brightness, v, 65);
    }
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", v.row, v.column);
    editor_draw_string(text, v.xnr + 4, 30, kEditorColour, ENG_TARGET_SCREEN);
}

// ---- the cell ----

void draw_cell(int32_t row, int32_t column, int32_t n, const Camera& camera, int32_t editor) {
    const ENG_CELL* cell = cell_at(row, column);
    // tiles_obj is laid out like world, one object list per cell at the same index.
    ENG_CELL_OBJECTS* list = cell ? &tiles_obj[row * world_width + column] : nullptr;
    const ENG_TILE* tile = tile_of(cell);
    const bool has_objects = list != nullptr && list->count > 0;
    // The editor's cursor is the cell four rows ahead of the camera in its own column; it is drawn
    // even when empty.
    const bool cursor = editor != 0 && cell != nullptr && row == camera.row - 4 && column == camera.column;
    if (tile == nullptr && !has_objects && !cursor) return;

    CellView v{};
    v.cell = cell;
    v.tile = tile;
    v.row = row;
    v.column = column;
    v.n = n;
    // The camera looks toward smaller z, so a row's far edge is its lower z. With cell_size 64 and
    // camera.z 1000, row 11 gives d1 = 296 and d0 = 232.
    v.d1 = camera.z - static_cast<double>(row) * cell_size;
    v.d0 = camera.z - static_cast<double>(row + 1) * cell_size;
    if (tile) {
        set_up_cell(v, camera);
    } else if (v.d0 < ENG_NEAR_PLANE) {
        // An empty cell has no corner heights to cut, but its columns are still divided by d0.
        v.d0 = ENG_NEAR_PLANE;
    }
    set_up_columns(v, camera);

    if (cursor) editor_before_faces(v, editor);
    if (tile) {
        draw_far_side(v);
        draw_face(v, ENG_FACE_UP, v.up, v.up_row);
        draw_face(v, ENG_FACE_DOWN, v.down, v.down_row);
    }
    // After the faces, so that objects stand in front of them, and before the near sides, which
    // may hide them.
    if (has_objects) draw_objects(v, *list, camera, editor);
    if (tile) draw_near_sides(v);
    if (cursor) editor_after_sides(v, editor);
}

// The centre row carries the horizon shift for one draw, whichever way the
// draw ends.
struct CentreRowShift {
    int32_t saved;
    // The shift is a percentage of max_y, and a positive one moves the horizon down: 10 with max_y
    // 199 adds 19 rows.
    CentreRowShift() : saved(centre_y) { centre_y += horizon_shift * max_y / 100; }
    ~CentreRowShift() { centre_y = saved; }
};

double corner_height(double x, double z, bool upper) {
    const int32_t column = eng_trunc(x / cell_size);
    const int32_t row = eng_trunc(z / cell_size);
    const ENG_CELL* cell = world ? cell_at(row, column) : nullptr;
    // Tells callers apart from a real height when the point is outside the world, the cell is
    // empty or no world is loaded.
    if (cell == nullptr || cell->tile == 0) return ENG_NO_FLOOR;
    const int16_t* h = upper ? cell->up : cell->down;
    const int u0 = h[NEAR_LEFT], u1 = h[FAR_LEFT], u2 = h[NEAR_RIGHT];
    if (u0 == u1 && u0 == u2) return u0;
    // Equal left corners mean the face can slope just along x, so the height is measured from the
    // left edge.
    if (u0 == u1) return u0 + static_cast<double>(u2 - u0) / cell_size * (eng_trunc(x) % cell_size);
    // Otherwise the slope is followed along z from the far edge. With far 0, near 64 and cell_size
    // 64, a point 16 units in gives 16.
    return u1 + static_cast<double>(u0 - u1) / cell_size * (eng_trunc(z) % cell_size);
}

}  // namespace

// May be called again: the settings are reset and the row lengths recomputed, while buffers that
// already exist are kept.
void init_3d_engine() {
    shade_cells = 0;
    shade_objects = 0;
    horizon_shift = 0;
    fog_distance = 8;
    fog_rate = 1.0;
    init_game_font_map();
    if (vertex_buffer == nullptr) {
        vertex_buffer = engine_alloc(ENG_VERTEX_BUFFER_SIZE, "cua in init 3d engine");
        if (vertex_buffer == nullptr) engine_fatal("%s", kNoMemory);
    }
    if (row_length_table == nullptr) {
        row_length_table = static_cast<uint8_t*>(engine_alloc(ENG_ROW_LENGTHS, "row lenght table in init 3d engine"));
        if (row_length_table == nullptr) engine_fatal("%s", kNoMemory);
    }
    // Columns on each side of the camera's that can reach the view n rows
    // ahead, for the view and cell size of this moment.
    const int32_t half = max_x / 2;
    for (int n = 0; n < ENG_ROW_LENGTHS; ++n) {
        // The added 10 keeps the distance above zero for the camera's own row.
        const int32_t distance = n * cell_size + 10;
        int entry = 2;
        // Finds the largest k whose offset still falls inside the right half of the view, then
        // adds 2 as a margin. With max_x 319, focal_x 198, cell_size 64 and n = 4, each cell is
        // about 47.6 columns wide, so k = 3 and the entry is 5. The largest entry, 102, fits a
        // byte.
        for (int k = 100; k >= 1; --k) {
            if (half + static_cast<double>(k) * cell_size * focal_x / distance < max_x) {
                entry = k + 2;
                break;
            }
        }
        row_length_table[n] = static_cast<uint8_t>(entry);
    }
    raster_reserve_rows(max_y + 1);
}

// Clearing the pointers makes a second call harmless, stops draw_world from drawing and lets
// init_3d_engine allocate anew. The edge tables are released separately by raster_release.
void free_3d_engine() {
    if (vertex_buffer) engine_free(vertex_buffer);
    if (row_length_table) engine_free(row_length_table);
    vertex_buffer = nullptr;
    row_length_table = nullptr;
}

// Takes the last row and column, not counts. For 199 and 319 the integer divisions give focal_x
// 198, focal_y 164 and the centre (160, 100). row_length_table is left as init_3d_engine computed
// it.
void set_view_size(int32_t max_row, int32_t max_column) {
    max_y = max_row;
    max_x = max_column;
    focal_x = (max_x / 2) * 200 / 160;
    focal_y = (max_y / 2) * 166 / 100;
    centre_x = (max_x + 1) / 2;
    centre_y = (max_y + 1) / 2;
    // The edge tables do not grow while drawing, so they must fit the new height before the next
    // draw.
    raster_reserve_rows(max_y + 1);
    resize_background(background_scale_y * (max_y + 1) / 100, background_scale_x * (max_x + 1) / 100);
}

void draw_world(double camera_x, double camera_y, double camera_z, int32_t editor) {
    if (world == nullptr || tiles_obj == nullptr || screen_buffer == nullptr || vertex_buffer == nullptr ||
        row_length_table == nullptr || cell_size <= 0)
        return;
    // Must come before the camera, which copies the shifted centre_y.
    CentreRowShift shift;
    Camera camera{camera_x, camera_y, camera_z, eng_trunc(camera_x / cell_size), eng_trunc(camera_z / cell_size),
                  centre_y};
    // Keeps n inside row_length_table when view_depth is larger.
    const int32_t depth = std::min(view_depth, ENG_ROW_LENGTHS - 1);
    for (int32_t n = depth; n >= 0; --n) {
        const int32_t row = camera.row - n;
        const double far_distance = camera.z - static_cast<double>(row) * cell_size;
        // Even the far edge is closer than the near plane, so nothing of the row can be seen; this
        // also keeps d1 usable as a divisor in draw_cell.
        if (far_distance < ENG_NEAR_PLANE) continue;
        const int32_t k = row_length_table[n];
        // The outer cells first, the camera's column last.
        for (int32_t column = camera.column - k; column < camera.column; ++column)
            draw_cell(row, column, n, camera, editor);
        // Both loops work inward, so the sides of cells nearer the camera's column cover those
        // farther out. Columns outside the world are dropped by draw_cell.
        for (int32_t column = camera.column + k; column >= camera.column; --column)
            draw_cell(row, column, n, camera, editor);
    }
}

// A cell is a slab: its upper face is the floor for what stands on it, its lower face the ceiling
// for what is beneath.
double get_floor_height(double x, double z) { return corner_height(x, z, true); }
double get_ceiling_height(double x, double z) { return corner_height(x, z, false); }

void draw_vertical_line(int32_t column, uint8_t colour) {
    if (screen_buffer == nullptr || column < 0 || column > max_x) return;
    uint8_t* p = screen_buffer + column;
    for (int32_t row = 0; row <= max_y; ++row, p += max_x + 1) *p = colour;
}

// Both end columns are included. The range is clipped to the view, and one that is empty or
// reversed draws nothing.
void draw_horizontal_line(int32_t row, int32_t first_column, int32_t last_column, uint8_t colour) {
    if (screen_buffer == nullptr || row < 0 || row > max_y) return;
    first_column = std::max(first_column, 0);
    last_column = std::min(last_column, max_x);
    if (last_column < first_column) return;
    std::fill(screen_buffer + static_cast<int64_t>(row) * (max_x + 1) + first_column,
              screen_buffer + static_cast<int64_t>(row) * (max_x + 1) + last_column + 1, colour);
}
