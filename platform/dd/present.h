// The presenter: how the emulated screen reaches a real one. It is shared
// by the backends, so a headless test reads back exactly the picture a
// player sees.
//
// Whenever the visible page changes (a Blt or Unlock on the primary, a
// Flip, a restore, a palette change) the device tells the backend through
// its screen_changed hook. The backend then shows the frame, at once or at
// a later pump when it paces its presents: it asks what is visible, gives a
// target of that size and has the region converted into it.
//
// What is visible: while the primary has a flip chain, the whole mode (full
// screen: the backend covers its display with it, scaled by the letterbox
// below); otherwise the client area of the window (the primary's clipper's,
// else the cooperative one) in screen coordinates, 1:1. Pixels come out as
// 0x00RRGGBB: 8 bits through the primary's palette (explicit entries and a
// primary without one through the system palette), 16 bits with each
// channel's top bits repeated below (white stays white), 24 and 32 bits as
// stored. Parts of the region off the emulated screen are black.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

struct PLAT_DD_VIEW {
    PLAT_HWND window;  // the window the picture shows in
    int fullscreen;    // 1: the mode covers the display
    int32_t x, y;      // the region's top-left on the emulated screen
    int32_t width, height;
};

// 0 when nothing is visible (no primary, or its window has gone).
int plat_dd_visible(PLAT_DD_VIEW* view);
// Converts the view's region into target: width x height pixels, rows
// pitch pixels apart. Allocates nothing.
void plat_dd_convert(const PLAT_DD_VIEW* view, uint32_t* target, int32_t pitch);
// The show of a backend without its own: the region, at the client area's
// size and from the region's origin, into the window's client pixels, and
// the window presented.
int plat_dd_show_in_window(const PLAT_DD_VIEW* view);

// Where a picture of width x height lands on a display of into_width x
// into_height: scaled by the largest factor that keeps its aspect and fits,
// centred (the bars are black).
void plat_letterbox(int32_t width, int32_t height, int32_t into_width, int32_t into_height, PLAT_RECT* out);
// The full-screen picture as the display shows it: the letterbox rectangle
// filled by nearest sampling, black around.
void plat_letterbox_scale(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t* screen,
                          int32_t screen_width, int32_t screen_height, int32_t screen_pitch);
