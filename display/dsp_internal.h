// Display-module state shared by the display's own files. It starts empty:
// until the display starts there is no setup, no accelerated OpenGL, no full
// screen and no window, and the message box runs in that state.
#pragma once

#include <cstdint>

#include "display/dsp.h"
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
