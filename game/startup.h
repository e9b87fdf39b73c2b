// The program's entry, its shut-down and the timer callback, with the setup
// records the game hands to the framework modules and the status cells those
// records point to. Every module keeps its record's pointer from its init to
// its deinit, so all of it is static data that lives for the whole run.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/bitmap.h"
#include "display/dsp.h"
#include "display/input.h"
#include "display/player.h"
#include "foundation/dx.h"
#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/win/window.h"
#include "resources/resources.h"

// The start-up text file and its section of program settings.
constexpr const char* GAME_TEXTS_FILE = "DATA\\TEXTS.TXT";
constexpr const char* GAME_APPLICATION_SECTION = "Application";

constexpr const char* GAME_NO_RESOURCE_STRINGS = "Couldn't load the resource strings";
constexpr const char* GAME_BAD_HEAP = "BADHEAP";

// One logic tick.
constexpr uint32_t GAME_TICK_PERIOD_MS = 10;

// Buffer sizes of the [Application] values.
constexpr int GAME_SHORT_NAME_SIZE = 30;  // StartSplash, Title, Class
constexpr int GAME_FILE_NAME_SIZE = 50;   // INIFile, LNGFile, HLPFile, the archive name
// The splash section is "<StartSplash>_<abbreviation>": a full StartSplash
// value, the underscore and an abbreviation of up to 255 characters. It has
// a buffer of its own, since the 30-byte title buffer cannot hold it.
constexpr int GAME_SPLASH_SECTION_SIZE = (GAME_SHORT_NAME_SIZE - 1) + 1 + 255 + 1;

// The setup records.
extern KQ_DX_SETUP dx_setup;
extern KQ_ERROR_SETUP error_setup;
extern KQ_LIST_SETUP list_setup;
extern KQ_MEM_SETUP mem_setup;
extern KQ_STR_SETUP str_setup;
extern KQ_IO_SETUP io_setup;
extern KQ_APP_SETUP app_setup;
extern KQ_DSP_SETUP display_setup;
extern KQ_INPUT_SETUP input_setup;
extern KQ_PLAY_SETUP play_setup;

// The buffers the records point to.
extern char archive_name[GAME_FILE_NAME_SIZE];
extern char ini_file_name[GAME_FILE_NAME_SIZE];
extern char language_file_name[GAME_FILE_NAME_SIZE];
extern char window_title[GAME_SHORT_NAME_SIZE];
extern char window_class[GAME_SHORT_NAME_SIZE];
extern char help_file_name[GAME_FILE_NAME_SIZE];
extern char splash_section[GAME_SPLASH_SECTION_SIZE];

// Status cells written by the display. The first two are read by the timer
// thread as well.
extern std::atomic<int32_t> window_active;
extern std::atomic<int32_t> display_ready;
extern int32_t full_screen;
extern int32_t lowres_fullscreen;
extern int32_t highres_fullscreen;

// Status cells written by audio. Its copy of window-active and the music
// switch are read by the timer thread when it feeds the music.
extern std::atomic<int32_t> audio_active;
extern std::atomic<int32_t> music_switch;
extern int32_t effects_switch;
extern int32_t music_volume;    // 0..100; -1 no device, -2 switched off
extern int32_t effects_volume;  // the same
extern int32_t music_interpolation;

// Counted by the timer, reset and counted down by the main loop.
extern std::atomic<uint32_t> game_ticks;
// 0 until start-up has finished.
extern int32_t game_ready;
// 1 until shut-down begins.
extern int32_t game_running;
extern uint32_t timer_id;
// The piece of music playing (0: none); read by the timer thread.
extern std::atomic<int32_t> current_music;

// The display's copies of the current video mode and of the virtual buffer,
// which the game and the engine draw into; rewritten at every mode set and
// resize.
extern KQ_DSP_MODE game_video_mode;
extern KQ_BITMAP frame_bitmap;
// Loaded from [Application] PALFile; current from the end of start-up.
extern KQ_PALETTE* game_palette;

// The program's entry: brings every module up, runs the main loop and
// returns its exit code. The previous instance is not used; the command
// line is only kept in the app setup. Every failed start returns 0.
int WinMain(PLAT_HINSTANCE instance, PLAT_HINSTANCE previous, char* command_line, int show);

// Everything WinMain does before its main loop: 1 when the loop is to run,
// 0 when start-up has ended (the exit code is then 0).
int App_Startup(PLAT_HINSTANCE instance, char* command_line, int show);

// Takes every module down in order; called on the main window's WM_CLOSE
// before the close goes on to the framework, which destroys the window.
void App_Shutdown();

// The 10 ms timer's callback, on the timer's thread.
void Timer_Callback(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);
