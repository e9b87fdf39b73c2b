/*
 * Draws textured polygons, floor spans, walls and object sprites into the 8-bit screen_buffer, and
 * blurs parts of it. The drawing routines share one pattern: compute steps from the unclipped
 * shape, mostly in 16.16 fixed point, advance the start values past whatever lies off the screen,
 * then write rows or columns. Shading and blending are lookups in the transparency tables, and a
 * missing table falls back to plain drawing. Nothing here tests depth, so what is drawn later
 * covers what was drawn before. Polygons share one edge table, which raster_reserve_rows has to
 * enlarge before a taller view can be filled completely.
 */
#include "engine/raster.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"

namespace {

// The edge tables of every view up to 801 rows; a taller view moves them to
// the heap once, when it is set up. They are outside the tracked memory, as
// they are not a level's.
ENG_EDGE_ROW base_rows[ENG_MIN_EDGE_ROWS];
std::vector<ENG_EDGE_ROW> grown_rows;
// Points at base_rows or at the storage of grown_rows, and has to be set again whenever that
// vector is resized or released.
ENG_EDGE_ROW* edge_rows = base_rows;
int edge_row_count = ENG_MIN_EDGE_ROWS;

// The shade row when it changes anything.
const uint8_t* active_shade(uint8_t enabled, const uint8_t* shade_row) {
    // The unshaded row is recognised by its address, not its contents. A null result lets the
    // drawers skip the lookup altogether.
    if (!enabled || shade_row == nullptr || shade_row == unshaded_row) return nullptr;
    return shade_row;
}

// A screen row is max_x + 1 bytes long: with max_x 319, the pixel at x 5, y 2 is at offset 645.
// The product is taken in 64 bits.
uint8_t* pixel_at(int32_t x, int32_t y) {
    return screen_buffer + static_cast<int64_t>(y) * (max_x + 1) + x;
}

// The mask makes textures repeat every 256 texels, also below zero: a coordinate of -65536 gives
// texel 255.
inline int texel_index(int64_t coordinate) { return static_cast<int>((coordinate >> 16) & 255); }

// Writes one row of a floor texture: u steps across, the texture row is fixed.
void floor_row(uint8_t* out, int32_t count, const uint8_t* texture_row, int64_t u, int64_t u_step,
               const uint8_t* shade) {
    // Shading is decided once per row, which keeps the test out of the pixel loops.
    if (shade) {
        for (int32_t i = 0; i < count; ++i, u += u_step) out[i] = shade[texture_row[texel_index(u)]];
    } else {
        for (int32_t i = 0; i < count; ++i, u += u_step) out[i] = texture_row[texel_index(u)];
    }
}

}  // namespace

void raster_reserve_rows(int rows) {
    // The table only grows. Growing makes pointers from raster_edge_rows out of date; old contents
    // do not matter, as each polygon resets the rows it uses.
    if (rows <= edge_row_count) return;
    grown_rows.resize(static_cast<size_t>(rows));
    edge_rows = grown_rows.data();
    edge_row_count = rows;
}

void raster_release() {
    // Swapping with an empty vector really gives the memory back, where clear() could keep it.
    // edge_rows must then return to base_rows or it would dangle.
    std::vector<ENG_EDGE_ROW>().swap(grown_rows);
    edge_rows = base_rows;
    edge_row_count = ENG_MIN_EDGE_ROWS;
}

const ENG_EDGE_ROW* raster_edge_rows(int* rows) {
    *rows = edge_row_count;
    return edge_rows;
}

// ---- polygons ----

