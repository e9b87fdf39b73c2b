// What the menu table shares with the menu bar: the items of a live menu and
// the record the table keeps for each announced window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/window.h"

namespace plat_menu {

struct Item {
    uint32_t flags;  // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP, MF_SEPARATOR
    uint32_t id;
    PLAT_HMENU submenu;  // MF_POPUP only
    std::string text;
};

// Deepest chain of drop-downs menu mode follows.
constexpr int kMaxLevels = 8;

// Menu mode of one window. The open drop-downs are found again from the
// highlighted title and items at every use, never kept as handles, so a menu
// edited or destroyed while open cannot leave the mode pointing at it.
struct Mode {
    int active;
    PLAT_HMENU bar;             // the window's menu when the mode began
    int title;                  // highlighted bar title, -1: none
    int depth;                  // open drop-downs
    int highlight[kMaxLevels];  // highlighted item of each open level, -1: none
};

struct Window {
    PLAT_HWND window;
    PLAT_HMENU menu;
    Mode mode;
    int width, height;   // of the last draw; 0: not drawn yet
    int armed_key;       // VK_MENU or VK_F10 pressed alone so far, else 0
    uint32_t mode_changes;
};

// NULL for a window not announced (or destroyed).
Window* find_window(PLAT_HWND window);
// NULL for a handle that is not a live menu.
const std::vector<Item>* items(PLAT_HMENU menu);
// Counts every change to any menu or to a window's menu.
uint32_t edits();

}  // namespace plat_menu
