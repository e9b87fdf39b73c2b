// Menus: data in a handle table with generations, so that every call on a
// destroyed menu (or on a submenu of one) fails instead of touching freed
// memory, even after its slot has been reused. The menu bar of a window is
// drawn by shared code and opened by the mouse, a lone Alt or F10; menu
// mode is not modal: the main loop keeps pumping while a menu is open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/window.h"

// Menu item flags.
constexpr uint32_t MF_BYCOMMAND = 0x0000;
constexpr uint32_t MF_BYPOSITION = 0x0400;
constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_ENABLED = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_UNCHECKED = 0x0000;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_END = 0x0080;  // templates: the last item of a level
constexpr uint32_t MF_SEPARATOR = 0x0800;

// The resource language of a menu: number * 1024 + number.
constexpr uint16_t PLAT_LANG_ENGLISH = 0x401;
constexpr uint16_t PLAT_LANG_FRENCH = 0x802;
constexpr uint16_t PLAT_LANG_SPANISH = 0xC03;

PLAT_HMENU plat_create_menu();
PLAT_HMENU plat_create_popup_menu();
// Loads a menu of the resource set in the given language (0: the first
// language the set holds for that name).
PLAT_HMENU plat_load_menu(PLAT_HINSTANCE instance, const char* name, uint16_t language);
int plat_destroy_menu(PLAT_HMENU menu);  // recursive: its submenus go too
int plat_is_menu(PLAT_HMENU menu);

// The menu of each window is kept here, beside the menus. The window module
// calls these two from plat_create_window and plat_destroy_window.
// A new window takes the menu given to plat_create_window, else its class
// menu, loaded by name from the resource set (NULL: none). Returns 0, and
// records the window without a menu, when the given menu cannot be attached
// (not a menu, or already a window's menu or a submenu) or a named class
// menu cannot be loaded.
int plat_menu_window_created(PLAT_HWND window, PLAT_HINSTANCE instance, const char* class_menu_name,
                             PLAT_HMENU menu);
// Forgets a window that is being destroyed, and destroys its menu, as
// Windows does; menu mode ends without a message.
void plat_menu_window_destroyed(PLAT_HWND window);

// Both fail for a window the window module has not announced.
PLAT_HMENU plat_get_menu(PLAT_HWND window);
int plat_set_menu(PLAT_HWND window, PLAT_HMENU menu);  // FALSE keeps the current menu
int plat_draw_menu_bar(PLAT_HWND window);

PLAT_HMENU plat_get_sub_menu(PLAT_HMENU menu, int position);
int plat_get_menu_item_count(PLAT_HMENU menu);
uint32_t plat_get_menu_item_id(PLAT_HMENU menu, int position);  // 0xFFFFFFFF for a popup or none
// By command, these search the submenus too. -1 on failure, else the
// previous state (check and enable) or the current state (query).
int plat_check_menu_item(PLAT_HMENU menu, uint32_t item, uint32_t flags);
int plat_enable_menu_item(PLAT_HMENU menu, uint32_t item, uint32_t flags);
int plat_get_menu_state(PLAT_HMENU menu, uint32_t item, uint32_t flags);
int plat_get_menu_string(PLAT_HMENU menu, uint32_t item, char* buffer, int size, uint32_t flags);

// With MF_POPUP, id is the submenu's handle.
int plat_append_menu(PLAT_HMENU menu, uint32_t flags, uintptr_t id, const char* text);
int plat_insert_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text);
int plat_modify_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text);
int plat_remove_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags);  // a submenu stays alive
int plat_delete_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags);  // a submenu is destroyed

// For tests and diagnostics: the menu as text, one item a line, indented by
// depth: "&Game" popups, "40004 &Back to Game [checked] [grayed]", "-" for
// a separator.
std::string plat_menu_dump(PLAT_HMENU menu);
