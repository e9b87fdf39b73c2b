// The tile engine's shared records, tables, level settings and view state.
// The game reads and writes cells and objects in place, so the field order
// and widths below are a contract; the two records stored in map files keep
// their file layout in memory.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- records ----

// One world cell, stored unchanged in map files.
struct ENG_CELL {
    int16_t tile;  // 0: empty; otherwise an index into `tiles`
    uint8_t zero[2];
    int16_t up[4];    // corners (x0,z1), (x0,z0), (x1,z1), (x1,z0)
    int16_t down[4];  // the same corners
    uint8_t light;       // 0..15: block of the shade table
    uint8_t brightness;  // 0..15: row in the block; 15 unshaded
};
static_assert(sizeof(ENG_CELL) == 22);
static_assert(offsetof(ENG_CELL, up) == 4);
static_assert(offsetof(ENG_CELL, down) == 12);
static_assert(offsetof(ENG_CELL, light) == 20);
static_assert(offsetof(ENG_CELL, brightness) == 21);

constexpr int ENG_CELL_MAX_OBJECTS = 15;

// The objects standing in one cell, in insertion order.
struct ENG_CELL_OBJECTS {
    uint8_t count;
    int16_t objects[ENG_CELL_MAX_OBJECTS];
};

constexpr int ENG_USER_WORDS = 8;
constexpr int16_t ENG_NOT_PLACED = -9999;

// One object, byte-packed as map files store it. Copy fields out and in;
// never take the address of one.
struct __attribute__((packed)) ENG_OBJECT {
    int16_t sprite;
    int16_t sprite_bitmap;
    int16_t height;
    int16_t width;
    int16_t placed_width;  // the width the cell lists hold it with
    uint8_t transparency;  // 0 opaque; n: table n - 1
    uint8_t flip_x;
    uint8_t flip_y;
    int16_t user[ENG_USER_WORDS];  // the game's own words
    double x;  // horizontal centre
    double y;  // bottom
    double z;  // depth
    int16_t column;  // left edge's cell at the last placement; ENG_NOT_PLACED
    int16_t row;
    uint8_t light;
    uint8_t brightness;
};
static_assert(sizeof(ENG_OBJECT) == 59);
static_assert(offsetof(ENG_OBJECT, user) == 13);
static_assert(offsetof(ENG_OBJECT, x) == 29);
static_assert(offsetof(ENG_OBJECT, y) == 37);
static_assert(offsetof(ENG_OBJECT, z) == 45);
static_assert(offsetof(ENG_OBJECT, column) == 53);
static_assert(offsetof(ENG_OBJECT, row) == 55);
static_assert(offsetof(ENG_OBJECT, light) == 57);
static_assert(offsetof(ENG_OBJECT, brightness) == 58);

// The four sides of a cell. A tile's bitmaps are held as up, down, then the
// sides in ENG_TILE_* order; its stretch flags in ENG_STRETCH_* order.
enum ENG_FACE {
    ENG_FACE_UP,
    ENG_FACE_DOWN,
    ENG_FACE_Z_MIN,
    ENG_FACE_Z_MAX,
    ENG_FACE_X_MIN,
    ENG_FACE_X_MAX,
    ENG_FACE_COUNT
};
enum ENG_STRETCH {
    ENG_STRETCH_X_MIN,
    ENG_STRETCH_Z_MAX,
    ENG_STRETCH_X_MAX,
    ENG_STRETCH_Z_MIN,
    ENG_STRETCH_COUNT
};

struct ENG_TILE {
    uint8_t defined;
    int16_t face[ENG_FACE_COUNT];        // indices into bitmap_index, or -1
    int16_t stretch[ENG_STRETCH_COUNT];  // 1: the side's bitmap covers its full height
};

constexpr int ENG_SPRITE_PARAMETERS = 8;

struct ENG_SPRITE {
    uint8_t defined;
    int16_t sprite_bitmap;
    int16_t height;
    int16_t width;
    uint8_t transparency;
    int16_t parameters[ENG_SPRITE_PARAMETERS];
};

constexpr int ENG_NAME_SIZE = 40;  // names of at most 39 characters

struct ENG_BITMAP {
    char name[ENG_NAME_SIZE];
    int32_t offset;  // of the top-left pixel in the texture page
    uint8_t has_zero;
    uint8_t translucency;
    uint8_t bottom_aligned;
};

struct ENG_SPRITE_BITMAP {
    char name[ENG_NAME_SIZE];
    uint8_t translucency;
    int16_t rows;
    int16_t cols;
    uint8_t* pixels;  // rows * cols bytes
    int16_t animation;  // owning animation, -1: none
    uint8_t owns_pixels;
};

constexpr int ENG_MAX_FRAMES = 40;

struct ENG_ANIM_BITMAP {
    uint8_t active;
    int16_t loops;  // -1 endless, n > 0 wraps left, 0 stop at the end
    uint8_t kind;   // ENG_ANIM_KIND_*
    int16_t alias;  // the entry that always shows the current frame
    uint8_t frame_count;
    uint8_t frame;
    int16_t frames[ENG_MAX_FRAMES];
    int16_t delays[ENG_MAX_FRAMES];
    double timer;
    int16_t owner;  // object of a private animation, -1: none
    uint8_t ping_pong;
    uint8_t reverse;
};
constexpr uint8_t ENG_ANIM_KIND_BITMAP = 0;
constexpr uint8_t ENG_ANIM_KIND_SPRITE = 1;

