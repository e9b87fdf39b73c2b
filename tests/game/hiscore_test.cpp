/*
 * Tests the high-score table from fitting its texts to saving an entered name. The fixture puts
 * recorders in place of the font, effect and music hooks and points the keyboard map at its own
 * array, so a test presses keys by writing bytes and reads back what was requested. Check_Hi_Score
 * loads the table and may open an entry, Run_Name_Entry then runs one frame of it, and the fourth
 * confirmation writes the file. Expected files are built and read here byte by byte, apart from
 * the game's own loading and saving.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/font.h"
#include "foundation/mem.h"
#include "game/hiscore.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"
#include "game/texts.h"
#include "support/eng_support.h"
#include "support/io_archive.h"

namespace {

// One call of the font hook. The fields stand in the order of record_draw's parameters, because
// the record is filled by position.
struct Draw {
    std::string text;
    double x, y;
    int32_t light, brightness;
    uint8_t transparency;
    double height, width;
    uint8_t flip_x, flip_y;
    double advance;
};

// The hooks get no context argument, so what they record sits at namespace scope and outlives a
// test. SetUp has to empty these three lists.
std::vector<Draw> draws;
std::vector<int> effects;
std::vector<std::string> music;

void record_draw(const char* text, double x, double y, int32_t light, int32_t brightness, uint8_t transparency,
                 double height, double width, uint8_t flip_x, uint8_t flip_y, double advance) {
    draws.push_back({text, x, y, light, brightness, transparency, height, width, flip_x, flip_y, advance});
}

// The file as this test reads it: ten records of a little-endian i32 and a
// 4-byte name field.
struct Record {
    int32_t score;
    std::string name;  // all 4 bytes
    // Compares the four name bytes whole, so leftovers behind a NUL count as a difference.
    bool operator==(const Record&) const = default;
};

// A tail shorter than eight bytes is dropped. The score is built from its highest byte down: 52 03
// 00 00 becomes 0x352, which is 850. The cast to uint8_t keeps a byte of 0x80 or more from
// spreading its sign over the others.
std::vector<Record> read_records(const std::string& bytes) {
    std::vector<Record> out;
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        out.push_back({static_cast<int32_t>(v), bytes.substr(at + 4, 4)});
    }
    return out;
}

// The inverse of read_records. Shifting the unsigned copy writes a negative score as its bit
// pattern, so -5 becomes FB FF FF FF.
std::string file_of(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) {
        const uint32_t v = static_cast<uint32_t>(r.score);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
        // Padding first and cutting after gives four bytes for a shorter or longer name alike,
        // which keeps the records eight bytes apart.
        bytes += (r.name + std::string(4, '\0')).substr(0, 4);
    }
    return bytes;
}

// Names the rows KXY, LXY, MXY and so on by index, so that a row can be recognised after it has
// moved. Ten rows end at TXY.
std::vector<Record> table_of(std::vector<int32_t> scores) {
    std::vector<Record> records;
    for (size_t i = 0; i < scores.size(); ++i)
        records.push_back({scores[i], std::string{static_cast<char>('K' + i), 'X', 'Y', '\0'}});
    return records;
}

class HiScores : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::vector<std::string> lines;
        for (int i = 0; i < 45; ++i) lines.push_back("#m" + std::to_string(i));
        // These two texts are drawn without their leading '#', which is why the tests look for
        // "HI-SCORES" and "OK".
        lines[GAME_MESSAGE_HISCORE_TITLE] = "#HI-SCORES";
        lines[GAME_MESSAGE_HISCORE_CONFIRM] = "#OK";
        write_file("msg.txt", crlf(lines));
        Load_Game_Messages("msg.txt");
        draws.clear();
        effects.clear();
        music.clear();
        game_font_string = record_draw;
        effect_request_observer = [](int n) { effects.push_back(n); };
        music_request_observer = [](const char* name) { music.push_back(name ? name : ""); };
        // The game now reads the fixture's own array. TearDown must take this pointer back before
        // the fixture goes, or it would dangle.
        mapa_teclado = keys;
        keys_enabled = 1;
        key_debounce = 0.0f;
        demo_playback = 0;
        score = 0;
        game_over_delay = 0.0f;
    }
    void TearDown() override {
        // Names and messages are given back before the base class closes the engine down.
        Free_Hi_Score_Names();
        Free_Game_Messages();
        game_font_string = draw_font_string;
        effect_request_observer = nullptr;
        music_request_observer = nullptr;
        mapa_teclado = nullptr;
        keys_enabled = 0;
        demo_playback = 0;
        EngineTest::TearDown();
    }

    // A game over with this score against this file: the entry's row, or -1.
    int32_t check(int32_t player_score) {
        score = player_score;
        return Check_Hi_Score() ? hi_score_entry_row : -1;
    }

    // One frame with these keys held, the debounce run out first.
    int32_t frame(std::initializer_list<uint8_t> held, float elapsed = 1.0f) {
        // The keys are held for this one call and let go afterwards, so repeated calls count as
        // separate presses. The debounce has to be cleared because an accepted key leaves 17, 34
        // or 51 behind. Emptying the draws first makes drawn() answer for this frame alone.
        for (uint8_t k : held) keys[k] = 1;
        key_debounce = 0.0f;
        draws.clear();
        const int32_t done = Run_Name_Entry(elapsed);
        for (uint8_t k : held) keys[k] = 0;
        return done;
    }

    // Reads from disk rather than from hi_scores, so a change that was not saved does not show up.
    static std::vector<Record> saved() { return read_records(read_file(GAME_HISCORE_FILE)); }
    // Keeps the drawing order, which the blink test relies on to tell the upper mark from the
    // lower one.
    static std::vector<Draw> drawn(const std::string& text) {
        std::vector<Draw> out;
        for (const Draw& d : draws)
            if (d.text == text) out.push_back(d);
        return out;
    }

    uint8_t keys[GAME_KEYS_SIZE] = {};
};

TEST_F(HiScores, TextsAreCentredAndNarrowedToTheirLimit) {
    struct Case {
        size_t length;
        int32_t base, limit, centre;
        GAME_TEXT_FIT fit;
    };
    // The expected advance is two less than the width, and x is the centre minus half of length
    // times advance. Nine letters at 12 take 108 units, so x is 80 - 54 = 26. Twenty letters at 7
    // would take 140, over the limit of 125, so the advance drops to 6 and x is 80 - 60 = 20.
    // Eleven letters at 11 take 121, whose half counts as 60. An empty text keeps the base width
    // and starts at the centre.
    const std::vector<Case> cases = {
        {9, 14, 125, 80, {14, 12, 26}},  {20, 14, 125, 80, {8, 6, 20}}, {7, 10, 125, 80, {10, 8, 52}},
        {16, 10, 125, 80, {9, 7, 24}},   {9, 14, 125, 81, {14, 12, 27}}, {0, 14, 125, 81, {14, 12, 81}},
        {11, 14, 125, 81, {13, 11, 21}},  // the halving drops the odd unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const GAME_TEXT_FIT fit = Fit_Centred_Text(c.length, c.base, c.limit, c.centre);
        EXPECT_EQ(fit.width, c.fit.width);
        EXPECT_EQ(fit.advance, c.fit.advance);
        EXPECT_EQ(fit.x, c.fit.x);
    }
}

TEST_F(HiScores, WithoutAFileThePageShowsFiveDefaultRows) {
    Load_Hi_Scores();
    Draw_Hi_Scores();
    // One title, then three draws for each of five rows, so the row of a rank starts at index 1 +
    // 3 * rank. The ASSERT keeps the indexing below within the list.
    ASSERT_EQ(draws.size(), 1u + 3 * 5);
    const Draw& title = draws[0];
    EXPECT_EQ(title.text, "HI-SCORES");
    // Nine letters with an advance of 12 around centre 81: 81 - 54 = 27.
    EXPECT_EQ(title.x, 27.0);
    EXPECT_EQ(title.y, 2.0);
    EXPECT_EQ(title.height, 14.0);
    EXPECT_EQ(title.width, 14.0);
    EXPECT_EQ(title.advance, 12.0);
    EXPECT_EQ(title.light, 0);
    for (int rank = 0; rank < 5; ++rank) {
        SCOPED_TRACE(rank);
        const double y = 23.0 + 19 * rank;
        const int32_t light = rank == 0 ? 0 : 7;
        // Listed in drawing order, not from left to right: the score at 124 comes before the name
        // at 38.
        const struct {
            std::string text;
            double x;
        } row[] = {{std::to_string(rank + 1), 10.0}, {"100", 124.0}, {"AAA", 38.0}};
        for (int i = 0; i < 3; ++i) {
            const Draw& d = draws[1 + 3 * rank + i];
            EXPECT_EQ(d.text, row[i].text);
            EXPECT_EQ(d.x, row[i].x);
            EXPECT_EQ(d.y, y);
            EXPECT_EQ(d.light, light);
            EXPECT_EQ(d.height, 15.0);
            EXPECT_EQ(d.width, 11.0);
            EXPECT_EQ(d.advance, 9.0);
        }
    }
    for (const Draw& d : draws) {
        EXPECT_EQ(d.brightness, 15);
        EXPECT_EQ(d.transparency, 0);
        EXPECT_EQ(d.flip_x + d.flip_y, 0);
    }
}

TEST_F(HiScores, TheFileRoundTripsAndForeignRecordsAreReadSafely) {
    // The scores are out of order on purpose of the comparison below: loading and saving must keep
    // the file's order and not sort. The names cover four letters without a NUL, a NUL in the
    // middle and a NUL in front, and the scores include a negative one and the largest int32_t.
    std::vector<Record> ten = {{1, {'A', 'B', 'C', '\0'}},        {22, {'A', 'B', 'C', 'D'}},
                               {333, {'A', 'B', '\0', 'Z'}},      {4444, {'\0', 'Q', 'Q', 'Q'}},
                               {55555, {'=', '-', '+', '\0'}},    {666666, {' ', ' ', ' ', '\0'}},
                               {7777777, {'Z', 'O', 'R', '\0'}},  {-5, {'N', 'E', 'G', '\0'}},
                               {2147483647, {'M', 'A', 'X', '\0'}}, {0, {'\0', '\0', '\0', '\0'}}};
    write_file(GAME_HISCORE_FILE, file_of(ten));
    Load_Hi_Scores();
    // In memory the name is a terminated string, so four letters from the file need a fifth byte
    // for the NUL.
    EXPECT_STREQ(hi_scores[1].hi_score_name, "ABCD");
    EXPECT_STREQ(hi_scores[2].hi_score_name, "AB");
    EXPECT_STREQ(hi_scores[3].hi_score_name, "");
    Save_Hi_Scores();
    const std::string bytes = read_file(GAME_HISCORE_FILE);
    ASSERT_EQ(bytes.size(), 80u);
    ten[2].name = {'A', 'B', '\0', '\0'};  // the name ends at its NUL
    ten[3].name = std::string(4, '\0');
    // The 'Z' and the 'Q's that followed a NUL come back as zeros, so saving does not carry old
    // bytes along.
    EXPECT_EQ(read_records(bytes), ten);

    // Only whole records count: 20 bytes fill entries 0 and 1.
    write_file(GAME_HISCORE_FILE, file_of(table_of({900, 800, 700})).substr(0, 20));
    // The last 4 of the 20 bytes hold the whole score 700 of entry 2, yet without its name the
    // record does not count and the entry keeps its default.
    Load_Hi_Scores();
    EXPECT_EQ(hi_scores[0].score, 900);
    EXPECT_STREQ(hi_scores[1].hi_score_name, "LXY");
    EXPECT_EQ(hi_scores[2].score, 100);
    EXPECT_STREQ(hi_scores[2].hi_score_name, "AAA");
}

TEST_F(HiScores, AnArchiveMemberShadowsTheFileOnDisk) {
    write_file(GAME_HISCORE_FILE, file_of(table_of({111})));
    // Row 0 is called KXY in both tables, so the score tells which source was read.
    ASSERT_EQ(pack_archive("game.dat", {{"HIGHSCOR.DAT", "", 7, file_of(table_of({999}))}}), 0);
    use_archive("game.dat");
    Load_Hi_Scores();
    EXPECT_EQ(hi_scores[0].score, 999);
    EXPECT_STREQ(hi_scores[0].hi_score_name, "KXY");
}

TEST_F(HiScores, OnlyABetterScoreAmongTheFiveRanksAndMovesTheRestDown) {
    const std::vector<int32_t> scores = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};
    struct Case {
        const char* what;
        bool file;
        int32_t score;
        int32_t row;
    };
    // A score must be strictly greater than the one it displaces, and the search stops after the
    // five ranks shown on the page. 601 beats the 600 at rank 4, whereas 301 would beat the 300 at
    // rank 7 and still gets no row.
    const std::vector<Case> cases = {
        {"101 over the defaults", false, 101, 0}, {"100 ties the defaults", false, 100, -1},
        {"equal to rank 4", true, 600, -1},       {"beats rank 4", true, 601, 4},
        {"beats only rank 7", true, 301, -1},     {"new rank 2", true, 850, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the cases that expect defaults would read the file of an earlier case.
        std::filesystem::remove(GAME_HISCORE_FILE);
        if (c.file) write_file(GAME_HISCORE_FILE, file_of(table_of(scores)));
        EXPECT_EQ(check(c.score), c.row);
        EXPECT_EQ(name_entry_on, c.row >= 0);
        // Also ends an entry that the case may have opened, so the next one starts without it.
        Free_Hi_Score_Names();
    }
    // The new rank 2 with its name confirmed at once: ranks 2..8 move down
    // and the old rank 9 is gone.
    std::filesystem::remove(GAME_HISCORE_FILE);
    write_file(GAME_HISCORE_FILE, file_of(table_of(scores)));
    ASSERT_EQ(check(850), 2);
    // Three presses step over the letters and the fourth confirms and saves.
    for (int i = 0; i < 4; ++i) frame({GAME_KEY_ENTER});
    std::vector<Record> expected = table_of(scores);
    // 850 goes in before the old 800, and dropping the last row, 100, brings the table back to
    // ten.
    expected.insert(expected.begin() + 2, Record{850, {'A', 'A', 'A', '\0'}});
    expected.pop_back();
    EXPECT_EQ(saved(), expected);
}

TEST_F(HiScores, ADemosGameOverStartsNoEntry) {
    // 5000 would beat the default scores, so the demo flag is what keeps the entry from starting.
    demo_playback = 1;
    EXPECT_EQ(check(5000), -1);
    EXPECT_EQ(name_entry_on, 0);
    EXPECT_TRUE(music.empty());
}

TEST_F(HiScores, EachKeyOfTheWheelActsOncePerFrame) {
    struct Case {
        const char* what;
        int32_t position;
        char letter;  // put at the position first (0: leave "AAA")
        std::vector<uint8_t> held;
        float debounce_before;
        int32_t position_after;
        char letter_after;
        std::vector<int> effects;
        float debounce;
    };
    const uint8_t UP = GAME_KEY_UP, DOWN = GAME_KEY_DOWN, LEFT = GAME_KEY_LEFT, RIGHT = GAME_KEY_RIGHT,
                  ENTER = GAME_KEY_ENTER, SPACE = GAME_KEY_SPACE;
    // The wheel runs '=', blank, 'A', 'B' going up. Positions 0 to 2 are letters and 3 is the
    // confirm mark, where up and down do nothing. A letter change requests effect 8 and sets the
    // debounce to 17, an arrow move effect 9 and 34, a confirmation effect 9 and 51. A key without
    // effect leaves the debounce alone. With up and Enter held together, up acts and Enter is
    // passed over.
    const std::vector<Case> cases = {
        {"up on A", 0, 0, {UP}, 0, 0, 'B', {8}, 17},
        {"down on A", 0, 0, {DOWN}, 0, 0, ' ', {8}, 17},
        {"up on =", 1, '=', {UP}, 0, 1, ' ', {8}, 17},
        {"down on blank", 2, ' ', {DOWN}, 0, 2, '=', {8}, 17},
        {"up at the confirm mark", 3, 0, {UP}, 0, 3, 0, {}, 0},
        {"down at the confirm mark", 3, 0, {DOWN}, 0, 3, 0, {}, 0},
        {"left from 1", 1, 0, {LEFT}, 0, 0, 'A', {9}, 34},
        {"left from 0", 0, 0, {LEFT}, 0, 0, 'A', {}, 0},
        {"right from 2", 2, 0, {RIGHT}, 0, 3, 0, {9}, 34},
        {"right from 3", 3, 0, {RIGHT}, 0, 3, 0, {}, 0},
        {"Enter at 0", 0, 0, {ENTER}, 0, 1, 'A', {9}, 51},
        {"Space at 2", 2, 0, {SPACE}, 0, 3, 0, {9}, 51},
        {"up and Enter together", 0, 0, {UP, ENTER}, 0, 0, 'B', {8}, 17},
        {"up with the debounce running", 0, 0, {UP}, 0.5f, 0, 'A', {}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With no file the defaults of 100 are loaded again, so 101 takes row 0 in each case.
        std::filesystem::remove(GAME_HISCORE_FILE);
        ASSERT_EQ(check(101), 0);
        hi_score_position = c.position;
        char* name = hi_scores[0].hi_score_name;
        if (c.letter) name[c.position] = c.letter;
        effects.clear();
        // Done by hand instead of through frame(), which would clear the debounce that the last
        // case needs running.
        for (uint8_t k : c.held) keys[k] = 1;
        key_debounce = c.debounce_before;
        EXPECT_EQ(Run_Name_Entry(1.0f), 0);
        for (uint8_t k : c.held) keys[k] = 0;
        EXPECT_EQ(hi_score_position, c.position_after);
        if (c.letter_after) {
            // Looks at the position held before the key, since a move must leave the letter behind
            // it as it was.
            EXPECT_EQ(name[c.position], c.letter_after);
        }
        EXPECT_EQ(effects, c.effects);
        // The last case keeps its 0.5 although a whole tick passed, so Run_Name_Entry does not
        // count the debounce down itself.
        EXPECT_EQ(key_debounce, c.debounce);
        EXPECT_FALSE(file_exists(GAME_HISCORE_FILE));
        Free_Hi_Score_Names();
    }
    // An arrow counts at any amount; Enter only as a one-shot press at 1.
    ASSERT_EQ(check(101), 0);
    // Arrow entries hold an amount of movement rather than a flag, so 200 has to turn the wheel by
    // one letter just as 1 does.
    keys[GAME_KEY_UP] = 200;
    key_debounce = 0.0f;
    EXPECT_EQ(Run_Name_Entry(1.0f), 0);
    keys[GAME_KEY_UP] = 0;
    EXPECT_STREQ(hi_scores[0].hi_score_name, "BAA");
    keys[GAME_KEY_ENTER] = 2;
    key_debounce = 0.0f;
    EXPECT_EQ(Run_Name_Entry(1.0f), 0);
    EXPECT_EQ(hi_score_position, 0);
}

TEST_F(HiScores, FourthEnterSavesTheNameAndEndsTheEntry) {
    const std::string before = file_of(table_of({1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}));
    write_file(GAME_HISCORE_FILE, before);
    // 750 lies between 800 at rank 2 and 700 at rank 3, so it takes row 3.
    ASSERT_EQ(check(750), 3);
    EXPECT_EQ(music, std::vector<std::string>{"SND\\HISCORE.S3M"});
    EXPECT_EQ(game_over_delay, 1.0f);
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        EXPECT_EQ(frame({GAME_KEY_ENTER}), 0);
        EXPECT_EQ(hi_score_position, press);
        // The frame passes one tick, and the delay set when the entry began must not shrink by it.
        EXPECT_EQ(game_over_delay, 1.0f);
    }
    // Three presses have changed the table in memory but not yet the file.
    EXPECT_EQ(read_file(GAME_HISCORE_FILE), before);
    EXPECT_EQ(frame({GAME_KEY_ENTER}), 1);
    EXPECT_EQ(name_entry_on, 0);
    EXPECT_EQ(hi_score_entry_row, -1);
    EXPECT_EQ(key_debounce, 51.0f);
    const std::vector<Record> file = saved();
    ASSERT_EQ(file.size(), 10u);
    EXPECT_EQ(file[3], (Record{750, {'A', 'A', 'A', '\0'}}));
    EXPECT_EQ(file[4].score, 700);
    // The old rank 8 has moved to the end, and the old last score of 100 is gone.
    EXPECT_EQ(file[9].score, 200);
    EXPECT_EQ(effects, (std::vector<int>{9, 9, 9, 9}));
    // With no entry running, rank 0 is the bright row again.
    draws.clear();
    Draw_Hi_Scores();
    EXPECT_EQ(draws[1].light, 0);
    // Row 3 was the row of the entry and is dim again once the entry is over.
    EXPECT_EQ(draws[1 + 3 * 3].light, 7);
}

TEST_F(HiScores, TheEntryBlinksItsMarksAndShowsTheConfirmMark) {
    ASSERT_EQ(check(5000), 0);
    hi_score_position = 1;
    // The marks show at once; with frames of 4 ticks each phase of 10 ticks
    // lasts three frames.
    std::vector<bool> shown;
    for (int f = 0; f < 8; ++f) {
        frame({}, 4.0f);
        shown.push_back(!drawn("-").empty());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false, false, true, true}));
    // While they show: above and below the current letter.
    while (drawn("-").empty()) frame({}, 4.0f);
    const std::vector<Draw> marks = drawn("-");
    ASSERT_EQ(marks.size(), 2u);
    for (const Draw& m : marks) {
        // The name column starts at 38 and a letter takes 9 units, so the marks for position 1
        // stand at 47.
        EXPECT_EQ(m.x, 9.0 * 1 + 38);
        EXPECT_EQ(m.light, 0);
        EXPECT_EQ(m.height, 15.0);
        EXPECT_EQ(m.width, 11.0);
        EXPECT_EQ(m.advance, 9.0);
    }
    // Row 0 is drawn at y 23, so the marks sit 10 units above and below it.
    EXPECT_EQ(marks[0].y, 13.0);
    EXPECT_EQ(marks[1].y, 33.0);
    // Before the confirm position the mark is steady, dim, beside the name;
    // the row being entered is the bright one.
    std::vector<Draw> mark = drawn("OK");
    ASSERT_EQ(mark.size(), 1u);
    EXPECT_EQ(mark[0].x, 66.0);
    EXPECT_EQ(mark[0].y, 23.0);
    EXPECT_EQ(mark[0].light, 7);
    EXPECT_EQ(mark[0].height, 15.0);
    EXPECT_EQ(mark[0].width, 5.0);
    EXPECT_EQ(mark[0].advance, 4.0);
    // at() throws if the score was not drawn, where an index would read past an empty list.
    EXPECT_EQ(drawn("5000").at(0).light, 0);
    // At the confirm position it blinks in light 0 with the marks.
    hi_score_position = 3;
    int frames_shown = 0;
    for (int f = 0; f < 8; ++f) {
        frame({}, 4.0f);
        mark = drawn("OK");
        // A lit frame has two marks and one confirm text, a dark one has neither, so half the
        // marks gives the right count in both.
        EXPECT_EQ(mark.size(), drawn("-").size() / 2);
        for (const Draw& d : mark) EXPECT_EQ(d.light, 0);
        frames_shown += static_cast<int>(mark.size());
    }
    // The lit phase that began in the seventh frame of the first loop lasts one frame more, then
    // come three dark, three lit and one dark: 1 + 3 = 4.
    EXPECT_EQ(frames_shown, 4);
    // A frame of the entry allocates nothing.
    const uint32_t blocks = kq_mem_get_block_count();
    // A hundred ticks cover several lit and dark phases, so both ways of drawing are counted.
    for (int f = 0; f < 100; ++f) frame({}, 1.0f);
    EXPECT_EQ(kq_mem_get_block_count(), blocks);
}

TEST_F(HiScores, NamesAreReusedAndFreedAndAnUnwritableFileIsReported) {
    const uint32_t before = kq_mem_get_block_count();
    Load_Hi_Scores();
    EXPECT_EQ(kq_mem_get_block_count(), before + 10);
    for (const GAME_HISCORE_ENTRY& e : hi_scores) EXPECT_STREQ(kq_mem_get_name(e.hi_score_name), "hi score name");
    score = 101;
    ASSERT_EQ(Check_Hi_Score(), 1);
    // Check_Hi_Score loads the table a second time and must refill the ten name blocks rather than
    // add new ones.
    EXPECT_EQ(kq_mem_get_block_count(), before + 10);
    Free_Hi_Score_Names();
    EXPECT_EQ(kq_mem_get_block_count(), before);
    // A repeated call must be harmless, because TearDown frees the names once more after the tests
    // that already did.
    Free_Hi_Score_Names();
    EXPECT_EQ(name_entry_on, 0);

    // A directory under the file's name cannot be opened as a file, so loading falls back to the
    // defaults and saving fails at creation.
    std::filesystem::create_directory(GAME_HISCORE_FILE);
    Load_Hi_Scores();
    EXPECT_EQ(hi_scores[0].score, 100);
    Save_Hi_Scores();
    EXPECT_EQ(last_box(), "Error: Cant create hi_score file");

    // A disk that takes nothing: the write is reported, not passed over.
    std::filesystem::remove(GAME_HISCORE_FILE);
    // Opening /dev/full succeeds but writing to it fails for lack of space, which leads to the
    // write message instead of the create message.
    std::filesystem::create_symlink("/dev/full", GAME_HISCORE_FILE);
    Save_Hi_Scores();
    EXPECT_EQ(last_box(), "Error: Cant write hi_score file");
}

}  // namespace
