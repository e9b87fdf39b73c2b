// The game's window handler, help and About box.
#include "game/handler.h"

#include <cstdio>
#include <cstring>

#include "display/dsp.h"
#include "engine/engine.h"
#include "display/lng.h"
#include "foundation/ini.h"
#include "foundation/mem.h"
#include "game/loop.h"
#include "game/startup.h"

uint8_t no_life_loss = 0;

namespace {

// The top bit of the key state says the key is down at this moment; the other bits are ignored.
constexpr int16_t KEY_DOWN_BIT = static_cast<int16_t>(0x8000);
// The most a conversion may pad: more could never show in an About line.
constexpr int MAX_FORMAT_WIDTH = GAME_ABOUT_TEXT_SIZE;
constexpr const char* ABOUT_SECTION_FORMAT = "AboutBox_%s";

// The argument type each conversion reads. About_Format_Number uses it to choose the matching
// cast.
enum class Conversion { none, text, signed_int, unsigned_int, long_int };

// The one conversion a format holds, or none when it holds none, more than
// one, or one that is not safe to hand our argument to.
Conversion single_conversion(const char* format) {
    Conversion found = Conversion::none;
    int count = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        // Steps past "%%", which takes no argument. A single % at the end leaves p on the
        // terminator, and the last branch then returns none before the loop could run past it.
        if (*++p == '%') continue;
        const char* flags = p;
        while (*p && std::strchr("-+ 0", *p)) ++p;
        // Text accepts only the - flag, as the others are meant for numbers: "%-20s" passes and
        // "%020s" is refused.
        const bool only_left_flag = std::strspn(flags, "-") >= static_cast<size_t>(p - flags);
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p++ - '0');
            // Checked after every digit, so a long run of digits is refused before the int can
            // overflow. "%80d" passes, "%81d" does not.
            if (width > MAX_FORMAT_WIDTH) return Conversion::none;
        }
        Conversion conversion;
        if (*p == 's' && only_left_flag)
            conversion = Conversion::text;
        else if (*p == 'd' || *p == 'i')
            conversion = Conversion::signed_int;
        else if (*p == 'u')
            conversion = Conversion::unsigned_int;
        else if (p[0] == 'l' && p[1] == 'd') {
            conversion = Conversion::long_int;
            // Skips the l; the loop's own step then skips the d.
            ++p;
        } else {
            return Conversion::none;
        }
        // Only one argument is ever supplied, so a second conversion would read one that does not
        // exist.
        if (++count > 1) return Conversion::none;
        found = conversion;
    }
    return found;
}

// The text is passed as an argument, not as the format, so any % in it appears as written.
void copy_cut(char* output, int size, const char* text) { std::snprintf(output, size, "%s", text); }

bool control_and_shift_held() {
    return (plat_get_async_key_state(VK_CONTROL) & KEY_DOWN_BIT) && (plat_get_async_key_state(VK_SHIFT) & KEY_DOWN_BIT);
}

// Only records the press; nothing here sets the entry back to 0.
void press_key(uint8_t entry) {
    if (keys_enabled) mapa_teclado[entry] = 1;
}

// Plain keys act first, whatever modifiers are held. The debug letters then need both Ctrl and
// Shift.
void key_down(WPARAM virtual_key) {
    switch (virtual_key) {
    case VK_RETURN:
        press_key(GAME_KEY_ENTER);
        break;
    case VK_ESCAPE:
        press_key(GAME_KEY_ESCAPE);
        break;
    case 'P':
        press_key(GAME_KEY_P);
        break;
    case VK_F7:
        // F7 and F8 share the key array entries of the keypad's minus and plus.
        press_key(GAME_KEY_KEYPAD_MINUS);
        break;
    case VK_F8:
        press_key(GAME_KEY_KEYPAD_PLUS);
        break;
    case VK_F1:
        Show_Help(GAME_HELP_CONTENTS);
        break;
    default:
        break;
    }
    if (!control_and_shift_held()) return;
    if (virtual_key == 'A') translucent_sprites ^= 1;
    if (virtual_key == 'I') no_life_loss ^= 1;
    if (virtual_key == 'L') press_key(GAME_KEY_F5);
}

