// The perspective renderer: the world of height cells and the objects in
// them, drawn far to near into screen_buffer from a camera that looks along
// decreasing z, plus the height queries the game's collisions use.
#pragma once

#include <cstdint>

// Nothing nearer than this many world units is drawn.
constexpr double ENG_NEAR_PLANE = 5.0;
// Entries of the row length table, so the deepest row a draw can reach.
constexpr int ENG_ROW_LENGTHS = 31;
// What the height queries answer where there is no floor.
constexpr double ENG_NO_FLOOR = -9999.0;

// Resets shading and fog, builds the game font map, allocates the polygon
// buffer and the row length table (for the view and cell size of the
// moment). Running out of memory is fatal.
void init_3d_engine();
void free_3d_engine();

// Sets the view to rows 0..max_row and columns 0..max_column and rescales
// the background to it.
void set_view_size(int32_t max_row, int32_t max_column);

// Draws the loaded level; editor 1 or more adds the editor's overlay.
void draw_world(double camera_x, double camera_y, double camera_z, int32_t editor);

// The height of the upper (lower) face at (x, z), or ENG_NO_FLOOR outside
// the world and over empty cells.
double get_floor_height(double x, double z);
double get_ceiling_height(double x, double z);

// Editor lines, clipped to the view.
void draw_vertical_line(int32_t column, uint8_t colour);
void draw_horizontal_line(int32_t row, int32_t first_column, int32_t last_column, uint8_t colour);
