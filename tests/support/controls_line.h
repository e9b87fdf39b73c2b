// Player 1's eight control bytes as the control tests print and expect them:
// "controls UU DD LL RR A1 A2 A3 A4", two hex digits each, in control order.
#pragma once

#include <cstdio>
#include <string>

#include "display/player.h"

inline std::string controls_line(const KQ_PLAY_BLOCK& block) {
    const uint8_t* c = block.controls;
    char line[] = "controls UU DD LL RR A1 A2 A3 A4";
    std::snprintf(line, sizeof line, "controls %02X %02X %02X %02X %02X %02X %02X %02X", c[0], c[1], c[2], c[3], c[4],
                  c[5], c[6], c[7]);
    return line;
}
