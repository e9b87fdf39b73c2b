#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/win/menu.h"
#include "platform/win/menu_bar.h"
#include "platform/win/window.h"
#include "resources/resources.h"
#include "support/win_windows.h"

namespace {

// The game's English menu on a shown 320 x 200 window; each device event
// comes in a pump pass of its own, as a player's keys do.
class MenuMode : public ::testing::Test {
protected:
    void SetUp() override {
        plat_resources_install(&zorblin_resources);
        window = windows.create();
        ASSERT_TRUE(plat_set_menu(window, plat_load_menu(nullptr, ZORBLIN_MENU_NAME, PLAT_LANG_ENGLISH)));
        plat_show_window(window, SW_SHOW);
        windows.pump();
        windows.forget();
    }

    void events(const std::vector<PLAT_DEVICE_EVENT>& list) {
        std::vector<std::vector<PLAT_DEVICE_EVENT>> passes;
        for (const PLAT_DEVICE_EVENT& e : list) passes.push_back({e});
        plat_headless_script_events(passes);
        // An event the menu takes makes no message, so pump until every
        // pass has run, then let the posted messages through.
        const int last = plat_headless_pump_passes() + static_cast<int>(list.size());
        for (int guard = 0; plat_headless_pump_passes() < last && guard < 1000; guard++) windows.pump(1);
        windows.pump();
    }
    static PLAT_DEVICE_EVENT down(int vk) { return device_key(vk, 0x10, true); }
    static PLAT_DEVICE_EVENT up(int vk) { return device_key(vk, 0x10, false); }
    void tap(std::initializer_list<int> keys) {
        std::vector<PLAT_DEVICE_EVENT> list;
        for (int vk : keys) {
            list.push_back(down(vk));
            list.push_back(up(vk));
        }
        events(list);
    }
    void click(const PLAT_RECT& r) {
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        events({device_button(x, y, true), device_button(x, y, false)});
    }
    PLAT_RECT title(int position) {
        PLAT_RECT r{};
        EXPECT_TRUE(plat_menu_bar_title_rect(window, position, &r));
        return r;
    }
    PLAT_RECT item(int level, int position) {
        PLAT_RECT r{};
        EXPECT_TRUE(plat_menu_bar_item_rect(window, level, position, &r));
        return r;
    }

    // What menu mode told the window: its loop messages and commands, and
    // any key message that got past the open menu.
    std::vector<SeenMessage> menu_messages() {
        std::vector<SeenMessage> out;
        for (const SeenMessage& m : windows.seen())
            if (m.message == WM_ENTERMENULOOP || m.message == WM_EXITMENULOOP || m.message == WM_COMMAND)
                out.push_back(m);
        return out;
    }
    int key_downs_seen(int vk) {
        return static_cast<int>(std::count_if(windows.seen().begin(), windows.seen().end(), [&](const SeenMessage& m) {
            return (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && static_cast<int>(m.wparam) == vk;
        }));
    }

    TestWindows windows{false};
    PLAT_HWND window = nullptr;
    const SeenMessage kEnter{nullptr, WM_ENTERMENULOOP, 0, 0};
    SeenMessage enter() const { return {window, WM_ENTERMENULOOP, 0, 0}; }
    SeenMessage exit() const { return {window, WM_EXITMENULOOP, 0, 0}; }
    SeenMessage command(uint16_t id) const { return {window, WM_COMMAND, id, 0}; }
};

TEST_F(MenuMode, F10ThenLettersChoose) {
    tap({VK_F10});
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter()}));
    EXPECT_TRUE(plat_menu_bar_is_open(window));
    EXPECT_EQ(plat_menu_bar_highlighted_title(window), 0);
    EXPECT_EQ(plat_menu_bar_open_levels(window), 0);

    tap({'G'});
    EXPECT_EQ(plat_menu_bar_open_levels(window), 1);
    tap({'X'});
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit(), command(40005)}));
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    // The letters went to the menu, not to the program.
    EXPECT_EQ(key_downs_seen('G') + key_downs_seen('X'), 0);
}

TEST_F(MenuMode, EscapeClosesTheDropDownThenLeavesWithoutACommand) {
    tap({VK_F10, VK_RETURN});
    EXPECT_EQ(plat_menu_bar_open_levels(window), 1);
    EXPECT_EQ(plat_menu_bar_highlighted_item(window, 0), 0);
    tap({VK_ESCAPE});
    EXPECT_TRUE(plat_menu_bar_is_open(window));
    EXPECT_EQ(plat_menu_bar_open_levels(window), 0);
    tap({VK_ESCAPE});
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit()}));
    // Nothing wakes the program up: that waits for the player's click.
    for (const SeenMessage& m : windows.seen()) EXPECT_NE(m.message, WM_LBUTTONDOWN);
    EXPECT_EQ(key_downs_seen(VK_ESCAPE) + key_downs_seen(VK_RETURN), 0);
}

TEST_F(MenuMode, GreyedItemsCannotBeChosen) {
    ASSERT_EQ(plat_enable_menu_item(plat_get_menu(window), 40004, MF_GRAYED), 0);
    tap({VK_F10, 'G', 'B'});
    EXPECT_TRUE(plat_menu_bar_is_open(window));
    EXPECT_EQ(plat_menu_bar_highlighted_item(window, 0), 1);
    tap({VK_RETURN});
    click(item(0, 1));
    EXPECT_TRUE(plat_menu_bar_is_open(window));
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter()}));
    // Enabled again, the same click chooses it.
    plat_enable_menu_item(plat_get_menu(window), 40004, MF_ENABLED);
    click(item(0, 1));
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit(), command(40004)}));
}

