// The game's own 5 x 7 letter design. The editor font file is these glyphs
// as bits; the sprite font of the base level is the same design drawn bold
// and large.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace gen {

constexpr int GLYPH_COLUMNS = 5;
constexpr int GLYPH_ROWS = 7;

// One byte per row from the top; bit 4 is the leftmost column.
using Glyph = std::array<uint8_t, GLYPH_ROWS>;

// The glyph of a Latin-1 character, or none. Lower-case letters have their
// own shapes; accented capitals keep their accent inside the cell by
// shortening the letter.
std::optional<Glyph> glyph_of(unsigned char latin1);

// data\font.dat: 224 glyphs of 7 bytes, glyph k for the editor map's
// character k (a..z, A..Z, 0..9, punctuation, the Spanish letters), the
// slots the map never reaches left zero.
constexpr int EDITOR_GLYPHS = 224;
constexpr int EDITOR_GLYPHS_USED = 83;
std::string editor_font_file();

}  // namespace gen
