// Load_Level, the map half and the release of a level.
#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/level_internal.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/io.h"
#include "platform/os/os.h"
#include "platform/time/wait.h"

// Map files hold the records as this machine lays them out.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kMapWaitMs = 3000;
constexpr long kObjectRecord = sizeof(ENG_OBJECT);
constexpr long kCellRecord = sizeof(ENG_CELL);

// Takes the pointer by reference so that the owner itself becomes null and a repeated release does
// nothing.
template <typename T>
void release(T*& block) {
    if (!block) return;
    engine_free(block);
    block = nullptr;
}

// The map's texts go to the console, never to the player.
void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Reads of a map file, checked against the file's size before each one:
// reads from an archive member would otherwise run on past its end.
class MapReader {
public:
    MapReader(KQ_FILE* file, const char* name) : file_(file), name_(name) {
        kq_io_fseek(file, 0, SEEK_END);
        size_ = kq_io_ftell(file);
        kq_io_fseek(file, 0, SEEK_SET);
    }
    // Measures from the reader's own position, which read advances only after a full read. Called
    // alone, it checks a large block before any of it is used.
    void need(int64_t bytes) const {
        if (bytes < 0 || position_ + bytes > size_) damaged();
    }
    void read(void* into, long bytes) {
        need(bytes);
        if (kq_io_fread(into, 1, size_t(bytes), file_) != size_t(bytes)) damaged();
        position_ += bytes;
    }
    int16_t read16() {
        int16_t value;
        read(&value, sizeof value);
        return value;
    }
    [[noreturn]] void damaged() const { engine_fatal("The map file is damaged : %s", name_); }

private:
    KQ_FILE* file_;
    const char* name_;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

bool tile_defined(int tile) {
    return tile >= 1 && tile <= ENG_LAST_TILE && tiles[tile].defined;
}

// Accepts two layouts. A current file opens with ENG_MAP_MAGIC, the cell size and the object
// count; an old one opens with the count itself. The magic is negative, so it cannot be mistaken
// for a valid count. Objects, the two dimensions and the cells follow in both.
void read_map(KQ_FILE* file, const char* name) {
    MapReader in(file, name);
    int32_t saved_cell_size = 0;
    const int16_t first = in.read16();
    int count = first;
    const bool current = first == ENG_MAP_MAGIC;
    if (current) {
        in.read(&saved_cell_size, sizeof saved_cell_size);
        count = in.read16();
        // The saved size is a divisor below.
        if (saved_cell_size <= 0) in.damaged();
    } else {
        say("Reading a map saved in the OLD format...\n");
        plat_time_wait(kMapWaitMs);
    }
    if (count < 0 || count > ENG_LAST_OBJECT) in.damaged();
    // The count is the highest index, so count + 1 records are read, index 0 included.
    in.read(objects, kObjectRecord * (count + 1));
    object_count = count;
    if (current) {
        for (int i = 0; i <= count; ++i) {
            ENG_OBJECT& object = objects[i];
            // Objects keep their place in the grid when the cell size differs: x 640 saved with
            // cells of 64 becomes 1280 with cells of 128. The height y is not scaled.
            object.x = object.x * cell_size / saved_cell_size;
            object.z = object.z * cell_size / saved_cell_size;
        }
    }

    const int rows = in.read16();
    const int cols = in.read16();
    if (rows != world_height || cols != world_width) {
        say("WARNING!. Height or Size of the world\nhas changed.\n");
        plat_time_wait(kMapWaitMs);
    }
    // Surplus rows can stay unread because the cells come last. Surplus columns cannot: with 10
    // saved and 8 in the world, the last two are read and dropped, or the next row would start in
    // the wrong place. Cells the map does not cover keep their reset values.
    const int read_rows = rows > world_height ? world_height : rows;
    if (read_rows <= 0 || cols <= 0) return;
    in.need(kCellRecord * read_rows * cols);
    for (int r = 0; r < read_rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            ENG_CELL cell;
            in.read(&cell, kCellRecord);
            if (cell.tile != 0 && !tile_defined(cell.tile))
                engine_fatal("A tile number used in the map is not defined in the def file! -> %d", cell.tile);
            if (c < world_width) world[size_t(r) * size_t(world_width) + size_t(c)] = cell;
        }
    }
}

size_t world_cells() {
    if (world_width <= 0 || world_height <= 0) return 0;
    return size_t(world_width) * size_t(world_height);
}

// ani.object goes in as a sprite number and comes out as an object index, so this may run only
// once per load. Objects start at waypoint 0; eng_load_map sets their sprites and places them
// afterwards.
void spawn_animated_objects() {
    for (int32_t i = 0; i < ani_object_count; ++i) {
        ENG_ANIM_OBJECT& ani = Ani_Objects_Index[i];
        if (object_count + 1 > ENG_LAST_OBJECT) engine_fatal("%s", "I cant create more objects\n\n");
        ENG_OBJECT& object = objects[++object_count];
        object.sprite = ani.object;
        object.x = ani.x[0];
        object.y = ani.y[0];
        object.z = ani.z[0];
        object.flip_x = 0;
        object.flip_y = 0;
        object.light = 0;
        object.brightness = 15;
        ani.object = static_cast<int16_t>(object_count);
    }
}

}  // namespace

// Releases what a load still holds on any return from Load_Level.
EngineLoadScope::~EngineLoadScope() {
    close_file();
    if (line) engine_free(line);
}

