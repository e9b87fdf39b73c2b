// The 8x16 bitmap font of the drawn menus. Its ASCII glyphs were drawn for
// this game; the accented letters of Windows-1252 are composed from a base
// letter and a diacritic, so French and Spanish menus need no second set.
#pragma once

#include <cstdint>

constexpr int PLAT_FONT_WIDTH = 8;
constexpr int PLAT_FONT_HEIGHT = 16;
// Row of the cell that carries a "&" letter's underline (below the baseline
// at row 12; descenders reach row 15).
constexpr int PLAT_FONT_UNDERLINE_ROW = 14;

// The glyph of a Windows-1252 byte: PLAT_FONT_HEIGHT rows, top first, bit 7
// the leftmost column. A byte without a letter of its own shows a hollow box.
const uint8_t* plat_font_glyph(unsigned char c);

// Paints the set pixels of one glyph with its top-left corner at (x, y),
// clipped to the width x height buffer (stride pixels a row).
void plat_font_draw_glyph(uint32_t* pixels, int width, int height, int stride, int x, int y, unsigned char c,
                          uint32_t colour);
