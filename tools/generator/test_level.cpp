// zorblin_testroom: the engine's test level, level\testroom.def and its map,
// with its pictures under gfx\test\.
//
//   zorblin_testroom OUT
//
// The files lie under OUT in lower case while the definition names them in
// mixed case (GFX\Test\Floor03.PCX), so opening them exercises the
// case-insensitive path translation. OUT/manifest.txt lists them for the
// packer, which makes the same level into an archive.
//
// The level holds one of everything the loader and the renderer handle: ten
// floors and nine walls (one with holes of colour 0, one translucent, one
// bottom-aligned), an animated floor, a ping-pong sprite sequence, a sprite
// animation, odd-sized sprite bitmaps, tiles with stretched and missing
// sides and a ceiling, sprites of fixed and relative size, a moving cell,
// an animated object, and a map with a block, ramps, a light gradient and
// a few objects.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "level_files/level_files.h"
#include "tools/generator/art.h"
#include "tools/generator/backgrounds.h"
#include "tools/generator/base_level.h"
#include "tools/generator/glyphs.h"
#include "tools/generator/output.h"
#include "tools/generator/palette.h"
#include "tools/generator/transp_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gen;

constexpr int SIZE = 24;
constexpr const char* DIR = "GFX\\Test\\";

struct Room {
    level_files::Definition def;
    std::string manifest = "toc_key = 0x5A\n";
    fs::path out;

    // Writes the picture under its lower-case path; the definition keeps
    // the mixed-case name.
    std::string picture(const std::string& file, const Canvas& c) {
        const std::string name = DIR + file + ".PCX";
        std::string path;
        for (char ch : name) path += ch == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(ch)));
        manifest += put_member(out, path, name, c.pcx());
        return name;
    }
};

// A numbered swatch, so a dump of the texture page shows every slot.
Canvas numbered(int w, int h, const Ramp& r, int number, bool holes) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            c.set(x, y, r.at(light ? 9 : 5));
            if (holes && (x / 8) % 2 == 1 && (y / 16) % 2 == 1) c.set(x, y, 0);
        }
    const auto digit = glyph_of(static_cast<unsigned char>('0' + number));
    for (int row = 0; row < GLYPH_ROWS; ++row)
        for (int column = 0; column < GLYPH_COLUMNS; ++column)
            if ((*digit)[size_t(row)] & (0x10 >> column)) c.rect(2 + column * 2, 2 + row * 2, 2, 2, ramp::HIGHLIGHT.at(5));
    return c;
}

Canvas blob(int w, int h, const Ramp& r) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            if (dx * dx + dy * dy <= 1) c.set(x, y, shade_of(r, 0.9 - 0.4 * (dx + dy)));
        }
    return c;
}

void build(Room& room) {
    level_files::Definition& def = room.def;
    def.settings = {{'a', SIZE}, {'b', SIZE}, {'c', 12}, {'d', 32}, {'e', 32}, {'f', 256}, {'i', 100}};
    def.background = level_files::DefBackground{room.picture("Sky", background(5)), 150, 150};
    const Ramp floors[10] = {ramp::STONE, ramp::GREEN, ramp::SAND, ramp::WOOD, ramp::BLUE,
                             ramp::OLIVE, ramp::ROSE, ramp::TEAL, ramp::ICE,  ramp::BLUE};
    for (int k = 0; k < 10; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Floor%02d", k);
        def.floors.push_back({"FLOOR" + std::to_string(k), room.picture(name, numbered(32, 32, floors[k], k, false))});
    }
    const Ramp walls[9] = {ramp::BRICK_RED, ramp::ORANGE, ramp::METAL, ramp::PURPLE, ramp::GOLD,
                           ramp::MAGENTA,   ramp::TEAL,   ramp::WOOD,  ramp::STONE};
    for (int k = 0; k < 9; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Wall%02d", k);
        level_files::DefBitmap wall{"WALL" + std::to_string(k), room.picture(name, numbered(32, 256, walls[k], k, k == 2))};
        if (k == 3) wall.translucency = 2;
        if (k == 4) wall.bottom = true;
        def.walls.push_back(wall);
    }
    def.bitmap_animations.push_back({"WATER", false, {{"FLOOR7", 5}, {"FLOOR8", 5}, {"FLOOR9", 5}}});

    def.sprite_bitmaps.push_back({"ORB", room.picture("Orb", blob(17, 9, ramp::GOLD))});
    def.sprite_bitmaps.push_back({"GEM", room.picture("Gem", blob(13, 11, ramp::ICE))});
    def.sprite_bitmaps.push_back({"FLAG0", room.picture("Flag0", numbered(15, 21, ramp::BRICK_RED, 0, false))});
    def.sprite_bitmaps.push_back({"FLAG1", room.picture("Flag1", numbered(15, 21, ramp::GREEN, 1, false))});
    for (int k = 0; k < 4; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Spin%02d", k);
        room.picture(name, numbered(19, 19, ramp::FIRE, k, false));
    }
    def.super_animations.push_back({"SPIN", true, std::string(DIR) + "Spin", 4, 6});
    def.sprite_animations.push_back({"FLAG", false, {{"FLAG0", 8}, {"FLAG1", 8}}});

    auto tile = [&def](int number, std::array<std::string, 6> faces, std::array<bool, 4> stretch = {}) {
        level_files::DefTile t;
        t.number = number;
        t.faces = faces;
        t.stretch = stretch;
        def.tiles.push_back(t);
    };
    tile(1, {"FLOOR0", "NULL", "NULL", "NULL", "NULL", "NULL"});                  // floor
    tile(2, {"FLOOR1", "FLOOR2", "WALL0", "WALL1", "WALL0", "WALL1"});            // raised block
    tile(3, {"FLOOR3", "NULL", "WALL2", "NULL", "WALL3", "WALL4"}, {true, true, true, true});  // stretched
    tile(4, {"FLOOR4", "FLOOR5", "WALL5", "WALL6", "WALL7", "WALL8"});            // ceiling
    tile(5, {"WATER", "NULL", "NULL", "NULL", "NULL", "NULL"});                   // animated floor
    tile(6, {"FLOOR6", "FLOOR6", "WALL8", "WALL8", "WALL8", "WALL8"});            // ramps

    auto sprite = [&def](int number, const char* bitmap, int height, int width, int transparency) {
        level_files::DefSprite s;
        s.number = number;
        s.bitmap = bitmap;
        s.p = {height, width, transparency, 0, 0, 0, 0, 0, 0, 0, 0};
        def.sprites.push_back(s);
    };
    sprite(0, "ORB", 9, 17, 0);
    sprite(1, "GEM", -100, -100, 0);
    sprite(2, "ORB", 12, 20, 2);
    sprite(3, "SPIN", 10, 10, 0);
    sprite(4, "FLAG", -50, -50, 0);
    // The sprite font, so texts and the HUD draw in the level's own frames.
    for (const FontPicture& f : sprite_font()) {
        def.sprite_bitmaps.push_back({f.name, room.picture(f.name, f.picture)});
        sprite(f.sprite, f.name.c_str(), 10, 8, 0);
    }

    def.moving_cells.push_back({10, 12, 2, -8, -20, 0, {{-20, 10, 50}, {-8, 10, 50}}});
    def.animated_objects.push_back({3, {{{100, -10, 100, 2, 20}}, {{180, -10, 100, 2, 20}}, {{140, -10, 160, 2, 20}}}});
}

