// Selection of the device backend. Every semantic of the layer lives above
// this interface, shared by both backends; a backend only reaches a device.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

enum PLAT_BACKEND_KIND {
    PLAT_BACKEND_HEADLESS,  // no device: scripted answers, recorded calls
    PLAT_BACKEND_SDL,       // SDL2 (joins with the program's skeleton)
};

// Chooses the backend; the headless one is current until this is called.
// Returns 1, or 0 when the backend is not available in this build.
int plat_backend_select(PLAT_BACKEND_KIND kind);
PLAT_BACKEND_KIND plat_backend_current();

// A message box as the shared layer hands it to a device: the caption as
// the caller gave it (NULL included) and the title the box shows.
struct PLAT_BOX_REQUEST {
    PLAT_HWND owner;
    const char* text;     // never NULL
    const char* caption;  // as given; may be NULL
    const char* title;    // what is shown: the caption, or "Error"
    uint32_t flags;
};

// What a backend provides. The shared layer has already applied every rule
// by the time one of these is called.
struct PLAT_BACKEND {
    PLAT_BACKEND_KIND kind;
    int (*message_box)(const PLAT_BOX_REQUEST* box);
    // A backend that keeps the debug lines itself (the headless one, for the
    // tests) sets this; otherwise the layer's rule applies: stderr when the
    // environment sets ZORBLIN_DEBUG, else nowhere.
    void (*record_debug_line)(const char* text);
};

extern const PLAT_BACKEND plat_backend_headless;

// The current backend; never NULL.
const PLAT_BACKEND* plat_backend();
