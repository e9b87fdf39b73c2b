/*
 * Scripts device events into the headless backend and checks the messages, key state and window
 * state that come out of the pump. Most tests go through after, which clears the log, scripts its
 * events, pumps and returns what the window saw. Held keys, focus, rectangle and menu state carry
 * over from one call to the next within a test, so the order of the steps matters. Signals and the
 * pump hook are tested by driving the pump directly.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/backend/headless/headless.h"
#include "platform/win/menu_bar.h"
#include "platform/win/window.h"
#include "support/win_windows.h"

namespace {

class EventsTest : public ::testing::Test {
protected:
    EventsTest() {
        plat_show_window(window, SW_SHOW);
        // Showing the window makes messages of its own; they are drained and forgotten here
        // because the tests compare whole lists.
        windows.pump();
        windows.forget();
    }
    // The messages the device's events became, as the window got them.
    std::vector<SeenMessage> after(const std::vector<PLAT_DEVICE_EVENT>& events) {
        windows.forget();
        // The extra braces make the whole list one batch of the script.
        plat_headless_script_events({events});
        windows.pump();
        return windows.seen();
    }
    TestWindows windows;
    PLAT_HWND window = windows.create();
};

// The cast through int32_t extends the sign where LPARAM is wider than 32 bits: 0xC01E0001, a
// key-up with bit 31 set, becomes a negative value and not a large positive one.
LPARAM key_lparam(uint32_t bits) {
    return static_cast<LPARAM>(static_cast<int32_t>(bits));
}

TEST_F(EventsTest, KeyMessagesAreBuiltAsWindowsBuildsThem) {
    struct Case {
        const char* name;
        // After the key code, scan code and down flag, device_key takes two optional flags:
        // extended, which shows up as bit 24, and repeat, which shows up as bit 30 on a key-down.
        std::vector<PLAT_DEVICE_EVENT> events;
        // Left and right keys arrive under their common code, VK_LMENU as VK_MENU and VK_RCONTROL
        // as VK_CONTROL.
        std::vector<SeenMessage> want;
    };
    const PLAT_HWND w = window;
    // In the LPARAM the low word is the repeat count, bits 16 to 23 the scan code, bit 24
    // extended, bit 29 Alt held, bit 30 down before and bit 31 released. So 0xC14B0001 is one
    // release of the extended key 0x4B. The release of Alt itself has bit 29 clear, since Alt is
    // no longer held by then.
    const std::vector<Case> cases = {
        {"press and release",
         {device_key('A', 0x1E, true), device_key('A', 0x1E, false)},
         {{w, WM_KEYDOWN, 'A', key_lparam(0x001E0001)}, {w, WM_KEYUP, 'A', key_lparam(0xC01E0001)}}},
        {"auto-repeat repeats the key-down with the previous state",
         {device_key(VK_LEFT, 0x4B, true, true), device_key(VK_LEFT, 0x4B, true, true, true),
          device_key(VK_LEFT, 0x4B, false, true)},
         {{w, WM_KEYDOWN, VK_LEFT, key_lparam(0x014B0001)},
          {w, WM_KEYDOWN, VK_LEFT, key_lparam(0x414B0001)},
          {w, WM_KEYUP, VK_LEFT, key_lparam(0xC14B0001)}}},
        {"Alt and a key while it is held are system keys",
         {device_key(VK_LMENU, 0x38, true), device_key('X', 0x2D, true), device_key('X', 0x2D, false),
          device_key(VK_LMENU, 0x38, false)},
         {{w, WM_SYSKEYDOWN, VK_MENU, key_lparam(0x20380001)},
          {w, WM_SYSKEYDOWN, 'X', key_lparam(0x202D0001)},
          {w, WM_SYSKEYUP, 'X', key_lparam(0xE02D0001)},
          {w, WM_SYSKEYUP, VK_MENU, key_lparam(0xC0380001)}}},
        {"F10 is a system key without Alt",
         {device_key(VK_F10, 0x44, true), device_key(VK_F10, 0x44, false)},
         {{w, WM_SYSKEYDOWN, VK_F10, key_lparam(0x00440001)},
          {w, WM_SYSKEYUP, VK_F10, key_lparam(0xC0440001)},
          {w, WM_ENTERMENULOOP, 0, 0}}},
        {"Control with Alt gives ordinary keys",
         {device_key(VK_RCONTROL, 0x1D, true, true), device_key(VK_RMENU, 0x38, true, true),
          device_key('Q', 0x10, true)},
         {{w, WM_KEYDOWN, VK_CONTROL, key_lparam(0x011D0001)},
          {w, WM_KEYDOWN, VK_MENU, key_lparam(0x21380001)},
          {w, WM_KEYDOWN, 'Q', key_lparam(0x20100001)}}},
        {"a release never seen pressed makes nothing", {device_key(VK_LMENU, 0x38, false)}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(after(c.events), c.want) << c.name;
        // Menu mode would take the next case's keys; losing the focus
        // forgets the keys held.
        plat_menu_bar_leave(window);
        // The Control with Alt case ends with three keys down, and the case after it needs a state
        // with none held. The focus is then given back so that the next case starts with it.
        after({device_focus(false), device_focus(true)});
    }
}

TEST_F(EventsTest, AsyncKeyStateFollowsTheDeviceWithBothSides) {
    after({device_key(VK_LSHIFT, 0x2A, true), device_key(VK_RSHIFT, 0x36, true), device_key(VK_LCONTROL, 0x1D, true)});
    // Bit 0x8000 means that the key is down now. VK_SHIFT answers for either side, so it must stay
    // set until both shift keys are released.
    EXPECT_NE(plat_get_async_key_state(VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(plat_get_async_key_state(VK_LSHIFT) & 0x8000, 0);
    EXPECT_NE(plat_get_async_key_state(VK_CONTROL) & 0x8000, 0);
    EXPECT_EQ(plat_get_async_key_state('I'), 0);
    after({device_key(VK_LSHIFT, 0x2A, false)});
    EXPECT_NE(plat_get_async_key_state(VK_SHIFT) & 0x8000, 0) << "the right one is still down";
    after({device_key(VK_RSHIFT, 0x36, false)});
    EXPECT_EQ(plat_get_async_key_state(VK_SHIFT), 0);
    // Losing the focus forgets what was held; no key-up reaches the window.
    after({device_focus(false)});
    EXPECT_EQ(plat_get_async_key_state(VK_CONTROL), 0);
    EXPECT_EQ(plat_get_async_key_state(0), 0);
    // 0x1FF is past the 256 virtual-key codes and still has to answer zero.
    EXPECT_EQ(plat_get_async_key_state(0x1FF), 0);
}

TEST_F(EventsTest, WindowEventsBecomeMessages) {
    const PLAT_HWND w = window;
    // Mouse events count rows from the top of the window, bar included, while messages count from
    // the client's corner: a press at bar + 40 arrives as row 40.
    const uint16_t bar = static_cast<uint16_t>(test_bar_height(window));
    struct Case {
        const char* name;
        std::vector<PLAT_DEVICE_EVENT> events;
        std::vector<SeenMessage> want;
    };
    // The window already has the focus, so the first focus event makes nothing, nor does the
    // second loss in a row. The close button has to stay the last case, because it destroys the
    // window that all of them share.
    const std::vector<Case> cases = {
        {"focus on a change only",
         {device_focus(true), device_focus(false), device_focus(false), device_focus(true)},
         {{w, WM_ACTIVATE, WA_INACTIVE, 0},
          {w, WM_KILLFOCUS, 0, 0},
          {w, WM_ACTIVATE, WA_ACTIVE, 0},
          {w, WM_SETFOCUS, 0, 0}}},
        {"a left press in the client",
         {device_button(30, bar + 40, true), device_button(30, bar + 40, false)},
         {{w, WM_LBUTTONDOWN, MK_LBUTTON, plat_makelparam(30, 40)}, {w, WM_LBUTTONUP, 0, plat_makelparam(30, 40)}}},
        {"motion",
         {device_motion(5, bar + 5)},
         {{w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), plat_makelparam(HTCLIENT, WM_MOUSEMOVE)}}},
        {"close button",
         {device_close()},
         {{w, WM_SYSCOMMAND, SC_CLOSE, 0}, {w, WM_CLOSE, 0, 0}, {w, WM_DESTROY, 0, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(after(c.events), c.want) << c.name;
    }
}

TEST_F(EventsTest, WindowManagerStatesBecomeCommandsOnAChange) {
    // The records are cleared here so that the empty list at the end speaks for all the state
    // changes in between.
    plat_headless_reset();
    const PLAT_HWND w = window;
    // This bit in the WPARAM marks a change that the device has already made. The window's own
    // state still follows it, but no native call may be made in return.
    constexpr WPARAM done = PLAT_SC_DONE_BY_DEVICE;
    EXPECT_EQ(after({device_state(PLAT_NATIVE_MINIMISED), device_state(PLAT_NATIVE_MINIMISED)}),
              (std::vector<SeenMessage>{{w, WM_SYSCOMMAND, SC_MINIMIZE | done, 0}}));
    EXPECT_EQ(plat_is_iconic(window), 1);
    // Minimised, a lost focus says so in the high word.
    EXPECT_EQ(after({device_focus(false)}),
              (std::vector<SeenMessage>{{w, WM_ACTIVATE, plat_makewparam(WA_INACTIVE, 1), 0}, {w, WM_KILLFOCUS, 0, 0}}));
    // Going from minimised straight to maximised is one command, with no restore between.
    EXPECT_EQ(after({device_state(PLAT_NATIVE_MAXIMISED), device_state(PLAT_NATIVE_NORMAL)}),
              (std::vector<SeenMessage>{{w, WM_SYSCOMMAND, SC_MAXIMIZE | done, 0},
                                        {w, WM_SYSCOMMAND, SC_RESTORE | done, 0}}));
    // The device had done it already: nothing was asked of it again.
    EXPECT_EQ(plat_headless_record_lines(1u << PLAT_RECORD_WINDOW), std::vector<std::string>{});
}

TEST_F(EventsTest, AForeignMoveOrSizeIsASizeMoveLoop) {
    const PLAT_HWND w = window;
    const uint16_t bar = static_cast<uint16_t>(test_bar_height(window));
    // A report of the rectangle the window already has must make no messages.
    EXPECT_EQ(after({device_geometry(100, 50, 320, 220)}), std::vector<SeenMessage>{}) << "our own rectangle";
    // The event gives the outer corner and WM_MOVE the client's, so with a bar of 20 rows the y of
    // 60 arrives as 80.
    EXPECT_EQ(after({device_geometry(200, 60, 320, 220)}),
              (std::vector<SeenMessage>{{w, WM_ENTERSIZEMOVE, 0, 0},
                                        {w, WM_MOVE, 0, plat_makelparam(200, 60 + bar)},
                                        {w, WM_EXITSIZEMOVE, 0, 0}}));
    // The corner is unchanged, so there is a WM_SIZE and no WM_MOVE. The bar is taken off the
    // height: 320 becomes 300 with a bar of 20 rows.
    EXPECT_EQ(after({device_geometry(200, 60, 400, 320)}),
              (std::vector<SeenMessage>{{w, WM_ENTERSIZEMOVE, 0, 0},
                                        {w, WM_SIZE, SIZE_RESTORED, plat_makelparam(400, 320 - bar)},
                                        {w, WM_EXITSIZEMOVE, 0, 0}}));
    PLAT_WINDOW_PIXELS pixels;
    ASSERT_EQ(plat_window_client_pixels(window, &pixels), 1);
    EXPECT_EQ(pixels.width, 400);
    EXPECT_EQ(pixels.height, 320 - bar);
}

TEST_F(EventsTest, ThePressOnTheBarOpensTheMenusWhichThenTakeTheKeys) {
    // Without a bar the press at row 5 would land in the client and open nothing.
    ASSERT_GT(test_bar_height(window), 0);
    EXPECT_EQ(after({device_button(10, 5, true), device_button(10, 5, false)}),
              (std::vector<SeenMessage>{{window, WM_ENTERMENULOOP, 0, 0}}));
    EXPECT_EQ(plat_menu_bar_is_open(window), 1);
    // No key message while a menu is open, but the key state follows the device.
    EXPECT_EQ(after({device_key(VK_DOWN, 0x50, true, true)}), std::vector<SeenMessage>{});
    EXPECT_NE(plat_get_async_key_state(VK_DOWN) & 0x8000, 0);
    plat_menu_bar_leave(window);
    // The window gets this key-up though the menu kept the key-down from it, because the key state
    // had recorded the press. 0xC1500001 is a release of the extended key 0x50 that was down
    // before.
    EXPECT_EQ(after({device_key(VK_DOWN, 0x50, false, true)}),
              (std::vector<SeenMessage>{{window, WM_KEYUP, VK_DOWN, key_lparam(0xC1500001)}}));
}

TEST_F(EventsTest, ExposureAsksForAPaint) {
    after({device_expose()});
    const std::vector<uint32_t> ids = windows.seen_ids();
    EXPECT_EQ(ids, (std::vector<uint32_t>{WM_PAINT}));
}

TEST_F(EventsTest, TerminationSignalsCloseTheWindow) {
    for (int signal : {SIGTERM, SIGINT}) {
        // Each signal closes its window, so each needs a new one.
        TestWindows fresh;
        PLAT_HWND w = fresh.create();
        plat_show_window(w, SW_SHOW);
        fresh.pump();
        fresh.forget();
        // raise returns once the handler has run, and the window closes in the pump that follows.
        // Under the default action of either signal the test process would end here.
        ASSERT_EQ(raise(signal), 0);
        fresh.pump();
        EXPECT_EQ(plat_is_window(w), 0) << signal;
        ASSERT_FALSE(fresh.seen().empty());
        // A signal takes the same way as the close button, starting with the close command, so the
        // program can still act on it.
        EXPECT_EQ(fresh.seen().front(), (SeenMessage{w, WM_SYSCOMMAND, SC_CLOSE, 0}));
    }
}

TEST_F(EventsTest, APumpHookRunsEveryPass) {
    std::vector<int> passes;
    const int before = plat_headless_pump_passes();
    plat_headless_set_pump_hook([&](int pass) {
        passes.push_back(pass);
        // The first peek runs pass number before, in which the hook only notes the number. The
        // second runs before + 1, and the key put in during that pass must come out of the same
        // peek.
        if (pass == before + 1) {
            const PLAT_DEVICE_EVENT key = device_key(VK_RETURN, 0x1C, true);
            plat_device_event(&key);
        }
    });
    PLAT_MSG msg;
    plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD);
    EXPECT_EQ(plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD), 1);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(passes, (std::vector<int>{before, before + 1}));
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    plat_headless_set_pump_hook(nullptr);
}

}  // namespace