level_files::Map room_map() {
    level_files::Map map;
    map.cells.resize(size_t(SIZE) * SIZE);
    for (int row = 0; row < SIZE; ++row)
        for (int column = 0; column < SIZE; ++column) {
            level_files::MapCell& cell = map.cells[size_t(row) * SIZE + size_t(column)];
            cell.tile = 1;
            cell.up = {-20, -20, -20, -20};
            cell.down = {-20, -20, -20, -20};
            cell.light = uint8_t(column * 15 / (SIZE - 1));  // a light gradient across x
            cell.brightness = uint8_t(15 - row * 10 / (SIZE - 1));
            if (row >= 8 && row <= 10 && column >= 8 && column <= 10) {  // the 3 x 3 block
                cell.tile = 2;
                cell.up = {-8, -8, -8, -8};
            }
            // Corners in the cell's order: (x0,z1), (x0,z0), (x1,z1), (x1,z0).
            if (column >= 14 && column <= 16 && row >= 3 && row <= 12) {  // a ramp along z
                const int16_t far = int16_t(-20 + (13 - row)), near = int16_t(far - 1);
                cell.tile = 6;
                cell.up = {near, far, near, far};
            }
            if (row == 16 && column >= 2 && column <= 10) {  // a ramp along x
                const int16_t left = int16_t(-20 + (column - 2)), right = int16_t(left + 1);
                cell.tile = 6;
                cell.up = {left, left, right, right};
            }
            if (row == 18 && column >= 4 && column <= 8) {  // a ceiling to look up at
                cell.tile = 4;
                cell.up = {-2, -2, -2, -2};
                cell.down = {-10, -10, -10, -10};
            }
            if (row == 20 && column >= 12 && column <= 14) cell.tile = 5;
            if (row == 5 && column >= 4 && column <= 6) {
                cell.tile = 3;
                cell.up = {-12, -12, -12, -12};
            }
        }
    auto object = [&map](int16_t sprite, double x, double y, double z) {
        level_files::MapObject o;
        o.sprite = sprite;
        o.x = x;
        o.y = y;
        o.z = z;
        o.column = int16_t(x / 12);
        o.row = int16_t(z / 12);
        map.objects.push_back(o);
    };
    object(0, 60, -15, 60);
    object(1, 200, -14, 84);
    object(2, 126, -12, 200);
    object(4, 42, -14, 246);
    return map;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    try {
        Room room;
        room.out = argv[1];
        build(room);
        std::string text, map;
        if (std::string refused = level_files::write_definition(room.def, &text); !refused.empty())
            throw std::runtime_error("definition: " + refused);
        if (std::string refused = level_files::write_map(room.def, room_map(), &map); !refused.empty())
            throw std::runtime_error("map: " + refused);
        // The level's palette, its transparency tables made from it, and
        // the editor font, so renders of the level need nothing else.
        room.manifest += put_member(room.out, "gfx/test/test.pal", "GFX\\Test\\TEST.PAL", palette_file_bytes(game_palette()));
        room.manifest += put_member(room.out, "data/transp.tab", "DATA\\TRANSP.TAB", transp_file(game_palette()));
        room.manifest += put_member(room.out, "data/font.dat", "DATA\\FONT.DAT", editor_font_file());
        room.manifest += put_member(room.out, "level/testroom.def", "LEVEL\\TESTROOM.DEF", text);
        room.manifest += put_member(room.out, "level/testroom.map", "LEVEL\\TESTROOM.MAP", map);
        write_atomically(room.out / "manifest.txt", room.manifest);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zorblin_testroom: %s\n", failure.what());
        return 1;
    }
    return 0;
}
