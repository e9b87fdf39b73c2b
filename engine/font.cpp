/*
 * Draws text in two ways. The editor path sets pixels straight into screen_buffer from
 * editor_font, and draws nothing until load_editor_font has run. The game path turns characters
 * into sprite numbers and sends them through draw_sprite_at_screen, which borrows a scratch object
 * and the normal sprite drawer, so it needs the object table. Both look characters up in a
 * 256-entry map by unsigned byte; load_editor_font builds its own map, while init_game_font_map
 * must be called before game text is drawn.
 */
#include "engine/font.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/raster.h"
#include "engine/services.h"
#include "foundation/io.h"

uint8_t* editor_font = nullptr;
uint8_t editor_font_map[256];
int16_t game_font_map[256];

namespace {

constexpr char kCantOpen[] = "Cant open the file : %s";
constexpr char kNoFontMemory[] = "Memoria insuficiente para alocar fonts ...";

// Editor glyphs after the letters and digits, from glyph 62 on. The
// accented letters are code page 437 bytes.
constexpr uint8_t kEditorSymbols[] = {'.', ',', ';', ':', 0xA8, '?', 0xAD, '!', '(', ')', 0xA4, 0xA5, 0xA0,
                                      0x82, 0xA1, 0xA2, 0xA3, '-', '$', '%', '/'};
constexpr int kFirstEditorSymbol = 62;

// Game font sprites after the letters and digits. The accented capitals are
// ISO 8859-1 bytes.
struct FontRun {
    const char* characters;
    int16_t first_sprite;
};
constexpr FontRun kGameSymbols[] = {
    {"-", 237},
    {"\xFF", 238},
    {"!#$%&'()@*", 239},
    {"\\:,=.+?\";/", 249},
    {"\xC7\xD5\xC3\xC9\xCD\xDA\xC1", 259},
};
constexpr int16_t kFirstLetterSprite = 200;
constexpr int16_t kFirstDigitSprite = 226;

// Screen sprites are seen from this far, so 100 units span the focal
// factors.
constexpr double kScreenDistance = 100.0;
// The sprite drawer's right limit for "no limit": large enough for the
// widest view of the game's list.
constexpr int32_t kScreenSpriteLimit = 1500;

}  // namespace

// Glyphs 0 to 25 are a to z, 26 to 51 A to Z, 52 to 61 the digits, then come the symbols. A byte
// with no entry keeps 0 and so shows the glyph of 'a'.
void init_editor_font_map() {
    std::memset(editor_font_map, 0, sizeof editor_font_map);
    for (int i = 0; i < 26; ++i) {
        editor_font_map['a' + i] = static_cast<uint8_t>(i);
        editor_font_map['A' + i] = static_cast<uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) editor_font_map['0' + i] = static_cast<uint8_t>(52 + i);
    for (size_t i = 0; i < sizeof kEditorSymbols; ++i)
        editor_font_map[kEditorSymbols[i]] = static_cast<uint8_t>(kFirstEditorSymbol + i);
}

void load_editor_font(const char* name) {
    KQ_FILE* file = kq_io_fopen(name, "rb");
    if (file == nullptr) engine_fatal(kCantOpen, name);
    uint8_t* buffer = static_cast<uint8_t*>(engine_alloc(ENG_EDITOR_FONT_BUFFER, "mem font 2 in load editor font"));
    if (buffer == nullptr) {
        kq_io_fclose(file);
        engine_fatal("%s", kNoFontMemory);
    }
    // The buffer has room for 256 glyphs of 7 rows, 1792 bytes, so any value in the byte map stays
    // inside it. The file fills 1568 bytes and the rest stay blank.
    std::memset(buffer, 0, ENG_EDITOR_FONT_BUFFER);
    for (int i = 0; i < ENG_EDITOR_FONT_BYTES; ++i) {
        const int c = kq_io_fgetc(file);
        if (c < 0) {
            // A short file would leave glyphs of whatever the reads gave.
            kq_io_fclose(file);
            engine_free(buffer);
            engine_fatal(kCantOpen, name);
        }
        buffer[i] = static_cast<uint8_t>(c);
    }
    kq_io_fclose(file);
    // The old font is given up only once the new one is complete.
    free_editor_font();
    editor_font = buffer;
    init_editor_font_map();
}

void free_editor_font() {
    if (editor_font) engine_free(editor_font);
    editor_font = nullptr;
}

