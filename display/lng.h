// The language table: the languages the language file offers, the current
// one, and whether the player may choose. The game loads it before the
// display starts and hands it over in its app setup; without a table the
// game runs in English.
#pragma once

#include <cstdint>

struct KQ_LNG_ENTRY {
    char* name;          // shown in the Language submenu
    char* abbreviation;  // appended to section names as "%s_%s"
    char* fullscreen;    // the full-screen item's text while windowed
    char* window;        // the same item's text while in full screen
    int32_t number;      // names the language in the INI file; selects its menu resource
    int32_t characters;  // from the file (default 1); the display does not use it
};

struct KQ_LNG_TABLE {
    int32_t count;   // language slots in the file
    int32_t current;
    int32_t multi;   // non-zero: the player may choose (menu and INI)
    KQ_LNG_ENTRY** entries;  // count slots; NULL for one not included or without a section
};
