// What the device and the presenter share: the objects behind the handles.
// Nothing outside platform/dd includes it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dd/dd.h"

struct PLAT_DD_PALETTE {
    uint32_t refs = 1;
    PLAT_DD_DEVICE* device = nullptr;
    uint32_t caps = 0;
    PLAT_DD_PALETTEENTRY entries[PLAT_DD_PALETTE_ENTRIES] = {};
};

struct PLAT_DD_CLIPPER {
    uint32_t refs = 1;
    PLAT_DD_DEVICE* device = nullptr;
    PLAT_HWND window = nullptr;
};

struct PLAT_DD_SURFACE {
    uint32_t refs = 1;
    PLAT_DD_DEVICE* device = nullptr;
    uint32_t caps = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;
    PLAT_DD_PIXELFORMAT format = {};
    // Exactly pitch x height bytes, so a write past the last row is caught
    // by the sanitizers; a flip swaps these between the pages.
    std::unique_ptr<uint8_t[]> bytes;
    bool locked = false;
    bool lost = false;
    PLAT_DD_MODE mode = {};  // the screen's mode when made: a restore needs it back
    PLAT_DD_SURFACE* back = nullptr;   // a flip chain's back buffer, owned by its primary
    PLAT_DD_SURFACE* front = nullptr;  // on a back buffer: its primary
    bool gdi_page_behind = false;      // a flip chain's first page is the back one now
    PLAT_DD_CLIPPER* clipper = nullptr;
    PLAT_DD_PALETTE* palette = nullptr;
};

// Bytes a pixel of the surface takes (1 to 4).
inline uint32_t dd_pixel_bytes(const PLAT_DD_SURFACE* surface) {
    return surface->format.rgb_bit_count / 8;
}

// The presenter is told that the visible page changed (present.cpp).
void dd_screen_changed();
