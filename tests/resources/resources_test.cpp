/*
 * Checks the game's built-in resource set: the window menu in three languages, the string, the
 * About box template and the icon. Menus go through the platform's loader and are compared as a
 * text dump, while the other resources are read straight from the tables of zorblin_resources. The
 * fixture installs the set before each test and removes it afterwards, and any menu a test loads
 * has to be listed in loaded_ to be destroyed.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/menu.h"

namespace {

class GameResources : public ::testing::Test {
protected:
    void SetUp() override { plat_resources_install(&zorblin_resources); }
    void TearDown() override {
        // Menus are destroyed while the resource set they came from is still installed.
        for (PLAT_HMENU menu : loaded_) plat_destroy_menu(menu);
        plat_resources_install(nullptr);
    }
    std::string dump(uint16_t language) {
        const PLAT_HMENU menu = plat_load_menu(nullptr, "ZORBLIN", language);
        // A text that no expected menu equals, so a failed load shows up as a readable mismatch.
        if (!menu) return "(not loaded)";
        loaded_.push_back(menu);
        return plat_menu_dump(menu);
    }
    std::vector<PLAT_HMENU> loaded_;
};

// The window menu as the player reads it, one language at a time.
const char* const kEnglish =
    "&Game\n"
    "  &Language\n"
    "    59999 Available Languages\n"
    "  40004 &Back to Game\n"
    "  -\n"
    "  40005 E&xit\tAlt+F4\n"
    "&Display\n"
    "  50001 &Low-res Fullscreen\n"
    "  50002 &High-res Fullscreen\n"
    "  -\n"
    "  50003 &Fullscreen\tF4\n"
    "  50004 256 &Colors (Faster)\n"
    "  50005 Default &Size\n"
    "  -\n"
    "  Change &Resolution\n"
    "    59999 Available Modes\n"
    "&Sound\n"
    "  51001 Digital &Music\tF2\n"
    "  51002 Sound &Effects\tF3\n"
    "  -\n"
    "  Music &Quality\n"
    "    51003 &Low (faster)\n"
    "    51004 &Medium\n"
    "    51005 &High (slower)\n"
    "&Help\n"
    "  41001 &Help Topics\tF1\n"
    "  -\n"
    "  41002 &About\n";

// Accented letters are single bytes, \xE9 for e acute. The literals are split after them because a
// hex escape takes every hex digit that follows: unsplit, the c of "cran" would be read as part of
// the number. The command ids are the same as in the English menu; only the texts differ.
const char* const kFrench =
    "&Jeu\n"
    "  &Langage\n"
    "    59999 Langages Disponibles\n"
    "  40004 &Retour au jeu\n"
    "  -\n"
    "  40005 &Quitter\tAlt+F4\n"
    "&Affichage\n"
    "  50001 Plein \xE9" "cran &basse res.\n"
    "  50002 Plein \xE9" "cran &haute res.\n"
    "  -\n"
    "  50003 &Plein \xE9" "cran\tF4\n"
    "  50004 256 &Couleurs (Plus rapide)\n"
    "  50005 &Taille standard\n"
    "  -\n"
    "  Changer la &R\xE9" "solution\n"
    "    59999 Modes Disponibles\n"
    "&Son\n"
    "  51001 &Musique num\xE9" "rique\tF2\n"
    "  51002 &Effets sonores\tF3\n"
    "  -\n"
    "  &Qualit\xE9" " de la musique\n"
    "    51003 &Basse (Plus rapide)\n"
    "    51004 &Moyenne\n"
    "    51005 &Haute (Plus lent)\n"
    "&Aide\n"
    "  41001 &Sommaire de l'aide\tF1\n"
    "  -\n"
    "  41002 &A propos\n";

// Apart from the \xF1 in "original size" the words are spelled without accents, and the comparison
// is byte for byte, so adding an accent to the resource fails the test.
const char* const kSpanish =
    "&Juego\n"
    "  &Lenguage\n"
    "    59999 Lenguages disponibles\n"
    "  40004 &Volver al juego\n"
    "  -\n"
    "  40005 &Salir\tAlt+F4\n"
    "&Pantalla\n"
    "  50001 &Baja resolucion pantalla completa\n"
    "  50002 &Alta resolucion pantalla completa\n"
    "  -\n"
    "  50003 &Pantalla completa\tF4\n"
    "  50004 256 &Colores (Rapido)\n"
    "  50005 &Tama\xF1" "o original\n"
    "  -\n"
    "  Cambiar &Resolucion\n"
    "    59999 Modos de video\n"
    "&Sonido\n"
    "  51001 &Musica\tF2\n"
    "  51002 Efectos de &Sonido\tF3\n"
    "  -\n"
    "  &Calidad de Musica\n"
    "    51003 &Baja (rapida)\n"
    "    51004 &Media\n"
    "    51005 &Alta (lenta)\n"
    "&Ayuda\n"
    "  41001 &Topicos de Ayuda\tF1\n"
    "  -\n"
    "  41002 &Sobre el juego\n";

TEST_F(GameResources, WindowMenuInEachLanguage) {
    EXPECT_EQ(dump(PLAT_LANG_ENGLISH), kEnglish);
    EXPECT_EQ(dump(PLAT_LANG_FRENCH), kFrench);
    EXPECT_EQ(dump(PLAT_LANG_SPANISH), kSpanish);
    // Without a language the class menu comes in English.
    EXPECT_EQ(dump(0), kEnglish);
}

TEST_F(GameResources, NoMenuForOtherLanguagesOrNames) {
    // Only language 0 falls back to English here; a language value the set does not have loads
    // nothing.
    EXPECT_EQ(plat_load_menu(nullptr, "ZORBLIN", 0x409), 0u);
    // The name exists, but as a dialog. Menus are looked up among menus only.
    EXPECT_EQ(plat_load_menu(nullptr, "ABOUTBOX", 0), 0u);
    // Resource names match regardless of case, as Windows matches them.
    EXPECT_EQ(dump(PLAT_LANG_FRENCH).substr(0, 5), "&Jeu\n");
    const PLAT_HMENU lower = plat_load_menu(nullptr, "zorblin", PLAT_LANG_FRENCH);
    EXPECT_NE(lower, 0u);
    // Loaded without dump(), so it has to be listed by hand for TearDown to destroy it.
    loaded_.push_back(lower);
}

TEST_F(GameResources, ResourceFileString) {
    ASSERT_EQ(zorblin_resources.string_count, 1);
    EXPECT_EQ(zorblin_resources.strings[0].id, 101u);
    EXPECT_STREQ(zorblin_resources.strings[0].text, "RESOURCE.DAT");
}

// Positions and sizes are dialog units, not pixels, and must match the template item by item, in
// order.
TEST_F(GameResources, AboutBoxTemplate) {
    ASSERT_EQ(zorblin_resources.dialog_count, 1);
    const PLAT_DIALOG_RESOURCE& box = zorblin_resources.dialogs[0];
    EXPECT_STREQ(box.name, "AboutBox");
    EXPECT_EQ(box.width, 168);
    EXPECT_EQ(box.height, 96);
    EXPECT_EQ(box.style, WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    EXPECT_STREQ(box.font, "Arial");
    EXPECT_EQ(box.font_size, 8);

    struct Expected {
        PLAT_DIALOG_ITEM_KIND kind;
        int id;
        int x, y, width, height;
        const char* text;
    };
    // Seven centred lines, each 10 units below the last, so id 107 is at y 70. Their texts are
    // empty in the template. The button starts at 80 and ends at 94, just inside the height of 96.
    // For the icon item, the text is the name of the icon resource.
    const Expected expected[] = {
        {PLAT_DIALOG_STATIC_CENTRE, 101, 4, 10, 160, 8, ""}, {PLAT_DIALOG_STATIC_CENTRE, 102, 4, 20, 160, 8, ""},
        {PLAT_DIALOG_STATIC_CENTRE, 103, 4, 30, 160, 8, ""}, {PLAT_DIALOG_STATIC_CENTRE, 104, 4, 40, 160, 8, ""},
        {PLAT_DIALOG_STATIC_CENTRE, 105, 4, 50, 160, 8, ""}, {PLAT_DIALOG_STATIC_CENTRE, 106, 4, 60, 160, 8, ""},
        {PLAT_DIALOG_STATIC_CENTRE, 107, 4, 70, 160, 8, ""}, {PLAT_DIALOG_ICON, 108, 4, 4, 32, 32, "ZORBLIN"},
        {PLAT_DIALOG_PUSH_BUTTON, 1, 70, 80, 29, 14, "&Ok"},
    };
    // Has to stop the test on a mismatch, since the loop runs to box.count and indexes expected
    // with it.
    ASSERT_EQ(box.count, static_cast<int>(std::size(expected)));
    for (int i = 0; i < box.count; i++) {
        // Adds the item's index to any failure below, which otherwise would not tell which item
        // differs.
        SCOPED_TRACE(i);
        const PLAT_DIALOG_ITEM& item = box.items[i];
        EXPECT_EQ(item.kind, expected[i].kind);
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.x, expected[i].x);
        EXPECT_EQ(item.y, expected[i].y);
        EXPECT_EQ(item.width, expected[i].width);
        EXPECT_EQ(item.height, expected[i].height);
        EXPECT_STREQ(item.text, expected[i].text);
    }
}

TEST_F(GameResources, IconIsDrawnAtAnySize) {
    ASSERT_EQ(zorblin_resources.icon_count, 1);
    const PLAT_ICON_RESOURCE& icon = zorblin_resources.icons[0];
    EXPECT_STREQ(icon.name, "ZORBLIN");
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        // The fill value has alpha 0x12, neither opaque nor clear, so a pixel that draw() skips is
        // caught by the untouched count and also breaks the sum of opaque and clear.
        std::vector<uint32_t> pixels(static_cast<size_t>(size * size), 0x12345678);
        icon.draw(pixels.data(), size, size);
        int opaque = 0, clear = 0, untouched = 0;
        for (uint32_t p : pixels) {
            // The top byte is alpha. Only 0xFF and 0 are accepted, so a half-transparent edge
            // pixel would fail the sum below.
            opaque += (p >> 24) == 0xFF;
            clear += (p >> 24) == 0;
            untouched += p == 0x12345678;
        }
        EXPECT_EQ(untouched, 0);
        EXPECT_EQ(opaque + clear, size * size);
        // A picture, not a filled square: both kinds cover a fair share.
        EXPECT_GT(opaque, size * size / 5);
        // For size 16 the bound is 256 / 5 = 51, so at least 52 pixels of each kind are needed.
        EXPECT_GT(clear, size * size / 5);
    }
}

}  // namespace
