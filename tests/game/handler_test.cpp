// The game's window handler, its menu commands, help and the About box, on a
// started game.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "foundation/mem.h"
#include "game/game_fixture.h"

namespace {

// Takes every queued message without dispatching it. Paint comes last and
// stays until the window is painted, so it ends the taking.
std::vector<PLAT_MSG> take() {
    // Unlike the fixture's drain, this dispatches nothing, so the posts a handler call made can be
    // examined without setting off further ones.
    std::vector<PLAT_MSG> taken;
    PLAT_MSG msg;
    while (plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD) && msg.message != WM_PAINT)
        taken.push_back(msg);
    return taken;
}

PLAT_DEVICE_EVENT key(int vk, int scan, bool down) {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_KEY;
    e.virtual_key = vk;
    e.scan_code = scan;
    e.down = down ? 1 : 0;
    return e;
}

// Changes which keys count as held, which handle() does not do: that passes a single message
// straight to the window handler.
void device_key(int vk, int scan, bool down) {
    const PLAT_DEVICE_EVENT e = key(vk, scan, down);
    plat_device_event(&e);
}

// ---- keys ----

struct KeyEntry {
    int vk;
    // Index into the game's key array that the virtual key has to set.
    uint8_t entry;
};
const KeyEntry kKeyEntries[] = {
    {VK_RETURN, GAME_KEY_ENTER}, {VK_ESCAPE, GAME_KEY_ESCAPE},       {'P', GAME_KEY_P},
    {VK_F7, GAME_KEY_KEYPAD_MINUS}, {VK_F8, GAME_KEY_KEYPAD_PLUS},
};

TEST_F(GameTest, KeysSetTheirEntriesOnlyOnceTheKeysExist) {
    start();
    // First round with the keys not yet enabled: the presses must leave no trace.
    for (const KeyEntry& k : kKeyEntries) handle(WM_KEYDOWN, static_cast<WPARAM>(k.vk));
    for (uint8_t entry : keys) EXPECT_EQ(entry, 0);

    enable_keys();
    for (const KeyEntry& k : kKeyEntries) {
        handle(WM_KEYDOWN, static_cast<WPARAM>(k.vk));
        EXPECT_EQ(keys[k.entry], 1) << k.vk;
    }
    // Counting the entries set shows that nothing beside the five expected ones was written. A new
    // row in kKeyEntries raises this number.
    int set = 0;
    for (uint8_t entry : keys) set += entry != 0;
    EXPECT_EQ(set, 5);
    // Releases and other messages of the same keys write nothing.
    std::memset(keys.data(), 0, GAME_KEYS_SIZE);
    for (const KeyEntry& k : kKeyEntries) handle(WM_KEYUP, static_cast<WPARAM>(k.vk));
    for (uint8_t entry : keys) EXPECT_EQ(entry, 0);
    // Posts WM_CLOSE and runs the main loop to its end; the tests here that call start() close the
    // game this way and expect 0.
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameTest, DebugKeysNeedControlAndShiftHeld) {
    start();
    enable_keys();
    // The letters alone do nothing. These messages carry no modifier state, which is why Ctrl and
    // Shift are pressed through device events further down.
    handle(WM_KEYDOWN, 'I');
    handle(WM_KEYDOWN, 'L');
    handle(WM_KEYDOWN, 'A');
    EXPECT_EQ(no_life_loss, 0);
    EXPECT_EQ(keys[GAME_KEY_F5], 0);
    EXPECT_EQ(translucent_sprites, 0);

    device_key(VK_LCONTROL, 0x1D, true);
    handle(WM_KEYDOWN, 'L');
    EXPECT_EQ(keys[GAME_KEY_F5], 0);  // Ctrl+L alone

    device_key(VK_LSHIFT, 0x2A, true);
    handle(WM_KEYDOWN, 'I');
    EXPECT_EQ(no_life_loss, 1);
    handle(WM_KEYDOWN, 'I');
    EXPECT_EQ(no_life_loss, 0);
    handle(WM_KEYDOWN, 'L');
    EXPECT_EQ(keys[GAME_KEY_F5], 1);
    handle(WM_KEYDOWN, 'A');
    EXPECT_EQ(translucent_sprites, 1);
    handle(WM_KEYDOWN, 'A');
    EXPECT_EQ(translucent_sprites, 0);
    // The modifiers are let go before the game closes, so they are not held during its last
    // messages.
    device_key(VK_LSHIFT, 0x2A, false);
    device_key(VK_LCONTROL, 0x1D, false);
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameTest, F1OpensTheHelpContents) {
    start();
    handle(WM_KEYDOWN, VK_F1);
    // The argument is a bit mask of record kinds; shifting 1 by one kind leaves just the help
    // records.
    const std::vector<std::string> help = plat_headless_record_lines(1u << PLAT_RECORD_HELP);
    ASSERT_EQ(help.size(), 1u);
    // The configured HELP\ZORBLIN.HTM has become an absolute path with forward slashes.
    EXPECT_EQ(help[0], "help " + scratch.path() + "/HELP/ZORBLIN.HTM");
    EXPECT_EQ(finish(), 0);
}

