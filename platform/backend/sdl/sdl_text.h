// The game's texts are Windows-1252 bytes; SDL takes UTF-8. The conversion
// happens here, at the boundary, and nowhere else.
#pragma once

#include <string>

// The UTF-8 form of a Windows-1252 text (NULL: empty). The five bytes that
// Windows-1252 leaves undefined become U+FFFD, so they show as unknown
// rather than as invisible control characters.
std::string plat_sdl_utf8(const char* text);
