#include "game/rand.h"

uint8_t demo_playback = 0;
int32_t* rand_table = nullptr;
int32_t rand_index = 0;
uint8_t* Player_Movement_Table = nullptr;
int32_t move_index = 0;
int32_t demo_control_count = 0;
uint8_t demo_ended = 0;

namespace {

uint32_t std_state = 1;

}  // namespace

void Std_Srand(uint32_t seed) { std_state = seed; }

int32_t Std_Rand() {
    std_state = std_state * 214013u + 2531011u;
    return static_cast<int32_t>((std_state >> 16) & GAME_STD_RAND_MAX);
}

uint32_t Std_Rand_State() { return std_state; }

int32_t Game_Rand() {
    if (!demo_playback) return Std_Rand();
    // Past the table a replay has run beyond anything recorded; 0 keeps it
    // going the way the zero-filled tail would.
    if (!rand_table || rand_index < 0 || rand_index >= GAME_RAND_TABLE_SIZE) return 0;
    return rand_table[rand_index++];
}
