/*
 * Checks a table of menus reached through handles: building a tree, changing its items by command
 * or by position, tying it to windows and loading it from templates. The tests act on one handle
 * and then compare return values or a text dump of the whole tree, which shows order, nesting and
 * state flags at once. Ownership runs downwards: destroying a menu destroys the popups hung in it,
 * and destroying a window takes its menu along. The installed resource set is shared state, so the
 * test that installs one takes it out again.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/menu.h"
#include "platform/win/resources.h"

namespace {

// Windows as the menu table knows them: announced handles, never touched.
PLAT_HWND fake_window(int n) {
    // Static storage gives each n an address that stays the same from call to call and differs
    // from the others. n must be 0 to 3.
    static char windows[4];
    return reinterpret_cast<PLAT_HWND>(&windows[n]);
}

// A small menu: "&File" { 1 "&Open", -, "&Recent" { 2 "One", 3 "Two" } },
// 4 "&Quit".
struct Sample {
    PLAT_HMENU bar, file, recent;
    // Each popup belongs to the menu it is appended to, so once the tree stands only bar is left
    // for the destructor to destroy.
    Sample() {
        bar = plat_create_menu();
        file = plat_create_popup_menu();
        recent = plat_create_popup_menu();
        plat_append_menu(recent, MF_STRING, 2, "One");
        plat_append_menu(recent, MF_STRING, 3, "Two");
        plat_append_menu(file, MF_STRING, 1, "&Open");
        plat_append_menu(file, MF_SEPARATOR, 0, nullptr);
        plat_append_menu(file, MF_POPUP, recent, "&Recent");
        plat_append_menu(bar, MF_POPUP, file, "&File");
        plat_append_menu(bar, MF_STRING, 4, "&Quit");
    }
    // Takes file and recent down too. If a test has already destroyed bar, the handle is dead and
    // the call just returns false.
    ~Sample() { plat_destroy_menu(bar); }
};

// Pins the dump format that other tests rely on: two spaces per level, the command before the
// text, no number for a popup and a lone dash for a separator.
TEST(MenuTable, SampleDumps) {
    Sample s;
    EXPECT_EQ(plat_menu_dump(s.bar),
              "&File\n"
              "  1 &Open\n"
              "  -\n"
              "  &Recent\n"
              "    2 One\n"
              "    3 Two\n"
              "4 &Quit\n");
}

// Every call on a destroyed menu fails, also once its slot serves again.
TEST(MenuTable, DestroyedHandlesStayDead) {
    Sample s;
    const PLAT_HMENU file = s.file, recent = s.recent;
    ASSERT_TRUE(plat_destroy_menu(s.bar));
    // Three new menus for the three destroyed ones, so that freed slots can be in use again. A
    // handle therefore has to differ from the dead one even when the slot is the same.
    PLAT_HMENU reused[3];
    for (PLAT_HMENU& m : reused) {
        m = plat_create_menu();
        // Command 2 is also what the dead handles are asked for below, so a call that reached a
        // reused slot would find an item there and change the dump.
        plat_append_menu(m, MF_STRING, 2, "Fresh");
    }
    char text[16];
    for (PLAT_HMENU dead : {s.bar, file, recent}) {
        SCOPED_TRACE(dead);
        for (PLAT_HMENU m : reused) EXPECT_NE(m, dead);
        EXPECT_FALSE(plat_is_menu(dead));
        // State and count calls fail with -1, because 0 is a real answer for them: unchecked,
        // enabled, or a menu with no items.
        EXPECT_EQ(plat_check_menu_item(dead, 2, MF_CHECKED), -1);
        EXPECT_EQ(plat_enable_menu_item(dead, 2, MF_GRAYED), -1);
        EXPECT_EQ(plat_get_menu_state(dead, 0, MF_BYPOSITION), -1);
        EXPECT_EQ(plat_get_menu_item_count(dead), -1);
        EXPECT_EQ(plat_get_menu_string(dead, 0, text, sizeof text, MF_BYPOSITION), 0);
        EXPECT_EQ(plat_get_sub_menu(dead, 0), 0u);
        EXPECT_FALSE(plat_append_menu(dead, MF_STRING, 9, "x"));
        EXPECT_FALSE(plat_modify_menu(dead, 0, MF_BYPOSITION, 9, "x"));
        EXPECT_FALSE(plat_delete_menu(dead, 0, MF_BYPOSITION));
        EXPECT_FALSE(plat_destroy_menu(dead));
        EXPECT_EQ(plat_menu_dump(dead), "");
    }
    // The new menus were not touched by any of it.
    for (PLAT_HMENU m : reused) {
        EXPECT_EQ(plat_menu_dump(m), "2 Fresh\n");
        plat_destroy_menu(m);
    }
}

TEST(MenuTable, CheckAndEnableSearchSubmenusAndReturnThePreviousState) {
    Sample s;
    // Item 3 sits two popups below the bar, so the search by command has to go down the tree. The
    // second call changes nothing and returns the state that the first one set.
    EXPECT_EQ(plat_check_menu_item(s.bar, 3, MF_BYCOMMAND | MF_CHECKED), static_cast<int>(MF_UNCHECKED));
    EXPECT_EQ(plat_check_menu_item(s.bar, 3, MF_BYCOMMAND | MF_CHECKED), static_cast<int>(MF_CHECKED));
    // Each call returns what the one before it left: enabled, grayed, then enabled again. The last
    // one leaves the item disabled, as the state query and the dump below show.
    EXPECT_EQ(plat_enable_menu_item(s.bar, 1, MF_BYCOMMAND | MF_GRAYED), static_cast<int>(MF_ENABLED));
    EXPECT_EQ(plat_enable_menu_item(s.bar, 1, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(plat_enable_menu_item(s.bar, 1, MF_BYCOMMAND | MF_DISABLED), static_cast<int>(MF_ENABLED));
    EXPECT_EQ(plat_get_menu_state(s.recent, 3, MF_BYCOMMAND), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(plat_get_menu_state(s.bar, 1, MF_BYCOMMAND), static_cast<int>(MF_DISABLED));
    // A popup reports its item count in the high byte.
    EXPECT_EQ(plat_get_menu_state(s.file, 2, MF_BYPOSITION), static_cast<int>((2 << 8) | MF_POPUP));
    // By position only the given level counts.
    EXPECT_EQ(plat_check_menu_item(s.bar, 1, MF_BYPOSITION | MF_CHECKED), 0);
    // The bar has two items, at positions 0 and 1, so position 2 is past the end although a
    // command 2 exists further down.
    EXPECT_EQ(plat_check_menu_item(s.bar, 2, MF_BYPOSITION | MF_CHECKED), -1);
    EXPECT_EQ(plat_check_menu_item(s.bar, 77, MF_BYCOMMAND | MF_CHECKED), -1);
    EXPECT_EQ(plat_menu_dump(s.bar),
              "&File\n"
              "  1 &Open [disabled]\n"
              "  -\n"
              "  &Recent\n"
              "    2 One\n"
              "    3 Two [checked]\n"
              "4 &Quit [checked]\n");
}

// The popup stands before "outer", so the search enters it first and stops at "inner". A search
// that finished one level before going down would check the wrong item.
TEST(MenuTable, ByCommandFindsTheFirstItemDepthFirst) {
    const PLAT_HMENU bar = plat_create_menu(), sub = plat_create_popup_menu();
    plat_append_menu(sub, MF_STRING, 7, "inner");
    plat_append_menu(bar, MF_POPUP, sub, "sub");
    plat_append_menu(bar, MF_STRING, 7, "outer");
    // MF_BYCOMMAND is zero, so a call without MF_BYPOSITION takes the number as a command.
    EXPECT_EQ(plat_check_menu_item(bar, 7, MF_CHECKED), 0);
    EXPECT_EQ(plat_menu_dump(bar), "sub\n  7 inner [checked]\n7 outer\n");
    plat_destroy_menu(bar);
}

TEST(MenuTable, InsertModifyRemoveDelete) {
    Sample s;
    // By command, the new item goes before the found one, in its menu.
    EXPECT_TRUE(plat_insert_menu(s.bar, 3, MF_BYCOMMAND | MF_STRING, 5, "Half"));
    EXPECT_TRUE(plat_insert_menu(s.bar, 0, MF_BYPOSITION | MF_STRING, 6, "First"));
    // As a position, 0xFFFFFFFF means the end of the menu.
    EXPECT_TRUE(plat_insert_menu(s.bar, 0xFFFFFFFF, MF_BYPOSITION | MF_STRING, 8, "Last"));
    // By command there is no such fallback: an unknown command refuses the insert, and the dump
    // below shows that nothing was added.
    EXPECT_FALSE(plat_insert_menu(s.bar, 99, MF_BYCOMMAND | MF_STRING, 9, "Nowhere"));
    // Modify replaces command, text and state together and keeps the place: item 4 becomes 40,
    // checked, still after the "&File" popup.
    EXPECT_TRUE(plat_modify_menu(s.bar, 4, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 40, "&Exit\tAlt+F4"));
    EXPECT_EQ(plat_menu_dump(s.bar),
              "6 First\n"
              "&File\n"
              "  1 &Open\n"
              "  -\n"
              "  &Recent\n"
              "    2 One\n"
              "    5 Half\n"
              "    3 Two\n"
              "40 &Exit\tAlt+F4 [checked]\n"
              "8 Last\n");

    // Removing keeps the submenu alive and free to go elsewhere; deleting
    // destroys it.
    EXPECT_TRUE(plat_remove_menu(s.file, 2, MF_BYPOSITION));
    EXPECT_TRUE(plat_is_menu(s.recent));
    EXPECT_EQ(plat_menu_dump(s.recent), "2 One\n5 Half\n3 Two\n");
    EXPECT_TRUE(plat_append_menu(s.bar, MF_POPUP, s.recent, "&Recent"));
    // The bar held First, File, Exit and Last at positions 0 to 3, so the popup just appended is
    // at 4.
    EXPECT_TRUE(plat_delete_menu(s.bar, 4, MF_BYPOSITION));
    EXPECT_FALSE(plat_is_menu(s.recent));
    EXPECT_EQ(plat_menu_dump(s.bar), "6 First\n&File\n  1 &Open\n  -\n40 &Exit\tAlt+F4 [checked]\n8 Last\n");
}

TEST(MenuTable, ModifyReplacingAPopupDestroysIt) {
    Sample s;
    const PLAT_HMENU fresh = plat_create_popup_menu();
    plat_append_menu(fresh, MF_STRING, 9, "Nine");
    // Position 2 of file holds recent. Putting another popup there drops recent, which has no
    // other owner and so is destroyed.
    EXPECT_TRUE(plat_modify_menu(s.file, 2, MF_BYPOSITION | MF_POPUP, fresh, "&Fresh"));
    EXPECT_FALSE(plat_is_menu(s.recent));
    // Keeping the same popup keeps it.
    EXPECT_TRUE(plat_modify_menu(s.file, 2, MF_BYPOSITION | MF_POPUP, fresh, "F&resh"));
    EXPECT_TRUE(plat_is_menu(fresh));
    EXPECT_EQ(plat_get_sub_menu(s.file, 2), fresh);
    // A plain item cannot hold a popup, so fresh is dropped and destroyed in its turn.
    EXPECT_TRUE(plat_modify_menu(s.file, 2, MF_BYPOSITION | MF_STRING, 10, "Plain"));
    EXPECT_FALSE(plat_is_menu(fresh));
    EXPECT_EQ(plat_menu_dump(s.file), "1 &Open\n-\n10 Plain\n");
}

// A popup belongs to one menu, and no menu may hold itself.
TEST(MenuTable, PopupsHaveOneOwnerAndNoCycles) {
    Sample s;
    const PLAT_HMENU other = plat_create_menu();
    // recent already hangs in file. With two owners, destroying one tree would leave a dead popup
    // in the other.
    EXPECT_FALSE(plat_append_menu(other, MF_POPUP, s.recent, "again"));
    EXPECT_FALSE(plat_append_menu(s.bar, MF_POPUP, s.bar, "self"));
    // bar holds file and file holds recent, so this would close a ring. bar has no owner, so the
    // refusal must come from the ring itself; a dump going down through it would never end.
    EXPECT_FALSE(plat_append_menu(s.recent, MF_POPUP, s.bar, "ancestor"));
    EXPECT_FALSE(plat_append_menu(other, MF_POPUP, 0xDEAD, "not a menu"));
    // A refused append leaves no item behind.
    EXPECT_EQ(plat_get_menu_item_count(other), 0);
    plat_destroy_menu(other);
}

TEST(MenuTable, StringsAndIds) {
    Sample s;
    // Room for four characters and the terminating zero, so "&File" is cut to "&Fil" and the call
    // returns the 4 characters copied.
    char buffer[5];
    EXPECT_EQ(plat_get_menu_string(s.bar, 0, buffer, sizeof buffer, MF_BYPOSITION), 4);
    EXPECT_STREQ(buffer, "&Fil");
    // Without a buffer the call returns the full length, 3 for "Two", so a caller can measure
    // first.
    EXPECT_EQ(plat_get_menu_string(s.bar, 3, nullptr, 0, MF_BYCOMMAND), 3);
    // A separator has no text, yet the buffer is still terminated, so the old "&Fil" does not
    // remain in it.
    EXPECT_EQ(plat_get_menu_string(s.file, 1, buffer, sizeof buffer, MF_BYPOSITION), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(plat_get_menu_item_count(s.file), 3);
    EXPECT_EQ(plat_get_menu_item_id(s.file, 0), 1u);
    // A popup has no command to report, and position 3 is past the end. Both give the same value,
    // so it does not tell the two apart.
    EXPECT_EQ(plat_get_menu_item_id(s.file, 2), 0xFFFFFFFFu);
    EXPECT_EQ(plat_get_menu_item_id(s.file, 3), 0xFFFFFFFFu);
    EXPECT_EQ(plat_get_sub_menu(s.file, 2), s.recent);
    EXPECT_EQ(plat_get_sub_menu(s.file, 0), 0u);
}

TEST(MenuTable, WindowMenus) {
    const PLAT_HWND window = fake_window(0), other = fake_window(1);
    Sample s;
    // A window has to be announced before it can carry a menu. Without a class menu it starts with
    // none.
    ASSERT_TRUE(plat_menu_window_created(window, nullptr, nullptr, 0));
    ASSERT_TRUE(plat_menu_window_created(other, nullptr, nullptr, 0));
    EXPECT_EQ(plat_get_menu(window), 0u);
    EXPECT_TRUE(plat_set_menu(window, s.bar));
    EXPECT_EQ(plat_get_menu(window), s.bar);
    EXPECT_TRUE(plat_draw_menu_bar(window));

    // Refusals keep the current menu: a destroyed menu, a submenu, another
    // window's menu, and a window nobody announced.
    const PLAT_HMENU dead = plat_create_menu();
    plat_destroy_menu(dead);
    // Created right after dead was destroyed, so it may use the same slot. Setting dead must still
    // fail and not attach this menu.
    const PLAT_HMENU reused = plat_create_menu();
    EXPECT_FALSE(plat_set_menu(window, dead));
    EXPECT_FALSE(plat_set_menu(window, s.file));
    EXPECT_FALSE(plat_set_menu(other, s.bar));
    // This menu is alive and free, so only the window can be the reason for the refusal.
    EXPECT_FALSE(plat_set_menu(fake_window(2), reused));
    EXPECT_FALSE(plat_draw_menu_bar(fake_window(2)));
    EXPECT_EQ(plat_get_menu(window), s.bar);

    // Taking a menu off leaves it alive.
    EXPECT_TRUE(plat_set_menu(window, 0));
    EXPECT_EQ(plat_get_menu(window), 0u);
    // Once it is off the first window, the bar may go to the one that was refused it above.
    EXPECT_TRUE(plat_set_menu(other, s.bar));

    // A destroyed window takes its menu along; a destroyed menu leaves its
    // window without one.
    EXPECT_TRUE(plat_set_menu(window, reused));
    plat_menu_window_destroyed(window);
    EXPECT_FALSE(plat_is_menu(reused));
    // Even taking a menu off fails now, because the window is no longer known.
    EXPECT_FALSE(plat_set_menu(window, 0));
    const PLAT_HMENU bar = s.bar;
    s.bar = plat_create_menu();  // the sample's destructor must not see it again
    EXPECT_TRUE(plat_destroy_menu(bar));
    EXPECT_EQ(plat_get_menu(other), 0u);
    plat_menu_window_destroyed(other);
}

// Menu templates of a test resource set.
const PLAT_MENU_TEMPLATE_ITEM kGood[] = {
    {MF_POPUP, 0, "&A"}, {MF_GRAYED, 1, "one"}, {0, 0, nullptr}, {MF_POPUP | MF_END, 0, "deeper"},
    {MF_END | MF_CHECKED, 2, "two"}, {MF_END, 3, "&B"},
};
// Neither entry carries MF_END, so the list runs out with both levels still open.
const PLAT_MENU_TEMPLATE_ITEM kNoEnd[] = {{MF_POPUP, 0, "&A"}, {0, 1, "one"}};
// MF_END closes the level the popup stands in, but the items of the popup itself never come.
const PLAT_MENU_TEMPLATE_ITEM kPopupLast[] = {{MF_POPUP | MF_END, 0, "&A"}};
// MF_END on "one" closes the top level, so "two" belongs to no level.
const PLAT_MENU_TEMPLATE_ITEM kTrailing[] = {{MF_END, 1, "one"}, {0, 2, "two"}};
// The number after the items is their count, so EMPTY has none although it points at kGood.
const PLAT_MENU_RESOURCE kMenus[] = {
    {"GOOD", 0x401, kGood, 6},        {"NOEND", 0x401, kNoEnd, 2},     {"POPUPLAST", 0x401, kPopupLast, 1},
    {"TRAILING", 0x401, kTrailing, 2}, {"EMPTY", 0x401, kGood, 0},
};
// The 5 is the number of entries in kMenus and has to change with it.
const PLAT_RESOURCES kSet = {nullptr, 0, kMenus, 5, nullptr, 0, nullptr, 0};

TEST(MenuTable, TemplatesLoadOrAreRefused) {
    plat_resources_install(&kSet);
    const PLAT_HMENU good = plat_load_menu(nullptr, "GOOD", PLAT_LANG_ENGLISH);
    // "&A" opens a level and the entry without text is the separator. "deeper" carries MF_END but
    // first opens a level of its own; when "two" ends that one, the level of "deeper" is finished
    // as well, so "&B" is back at the top.
    EXPECT_EQ(plat_menu_dump(good), "&A\n  1 one [grayed]\n  -\n  deeper\n    2 two [checked]\n3 &B\n");
    for (const char* bad : {"NOEND", "POPUPLAST", "TRAILING", "EMPTY", "MISSING"}) {
        SCOPED_TRACE(bad);
        // MISSING has no entry in the set; the other four have one whose items do not form a
        // complete tree.
        EXPECT_EQ(plat_load_menu(nullptr, bad, 0), 0u);
    }
    plat_destroy_menu(good);

    // A window's class menu comes from the set by name.
    const PLAT_HWND window = fake_window(3);
    // The lower-case name finds "GOOD", so names match without regard to case.
    EXPECT_TRUE(plat_menu_window_created(window, nullptr, "good", 0));
    EXPECT_EQ(plat_menu_dump(plat_get_menu(window)).substr(0, 3), "&A\n");
    plat_menu_window_destroyed(window);
    // A class menu that does not load makes the call fail, and the window has no menu.
    EXPECT_FALSE(plat_menu_window_created(window, nullptr, "NOEND", 0));
    EXPECT_EQ(plat_get_menu(window), 0u);
    plat_menu_window_destroyed(window);
    plat_resources_install(nullptr);
    EXPECT_EQ(plat_load_menu(nullptr, "GOOD", 0), 0u);
}

}  // namespace
