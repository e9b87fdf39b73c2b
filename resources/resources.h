// The game's resource set: its string table, the window menu in each
// language, the About box and the icon. The program installs it at start.
#pragma once

#include <cstdint>

#include "platform/win/resources.h"

// String 101 names the archive that holds the game's data files.
constexpr uint32_t ZORBLIN_STRING_RESOURCE_FILE = 101;

// The window menu, the icon and the About box.
inline constexpr const char* ZORBLIN_MENU_NAME = "ZORBLIN";
inline constexpr const char* ZORBLIN_ICON_NAME = "ZORBLIN";
inline constexpr const char* ZORBLIN_ABOUT_BOX_NAME = "AboutBox";

// Items of the About box: seven text lines, the icon, the Ok button.
constexpr int ZORBLIN_ABOUT_TEXT_FIRST = 101;
constexpr int ZORBLIN_ABOUT_TEXT_LAST = 107;
constexpr int ZORBLIN_ABOUT_ICON = 108;
constexpr int ZORBLIN_ABOUT_OK = 1;

// The icon: a paddle sending a ball up at a wall of bricks, drawn at any
// size into width x height pixels of 0xAARRGGBB (transparent around it).
void zorblin_draw_icon(uint32_t* pixels, int width, int height);

extern const PLAT_RESOURCES zorblin_resources;
