/*
 * Converts a Windows-1252 string to UTF-8 byte by byte. A byte gives its code point, through a
 * table for 0x80 to 0x9F and unchanged elsewhere, and append writes that as one to three bytes.
 */
#include "platform/backend/sdl/sdl_text.h"

#include <cstdint>

namespace {

constexpr char16_t kUnknown = 0xFFFD;

// 0x80..0x9F; the rest of the upper half is Latin-1, code point = byte.
constexpr char16_t kHighControls[32] = {
    0x20AC, kUnknown, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kUnknown, 0x017D, kUnknown,
    kUnknown, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kUnknown, 0x017E, 0x0178,
};

// Three bytes are enough, as no code point passed in goes past 0xFFFF. The euro sign, 0x20AC,
// becomes E2 82 AC; é, byte 0xE9, becomes C3 A9.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string plat_sdl_utf8(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        // Where char is signed, 0xE9 would be negative and miss the comparisons below without this
        // cast.
        const auto byte = static_cast<uint8_t>(*p);
        if (byte >= 0x80 && byte < 0xA0)
            append(out, kHighControls[byte - 0x80]);
        else
            append(out, byte);
    }
    return out;
}
