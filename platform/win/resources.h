// The program's resource set: string table, menus by language, dialog
// templates and icons. The game installs its own set at start (resources/);
// tests can install another.
#pragma once

#include <cstdint>

// A menu template as a flat list, depth first: an MF_POPUP item opens a
// level of the items that follow it, and the item with MF_END closes the
// level it is in. Popups carry no id.
struct PLAT_MENU_TEMPLATE_ITEM {
    uint32_t flags;
    uint32_t id;
    const char* text;  // Windows-1252 bytes; NULL for a separator
};

struct PLAT_MENU_RESOURCE {
    const char* name;
    uint16_t language;
    const PLAT_MENU_TEMPLATE_ITEM* items;
    int count;
};

struct PLAT_STRING_RESOURCE {
    uint32_t id;
    const char* text;
};

enum PLAT_DIALOG_ITEM_KIND {
    PLAT_DIALOG_STATIC_CENTRE,
    PLAT_DIALOG_ICON,
    PLAT_DIALOG_PUSH_BUTTON,
    PLAT_DIALOG_DEFAULT_BUTTON,
};

// Positions and sizes in dialog units.
struct PLAT_DIALOG_ITEM {
    PLAT_DIALOG_ITEM_KIND kind;
    int id;
    int16_t x, y, width, height;
    const char* text;  // the icon's resource name for PLAT_DIALOG_ICON
};

// Dialog styles (besides the window styles).
constexpr uint32_t DS_MODALFRAME = 0x00000080;

struct PLAT_DIALOG_RESOURCE {
    const char* name;
    const char* caption;
    uint32_t style;
    const char* font;
    int font_size;
    int16_t x, y, width, height;
    const PLAT_DIALOG_ITEM* items;
    int count;
};

// An icon drawn by code: the function fills width x height pixels of
// 0xAARRGGBB, rows top-down.
struct PLAT_ICON_RESOURCE {
    const char* name;
    int width;
    int height;
    void (*draw)(uint32_t* pixels, int width, int height);
};

struct PLAT_RESOURCES {
    const PLAT_STRING_RESOURCE* strings;
    int string_count;
    const PLAT_MENU_RESOURCE* menus;
    int menu_count;
    const PLAT_DIALOG_RESOURCE* dialogs;
    int dialog_count;
    const PLAT_ICON_RESOURCE* icons;
    int icon_count;
};

// Installs the resource set the loaders read (NULL: none).
void plat_resources_install(const PLAT_RESOURCES* resources);
const PLAT_RESOURCES* plat_resources();
