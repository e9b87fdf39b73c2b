/*
 * Feeds made-up SDL events through the translation and checks the messages that reach a real test
 * window. An SDL event becomes a device event, the device event becomes a queued message, and
 * pumping delivers it to the window, which records it. The key rows compare the lParam bit by bit,
 * so they also cover the key state kept between events. The quit test needs no window and calls
 * the translation alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/backend/sdl/sdl_events.h"
#include "support/win_windows.h"

namespace {

// scancode is the place on the keyboard and keycode what the layout puts there. They are separate
// so that a test can make them disagree, as in the row with A on the Q place.
SDL_Event key(SDL_Scancode scancode, SDL_Keycode keycode, bool down, uint16_t modifiers = KMOD_NONE,
              bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = keycode;
    e.key.keysym.mod = modifiers;
    return e;
}

SDL_Event button(uint8_t which, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// SDL's events through the shared translation, as the SDL backend's pump
// hands them over: the key messages and their lParam as Windows builds them.
class SdlEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = windows.create();
        ASSERT_NE(window, nullptr);
        plat_show_window(window, SW_SHOWNORMAL);
        windows.pump();
        // The default handling would open the menus on F10 and Alt.
        windows.answer = [](const SeenMessage& m) -> std::optional<LRESULT> {
            // The range also covers the character messages between the two ends. Returning 0 marks
            // a message as handled, while nullopt leaves the rest to the default handling.
            if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP) return 0;
            return std::nullopt;
        };
        // Creating and showing the window has already sent messages; dropping them leaves only
        // those caused by the events of a test.
        windows.forget();
    }

    // Sends the events in order, delivers what they queued and returns only key and button
    // messages. Mouse moves lie below the button range and middle button messages above it, so
    // neither shows up in the result.
    std::vector<SeenMessage> feed(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) {
            PLAT_DEVICE_EVENT device{};
            if (plat_sdl_input_event(e, window, &device)) plat_device_event(&device);
        }
        windows.pump();
        std::vector<SeenMessage> keys;
        for (const SeenMessage& m : windows.seen())
            if ((m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP) ||
                (m.message >= WM_LBUTTONDOWN && m.message <= WM_RBUTTONUP))
                keys.push_back(m);
        // Clears the record so that the next call returns only its own messages.
        windows.forget();
        return keys;
    }

    TestWindows windows;
    PLAT_HWND window = nullptr;
};

// The cast through int32_t extends the sign where LPARAM has 64 bits, so a key-up such as
// 0xC0440001 compares as the negative number the window receives.
LPARAM lp(uint32_t bits) {
    return static_cast<LPARAM>(static_cast<int32_t>(bits));
}

TEST_F(SdlEventsTest, KeyMessagesCarryWindowsLParam) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::pair<uint32_t, std::pair<WPARAM, uint32_t>>> messages;
    };
    // The low word is the repeat count and the next byte the scan code; above them are the bits
    // for an extended key, Alt held, key already down and release. For F4 released under Alt,
    // 0xE03E0001 is release, already down and Alt (E0), scan code 3E, count 1. Alt's own release
    // is 0xC0380001, without the Alt bit, since Alt is no longer held.
    const Case cases[] = {
        {"F10 is a system key without Alt",
         {key(SDL_SCANCODE_F10, SDLK_F10, true), key(SDL_SCANCODE_F10, SDLK_F10, false)},
         {{WM_SYSKEYDOWN, {VK_F10, 0x00440001}}, {WM_SYSKEYUP, {VK_F10, 0xC0440001}}}},
        {"Alt+F4",
         {key(SDL_SCANCODE_LALT, SDLK_LALT, true), key(SDL_SCANCODE_F4, SDLK_F4, true, KMOD_LALT),
          key(SDL_SCANCODE_F4, SDLK_F4, false, KMOD_LALT), key(SDL_SCANCODE_LALT, SDLK_LALT, false)},
         {{WM_SYSKEYDOWN, {VK_MENU, 0x20380001}},
          {WM_SYSKEYDOWN, {VK_F4, 0x203E0001}},
          {WM_SYSKEYUP, {VK_F4, 0xE03E0001}},
          {WM_SYSKEYUP, {VK_MENU, 0xC0380001}}}},
        {"an arrow held down repeats its key-down",
         {key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, true), key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, 0, true),
          key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, false)},
         {{WM_KEYDOWN, {VK_RIGHT, 0x014D0001}},
          {WM_KEYDOWN, {VK_RIGHT, 0x414D0001}},
          {WM_KEYUP, {VK_RIGHT, 0xC14D0001}}}},
        {"right Control is Control, extended",
         {key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, true), key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, false)},
         {{WM_KEYDOWN, {VK_CONTROL, 0x011D0001}}, {WM_KEYUP, {VK_CONTROL, 0xC11D0001}}}},
        {"the layout's A on the Q place",
         {key(SDL_SCANCODE_Q, SDLK_a, true), key(SDL_SCANCODE_Q, SDLK_a, false)},
         {{WM_KEYDOWN, {'A', 0x00100001}}, {WM_KEYUP, {'A', 0xC0100001}}}},
        {"Return and keypad Enter differ by the extended bit",
         {key(SDL_SCANCODE_RETURN, SDLK_RETURN, true), key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true)},
         {{WM_KEYDOWN, {VK_RETURN, 0x001C0001}}, {WM_KEYDOWN, {VK_RETURN, 0x411C0001}}}},
        {"a key with no PC scan code makes nothing",
         {key(SDL_SCANCODE_KP_A, SDLK_KP_A, true), key(SDL_SCANCODE_KP_A, SDLK_KP_A, false)},
         {}},
    };
    // The rows share one window and one key state, so a key left down carries over to later rows.
    // The Return row shows it: keypad Enter is VK_RETURN as well, so it arrives as already down,
    // 0x411C0001.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SeenMessage> seen = feed(c.events);
        // Has to stop the test on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(seen.size(), c.messages.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].message, c.messages[i].first) << i;
            EXPECT_EQ(seen[i].wparam, c.messages[i].second.first) << i;
            EXPECT_EQ(seen[i].lparam, lp(c.messages[i].second.second)) << std::hex << seen[i].lparam;
        }
    }
}

TEST_F(SdlEventsTest, ButtonsAreLeftRightMiddleInTheWindowsPixels) {
    // The events count y from above the menu bar, the messages from below it, so bar + 5 arrives
    // as 5.
    const int bar = test_bar_height(window);
    const std::vector<SeenMessage> seen =
        feed({button(SDL_BUTTON_LEFT, true, 10, bar + 5), button(SDL_BUTTON_LEFT, false, 10, bar + 5),
              button(SDL_BUTTON_RIGHT, true, 30, bar + 7), button(SDL_BUTTON_X1, true, 1, bar + 1)});
    // Four events give three messages, because the press of the extra button X1 makes none.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(seen[0].lparam, plat_makelparam(10, 5));
    EXPECT_EQ(seen[1].message, WM_LBUTTONUP);
    EXPECT_EQ(seen[2].message, WM_RBUTTONDOWN);
    EXPECT_EQ(seen[2].lparam, plat_makelparam(30, 7));
}

TEST(SdlEventsQuitTest, TheSessionsQuitIsATerminationForNoWindowInParticular) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    PLAT_DEVICE_EVENT e{};
    // Starts as a non-null value, so the check for null below shows that the translation clears
    // the field and does not just leave it. The window passed in is not used for it either.
    e.window = reinterpret_cast<PLAT_HWND>(1);
    ASSERT_EQ(plat_sdl_input_event(quit, reinterpret_cast<PLAT_HWND>(8), &e), 1);
    EXPECT_EQ(e.kind, PLAT_DEVICE_TERMINATE);
    EXPECT_EQ(e.window, nullptr);
    SDL_Event other{};
    other.type = SDL_JOYAXISMOTION;
    // 0 tells the caller that the event makes no device event, so there is nothing to pass on.
    EXPECT_EQ(plat_sdl_input_event(other, nullptr, &e), 0);
}

}  // namespace
