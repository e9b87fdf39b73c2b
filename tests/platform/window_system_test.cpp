/*
 * Checks the calls around the window system: process priority, cursor, string resources, opening
 * files, modal dialogs and message boxes. Most tests make a call, compare its result, then read
 * the ordered record the headless backend keeps of visible effects. Handlers and scripted answers
 * stand in for the user and the desktop, and run while the dialog or box is still up. Priority and
 * PATH belong to the whole process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "platform/win/resources.h"
#include "platform/win/window.h"
#include "support/win_windows.h"

namespace {

// Record kinds are bit positions; a mask with one bit set makes plat_headless_record_lines return
// the lines of that kind alone.
constexpr uint32_t kPriorityRecord = 1u << PLAT_RECORD_PRIORITY;
constexpr uint32_t kHelpRecord = 1u << PLAT_RECORD_HELP;

// The real-time class is accepted but gets the same nice value as the high one, and the scheduler
// stays SCHED_OTHER throughout.
TEST(PriorityTest, RecordedAndAppliedWithoutRealTimeScheduling) {
    plat_headless_reset();
    struct Case {
        uint32_t priority_class;
        int result;
        int nice_value;
    };
    // Order matters: the unknown class follows REALTIME, so its expected -5 is the value left over
    // from that case. The closing NORMAL restores the process for later tests.
    const std::vector<Case> cases = {
        {HIGH_PRIORITY_CLASS, 1, -5}, {NORMAL_PRIORITY_CLASS, 1, 0}, {REALTIME_PRIORITY_CLASS, 1, -5},
        {0x40, 0, -5},  // a class the layer does not know changes nothing
        {NORMAL_PRIORITY_CLASS, 1, 0},
    };
    // Raising is only permitted to a privileged user; lowering always is.
    const bool may_raise = setpriority(PRIO_PROCESS, 0, 0) == 0 && geteuid() == 0;
    for (const Case& c : cases) {
        EXPECT_EQ(plat_set_priority_class(c.priority_class), c.result) << c.priority_class;
        // Results and records are checked for every user, the actual nice value only where raising
        // it is permitted.
        if (may_raise) {
            EXPECT_EQ(getpriority(PRIO_PROCESS, 0), c.nice_value) << c.priority_class;
        }
        EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    }
    EXPECT_EQ(plat_get_priority_class(), NORMAL_PRIORITY_CLASS);
    // Five calls but four lines, as the refused class leaves no record.
    EXPECT_EQ(plat_headless_record_lines(kPriorityRecord),
              (std::vector<std::string>{"priority HIGH", "priority NORMAL", "priority REALTIME", "priority NORMAL"}));
}

TEST(CursorTest, SetCursorZeroHidesAndReturnsThePrevious) {
    plat_headless_reset();
    // The predefined cursor is named by a number carried in the pointer argument, in the manner of
    // MAKEINTRESOURCE, and not by a string.
    const PLAT_HCURSOR arrow = plat_load_cursor(nullptr, reinterpret_cast<const char*>(uintptr_t{IDC_ARROW}));
    EXPECT_NE(arrow, 0u);
    EXPECT_EQ(plat_load_cursor(nullptr, "NOSUCH"), 0u);
    EXPECT_EQ(plat_set_cursor(0), arrow);
    EXPECT_EQ(plat_headless_cursor_shown(), 0);
    // Hiding a hidden cursor returns 0 as the previous one and adds no second "cursor hide" to the
    // record.
    EXPECT_EQ(plat_set_cursor(0), 0u);
    EXPECT_EQ(plat_set_cursor(arrow), 0u);
    EXPECT_EQ(plat_headless_cursor_shown(), 1);
    EXPECT_EQ(plat_headless_record_lines(1u << PLAT_RECORD_CURSOR),
              (std::vector<std::string>{"cursor hide", "cursor show"}));
}

// The size counts the terminator: 13 holds all 12 characters, 12 cuts the text to 11, and 1 leaves
// an empty string. An id without a string also gives 0 and an empty buffer.
TEST(LoadStringTest, CopiesCutsAndMisses) {
    TestWindows windows;  // installs the test resource set
    struct Case {
        uint32_t id;
        int size;
        int length;
        const char* text;
    };
    const std::vector<Case> cases = {
        {kTestStringId, 50, 12, "RESOURCE.DAT"}, {kTestStringId, 13, 12, "RESOURCE.DAT"},
        {kTestStringId, 12, 11, "RESOURCE.DA"},  {kTestStringId, 1, 0, ""},
        {999, 50, 0, ""},                        {102, 50, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filled with a visible character, so that a missing terminator or an untouched buffer
        // shows in the string comparison.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(plat_load_string(nullptr, c.id, buffer, c.size), c.length) << c.id << "/" << c.size;
        EXPECT_STREQ(buffer, c.text);
    }
    // With size 0 there is no room even for the terminator, so the buffer must keep its content.
    char buffer[8] = "keep";
    EXPECT_EQ(plat_load_string(nullptr, kTestStringId, buffer, 0), 0);
    EXPECT_STREQ(buffer, "keep");
    // With no resource set installed, a lookup that worked above has to miss.
    plat_resources_install(nullptr);
    EXPECT_EQ(plat_load_string(nullptr, kTestStringId, buffer, sizeof buffer), 0);
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        plat_headless_reset();
        write_file("HELP/ZORBLIN.HTM", "<html></html>");
        std::filesystem::create_directory("bin");
        // Written aside and renamed, so the test never reads a file the
        // launch has created but not yet filled.
        write_file("bin/xdg-open",
                   "#!/bin/sh\nprintf '%s:%s' \"$#\" \"$1\" > \"$PWD/launching.txt\" && "
                   "/bin/mv \"$PWD/launching.txt\" \"$PWD/launched.txt\"\n");
        std::filesystem::permissions("bin/xdg-open", std::filesystem::perms::owner_all);
        std::filesystem::create_directory("empty");
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    ~ShellTest() override {
        setenv("PATH", path_.c_str(), 1);
        plat_headless_reset();
    }
    // Replaces PATH entirely, so the desktop's own xdg-open cannot be found. This is why the
    // script calls mv by its full path.
    void use_path(const std::string& dir) { setenv("PATH", (scratch.path() + "/" + dir).c_str(), 1); }
    static std::string wait_for(const std::string& file) {
        // Up to 500 waits of 10 ms, about five seconds; a launch that leaves no file gives an
        // empty string.
        for (int i = 0; i < 500 && !file_exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return file_exists(file) ? read_file(file) : "";
    }
    ScratchDir scratch;
    std::string path_;
};

TEST_F(ShellTest, AnExistingFileOpensWithXdgOpenAndItsAbsolutePath) {
    use_path("bin");
    plat_headless_script_open({PLAT_HEADLESS_OPEN_REAL});
    const std::string absolute = std::filesystem::canonical("HELP/ZORBLIN.HTM").string();
    // Backslash and lower case must still find HELP/ZORBLIN.HTM. As with ShellExecute, a result
    // above 32 means success.
    EXPECT_GT(plat_shell_execute(nullptr, "open", "help\\zorblin.htm", nullptr, nullptr, 0), 32);
    // The leading 1 is the script's argument count: the path arrived as a single argument.
    EXPECT_EQ(wait_for("launched.txt"), "1:" + absolute);
    EXPECT_EQ(plat_headless_record_lines(kHelpRecord), std::vector<std::string>{"help " + absolute});
}

TEST_F(ShellTest, FailuresSpawnNothing) {
    struct Case {
        const char* name;
        const char* dir;
        const char* file;
        intptr_t result;
        size_t records;
    };
    // A file that is not found leaves no record; a file that exists but has no opener fails as
    // well, yet its attempt is recorded.
    const std::vector<Case> cases = {
        {"missing file", "bin", "HELP\\MISSING.HTM", 2, 0},
        {"no name", "bin", "", 2, 0},
        {"missing xdg-open", "empty", "HELP\\ZORBLIN.HTM", 31, 1},
    };
    for (const Case& c : cases) {
        plat_headless_reset();
        use_path(c.dir);
        plat_headless_script_open({PLAT_HEADLESS_OPEN_REAL});
        EXPECT_EQ(plat_shell_execute(nullptr, "open", c.file, nullptr, nullptr, 0), c.result) << c.name;
        EXPECT_EQ(plat_headless_record_lines(kHelpRecord).size(), c.records) << c.name;
    }
    // Nothing signals that no process was started, so a wrongly started one gets time to leave its
    // file before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(file_exists("launched.txt"));
}

// A working xdg-open is on the path, yet it must not run: unscripted opens answer 42, and a
// scripted number such as 5 is returned as it is.
TEST_F(ShellTest, HeadlessAnswersWithoutStartingAnythingAndWinHelpFails) {
    use_path("bin");
    EXPECT_EQ(plat_shell_execute(nullptr, "open", "HELP\\ZORBLIN.HTM", nullptr, nullptr, 0), 42);
    plat_headless_script_open({5});
    EXPECT_EQ(plat_shell_execute(nullptr, nullptr, "HELP\\ZORBLIN.HTM", nullptr, nullptr, 0), 5);
    EXPECT_EQ(plat_win_help(nullptr, "help\\zorblin.hlp", HELP_CONTEXT, 110), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(file_exists("launched.txt"));
    EXPECT_EQ(plat_headless_record_lines(kHelpRecord).size(), 2u);
}

// A dialog procedure that does what an About box does: texts at
// WM_INITDIALOG, a move, and the end on OK.
LPARAM init_param = 0;
intptr_t about_proc(PLAT_HWND dialog, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        init_param = lparam;
        plat_set_dlg_item_text(dialog, 101, "Zorblin");
        plat_set_window_text(dialog, "About Zorblin");
        // SWP_NOSIZE makes the two zeros after the position meaningless, so the dialog keeps its
        // template size.
        plat_set_window_pos(dialog, nullptr, 344, 288, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return 1;
    }
    // The low word of wparam is the control's id; the high word can hold a notification code and
    // has to be masked off.
    if (message == WM_COMMAND && (plat_loword(wparam) == IDOK || plat_loword(wparam) == IDCANCEL)) {
        plat_end_dialog(dialog, 1);
        return 1;
    }
    return 0;
}

// Handles nothing and so never ends the dialog, not even when OK is pressed.
intptr_t stubborn_proc(PLAT_HWND, uint32_t, WPARAM, LPARAM) {
    return 0;
}

TEST(DialogTest, TheModelInPixelsAndTheCallsOnIt) {
    TestWindows windows;
    PLAT_HWND main = windows.create("Zorblin", 352, 274, 320, 220);
    PLAT_HWND seen_dialog = nullptr;
    PLAT_RECT seen_rect{};
    // Runs while the dialog is up, after WM_INITDIALOG has moved and renamed it. The returned id
    // is the button pressed, which reaches about_proc as WM_COMMAND and ends the dialog. Locals
    // are captured by reference, so it must not be called after this test.
    plat_headless_set_dialog_handler([&](const PLAT_DIALOG_RECORD& d) {
        seen_dialog = d.dialog;
        plat_get_window_rect(d.dialog, &seen_rect);
        return IDOK;
    });
    // The 1 is the value about_proc gives to plat_end_dialog, and 77 travels to it as the lparam
    // of WM_INITDIALOG.
    EXPECT_EQ(plat_dialog_box_param(nullptr, kTestDialogName, main, about_proc, 77), 1);
    EXPECT_EQ(init_param, 77);
    ASSERT_EQ(plat_headless_dialogs().size(), 1u);
    const PLAT_DIALOG_RECORD& d = plat_headless_dialogs()[0];
    EXPECT_EQ(d.owner, main);
    EXPECT_EQ(d.caption, "About Zorblin");
    EXPECT_EQ(d.x, 344);
    EXPECT_EQ(d.y, 288);
    EXPECT_EQ(d.width, 336);
    EXPECT_EQ(d.height, 192);
    EXPECT_EQ(seen_rect.right - seen_rect.left, 336);
    EXPECT_EQ(plat_headless_dialog_text(d, 101), "Zorblin");
    ASSERT_EQ(d.controls.size(), 3u);
    // Controls in pixels, within the dialog: (4, 10) 160 x 8 and (70, 80) 29 x 14 in units.
    EXPECT_EQ(d.controls[0].x, 8);
    EXPECT_EQ(d.controls[0].y, 20);
    EXPECT_EQ(d.controls[0].width, 320);
    EXPECT_EQ(d.controls[0].height, 16);
    EXPECT_EQ(d.controls[2].kind, PLAT_DIALOG_DEFAULT_BUTTON);
    // Two pixels per dialog unit in both directions: 70 gives 140, 80 gives 160, and 29 x 14 gives
    // 58 x 28.
    EXPECT_EQ(d.controls[2].x, 140);
    EXPECT_EQ(d.controls[2].y, 160);
    EXPECT_EQ(d.controls[2].width, 58);
    EXPECT_EQ(d.controls[2].height, 28);
    EXPECT_EQ(d.controls[1].text, kTestIconName);
    // Once ended, the dialog and its controls are gone.
    EXPECT_EQ(plat_is_window(seen_dialog), 0);
    EXPECT_EQ(plat_get_dlg_item(seen_dialog, 101), nullptr);
    EXPECT_EQ(plat_headless_record_lines(1u << PLAT_RECORD_DIALOG), std::vector<std::string>{"dialog About Zorblin"});
}

TEST(DialogTest, UnplacedDialogsStartAtTheOwnersClientAndFailuresGiveMinusOne) {
    TestWindows windows;
    PLAT_HWND main = windows.create("Zorblin", 100, 50, 320, 220);
    EXPECT_EQ(plat_dialog_box_param(nullptr, "NoSuchBox", main, about_proc, 0), -1);
    EXPECT_EQ(plat_dialog_box_param(nullptr, kTestDialogName, main, nullptr, 0), -1);
    // Without a handler OK is pressed once; a dialog that ignores it is given up.
    EXPECT_EQ(plat_dialog_box_param(nullptr, kTestDialogName, main, stubborn_proc, 0), -1);
    // Only two of the three failed calls leave a dialog record. The first still has the template's
    // caption and place, as about_proc never ran to change them.
    ASSERT_EQ(plat_headless_dialogs().size(), 2u);
    EXPECT_EQ(plat_headless_dialogs()[0].x, 100);
    EXPECT_EQ(plat_headless_dialogs()[0].y, 50 + test_bar_height(main));
    EXPECT_EQ(plat_headless_dialogs()[0].caption, "About");
}

}  // namespace

namespace {

TEST(HeadlessRecordTest, OneOrderedRecordAcrossKindsAndABoxHandlerThatLooks) {
    TestWindows windows;
    PLAT_HWND w = windows.create("Zorblin");
    // Clears the record after the window is created, so that it starts with the show; the window
    // itself stays usable.
    plat_headless_reset();
    uint32_t priority_while_up = 0;
    // Called while the box is open, so it can catch the priority in force at that moment and not
    // the one after the call.
    plat_headless_set_box_handler([&](const PLAT_BOX_RECORD& box) {
        priority_while_up = plat_get_priority_class();
        return box.flags == MB_YESNO ? IDNO : IDOK;
    });
    plat_show_window(w, SW_SHOW);
    plat_set_priority_class(HIGH_PRIORITY_CLASS);
    EXPECT_EQ(plat_message_box(w, "sure?", nullptr, MB_YESNO), IDNO);
    plat_set_cursor(0);
    plat_debug_output("line");
    EXPECT_EQ(priority_while_up, HIGH_PRIORITY_CLASS);
    EXPECT_EQ(plat_headless_record_lines(),
              (std::vector<std::string>{"window show", "priority HIGH", "box sure?", "cursor hide", "debug line"}));
    const std::vector<PLAT_RECORD> record = plat_headless_record();
    // Index 2 is the "box sure?" line in the list above; the structured record also keeps the
    // owner window and the flags.
    EXPECT_EQ(record[2].window, w);
    EXPECT_EQ(record[2].value, MB_YESNO);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    // The null title passed to plat_message_box becomes "Error".
    EXPECT_EQ(plat_headless_boxes()[0].title, "Error");
    // The class applies to the whole process, so later tests would otherwise start at high
    // priority.
    plat_set_priority_class(NORMAL_PRIORITY_CLASS);
}

}  // namespace