void scan_polygon_edge(const ENG_VERTEX& first, const ENG_VERTEX& second) {
    // A level edge would divide by zero below. Its end points belong to the neighbouring edges
    // too, which record that row if they are not level themselves.
    if (first.y == second.y) return;
    // Ordering the ends from top to bottom keeps dy positive and makes the polygon's winding
    // irrelevant.
    const ENG_VERTEX& a = first.y < second.y ? first : second;
    const ENG_VERTEX& b = first.y < second.y ? second : first;
    const int32_t last_row = std::min({b.y, max_y, edge_row_count - 1});
    if (b.y < 0 || a.y > last_row) return;

    const int64_t dy = static_cast<int64_t>(b.y) - a.y;
    const int64_t x_step = ((static_cast<int64_t>(b.x) - a.x) * 65536) / dy;
    // Vertex texture coordinates carry 8 fractional bits, so times 256 they become 16.16: a u of
    // 512 turns into 131072, texel 2.
    const int64_t u_step = ((static_cast<int64_t>(b.u) - a.u) * 256) / dy;
    const int64_t v_step = ((static_cast<int64_t>(b.v) - a.v) * 256) / dy;
    int64_t x = static_cast<int64_t>(a.x) * 65536;
    int64_t u = static_cast<int64_t>(a.u) * 256;
    int64_t v = static_cast<int64_t>(a.v) * 256;
    int32_t row = a.y;
    // Edges starting above the screen are advanced to row 0 in one go: from row -3, three steps
    // are added.
    if (row < 0) {
        x += x_step * -row;
        u += u_step * -row;
        v += v_step * -row;
        row = 0;
    }
    for (; row <= last_row; ++row, x += x_step, u += u_step, v += v_step) {
        ENG_EDGE_ROW& edge = edge_rows[row];
        const int64_t column = x >> 16;
        // Each edge can only widen the row. On a tie the edge scanned first keeps its texture
        // coordinates.
        if (column < edge.left) {
            edge.left = static_cast<int32_t>(column);
            edge.left_u = u;
            edge.left_v = v;
        }
        if (column > edge.right) {
            edge.right = static_cast<int32_t>(column);
            edge.right_u = u;
            edge.right_v = v;
        }
    }
}

// Fills one span per row, from the leftmost to the rightmost edge, so a convex outline is
// expected; a notch in the side would be filled in.
void draw_textured_polygon(const ENG_POLYGON* polygon, const uint8_t* texture, const uint8_t* shade_row) {
    const int count = std::min<int>(polygon->count, ENG_POLYGON_MAX_VERTICES);
    if (count < 1 || screen_buffer == nullptr) return;
    int32_t top = polygon->vertex[0].y, bottom = top;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, polygon->vertex[i].y);
        bottom = std::max(bottom, polygon->vertex[i].y);
    }
    if (bottom < 0 || top > max_y) return;
    top = std::max(top, 0);
    // Also held to the edge table, so a view taller than the reserved rows is cut off and does not
    // run past the table.
    bottom = std::min({bottom, max_y, edge_row_count - 1});
    for (int32_t row = top; row <= bottom; ++row) {
        // Starting with left beyond right marks the row as empty. If no edge reaches it, the fill
        // loop below does not run for it.
        edge_rows[row].left = 10000;
        edge_rows[row].right = -10000;
    }
    // The modulo joins the last vertex back to the first and closes the outline.
    for (int i = 0; i < count; ++i) scan_polygon_edge(polygon->vertex[i], polygon->vertex[(i + 1) % count]);

    const uint8_t* shade = active_shade(shade_cells, shade_row);
    // A one-pixel row keeps the steps of the row before it.
    int64_t u_step = 0, v_step = 0;
    for (int32_t row = top; row <= bottom; ++row) {
        const ENG_EDGE_ROW& edge = edge_rows[row];
        int32_t left = edge.left;
        const int32_t right = std::min(edge.right, max_x);
        // Taken from the unclipped edges, so clipping at the screen's sides does not change the
        // texture's scale. With left 10 and right 20 there are ten steps, and column 20 lands on
        // about right_u.
        const int64_t width = static_cast<int64_t>(edge.right) - edge.left;
        if (width > 0) {
            u_step = (edge.right_u - edge.left_u) / width;
            v_step = (edge.right_v - edge.left_v) / width;
        }
        int64_t u = edge.left_u, v = edge.left_v;
        // Skips the texels of the hidden columns: with left at -4, u and v advance by four steps
        // before column 0 is drawn.
        if (left < 0) {
            u += u_step * -static_cast<int64_t>(left);
            v += v_step * -static_cast<int64_t>(left);
            left = 0;
        }
        uint8_t* out = pixel_at(0, row);
        for (int32_t x = left; x <= right; ++x, u += u_step, v += v_step) {
            const uint8_t texel = texture[texel_index(v) * 256 + texel_index(u)];
            out[x] = shade ? shade[texel] : texel;
        }
    }
}

