/*
 * Builds a small level in vectors owned by the scene and points the engine's global tables at
 * them, so the renderer runs on hand-made data without loading a file. A test makes bitmaps, then
 * tiles from them, then cells; likewise pictures, then sprites, then objects. view() comes before
 * drawing or reading pixels. The globals are shared state: a scene takes them over when
 * constructed and clears them when destroyed, so two live scenes would overwrite each other's
 * pointers.
 */
#include "support/render_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/picture.h"
#include "engine/raster.h"
#include "engine/render.h"

namespace {
// Bitmap numbers 0 to 23 own a band each, so 24 solid_bitmap calls are the limit for one scene.
constexpr int kBands = 24;
constexpr int kBand = 256 * 256;
}  // namespace

// Multiplies a number unique to the three operands by a large odd constant, wrapping at 32 bits,
// and keeps the top byte. For table 0, source 0, destination 1 the product is 0x9E3779B1, giving
// 0x9E; destination 2 wraps to 0x3C6EF362, giving 0x3C.
uint8_t RenderScene::table_entry(int table, int source, int destination) {
    if (table == ENG_SHADE_TABLE && source == 15) return static_cast<uint8_t>(destination);
    const uint32_t h = static_cast<uint32_t>(table * 65536 + source * 256 + destination) * 2654435761u;
    return static_cast<uint8_t>(h >> 24);
}

RenderScene::RenderScene(int columns, int rows) {
    world_width = columns;
    world_height = rows;
    cell_size = 12;
    floor_size = 32;
    wall_width = 32;
    wall_height = 64;
    perspective_distance = 100;
    page_.assign(static_cast<size_t>(kBands + 1) * kBand, 0);  // the last band is the page's guard
    tiles_.assign(ENG_TILE_CAPACITY, ENG_TILE{});
    sprites_.assign(ENG_SPRITE_CAPACITY, ENG_SPRITE{});
    objects_.assign(ENG_OBJECT_CAPACITY, ENG_OBJECT{});
    estuff_.assign(ENG_OBJECT_CAPACITY, ENG_OBJECT_ESTUFF{-1, -1, 0});
    bitmaps_.assign(ENG_BITMAP_CAPACITY, ENG_BITMAP{});
    sprite_bitmaps_.assign(ENG_SPRITE_BITMAP_CAPACITY, ENG_SPRITE_BITMAP{});
    world_.assign(static_cast<size_t>(columns) * rows, ENG_CELL{});
    lists_.assign(static_cast<size_t>(columns) * rows, ENG_CELL_OBJECTS{});
    // The engine gets raw pointers into the vectors, so none of these may be resized after this
    // point.
    tile_buffer = page_.data();
    tiles = tiles_.data();
    sprites = sprites_.data();
    objects = objects_.data();
    Object_EStuff = estuff_.data();
    bitmap_index = bitmaps_.data();
    sprite_bitmap_index = sprite_bitmaps_.data();
    world = world_.data();
    tiles_obj = lists_.data();
    bitmap_count = sprite_bitmap_count = object_count = 0;
    for (int t = 0; t < 5; ++t) {
        tables_[t].resize(65536);
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) tables_[t][a * 256 + b] = table_entry(t, a, b);
        transparency_tables[t] = tables_[t].data();
    }
    transparency_table_count = 5;
    // Row 15 starts at entry 3840, where table_entry returns the destination unchanged.
    unshaded_row = transparency_tables[ENG_SHADE_TABLE] + 15 * 256;
}

RenderScene::~RenderScene() {
    // Engine and raster are released while the tables still stand; the vectors are freed only
    // after this body, once the globals no longer point at them.
    free_3d_engine();
    raster_release();
    tile_buffer = nullptr;
    tiles = nullptr;
    sprites = nullptr;
    objects = nullptr;
    Object_EStuff = nullptr;
    bitmap_index = nullptr;
    sprite_bitmap_index = nullptr;
    world = nullptr;
    tiles_obj = nullptr;
    screen_buffer = nullptr;
    for (auto& t : transparency_tables) t = nullptr;
    transparency_table_count = 0;
    unshaded_row = nullptr;
    bitmap_count = sprite_bitmap_count = object_count = 0;
}

int16_t RenderScene::solid_bitmap(uint8_t colour, uint8_t has_zero, uint8_t translucency) {
    const int16_t b = static_cast<int16_t>(bitmap_count++);
    bitmaps_[b].offset = b * kBand;
    bitmaps_[b].has_zero = has_zero;
    bitmaps_[b].translucency = translucency;
    std::fill(page_.begin() + b * kBand, page_.begin() + (b + 1) * kBand, colour);
    return b;
}

