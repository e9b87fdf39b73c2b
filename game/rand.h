// The game's random numbers. The standard generator stands in for the C
// library's rand()/srand() everywhere in the game, so a seed fixes every draw
// on every platform; Game_Rand is the draw that recorded demos replay.
#pragma once

#include <cstdint>

constexpr int GAME_RAND_TABLE_SIZE = 80000;    // 32-bit values
constexpr int GAME_MOVEMENT_TABLE_SIZE = 20000;  // control bytes
// The largest value the standard generator gives.
constexpr int32_t GAME_STD_RAND_MAX = 0x7FFF;

void Std_Srand(uint32_t seed);
// 0..GAME_STD_RAND_MAX.
int32_t Std_Rand();
// The generator's state, for the state hash.
uint32_t Std_Rand_State();

// A demo or the attract sequence is running: every Game_Rand then reads
// rand_table (its zero-filled tail past the recorded values), never the
// generator.
extern uint8_t demo_playback;
extern int32_t* rand_table;
extern int32_t rand_index;
extern uint8_t* Player_Movement_Table;
extern int32_t move_index;
extern int32_t demo_control_count;
extern uint8_t demo_ended;

int32_t Game_Rand();
