// The display module's interface to the rest of the program: the main
// window and its procedure, the two ways of asking the program to end, and
// the message box through which every part of the program shows its
// messages. Video modes and presentation join it later.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win/window.h"

struct KQ_LNG_TABLE;
struct KQ_DSP_MODE;
struct KQ_BITMAP;

// The warnings log that the message box appends to in debug mode, in the
// current directory; the error registry deletes it at start.
constexpr const char* KQ_DSP_WARNING_LOG = "Warning.txt";

// Flags of a size-list entry.
constexpr int16_t KQ_DSP_SIZE_LOWRES = 1;   // the low-resolution full-screen size
constexpr int16_t KQ_DSP_SIZE_HIGHRES = 2;  // the high-resolution full-screen size

// One size the Change Resolution menu offers; a list ends with width 0.
struct KQ_DSP_SIZE {
    int16_t width;
    int16_t height;
    int16_t flag;
};

// Every link of the window procedure chain has this shape: the game's
// handler, the input and sound hooks, and last kq_dsp_window_proc.
typedef LRESULT (*KQ_WNDPROC_HOOK)(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

// The game's description of its window, kept by kq_dsp_init until the
// display shuts down.
struct KQ_APP_SETUP {
    int32_t debug;  // names the display's memory blocks
    char* class_name;  // also what the single-instance rule looks for
    char* title;       // also the caption of kq_dsp_fatal_error's box
    char* menu_name;   // the class menu, loaded once per language
    char* second_resource_name;  // not read by the framework
    char* icon_name;
    char* cursor_name;  // NULL: the standard arrow
    KQ_DSP_SIZE* sizes;  // ended by an entry of width 0
    int16_t x, y;  // design position; negative centres the window on the screen
    int16_t width, height;  // design size of the picture
    int16_t min_width;
    int16_t margin_x;  // full screen: columns kept free, half on each side
    int16_t min_height;
    int16_t margin_y;  // full screen: rows kept free, half above, half below
    int32_t game_menu_position;
    int32_t language_menu_position;  // inside the Game submenu
    KQ_LNG_TABLE* languages;
    void (*language_callback)();  // after the menus were rebuilt for a language
    int32_t display_menu_position;
    int32_t resolution_menu_position;  // inside the Display submenu
    int32_t all_modes_menu_position;   // 0: no all-modes submenu
    int32_t all_modes_first_item;
    int32_t fullscreen_default;  // when the INI file has no choice
    // The game's flags, written by the display. The first two are read by
    // the timer thread too.
    std::atomic<int32_t>* window_active;  // 1 while the game may run
    std::atomic<int32_t>* display_ready;  // 1 once a video mode is completely set
    int32_t* fullscreen;
    int32_t* lowres;
    int32_t* highres;
    PLAT_HINSTANCE instance;
    char* command_line;  // kept, never read
    int32_t show_state;  // how the window is shown when the splash closes
    KQ_WNDPROC_HOOK window_proc;  // the class's procedure
    PLAT_HWND window;  // written by the display: the main window
};

// The game's description of its display, kept by kq_dsp_start until the
// display shuts down.
struct KQ_DSP_SETUP {
    int32_t debug;  // message boxes are logged too
    KQ_DSP_MODE* mode;
    KQ_BITMAP* bitmap;
    void (*after_resize)();
    int32_t keep_aspect;
    int32_t use_opengl;
    int32_t virtual_depth;
};

// Commands of the display's menus (WM_COMMAND ids).
constexpr uint32_t KQ_DSP_CMD_LOWRES_FULLSCREEN = 50001;
constexpr uint32_t KQ_DSP_CMD_HIGHRES_FULLSCREEN = 50002;
constexpr uint32_t KQ_DSP_CMD_TOGGLE_FULLSCREEN = 50003;
constexpr uint32_t KQ_DSP_CMD_256_COLOURS = 50004;
constexpr uint32_t KQ_DSP_CMD_DEFAULT_SIZE = 50005;
constexpr uint32_t KQ_DSP_CMD_DEFAULT_RESOLUTION = 50006;
constexpr uint32_t KQ_DSP_CMD_SIZE_FIRST = 50100;
constexpr uint32_t KQ_DSP_CMD_MODE_FIRST = 50201;
constexpr uint32_t KQ_DSP_CMD_LANGUAGE_FIRST = 50300;

// 1 with the main window made; 0 on failure, or when another copy of the
// program runs (that copy's window is brought forward instead).
int kq_dsp_init(KQ_APP_SETUP* setup);
int kq_dsp_create_window(KQ_APP_SETUP* setup);
// The last link of the game's window procedure.
LRESULT kq_dsp_window_proc(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
// Lays the picture out again after the window moved or changed size.
void kq_dsp_window_moved();
// Pauses the game and posts WM_CLOSE to the main window; never waits.
void kq_dsp_request_close();
// Shows text with the title as caption and posts WM_CLOSE; returns 0 and
// never waits, so the caller returns normally and the program ends when the
// close is handled.
int kq_dsp_fatal_error(const char* text);
// 1: high priority and the game active; anything else: normal priority and
// the game paused.
void kq_dsp_set_priority(int32_t mode);
// Ends the splash and shows the main window as the program was started.
void kq_dsp_splashoff();

// Shows text in a system-modal box; returns the answer (IDOK, IDYES, ...),
// or 1 when no box can be shown (the text is only logged then).
// caption NULL: the system's default caption. flags: message-box flags.
int kq_dsp_message_box(const char* text, const char* caption, int32_t flags);
// The same, with the text prefixed by "File <file>, line <line>".
int kq_dsp_message_box_at(const char* file, int32_t line, const char* text, const char* caption,
                          int32_t flags);
