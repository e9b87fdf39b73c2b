// The engine's module state and its values before any level.
#include "engine/engine.h"

ENG_TILE* tiles = nullptr;
ENG_SPRITE* sprites = nullptr;
ENG_OBJECT* objects = nullptr;
ENG_OBJECT_ESTUFF* Object_EStuff = nullptr;
ENG_BITMAP* bitmap_index = nullptr;
ENG_SPRITE_BITMAP* sprite_bitmap_index = nullptr;
ENG_ANIM_BITMAP* animated_bitmap_index = nullptr;
ENG_MOVING_CELL* mov_cell_index = nullptr;
ENG_ANIM_OBJECT* Ani_Objects_Index = nullptr;
ENG_CELL* world = nullptr;
ENG_CELL_OBJECTS* tiles_obj = nullptr;
uint8_t* tile_buffer = nullptr;

// With both bitmap counts at zero, find_bitmap and find_sprite_bitmap skip their loops and never
// touch the null tables above, so a table must be in place before its count rises.
int32_t bitmap_count = 0;
int32_t sprite_bitmap_count = 0;
int32_t animated_bitmap_count = 0;
int32_t mov_cell_count = 0;
int32_t ani_object_count = 0;
int32_t object_count = 0;

int32_t world_width = 100;
int32_t world_height = 100;
int32_t cell_size = 12;
int32_t floor_size = 32;
int32_t wall_width = 32;
int32_t wall_height = 256;
int32_t setting_g = 10;
int32_t setting_h = 10;
int32_t perspective_distance = 100;
int32_t background_scale_x = 150;
int32_t background_scale_y = 150;

uint8_t* screen_buffer = nullptr;
// The last column and row, not the sizes: 319 and 199 mean a view of 320 by 200, whose centre is
// 160, 100.
int32_t max_x = 319, max_y = 199;
int32_t centre_x = 160, centre_y = 100;
int32_t focal_x = 200, focal_y = 166;
int32_t horizon_shift = 0;
int32_t view_depth = 15;
int32_t fog_distance = 8;
double fog_rate = 1.0;
uint8_t shade_cells = 0, shade_objects = 0;
uint8_t translucent_sprites = 0;
uint8_t own_buffer = 0;
void* vertex_buffer = nullptr;
// Built by init_3d_engine for the view and cell size of the moment; null until then.
uint8_t* row_length_table = nullptr;
uint8_t* unshaded_row = nullptr;
