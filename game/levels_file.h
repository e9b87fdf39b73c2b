// DATA\LEVELS.TXT: every level's brick rows, ball speeds, floor, border and
// background kinds, bonus rate and enemies, by level number from 1.
#pragma once

#include <cstdint>

constexpr int GAME_LEVEL_CAPACITY = 50;
constexpr int GAME_LEVEL_ROWS = 8;
constexpr int GAME_ROW_LETTERS = 14;
// Each row text has a block of its own of this size.
constexpr int GAME_ROW_BUFFER_SIZE = 50;
constexpr const char* GAME_LEVELS_FILE = "DATA\\LEVELS.TXT";
// Brick_Tile of a letter that lays nothing.
constexpr int16_t GAME_NO_BRICK = 0;
constexpr int16_t GAME_UNKNOWN_BRICK = -1;

struct GAME_LEVEL_TABLE {
    int16_t initial_speed[GAME_LEVEL_CAPACITY];
    int16_t maximum_speed[GAME_LEVEL_CAPACITY];
    int16_t speed_increase[GAME_LEVEL_CAPACITY];
    int16_t floor[GAME_LEVEL_CAPACITY];
    int16_t border[GAME_LEVEL_CAPACITY];
    int16_t background[GAME_LEVEL_CAPACITY];
    int16_t bonus_percentage[GAME_LEVEL_CAPACITY];
    int16_t enemy_type[GAME_LEVEL_CAPACITY];
    int16_t enemy_frequency[GAME_LEVEL_CAPACITY];
    int16_t enemy_speed[GAME_LEVEL_CAPACITY];
    int16_t enemy_maximum[GAME_LEVEL_CAPACITY];
    const char* rows[GAME_LEVEL_CAPACITY][GAME_LEVEL_ROWS];
};

extern GAME_LEVEL_TABLE game_levels;
// The first level the file does not define.
extern int32_t level_count;
// The row every default level shows.
extern const char GAME_DEFAULT_ROW[];

void Levels_Init();
void Free_Level_Rows();
// The tile a brick letter lays; GAME_NO_BRICK for blank and '.', and
// GAME_UNKNOWN_BRICK (reported) for anything else that is not a brick.
int16_t Brick_Tile(char letter);