// ---- spans ----

void draw_floor_spans(int32_t left_a, int32_t left_b, int32_t right_a, int32_t right_b, int32_t row_a,
                      int32_t row_b, int32_t distance_a, int32_t distance_b, int32_t texture_row_a,
                      int32_t texture_row_b, const uint8_t* texture, uint8_t perspective,
                      const uint8_t* shade_row) {
    // From here on, a is the upper end. Every paired value has to be swapped along with the rows,
    // or edges and texture would no longer match.
    if (row_a > row_b) {
        std::swap(left_a, left_b);
        std::swap(right_a, right_b);
        std::swap(row_a, row_b);
        std::swap(distance_a, distance_b);
        std::swap(texture_row_a, texture_row_b);
    }
    if (row_a > max_y || row_b < 0 || screen_buffer == nullptr) return;
    // The renderer never passes a distance under the near plane; a zero one
    // from elsewhere must not divide.
    distance_a = std::max(distance_a, 1);
    distance_b = std::max(distance_b, 1);

    // Perspective: p / q is the texture row, both linear on the screen.
    double q = 0, p = 0, q_step = 0, p_step = 0;
    int64_t texture_row = texture_row_a, texture_row_step = 0;
    // The texture row comes in as 16.16. For row 10 at distance 100, p is 655360 * 256 / 100 =
    // 1677721 and q is 16777216 / 100 = 167772, and p / q truncates to 10 again.
    const int64_t p_a = (static_cast<int64_t>(texture_row_a) * 256) / distance_a;
    if (perspective) {
        q = static_cast<double>((int64_t{1} << 24) / distance_a);
        p = static_cast<double>(p_a);
    }
    int64_t left_step = 0, right_step = 0;
    if (row_a != row_b) {
        const int64_t dy = static_cast<int64_t>(row_b) - row_a;
        // One shared reciprocal in 16.16, so the edge steps below are multiplications. The
        // differences are widened to 64 bits first.
        const int64_t s = 65536 / dy;
        left_step = (static_cast<int64_t>(left_b) - left_a) * s;
        right_step = (static_cast<int64_t>(right_b) - right_a) * s;
        if (perspective) {
            const int64_t p_b = (static_cast<int64_t>(texture_row_b) * 256) / distance_b;
            // Dividing by dy + 1 instead of dy makes the last row stop just short of the far
            // texture row.
            p_step = static_cast<double>((p_b - p_a) / (dy + 1));
            // 256 * s is 2^24 / dy, so this step has the same scale as q above.
            q_step = static_cast<double>(s) * 256 / distance_b - static_cast<double>(s) * 256 / distance_a;
        } else {
            texture_row_step = (static_cast<int64_t>(texture_row_b) - texture_row_a) / (dy + 1);
        }
    }

    int64_t left = static_cast<int64_t>(left_a) * 65536;
    int64_t right = static_cast<int64_t>(right_a) * 65536;
    // Clipped only now, since the steps had to be computed from the full height.
    row_b = std::min(row_b, max_y);
    int32_t row = row_a;
    // Every running value has to skip the hidden rows together, or the texture would slide against
    // the edges.
    if (row < 0) {
        const int64_t skip = -static_cast<int64_t>(row);
        left += left_step * skip;
        right += right_step * skip;
        p += p_step * static_cast<double>(skip);
        q += q_step * static_cast<double>(skip);
        texture_row += texture_row_step * skip;
        row = 0;
    }
    const uint8_t* shade = active_shade(shade_cells, shade_row);
    // The texture stops 75000, a little over one texel, short of the floor's edge. With a
    // floor_size of 256, u stays below texel 255 and does not wrap round to column 0.
    const int64_t u_extent = static_cast<int64_t>(floor_size) * 65536 - 75000;
    for (; row <= row_b; ++row) {
        int64_t first = left >> 16;
        int64_t last = (right >> 16) + 1;  // one column beyond the right edge
        if (last >= first) {
            // Each row spreads the whole texture width over its own columns, counted before
            // clipping.
            const int64_t u_step = u_extent / (last - first + 1);
            int64_t u = 0;
            if (first < 0) {
                u = u_step * -first;
                first = 0;
            }
            last = std::min<int64_t>(last, max_x);
            // One texture row serves the whole screen row, so the division is needed once per row
            // and not once per pixel.
            const int v = perspective ? (eng_trunc(p / q) & 255) : texel_index(texture_row);
            // Fails when the span lies wholly beyond the right side of the screen, or wholly left
            // of it.
            if (last >= first) {
                floor_row(pixel_at(static_cast<int32_t>(first), row), static_cast<int32_t>(last - first + 1),
                          texture + v * 256, u, u_step, shade);
            }
        }
        left += left_step;
        right += right_step;
        p += p_step;
        q += q_step;
        texture_row += texture_row_step;
    }
}

