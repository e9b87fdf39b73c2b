// Text and flat pictures over the view: the editor's 5 x 7 font read from a
// file, and the game font, one sprite of the loaded level per character,
// drawn through the sprite drawer as screen sprites.
#pragma once

#include <cstdint>

constexpr int ENG_GLYPH_ROWS = 7;
constexpr int ENG_GLYPH_COLUMNS = 5;
constexpr int ENG_EDITOR_GLYPHS = 224;
// What a font file holds, and the buffer it is read into.
constexpr int ENG_EDITOR_FONT_BYTES = ENG_EDITOR_GLYPHS * ENG_GLYPH_ROWS;
constexpr int ENG_EDITOR_FONT_BUFFER = 1792;
// Columns from one editor character to the next.
constexpr int ENG_EDITOR_ADVANCE = 6;
// The only target of the editor drawers: screen_buffer.
constexpr int ENG_TARGET_SCREEN = 1;

// Sprites of the game font: the one every unlisted character shows.
constexpr int16_t ENG_FONT_UNKNOWN_SPRITE = 236;

extern uint8_t* editor_font;
extern uint8_t editor_font_map[256];
extern int16_t game_font_map[256];

// Reads the font and builds its map. A missing or short file and running
// out of memory are fatal.
void load_editor_font(const char* name);
void free_editor_font();
void init_editor_font_map();
// One glyph at (column, row); a character that does not fit is dropped.
void editor_draw_char(uint8_t c, int32_t column, int32_t row, uint8_t colour, int32_t target);
void editor_draw_string(const char* text, int32_t column, int32_t row, uint8_t colour, int32_t target);

void init_game_font_map();
// A sprite flat on the screen: (x, y) in hundredths of the view's focal
// factors from its top-left corner, (0, 0) being the view's own.
void draw_sprite_at_screen(int16_t sprite, double x, double y, int32_t light, int32_t brightness,
                           uint8_t transparency, double height, double width, uint8_t flip_x, uint8_t flip_y);
void draw_font_char(uint8_t c, double x, double y, int32_t light, int32_t brightness, uint8_t transparency,
                    double height, double width, uint8_t flip_x, uint8_t flip_y);
void draw_font_string(const char* text, double x, double y, int32_t light, int32_t brightness,
                      uint8_t transparency, double height, double width, uint8_t flip_x, uint8_t flip_y,
                      double advance);
