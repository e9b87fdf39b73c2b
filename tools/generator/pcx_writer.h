// 8-bit PCX pictures for the game's readers: version 5, run-length coded
// one row at a time, the game palette at the end. The header and row coder
// are open so tests can build files of other layouts from the same parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/generator/palette.h"

namespace gen {

constexpr size_t PCX_HEADER_BYTES = 128;
constexpr uint8_t PCX_PALETTE_MARK = 12;

struct PcxHeader {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bits_per_plane = 8;
    int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    uint8_t colours16[48] = {};
    uint8_t planes = 1;
    int16_t bytes_per_line = 0;
    uint16_t palette_info = 1;
};

std::string pcx_header_bytes(const PcxHeader& header);

// One coded line: runs of 2..63 equal bytes as 0xC0 | count, value; a lone
// byte below 0xC0 as itself, a lone 0xC0.. 0xFF as 0xC1, value. Runs never
// reach past the bytes given, so a line's code never spills into the next.
std::string pcx_encode_line(const uint8_t* bytes, size_t count);

// A complete 8-bit file of w x h indices (row-major). Lines are padded with
// 0 to an even length, so odd widths give bytes per line above the width.
// Sizes outside 1..32767 are refused with std::invalid_argument.
std::string pcx8_file(int width, int height, const uint8_t* indices, const Palette& palette);

}  // namespace gen