// ---- walls ----

namespace {

// In the holed modes texel 0 leaves the screen pixel as it was. The blend modes look up the texel
// together with the pixel already there.
enum WallMode { WALL_PLAIN, WALL_SHADED, WALL_HOLED, WALL_HOLED_SHADED, WALL_BLEND, WALL_HOLED_BLEND };

// The mode is fixed at compile time, so each instance's loop contains only its own case. Plain and
// holed columns do not read table, which may then be null.
template <WallMode mode>
void wall_column(uint8_t* out, int32_t count, int32_t stride, const uint8_t* texture_column, int64_t v,
                 int64_t v_step, const uint8_t* table) {
    for (int32_t i = 0; i < count; ++i, out += stride, v += v_step) {
        // Textures are stored 256 texels to a row, so going down one texel means moving 256 bytes.
        const uint8_t texel = texture_column[texel_index(v) * 256];
        if constexpr (mode == WALL_PLAIN) {
            *out = texel;
        } else if constexpr (mode == WALL_SHADED) {
            *out = table[texel];
        } else if constexpr (mode == WALL_HOLED) {
            if (texel) *out = texel;
        } else if constexpr (mode == WALL_HOLED_SHADED) {
            if (texel) *out = table[texel];
        } else if constexpr (mode == WALL_BLEND) {
            *out = table[texel * 256 + *out];
        } else {
            if (texel) *out = table[texel * 256 + *out];
        }
    }
}

using WallColumnFn = void (*)(uint8_t*, int32_t, int32_t, const uint8_t*, int64_t, int64_t, const uint8_t*);

}  // namespace

