// A loaded level built in memory for the renderer's tests: solid-colour
// bitmaps, tiles, cells, sprites and objects set straight into the engine's
// tables, so each pixel of a frame tells which face or sprite drew it.
// Transparency tables are hashes of table and operands, with the identity
// shade row where the engine expects it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"

class RenderScene {
public:
    RenderScene(int columns, int rows);
    ~RenderScene();
    RenderScene(const RenderScene&) = delete;
    RenderScene& operator=(const RenderScene&) = delete;

    // A 256 x 256 band of the texture page, every texel `colour`; the value
    // is the bitmap index.
    int16_t solid_bitmap(uint8_t colour, uint8_t has_zero = 0, uint8_t translucency = 0);
    // Texel (u, v) of the band written by f(u, v).
    template <class F>
    int16_t pattern_bitmap(F f) {
        const int16_t b = solid_bitmap(0);
        uint8_t* band = page_.data() + bitmap_index[b].offset;
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) band[v * 256 + u] = static_cast<uint8_t>(f(u, v));
        return b;
    }

    // Faces in ENG_FACE order (up, down, z-min, z-max, x-min, x-max); -1 none.
    int16_t tile(int16_t up, int16_t down, int16_t z_min = -1, int16_t z_max = -1, int16_t x_min = -1,
                 int16_t x_max = -1);
    // A slab from `down` to `up` with flat faces.
    void cell(int row, int column, int16_t tile, int16_t up, int16_t down, uint8_t light = 0,
              uint8_t brightness = 15);
    ENG_CELL& at(int row, int column) { return world[row * world_width + column]; }

    // A cols x rows sprite picture of one colour (f for a pattern).
    int16_t picture(int cols, int rows, uint8_t colour);
    // The next free sprite number, or `number`.
    int16_t sprite(int16_t picture, int16_t height, int16_t width, uint8_t transparency = 0, int16_t number = -1);
    // Creates an object and enters it in the lists of the cells it covers.
    int32_t object(int16_t sprite, double x, double y, double z);
    void place(int32_t object, double x, double y, double z);

    // Sets the view (and the edge tables) and points screen_buffer at a
    // fresh frame filled with `back`.
    void view(int width, int height, uint8_t back = 1);
    std::vector<uint8_t>& frame() { return frame_; }
    uint8_t pixel(int x, int y) const { return frame_[static_cast<size_t>(y) * (max_x + 1) + x]; }
    void clear(uint8_t back = 1) { std::fill(frame_.begin(), frame_.end(), back); }

    uint8_t* table(int t) { return tables_[t].data(); }
    static uint8_t table_entry(int table, int source, int destination);

    std::vector<uint8_t> pictures_[64];

private:
    std::vector<uint8_t> page_;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> tables_[5];
    std::vector<ENG_TILE> tiles_;
    std::vector<ENG_SPRITE> sprites_;
    std::vector<ENG_OBJECT> objects_;
    std::vector<ENG_OBJECT_ESTUFF> estuff_;
    std::vector<ENG_BITMAP> bitmaps_;
    std::vector<ENG_SPRITE_BITMAP> sprite_bitmaps_;
    std::vector<ENG_CELL> world_;
    std::vector<ENG_CELL_OBJECTS> lists_;
    int16_t next_tile_ = 1;
    int16_t next_sprite_ = 1;
};
