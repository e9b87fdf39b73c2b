// A probe scene written by the tools' writers into the scratch directory and
// read back by Load_Level: the flat floor's horizon row, as the renderer
// draws it from the files rather than from tables set in memory.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "support/eng_support.h"

namespace {

constexpr uint8_t kBack = 1, kFloor = 50;

class ProbeFiles : public EngineTest {
protected:
    void TearDown() override {
        free_3d_engine();
        screen_buffer = nullptr;
        free_background();
        EngineTest::TearDown();
    }
};

TEST_F(ProbeFiles, FlatFloorFromFilesTopsOutAtItsHorizonRow) {
    write_plain_picture("gfx/floor.pcx", 32, 32, kFloor);
    write_plain_picture("gfx/wall.pcx", 32, 256, 60);
    level_files::Definition def;
    def.settings = {{'a', 20}, {'b', 24}, {'c', 12}, {'d', 32}, {'e', 32}, {'f', 256}};
    def.floors = {{"FLOOR", "gfx\\floor.pcx"}};
    def.walls = {{"WALL", "gfx\\wall.pcx"}};
    level_files::DefTile floor;
    floor.number = 1;
    floor.faces = {"FLOOR", "NULL", "NULL", "NULL", "NULL", "NULL"};
    def.tiles = {floor};
    level_files::Map map = plain_map(def, 1);
    for (level_files::MapCell& cell : map.cells) cell.up = cell.down = {-20, -20, -20, -20};
    write_level_definition("level/probe.def", def);
    write_level_map("level/probe.map", def, map);
    ASSERT_EQ(exit_code_of([] { ASSERT_EQ(Load_Level("level\\probe.def", "level\\probe.map", 0), 0); }), -1)
        << last_box();
    ASSERT_EQ(world_width, 20);
    ASSERT_EQ(world_height, 24);

    // centre row + trunc((38 - -20) * focal_y / (248.1 - 36)), the far
    // edge of the deepest row drawn (17 rows ahead) at z = 36.
    struct Size {
        int width, height, top;
    };
    for (const Size s : {Size{320, 200, 144}, Size{640, 480, 348}}) {
        std::vector<uint8_t> frame(size_t(s.width) * size_t(s.height), kBack);
        set_view_size(s.height - 1, s.width - 1);
        init_3d_engine();
        view_depth = 17;
        horizon_shift = 0;
        screen_buffer = frame.data();
        draw_world(114.0, 38.0, 248.1, 0);
        const int top = centre_y + int((38.0 - -20.0) * focal_y / (248.1 - 36.0));
        EXPECT_EQ(top, s.top);
        int first = -1, above = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint8_t p = frame[size_t(y) * size_t(s.width) + size_t(x)];
                if (x == s.width / 2 && first < 0 && p == kFloor) first = y;
                above += y < s.top && p != kBack;
            }
        EXPECT_EQ(first, s.top) << s.width;
        EXPECT_EQ(above, 0) << s.width;
        free_3d_engine();
    }
}

}  // namespace