void draw_wall_columns(const ENG_WALL& wall) {
    if (screen_buffer == nullptr) return;
    int e0 = 0, e1 = 1;
    // Drawing goes from left to right, so the ends are read through e0 and e1. The two bitmap
    // heights are not: bitmap_height_left goes with the smaller column whichever end is stored
    // first.
    if (wall.column[0] > wall.column[1]) std::swap(e0, e1);
    const int32_t top0 = wall.top[e0], top1 = wall.top[e1];
    const int32_t bottom0 = wall.bottom[e0], bottom1 = wall.bottom[e1];
    const int32_t column0 = wall.column[e0];
    int32_t column1 = wall.column[e1];
    const int32_t distance0 = std::max(wall.distance[e0], 1);
    const int32_t distance1 = std::max(wall.distance[e1], 1);
    const int64_t u0 = wall.texture_column[e0], u1 = wall.texture_column[e1];

    // Translucency beyond the loaded tables draws opaque; has-zero still holds.
    const uint8_t* blend = wall.translucency ? transparency_table(wall.translucency - 1) : nullptr;
    const uint8_t* shade = active_shade(shade_cells, wall.shade_row);
    WallColumnFn draw_column;
    const uint8_t* table;
    // Blending comes before shading: a translucent wall ignores its shade row.
    if (blend) {
        draw_column = wall.has_zero ? wall_column<WALL_HOLED_BLEND> : wall_column<WALL_BLEND>;
        table = blend;
    } else if (wall.has_zero) {
        draw_column = shade ? wall_column<WALL_HOLED_SHADED> : wall_column<WALL_HOLED>;
        table = shade;
    } else {
        draw_column = shade ? wall_column<WALL_SHADED> : wall_column<WALL_PLAIN>;
        table = shade;
    }

    // At equal distances the texture runs linearly across the screen, so the division for each
    // column can be avoided.
    const bool affine = distance0 == distance1 || !wall.perspective;
    const int64_t one_bitmap = static_cast<int64_t>(wall_height) * 65536;
    // A bitmap shorter than one pixel on screen counts as one.
    const int64_t fixed_v_step = one_bitmap / std::max(wall.bitmap_height_left, 1);
    // Perspective: s / r is the texture column, both linear on the screen.
    int64_t u = u0, u_step = 0;
    double r = 0, s = 0, r_step = 0, s_step = 0;
    if (!affine) {
        r = static_cast<double>(65536 / distance0);
        // For texture column 20 at distance 100, s is 1310720 / 100 = 13107 and r is 65536 / 100 =
        // 655; s / r truncates to 20.
        s = static_cast<double>(u0 / distance0);
    }
    int64_t h = static_cast<int64_t>(wall.bitmap_height_left) * 65536;
    int64_t top_step = 0, bottom_step = 0, h_step = 0;
    if (column0 != column1) {
        const int64_t dx = static_cast<int64_t>(column1) - column0;
        const int64_t k = 65536 / dx;
        top_step = (static_cast<int64_t>(top1) - top0) * k;
        bottom_step = (static_cast<int64_t>(bottom1) - bottom0) * k;
        h_step = (static_cast<int64_t>(wall.bitmap_height_right) - wall.bitmap_height_left) * k;
        if (affine) {
            // dx + 1 keeps the last column just short of the far texture column, and likewise for
            // s_step below.
            u_step = (u1 - u0) / (dx + 1);
        } else {
            s_step = static_cast<double>((u1 / distance1 - u0 / distance0) / (dx + 1));
            r_step = static_cast<double>(k) / distance1 - static_cast<double>(k) / distance0;
        }
    }

    int64_t top = static_cast<int64_t>(top0) * 65536;
    int64_t bottom = static_cast<int64_t>(bottom0) * 65536;
    column1 = std::min(column1, max_x);
    int32_t x = column0;
    // The steps come from the whole wall, so a wall starting left of the screen shows the same
    // texels as it would unclipped.
    if (x < 0) {
        const int64_t skip = -static_cast<int64_t>(x);
        top += top_step * skip;
        bottom += bottom_step * skip;
        h += h_step * skip;
        u += u_step * skip;
        s += s_step * static_cast<double>(skip);
        r += r_step * static_cast<double>(skip);
        x = 0;
    }
    const int32_t stride = max_x + 1;
    int64_t v_step = fixed_v_step;
    for (; x <= column1; ++x) {
        int64_t first = top >> 16;
        int64_t last = (bottom >> 16) + 1;  // one row beyond the lower edge
        // Columns in which the lower edge lies above the upper one are left out.
        if (last >= first) {
            if (wall.stretch) {
                // Fits the full texture height into the column whatever its size: with wall_height
                // 128 and rows 10 to 73, the step is 127 * 65536 / 64 = 130048.
                if (last != first) v_step = ((static_cast<int64_t>(wall_height) - 1) * 65536) / (last - first + 1);
            } else if (!affine) {
                // The bitmap's height on screen changes along a wall in perspective, so the step
                // is worked out anew for each column. Affine walls keep the step of the left end.
                v_step = one_bitmap / std::max<int64_t>(h >> 16, 1);
            }
            // Bottom alignment counts back from the bitmap's end, so the lowest row gets
            // one_bitmap - 30000, which is still inside the last texel row. Otherwise the texture
            // hangs from the top edge. This needs the unclipped last, so it comes before the clamp
            // below.
            int64_t v = wall.bottom_aligned ? one_bitmap - (last - first) * v_step - 30000 : 0;
            if (first < 0) {
                v += v_step * -first;
                first = 0;
            }
            last = std::min<int64_t>(last, max_y);
            const int column = affine ? texel_index(u) : (eng_trunc(s / r) & 255);
            if (last >= first) {
                draw_column(pixel_at(x, static_cast<int32_t>(first)), static_cast<int32_t>(last - first + 1), stride,
                            wall.texture + column, v, v_step, table);
            }
        }
        top += top_step;
        bottom += bottom_step;
        h += h_step;
        u += u_step;
        s += s_step;
        r += r_step;
    }
}

// ---- sprites ----

