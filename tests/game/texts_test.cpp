/*
 * Writes small text and ini files, runs the loaders on them, and checks the results in the global
 * tables and in the error boxes the headless backend records. The message table, the credit table,
 * Floor and Background are globals shared by the tests, so a test has to set or free what it
 * depends on. A usual pass is write_file, then a Load call, then comparisons of count and texts,
 * then a Free call before the next load. Positions without a text are compared by address with
 * game_empty_text, so a stale pointer shows up even when its characters look right.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ini.h"
#include "foundation/mem.h"
#include "game/texts.h"
#include "platform/backend/headless/headless.h"
#include "support/eng_support.h"

namespace {

class Texts : public EngineTest {
protected:
    // The tables are freed before the base fixture winds down, because they outlive the test
    // object. EveryEmptyPositionIsTheSharedEmptyText starts by expecting an empty message table
    // without loading anything, so it leans on this.
    void TearDown() override {
        Free_Game_Messages();
        Free_Credits();
        EngineTest::TearDown();
    }
    // Numbers start at 0: lines_of(3, "#d") gives #d0, #d1 and #d2, so the last text sits at index
    // n - 1.
    static std::string lines_of(int n, const std::string& prefix) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i) lines.push_back(prefix + std::to_string(i));
        return crlf(lines);
    }
};

TEST_F(Texts, MessageFilesCountOnlyHashLinesAndReportAFullTable) {
    struct Case {
        const char* what;
        std::string file;
        int count;
        std::vector<std::string> boxes;
    };
    const std::string seventy = lines_of(70, "#m");
    // The box comes up when the 70th line fills the table, though that line is still stored and no
    // line was left over. A hash counts only as the first character, so "x#no" is skipped while a
    // bare "#" counts.
    const std::vector<Case> cases = {
        {"69 lines", lines_of(69, "#m"), 69, {}},
        {"70 lines", seventy, 70, {"Error: Too many game messages !!"}},
        {"a lone hash and comments", crlf({"comment", "#", "", "#second", "x#no"}), 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the box left by the previous case; otherwise the third case would still see the
        // one from the 70 lines.
        plat_headless_reset();
        write_file("msg.txt", c.file);
        Load_Game_Messages("msg.txt");
        EXPECT_EQ(game_messages.count, c.count);
        EXPECT_EQ(box_texts(), c.boxes);
        Free_Game_Messages();
    }
    write_file("msg.txt", crlf({"; heading", "#", "#Second one", "not a message", "#Third"}));
    Load_Game_Messages("msg.txt");
    ASSERT_EQ(game_messages.count, 3);
    // Skipped lines use up no index: "#Third" is the fifth line of the file but the third message,
    // so it lands at 2.
    EXPECT_STREQ(game_messages.texts[0], "");
    EXPECT_STREQ(game_messages.texts[1], "Second one");
    EXPECT_STREQ(game_messages.texts[2], "Third");
    // Each text is a block exactly its size, named with its line.
    EXPECT_STREQ(kq_mem_get_name(game_messages.texts[1]), "#Second one");
}

TEST_F(Texts, MissingFileReportsAndKeepsTheTable) {
    write_file("msg.txt", crlf({"#one", "#two"}));
    Load_Game_Messages("msg.txt");
    // The failed load leaves the two earlier messages in place, and the box names messages.txt
    // whatever path was passed.
    Load_Game_Messages("absent.txt");
    EXPECT_EQ(last_box(), "Error: Cant open messages.txt file");
    ASSERT_EQ(game_messages.count, 2);
    EXPECT_STREQ(game_messages.texts[1], "two");
    Load_Credits("absent.txt");
    EXPECT_EQ(last_box(), "Error: Cant open credits.txt file");
}

TEST_F(Texts, CreditsReportAFullTableAndShorterFilesLeaveEmptyEntries) {
    write_file("credits.txt", lines_of(150, "#c"));
    Load_Credits("credits.txt");
    EXPECT_EQ(last_box(), "Error: Too many credits messages !!");
    EXPECT_EQ(game_credits.count, 150);
    Free_Credits();
    // Ten credits are loaded and freed first, so that positions 3 to 9 would expose a leftover
    // pointer once only three lines are loaded.
    write_file("credits.txt", lines_of(10, "#c"));
    Load_Credits("credits.txt");
    Free_Credits();
    write_file("credits.txt", lines_of(3, "#d"));
    Load_Credits("credits.txt");
    EXPECT_EQ(game_credits.count, 3);
    EXPECT_STREQ(game_credits.texts[2], "d2");
    for (int k = 3; k < GAME_CREDIT_CAPACITY; ++k) EXPECT_EQ(game_credits.texts[k], game_empty_text) << k;
}

TEST_F(Texts, EveryEmptyPositionIsTheSharedEmptyText) {
    for (int k = 0; k < GAME_MESSAGE_CAPACITY; ++k) ASSERT_EQ(game_messages.texts[k], game_empty_text);
    write_file("msg.txt", lines_of(10, "#m"));
    Load_Game_Messages("msg.txt");
    // The ten lines fill positions 0 to 9 and this index lies past them.
    EXPECT_EQ(game_messages.texts[GAME_MESSAGE_LOADING], game_empty_text);
    Free_Game_Messages();
    for (int k = 0; k < GAME_MESSAGE_CAPACITY; ++k) ASSERT_EQ(game_messages.texts[k], game_empty_text);
}

TEST_F(Texts, ALongLineIsCutToTheBuffer) {
    write_file("msg.txt", "#" + std::string(5000, 'x') + "\r\n#next\r\n");
    Load_Game_Messages("msg.txt");
    ASSERT_EQ(game_messages.count, 2);
    // Two characters of the buffer are not text: the hash and the terminating zero. What is cut
    // off does not start with a hash, so the count stays at 2.
    EXPECT_EQ(std::string(game_messages.texts[0]).size(), size_t(GAME_LINE_BUFFER_SIZE - 2));
}

TEST_F(Texts, PreferencesDefaultToOnAndAreWrittenBack) {
    struct Case {
        const char* ini;
        int floor, background;
    };
    const Case cases[] = {
        {"", 1, 1},
        {"[Other]\r\nFloor=0\r\n", 1, 1},
        {"[Preferences]\r\nFloor=0\r\nBackground=\r\n", 0, 1},
        {"[Preferences]\r\nBackground=0\r\n", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        write_file("zorblin.ini", c.ini);
        // 7 is neither expected value, so a preference that Load_Preferences failed to assign
        // would be noticed.
        Floor = Background = 7;
        Load_Preferences();
        EXPECT_EQ(Floor, c.floor);
        EXPECT_EQ(Background, c.background);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    // Emptied first, so that the values read back below can only come from Save_Preferences.
    write_file("zorblin.ini", "");
    Floor = 0;
    Background = 1;
    Save_Preferences();
    int value = -1;
    EXPECT_GT(kq_io_ini_get_int("Preferences", "Floor", &value, kq_io_ini_get_path()), 0);
    EXPECT_EQ(value, 0);
    EXPECT_GT(kq_io_ini_get_int("Preferences", "Background", &value, kq_io_ini_get_path()), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(Texts, TheLanguageNamesItsMessageAndCreditsFiles) {
    write_file("DATA/TEXTS.TXT", crlf({"[Messages]", "Messages_ENG=msg_eng.txt", "Credits_ENG=cred_eng.txt"}));
    write_file("msg_eng.txt", lines_of(45, "#m"));
    write_file("cred_eng.txt", lines_of(4, "#c"));
    write_file("msg.txt", lines_of(3, "#old"));
    // Three old messages are in place first: a count of 45 afterwards, not 48, shows that the
    // language's file replaces the table instead of adding to it.
    Load_Game_Messages("msg.txt");
    Load_Language_Texts();
    EXPECT_EQ(game_messages.count, 45);
    EXPECT_STREQ(game_messages.texts[44], "m44");
    EXPECT_EQ(game_credits.count, 4);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    // A language without keys keeps what is loaded.
    write_file("DATA/TEXTS.TXT", crlf({"[Messages]", "Messages_FRA=x.txt"}));
    Load_Language_Texts();
    EXPECT_EQ(game_messages.count, 45);
    EXPECT_EQ(game_credits.count, 4);
}

}  // namespace