TEST_F(MenuMode, ALoneAltEntersAndAltWithAnotherKeyDoesNot) {
    events({down(VK_LMENU), down(VK_RETURN), up(VK_RETURN), up(VK_LMENU)});
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    // Alt+F4 is the default procedure's before the menus see it.
    windows.answer = [](const SeenMessage& m) -> std::optional<LRESULT> {
        if (m.message == WM_SYSCOMMAND || m.message == WM_CLOSE) return 0;
        return std::nullopt;
    };
    events({down(VK_LMENU), down(VK_F4), up(VK_F4), up(VK_LMENU)});
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    windows.answer = nullptr;
    events({down(VK_LMENU), up(VK_LMENU)});
    EXPECT_TRUE(plat_menu_bar_is_open(window));
    // Alt again leaves, and its release does not come back in.
    events({down(VK_LMENU), up(VK_LMENU)});
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit()}));
}

TEST_F(MenuMode, AProcedureThatSwallowsTheKeyDownKeepsTheMenuShut) {
    windows.answer = [](const SeenMessage& m) -> std::optional<LRESULT> {
        if (m.message == WM_SYSKEYDOWN && (m.wparam == VK_MENU || m.wparam == VK_F10)) return 1;
        return std::nullopt;
    };
    tap({VK_F10});
    events({down(VK_LMENU), up(VK_LMENU)});
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    EXPECT_TRUE(menu_messages().empty());
}

TEST_F(MenuMode, AltAndATitleLetterOpenItsDropDown) {
    events({down(VK_LMENU), down('S'), up('S'), up(VK_LMENU)});
    EXPECT_TRUE(plat_menu_bar_is_open(window));
    EXPECT_EQ(plat_menu_bar_highlighted_title(window), 2);
    EXPECT_EQ(plat_menu_bar_open_levels(window), 1);
    tap({'M'});
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit(), command(51001)}));
}

TEST_F(MenuMode, ArrowsWalkTitlesItemsAndSubmenus) {
    tap({VK_F10, VK_LEFT});
    EXPECT_EQ(plat_menu_bar_highlighted_title(window), 3);
    tap({VK_RIGHT, VK_DOWN});
    EXPECT_EQ(plat_menu_bar_highlighted_title(window), 0);
    EXPECT_EQ(plat_menu_bar_highlighted_item(window, 0), 0);
    // Up from the top wraps to the last item, past the separator.
    tap({VK_UP});
    EXPECT_EQ(plat_menu_bar_highlighted_item(window, 0), 3);
    tap({VK_UP, VK_UP});
    EXPECT_EQ(plat_menu_bar_highlighted_item(window, 0), 0);
    tap({VK_RIGHT});
    EXPECT_EQ(plat_menu_bar_open_levels(window), 2);
    tap({VK_LEFT});
    EXPECT_EQ(plat_menu_bar_open_levels(window), 1);
    tap({VK_RIGHT, VK_RETURN});
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit(), command(59999)}));
}

TEST_F(MenuMode, TheMouseOpensChoosesAndLeaves) {
    click(title(1));
    EXPECT_TRUE(plat_menu_bar_is_open(window));
    EXPECT_EQ(plat_menu_bar_open_levels(window), 1);
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter()}));
    // Moving along the bar follows with the open drop-down.
    const PLAT_RECT sound = title(2);
    events({device_motion(sound.left + 2, 5)});
    EXPECT_EQ(plat_menu_bar_highlighted_title(window), 2);
    // Hovering a popup item opens its submenu; a click there chooses.
    const PLAT_RECT quality = item(0, 3);
    events({device_motion(quality.left + 4, quality.top + 4)});
    EXPECT_EQ(plat_menu_bar_open_levels(window), 2);
    click(item(1, 2));
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit(), command(51005)}));

    // A click outside the menus leaves; the click itself is the menu's.
    windows.forget();
    click(title(3));
    events({device_button(300, 150, true), device_button(300, 150, false)});
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit()}));
    for (const SeenMessage& m : windows.seen()) EXPECT_NE(m.message, WM_LBUTTONDOWN);
    // Once shut, a click in the client area is the program's again.
    events({device_button(300, 150, true)});
    EXPECT_EQ(windows.seen().back().message, WM_LBUTTONDOWN);
}

TEST_F(MenuMode, AMenuReplacedWhileOpenEndsTheMode) {
    tap({VK_F10, VK_RETURN});
    const PLAT_HMENU old = plat_get_menu(window);
    ASSERT_TRUE(plat_destroy_menu(old));
    ASSERT_TRUE(plat_set_menu(window, plat_load_menu(nullptr, ZORBLIN_MENU_NAME, PLAT_LANG_FRENCH)));
    tap({VK_DOWN});
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    EXPECT_EQ(menu_messages(), (std::vector<SeenMessage>{enter(), exit()}));
    // The new menu works as the old one did.
    tap({VK_F10, 'J', 'Q'});
    EXPECT_EQ(menu_messages().back(), command(40005));
}

TEST_F(MenuMode, ADestroyedWindowTakesItsMenuModeAlong) {
    tap({VK_F10, VK_RETURN});
    const PLAT_HMENU menu = plat_get_menu(window);
    ASSERT_TRUE(plat_destroy_window(window));
    EXPECT_FALSE(plat_menu_bar_is_open(window));
    EXPECT_FALSE(plat_is_menu(menu));
    EXPECT_EQ(plat_menu_bar_key(window, VK_ESCAPE, 1, 0), 0);
}

}  // namespace