// ---- the four commands ----

TEST_F(GameTest, BackToGamePostsAResumeBesidesTheDisplays) {
    start();
    take();  // the input hook's own post of the first focus
    handle(WM_COMMAND, GAME_CMD_BACK_TO_GAME);
    const std::vector<PLAT_MSG> posted = take();
    // One resume is the command's own, the other comes from the display, which sees the same
    // WM_COMMAND. The size check rules out further posts.
    EXPECT_EQ(count(posted, WM_LBUTTONDOWN), 2);
    EXPECT_EQ(posted.size(), 2u);
    for (const PLAT_MSG& m : posted) {
        EXPECT_EQ(m.hwnd, app_setup.window);
        EXPECT_EQ(m.wparam, 0u);
        EXPECT_EQ(m.lparam, 0);
    }
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameTest, ExitPostsACloseAndAnotherWordIsNoCommand) {
    start();
    // Commands are matched on the whole value: 0x00019C45 is 65536 + 40005 = 105541 and therefore
    // posts no close.
    handle(WM_COMMAND, 0x00019C45);  // 40005 in the low word only
    std::vector<PLAT_MSG> posted = take();
    EXPECT_EQ(count(posted, WM_CLOSE), 0);
    EXPECT_EQ(count(posted, WM_LBUTTONDOWN), 1);  // the display's resume

    handle(WM_COMMAND, GAME_CMD_EXIT);
    posted = take();
    EXPECT_EQ(count(posted, WM_CLOSE), 1);
    EXPECT_EQ(count(posted, WM_LBUTTONDOWN), 1);
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameTest, HelpTopicsAndAboutAct) {
    start();
    int dialogs = 0;
    // Answers the dialog at once in place of a user and counts how often one was opened.
    plat_headless_set_dialog_handler([&](const PLAT_DIALOG_RECORD&) {
        ++dialogs;
        return IDOK;
    });
    handle(WM_COMMAND, GAME_CMD_HELP_TOPICS);
    EXPECT_EQ(plat_headless_record_lines(1u << PLAT_RECORD_HELP).size(), 1u);
    handle(WM_COMMAND, GAME_CMD_ABOUT);
    EXPECT_EQ(dialogs, 1);
    // The same command number with 1 in the high word must open nothing, so the count stays at 1.
    handle(WM_COMMAND, plat_makewparam(static_cast<uint16_t>(GAME_CMD_ABOUT), 1));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(finish(), 0);
}

// ---- every message goes on to the display unchanged ----

struct Forwarded {
    const char* name;
    uint32_t message;
    WPARAM wparam;
    // The flag is set to this first; most rows choose the opposite of active_after, so that a
    // change can be seen.
    int32_t active_before;
    int32_t active_after;  // the display's answer to exactly these values
    uint32_t priority_after;  // 0: not looked at
    // Expected messages with their wparam, compared in order and in number.
    std::vector<std::pair<uint32_t, WPARAM>> posted;
};

void PrintTo(const Forwarded& f, std::ostream* os) { *os << f.name; }

class GameForwarding : public GameTest, public ::testing::WithParamInterface<Forwarded> {};

TEST_P(GameForwarding, ReachesTheDisplay) {
    const Forwarded& f = GetParam();
    start();
    // Drops what start-up posted, so that what is taken later comes from the forwarded message
    // alone.
    take();
    app_setup.window_active->store(f.active_before);
    handle(f.message, f.wparam);
    // The flag was stored through app_setup's pointer and is read here from the variable itself,
    // so the two must be the same object.
    EXPECT_EQ(window_active.load(), f.active_after);
    if (f.priority_after) {
        EXPECT_EQ(plat_get_priority_class(), f.priority_after);
    }
    std::vector<std::pair<uint32_t, WPARAM>> posted;
    for (const PLAT_MSG& m : take()) posted.emplace_back(m.message, m.wparam);
    EXPECT_EQ(posted, f.posted);
    EXPECT_EQ(finish(), 0);
}

