#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/win/font.h"
#include "platform/win/menu.h"
#include "platform/win/menu_bar.h"
#include "resources/resources.h"
#include "support/win_windows.h"

namespace {

constexpr int kWidth = 320, kHeight = 220;
constexpr uint32_t kClient = 0xFF000000 | 0x123456;

// The French menu of a 320 x 200 window with the Display drop-down open,
// painted over a client of one colour.
class MenuDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        plat_resources_install(&zorblin_resources);
        window = windows.create();
        menu = plat_load_menu(nullptr, ZORBLIN_MENU_NAME, PLAT_LANG_FRENCH);
        ASSERT_TRUE(plat_set_menu(window, menu));
        plat_check_menu_item(menu, 50003, MF_CHECKED);
        plat_enable_menu_item(menu, 50004, MF_GRAYED);
        draw();
        PLAT_RECT display;
        ASSERT_TRUE(plat_menu_bar_title_rect(window, 1, &display));
        ASSERT_TRUE(plat_menu_bar_mouse(window, display.left + 4, 8, PLAT_MENU_MOUSE_PRESS));
        ASSERT_EQ(plat_menu_bar_open_levels(window), 1);
        draw();
    }
    void draw() {
        pixels.assign(kWidth * kHeight, kClient);
        plat_menu_bar_draw(window, pixels.data(), kWidth, kHeight, kWidth);
    }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * kWidth + x)]; }

    // The 8 x 16 cell of the n-th shown character of a text drawn at (x, y).
    std::vector<uint32_t> cell(int x, int y, int n) const {
        std::vector<uint32_t> out;
        for (int row = 0; row < PLAT_FONT_HEIGHT; row++)
            for (int column = 0; column < PLAT_FONT_WIDTH; column++)
                out.push_back(at(x + n * PLAT_FONT_WIDTH + column, y + row));
        return out;
    }
    // Whether a cell shows a glyph in a colour, on whatever lies under it.
    bool shows(const std::vector<uint32_t>& pixels_of_cell, unsigned char c, uint32_t colour, int skip_row = -1) {
        const uint8_t* glyph = plat_font_glyph(c);
        for (int row = 0; row < PLAT_FONT_HEIGHT; row++) {
            if (row == skip_row) continue;
            for (int column = 0; column < PLAT_FONT_WIDTH; column++) {
                const bool set = glyph[row] & (0x80 >> column);
                if (set != (pixels_of_cell[static_cast<size_t>(row * PLAT_FONT_WIDTH + column)] == colour)) return false;
            }
        }
        return true;
    }
    PLAT_RECT item(int position) {
        PLAT_RECT r{};
        EXPECT_TRUE(plat_menu_bar_item_rect(window, 0, position, &r));
        return r;
    }
    int count(const PLAT_RECT& r, uint32_t colour, int left_limit = 1 << 30) {
        int n = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right && x < left_limit; x++) n += at(x, y) == colour;
        return n;
    }

    TestWindows windows{false};
    PLAT_HWND window = nullptr;
    PLAT_HMENU menu = 0;
    std::vector<uint32_t> pixels;
};

TEST_F(MenuDrawing, TheBarShowsTheFourTitles) {
    const char* titles[] = {"Jeu", "Affichage", "Son", "Aide"};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(titles[i]);
        PLAT_RECT r;
        ASSERT_TRUE(plat_menu_bar_title_rect(window, i, &r));
        // The open title is drawn highlighted.
        const uint32_t text = i == 1 ? PLAT_MENU_COLOUR_HIGHLIGHT_TEXT : PLAT_MENU_COLOUR_TEXT;
        const int x = r.left + PLAT_MENU_TITLE_TEXT_LEFT, y = r.top + PLAT_MENU_TITLE_TEXT_TOP;
        for (int n = 0; titles[i][n]; n++) {
            // The first letter is the "&" one: its underline row differs.
            EXPECT_TRUE(shows(cell(x, y, n), static_cast<unsigned char>(titles[i][n]), text,
                              n == 0 ? PLAT_FONT_UNDERLINE_ROW : -1))
                << n;
        }
    }
    // The bar is 20 rows of its own colour; the client below is untouched
    // outside the drop-down.
    for (int y = 0; y < PLAT_MENU_BAR_HEIGHT; y++) EXPECT_EQ(at(kWidth - 1, y), PLAT_MENU_COLOUR_FACE) << y;
    EXPECT_EQ(at(kWidth - 1, PLAT_MENU_BAR_HEIGHT), kClient);
    EXPECT_EQ(at(0, kHeight - 1), kClient);
}

