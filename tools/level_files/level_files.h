// Writers of the engine's level formats for the generator and the tests:
// definition files and map files (their pictures come from the generator's
// one PCX writer, tools/generator/pcx_writer.h). They are written from
// the formats alone and share nothing with the game's readers, so a reader's
// fault is not hidden by the same fault here.
//
// The checked writers refuse anything the game would warn about or refuse;
// they return an empty text on success, else what was refused. Fixtures of
// damaged files are built from the raw encoders or as raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace level_files {

// ---- definition files ----

struct DefBitmap {            // '#' floor, '$' wall, '^' sprite bitmap
    std::string name;
    std::string file;
    int translucency = 0;     // the %N mark; 0: none
    bool bottom = false;      // the # mark (floors and walls)
};

struct DefAnimation {         // '>' over floors and walls, '<' over sprite bitmaps
    std::string name;
    bool ping_pong = false;
    std::vector<std::pair<std::string, int>> frames;  // name, delay
};

struct DefSuperAnimation {    // ']': BASE00.PCX .. as NAME00 .., then < NAME over them
    std::string name;
    bool ping_pong = false;
    std::string base;
    int count = 0;
    int delay = 0;
};

struct DefTile {
    int number = 0;
    // In the line's order: up, down, x-min, z-max, x-max, z-min; "NULL" for none.
    std::array<std::string, 6> faces;
    // The sides' '!' marks, in the line's order of the sides (x-min, z-max, x-max, z-min).
    std::array<bool, 4> stretch{};
};

struct DefSprite {
    int number = 0;
    std::string bitmap;
    std::array<int, 11> p{};  // p1 height, p2 width, p3 transparency, p4..p11
};

struct DefMovingCell {
    int row = 0, column = 0;
    int tile = 0, up = 0, down = 0, mode = 0;
    std::vector<std::array<int, 3>> steps;  // position, speed, delay
};

struct DefAnimatedObject {
    int sprite = 0;
    std::vector<std::array<int, 5>> waypoints;  // x, y, z, speed, delay
};

struct DefBackground {
    std::string file;
    int hor = 150, ver = 150;
};

struct Definition {
    // @a .. @i; @d, @e and @f are required.
    std::map<char, int> settings;
    std::optional<DefBackground> background;
    std::vector<DefBitmap> floors, walls, sprite_bitmaps;
    std::vector<DefSuperAnimation> super_animations;
    std::vector<DefAnimation> bitmap_animations, sprite_animations;
    std::vector<DefTile> tiles;
    std::vector<DefSprite> sprites;
    std::vector<DefMovingCell> moving_cells;
    std::vector<DefAnimatedObject> animated_objects;

    int setting(char key, int fallback) const;
};

// The file's text (CR LF on every line) into *text, or what was refused.
std::string write_definition(const Definition& def, std::string* text);

// ---- map files ----

struct MapCell {
    int16_t tile = 0;
    std::array<int16_t, 4> up{};
    std::array<int16_t, 4> down{};
    uint8_t light = 0;
    uint8_t brightness = 15;
};

struct MapObject {
    int16_t sprite = 0;
    int16_t sprite_bitmap = 0, height = 0, width = 0, placed_width = 0;
    uint8_t transparency = 0, flip_x = 0, flip_y = 0;
    std::array<int16_t, 8> user{};
    double x = 0, y = 0, z = 0;
    int16_t column = 0, row = 0;
    uint8_t light = 0, brightness = 15;
};

// A map's contents as stored: no checks at all, for crafted fixtures.
struct RawMap {
    bool old_format = false;   // no magic and no cell size
    int32_t cell_size = 12;
    int16_t count = 0;         // the stored N
    std::vector<MapObject> objects;  // records 0..N as given
    int16_t rows = 0, cols = 0;
    std::vector<MapCell> cells;      // written as given
};
std::string encode_map(const RawMap& map);

// The current format for a definition: cell size @c, rows @b, cols @a,
// record 0 zeroed, objects[i] stored as record i + 1; cells row by row.
struct Map {
    std::vector<MapCell> cells;
    std::vector<MapObject> objects;
};
std::string write_map(const Definition& def, const Map& map, std::string* bytes);

}  // namespace level_files