// The whole parameter is compared, so an accelerator or a control's
// notification with the same low word is not taken for a menu command.
void menu_command(WPARAM command) {
    switch (command) {
    case GAME_CMD_BACK_TO_GAME:
        // The display's resume makes the window active again.
        plat_post_message(app_setup.window, WM_LBUTTONDOWN, 0, 0);
        break;
    case GAME_CMD_EXIT:
        // Posting WM_CLOSE sends the menu's exit down the same path as closing the window, ending
        // in App_Shutdown.
        plat_post_message(app_setup.window, WM_CLOSE, 0, 0);
        break;
    case GAME_CMD_HELP_TOPICS:
        Show_Help(GAME_HELP_CONTENTS);
        break;
    case GAME_CMD_ABOUT:
        plat_dialog_box_param(app_setup.instance, ZORBLIN_ABOUT_BOX_NAME, app_setup.window, AboutBox_Proc, 0);
        break;
    default:
        break;
    }
}

// Half of a length, rounded toward minus infinity.
int32_t half(int32_t length) { return length >> 1; }

// Leaves the dialog where it is if either rectangle cannot be read. A main window at 100 and 640
// wide puts a dialog 300 wide at 100 + 320 - 150 = 270.
void centre_on_main_window(PLAT_HWND dialog) {
    PLAT_RECT main_rect, dialog_rect;
    if (!plat_get_window_rect(app_setup.window, &main_rect) || !plat_get_window_rect(dialog, &dialog_rect)) return;
    // Kept on screen at the top-left edge when the main window is partly off it.
    const int32_t x = main_rect.left + half(main_rect.right - main_rect.left) - half(dialog_rect.right - dialog_rect.left);
    const int32_t y = main_rect.top + half(main_rect.bottom - main_rect.top) - half(dialog_rect.bottom - dialog_rect.top);
    // The zero width and height are ignored because of SWP_NOSIZE.
    plat_set_window_pos(dialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The program's title and version come from the application section, while the caption and the
// memory line come from the section of the current language.
void about_init(PLAT_HWND dialog) {
    char section[sizeof "AboutBox_" + 255];  // room for any abbreviation
    std::snprintf(section, sizeof section, ABOUT_SECTION_FORMAT, Current_Language_Abbreviation());

    char title[GAME_ABOUT_TEXT_SIZE] = "";
    char value[GAME_ABOUT_TEXT_SIZE] = "";
    char shown[GAME_ABOUT_TEXT_SIZE] = "";

    kq_io_ini_get_string(GAME_APPLICATION_SECTION, "Title", title, sizeof title, GAME_TEXTS_FILE);
    plat_set_dlg_item_text(dialog, GAME_ABOUT_TITLE_ITEM, title);

    kq_io_ini_get_string(section, "Title", value, sizeof value, GAME_TEXTS_FILE);
    // The caption text may hold a %s for the title: "About %s" with the title "Game" shows "About
    // Game".
    About_Format_Text(shown, sizeof shown, value, title);
    plat_set_window_text(dialog, shown);

    // The buffer is reused, so it is emptied first to keep the caption's text out of the version
    // line.
    value[0] = '\0';
    kq_io_ini_get_string(GAME_APPLICATION_SECTION, "Version", value, sizeof value, GAME_TEXTS_FILE);
    plat_set_dlg_item_text(dialog, GAME_ABOUT_VERSION_ITEM, value);

    value[0] = '\0';
    kq_io_ini_get_string(section, "Memory", value, sizeof value, GAME_TEXTS_FILE);
    About_Format_Number(shown, sizeof shown, value, kq_mem_get_allocated());
    plat_set_dlg_item_text(dialog, GAME_ABOUT_MEMORY_ITEM, shown);

    centre_on_main_window(dialog);
}

}  // namespace

// The format comes from a text file, so it reaches snprintf only after it is known to read exactly
// one string.
void About_Format_Text(char* output, int size, const char* format, const char* text) {
    if (single_conversion(format) == Conversion::text)
        std::snprintf(output, size, format, text);
    else
        copy_cut(output, size, format);
}

void About_Format_Number(char* output, int size, const char* format, int32_t number) {
    // Each cast gives snprintf the exact type the conversion reads, which matters where long is
    // wider than int. A negative number under %u shows as a large positive one.
    switch (single_conversion(format)) {
    case Conversion::signed_int:
        std::snprintf(output, size, format, static_cast<int>(number));
        break;
    case Conversion::unsigned_int:
        std::snprintf(output, size, format, static_cast<unsigned>(number));
        break;
    case Conversion::long_int:
        std::snprintf(output, size, format, static_cast<long>(number));
        break;
    // A text conversion also lands here: the number must never be read as a pointer.
    default:
        copy_cut(output, size, format);
        break;
    }
}

// Every message goes on to the input handler and then the display's, even one acted on here, and
// the display's answer is the one returned.
LRESULT Main_Window_Handler(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        App_Shutdown();
        break;
    case WM_KEYDOWN:
        key_down(wparam);
        break;
    case WM_COMMAND:
        menu_command(wparam);
        break;
    default:
        break;
    }
    kq_input_window_proc(window, message, wparam, lparam);
    // The sound hook joins the chain here, before the display's.
    return kq_dsp_window_proc(window, message, wparam, lparam);
}

