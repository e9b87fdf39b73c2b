// data\transp.tab: the byte N, then N tables of 256 x 256 colours, entry
// [a * 256 + b] of table k at 1 + k * 65536 + a * 256 + b. Every colour they
// give lies in the art range 10-245, chosen as nearest(r, g, b): the entry
// with the least squared distance, the lowest index on ties.
//
//  tables 0-2  translucency 1-3: source weight w = 3, 2, 1 in quarters,
//              channel (w * s + (4 - w) * d + 2) / 4; table 1 is the even mix
//  table 3     additive: channel min(255, s + d)
//  table 4     shading: row 16 * light + brightness maps colour c to
//              channel c * (B + 1) * (128 + tint) / (16 * 383), tint the
//              light's colour below; light 0's tint is white, so its block
//              is plain darkening. Row 15 is the identity over all 256
//              colours and every row keeps 0 at 0 (transparent stays so).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/generator/palette.h"

namespace gen {

constexpr int TRANSP_TABLES = 5;
constexpr size_t TRANSP_TABLE_BYTES = 256 * 256;
constexpr int SHADE_TABLE = 4;
constexpr int UNSHADED_ROW = 15;  // light 0, brightness 15

// The tint of each light block. Light 7, the cool blue, colours the menu.
constexpr std::array<Rgb, 16> LIGHT_TINTS = {{
    {255, 255, 255}, {255, 224, 192}, {255, 192, 128}, {255, 160, 96}, {255, 128, 128}, {255, 96, 96},
    {224, 128, 255}, {160, 192, 255}, {128, 160, 255}, {128, 255, 160}, {96, 255, 128}, {128, 255, 255},
    {255, 255, 128}, {255, 128, 255}, {192, 192, 192}, {160, 160, 160},
}};

uint8_t nearest_art_colour(const Palette& palette, int red, int green, int blue);

// The whole file with `tables` tables (the first ones of the list above;
// 0..5).
std::string transp_file(const Palette& palette, int tables = TRANSP_TABLES);

}  // namespace gen
