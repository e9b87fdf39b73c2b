// The display module's interface to the rest of the program: the main
// window and its procedure, the two ways of asking the program to end, and
// the message box through which every part of the program shows its
// messages; the video modes, the virtual buffer the program draws into and
// its presentation.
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

// One video mode.
struct KQ_DSP_MODE {
    int32_t width;
    int32_t height;
    uint16_t depth;
    int32_t refresh;  // Hz as the device reports it; 0 for the default
    int32_t kind;     // KQ_DSP_MODE_NORMAL, _MODE_X or _STANDARD_VGA
    int32_t card_id;  // the 3D card's identification; 0 in the list
    int32_t card_value;
    int32_t card_depth;
};
// The mode list is counted as the 32-bit program laid it out.
static_assert(sizeof(KQ_DSP_MODE) == 32, "a mode is counted as 32 bytes");
constexpr int32_t KQ_DSP_MODE_NORMAL = 0;
constexpr int32_t KQ_DSP_MODE_X = 1;
constexpr int32_t KQ_DSP_MODE_STANDARD_VGA = 2;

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

// The first video mode: 1 when it is set. The mode list comes from
// kq_dsp_init; the setup is kept until kq_dsp_deinit.
int kq_dsp_start(KQ_DSP_SETUP* setup);
// Clears the screen, returns the desktop to its own mode and releases
// everything the display holds.
void kq_dsp_deinit();
// The index of the listed mode of that size and depth, -1 when none.
int32_t kq_dsp_find_mode(int32_t width, int32_t height, int16_t depth);
// Makes mode index current in the current state (windowed or full screen),
// falling back on the desktop's mode; 0 only when the mode is below the
// minimum size.
int kq_dsp_switch_mode(int16_t index);

// The virtual buffer: resized by (dw, dh) within its limits (rect NULL or
// the full-screen picture rectangle, which follows it).
void kq_dsp_resize_virtual(KQ_BITMAP* bitmap, int16_t dw, int16_t dh, PLAT_RECT* rect);
// Lays the window out for a client of that size at (left, top); with out,
// only computes the window rectangle.
void kq_dsp_set_view_size(int32_t left, int32_t top, int32_t width, int32_t height, PLAT_RECT* out);
// Redraws the whole picture: after a mode set, a restore, an activation.
int kq_dsp_refresh();
// The frame: the bitmap (the game's copy of the virtual buffer) into the
// back surface, then the present. Flag 1 centres the bitmap first.
void kq_dsp_blit_bitmap(KQ_BITMAP* bitmap, int32_t flags);
int kq_dsp_blit_virtual();
int kq_dsp_flip();
// The tick count windowed; in full screen the present's result.
uint32_t kq_dsp_ticks(int32_t ignored);

// Shows text in a system-modal box; returns the answer (IDOK, IDYES, ...),
// or 1 when no box can be shown (the text is only logged then).
// caption NULL: the system's default caption. flags: message-box flags.
int kq_dsp_message_box(const char* text, const char* caption, int32_t flags);
// The same, with the text prefixed by "File <file>, line <line>".
int kq_dsp_message_box_at(const char* file, int32_t line, const char* text, const char* caption,
                          int32_t flags);