namespace {

// Texel 0 is transparent in all four modes.
enum SpriteMode { SPRITE_PLAIN, SPRITE_SHADED, SPRITE_BLEND, SPRITE_EDGES };

// The picture's column under u; the flipped start just inside the last
// column lets the last steps of a very wide one-column picture fall below 0.
inline int sprite_column(int64_t u, int cols) {
    const int64_t c = u >> 16;
    return c < 0 ? 0 : (c >= cols ? cols - 1 : static_cast<int>(c));
}

template <SpriteMode mode>
void sprite_row(uint8_t* out, int32_t count, const uint8_t* source, int cols, int64_t u, int64_t u_step,
                const uint8_t* table) {
    uint8_t remembered = 0;  // the colour of the opaque run under way, 0 outside one
    for (int32_t i = 0; i < count; ++i, u += u_step) {
        const uint8_t texel = source[sprite_column(u, cols)];
        if constexpr (mode == SPRITE_EDGES) {
            if (texel) {
                // Only the first pixel of an opaque run is blended with the screen; those after it
                // are written as they are.
                out[i] = remembered ? texel : table[texel * 256 + out[i]];
                remembered = texel;
            } else if (remembered) {
                // The run's last pixel was already written, so it is redone once the gap shows it
                // was the last, mixed with the screen pixel after it. For texels 0 5 5 5 0, pixels
                // 1 and 3 are blended and pixel 2 stays 5. A run reaching the end of the row keeps
                // its last pixel as drawn.
                out[i - 1] = table[remembered * 256 + out[i]];
                remembered = 0;
            }
        } else {
            if (!texel) continue;
            if constexpr (mode == SPRITE_PLAIN) out[i] = texel;
            if constexpr (mode == SPRITE_SHADED) out[i] = table[texel];
            if constexpr (mode == SPRITE_BLEND) out[i] = table[texel * 256 + out[i]];
        }
    }
}

using SpriteRowFn = void (*)(uint8_t*, int32_t, const uint8_t*, int, int64_t, int64_t, const uint8_t*);

}  // namespace

