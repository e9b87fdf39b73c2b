// The game palette: the one table every generated picture names its colours
// from. Entry 0 is black and transparent for sprites; 1-9 and 246-255 stay
// black, because the attract sequence fades only 10-245; 10-245 are ramps of
// one hue each, dark to light, so shading, fades and the transparency tables
// step smoothly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace gen {

struct Rgb {
    uint8_t r, g, b;
};

constexpr int PALETTE_ENTRIES = 256;
using Palette = std::array<Rgb, PALETTE_ENTRIES>;

// The colours the art may use.
constexpr int ART_FIRST = 10;
constexpr int ART_LAST = 245;

// A run of palette entries of one hue, darkest first.
struct Ramp {
    const char* name;
    uint8_t first;
    uint8_t count;
    Rgb hue;      // the colour at about two thirds up the ramp
    uint8_t lift;  // how far the top shades go toward white, in 256ths; 0: the
                   // ramp rises to the hue itself
    uint8_t low;   // the darkest shade's share of the hue, in 256ths
    // Entry `shade` of the ramp (0 = darkest), clamped to the ramp.
    constexpr uint8_t at(int shade) const {
        return uint8_t(first + (shade < 0 ? 0 : shade >= count ? count - 1 : shade));
    }
    constexpr uint8_t darkest() const { return first; }
    constexpr uint8_t lightest() const { return uint8_t(first + count - 1); }
};

// The ramps in palette order; together they cover 10-245 exactly.
namespace ramp {
constexpr Ramp HIGHLIGHT{"highlight", 10, 6, {255, 255, 255}, 0, 90};  // 15 is white
constexpr Ramp METAL{"metal", 16, 12, {168, 176, 192}, 200, 20};
constexpr Ramp STONE{"stone", 28, 12, {160, 150, 132}, 120, 24};
constexpr Ramp NIGHT{"night", 40, 14, {52, 70, 150}, 60, 20};  // 40 is the backdrop
constexpr Ramp BRICK_RED{"brick red", 54, 14, {208, 52, 40}, 150, 24};
constexpr Ramp ORANGE{"orange", 68, 14, {236, 128, 32}, 150, 24};
constexpr Ramp GOLD{"gold", 82, 14, {236, 200, 48}, 170, 24};
constexpr Ramp GREEN{"green", 96, 14, {64, 184, 64}, 140, 24};
constexpr Ramp TEAL{"teal", 110, 14, {32, 164, 160}, 140, 24};
constexpr Ramp BLUE{"blue", 124, 14, {56, 104, 224}, 150, 24};
constexpr Ramp PURPLE{"purple", 138, 14, {140, 64, 200}, 140, 24};
constexpr Ramp MAGENTA{"magenta", 152, 14, {216, 56, 160}, 150, 24};
constexpr Ramp WOOD{"wood", 166, 14, {150, 96, 52}, 110, 24};
constexpr Ramp SAND{"sand", 180, 14, {200, 176, 120}, 130, 24};
constexpr Ramp OLIVE{"olive", 194, 14, {128, 136, 56}, 110, 24};
constexpr Ramp ICE{"ice", 208, 14, {120, 200, 236}, 190, 30};
constexpr Ramp ROSE{"rose", 222, 14, {220, 132, 120}, 160, 24};
constexpr Ramp FIRE{"fire", 236, 10, {255, 112, 16}, 220, 40};
}  // namespace ramp

constexpr std::array<Ramp, 18> RAMPS = {
    ramp::HIGHLIGHT, ramp::METAL, ramp::STONE, ramp::NIGHT,  ramp::BRICK_RED, ramp::ORANGE,
    ramp::GOLD,      ramp::GREEN, ramp::TEAL,  ramp::BLUE,   ramp::PURPLE,    ramp::MAGENTA,
    ramp::WOOD,      ramp::SAND,  ramp::OLIVE, ramp::ICE,    ramp::ROSE,      ramp::FIRE,
};

// Named entries the game and the picture issues rely on.
namespace colour {
constexpr uint8_t TRANSPARENT = 0;
constexpr uint8_t BLACK = 0;
constexpr uint8_t BRIGHT = ramp::HIGHLIGHT.lightest();  // 15
constexpr uint8_t BACKDROP = ramp::NIGHT.darkest();     // 40, the fill with the background off
}  // namespace colour
static_assert(colour::BRIGHT == 15 && colour::BACKDROP == 40);

const Palette& game_palette();

// The palette file GFX\GAME.PAL: 768 bytes, 256 times red, green, blue.
std::string palette_file_bytes(const Palette& palette);

}  // namespace gen
