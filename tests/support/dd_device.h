// The emulated display device for tests: a configured device on a window of
// the recorder class, and the calls a test makes on it most.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dd/dd.h"
#include "support/win_windows.h"

class DdDevice {
public:
    // desktop: the device's desktop mode; the window is made at (x, y) with
    // the recorder class's menu.
    explicit DdDevice(PLAT_DD_MODE desktop = {1280, 1024, 32, 60, 0}, int32_t x = 100, int32_t y = 50,
                      int32_t width = 320, int32_t height = 220);
    ~DdDevice();
    DdDevice(const DdDevice&) = delete;
    DdDevice& operator=(const DdDevice&) = delete;

    // A device at the exclusive level the display uses (the interface
    // queried, the first released), or NULL.
    PLAT_DD_DEVICE* open(uint32_t cooperative = kDisplayLevel);
    // Surfaces of the current screen mode.
    PLAT_DD_SURFACE* primary(bool flip_chain);
    PLAT_DD_SURFACE* offscreen(uint32_t width, uint32_t height, uint32_t bpp = 0, bool rgb555 = false);

    TestWindows& windows() { return windows_; }
    PLAT_HWND window() const { return window_; }
    PLAT_DD_DEVICE* device() const { return device_; }

    static constexpr uint32_t kDisplayLevel =
        DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;

private:
    TestWindows windows_;
    PLAT_HWND window_ = nullptr;
    PLAT_DD_DEVICE* device_ = nullptr;
};

// The surface description a call fills, sized.
PLAT_DD_SURFACEDESC dd_desc();
// Locks, runs the writer on the pixels and pitch, unlocks; 0 when the lock failed.
template <typename F>
int dd_write(PLAT_DD_SURFACE* surface, F writer) {
    PLAT_DD_SURFACEDESC d = dd_desc();
    if (plat_dd_lock(surface, nullptr, &d, DDLOCK_WAIT) != DD_OK) return 0;
    writer(static_cast<uint8_t*>(d.surface), d.pitch);
    plat_dd_unlock(surface, nullptr);
    return 1;
}
