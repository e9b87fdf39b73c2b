// TGA pictures for the game's reader: colour-mapped (type 1), true colour
// (type 2) and run-length coded true colour (type 10), stored either way up,
// with an optional ID field and trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gen {

constexpr size_t TGA_HEADER_BYTES = 18;
constexpr uint8_t TGA_TOP_DOWN = 0x20;  // descriptor bit: the first stored row is the top one

struct TgaImage {
    uint8_t type = 2;
    uint8_t bits_per_pixel = 24;
    int width = 0, height = 0;
    bool top_down = false;
    std::string id;  // the image ID field, at most 255 bytes
    // Colour map as stored: map_length entries of map_entry_bits each.
    std::string colour_map;
    uint16_t map_length = 0;
    uint8_t map_entry_bits = 0;
    // Pixels as the file stores each one (B, G, R[, A]; 16 bits as a
    // little-endian 5-5-5 word; 8 bits as an index), in picture order: the
    // top row first. The writer stores the rows in the file's order.
    std::string pixels;
    // Type 10: whether a packet may go on past a row's end. Some readers
    // refuse such files, and the format allows them.
    bool packets_cross_rows = true;
    std::string trailer;  // bytes after the pixel data
};

// Sizes outside 1..65535, a pixel block of the wrong length or an ID field
// over 255 bytes are refused with std::invalid_argument.
std::string tga_file(const TgaImage& image);

}  // namespace gen
