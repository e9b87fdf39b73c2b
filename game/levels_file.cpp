/*
 * Reads the level text file into one table of parallel arrays indexed by level number, and turns
 * brick letters into tile numbers. Levels_Init first fills the table with defaults, then applies
 * the file line by line: the first character of a line is a key, the rest its value, and "}"
 * closes the level. Levels past the last closed one become copies of it, so later entries stay
 * playable. Row texts may be the shared default, a block of their own or a pointer borrowed from
 * another level; row_owned records which slots must free theirs.
 */
#include "game/levels_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/services.h"
#include "foundation/io.h"
#include "game/texts.h"

GAME_LEVEL_TABLE game_levels;
int32_t level_count = 0;
// Must be 14 letters long, because the field is laid by indexing a row up to its last column
// without checking its length. It is static text and must never reach engine_free.
const char GAME_DEFAULT_ROW[] = "AAAAAAAAAAAAAA";

namespace {

// Rows the file supplied, per level, so only those are freed.
uint8_t row_owned[GAME_LEVEL_CAPACITY][GAME_LEVEL_ROWS];

// Clears the ownership marks without freeing, so Free_Level_Rows has to run first or blocks from
// an earlier load would be lost.
void set_defaults(int level) {
    game_levels.initial_speed[level] = 6500;
    game_levels.maximum_speed[level] = 7500;
    game_levels.speed_increase[level] = 100;
    game_levels.floor[level] = 1;
    game_levels.border[level] = 1;
    game_levels.background[level] = 1;
    game_levels.bonus_percentage[level] = 20;
    game_levels.enemy_type[level] = 1;
    game_levels.enemy_frequency[level] = 100;
    game_levels.enemy_speed[level] = 100;
    game_levels.enemy_maximum[level] = 50;
    for (int k = 0; k < GAME_LEVEL_ROWS; ++k) {
        game_levels.rows[level][k] = GAME_DEFAULT_ROW;
        row_owned[level][k] = 0;
    }
}

// The number after the key, as atoi reads it but without overflow: a value
// beyond 32 bits is held at the nearest end, so the range checks still see
// it out of range.
int32_t line_number(const char* text) {
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The table holds 16 bits; a value checked above is stored as its low half.
int16_t low_half(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

// Returns a block padded with blanks to 14 letters, so "AB" becomes AB and 12 spaces. The length
// must not exceed 14; the caller cuts it. Null means the allocation failed, which store_row and
// replace_row accept.
char* new_row(const char* letters, size_t length) {
    char* row = static_cast<char*>(engine_alloc(GAME_ROW_BUFFER_SIZE, "level row"));
    if (!row) {
        engine_error("%s", "Not enough memory for rows");
        return nullptr;
    }
    std::memset(row, ' ', GAME_ROW_LETTERS);
    std::memcpy(row, letters, length);
    row[GAME_ROW_LETTERS] = '\0';
    return row;
}

void store_row(int level, int row, char* text) {
    if (!text) return;  // the slot keeps its previous text
    game_levels.rows[level][row] = text;
    row_owned[level][row] = 1;
}

// A row over a row the file supplied earlier would leak it; only "@" after
// more "!" rows could do that, and it is reported, so the old one is freed.
void replace_row(int level, int row, char* text) {
    if (!text) return;
    if (row_owned[level][row]) engine_free(const_cast<char*>(game_levels.rows[level][row]));
    store_row(level, row, text);
}

// Shares the source's row pointers instead of duplicating the text. The source stays the one
// owner, so the copy's marks are cleared and no block is freed twice.
void copy_level(int to, int from) {
    game_levels.initial_speed[to] = game_levels.initial_speed[from];
    game_levels.maximum_speed[to] = game_levels.maximum_speed[from];
    game_levels.speed_increase[to] = game_levels.speed_increase[from];
    game_levels.floor[to] = game_levels.floor[from];
    game_levels.border[to] = game_levels.border[from];
    game_levels.bonus_percentage[to] = game_levels.bonus_percentage[from];
    game_levels.enemy_type[to] = game_levels.enemy_type[from];
    game_levels.enemy_frequency[to] = game_levels.enemy_frequency[from];
    game_levels.enemy_speed[to] = game_levels.enemy_speed[from];
    game_levels.enemy_maximum[to] = game_levels.enemy_maximum[from];
    for (int k = 0; k < GAME_LEVEL_ROWS; ++k) {
        // Rows of a level the file began but never ended give way to the
        // copied ones; they are freed, not lost.
        if (row_owned[to][k]) engine_free(const_cast<char*>(game_levels.rows[to][k]));
        game_levels.rows[to][k] = game_levels.rows[from][k];
        row_owned[to][k] = 0;
    }
    // The background is not copied but cycles through 1 to 4 by level number: level 10 gets 10 % 4
    // + 1 = 3.
    game_levels.background[to] = static_cast<int16_t>(to % 4 + 1);
}

}  // namespace

void Levels_Init() {
    Free_Level_Rows();
    for (int level = 0; level < GAME_LEVEL_CAPACITY; ++level) set_defaults(level);
    // Holds if the buffer or the file is unavailable: both early returns leave a table of defaults
    // and no level counted as defined.
    level_count = 1;
    char* line = static_cast<char*>(engine_alloc(GAME_LINE_BUFFER_SIZE, "aux buffer for load levels information"));
    if (!line) {
        engine_error("%s", "Not enough memory for buffer in Levels_Init()");
        return;
    }
    KQ_FILE* file = kq_io_fopen(GAME_LEVELS_FILE, "rb");
    if (!file) {
        engine_error("%s", "Cant open levels.txt file");
        engine_free(line);
        return;
    }
    // Numbering starts at 1. Entry 0 keeps its defaults and serves as the source for the copies
    // when the file closes no level.
    int level = 1;
    int rows = 0;
    bool at_end = false;
    while (!at_end) {
        // The line delivered together with the end signal is still handled below; the loop stops
        // after it.
        at_end = read_text_line(file, line, GAME_LINE_BUFFER_SIZE) != 0;
        // On an empty line the bytes after the NUL may be left from an earlier line, so they are
        // not parsed.
        const int32_t value = line[0] ? line_number(line + 1) : 0;
        const int16_t stored = low_half(value);
        switch (line[0]) {
            case '!': {
                if (rows >= GAME_LEVEL_ROWS) engine_error("Too many rows in level %i", level);
                size_t length = std::strlen(line + 1);
                if (length > GAME_ROW_LETTERS) {
                    engine_error("Row %i is too long in level %i, maximun is %i", rows, level, GAME_ROW_LETTERS);
                    length = GAME_ROW_LETTERS;
                }
                // Rows past the eighth are dropped, yet still counted, so that "@" can report the
                // wrong total.
                if (rows < GAME_LEVEL_ROWS) store_row(level, rows, new_row(line + 1, length));
                ++rows;
                break;
            }
            case '@':
                if (rows > GAME_LEVEL_ROWS) {
                    engine_error("Wrong ammount of rows in level %i", level);
                } else {
                    // Fills the missing rows with blanks: after five "!" lines, rows 5 to 7 become
                    // empty. A level with no "@" line keeps the default bricks there instead.
                    for (; rows < GAME_LEVEL_ROWS; ++rows) replace_row(level, rows, new_row("", 0));
                }
                game_levels.initial_speed[level] = stored;
                break;
            case '#':
                // As with the other keys, the check only reports; the value is stored either way.
                // Text that is not a number reads as 0 and is reported here.
                if (value < 1 || value > 4) engine_error("Wrong floor type %i in level %i", value, level);
                game_levels.floor[level] = stored;
                break;
            case '$':
                if (value < 1 || value > 4) engine_error("Wrong border type %i in level %i", value, level);
                game_levels.border[level] = stored;
                break;
            case '%':
                if (value < 1 || value > 8) engine_error("Wrong background type %i in level %i", value, level);
                game_levels.background[level] = stored;
                break;
            case '&':
                if (value < 1 || value > 4) engine_error("Wrong enemy type %i in level %i", value, level);
                game_levels.enemy_type[level] = stored;
                break;
            case '*':
                if (value < 1) engine_error("Wrong enemy frecuency %i in level %i", value, level);
                game_levels.enemy_frequency[level] = stored;
                break;
            case '<':
                if (value < 0) engine_error("Wrong speed increase in level %i", level);
                game_levels.speed_increase[level] = stored;
                break;
            case '>':
                // Compares with the speed stored so far, so "@" should come before ">" in a level;
                // without it the default 6500 is the limit.
                if (value < game_levels.initial_speed[level])
                    engine_error("Maximum speed cant be minor that initial speed in level %i", level);
                game_levels.maximum_speed[level] = stored;
                break;
            case '^':
                if (value < 0 || value > 100) engine_error("Wrong bonus percentage %i in level %i", value, level);
                game_levels.bonus_percentage[level] = stored;
                break;
            case '{':
                if (value < 0) engine_error("Wrong enemy speed %i in level %i", value, level);
                game_levels.enemy_speed[level] = stored;
                break;
            case '}':
                if (value < 0 || value > 50) engine_error("Wrong enemy maximum %i in level %i", value, level);
                game_levels.enemy_maximum[level] = stored;
                // Lines that follow belong to the next level, whose row count starts again.
                ++level;
                rows = 0;
                if (level >= GAME_LEVEL_CAPACITY) {
                    engine_error("%s", "Too many levels");
                    // Ends the loop before another line could index entry 50, one past the arrays.
                    at_end = true;
                }
                break;
            default:
                break;
        }
    }
    kq_io_fclose(file);
    engine_free(line);
    // With every entry defined the last one is played on, lap after lap: a
    // count of 50 would send play past the table.
    if (level >= GAME_LEVEL_CAPACITY) {
        level_count = GAME_LEVEL_CAPACITY - 1;
        return;
    }
    level_count = level;
    // With three levels closed, level_count is 4 and entries 4 to 49 copy level 3. A level begun
    // but never closed is overwritten too.
    for (int later = level_count; later < GAME_LEVEL_CAPACITY; ++later) copy_level(later, level_count - 1);
}

// Resets all the rows of levels 1 and up, borrowed ones included, since a copied level may point
// at a block freed here. Running it twice frees nothing more.
void Free_Level_Rows() {
    for (int level = 1; level < GAME_LEVEL_CAPACITY; ++level)
        for (int k = 0; k < GAME_LEVEL_ROWS; ++k) {
            if (row_owned[level][k]) engine_free(const_cast<char*>(game_levels.rows[level][k]));
            row_owned[level][k] = 0;
            game_levels.rows[level][k] = GAME_DEFAULT_ROW;
        }
}

// Digits give tiles 1 to 10, capitals 20 to 45 and small letters 50 to 75; the default row's A is
// tile 20. Unknown letters are reported when the field is laid, not when the file is read.
int16_t Brick_Tile(char letter) {
    if (letter >= '0' && letter <= '9') return static_cast<int16_t>(letter - '0' + 1);
    if (letter >= 'A' && letter <= 'Z') return static_cast<int16_t>(letter - 'A' + 20);
    if (letter >= 'a' && letter <= 'z') return static_cast<int16_t>(letter - 'a' + 50);
    if (letter == ' ' || letter == '.') return GAME_NO_BRICK;
    engine_error("Unknown block type : %c", letter);
    return GAME_UNKNOWN_BRICK;
}
