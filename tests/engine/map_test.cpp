/*
 * Drives the level loader with map files built in memory or written by the test helpers, then
 * checks the engine's global tables. Most tests edit a level definition, derive a matching map
 * from it, write both into the scratch directory and load them. They then look at world, objects
 * and tiles_obj, or at the message box and exit code of a fatal end. Those tables are shared
 * globals, so a test that loads more than once calls free_level between loads, and resets the
 * headless platform where old boxes or waits would blur the result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/services.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "support/eng_support.h"
#include "support/io_archive.h"

namespace {

using level_files::MapCell;
using level_files::MapObject;
using level_files::RawMap;

// What exit_code_of gives when the body simply returns. A fatal end exits with 0 in these tests,
// so 0 here means that the load was refused, not that it worked.
constexpr int kNoExit = -1;

MapObject object_at(int16_t sprite, double x, double y, double z) {
    MapObject o;
    o.sprite = sprite;
    o.x = x;
    o.y = y;
    o.z = z;
    return o;
}

// The base class must be set up first. After that def holds a fresh small level of 6 rows by 8
// columns with cell size 12, so no test sees another's edits.
class MapFiles : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        def = small_level();
    }
    // Called again on each load_raw, so edits to def count only if they are made before the load.
    void write_def() { write_level_definition("level.def", def); }
    // Loads level.def with the raw map as level.map; the exit code of a
    // fatal end, or kNoExit.
    int load_raw(const RawMap& raw, uint8_t spawn = 1) {
        write_def();
        write_file("level.map", level_files::encode_map(raw));
        // The ASSERT sits inside the lambda and leaves only the lambda when it fails. The test is
        // marked as failed, but load_raw still returns kNoExit.
        return exit_code_of([&] { ASSERT_EQ(Load_Level("level.def", "level.map", spawn), 0); });
    }
    // A current-format map of the definition's size, cells all tile 1.
    RawMap raw_map(std::vector<MapObject> objs = {}) const {
        RawMap raw;
        raw.cell_size = def.setting('c', 12);
        // The count leaves out record 0, a blank one that is always written ahead of the real
        // objects. With two objects the count is 2 and three records follow, and objs[0] becomes
        // object 1 in the engine.
        raw.count = int16_t(objs.size());
        raw.objects.push_back(MapObject{});
        raw.objects.insert(raw.objects.end(), objs.begin(), objs.end());
        // Rows and columns are read from def at this moment, so a test that changes settings 'a'
        // or 'b' has to call raw_map afterwards to get a map that fits.
        raw.rows = int16_t(def.setting('b', 100));
        raw.cols = int16_t(def.setting('a', 100));
        raw.cells.assign(size_t(raw.rows) * size_t(raw.cols), MapCell{1});
        return raw;
    }
    // Cells are stored row by row, so in a world 100 wide the cell (79, 99) is world[7999].
    // Neither index is checked against the world's size.
    static const ENG_CELL& cell(int r, int c) { return world[size_t(r) * size_t(world_width) + size_t(c)]; }
    // Looks only at the first count entries of the cell's list; what lies beyond them has no
    // meaning.
    static bool listed(int r, int c, int n) {
        const ENG_CELL_OBJECTS& list = tiles_obj[size_t(r) * size_t(world_width) + size_t(c)];
        for (int i = 0; i < list.count; ++i)
            if (list.objects[i] == n) return true;
        return false;
    }

    // The definition that write_def puts on disk and raw_map takes its sizes from. Changing it
    // does nothing to a level that is already loaded.
    level_files::Definition def;
};

// What the independent reader makes of a map file, a line per record.
std::vector<std::vector<std::string>> python_read(const std::string& path) {
    // Needs python3 on the path. The reader shares no code with the engine, so a mistake made
    // alike in the engine's saving and loading would still show up as a difference.
    const std::string command = std::string("python3 ") + ZORBLIN_SOURCE_DIR + "/tests/tools/read_map.py " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::vector<std::string>> out;
    // An empty result makes the caller's check on the number of lines fail, so a pipe that can't
    // be opened does not pass unnoticed.
    if (!pipe) return out;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(w);
        out.push_back(fields);
    }
    // pclose waits for the script and gives its exit status, so a reader that stops with an error
    // fails the test even if its lines looked right.
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

TEST_F(MapFiles, SavedMapsReadBackAndThePythonReaderAgrees) {
    level_files::Map map = plain_map(def, 1);
    // Gives neighbouring cells different values, with negative heights among them, so that swapped
    // fields, a shifted record or a lost sign would be seen. Cell 17, for example, gets tile 2, up
    // 17, 18, 17, 18, light 1 and brightness 14.
    for (size_t i = 0; i < map.cells.size(); ++i) {
        MapCell& c = map.cells[i];
        c.tile = int16_t(i % 3);
        c.up = {int16_t(i), int16_t(i + 1), int16_t(i), int16_t(i + 1)};
        c.down = {int16_t(-1), 0, 0, int16_t(-2)};
        c.light = uint8_t(i % 16);
        c.brightness = uint8_t(15 - i % 16);
    }
    map.objects = {object_at(0, 30, 1.5, 47), object_at(0, 60.25, 0, 10), object_at(0, 5, 2, 5)};
    map.objects[1].flip_x = 1;
    map.objects[2].flip_y = 1;
    map.objects[2].light = 9;
    map.objects[2].brightness = 3;
    write_level_definition("level.def", def);
    write_level_map("level.map", def, map);
    ASSERT_EQ(Load_Level("level.def", "level.map", 1), 0);
    EXPECT_TRUE(box_texts().empty());
    ASSERT_EQ(object_count, 3);
    // Changed after the load, so the saved file can hold this flip only if save_map writes the
    // live object and not what was read from level.map.
    objects[1].flip_y = 1;
    save_map("saved.map", world, int16_t(world_height), int16_t(world_width), objects, object_count);

    const auto lines = python_read("saved.map");
    // One header line, four object lines for record 0 and objects 1 to 3, and 48 cell lines for
    // the 6 by 8 world.
    ASSERT_EQ(lines.size(), 1u + 4u + 48u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"header", "current", "12", "3", "6", "8"}));
    for (int i = 1; i <= 3; ++i) {
        const auto& f = lines[size_t(1 + i)];
        ASSERT_EQ(f.size(), 10u);
        EXPECT_EQ(std::stoi(f[2]), objects[i].sprite);
        EXPECT_EQ(std::stoi(f[3]), objects[i].flip_x);
        EXPECT_EQ(std::stoi(f[4]), objects[i].flip_y);
        // Exact comparison is fine here: 30, 1.5, 60.25 and the other positions have exact binary
        // forms.
        EXPECT_EQ(std::strtod(f[5].c_str(), nullptr), objects[i].x);
        EXPECT_EQ(std::strtod(f[6].c_str(), nullptr), objects[i].y);
        EXPECT_EQ(std::strtod(f[7].c_str(), nullptr), objects[i].z);
        EXPECT_EQ(std::stoi(f[8]), objects[i].light);
        EXPECT_EQ(std::stoi(f[9]), objects[i].brightness);
    }
    for (int i = 0; i < 48; ++i) {
        const auto& f = lines[size_t(5 + i)];
        const ENG_CELL& c = world[i];
        ASSERT_EQ(f.size(), 14u);
        EXPECT_EQ(std::stoi(f[3]), c.tile);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(std::stoi(f[size_t(4 + k)]), c.up[k]);
            EXPECT_EQ(std::stoi(f[size_t(8 + k)]), c.down[k]);
        }
        EXPECT_EQ(std::stoi(f[12]), c.light);
        EXPECT_EQ(std::stoi(f[13]), c.brightness);
    }

    // And the game reads back what it saved.
    std::vector<ENG_CELL> cells(world, world + 48);
    std::vector<ENG_OBJECT> saved(objects, objects + 4);
    free_level();
    ASSERT_EQ(Load_Level("level.def", "saved.map", 1), 0);
    ASSERT_EQ(object_count, 3);
    EXPECT_EQ(std::memcmp(world, cells.data(), 48 * sizeof(ENG_CELL)), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(objects[i].flip_x, saved[size_t(i)].flip_x);
        EXPECT_EQ(objects[i].flip_y, saved[size_t(i)].flip_y);
        EXPECT_EQ(objects[i].x, saved[size_t(i)].x);
        EXPECT_EQ(objects[i].z, saved[size_t(i)].z);
        EXPECT_EQ(objects[i].light, saved[size_t(i)].light);
    }
}

TEST_F(MapFiles, AfterALoadObjectsCarryTheirSpriteAndStandInTheirCells) {
    level_files::DefAnimation anim{"BALLS", false, {{"BALL", 3}, {"BALL", 4}}};
    def.sprite_animations = {anim};
    level_files::Map map = plain_map(def, 2);
    map.objects = {object_at(0, 30, 0, 47)};
    write_level_definition("level.def", def);
    write_level_map("level.map", def, map);
    ASSERT_EQ(Load_Level("level.def", "level.map", 1), 0);
    EXPECT_EQ(animated_bitmap_index[0].active, 1);
    EXPECT_EQ(animated_bitmap_index[0].loops, -1);
    EXPECT_EQ(animated_bitmap_index[0].owner, -1);
    // An animation from the definition is shared and has owner -1. No object may start out with a
    // sprite bitmap of its own, which -1 marks in this table.
    for (int i = 0; i < ENG_OBJECT_CAPACITY; ++i) ASSERT_EQ(Object_EStuff[i].sprite_bitmap, -1);
    const ENG_OBJECT o = objects[1];
    EXPECT_EQ(o.sprite_bitmap, 0);
    EXPECT_EQ(o.height, 10);
    EXPECT_EQ(o.width, 8);
    EXPECT_EQ(o.user[7], 8);
    EXPECT_EQ(o.placed_width, 8);
    // 47 / 12 is 3.9, cut to row 3.
    EXPECT_EQ(o.row, 3);
    EXPECT_EQ(o.column, 2);  // (30 - 4) / 12
    // With width 8 the object covers two cells from its left edge onward, so columns 2 and 3 list
    // it and column 4 does not.
    EXPECT_TRUE(listed(3, 2, 1));
    EXPECT_TRUE(listed(3, 3, 1));
    EXPECT_FALSE(listed(3, 4, 1));
    EXPECT_TRUE(waits().empty());
}

TEST_F(MapFiles, CellSizeAndWorldSizeChanges) {
    // Saved with cell size 24: x and z halve, y stays.
    RawMap raw = raw_map({object_at(0, 48, 10, 72)});
    raw.cell_size = 24;
    testing::internal::CaptureStdout();
    ASSERT_EQ(load_raw(raw), kNoExit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(objects[1].x, 24.0);
    EXPECT_EQ(objects[1].y, 10.0);
    EXPECT_EQ(objects[1].z, 36.0);
    EXPECT_TRUE(waits().empty());
    free_level();

    // 80 rows of 120 into 100 x 100.
    def.settings['a'] = 100;
    def.settings['b'] = 100;
    raw = raw_map();
    raw.rows = 80;
    raw.cols = 120;
    raw.cells.assign(80 * 120, MapCell{1});
    // Light 3 marks the columns that are kept and light 4 those that are dropped. The file's rows
    // are 120 cells long, so world cell (79, 99) comes from file cell 79 * 120 + 99 = 9579.
    for (int r = 0; r < 80; ++r)
        for (int c = 0; c < 120; ++c) raw.cells[size_t(r * 120 + c)].light = uint8_t(c < 100 ? 3 : 4);
    testing::internal::CaptureStdout();
    ASSERT_EQ(load_raw(raw), kNoExit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING!. Height or Size of the world\nhas changed.\n");
    EXPECT_EQ(waits(), (std::vector<std::string>{"timer wait 3000"}));
    EXPECT_EQ(cell(79, 99).tile, 1);
    EXPECT_EQ(cell(79, 99).light, 3);
    EXPECT_EQ(cell(0, 0).light, 3);
    // Row 80 is not in the file, so it keeps the values of an empty cell: tile 0 and full
    // brightness 15.
    EXPECT_EQ(cell(80, 0).tile, 0);
    EXPECT_EQ(cell(80, 0).brightness, 15);
    free_level();

    // An undefined tile in a dropped column is still fatal.
    raw.cells[size_t(5 * 120 + 110)].tile = 7;
    plat_headless_reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_raw(raw), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(last_box(), "Error: A tile number used in the map is not defined in the def file! -> 7");
    free_level();

    // 120 rows: the first 100 are read, the rest of the file never.
    raw = raw_map();
    raw.rows = 120;
    raw.cells.assign(120 * 100, MapCell{1});
    // Row 110 lies after the last row the world can take, so this undefined tile does no harm,
    // unlike the one in a dropped column.
    raw.cells[size_t(110 * 100)].tile = 7;
    plat_headless_reset();
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_raw(raw), kNoExit);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cell(99, 99).tile, 1);
    EXPECT_EQ(waits().size(), 1u);
}

TEST_F(MapFiles, LightBrightnessSpawnsAndOldMaps) {
    RawMap raw = raw_map({object_at(0, 1, 0, 1), object_at(0, 2, 0, 2), object_at(0, 3, 0, 3),
                          object_at(0, 4, 0, 4), object_at(0, 5, 0, 5)});
    // Both values are above the limit of 15. Light then falls back to 0 and brightness to 15, and
    // the load goes on.
    raw.cells[9].light = 16;
    raw.cells[9].brightness = 200;
    def.animated_objects = {{0, {{10, 0, 10, 5, 1}}}, {0, {{20, 0, 20, 5, 1}}}, {0, {{30, 1, 30, 5, 1}}}};
    ASSERT_EQ(load_raw(raw), kNoExit);
    EXPECT_EQ(world[9].light, 0);
    EXPECT_EQ(world[9].brightness, 15);
    // Five objects come from the map and three from the definition's animated objects. The latter
    // are added after the map's, so they get numbers 6, 7 and 8 and start at their first listed
    // position.
    ASSERT_EQ(object_count, 8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ani_Objects_Index[i].object, 6 + i);
    EXPECT_EQ(objects[8].x, 30.0);
    EXPECT_EQ(objects[8].y, 1.0);
    EXPECT_EQ(objects[8].brightness, 15);
    free_level();

    // Without the magic the first value is N.
    raw = raw_map(std::vector<MapObject>(12, object_at(0, 7, 0, 7)));
    raw.old_format = true;
    // Without this the three animated objects would be added again and the count would be 15, not
    // 12.
    def.animated_objects.clear();
    plat_headless_reset();
    testing::internal::CaptureStdout();
    ASSERT_EQ(load_raw(raw), kNoExit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reading a map saved in the OLD format...\n");
    EXPECT_EQ(object_count, 12);
    EXPECT_EQ(objects[12].x, 7.0);  // no cell size to scale by
    EXPECT_EQ(waits().size(), 1u);
}

TEST_F(MapFiles, AMissingMapGivesAnEmptyWorld) {
    write_def();
    // A map that can't be found is no error: the load returns 0 with default cells, after one wait
    // of 3000.
    ASSERT_EQ(Load_Level("level.def", "nothing.map", 1), 0);
    EXPECT_EQ(object_count, 0);
    for (int i = 0; i < 48; ++i) {
        ASSERT_EQ(world[i].tile, 0);
        ASSERT_EQ(world[i].up[0], 0);
        ASSERT_EQ(world[i].down[3], 0);
        ASSERT_EQ(world[i].light, 0);
        ASSERT_EQ(world[i].brightness, 15);
    }
    EXPECT_EQ(waits(), (std::vector<std::string>{"timer wait 3000"}));
}

TEST_F(MapFiles, MapsFromAnArchiveMemberAreBoundedByTheMember) {
    write_def();
    RawMap raw = raw_map({object_at(0, 30, 0, 47)});
    std::string bytes = level_files::encode_map(raw);
    const std::string whole = bytes;
    // The short member is packed first, with more data right behind it. A reader that ran on past
    // the member's end would find its ten bytes there and load without complaint.
    bytes.resize(bytes.size() - 10);  // short by ten bytes; the next member holds more
    ASSERT_EQ(pack_archive(scratch.path() + "/RES.DAT",
                           {{"LEVEL\\SHORT.MAP", "", 0x21, bytes}, {"LEVEL\\WHOLE.MAP", "", 0x44, whole},
                            {"PAD", "", 0, std::string(100, '\x01')}}),
              0);
    use_archive("RES.DAT");
    // The definition is a loose file while the map comes from the archive, found although the case
    // of its name differs.
    ASSERT_EQ(exit_code_of([] { Load_Level("level.def", "level\\whole.map", 1); }), kNoExit);
    EXPECT_EQ(object_count, 1);
    EXPECT_EQ(objects[1].z, 47.0);
    free_level();
    EXPECT_EQ(exit_code_of([] { Load_Level("level.def", "level\\short.map", 1); }), 0);
    EXPECT_EQ(last_box(), "Error: The map file is damaged : level\\short.map");
}

TEST_F(MapFiles, WhatAMapGetsWrong) {
    struct Case {
        const char* label;
        std::function<void(RawMap&)> change;
        std::string message;
    };
    // Each case spoils one thing in a map that is otherwise good, so the message can only come
    // from that change. Objects[1] is the first real object, as record 0 is the blank one.
    const std::vector<Case> cases = {
        {"an undefined tile", [](RawMap& m) { m.cells[3].tile = 7; },
         "A tile number used in the map is not defined in the def file! -> 7"},
        {"a tile outside the table", [](RawMap& m) { m.cells[3].tile = 300; },
         "A tile number used in the map is not defined in the def file! -> 300"},
        {"a negative tile", [](RawMap& m) { m.cells[3].tile = -2; },
         "A tile number used in the map is not defined in the def file! -> -2"},
        {"an undefined sprite", [](RawMap& m) { m.objects[1].sprite = 400; }, "Sprite is NOT defined!!! -> 400"},
        {"N of 998", [](RawMap& m) { m.count = 998; }, "The map file is damaged : level.map"},
        {"a negative N", [](RawMap& m) { m.count = -1; }, "The map file is damaged : level.map"},
        {"cell size 0", [](RawMap& m) { m.cell_size = 0; }, "The map file is damaged : level.map"},
        {"fewer cells than promised", [](RawMap& m) { m.cells.pop_back(); }, "The map file is damaged : level.map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the recorded boxes, so last_box can't return the message of the case before.
        plat_headless_reset();
        RawMap raw = raw_map({object_at(0, 30, 0, 47)});
        c.change(raw);
        EXPECT_EQ(load_raw(raw), 0);
        EXPECT_EQ(last_box(), "Error: " + c.message);
        free_level();
    }
    // Negative rows or columns read no cells.
    RawMap raw = raw_map();
    raw.rows = -3;
    raw.cells.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(load_raw(raw), kNoExit);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(world[0].tile, 0);
}

TEST_F(MapFiles, DamagedBytesLoadOrFailCleanly) {
    RawMap raw = raw_map({object_at(0, 30, 0, 47), object_at(0, 50, 0, 20)});
    const std::string good = level_files::encode_map(raw);
    write_def();
    // Taken before the first load. Each round must come back to this number after free_level, also
    // when the load ended fatally halfway, or memory has leaked.
    const int32_t blocks = int32_t(kq_mem_get_block_count());
    // 8 + 118 + 4 + 44 = 174 bytes, each tried with five values, which makes 870 loads. The values
    // include the smallest and largest a signed or unsigned byte can hold.
    const size_t swept = 8 + 2 * 59 + 4 + 2 * 22;
    for (size_t at = 0; at < swept; ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(value);
            write_file("level.map", bytes);
            testing::internal::CaptureStdout();
            const int code = exit_code_of([] { Load_Level("level.def", "level.map", 1); });
            testing::internal::GetCapturedStdout();
            // Both a normal return and a fatal end are fine; any other exit code is not. The
            // message names the byte and the value so that a failure can be repeated.
            ASSERT_TRUE(code == kNoExit || code == 0) << "byte " << at << " = " << int(value);
            free_level();
            ASSERT_EQ(int32_t(kq_mem_get_block_count()), blocks) << "byte " << at << " = " << int(value);
        }
    }
}

TEST_F(MapFiles, TheWriterKeepsToTheDefinition) {
    level_files::Map map = plain_map(def, 1);
    std::string bytes;
    EXPECT_EQ(level_files::write_map(def, map, &bytes), "");
    // An empty string means success. The size is 8 for the head, 59 for object record 0, 4 for
    // rows and columns and 22 for each of 48 cells: 1127 bytes.
    EXPECT_EQ(bytes.size(), 8u + 59u + 4u + 48u * 22u);
    map.cells[0].tile = 9;
    EXPECT_NE(level_files::write_map(def, map, &bytes), "");
    // Each fault is put right before the next is made, so every refusal has a single cause.
    map.cells[0].tile = 1;
    map.cells[1].light = 16;
    EXPECT_NE(level_files::write_map(def, map, &bytes), "");
    map.cells[1].light = 0;
    map.cells.pop_back();
    EXPECT_NE(level_files::write_map(def, map, &bytes), "");
}

}  // namespace
