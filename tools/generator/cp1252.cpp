/*
 * Turns a UTF-8 line into one byte per character in two steps: utf8_to_cp1252 rebuilds each code
 * point from its lead and continuation bytes, then to_cp1252 finds the byte for it. Either step
 * throws Refusal with the caller's prefix, so a bad line yields no partial result.
 */
#include "tools/generator/cp1252.h"

#include <cstdint>
#include <cstdio>

namespace gen {

namespace {

// The Windows-1252 bytes 0x80..0x9F; the bytes 0xA0..0xFF are Latin-1's.
// 0 marks the five codes the code page leaves undefined.
constexpr uint32_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The table is searched only for codes outside ASCII and 0xA0..0xFF, so its 0 entries cannot
// match: code 0 has already returned.
char to_cp1252(uint32_t code, const std::string& at) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    for (int i = 0; i < 32; ++i)
        if (CP1252_HIGH[i] == code) return static_cast<char>(0x80 + i);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    throw Refusal(at + "character " + hex + " has no Windows-1252 code");
}

}  // namespace

// Decodes one line of UTF-8 into Windows-1252, refusing malformed input
// rather than guessing at it.
std::string utf8_to_cp1252(const std::string& line, const std::string& at) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        int extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            throw Refusal(at + "malformed UTF-8");
        }
        // The last continuation byte sits at i + extra, so this check keeps the loop below inside
        // the line.
        if (i + static_cast<size_t>(extra) >= line.size() && extra > 0) throw Refusal(at + "truncated UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(line[i + k]);
            if ((next & 0xC0) != 0x80) throw Refusal(at + "malformed UTF-8");
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC, which
            // becomes byte 0x80.
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t SMALLEST[4] = {0, 0x80, 0x800, 0x10000};
        // A code must need the length it was written in: C0 80 decodes to 0, below 0x80, and is
        // refused.
        if (code < SMALLEST[extra]) throw Refusal(at + "overlong UTF-8");
        out += to_cp1252(code, at);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace gen
