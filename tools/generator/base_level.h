// The engine level every game level is played in, level\breakout.def and
// its map: the textures of bricks, floors and borders, every sprite the
// game shows (paddles, balls, enemies, bonuses, effects, the sprite font,
// the HUD), all drawn by code.
#pragma once

#include <string>
#include <vector>

#include "tools/generator/art.h"

namespace gen {

struct DataFile {
    std::string path;    // under the output directory, '/' separated
    std::string member;  // the Windows name the game opens
    std::string bytes;
};

// The definition, the map and every picture they name.
std::vector<DataFile> base_level_files();

// The sprite font: a picture for each of the sprites 200..265, in the game
// font map's order, drawn 10 x 8 units.
struct FontPicture {
    int sprite;
    std::string name;
    Canvas picture;
};
std::vector<FontPicture> sprite_font();

// The characters the sprite font draws (Latin-1), blank and byte 0xFF
// included: texts meant for the screen use no others.
bool font_has(unsigned char latin1);

}  // namespace gen
