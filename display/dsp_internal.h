// Display-module state shared by the display's own files. It starts empty:
// until the display starts there is no setup, no accelerated OpenGL, no full
// screen and no window, and the message box runs in that state.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// Non-zero once the display setup is known and its debug switch is set.
extern int32_t kq_dsp_debug_log;
// Non-zero while accelerated OpenGL draws: boxes are only logged then.
extern int32_t kq_dsp_opengl;
// The owner of message boxes: none before a window exists, then the splash
// or the main window.
extern PLAT_HWND kq_dsp_box_owner;
