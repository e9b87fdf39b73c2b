// The engine's pictures: 8-bit PCX files read straight into an
// ENG_PCX_IMAGE, and the level background.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// The engine reads every picture with these palette arguments: entries
// 10..245, pixel values unchanged.
constexpr int ENG_PCX_PALETTE_COUNT = 236;
constexpr int ENG_PCX_PALETTE_FIRST = 10;

// Reads an 8-bit PCX; the caller owns image->pixels (engine_free). A missing
// file, or one there is no memory for, ends the process with code 1; a
// damaged one with code 0.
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

extern ENG_PCX_IMAGE background;
extern uint8_t background_loaded;
extern uint8_t* background_scaled;
extern int32_t background_scaled_cols;
extern int32_t background_scaled_rows;
extern uint8_t background_scaled_exists;

// Loads the level background unless one is loaded already.
void load_background(const char* name);
void free_background();
void free_resized_background();
