// The generated test level, loaded by the engine with no message box from
// its lower-case files on disk (the definition names them in mixed case)
// and from the archive the packer made of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/picture.h"
#include "support/eng_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoom = fs::path(ZORBLIN_BINARY_DIR) / "testroom";

class TestRoom : public EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (GetParam()) {
            fs::copy_file(kRoom / "TESTROOM.DAT", "TESTROOM.DAT");
            use_archive("TESTROOM.DAT");
        } else {
            for (const char* dir : {"gfx", "level"}) fs::copy(kRoom / dir, dir, fs::copy_options::recursive);
        }
    }
    void TearDown() override {
        free_background();
        EngineTest::TearDown();
    }
};

TEST_P(TestRoom, LoadsEveryKindOfEntryWithoutAReport) {
    ASSERT_EQ(exit_code_of([] { ASSERT_EQ(Load_Level("level\\testroom.def", "level\\testroom.map", 1), 0); }), -1)
        << last_box();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(world_width, 24);
    EXPECT_EQ(world_height, 24);
    EXPECT_EQ(perspective_distance, 100);
    EXPECT_EQ(bitmap_count, 10 + 9 + 1);           // floors, walls, the animated floor's alias
    EXPECT_EQ(sprite_bitmap_count, 4 + 4 + 1 + 1 + 66);  // pictures, the sequence, both aliases, the font
    EXPECT_EQ(animated_bitmap_count, 3);
    EXPECT_EQ(mov_cell_count, 1);
    EXPECT_EQ(ani_object_count, 1);
    EXPECT_EQ(object_count, 4 + 1);  // the map's and the animated one
    EXPECT_EQ(bitmap_index[13].translucency, 2);
    EXPECT_EQ(bitmap_index[14].bottom_aligned, 1);
    EXPECT_EQ(bitmap_index[12].has_zero, 1);
    EXPECT_EQ(sprite_bitmap_index[0].cols, 17);
    EXPECT_EQ(sprite_bitmap_index[0].rows, 9);
    // -100 % of a 13 x 11 picture, in single precision.
    EXPECT_EQ(sprites[1].width, 12);
    EXPECT_EQ(sprites[1].height, 10);
    EXPECT_EQ(sprites[2].transparency, 2);
    EXPECT_EQ(tiles[3].face[ENG_FACE_Z_MAX], -1);
    EXPECT_EQ(tiles[3].stretch[ENG_STRETCH_Z_MAX], 1);
    EXPECT_EQ(background_loaded, 1);
}

INSTANTIATE_TEST_SUITE_P(FromDiskAndArchive, TestRoom, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Archive" : "Disk"; });

}  // namespace