constexpr int ENG_MAX_STEPS = 30;  // triples of a moving cell, waypoints of an animated object
constexpr double ENG_NOT_STARTED = -9999.0;

struct ENG_MOVING_CELL {
    int16_t column;
    int16_t row;
    int16_t tile;
    int16_t up;
    int16_t down;
    uint8_t mode;  // 0 both faces, 1 upper only, 2 lower only
    uint8_t frame_count;
    uint8_t frame;
    int16_t positions[ENG_MAX_STEPS];
    int16_t speeds[ENG_MAX_STEPS];
    int16_t delays[ENG_MAX_STEPS];
    double position;
    double wait;
};

struct ENG_ANIM_OBJECT {
    int16_t object;  // the sprite as loaded; the spawned object's index after
    uint8_t waypoint_count;
    uint8_t waypoint;
    int16_t x[ENG_MAX_STEPS];
    int16_t y[ENG_MAX_STEPS];
    int16_t z[ENG_MAX_STEPS];
    int16_t speed[ENG_MAX_STEPS];
    int16_t delay[ENG_MAX_STEPS];
    double vx[ENG_MAX_STEPS];
    double vy[ENG_MAX_STEPS];
    double vz[ENG_MAX_STEPS];
    double segment_time[ENG_MAX_STEPS];
    double wait;
    double remaining;
};

struct ENG_OBJECT_ESTUFF {
    int16_t sprite_bitmap;  // private, -1: none yet
    int16_t animation;      // private
    int16_t loops;
};

struct ENG_PCX_IMAGE {
    int32_t rows;
    int32_t cols;
    uint8_t* pixels;
};

// ---- tables ----

constexpr int ENG_TILE_CAPACITY = 200;
constexpr int ENG_SPRITE_CAPACITY = 300;
constexpr int ENG_OBJECT_CAPACITY = 1000;
constexpr int ENG_BITMAP_CAPACITY = 1000;
constexpr int ENG_SPRITE_BITMAP_CAPACITY = 1000;
constexpr int ENG_ANIM_BITMAP_CAPACITY = 300;
constexpr int ENG_MOVING_CELL_CAPACITY = 200;
constexpr int ENG_ANIM_OBJECT_CAPACITY = 200;

constexpr int ENG_LAST_TILE = 199;
constexpr int ENG_LAST_SPRITE = 298;    // 299 is refused by the definition file
constexpr int ENG_LAST_OBJECT = 997;    // by create_object and map files
constexpr int ENG_SCRATCH_OBJECT = 999;
constexpr int ENG_PAGE_WIDTH = 256;     // bytes per texture page row
// Zeroed bytes after the page's last band: a fetch at offset + u + 256 v
// with u and v in 0..255 never leaves the block.
constexpr int ENG_PAGE_GUARD = 256 * 256;

extern ENG_TILE* tiles;
extern ENG_SPRITE* sprites;
extern ENG_OBJECT* objects;
extern ENG_OBJECT_ESTUFF* Object_EStuff;
extern ENG_BITMAP* bitmap_index;
extern ENG_SPRITE_BITMAP* sprite_bitmap_index;
extern ENG_ANIM_BITMAP* animated_bitmap_index;
extern ENG_MOVING_CELL* mov_cell_index;
extern ENG_ANIM_OBJECT* Ani_Objects_Index;
extern ENG_CELL* world;
extern ENG_CELL_OBJECTS* tiles_obj;
extern uint8_t* tile_buffer;

extern int32_t bitmap_count;
extern int32_t sprite_bitmap_count;
extern int32_t animated_bitmap_count;
extern int32_t mov_cell_count;
extern int32_t ani_object_count;
extern int32_t object_count;  // highest object index in use

// ---- level settings (kept from level to level) ----

extern int32_t world_width;
extern int32_t world_height;
extern int32_t cell_size;
extern int32_t floor_size;
extern int32_t wall_width;
extern int32_t wall_height;
extern int32_t setting_g;
extern int32_t setting_h;
extern int32_t perspective_distance;
extern int32_t background_scale_x;
extern int32_t background_scale_y;

// ---- view state ----

extern uint8_t* screen_buffer;
extern int32_t max_x, max_y;
extern int32_t centre_x, centre_y;
extern int32_t focal_x, focal_y;
extern int32_t horizon_shift;
extern int32_t view_depth;
extern int32_t fog_distance;
extern double fog_rate;
extern uint8_t shade_cells, shade_objects;
extern uint8_t translucent_sprites;
extern uint8_t own_buffer;
extern void* vertex_buffer;
extern uint8_t* row_length_table;
extern uint8_t* unshaded_row;

// ---- level life cycle ----

// 0: loaded; 1: the definition file cannot be opened (nothing is left
// behind). Every other failure ends the process.
uint8_t Load_Level(const char* def_name, const char* map_name, uint8_t spawn);
void reset_world_tables();
// Releases every level table; a second call does nothing. Settings stay.
void free_level();
void save_map(const char* name, const ENG_CELL* cells, int16_t rows, int16_t cols, const ENG_OBJECT* objs,
              int32_t count);

// The magic of a map file in the current format.
constexpr int16_t ENG_MAP_MAGIC = -1100;

// ---- objects ----

int32_t create_object(int16_t sprite, double x, double y, double z);
void set_object_sprite(int32_t n);
void move_object(int32_t n, double x, double y, double z);
void place_all_objects(int32_t first);
void asign_animation_to_object(int32_t object, int32_t animation, int16_t loops, int32_t start_frame);