TEST_F(MenuDrawing, AccentsAndUnderlinesInAnItem) {
    // "Plein \xE9cran &basse res.": cells 2 ('e') and 6 ('\xE9'), 12 ('b').
    const PLAT_RECT r = item(0);
    const int x = r.left + PLAT_MENU_TEXT_LEFT, y = r.top + PLAT_MENU_TEXT_TOP;
    const uint32_t text = PLAT_MENU_COLOUR_TEXT;
    const std::vector<uint32_t> e = cell(x, y, 2), e_acute = cell(x, y, 6);
    EXPECT_TRUE(shows(e, 'e', text));
    EXPECT_TRUE(shows(e_acute, 0xE9, text));
    EXPECT_NE(e, e_acute);
    // The same letter under the accent.
    EXPECT_TRUE(std::equal(e.begin() + 6 * PLAT_FONT_WIDTH, e.end(), e_acute.begin() + 6 * PLAT_FONT_WIDTH));

    const std::vector<uint32_t> b = cell(x, y, 12), a = cell(x, y, 13);
    EXPECT_TRUE(shows(b, 'b', text, PLAT_FONT_UNDERLINE_ROW));
    EXPECT_TRUE(shows(a, 'a', text));
    for (int column = 0; column < PLAT_FONT_WIDTH - 1; column++) {
        EXPECT_EQ(b[static_cast<size_t>(PLAT_FONT_UNDERLINE_ROW * PLAT_FONT_WIDTH + column)], text) << column;
        EXPECT_NE(a[static_cast<size_t>(PLAT_FONT_UNDERLINE_ROW * PLAT_FONT_WIDTH + column)], text) << column;
    }
}

TEST_F(MenuDrawing, CheckMarkAndGreyedItem) {
    // Item 3 (50003) is checked: marks left of its label; item 4 is not.
    PLAT_RECT checked = item(3), plain = item(5);
    EXPECT_GT(count(checked, PLAT_MENU_COLOUR_TEXT, checked.left + PLAT_MENU_TEXT_LEFT), 5);
    EXPECT_EQ(count(plain, PLAT_MENU_COLOUR_TEXT, plain.left + PLAT_MENU_TEXT_LEFT), 0);

    // Item 4 (50004) is greyed: its text is grey, none of it black.
    const PLAT_RECT greyed = item(4);
    EXPECT_EQ(count(greyed, PLAT_MENU_COLOUR_TEXT), 0);
    EXPECT_GT(count(greyed, PLAT_MENU_COLOUR_GRAYED), 50);
    EXPECT_GT(count(plain, PLAT_MENU_COLOUR_TEXT), 50);

    // Checked and enabled again, the same rows change back.
    plat_check_menu_item(menu, 50003, MF_UNCHECKED);
    plat_enable_menu_item(menu, 50004, MF_ENABLED);
    draw();
    EXPECT_EQ(count(checked, PLAT_MENU_COLOUR_TEXT, checked.left + PLAT_MENU_TEXT_LEFT), 0);
    EXPECT_GT(count(greyed, PLAT_MENU_COLOUR_TEXT), 50);
    plat_menu_bar_leave(window);
}

TEST_F(MenuDrawing, TheWindowsPresentCarriesTheBar) {
    plat_menu_bar_leave(window);
    plat_show_window(window, SW_SHOW);
    windows.pump();
    int32_t width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(plat_headless_window_pixels(window, &width, &height, &shown));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    // The bar's face, in the 0xXXRRGGBB the device shows.
    EXPECT_EQ(shown[static_cast<size_t>(width - 1)] & 0xFFFFFF, PLAT_MENU_COLOUR_FACE & 0xFFFFFF);
    EXPECT_EQ(shown[static_cast<size_t>(19 * width + width - 1)] & 0xFFFFFF, PLAT_MENU_COLOUR_FACE & 0xFFFFFF);
}

}  // namespace
