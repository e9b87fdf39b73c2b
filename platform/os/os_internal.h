// What the halves of the operating-system layer share; nothing outside
// platform/ includes it.
#pragma once

#include <string>

// Paths fold case in ASCII only: the game's names are ASCII, and bytes of
// 0x80 and above mean different letters in different code pages.
inline char plat_ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// 1 when a read-only mark covers this resolved path (relative paths are
// taken from the current directory).
bool plat_is_read_only(const std::string& resolved);

// The debug-output rule of a backend without a sink of its own: the line goes
// to stderr when the environment sets ZORBLIN_DEBUG (not empty), else nowhere.
void plat_debug_to_stderr(const char* text);