int16_t RenderScene::tile(int16_t up, int16_t down, int16_t z_min, int16_t z_max, int16_t x_min, int16_t x_max) {
    const int16_t t = next_tile_++;
    ENG_TILE& tile = tiles_[t];
    tile.defined = 1;
    const int16_t faces[ENG_FACE_COUNT] = {up, down, z_min, z_max, x_min, x_max};
    std::copy(faces, faces + ENG_FACE_COUNT, tile.face);
    return t;
}

void RenderScene::cell(int row, int column, int16_t tile, int16_t up, int16_t down, uint8_t light,
                       uint8_t brightness) {
    ENG_CELL& c = at(row, column);
    c.tile = tile;
    std::fill(c.up, c.up + 4, up);
    std::fill(c.down, c.down + 4, down);
    c.light = light;
    c.brightness = brightness;
}

int16_t RenderScene::picture(int cols, int rows, uint8_t colour) {
    const int16_t p = static_cast<int16_t>(sprite_bitmap_count++);
    pictures_[p].assign(static_cast<size_t>(cols) * rows, colour);
    sprite_bitmaps_[p].rows = static_cast<int16_t>(rows);
    sprite_bitmaps_[p].cols = static_cast<int16_t>(cols);
    // Each picture has its own vector, so adding another leaves this pointer good.
    sprite_bitmaps_[p].pixels = pictures_[p].data();
    sprite_bitmaps_[p].animation = -1;
    return p;
}

int16_t RenderScene::sprite(int16_t picture, int16_t height, int16_t width, uint8_t transparency, int16_t number) {
    const int16_t s = number >= 0 ? number : next_sprite_++;
    ENG_SPRITE& sp = sprites_[s];
    sp.defined = 1;
    sp.sprite_bitmap = picture;
    sp.height = height;
    sp.width = width;
    sp.transparency = transparency;
    return s;
}

int32_t RenderScene::object(int16_t sprite, double x, double y, double z) {
    // Counting up first makes 1 the first object, so object_count is also the highest number in
    // use.
    const int32_t n = ++object_count;
    ENG_OBJECT& o = objects_[n];
    const ENG_SPRITE& sp = sprites_[sprite];
    o.sprite = sprite;
    o.sprite_bitmap = sp.sprite_bitmap;
    o.height = sp.height;
    o.width = sp.width;
    o.transparency = sp.transparency;
    o.brightness = 15;
    o.column = ENG_NOT_PLACED;
    place(n, x, y, z);
    return n;
}

// Placement as the engine places objects: from the cell of the left edge,
// width / cell_size + 2 cells along the row.
void RenderScene::place(int32_t n, double x, double y, double z) {
    ENG_OBJECT& o = objects_[n];
    // Leaves the old cells first, so a moved object is not listed twice.
    for (auto& list : lists_) {
        auto end = std::remove(list.objects, list.objects + list.count, static_cast<int16_t>(n));
        list.count = static_cast<uint8_t>(end - list.objects);
    }
    o.x = x;
    o.y = y;
    o.z = z;
    // Width 25 at x = 60 with 12-unit cells: half is 13, the left edge 47 lies in column 3, and a
    // span of 25 / 12 + 2 = 4 covers columns 3 to 6.
    const int half = (o.width + 1) / 2;
    const int row = static_cast<int>(z / cell_size);
    const int column = static_cast<int>((x - half) / cell_size);
    o.row = static_cast<int16_t>(row);
    o.column = static_cast<int16_t>(column);
    const int span = o.width / cell_size + 2;
    for (int j = 0; j < span; ++j) {
        const int c = column + j;
        // Cells off the map are skipped, though the object keeps the row and column worked out
        // above.
        if (row < 0 || row >= world_height || c < 0 || c >= world_width) continue;
        ENG_CELL_OBJECTS& list = lists_[row * world_width + c];
        if (list.count < ENG_CELL_MAX_OBJECTS) list.objects[list.count++] = static_cast<int16_t>(n);
    }
}

void RenderScene::view(int width, int height, uint8_t back) {
    // Takes the highest row and column, 199 and 319 for a 320 x 200 view; pixel() relies on max_x
    // + 1 being the width.
    set_view_size(height - 1, width - 1);
    frame_.assign(static_cast<size_t>(width) * height, back);
    screen_buffer = frame_.data();
}
