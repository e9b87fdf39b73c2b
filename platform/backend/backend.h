// Selection of the device backend. Every semantic of the layer lives above
// this interface, shared by both backends; a backend only reaches a device.
#pragma once

enum PLAT_BACKEND_KIND {
    PLAT_BACKEND_HEADLESS,  // no device: scripted answers, recorded calls
    PLAT_BACKEND_SDL,       // SDL2 (joins with the program's skeleton)
};

// Chooses the backend; the headless one is current until this is called.
// Returns 1, or 0 when the backend is not available in this build.
int plat_backend_select(PLAT_BACKEND_KIND kind);
PLAT_BACKEND_KIND plat_backend_current();
