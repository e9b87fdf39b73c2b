// Where the window module calls into the menus (menu.h, menu_bar.h). The
// menu module lands its bar separately; until a definition is linked in,
// its call finds nothing and a window simply has no bar.
// The weak references go once the menus are on the main line.
#include "platform/win/menu.h"
#include "platform/win/menu_bar.h"
#include "platform/win/window_internal.h"

#pragma weak plat_menu_window_created
#pragma weak plat_menu_window_destroyed
#pragma weak plat_menu_bar_height
#pragma weak plat_menu_bar_draw
#pragma weak plat_menu_bar_key
#pragma weak plat_menu_bar_mouse
#pragma weak plat_menu_bar_def_key
#pragma weak plat_menu_bar_enter
#pragma weak plat_menu_bar_revision

void menus_window_created(PLAT_HWND window, PLAT_HINSTANCE instance, const char* class_menu, PLAT_HMENU menu) {
    if (plat_menu_window_created) plat_menu_window_created(window, instance, class_menu, menu);
}

void menus_window_destroyed(PLAT_HWND window) {
    if (plat_menu_window_destroyed) plat_menu_window_destroyed(window);
}

int menus_bar_height(PLAT_HWND window) {
    return plat_menu_bar_height ? plat_menu_bar_height(window) : 0;
}

void menus_draw(PLAT_HWND window, uint32_t* pixels, int width, int height, int stride) {
    if (plat_menu_bar_draw) plat_menu_bar_draw(window, pixels, width, height, stride);
}

int menus_key(PLAT_HWND window, int vk, int down, int alt) {
    return plat_menu_bar_key ? plat_menu_bar_key(window, vk, down, alt) : 0;
}

int menus_mouse(PLAT_HWND window, int x, int y, int event) {
    return plat_menu_bar_mouse ? plat_menu_bar_mouse(window, x, y, static_cast<PLAT_MENU_MOUSE>(event)) : 0;
}

int menus_def_key(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return plat_menu_bar_def_key ? plat_menu_bar_def_key(window, message, wparam, lparam) : 0;
}

int menus_enter(PLAT_HWND window) {
    return plat_menu_bar_enter ? plat_menu_bar_enter(window) : 0;
}

uint32_t menus_revision(PLAT_HWND window) {
    return plat_menu_bar_revision ? plat_menu_bar_revision(window) : 0;
}
