/*
 * Checks the two random sources behind Game_Rand: the seeded generator, and during demo playback a
 * table read through rand_index. The tests set demo_playback, rand_table and rand_index directly,
 * so the fixture's destructor resets all three and no pointer to a test's local table is left
 * behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/rand.h"

namespace {

struct RandTest : ::testing::Test {
    ~RandTest() override {
        demo_playback = 0;
        rand_table = nullptr;
        rand_index = 0;
    }
};

TEST_F(RandTest, TheStandardGeneratorIsTheFifteenBitOne) {
    Std_Srand(1);
    EXPECT_EQ(Std_Rand(), 41);
    EXPECT_EQ(Std_Rand(), 18467);
    EXPECT_EQ(Std_Rand(), 6334);
    Std_Srand(12345);
    const int32_t first = Std_Rand();
    Std_Srand(12345);
    EXPECT_EQ(Std_Rand(), first);
    for (int i = 0; i < 1000; ++i) {
        const int32_t v = Std_Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, GAME_STD_RAND_MAX);
    }
}

TEST_F(RandTest, PlaybackReadsTheTableInOrderAndItsZeroTail) {
    std::vector<int32_t> table(GAME_RAND_TABLE_SIZE, 0);
    table[0] = 19;
    table[1] = 5;
    table[2] = 7;
    rand_table = table.data();
    demo_playback = 1;
    rand_index = 0;
    Std_Srand(99);
    EXPECT_EQ(Game_Rand(), 19);
    EXPECT_EQ(Game_Rand(), 5);
    EXPECT_EQ(Game_Rand(), 7);
    EXPECT_EQ(Game_Rand(), 0);
    EXPECT_EQ(rand_index, 4);
    // The generator was not drawn from.
    EXPECT_EQ(Std_Rand_State(), 99u);
    // One past the last entry: the result is 0, with no read beyond the table.
    rand_index = GAME_RAND_TABLE_SIZE;
    EXPECT_EQ(Game_Rand(), 0);
    demo_playback = 0;
    Std_Srand(1);
    EXPECT_EQ(Game_Rand(), 41);
}

}  // namespace