void editor_draw_char(uint8_t c, int32_t column, int32_t row, uint8_t colour, int32_t target) {
    if (c == ' ' || target != ENG_TARGET_SCREEN || editor_font == nullptr || screen_buffer == nullptr) return;
    // max_x is the last column, not the width: at 319 a screen row takes 320 bytes and the last
    // column accepted is 314.
    if (column < 0 || column > max_x - ENG_GLYPH_COLUMNS || row < 0 || row > max_y - ENG_GLYPH_ROWS) return;
    const uint8_t* glyph = editor_font + editor_font_map[c] * ENG_GLYPH_ROWS;
    for (int j = 0; j < ENG_GLYPH_ROWS; ++j) {
        uint8_t* out = screen_buffer + static_cast<int64_t>(row + j) * (max_x + 1) + column;
        // Bit 0x10 is the leftmost of the five columns and 0x01 the rightmost; clear bits leave
        // the picture beneath untouched.
        for (int i = 0; i < ENG_GLYPH_COLUMNS; ++i)
            if (glyph[j] & (0x10 >> i)) out[i] = colour;
    }
}

// Spaces and dropped characters still advance the column. The cast keeps bytes above 127 from
// becoming negative map indices where char is signed.
void editor_draw_string(const char* text, int32_t column, int32_t row, uint8_t colour, int32_t target) {
    for (; *text; ++text, column += ENG_EDITOR_ADVANCE)
        editor_draw_char(static_cast<uint8_t>(*text), column, row, colour, target);
}

void init_game_font_map() {
    std::fill(std::begin(game_font_map), std::end(game_font_map), ENG_FONT_UNKNOWN_SPRITE);
    for (int i = 0; i < 26; ++i) {
        game_font_map['A' + i] = static_cast<int16_t>(kFirstLetterSprite + i);
        game_font_map['a' + i] = static_cast<int16_t>(kFirstLetterSprite + i);
    }
    for (int i = 0; i < 10; ++i) game_font_map['0' + i] = static_cast<int16_t>(kFirstDigitSprite + i);
    // Each run numbers its characters upwards from first_sprite: '!' is 239, '#' is 240.
    for (const FontRun& run : kGameSymbols)
        for (int i = 0; run.characters[i]; ++i)
            game_font_map[static_cast<uint8_t>(run.characters[i])] = static_cast<int16_t>(run.first_sprite + i);
}

void draw_sprite_at_screen(int16_t sprite, double x, double y, int32_t light, int32_t brightness,
                           uint8_t transparency, double height, double width, uint8_t flip_x, uint8_t flip_y) {
    if (objects == nullptr) return;
    ENG_OBJECT& o = objects[ENG_SCRATCH_OBJECT];
    // An object's x is its centre and its y the bottom, while the caller gives the top-left
    // corner. With centre_x and focal_x both 160, x 10 and width 20 give 10 - 100 + 10 = -80.
    o.x = x - static_cast<double>(centre_x * 100) / focal_x + width * 0.5;
    o.y = static_cast<double>(centre_y * 100) / focal_y - y - height;
    o.z = 0;
    o.sprite = sprite;
    set_object_sprite(ENG_SCRATCH_OBJECT);
    // Written after set_object_sprite so that the caller's values stand over whatever that call
    // stores.
    o.flip_x = flip_x;
    o.flip_y = flip_y;
    o.transparency = transparency;
    o.height = static_cast<int16_t>(eng_trunc(height));
    o.width = static_cast<int16_t>(eng_trunc(width));
    const uint8_t* shade = transparency_table(ENG_SHADE_TABLE);
    // Each of the 16 light blocks holds 16 rows of 256 bytes: light 2 and brightness 15 start at
    // (32 + 15) * 256 = 12032. The clamps keep the row within those blocks.
    if (shade) shade += (16 * std::clamp(light, 0, 15) + std::clamp(brightness, 0, 15)) * 256;
    draw_object_sprite(ENG_SCRATCH_OBJECT, 0, 0, kScreenDistance, -kScreenSpriteLimit,
                       std::max(kScreenSpriteLimit, max_x), 100, -100, shade);
}

void draw_font_char(uint8_t c, double x, double y, int32_t light, int32_t brightness, uint8_t transparency,
                    double height, double width, uint8_t flip_x, uint8_t flip_y) {
    if (c == ' ') return;
    draw_sprite_at_screen(game_font_map[c], x, y, light, brightness, transparency, height, width, flip_x, flip_y);
}

void draw_font_string(const char* text, double x, double y, int32_t light, int32_t brightness,
                      uint8_t transparency, double height, double width, uint8_t flip_x, uint8_t flip_y,
                      double advance) {
    for (; *text; ++text, x += advance)
        draw_font_char(static_cast<uint8_t>(*text), x, y, light, brightness, transparency, height, width, flip_x,
                       flip_y);
}