// The f4 and toggle_command rows expect the same two posts, as both ask the display for the same
// switch. A row changed in any value on its way would get a different answer.
INSTANTIATE_TEST_SUITE_P(
    Game, GameForwarding,
    ::testing::Values(
        Forwarded{"activate_click", WM_ACTIVATE, WA_CLICKACTIVE, 0, 1, HIGH_PRIORITY_CLASS, {}},
        // The high word says "minimised"; the low word says inactive.
        Forwarded{"activate_inactive_minimised", WM_ACTIVATE, 0x00010000, 1, 0, NORMAL_PRIORITY_CLASS, {}},
        Forwarded{"minimise", WM_SYSCOMMAND, SC_MINIMIZE, 1, 0, 0, {}},
        // The input hook takes the devices once its post comes round.
        Forwarded{"click", WM_LBUTTONDOWN, 0, 0, 1, 0, {{KQ_INPUT_MSG_ACQUIRE, 0}}},
        Forwarded{"enter_menu", WM_ENTERMENULOOP, 0, 1, 0, 0, {}},
        Forwarded{"f4", WM_KEYDOWN, VK_F4, 1, 1, 0, {{WM_SYSKEYUP, VK_RETURN}, {WM_LBUTTONDOWN, 0}}},
        Forwarded{"toggle_command", WM_COMMAND, 50003, 1, 1, 0, {{WM_SYSKEYUP, VK_RETURN}, {WM_LBUTTONDOWN, 0}}}),
    [](const ::testing::TestParamInfo<Forwarded>& info) { return std::string(info.param.name); });

// ---- help ----

// An xdg-open of our own on PATH that writes its arguments down.
class GameHelp : public GameTest {
protected:
    GameHelp() {
        // getenv gives null when PATH is not set, and a std::string must not be built from null.
        const char* path = std::getenv("PATH");
        previous_path = path ? path : "";
        bin = scratch.path() + "/bin";
        launched = scratch.path() + "/launched.txt";
        // The script writes the number of arguments and then one argument per line. It writes to a
        // .part file and renames that, so a waiting test sees either no file or a complete one.
        write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + launched + ".part && mv " +
                                          launched + ".part " + launched + "\n");
        chmod((bin + "/xdg-open").c_str(), 0755);
        // Our directory goes in front, so its xdg-open is found before a real one, while sh, mv
        // and the like are still found behind it.
        setenv("PATH", (bin + ":" + previous_path).c_str(), 1);
        plat_headless_script_open({PLAT_HEADLESS_OPEN_REAL, PLAT_HEADLESS_OPEN_REAL});
    }
    // The environment belongs to the whole process, so later tests would otherwise go on using the
    // fake launcher.
    ~GameHelp() override { setenv("PATH", previous_path.c_str(), 1); }

    // The launch is asynchronous; the fake writes its file in one rename.
    std::string wait_for_launch() {
        // Waits at most 500 * 10 ms = 5 seconds. After that the result is an empty string, so a
        // launch that did not happen fails the comparison instead of hanging the test.
        for (int i = 0; i < 500 && !file_exists(launched); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return file_exists(launched) ? read_file(launched) : std::string();
    }

    std::string previous_path, bin, launched;
};

TEST_F(GameHelp, AWinHelpFileFailsAndRestoresHighPriority) {
    start();
    // A lower-case .hlp goes the WinHelp way, while the .HLP name in the shell test below is
    // opened with xdg-open.
    std::strcpy(help_file_name, "help\\zorblin.hlp");
    // Show_Help gives 0 for success and failure alike in these tests, so the outcome has to be
    // read from the priority, the active flag and the boxes.
    EXPECT_EQ(Show_Help(GAME_HELP_CONTENTS), 0);
    EXPECT_EQ(plat_get_priority_class(), HIGH_PRIORITY_CLASS);
    EXPECT_EQ(window_active.load(), 1);
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_TRUE(plat_headless_record_lines(1u << PLAT_RECORD_HELP).empty());
    // The priority went down before WinHelp was asked.
    const std::vector<std::string> priorities = plat_headless_record_lines(1u << PLAT_RECORD_PRIORITY);
    // Guards the indexing below: with fewer than two records, size() - 2 would wrap round.
    ASSERT_GE(priorities.size(), 2u);
    EXPECT_EQ(priorities[priorities.size() - 2], "priority NORMAL");
    EXPECT_EQ(priorities.back(), "priority HIGH");
    EXPECT_EQ(finish(), 0);
}

class GameHelpShell : public GameHelp, public ::testing::WithParamInterface<const char*> {};

