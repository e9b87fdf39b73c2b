// The pixel drawers of the renderer: textured polygons for sloped faces,
// spans for faces level across x, wall columns, scaled sprites and a blur.
// They write 8-bit indices into screen_buffer (stride max_x + 1) and clip to
// columns 0..max_x and rows 0..max_y.
//
// Fixed point: 16.16 for screen edges, texture coordinates and steps, 8.8 for
// polygon vertex texture coordinates. Every product, step and accumulator is
// held in 64 bits, so huge slabs close to the eye cannot wrap around.
#pragma once

#include <cstdint>

// The transparency table of sprite edge blending and the blur.
constexpr int ENG_BLEND_TABLE = 1;

// Double to whole screen units, toward zero, saturating at +-2^30 so that a
// point next to the near plane cannot overflow what is computed from it.
constexpr double ENG_SCREEN_LIMIT = 1073741824.0;
inline int32_t eng_trunc(double value) {
    if (!(value > -ENG_SCREEN_LIMIT)) return value != value ? 0 : -static_cast<int32_t>(ENG_SCREEN_LIMIT);
    if (value >= ENG_SCREEN_LIMIT) return static_cast<int32_t>(ENG_SCREEN_LIMIT);
    return static_cast<int32_t>(value);
}

// The polygon buffer of init_3d_engine: a vertex count and the vertices.
constexpr int ENG_VERTEX_BUFFER_SIZE = 1000;
constexpr int ENG_POLYGON_MAX_VERTICES = 57;

struct ENG_VERTEX {
    int32_t x;  // screen column
    int32_t y;  // screen row
    int32_t u;  // texture column, 8.8
    int32_t v;  // texture row, 8.8
};

struct ENG_POLYGON {
    uint8_t count;
    ENG_VERTEX vertex[ENG_POLYGON_MAX_VERTICES];
};
static_assert(sizeof(ENG_POLYGON) <= ENG_VERTEX_BUFFER_SIZE);

// One row of the polygon edge tables: the leftmost and rightmost columns
// reached by an edge on that row, with the texture coordinates there.
struct ENG_EDGE_ROW {
    int32_t left;
    int32_t right;
    int64_t left_u, left_v;
    int64_t right_u, right_v;
};

// The edge tables hold at least this many rows, and max_y + 1 once the view
// is taller (see raster_reserve_rows).
constexpr int ENG_MIN_EDGE_ROWS = 801;

// Grows the edge tables to hold `rows` rows. Called when the view is set up,
// never while drawing; they never shrink.
void raster_reserve_rows(int rows);
// Releases the edge tables.
void raster_release();
// The edge tables and their row count, for tests.
const ENG_EDGE_ROW* raster_edge_rows(int* rows);

// Adds an edge to the edge tables.
void scan_polygon_edge(const ENG_VERTEX& a, const ENG_VERTEX& b);

// A convex polygon. Colour 0 is drawn like any other colour. The shade row is
// applied when shade_cells is set and it is not unshaded_row.
void draw_textured_polygon(const ENG_POLYGON* polygon, const uint8_t* texture, const uint8_t* shade_row);

// A face level across x between screen rows A and B. The distances are in
// 256ths of a world unit, the texture rows in 16.16; the texture's u always
// runs across the whole span.
void draw_floor_spans(int32_t left_a, int32_t left_b, int32_t right_a, int32_t right_b, int32_t row_a,
                      int32_t row_b, int32_t distance_a, int32_t distance_b, int32_t texture_row_a,
                      int32_t texture_row_b, const uint8_t* texture, uint8_t perspective,
                      const uint8_t* shade_row);

// A wall between two screen columns, its two ends given in either order.
struct ENG_WALL {
    int32_t top[2];     // screen rows of the upper edge at ends 0 and 1
    int32_t bottom[2];  // screen rows of the lower edge
    int32_t column[2];
    int32_t distance[2];  // whole world units
    int32_t texture_column[2];  // 16.16
    // The screen height of one bitmap height at the left and the right end
    // (left first whatever the order of the ends).
    int32_t bitmap_height_left;
    int32_t bitmap_height_right;
    const uint8_t* texture;
    uint8_t perspective;
    uint8_t has_zero;       // texel 0 leaves the pixel
    uint8_t translucency;   // N: blend through table N - 1
    uint8_t bottom_aligned; // the bitmap's last row meets the lower edge
    uint8_t stretch;        // the bitmap fills every column's height
    const uint8_t* shade_row;
};
void draw_wall_columns(const ENG_WALL& wall);

// An object's sprite seen from the camera, inside the columns left..right
// and the heights upper..lower (relative to the camera's y). Colour 0 is
// transparent.
void draw_object_sprite(int32_t object, double camera_x, double camera_y, double camera_z, double left_limit,
                        double right_limit, double upper_limit, double lower_limit, const uint8_t* shade_row);

// Softens a screen region through table 1, clipped to the view.
void blur_screen_region(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t horizontal_passes,
                        int32_t vertical_passes);
