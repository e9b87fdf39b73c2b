/*
 * Drives the default window procedure through sent messages, scripted keys and direct calls, then
 * compares what the window saw, what was asked of the native window and what the cursor and pixels
 * became. The fixture shows a window and clears both the message log and the device records, so a
 * test finds only its own effects in them.
 */
#include <gtest/gtest.h>

#include "platform/backend/headless/headless.h"
#include "platform/win/window.h"
#include "support/win_windows.h"

namespace {

// plat_headless_record_lines takes a set of bits, so a record kind is a shift count and not a mask
// itself.
constexpr uint32_t kWindowRecord = 1u << PLAT_RECORD_WINDOW;
constexpr uint32_t kCursorRecord = 1u << PLAT_RECORD_CURSOR;

class DefProcTest : public ::testing::Test {
protected:
    DefProcTest() {
        plat_show_window(window, SW_SHOW);
        // The messages from showing the window must be pumped through before forget, or they would
        // turn up in the lists the tests compare.
        windows.pump();
        windows.forget();
        plat_headless_reset();
    }
    // Members are built in the order they are declared: windows has to stand before window, whose
    // initialiser calls it, and both are ready when the constructor's body runs.
    TestWindows windows;
    PLAT_HWND window = windows.create();
};

TEST_F(DefProcTest, SystemCommands) {
    struct Case {
        const char* name;
        // The window field stays null because the loop makes the target later and sends only the
        // other three fields.
        std::vector<SeenMessage> sends;  // WPARAM of WM_SYSCOMMAND
        std::vector<std::string> native;
        bool destroyed;
    };
    // The low four bits of a WM_SYSCOMMAND WPARAM belong to the system, so SC_MINIMIZE with 2
    // added still has to minimise. Commands that change nothing, such as a second minimise or the
    // restore of a normal window, must leave no native record.
    const std::vector<Case> cases = {
        {"minimise, low bits ignored", {{nullptr, WM_SYSCOMMAND, SC_MINIMIZE | 2, 0}}, {"window minimise"}, false},
        {"minimise twice acts once",
         {{nullptr, WM_SYSCOMMAND, SC_MINIMIZE, 0}, {nullptr, WM_SYSCOMMAND, SC_MINIMIZE, 0}},
         {"window minimise"},
         false},
        {"maximise then restore",
         {{nullptr, WM_SYSCOMMAND, SC_MAXIMIZE, 0}, {nullptr, WM_SYSCOMMAND, SC_RESTORE, 0}},
         {"window maximise", "window restore"},
         false},
        {"restore of a normal window", {{nullptr, WM_SYSCOMMAND, SC_RESTORE, 0}}, {}, false},
        {"screen saver does nothing", {{nullptr, WM_SYSCOMMAND, SC_SCREENSAVE, 0}}, {}, false},
        {"close", {{nullptr, WM_SYSCOMMAND, SC_CLOSE, 0}}, {"window hide", "window destroy"}, true},
        {"WM_CLOSE", {{nullptr, WM_CLOSE, 0, 0}}, {"window hide", "window destroy"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases destroy their window, so each case makes its own. The reset comes after the
        // show, which would otherwise add its own line to the native records.
        TestWindows fresh;
        PLAT_HWND w = fresh.create();
        plat_show_window(w, SW_SHOW);
        plat_headless_reset();
        for (const SeenMessage& m : c.sends) plat_send_message(w, m.message, m.wparam, m.lparam);
        EXPECT_EQ(plat_headless_record_lines(kWindowRecord), c.native);
        EXPECT_EQ(plat_is_window(w), c.destroyed ? 0 : 1);
    }
}

TEST_F(DefProcTest, CloseCommandSendsCloseThenDestroy) {
    plat_send_message(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The three messages are nested sends, each made while the one before is handled, so they are
    // all seen without a pump.
    const std::vector<uint32_t> want = {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY};
    EXPECT_EQ(windows.seen_ids(), want);
}

TEST_F(DefProcTest, AltF4IsTheCloseCommand) {
    // F4 alone is an ordinary key; with Alt held it closes.
    plat_headless_script_events({{device_key(VK_F4, 0x3E, true), device_key(VK_F4, 0x3E, false)}});
    windows.pump();
    ASSERT_EQ(plat_is_window(window), 1);
    plat_headless_script_events({{device_key(VK_LMENU, 0x38, true), device_key(VK_F4, 0x3E, true)}});
    windows.pump();
    EXPECT_EQ(plat_is_window(window), 0);
    bool close_command = false;
    // The key messages are in the log too, so the command is searched for instead of comparing the
    // whole list.
    for (const SeenMessage& m : windows.seen()) close_command |= m.message == WM_SYSCOMMAND && m.wparam == SC_CLOSE;
    EXPECT_TRUE(close_command);
}

TEST_F(DefProcTest, SetCursorShowsTheArrowOutsideTheClientOnly) {
    plat_set_cursor(0);
    struct Case {
        uint16_t hit;
        LRESULT result;
        int shown;
    };
    // The program's cursor is none here, so a client hit hides the pointer and answers 0, while a
    // hit on the menu or caption shows the arrow and answers 1.
    const std::vector<Case> cases = {{HTMENU, 1, 1}, {HTCLIENT, 0, 0}, {HTCAPTION, 1, 1}, {HTCLIENT, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(plat_def_window_proc(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                                       plat_makelparam(c.hit, static_cast<uint16_t>(WM_MOUSEMOVE))),
                  c.result);
        EXPECT_EQ(plat_headless_cursor_shown(), c.shown) << c.hit;
    }
    // The first hide comes from plat_set_cursor(0) before the loop; the four hits then add show,
    // hide, show, hide.
    EXPECT_EQ(plat_headless_record_lines(kCursorRecord),
              (std::vector<std::string>{"cursor hide", "cursor show", "cursor hide", "cursor show", "cursor hide"}));
    // With the program's arrow, the client keeps it.
    plat_set_cursor(plat_load_cursor(nullptr, reinterpret_cast<const char*>(uintptr_t{IDC_ARROW})));
    plat_def_window_proc(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), plat_makelparam(HTCLIENT, 0));
    EXPECT_EQ(plat_headless_cursor_shown(), 1);
}

TEST_F(DefProcTest, EraseFillsTheClientWithTheClassBrush) {
    PLAT_WINDOW_PIXELS pixels;
    ASSERT_EQ(plat_window_client_pixels(window, &pixels), 1);
    // Only the first client row is painted with a marker colour, so a black pixel there later
    // proves that the erase wrote it.
    for (int32_t i = 0; i < pixels.width; ++i) pixels.pixels[i] = 0x123456;
    EXPECT_EQ(plat_def_window_proc(window, WM_ERASEBKGND, 0, 0), 1);
    int32_t width, height;
    std::vector<uint32_t> frame;
    ASSERT_TRUE(plat_headless_window_pixels(window, &width, &height, &frame));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 220);
    const int32_t bar = test_bar_height(window);
    // The frame covers the whole window with the bar on top, so bar * 320 is the first client
    // pixel: with a bar of 20 rows, index 6400. The mask drops the top byte, which is no part of
    // the colour.
    EXPECT_EQ(frame[static_cast<size_t>(bar) * 320] & 0xFFFFFF, 0u);
    EXPECT_EQ(frame.back() & 0xFFFFFF, 0u);
}

TEST_F(DefProcTest, AnythingElseAnswersZero) {
    for (uint32_t message : {WM_USER, WM_ACTIVATE, WM_SIZE, WM_COMMAND, WM_KEYDOWN, WM_LBUTTONDOWN})
        EXPECT_EQ(plat_def_window_proc(window, message, 0, 0), 0) << message;
    EXPECT_EQ(plat_is_window(window), 1);
}

}  // namespace