void draw_object_sprite(int32_t object, double camera_x, double camera_y, double camera_z, double left_limit,
                        double right_limit, double upper_limit, double lower_limit, const uint8_t* shade_row) {
    if (object <= 0 || object >= ENG_OBJECT_CAPACITY || objects == nullptr || screen_buffer == nullptr) return;
    const ENG_OBJECT o = objects[object];
    const double d = camera_z - o.z;
    // Objects must lie at a smaller z than the camera, at least 5 away, which also keeps the
    // divisions below from zero. The negated test rejects NaN too.
    if (!(d >= 5.0)) return;
    if (o.sprite_bitmap < 0 || o.sprite_bitmap >= sprite_bitmap_count) return;
    const ENG_SPRITE_BITMAP& picture = sprite_bitmap_index[o.sprite_bitmap];
    const int rows = picture.rows, cols = picture.cols;
    if (rows <= 0 || cols <= 0 || picture.pixels == nullptr) return;

    // Perspective projection: with focal_x 300, an object 50 to the right at depth 100 lands 150
    // columns right of centre_x. Rows are subtracted instead, because screen rows count downward.
    const int32_t centre_column = centre_x + eng_trunc(focal_x * (o.x - camera_x) / d);
    const int32_t base_row = centre_y - eng_trunc(focal_y * (o.y - camera_y) / d);
    const int64_t h = eng_trunc(o.height * focal_y / d);
    const int64_t w = eng_trunc(o.width * focal_x / d);
    // The object's position is the middle of its foot: the picture is centred on the column and
    // stands on base_row, its last row being the one above.
    const int64_t left = centre_column - w / 2;
    const int64_t top = base_row - h;

    // The guard prevents a division by zero. One-pixel sprites need no step, and sizes of zero or
    // less drop out at the range test further down.
    int64_t u_step = w > 1 ? (static_cast<int64_t>(cols) * 65536) / w : 0;
    int64_t v_step = h > 1 ? (static_cast<int64_t>(rows) * 65536) / h : 0;
    int64_t u = 0, v = 0;
    if (o.flip_x) {
        // Mirroring starts just inside the picture's last column and steps backward. Starting at
        // cols * 65536 exactly would be one column too far.
        u = static_cast<int64_t>(cols) * 65536 - 100;
        u_step = -u_step;
    }
    if (o.flip_y) {
        v = static_cast<int64_t>(rows) * 65536 - 100;
        v_step = -v_step;
    }

    // The side limits are already screen columns, while the upper and lower limits are heights
    // that are projected at this object's depth first.
    const int64_t first_column = std::max(eng_trunc(left_limit), 0);
    const int64_t last_column = std::min(eng_trunc(right_limit), max_x);
    const int64_t first_row = std::max(centre_y - eng_trunc(focal_y * upper_limit / d), 0);
    const int64_t last_row = std::min(centre_y - eng_trunc(focal_y * lower_limit / d), max_y);
    if (left >= last_column || left + w < first_column || top > last_row || top + h < first_row) return;

    int64_t x0 = left, x1 = left + w - 1, y0 = top, y1 = top + h - 1;
    if (x0 < first_column) {
        // u_step carries the flip's sign, so the same skip works for mirrored and unmirrored
        // sprites.
        u += u_step * (first_column - x0);
        x0 = first_column;
    }
    if (y0 < first_row) {
        v += v_step * (first_row - y0);
        y0 = first_row;
    }
    x1 = std::min(x1, last_column);
    y1 = std::min(y1, last_row);
    if (x1 < x0 || y1 < y0) return;

    // Precedence: the object's transparency, then shading, then edge
    // blending; a table the level did not load leaves the sprite opaque.
    const uint8_t* blend = o.transparency ? transparency_table(o.transparency - 1) : nullptr;
    // Sprites obey shade_objects, a separate switch from the shade_cells used for walls, floors
    // and polygons.
    const uint8_t* shade = active_shade(shade_objects, shade_row);
    const uint8_t* edges = translucent_sprites ? transparency_table(ENG_BLEND_TABLE) : nullptr;
    SpriteRowFn draw_row = sprite_row<SPRITE_PLAIN>;
    const uint8_t* table = nullptr;
    if (blend) {
        draw_row = sprite_row<SPRITE_BLEND>;
        table = blend;
    } else if (shade) {
        draw_row = sprite_row<SPRITE_SHADED>;
        table = shade;
    } else if (edges) {
        draw_row = sprite_row<SPRITE_EDGES>;
        table = edges;
    }
    const int32_t count = static_cast<int32_t>(x1 - x0 + 1);
    for (int64_t y = y0; y <= y1; ++y, v += v_step) {
        // The clamp keeps the source row inside the picture when a flipped v steps slightly below
        // 0.
        const int64_t source_row = std::clamp<int64_t>(v >> 16, 0, rows - 1);
        draw_row(pixel_at(static_cast<int32_t>(x0), static_cast<int32_t>(y)), count,
                 picture.pixels + source_row * cols, cols, u, u_step, table);
    }
}

// ---- blur ----

void blur_screen_region(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t horizontal_passes,
                        int32_t vertical_passes) {
    // The blur consists of blend lookups only, so without that table the region stays as it is.
    const uint8_t* table = transparency_table(ENG_BLEND_TABLE);
    if (table == nullptr || screen_buffer == nullptr) return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, max_x);
    y1 = std::min(y1, max_y);
    if (x1 < x0 || y1 < y0) return;
    const int32_t stride = max_x + 1;
    for (int32_t pass = 0; pass < horizontal_passes; ++pass) {
        for (int32_t y = y0; y <= y1; ++y) {
            uint8_t* p = pixel_at(0, y);
            // Works in place from left to right, so each pixel mixes with a right neighbour not
            // yet changed in this pass, and each further pass reaches one pixel farther. Column x1
            // has no neighbour inside the region and stays unchanged.
            for (int32_t x = x0; x < x1; ++x) p[x] = table[p[x + 1] * 256 + p[x]];
        }
    }
    for (int32_t pass = 0; pass < vertical_passes; ++pass) {
        for (int32_t x = x0; x <= x1; ++x) {
            uint8_t* p = pixel_at(x, y0);
            // The same scheme downward, with row y1 left unchanged. Here the pixel itself selects
            // the table row and its neighbour the entry, the reverse of the horizontal pass, which
            // matters if the table is not symmetric.
            for (int32_t y = y0; y < y1; ++y, p += stride) p[0] = table[p[0] * 256 + p[stride]];
        }
    }
}
