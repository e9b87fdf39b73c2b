/*
 * Checks the engine's service routines by their visible effects: the box the headless platform
 * records, the window flags, the posted messages and the returned values. Tests with a window open
 * it first and then look at the queue, while the others use the plain engine fixture. Line reading
 * is driven by one table that is run over loose files and again over archive members with the same
 * bytes, so both sources are held to the same results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/app_window.h"
#include "engine/engine.h"
#include "engine/services.h"
#include "foundation/io.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/eng_support.h"
#include "support/io_archive.h"

namespace {

// ---- the error report, with the game's window up ----

class EngineErrorWindow : public AppWindow {};

// The recorded boxes are cleared after the window is up, so the one box counted is the one
// engine_error shows.
TEST_F(EngineErrorWindow, ShowsTheTextUncaptionedPausesBothFlagsAndPostsTheClose) {
    open_shown();
    plat_headless_reset();
    engine_error("Wrong tile number : %d", 200);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
    EXPECT_EQ(box.text, "Error: Wrong tile number : 200");
    EXPECT_EQ(box.caption, std::nullopt);
    EXPECT_EQ(box.flags, MB_SYSTEMMODAL);  // the caller's flags are 0
    EXPECT_EQ(active.load(), 0);
    EXPECT_EQ(kq_dsp_window_active, 0);
    EXPECT_EQ(take_queue(false), (std::vector<Posted>{{WM_CLOSE, 0}}));
}

TEST_F(EngineErrorWindow, QuitProgramAsksForTheCloseToo) {
    open_shown();
    quit_program();
    EXPECT_EQ(active.load(), 0);
    EXPECT_EQ(take_queue(false), (std::vector<Posted>{{WM_CLOSE, 0}}));
}

// ---- services on the foundation ----

class Services : public EngineTest {};

// The buffer holds ENG_ERROR_BUFFER_SIZE bytes with the terminator, and the prefix "Error: " takes
// 7, so SIZE - 1 - 7 of the 600 characters remain.
TEST_F(Services, LongTextsAreCutAndComposedTextsAreNeverFormats) {
    const std::string name(600, 'n');
    engine_error("%s", name.c_str());
    EXPECT_EQ(last_box(), "Error: " + std::string(ENG_ERROR_BUFFER_SIZE - 1 - 7, 'n'));
    EXPECT_EQ(last_box().size(), size_t(ENG_ERROR_BUFFER_SIZE - 1));
    // The argument itself holds conversions. If the composed text were passed on as a format, %n
    // and %s would fetch arguments that were not supplied.
    engine_error("Cant open the file : %s", "%n%s");
    EXPECT_EQ(last_box(), "Error: Cant open the file : %n%s");
}

TEST_F(Services, AFailedAllocationSaysSoAndReturnsNull) {
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 2);  // the element, then the block
    EXPECT_EQ(engine_alloc(100, "tagged"), nullptr);
    EXPECT_EQ(last_box(), "Error: Can't allocate more memory");
    void* block = engine_alloc(100, "tagged");
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(kq_mem_get_name(block), "tagged");
    engine_free(block);
    engine_free(nullptr);
    EXPECT_EQ(last_box(), "Error: Trying to free a NULL pointer");
}

// The brace and the backquote sit just outside a to z and @ just before A, so a range test off by
// one would change them. The two high bytes must stay as they are too.
TEST_F(Services, UpperCasingFoldsOnlyAsciiLetters) {
    char text[] = "az AZ 09 \xe9\xc9 {}`@";
    string_to_upper(text);
    EXPECT_STREQ(text, "AZ AZ 09 \xe9\xc9 {}`@");
}

// One line read: the text and the result.
struct LineRead {
    std::string text;
    int result;
    bool operator==(const LineRead&) const = default;
};
void PrintTo(const LineRead& r, std::ostream* os) {
    *os << "(" << r.text.size() << " bytes \"" << r.text.substr(0, 20) << "\", " << r.result << ")";
}

struct LineCase {
    const char* label;
    std::string bytes;
    // Size of the buffer with its terminator: 1000 keeps at most 999 characters of a line.
    int capacity;
    std::vector<LineRead> reads;
};

// Result 0 comes with a line, even an unterminated last one, and 1 comes with empty text once the
// bytes are used up. A line cut by a small buffer is still consumed to its end: after the 1500 x
// the next read gives Y, not the other 501.
std::vector<LineCase> line_cases() {
    const std::string x9999(9999, 'x');
    const std::string x999(999, 'x');
    return {
        {"two lines, the last unterminated", "AB\r\nCD", 10000, {{"AB", 0}, {"CD", 0}, {"", 1}}},
        {"a tab is dropped", "A\tB\r\n", 10000, {{"AB", 0}, {"", 1}}},
        {"bare line feeds end lines", "A\nB\n", 10000, {{"A", 0}, {"B", 0}, {"", 1}}},
        {"high bytes are kept", "\xe9\r\n", 10000, {{"\xe9", 0}, {"", 1}}},
        {"empty lines", "\r\n\r\nZ", 10000, {{"", 0}, {"", 0}, {"Z", 0}, {"", 1}}},
        {"the longest line", x9999 + "\r\n", 10000, {{x9999, 0}, {"", 1}}},
        {"a small buffer keeps what fits", std::string(1500, 'x') + "\r\nY\r\n", 1000,
         {{x999, 0}, {"Y", 0}, {"", 1}}},
        {"an empty file", "", 10000, {{"", 1}}},
    };
}

// A file that can't be opened gives an empty list, which matches no case because each expects at
// least one read. The fixed count ends the loop even if the reader does not report the end.
std::vector<LineRead> read_lines(const char* name, int capacity, size_t count) {
    std::vector<LineRead> out;
    KQ_FILE* file = kq_io_fopen(name, "rb");
    if (!file) return out;
    std::vector<char> buffer(size_t(capacity), '?');
    for (size_t i = 0; i < count; ++i) {
        const int result = read_text_line(file, buffer.data(), capacity);
        out.push_back({buffer.data(), result});
    }
    kq_io_fclose(file);
    return out;
}

TEST_F(Services, LinesReadTheSameFromDiskAndFromAnArchiveMember) {
    std::vector<ArchiveMember> members;
    const std::vector<LineCase> cases = line_cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        write_file("disk" + std::to_string(i) + ".txt", cases[i].bytes);
        members.push_back({"LINES" + std::to_string(i) + ".TXT", "", 0x37, cases[i].bytes});
    }
    // A member after them, so a read past a member's end would show.
    members.push_back({"AFTER.TXT", "", 0, "QQQQ"});
    ASSERT_EQ(pack_archive(scratch.path() + "/RES.DAT", members), 0);
    use_archive("RES.DAT");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const std::string disk = "disk" + std::to_string(i) + ".txt";
        const std::string member = "LINES" + std::to_string(i) + ".TXT";
        EXPECT_EQ(read_lines(disk.c_str(), cases[i].capacity, cases[i].reads.size()), cases[i].reads);
        EXPECT_EQ(read_lines(member.c_str(), cases[i].capacity, cases[i].reads.size()), cases[i].reads);
    }
}

TEST_F(Services, ALineOverTheLimitEndsTheProcess) {
    write_file("long.txt", std::string(10000, 'x'));
    KQ_FILE* file = kq_io_fopen("long.txt", "rb");
    ASSERT_NE(file, nullptr);
    // Twice the length of the line, so it is the 9999-character limit that ends the process and
    // not a full buffer.
    std::vector<char> buffer(20000);
    EXPECT_EQ(exit_code_of([&] { read_text_line(file, buffer.data(), int(buffer.size())); }), 0);
    EXPECT_EQ(last_box(), "Error: ERROR : Line is too long! ( maximun 9999 )");
    kq_io_fclose(file);
}

TEST_F(Services, CopyIntoASlotCutsAtTheSlotAndTellsOfZeroes) {
    std::vector<uint8_t> page(256 * 40, 0xEE);
    std::vector<uint8_t> picture(20 * 40);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) picture[size_t(y * 40 + x)] = uint8_t(1 + (x + y) % 200);
    EXPECT_EQ(copy_bitmap_block(20, 40, picture.data(), page.data(), 64, 32, 32), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 256; ++x) {
            // The picture is 40 wide, but the slot at column 64 is 32 wide, so picture columns 32
            // to 39 are cut. Picture bytes run from 1 to 59, so the 0xEE fill can't be mistaken
            // for one.
            const uint8_t expected = (y < 20 && x >= 64 && x < 96) ? picture[size_t(y * 40 + x - 64)] : 0xEE;
            ASSERT_EQ(page[size_t(y * 256 + x)], expected) << "row " << y << " column " << x;
        }
    // A 0 beyond the slot's width does not count; one inside it does.
    picture[size_t(5 * 40 + 35)] = 0;
    EXPECT_EQ(copy_bitmap_block(20, 40, picture.data(), page.data(), 64, 32, 32), 0);
    // Row 19, column 31 is the last cell that is copied, so this 0 counts.
    picture[size_t(19 * 40 + 31)] = 0;
    EXPECT_EQ(copy_bitmap_block(20, 40, picture.data(), page.data(), 64, 32, 32), 1);
}

}  // namespace