TEST_P(GameHelpShell, OpensTheFileWithItsAbsolutePath) {
    // The fixture supplies just the .HTM page, so the .HLP row needs a file made here. Its content
    // does not matter, as the fake launcher does not open it.
    write_file("HELP/ZORBLIN.HLP", "not a WinHelp file");
    start();
    std::strcpy(help_file_name, GetParam());
    EXPECT_EQ(Show_Help(GAME_HELP_CONTENTS), 0);
    // After a successful launch the game stays in the background, at normal priority and inactive;
    // the failed WinHelp call above puts both back.
    EXPECT_EQ(plat_get_priority_class(), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(window_active.load(), 0);
    // substr(5) cuts off "HELP\", leaving ZORBLIN.HLP or ZORBLIN.HTM. The directory is put back
    // with a forward slash, as the launcher should get it.
    std::string expected = scratch.path() + "/HELP/" + std::filesystem::path(GetParam()).string().substr(5);
    // The leading 1 is the argument count: the path must arrive as a single argument.
    EXPECT_EQ(wait_for_launch(), "1\n" + expected + "\n");
    EXPECT_EQ(plat_headless_record_lines(1u << PLAT_RECORD_HELP).size(), 1u);
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_EQ(finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Game, GameHelpShell, ::testing::Values("HELP\\ZORBLIN.HLP", "HELP\\ZORBLIN.HTM"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // File names hold backslashes and dots, which test names may not, so
                             // a short word stands for each.
                             return std::string(std::strstr(info.param, ".HLP") ? "capital_hlp" : "htm");
                         });

TEST_F(GameHelp, AMissingFileOrLauncherIsReported) {
    start();
    std::strcpy(help_file_name, "HELP\\MISSING.HTM");
    EXPECT_EQ(Show_Help(GAME_HELP_CONTENTS), 0);
    // The real help file, with no xdg-open anywhere on PATH.
    std::strcpy(help_file_name, "HELP\\ZORBLIN.HTM");
    // A directory that does not exist is the whole PATH, so neither our launcher nor an installed
    // one can be found.
    setenv("PATH", (scratch.path() + "/nowhere").c_str(), 1);
    EXPECT_EQ(Show_Help(GAME_HELP_CONTENTS), 0);

    const std::vector<PLAT_BOX_RECORD>& boxes = plat_headless_boxes();
    // One box for each failed call, in call order. The text shows the name as configured, not the
    // absolute path.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              "Sorry, an error occured while trying to launch the application to display the help file: "
              "HELP\\MISSING.HTM");
    EXPECT_EQ(boxes[1].text,
              "Sorry, an error occured while trying to launch the application to display the help file: "
              "HELP\\ZORBLIN.HTM");
    for (const PLAT_BOX_RECORD& box : boxes) {
        EXPECT_FALSE(box.caption.has_value());
        // MB_SYSTEMMODAL may be set or not; any other flag fails.
        EXPECT_EQ(box.flags & ~MB_SYSTEMMODAL, 0u);
    }
    // Neither call got as far as the fake launcher.
    EXPECT_FALSE(file_exists(launched));
    EXPECT_EQ(finish(), 0);
}

// ---- the About box ----

struct AboutPlacement {
    const char* name;
    int32_t x, y;      // the main window's outer rectangle, 320 x 220
    int32_t at_x, at_y;  // where the 336 x 192 dialog goes
};

void PrintTo(const AboutPlacement& p, std::ostream* os) { *os << p.name; }

class GameAbout : public GameTest, public ::testing::WithParamInterface<AboutPlacement> {};

TEST_P(GameAbout, ShowsTheTextsCentredOnTheMainWindow) {
    const AboutPlacement& p = GetParam();
    start();
    // Gives the main window the size the expected positions were worked out for.
    ASSERT_TRUE(plat_set_window_pos(app_setup.window, nullptr, p.x, p.y, 320, 220, SWP_NOZORDER));
    std::vector<PLAT_DIALOG_RECORD> seen;
    int32_t allocated = -1;
    plat_headless_set_dialog_handler([&](const PLAT_DIALOG_RECORD& dialog) {
        seen.push_back(dialog);
        // Sampled while the dialog is up. The second dialog overwrites the value, yet it is
        // compared with the text of the first, so the amount in use must be the same both times.
        allocated = kq_mem_get_allocated();
        // The first dialog is closed with OK and the second with Cancel; both have to end with the
        // result 1.
        return seen.size() == 1 ? IDOK : IDCANCEL;
    });
    EXPECT_EQ(plat_dialog_box_param(instance(), ZORBLIN_ABOUT_BOX_NAME, app_setup.window, AboutBox_Proc, 0), 1);
    EXPECT_EQ(plat_dialog_box_param(instance(), ZORBLIN_ABOUT_BOX_NAME, app_setup.window, AboutBox_Proc, 0), 1);
    ASSERT_EQ(seen.size(), 2u);
    const PLAT_DIALOG_RECORD& d = seen[0];
    EXPECT_EQ(d.caption, "About Zorblin");
    EXPECT_EQ(d.owner, app_setup.window);
    EXPECT_EQ((std::vector<int32_t>{d.x, d.y, d.width, d.height}), (std::vector<int32_t>{p.at_x, p.at_y, 336, 192}));
    EXPECT_EQ(plat_headless_dialog_text(d, 101), "Zorblin");
    EXPECT_EQ(plat_headless_dialog_text(d, 102), "Version 1.0");
    // Controls 103 to 106 must be left empty.
    for (int id = 103; id <= 106; ++id) EXPECT_EQ(plat_headless_dialog_text(d, id), "") << id;
    EXPECT_EQ(plat_headless_dialog_text(d, 107), "Memory in use: " + std::to_string(allocated) + " bytes");
    EXPECT_EQ(finish(), 0);
}

// Centring gives 352 + (320 - 336) / 2 = 344 and 274 + (220 - 192) / 2 = 288. At the top left, x
// would be -8 and is held at 0, while y is 14. Off the screen, -308 and -186 both become 0.
INSTANTIATE_TEST_SUITE_P(Game, GameAbout,
                         ::testing::Values(AboutPlacement{"centred", 352, 274, 344, 288},
                                           AboutPlacement{"top_left", 0, 0, 0, 14},
                                           AboutPlacement{"off_screen", -300, -200, 0, 0}),
                         [](const ::testing::TestParamInfo<AboutPlacement>& info) {
                             return std::string(info.param.name);
                         });

TEST(AboutFormats, UseAValueAsAFormatOnlyWithOneConversionOfItsKind) {
    struct Row {
        const char* format;
        const char* shown;
    };
    // A format is used when it has exactly one string conversion, with %% allowed beside it;
    // otherwise it is shown as written. Zorblin has 7 letters, so %-9s adds two spaces. A second
    // conversion or a * would make printf read an argument that was not passed, and %n would write
    // through one.
    const Row texts[] = {
        {"About %s", "About Zorblin"},       {"%s %s", "%s %s"},
        {"%n", "%n"},                        {"100%% %s", "100% Zorblin"},
        {"%d", "%d"},                        {"no conversion", "no conversion"},
        {"%-9s|", "Zorblin  |"},             {"%08s", "%08s"},
        {"%.2s", "%.2s"},                    {"%*s", "%*s"},
        {"trailing %", "trailing %"},        {"%999s", "%999s"},
    };
    for (const Row& row : texts) {
        char out[GAME_ABOUT_TEXT_SIZE];
        About_Format_Text(out, sizeof out, row.format, "Zorblin");
        EXPECT_STREQ(out, row.shown) << row.format;
    }
    // The number is -12. Read as unsigned by %u it is 4294967296 - 12 = 4294967284, and %+6d pads
    // its three characters with three spaces. %ld is accepted, but %lu, %lld and %x are shown as
    // written.
    const Row numbers[] = {
        {"Memory in use: %d bytes", "Memory in use: -12 bytes"},
        {"%i", "-12"},
        {"%u", "4294967284"},
        {"%ld", "-12"},
        {"%+6d|", "   -12|"},
        {"%lu", "%lu"},
        {"%s", "%s"},
        {"%d %d", "%d %d"},
        {"%x", "%x"},
        {"%lld", "%lld"},
        {"%%d", "%%d"},  // no conversion: as written
    };
    for (const Row& row : numbers) {
        char out[GAME_ABOUT_TEXT_SIZE];
        About_Format_Number(out, sizeof out, row.format, -12);
        EXPECT_STREQ(out, row.shown) << row.format;
    }
}

TEST(AboutFormats, CutResultsToTheBuffer) {
    char out[GAME_ABOUT_TEXT_SIZE];
    // 200 characters are far more than the buffer holds; the results stop at 79, which leaves room
    // for the ending null.
    const std::string long_text(200, 'x');
    About_Format_Text(out, sizeof out, "About %s", long_text.c_str());
    EXPECT_EQ(std::strlen(out), 79u);
    // The width alone makes 80 characters out of a one-digit number, one more than fits.
    About_Format_Number(out, sizeof out, "%80d", 5);
    EXPECT_EQ(std::strlen(out), 79u);
    // A format without a conversion is copied as text, and that path has to cut as well.
    About_Format_Text(out, sizeof out, long_text.c_str(), "Zorblin");
    EXPECT_EQ(std::string(out), long_text.substr(0, 79));
}

}  // namespace
