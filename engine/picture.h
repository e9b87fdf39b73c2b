// The engine's pictures: 8-bit PCX files read straight into an
// ENG_PCX_IMAGE, the transparency tables behind shading and blending, and
// the level background, scaled to the view and drawn behind the world.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine.h"

// The engine reads every picture with these palette arguments: entries
// 10..245, pixel values unchanged.
constexpr int ENG_PCX_PALETTE_COUNT = 236;
constexpr int ENG_PCX_PALETTE_FIRST = 10;

// Reads an 8-bit PCX; the caller owns image->pixels (engine_free). A missing
// file, or one there is no memory for, ends the process with code 1; a
// damaged one with code 0. `target - first` is added to every pixel value.
void load_pcx_file(const char* name, int count, int first, int target, ENG_PCX_IMAGE* image);

// A bounded read position in a picture's encoded body.
struct ENG_PCX_CURSOR {
    const uint8_t* next;
    const uint8_t* end;
};
// Decodes count bytes of one line, adding `add` to every value. A run that
// crosses the line's end is cut there; the next line starts at the next
// code. 0 when the data ends first.
int pcx_decode_line(uint8_t* target, ENG_PCX_CURSOR* cursor, int count, uint8_t add);

// ---- transparency tables ----

constexpr int ENG_MAX_TRANSPARENCY_TABLES = 20;
constexpr size_t ENG_TRANSPARENCY_TABLE_BYTES = 256 * 256;
// Table 4 shades: row 16 * light + brightness; row 15 leaves colours as
// they are. Table n - 1 blends translucency n; table 1 also edge blending.
constexpr int ENG_SHADE_TABLE = 4;
constexpr int ENG_UNSHADED_ROW = 15;

extern uint8_t* transparency_tables[ENG_MAX_TRANSPARENCY_TABLES];
extern uint8_t transparency_table_count;

// Reads the table file (the byte N, then N tables of 256 x 256), replacing
// any tables loaded before. A missing or damaged file ends the process.
// With five tables or more, unshaded_row is row 15 of table 4.
void load_transparency_tables(const char* name);
// Releases every table; unshaded_row and the count become 0. A second call
// does nothing.
void free_transparency_tables();
// Table k, or NULL when the file had no such table: drawers treat a missing
// blend as opaque and missing shading as unshaded.
const uint8_t* transparency_table(int k);

// ---- background ----

extern ENG_PCX_IMAGE background;
extern uint8_t background_loaded;
extern uint8_t* background_scaled;
extern int32_t background_scaled_cols;
extern int32_t background_scaled_rows;
extern uint8_t background_scaled_exists;

// Loads the level background unless one is loaded already.
void load_background(const char* name);
// The scaled copy and then the picture.
void free_background();
void free_resized_background();
// Stores the size and, with a background loaded, builds a nearest-neighbour
// copy of rows x cols (none for a size below 1).
void resize_background(int32_t rows, int32_t cols);
// Copies the window of the scaled copy that follows the camera into
// screen_buffer: x from 0 to the world's width pans across the picture,
// height 0 centres it and higher cameras move the window up. Offsets stay
// within the copy; a copy smaller than the view leaves the rest unchanged.
void draw_background(double camera_x, double camera_y);
