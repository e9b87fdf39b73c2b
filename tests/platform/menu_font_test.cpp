/*
 * Checks the glyph table behind plat_font_glyph and the clipping of plat_font_draw_glyph. Most
 * tests copy glyphs into row arrays through rows_of, then compare whole glyphs or ask blank
 * whether a band of rows is empty. Each row is one byte with the leftmost pixel in the top bit.
 * The drawing test instead reads back a pixel buffer it owns.
 */
#include "platform/win/font.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace {

using Rows = std::array<uint8_t, PLAT_FONT_HEIGHT>;

// Copies the rows out, because an array compares by content and can be a set key, where the glyph
// pointer would compare by address.
Rows rows_of(unsigned char c) {
    Rows rows;
    const uint8_t* glyph = plat_font_glyph(c);
    for (int i = 0; i < PLAT_FONT_HEIGHT; i++) rows[i] = glyph[i];
    return rows;
}

// Both ends count: first 3 and last 5 test rows 3, 4 and 5.
bool blank(const Rows& rows, int first, int last) {
    for (int i = first; i <= last; i++)
        if (rows[i]) return false;
    return true;
}

TEST(MenuFont, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<Rows> seen;
    for (int c = 0x21; c <= 0x7E; c++) {
        SCOPED_TRACE(c);
        const Rows rows = rows_of(static_cast<unsigned char>(c));
        EXPECT_FALSE(blank(rows, 0, PLAT_FONT_HEIGHT - 1));
        // The insert reports false when an earlier character already has the same rows.
        EXPECT_TRUE(seen.insert(rows).second);
        // The eighth column parts letters, and ASCII leaves the accent rows
        // above capitals free.
        for (uint8_t row : rows) EXPECT_EQ(row & 1, 0);
        EXPECT_TRUE(blank(rows, 0, 2));
    }
    EXPECT_TRUE(blank(rows_of(' '), 0, PLAT_FONT_HEIGHT - 1));
    EXPECT_EQ(rows_of(0xA0), rows_of(' '));
}

// An accented letter is its base letter plus a mark in the rows the base
// leaves free: above the capital line, above the small letters' x-height,
// or below the baseline for the cedilla.
TEST(MenuFont, AccentedLettersAreComposed) {
    // The mark's rows run from mark_first to mark_last, both included.
    struct Case {
        unsigned char composed;
        unsigned char base;
        int mark_first, mark_last;
    };
    const Case cases[] = {
        {0xE9, 'e', 3, 5}, {0xE8, 'e', 3, 5}, {0xEA, 'e', 3, 5}, {0xEB, 'e', 3, 5}, {0xE0, 'a', 3, 5},
        {0xE1, 'a', 3, 5}, {0xE2, 'a', 3, 5}, {0xE5, 'a', 3, 5}, {0xF1, 'n', 3, 5}, {0xF3, 'o', 3, 5},
        {0xFA, 'u', 3, 5}, {0xFC, 'u', 3, 5}, {0xF4, 'o', 3, 5}, {0xC9, 'E', 0, 2}, {0xC8, 'E', 0, 2},
        {0xC0, 'A', 0, 2}, {0xD1, 'N', 0, 2}, {0xDC, 'U', 0, 2}, {0xC5, 'A', 0, 2}, {0x8A, 'S', 0, 2},
        {0xE7, 'c', 13, 15}, {0xC7, 'C', 13, 15},
    };
    std::set<Rows> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.composed));
        const Rows composed = rows_of(c.composed), base = rows_of(c.base);
        EXPECT_TRUE(seen.insert(composed).second);
        // For 0xE9, rows 3 to 5 must be empty in 'e' and hold something in the composed glyph,
        // while the other rows must match 'e' exactly.
        EXPECT_TRUE(blank(base, c.mark_first, c.mark_last));
        EXPECT_FALSE(blank(composed, c.mark_first, c.mark_last));
        for (int row = 0; row < PLAT_FONT_HEIGHT; row++)
            if (row < c.mark_first || row > c.mark_last) {
                EXPECT_EQ(composed[row], base[row]) << row;
            }
    }
    // The accents of i replace its dot.
    const Rows i = rows_of('i'), i_acute = rows_of(0xED), i_circumflex = rows_of(0xEE);
    EXPECT_TRUE(blank(i, 3, 3));
    EXPECT_FALSE(blank(i_acute, 3, 3));
    // Row 4 is empty in a plain 'e', so in 0xEA it holds only the circumflex, which the i must
    // share.
    EXPECT_EQ(i_circumflex[4], rows_of(0xEA)[4]);
    for (int row = 6; row < PLAT_FONT_HEIGHT; row++) {
        EXPECT_EQ(i_acute[row], i[row]);
        EXPECT_EQ(i_circumflex[row], i[row]);
    }
}

TEST(MenuFont, BytesWithoutALetterShowABox) {
    const Rows box = rows_of(0x7F);
    EXPECT_FALSE(blank(box, 0, PLAT_FONT_HEIGHT - 1));
    for (unsigned char c : {0x01, 0x80, 0xA4, 0xD7}) EXPECT_EQ(rows_of(c), box) << static_cast<int>(c);
    // Turned marks open Spanish questions and exclamations.
    EXPECT_NE(rows_of(0xBF), box);
    EXPECT_NE(rows_of(0xBF), rows_of('?'));
    EXPECT_NE(rows_of(0xA1), rows_of('!'));
}

TEST(MenuFont, DrawingIsClippedToTheBuffer) {
    // A 10 x 20 buffer inside a guard frame of 4 pixels.
    constexpr int kWidth = 10, kHeight = 20, kGuard = 4, kStride = kWidth + 2 * kGuard;
    std::vector<uint32_t> memory(static_cast<size_t>(kStride * (kHeight + 2 * kGuard)), 0);
    // Pixel (0, 0) is element 4 * 18 + 4 = 76, so the negative coordinates read below stay in the
    // vector: (-4, -4) is element 0 and (13, 23) is 503, the last.
    uint32_t* pixels = memory.data() + kGuard * kStride + kGuard;
    // These positions cross each edge. At x = 9 only the glyph's first column fits, and the other
    // seven would land in guard columns.
    for (int x : {-7, -3, 0, 5, 9}) {
        for (int y : {-15, -2, 0, 8, 19}) plat_font_draw_glyph(pixels, kWidth, kHeight, kStride, x, y, '#', 0xFFFFFFFF);
    }
    int inside = 0;
    for (int y = -kGuard; y < kHeight + kGuard; y++)
        for (int x = -kGuard; x < kWidth + kGuard; x++) {
            const bool in = x >= 0 && x < kWidth && y >= 0 && y < kHeight;
            const uint32_t p = pixels[y * kStride + x];
            if (!in) {
                EXPECT_EQ(p, 0u) << x << "," << y;
            }
            inside += in && p;
        }
    // Without this, a draw that painted nothing would pass the guard checks.
    EXPECT_GT(inside, 0);

    // Set pixels land where the glyph's bits say.
    std::fill(memory.begin(), memory.end(), 0);
    // At (1, 2) the whole glyph fits, so no bit is lost to clipping.
    plat_font_draw_glyph(pixels, kWidth, kHeight, kStride, 1, 2, 'A', 0xFF00FF00);
    const uint8_t* glyph = plat_font_glyph('A');
    for (int row = 0; row < PLAT_FONT_HEIGHT; row++)
        for (int column = 0; column < PLAT_FONT_WIDTH && 1 + column < kWidth; column++)
            EXPECT_EQ(pixels[(2 + row) * kStride + 1 + column] != 0, (glyph[row] & (0x80 >> column)) != 0);
}

}  // namespace
