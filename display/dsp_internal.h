// Display-module state shared by the display's own files. It starts empty:
// until the display starts there is no setup, no accelerated OpenGL, no full
// screen and no window, and the message box runs in that state.
#pragma once

#include <cstdint>

#include "display/bitmap.h"
#include "display/dsp.h"
#include "platform/dd/dd.h"
#include "platform/win/window.h"

// The app setup, from kq_dsp_init on; the display setup, from kq_dsp_start on.
extern KQ_APP_SETUP* kq_dsp_app_setup;
extern KQ_DSP_SIZE* kq_dsp_sizes;
extern KQ_DSP_SETUP* kq_dsp_setup;

extern PLAT_HWND kq_dsp_main_window;
extern PLAT_HINSTANCE kq_dsp_instance;
extern PLAT_HCURSOR kq_dsp_cursor;
// The owner of message boxes: none before a window exists, then the splash
// or the main window.
extern PLAT_HWND kq_dsp_box_owner;

// The outer rectangle of the main window (screen) and its client rectangle.
extern PLAT_RECT kq_dsp_window_rect;
extern PLAT_RECT kq_dsp_client_rect;

// The display's own copy of the window-active flag; written only through
// kq_dsp_set_window_active, which writes the game's copy with it.
extern int32_t kq_dsp_window_active;
extern int32_t kq_dsp_minimised;
// Set while the move handler itself changes the window's size.
extern int32_t kq_dsp_move_guard;
// Non-zero once the surfaces and routines of a mode set exist.
extern int32_t kq_dsp_surfaces_ready;
// Non-zero while accelerated OpenGL draws: boxes are only logged then, and
// the menu bar never opens.
extern int32_t kq_dsp_gl_accelerated;

void kq_dsp_set_window_active(int32_t active);
// Makes the main window active again once the queue reaches it: every menu
// command and display switch ends with one.
void kq_dsp_post_resume();
// Where the window goes when no settings say otherwise: the design size as a
// client area, at the design position, or centred where that is negative.
void kq_dsp_default_window_rect(const KQ_APP_SETUP* setup, PLAT_RECT* rect);
// Frees the location buffer of kq_dsp_message_box_at; one of the display's
// buffers, released with them.
void kq_dsp_free_location_buffer();

// ---- video modes ----

// The list the probe fills: capacity grows by KQ_DSP_MODE_GROWTH entries.
constexpr int32_t KQ_DSP_MODE_GROWTH = 100;
extern KQ_DSP_MODE* kq_dsp_modes;
extern int32_t kq_dsp_mode_capacity;
extern int16_t kq_dsp_mode_count;
// Indices into the list, -1 until the probe: the mode in use, the last one
// of each state, and the desktop's.
extern int16_t kq_dsp_mode_current;
extern int16_t kq_dsp_mode_windowed;
extern int16_t kq_dsp_mode_fullscreen;
extern int16_t kq_dsp_mode_desktop;
// What the settings ask for (0: nothing); the probe starts there if it can.
extern int32_t kq_dsp_requested_width;
extern int32_t kq_dsp_requested_height;
extern int16_t kq_dsp_requested_depth;
// The positions in the size list of the two full-screen sizes.
extern int32_t kq_dsp_lowres_index;
extern int32_t kq_dsp_highres_index;

extern int32_t kq_dsp_started;
extern int32_t kq_dsp_fullscreen;
extern int32_t kq_dsp_256_colours;
extern int32_t kq_dsp_virtual_bytes;
// The menu bar while full screen has taken it off the window (0: none).
extern PLAT_HMENU kq_dsp_held_menu;

// The device's objects.
extern PLAT_DD_DEVICE* kq_dsp_dd;
extern PLAT_DD_SURFACE* kq_dsp_primary;
extern PLAT_DD_SURFACE* kq_dsp_back;
extern PLAT_DD_PALETTE* kq_dsp_dd_palette;
// Set once the full-screen present has shown its error since the last mode set.
extern int32_t kq_dsp_present_error_shown;

// The level both display states use: the display always owns the screen.
constexpr uint32_t KQ_DSP_COOPERATIVE_LEVEL =
    DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;

int kq_dsp_probe_modes();
int kq_dsp_enum_mode_callback(const PLAT_DD_SURFACEDESC* mode, void* context);
int kq_dsp_set_video_mode();
void kq_dsp_release_directdraw();
void kq_dsp_shutdown();
// Presents the picture a while after a full-screen mode set.
void kq_dsp_settle();
// Takes the caption and the menu bar off for full screen, or gives them back.
void kq_dsp_window_style_fullscreen(int fullscreen);

// ---- surface routines ----

// The slots a mode set fills by (virtual depth, surface depth); the palette
// slots are kq_dsp_routines' (display/routines.h).
struct KQ_DSP_SURFACE_ROUTINES {
    void (*put_pixel)(const PLAT_DD_SURFACEDESC* surface, int32_t x, int32_t y, uint8_t index);
    int (*present)();
    void (*fill)(const PLAT_DD_SURFACEDESC* surface, uint8_t value);
    void (*copy_virtual)(const PLAT_DD_SURFACEDESC* surface, const KQ_BITMAP* bitmap);
};
extern KQ_DSP_SURFACE_ROUTINES kq_dsp_surface_routines;
// Installs the members of the pair; 0 when the pair has none.
int kq_dsp_install_routines(int32_t virtual_depth, int32_t surface_depth);
// The windowed 8-bit palette that keeps the system's 20 colours; no mode
// set installs it.
void kq_dsp_set_palette_dd_windowed(const KQ_PALETTE* palette);

// ---- the virtual buffer and presentation ----

extern KQ_BITMAP kq_dsp_virtual;
// The client rectangle in screen coordinates (the windowed present's
// destination) and the full-screen picture rectangle.
extern PLAT_RECT kq_dsp_client_screen_rect;
extern PLAT_RECT kq_dsp_picture_rect;

int kq_dsp_buffers_init();
void kq_dsp_buffers_free();
int kq_dsp_present_window();
int kq_dsp_present_flip();
int kq_dsp_present_fullscreen_blt();
int kq_dsp_present_none();
// 1 with the surface locked and desc filled; 0 (desc zeroed, WM_CLOSE
// posted) when it cannot be.
int kq_dsp_surface_lock(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACEDESC* desc);
void kq_dsp_surface_unlock(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACEDESC* desc);
PLAT_HRESULT kq_dsp_restore_surfaces();
// Reads the window, client and client-on-screen rectangles of the main window.
void kq_dsp_read_window_rects();

// Back to the load state of the video modes, the surfaces and the buffers,
// for tests that start the display more than once in a process.
void kq_dsp_video_reset();
