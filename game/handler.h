// The first link of the main window's message chain: a few keys into the
// game's key array, the debug switches, the game's menu commands and the
// start of shut-down on WM_CLOSE. Also the help launcher, the About box and
// the status the in-game menu reads.
#pragma once

#include <cstdint>

#include "platform/win/window.h"
#include "resources/resources.h"

// The game's menu commands.
constexpr WPARAM GAME_CMD_BACK_TO_GAME = 40004;
constexpr WPARAM GAME_CMD_EXIT = 40005;
constexpr WPARAM GAME_CMD_HELP_TOPICS = 41001;
constexpr WPARAM GAME_CMD_ABOUT = 41002;

// The help context of the contents page.
constexpr uint32_t GAME_HELP_CONTENTS = 110;

constexpr const char* GAME_HELP_LAUNCH_FAILED =
    "Sorry, an error occured while trying to launch the application to display the help file: %s";

// The About dialog's items and the size of every text it shows.
constexpr int GAME_ABOUT_TITLE_ITEM = ZORBLIN_ABOUT_TEXT_FIRST;
constexpr int GAME_ABOUT_VERSION_ITEM = ZORBLIN_ABOUT_TEXT_FIRST + 1;
constexpr int GAME_ABOUT_MEMORY_ITEM = ZORBLIN_ABOUT_TEXT_LAST;
constexpr int GAME_ABOUT_TEXT_SIZE = 80;

// The language used when no language table has been loaded.
constexpr const char* GAME_DEFAULT_LANGUAGE = "ENG";

// While set, a lost ball costs no life (Ctrl+Shift+I).
extern uint8_t no_life_loss;

LRESULT Main_Window_Handler(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

// WinHelp's result on the WinHelp path, 0 on the shell path.
int Show_Help(uint32_t context);
intptr_t AboutBox_Proc(PLAT_HWND dialog, uint32_t message, WPARAM wparam, LPARAM lparam);

// The abbreviation of the current language, or GAME_DEFAULT_LANGUAGE.
const char* Current_Language_Abbreviation();

// What the in-game menu shows.
uint8_t Is_Fullscreen();
int32_t Get_Music_Volume();
int32_t Get_Sound_Volume();

// The About box's format rule: a value from DATA\TEXTS.TXT is used as a
// format only when it holds exactly one conversion of the kind given
// (besides "%%"): 's' for a text, 'd' for a number (%d, %i, %u or %ld, with
// flags and a width); otherwise it is shown as written. The result is cut to
// size - 1 bytes.
void About_Format_Text(char* output, int size, const char* format, const char* text);
void About_Format_Number(char* output, int size, const char* format, int32_t number);