void EngineLoadScope::close_file() {
    if (file) kq_io_fclose(file);
    file = nullptr;
}

// Needs the world blocks allocated, and must run before the map is read because it blanks every
// cell. Animations begin active, endless and without an owner.
void reset_world_tables() {
    for (int32_t i = 0; i < animated_bitmap_count; ++i) {
        animated_bitmap_index[i].active = 1;
        animated_bitmap_index[i].loops = -1;
        animated_bitmap_index[i].owner = -1;
    }
    const size_t cells = world_cells();
    for (size_t i = 0; i < cells; ++i) {
        world[i] = ENG_CELL{};
        world[i].brightness = 15;
        tiles_obj[i].count = 0;
    }
    for (int i = 0; i < ENG_OBJECT_CAPACITY; ++i) Object_EStuff[i].sprite_bitmap = -1;
}

// The order matters: blocks, defaults, map, spawned objects, then sprites and placement, so that
// spawned objects get the same set-up as saved ones.
void eng_load_map(const char* name, uint8_t spawn, EngineLoadScope* scope) {
    // At least one record each, so that a world of no cells still has blocks.
    const size_t cells = world_cells();
    const size_t blocks = cells ? cells : 1;
    if (blocks > size_t(INT32_MAX) / sizeof(ENG_CELL)) engine_fatal("%s", "Not enough memory for 'world'");
    world = static_cast<ENG_CELL*>(engine_alloc(blocks * sizeof(ENG_CELL), "world in load level"));
    if (!world) engine_fatal("%s", "Not enough memory for 'world'");
    tiles_obj = static_cast<ENG_CELL_OBJECTS*>(engine_alloc(blocks * sizeof(ENG_CELL_OBJECTS), "tiles obj in load level"));
    if (!tiles_obj) engine_fatal("%s", "Not enough memory for 'tiles_obj'");
    reset_world_tables();

    trace_hook(100, 100);
    scope->file = kq_io_fopen(name, "rb");
    if (!scope->file) {
        // A map that cannot be opened is not fatal; the level starts with empty cells and no saved
        // objects.
        object_count = 0;
        plat_time_wait(kMapWaitMs);
    } else {
        read_map(scope->file, name);
        scope->close_file();
    }
    trace_hook(1000, 150);

    for (size_t i = 0; i < cells; ++i) {
        // Both values pick one of 16 steps in the shade table, so larger bytes from a map fall
        // back to the defaults.
        if (world[i].light > 15) world[i].light = 0;
        if (world[i].brightness > 15) world[i].brightness = 15;
    }
    if (spawn) spawn_animated_objects();
    for (int32_t i = 1; i <= object_count; ++i) set_object_sprite(i);
    place_all_objects(1);
}

uint8_t Load_Level(const char* def_name, const char* map_name, uint8_t spawn) {
    EngineLoadScope scope;
    scope.line = static_cast<char*>(engine_alloc(ENG_LINE_BUFFER_SIZE, "buffer in load level"));
    if (!scope.line) engine_fatal("%s", "Not enough memory for 'buffer' in Load_Level()");
    if (eng_load_definition(def_name, &scope)) return 1;
    eng_load_map(map_name, spawn, &scope);
    return 0;
}

void free_level() {
    release(tiles_obj);
    release(world);
    // Pixels go before the table that points to them, and the count is cleared only after this
    // loop. Entries sharing another's block must have owns_pixels clear, or it would be freed
    // twice.
    if (sprite_bitmap_index) {
        for (int32_t i = 0; i < sprite_bitmap_count; ++i) {
            ENG_SPRITE_BITMAP& entry = sprite_bitmap_index[i];
            if (entry.owns_pixels) release(entry.pixels);
        }
    }
    free_background();
    release(tile_buffer);
    release(Ani_Objects_Index);
    release(mov_cell_index);
    release(animated_bitmap_index);
    release(sprite_bitmap_index);
    release(bitmap_index);
    release(Object_EStuff);
    release(objects);
    release(sprites);
    release(tiles);
    bitmap_count = 0;
    sprite_bitmap_count = 0;
    animated_bitmap_count = 0;
    mov_cell_count = 0;
    ani_object_count = 0;
    object_count = 0;
}

// Writes the layout read_map takes as current. The count is the highest index, so objs needs count
// + 1 records, and it must lie in 0 to 997 for the file to be read back. A count of 1 and a world
// of 2 by 3 cells give 8 + 118 + 4 + 132 = 262 bytes.
void save_map(const char* name, const ENG_CELL* cells, int16_t rows, int16_t cols, const ENG_OBJECT* objs,
              int32_t count) {
    FILE* out = plat_fopen(name, "wb");
    if (!out) engine_fatal("%s", "Cant create map file!");
    const int16_t magic = ENG_MAP_MAGIC;
    const int32_t size = cell_size;
    const int16_t stored_count = static_cast<int16_t>(count);
    plat_fwrite(&magic, sizeof magic, 1, out);
    plat_fwrite(&size, sizeof size, 1, out);
    plat_fwrite(&stored_count, sizeof stored_count, 1, out);
    if (count >= 0) plat_fwrite(objs, sizeof(ENG_OBJECT), size_t(count) + 1, out);
    plat_fwrite(&rows, sizeof rows, 1, out);
    plat_fwrite(&cols, sizeof cols, 1, out);
    if (rows > 0 && cols > 0) plat_fwrite(cells, sizeof(ENG_CELL), size_t(rows) * size_t(cols), out);
    plat_fclose(out);
}
