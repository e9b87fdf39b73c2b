// The menu bar of a window and its drop-downs, drawn by shared code into the
// window's pixels, and menu mode: a state machine fed by the window's device
// events, never a modal loop, so the main loop keeps pumping while a menu is
// open.
//
// How the window module drives it:
// - Geometry: a window with a menu has the bar as its only non-client part,
//   plat_menu_bar_height() rows at the top of its pixels; the client area
//   starts below it.
// - Events, at translation time, one device event at a time (so a key that
//   follows the menu's opening reaches the open menu): every key goes to
//   plat_menu_bar_key and every mouse event to plat_menu_bar_mouse first; a
//   consumed event makes no message. While menu mode is on, every key and
//   every mouse event is consumed. The key state kept for GetAsyncKeyState
//   follows the device, consumed or not.
// - DefWindowProc passes WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP
//   to plat_menu_bar_def_key: releasing a lone Alt or F10 enters menu mode
//   there, so a window procedure that swallows the key-down keeps the menu
//   shut. Alt+letter opens the drop-down of that "&" letter.
// - Drawing: after the client picture has been composed, plat_menu_bar_draw
//   paints the bar and any open drop-down over it. plat_menu_bar_revision
//   changes whenever what it would paint may have changed, so a backend can
//   present again while the game itself draws nothing (it is paused while a
//   menu is open).
//
// Menu mode sends WM_ENTERMENULOOP when it starts. A choice sends
// WM_EXITMENULOOP and then posts WM_COMMAND(id, 0); Escape (on the bare
// bar), a second F10 or Alt, or a click outside the menus sends only
// WM_EXITMENULOOP. Greyed and disabled items cannot be chosen.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

// The bar: a 16-row text cell with 2 rows above and below.
constexpr int PLAT_MENU_BAR_HEIGHT = 20;
// Rows of one drop-down item and of a separator.
constexpr int PLAT_MENU_ITEM_HEIGHT = 18;
constexpr int PLAT_MENU_SEPARATOR_HEIGHT = 8;
// Where an item's label starts, from the left of its rectangle (the check
// mark stands in the columns before it), and its first row.
constexpr int PLAT_MENU_TEXT_LEFT = 14;
constexpr int PLAT_MENU_TEXT_TOP = 1;
// Where a bar title's label starts, from the left of its rectangle.
constexpr int PLAT_MENU_TITLE_TEXT_LEFT = 8;
constexpr int PLAT_MENU_TITLE_TEXT_TOP = 2;

// Colours of the drawn menus (0xAARRGGBB).
constexpr uint32_t PLAT_MENU_COLOUR_FACE = 0xFFC0C0C0;
constexpr uint32_t PLAT_MENU_COLOUR_TEXT = 0xFF000000;
constexpr uint32_t PLAT_MENU_COLOUR_GRAYED = 0xFF808080;
constexpr uint32_t PLAT_MENU_COLOUR_HIGHLIGHT = 0xFF000080;
constexpr uint32_t PLAT_MENU_COLOUR_HIGHLIGHT_TEXT = 0xFFFFFFFF;
constexpr uint32_t PLAT_MENU_COLOUR_BORDER = 0xFF404040;

// Rows the bar takes at the top of the window: PLAT_MENU_BAR_HEIGHT when the
// window has a menu, else 0.
int plat_menu_bar_height(PLAT_HWND window);

// Paints the bar and the open drop-downs into the window's pixels: width x
// height pixels of 0xAARRGGBB, stride pixels from one row to the next, the
// bar at row 0. Clipped to the buffer; allocates nothing. Also records the
// size, which the mouse and the drop-down placement use until the next draw.
void plat_menu_bar_draw(PLAT_HWND window, uint32_t* pixels, int width, int height, int stride);

// A key from the device: vk is the virtual key, down 1 for a press (and its
// auto-repeats), 0 for a release, alt 1 while Alt is held. Returns 1 when
// the open menu took it.
int plat_menu_bar_key(PLAT_HWND window, int vk, int down, int alt);

enum PLAT_MENU_MOUSE {
    PLAT_MENU_MOUSE_MOVE,
    PLAT_MENU_MOUSE_PRESS,    // left button
    PLAT_MENU_MOUSE_RELEASE,  // left button
};
// A mouse event at (x, y) in window coordinates (the bar at row 0). Returns
// 1 when the menus took it: a press on the bar, or anything while menu mode
// is on.
int plat_menu_bar_mouse(PLAT_HWND window, int x, int y, PLAT_MENU_MOUSE event);

// DefWindowProc's part: returns 1 when the message entered menu mode.
int plat_menu_bar_def_key(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

// 1 while menu mode is on for the window.
int plat_menu_bar_is_open(PLAT_HWND window);
// Enters menu mode with the first bar title highlighted, as F10 does;
// returns 0 when the window has no menu or menu mode is already on.
int plat_menu_bar_enter(PLAT_HWND window);
// Leaves menu mode as Escape on the bare bar does.
void plat_menu_bar_leave(PLAT_HWND window);

// Changes whenever the painted bar or drop-downs may have changed.
uint32_t plat_menu_bar_revision(PLAT_HWND window);

// Layout queries, for hit-testing tests and diagnostics. The rectangles are
// in window coordinates, as the last draw placed them. A title's rectangle
// spans the bar's text cell; level 0 is the drop-down of the highlighted
// title, level 1 the submenu opened from it, and so on. Return 0 when there
// is no such title, open level or item.
int plat_menu_bar_title_rect(PLAT_HWND window, int position, PLAT_RECT* rect);
int plat_menu_bar_item_rect(PLAT_HWND window, int level, int position, PLAT_RECT* rect);
// The highlighted bar title (-1: none), the number of open drop-downs, and
// the highlighted item of an open level (-1: none).
int plat_menu_bar_highlighted_title(PLAT_HWND window);
int plat_menu_bar_open_levels(PLAT_HWND window);
int plat_menu_bar_highlighted_item(PLAT_HWND window, int level);
