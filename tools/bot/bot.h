// A simple player for the game's own logic: it follows the ball. It
// predicts where the ball nearest to arriving meets the paddle's line
// (reflecting off the side walls), stands the paddle there with an offset
// that sends the ball toward the remaining letter bricks, and launches a
// held ball with fire. It presses and releases the game's keys, as a
// person would, so the logic runs exactly as in a game.
#pragma once

#include <cstdint>

struct GAME_BOT {
    double last_x[64];
    double last_z[64];
    uint8_t seen[64];
    uint8_t fire_held;
    int32_t letters_left;  // letter bricks standing when the last one fell
    int32_t stall;         // ticks since then
    int32_t bias;          // the aim's shift, changed while no brick falls
};

void Bot_Reset(GAME_BOT* bot);
// Sets the game's key entries for the next tick (left, right, space).
void Bot_Press_Keys(GAME_BOT* bot, uint8_t* keys);
