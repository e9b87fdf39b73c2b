// level_probe: loads a level headless with the engine's own loader and
// shows what it holds.
//
//   level_probe DEF MAP [--archive FILE] [--palette FILE] [--dump DIR]
//
// Prints the settings, the table counts, every defined tile and sprite and
// every object with its cell. With --dump it also writes, through the
// framework's picture writer, DIR/page.pcx (the texture page: floors in
// bands of @d rows above walls in bands of @f rows), DIR/sprite_NNN.pcx for
// every sprite bitmap and DIR/background.pcx (the background scaled for a
// 320 x 200 view). Names are the game's Windows spellings; the palette
// (default GFX\GAME.PAL) only colours the dumps.
//
// Exit 0 when the level loaded without a message box, 1 otherwise.

#include <cstdio>
#include <cstring>
#include <string>

#include "display/bitmap.h"
#include "display/palette.h"
#include "display/picture_file.h"
#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "platform/backend/headless/headless.h"
#include "tools/common/foundation_session.h"

namespace {

constexpr int PAGE_WIDTH = 256;
constexpr int VIEW_ROWS = 200;
constexpr int VIEW_COLUMNS = 320;

const char* bitmap_name(int16_t index) {
    return index >= 0 && index < bitmap_count ? bitmap_index[index].name : "NULL";
}

// The page holds a band of floors per 256 / @d of them and a band of walls
// per 256 / @e; the counts are those of the definition's # and $ lines.
int page_rows(const char* def_name) {
    KQ_FILE* file = kq_io_fopen(def_name, "rb");
    if (!file) return 0;
    static char line[11000];
    int floors = 0, walls = 0;
    for (int end = 0; !end;) {
        end = read_text_line(file, line, sizeof line);
        floors += line[0] == '#';
        walls += line[0] == '$';
    }
    kq_io_fclose(file);
    if (floor_size <= 0 || wall_width <= 0 || floor_size > PAGE_WIDTH || wall_width > PAGE_WIDTH) return 0;
    return ((floors - 1) / (PAGE_WIDTH / floor_size) + 1) * floor_size +
           ((walls - 1) / (PAGE_WIDTH / wall_width) + 1) * wall_height;
}

bool save(const std::string& name, const uint8_t* pixels, int cols, int rows, const KQ_PALETTE* palette) {
    if (cols <= 0 || rows <= 0 || cols > 32767 || rows > 32767) return false;
    KQ_BITMAP bitmap{};
    const KQ_RECT rect{0, 0, int16_t(cols), int16_t(rows)};
    if (!kq_bit_alloc(&bitmap, &rect, 0)) return false;
    for (int y = 0; y < rows; ++y)
        std::memcpy(bitmap.pixels + size_t(y) * size_t(bitmap.buffer_w), pixels + size_t(y) * size_t(cols),
                    size_t(cols));
    bitmap.palette = kq_pal_alloc(palette);
    const int written = kq_bit_save(&bitmap, name.c_str(), nullptr, 0);
    kq_bit_free(&bitmap);
    if (!written) std::fprintf(stderr, "level_probe: cannot write %s\n", name.c_str());
    return written != 0;
}

void print_level() {
    std::printf("settings: world %d x %d, cell %d, floor %d, wall %d x %d, g %d, h %d, perspective %d, "
                "background %d%% x %d%%\n",
                world_width, world_height, cell_size, floor_size, wall_width, wall_height, setting_g, setting_h,
                perspective_distance, background_scale_x, background_scale_y);
    std::printf("counts: bitmaps %d, sprite bitmaps %d, animated bitmaps %d, moving cells %d, animated objects %d, "
                "objects %d\n",
                bitmap_count, sprite_bitmap_count, animated_bitmap_count, mov_cell_count, ani_object_count,
                object_count);
    for (int t = 0; t < ENG_TILE_CAPACITY; ++t) {
        const ENG_TILE& tile = tiles[t];
        if (!tile.defined) continue;
        // The sides in the definition line's order: x-min, z-max, x-max, z-min.
        std::printf("tile %d: up %s, down %s, sides", t, bitmap_name(tile.face[ENG_FACE_UP]),
                    bitmap_name(tile.face[ENG_FACE_DOWN]));
        const int sides[4][2] = {{ENG_FACE_X_MIN, ENG_STRETCH_X_MIN},
                                 {ENG_FACE_Z_MAX, ENG_STRETCH_Z_MAX},
                                 {ENG_FACE_X_MAX, ENG_STRETCH_X_MAX},
                                 {ENG_FACE_Z_MIN, ENG_STRETCH_Z_MIN}};
        for (const auto& side : sides)
            std::printf(" %s%s", bitmap_name(tile.face[side[0]]), tile.stretch[side[1]] ? "!" : "");
        std::printf("\n");
    }
    for (int s = 0; s < ENG_SPRITE_CAPACITY; ++s) {
        const ENG_SPRITE& sprite = sprites[s];
        if (!sprite.defined) continue;
        const char* name = sprite.sprite_bitmap >= 0 && sprite.sprite_bitmap < sprite_bitmap_count
                               ? sprite_bitmap_index[sprite.sprite_bitmap].name
                               : "?";
        std::printf("sprite %d: %s, height %d, width %d, transparency %d, p4..p11", s, name, sprite.height,
                    sprite.width, sprite.transparency);
        for (int p = 0; p < ENG_SPRITE_PARAMETERS; ++p) std::printf(" %d", sprite.parameters[p]);
        std::printf("\n");
    }
    for (int n = 1; n <= object_count; ++n) {
        const ENG_OBJECT& o = objects[n];
        const int16_t sprite = o.sprite;
        const double x = o.x, y = o.y, z = o.z;
        const int16_t column = o.column, row = o.row;
        std::printf("object %d: sprite %d at (%.2f, %.2f, %.2f), cell column %d row %d\n", n, sprite, x, y, z, column,
                    row);
    }
}

bool dump(const char* dir, const char* def_name, const KQ_PALETTE* palette) {
    const std::string base = std::string(dir) + "\\";
    bool ok = save(base + "page.pcx", tile_buffer, PAGE_WIDTH, page_rows(def_name), palette);
    for (int k = 0; k < sprite_bitmap_count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "sprite_%03d.pcx", k);
        const ENG_SPRITE_BITMAP& b = sprite_bitmap_index[k];
        ok = save(base + name, b.pixels, b.cols, b.rows, palette) && ok;
    }
    if (background_loaded) {
        resize_background(background_scale_y * VIEW_ROWS / 100, background_scale_x * VIEW_COLUMNS / 100);
        if (background_scaled)
            ok = save(base + "background.pcx", background_scaled, background_scaled_cols, background_scaled_rows,
                      palette) &&
                 ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char *def_name = nullptr, *map_name = nullptr, *archive = nullptr, *dump_dir = nullptr;
    const char* palette_name = "GFX\\GAME.PAL";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--archive" || arg == "--dump" || arg == "--palette") && i + 1 < argc) {
            (arg == "--archive" ? archive : arg == "--dump" ? dump_dir : palette_name) = argv[++i];
        } else if (!def_name) {
            def_name = argv[i];
        } else if (!map_name) {
            map_name = argv[i];
        } else {
            def_name = nullptr;
            break;
        }
    }
    if (!def_name || !map_name) {
        std::fprintf(stderr, "usage: %s DEF MAP [--archive FILE] [--palette FILE] [--dump DIR]\n", argv[0]);
        return 2;
    }

    int result = 1;
    {
        FoundationSession foundation(archive);
        if (Load_Level(def_name, map_name, 1) != 0) {
            std::fprintf(stderr, "level_probe: cannot open %s\n", def_name);
        } else {
            print_level();
            result = 0;
            if (dump_dir) {
                KQ_PALETTE* palette = kq_pal_load(palette_name);
                if (!palette) {
                    std::fprintf(stderr, "level_probe: no palette %s, the dumps are grey\n", palette_name);
                    palette = kq_pal_alloc(nullptr);
                    for (int i = 0; palette && i < KQ_PAL_ENTRIES; ++i)
                        palette->rgb[i][0] = palette->rgb[i][1] = palette->rgb[i][2] = uint8_t(i);
                }
                if (!dump(dump_dir, def_name, palette)) result = 1;
                if (palette) kq_pal_free(palette);
            }
        }
        for (const PLAT_BOX_RECORD& box : plat_headless_boxes()) {
            std::fprintf(stderr, "level_probe: message box: %s\n", box.text.c_str());
            result = 1;
        }
        free_resized_background();
        free_background();
        free_level();
    }
    return result;
}
