/*
 * Feeds small level files to Levels_Init and compares what ends up in game_levels, level_count and
 * the error boxes. The parser fills global state, so load() writes the file, empties the box log,
 * frees the rows of the load before and then parses. A line's first character tells what it sets:
 * '!' adds a brick row, '@' gives the starting speed, and '}' gives the enemy maximum and closes
 * the level. The last test covers the mapping from a row's characters to tile numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/mem.h"
#include "game/levels_file.h"
#include "platform/backend/headless/headless.h"
#include "support/eng_support.h"

namespace {

class LevelsFile : public EngineTest {
protected:
    // Level rows are heap blocks held by globals. They go before the base fixture ends, so that
    // the next test can take its starting block count with none in it.
    void TearDown() override {
        Free_Level_Rows();
        EngineTest::TearDown();
    }
    void load(const std::vector<std::string>& lines) {
        write_file("DATA/LEVELS.TXT", crlf(lines));
        plat_headless_reset();
        Free_Level_Rows();
        Levels_Init();
    }
    static std::string row(int level, int k) { return game_levels.rows[level][k]; }
};

const std::string BLANK(14, ' ');

TEST_F(LevelsFile, RowsAreCompletedPaddedAndBounded) {
    load({"!AAAAAAAAAAAAAA", "!B", "!AB", "@5000", "}10"});
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(row(1, 2), "AB" + std::string(12, ' '));
    // Level 1 has three rows and an '@' line, so the other five of its eight rows are filled with
    // blanks.
    for (int k = 3; k < 8; ++k) EXPECT_EQ(row(1, k), BLANK) << k;
    EXPECT_EQ(game_levels.initial_speed[1], 5000);
    EXPECT_EQ(game_levels.enemy_maximum[1], 10);
    // One past the last level defined: a single level gives 2.
    EXPECT_EQ(level_count, 2);

    std::vector<std::string> nine;
    for (int k = 0; k < 9; ++k) nine.push_back("!" + std::string(1, char('A' + k)));
    // The ninth row is refused with its own message, and the closing '}' then reports the wrong
    // count too. The first eight stay as read.
    nine.insert(nine.end(), {"@6000", "}1"});
    load(nine);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Error: Too many rows in level 1",
                                                     "Error: Wrong ammount of rows in level 1"}));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(row(1, k), std::string(1, char('A' + k)) + std::string(13, ' '));

    load({"!ABCDEFGHIJKLMNOPQRS", "}1"});
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error: Row 0 is too long in level 1, maximun is 14"});
    EXPECT_EQ(row(1, 0), "ABCDEFGHIJKLMN");

    load({"!" + std::string(5000, 'z'), "}1"});
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error: Row 0 is too long in level 1, maximun is 14"});
    EXPECT_EQ(row(1, 0), std::string(14, 'z'));
}

TEST_F(LevelsFile, ValuesAreCheckedReportedAndStillStored) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> boxes;
    };
    // Boxes are expected in the order of the lines. A maximum speed is measured against the
    // starting speed in force: 6000 is below the default 6500, but fine after '@5000'. A number
    // too big for 32 bits stops at 2147483647 instead of wrapping.
    const std::vector<Case> cases = {
        {{"!AB", ">6000"}, {"Error: Maximum speed cant be minor that initial speed in level 1"}},
        {{"@5000", ">6000"}, {}},
        {{"}51"}, {"Error: Wrong enemy maximum 51 in level 1"}},
        {{"}-1"}, {"Error: Wrong enemy maximum -1 in level 1"}},
        {{"#5", "$0", "%9", "&0", "*0", "<-1", "^101", "{-2"},
         {"Error: Wrong floor type 5 in level 1", "Error: Wrong border type 0 in level 1",
          "Error: Wrong background type 9 in level 1", "Error: Wrong enemy type 0 in level 1",
          "Error: Wrong enemy frecuency 0 in level 1", "Error: Wrong speed increase in level 1",
          "Error: Wrong bonus percentage 101 in level 1", "Error: Wrong enemy speed -2 in level 1"}},
        {{"#99999999999", "}1"}, {"Error: Wrong floor type 2147483647 in level 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        load(c.lines);
        EXPECT_EQ(box_texts(), c.boxes);
    }
    // 2147483647 is 0x7FFFFFFF; its low 16 bits, 0xFFFF, read as -1.
    EXPECT_EQ(game_levels.floor[1], -1);  // the low half of the held value
    load({"#5", "}3"});
    EXPECT_EQ(game_levels.floor[1], 5);
}

TEST_F(LevelsFile, AnUnendedLevelTakesTheDefaultsWithoutLeakingItsRows) {
    // Without a '}' the level is dropped, its '@5000' included. The unchanged count shows that a
    // block taken for "!CC" was given back and that the default rows own none.
    const uint32_t before = kq_mem_get_block_count();
    load({"!CC", "@5000"});
    EXPECT_EQ(level_count, 1);
    EXPECT_EQ(row(1, 0), GAME_DEFAULT_ROW);
    EXPECT_EQ(game_levels.initial_speed[1], 6500);
    EXPECT_EQ(kq_mem_get_block_count(), before);
}

TEST_F(LevelsFile, ALevelWithoutSpeedKeepsTheDefaults) {
    load({"!CC", "}7"});
    EXPECT_EQ(game_levels.initial_speed[1], 6500);
    EXPECT_EQ(game_levels.maximum_speed[1], 7500);
    EXPECT_EQ(row(1, 0), "CC" + std::string(12, ' '));
    // With no '@' line the missing rows come from the default row; the blanks of the first test
    // need a starting speed.
    EXPECT_EQ(row(1, 1), GAME_DEFAULT_ROW);
}

TEST_F(LevelsFile, LevelsAfterTheLastPlayItWithTheirOwnBackground) {
    load({"!A", "@5000", "}1", "!b.c", "@7000", "^40", "%3", "#2", "$4", "&3", "*50", "{200", "<150", ">9000", "}20"});
    ASSERT_EQ(level_count, 3);
    // Later levels copy level 2, the last one defined, but their background cycles through 1 to 4:
    // level 3 gets 4, level 4 gets 1, and 17 and 49 get 2.
    for (int level : {3, 4, 17, 49}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(game_levels.initial_speed[level], 7000);
        EXPECT_EQ(game_levels.maximum_speed[level], 9000);
        EXPECT_EQ(game_levels.speed_increase[level], 150);
        EXPECT_EQ(game_levels.floor[level], 2);
        EXPECT_EQ(game_levels.border[level], 4);
        EXPECT_EQ(game_levels.bonus_percentage[level], 40);
        EXPECT_EQ(game_levels.enemy_type[level], 3);
        EXPECT_EQ(game_levels.enemy_frequency[level], 50);
        EXPECT_EQ(game_levels.enemy_speed[level], 200);
        EXPECT_EQ(game_levels.enemy_maximum[level], 20);
        EXPECT_EQ(game_levels.background[level], level % 4 + 1);
        // This is the same pointer, not an equal copy, so freeing has to release a shared row just
        // once.
        EXPECT_EQ(game_levels.rows[level][0], game_levels.rows[2][0]);
    }
    EXPECT_EQ(game_levels.background[2], 3);
}

TEST_F(LevelsFile, MissingFileAndTooManyLevels) {
    plat_headless_reset();
    Levels_Init();
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error: Cant open levels.txt file"});
    EXPECT_EQ(row(1, 0), GAME_DEFAULT_ROW);
    EXPECT_EQ(game_levels.initial_speed[7], 6500);

    std::vector<std::string> many;
    for (int level = 0; level < 49; ++level) many.insert(many.end(), {"!X", "@5000", "}1"});
    load(many);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error: Too many levels"});
    EXPECT_EQ(level_count, GAME_LEVEL_CAPACITY - 1);
    EXPECT_EQ(row(49, 0), "X" + std::string(13, ' '));
    // Three lines make a level, so this keeps 48 of the 49, which load without a message.
    many.resize(48 * 3);
    load(many);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(level_count, 49);
}

TEST_F(LevelsFile, FreeingLeavesNoRowBlock) {
    const uint32_t before = kq_mem_get_block_count();
    load({"!A", "!B", "@5000", "}1", "!C", "}2"});
    EXPECT_GT(kq_mem_get_block_count(), before);
    Free_Level_Rows();
    EXPECT_EQ(kq_mem_get_block_count(), before);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

TEST_F(LevelsFile, BrickTileOverEveryByte) {
    for (int b = 0; b < 256; ++b) {
        plat_headless_reset();
        // Bytes from 128 up turn negative where char is signed, and must still come out as
        // unknown.
        const char c = static_cast<char>(b);
        int16_t expected;
        if (c >= '0' && c <= '9')
            expected = int16_t(c - '0' + 1);
        else if (c >= 'A' && c <= 'Z')
            expected = int16_t(c - 'A' + 20);
        else if (c >= 'a' && c <= 'z')
            expected = int16_t(c - 'a' + 50);
        else if (c == ' ' || c == '.')
            expected = 0;
        else
            expected = -1;
        EXPECT_EQ(Brick_Tile(c), expected) << b;
        const std::vector<std::string> boxes = box_texts();
        if (expected == -1) {
            ASSERT_EQ(boxes.size(), 1u) << b;
            // %c of byte 0 ends the text there.
            EXPECT_EQ(boxes[0], std::string("Error: Unknown block type : ") + (b ? std::string(1, c) : "")) << b;
        } else {
            EXPECT_TRUE(boxes.empty()) << b;
        }
    }
    EXPECT_EQ(Brick_Tile('Z'), 45);
    EXPECT_EQ(Brick_Tile('z'), 75);
}

}  // namespace
