/*
 * Gathers the strings, menus, dialogs and icons into constexpr tables and exposes them as one
 * resource set. The menu is written once, with the texts of three languages side by side, and
 * menu_in cuts out one language's column, so the three menus cannot differ in flags, ids or order.
 * The tables refer to each other by pointer and count, which holds because they are all
 * namespace-scope objects that live as long as the program. The icon is stored as a drawing
 * function, not as pixels.
 */
#include "resources/resources.h"

#include <array>

#include "platform/win/menu.h"
#include "platform/win/window.h"

namespace {

constexpr PLAT_STRING_RESOURCE kStrings[] = {
    {ZORBLIN_STRING_RESOURCE_FILE, "RESOURCE.DAT"},
};

// The window menu: one structure, one column of texts per language
// (Windows-1252 bytes). A row without texts is a separator.
enum { ENGLISH, FRENCH, SPANISH, LANGUAGES };

struct MenuRow {
    uint32_t flags;
    uint32_t id;
    const char* text[LANGUAGES];
};

// Placeholder items, replaced when the Language and Change Resolution
// submenus are built.
constexpr uint32_t kPlaceholder = 59999;
constexpr MenuRow kSeparator = {MF_SEPARATOR, 0, {nullptr, nullptr, nullptr}};

// The tree is flattened depth first: the rows after an MF_POPUP row are its children, up to the
// row with MF_END. A row with both flags, such as Change Resolution, ends its own level, but its
// children still follow. A row added at the end of a level must take over MF_END. Literals are
// split after \xE9 where a hex digit follows, because the escape would swallow the c of "cran".
constexpr MenuRow kMenuRows[] = {
    {MF_POPUP, 0, {"&Game", "&Jeu", "&Juego"}},
    {MF_POPUP, 0, {"&Language", "&Langage", "&Lenguage"}},
    {MF_END, kPlaceholder, {"Available Languages", "Langages Disponibles", "Lenguages disponibles"}},
    {0, 40004, {"&Back to Game", "&Retour au jeu", "&Volver al juego"}},
    kSeparator,
    {MF_END, 40005, {"E&xit\tAlt+F4", "&Quitter\tAlt+F4", "&Salir\tAlt+F4"}},

    {MF_POPUP, 0, {"&Display", "&Affichage", "&Pantalla"}},
    {0, 50001, {"&Low-res Fullscreen", "Plein \xE9" "cran &basse res.", "&Baja resolucion pantalla completa"}},
    {0, 50002, {"&High-res Fullscreen", "Plein \xE9" "cran &haute res.", "&Alta resolucion pantalla completa"}},
    kSeparator,
    {0, 50003, {"&Fullscreen\tF4", "&Plein \xE9" "cran\tF4", "&Pantalla completa\tF4"}},
    {0, 50004, {"256 &Colors (Faster)", "256 &Couleurs (Plus rapide)", "256 &Colores (Rapido)"}},
    {0, 50005, {"Default &Size", "&Taille standard", "&Tama\xF1" "o original"}},
    kSeparator,
    {MF_POPUP | MF_END, 0, {"Change &Resolution", "Changer la &R\xE9" "solution", "Cambiar &Resolucion"}},
    {MF_END, kPlaceholder, {"Available Modes", "Modes Disponibles", "Modos de video"}},

    {MF_POPUP, 0, {"&Sound", "&Son", "&Sonido"}},
    {0, 51001, {"Digital &Music\tF2", "&Musique num\xE9" "rique\tF2", "&Musica\tF2"}},
    {0, 51002, {"Sound &Effects\tF3", "&Effets sonores\tF3", "Efectos de &Sonido\tF3"}},
    kSeparator,
    {MF_POPUP | MF_END, 0, {"Music &Quality", "&Qualit\xE9" " de la musique", "&Calidad de Musica"}},
    {0, 51003, {"&Low (faster)", "&Basse (Plus rapide)", "&Baja (rapida)"}},
    {0, 51004, {"&Medium", "&Moyenne", "&Media"}},
    {MF_END, 51005, {"&High (slower)", "&Haute (Plus lent)", "&Alta (lenta)"}},

    {MF_POPUP | MF_END, 0, {"&Help", "&Aide", "&Ayuda"}},
    {0, 41001, {"&Help Topics\tF1", "&Sommaire de l'aide\tF1", "&Topicos de Ayuda\tF1"}},
    kSeparator,
    {MF_END, 41002, {"&About", "&A propos", "&Sobre el juego"}},
};

constexpr int kMenuItems = static_cast<int>(std::size(kMenuRows));

constexpr std::array<PLAT_MENU_TEMPLATE_ITEM, kMenuItems> menu_in(int language) {
    // The braces matter: before C++20 a constexpr function may not leave a local uninitialised.
    std::array<PLAT_MENU_TEMPLATE_ITEM, kMenuItems> items{};
    for (int i = 0; i < kMenuItems; i++)
        items[i] = {kMenuRows[i].flags, kMenuRows[i].id, kMenuRows[i].text[language]};
    return items;
}

// Each language needs a named array, since kMenus keeps only the data() pointer and a temporary
// would be gone.
constexpr auto kMenuEnglish = menu_in(ENGLISH);
constexpr auto kMenuFrench = menu_in(FRENCH);
constexpr auto kMenuSpanish = menu_in(SPANISH);

// English first: a window's class menu is the first language of its name.
constexpr PLAT_MENU_RESOURCE kMenus[] = {
    {ZORBLIN_MENU_NAME, PLAT_LANG_ENGLISH, kMenuEnglish.data(), kMenuItems},
    {ZORBLIN_MENU_NAME, PLAT_LANG_FRENCH, kMenuFrench.data(), kMenuItems},
    {ZORBLIN_MENU_NAME, PLAT_LANG_SPANISH, kMenuSpanish.data(), kMenuItems},
};

// The About box; the game fills the texts when it opens.
constexpr int16_t kAboutTextX = 4;
// With the left edge at 4, a width of 160 leaves 4 units on the right of the 168-unit box.
constexpr int16_t kAboutTextWidth = 160;
constexpr int16_t kAboutTextHeight = 8;

constexpr PLAT_DIALOG_ITEM about_text(int line) {
    return {PLAT_DIALOG_STATIC_CENTRE, ZORBLIN_ABOUT_TEXT_FIRST + line, kAboutTextX,
            static_cast<int16_t>(10 * (line + 1)), kAboutTextWidth, kAboutTextHeight, ""};
}

constexpr PLAT_DIALOG_ITEM kAboutItems[] = {
    about_text(0),
    about_text(1),
    about_text(2),
    about_text(3),
    about_text(4),
    about_text(5),
    about_text(6),
    {PLAT_DIALOG_ICON, ZORBLIN_ABOUT_ICON, 4, 4, 32, 32, ZORBLIN_ICON_NAME},
    {PLAT_DIALOG_PUSH_BUTTON, ZORBLIN_ABOUT_OK, 70, 80, 29, 14, "&Ok"},
};

constexpr PLAT_DIALOG_RESOURCE kDialogs[] = {
    {ZORBLIN_ABOUT_BOX_NAME, "", WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, "Arial", 8, 0, 0, 168, 96, kAboutItems,
     static_cast<int>(std::size(kAboutItems))},
};

constexpr PLAT_ICON_RESOURCE kIcons[] = {
    {ZORBLIN_ICON_NAME, 32, 32, zorblin_draw_icon},
};

}  // namespace

const PLAT_RESOURCES zorblin_resources = {
    kStrings, static_cast<int>(std::size(kStrings)), kMenus, static_cast<int>(std::size(kMenus)),
    kDialogs, static_cast<int>(std::size(kDialogs)), kIcons, static_cast<int>(std::size(kIcons)),
};