int Show_Help(uint32_t context) {
    // Leaving full screen first joins here with the full-screen switch.
    kq_dsp_set_priority(2);
    // The match is case-sensitive and may fall anywhere in the name. Names without it are opened
    // by the shell with their associated program.
    if (std::strstr(help_file_name, ".hlp")) {
        const int result = plat_win_help(app_setup.window, help_file_name, HELP_CONTEXT, context);
        // After a success the priority stays normal until the window is
        // activated again.
        if (!result) kq_dsp_set_priority(1);
        return result;
    }
    const intptr_t result = plat_shell_execute(app_setup.window, "open", help_file_name, nullptr, nullptr, 0);
    // ShellExecute reports success only with values above 32.
    if (result <= 32) {
        char text[sizeof help_file_name + 128];
        std::snprintf(text, sizeof text, GAME_HELP_LAUNCH_FAILED, help_file_name);
        kq_dsp_message_box(text, nullptr, 0);
    }
    return 0;
}

// Returns 1 for what it handled and 0 to leave the message to the default dialog handling. OK and
// Cancel both close the box with the same result.
intptr_t AboutBox_Proc(PLAT_HWND dialog, uint32_t message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        about_init(dialog);
        return 1;
    case WM_COMMAND:
        // In WM_COMMAND the low word holds the control's identifier; the high word carries a
        // notification code.
        if (plat_loword(wparam) == IDOK || plat_loword(wparam) == IDCANCEL) {
            plat_end_dialog(dialog, 1);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Falls back to the default if the table, its entries, the index or the abbreviation is missing.
// Otherwise the pointer leads into the table itself, so it is valid only as long as the table is.
const char* Current_Language_Abbreviation() {
    const KQ_LNG_TABLE* table = app_setup.languages;
    if (!table || !table->entries || table->current < 0 || table->current >= table->count) return GAME_DEFAULT_LANGUAGE;
    const KQ_LNG_ENTRY* entry = table->entries[table->current];
    return entry && entry->abbreviation ? entry->abbreviation : GAME_DEFAULT_LANGUAGE;
}

uint8_t Is_Fullscreen() { return static_cast<uint8_t>(full_screen); }
int32_t Get_Music_Volume() { return music_volume; }
int32_t Get_Sound_Volume() { return effects_volume; }
