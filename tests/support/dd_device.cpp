/*
 * Puts the emulated DirectDraw device into a known state, opens it on a test window and creates
 * surfaces on it. The constructor resets and configures the device before it makes the window;
 * open then fills device_, which both surface calls use, so it has to come first. Device and frame
 * state are global, so the destructor resets them for the next test.
 */
#include "support/dd_device.h"

#include "platform/backend/headless/headless_screen.h"

DdDevice::DdDevice(PLAT_DD_MODE desktop, int32_t x, int32_t y, int32_t width, int32_t height) {
    plat_dd_reset();
    plat_headless_frame_forget();
    PLAT_DD_CONFIG config{};
    config.desktop = desktop;
    plat_dd_configure(config);
    window_ = windows_.create("Test", x, y, width, height);
}

DdDevice::~DdDevice() {
    // This body runs before windows_ is destroyed, so the device is reset ahead of the window
    // holder's own cleanup.
    plat_dd_reset();
    plat_headless_frame_forget();
}

PLAT_DD_DEVICE* DdDevice::open(uint32_t cooperative) {
    PLAT_DD_DEVICE* first = nullptr;
    if (plat_dd_create(nullptr, &first) != DD_OK) return nullptr;
    const PLAT_HRESULT r = plat_dd_query_interface(first, PLAT_IID_IDIRECTDRAW2, &device_);
    // Released before the query's result is looked at, so the first interface is let go on failure
    // too.
    plat_dd_release(first);
    if (r != DD_OK) return nullptr;
    if (plat_dd_set_cooperative_level(device_, window_, cooperative) != DD_OK) return nullptr;
    return device_;
}

PLAT_DD_SURFACE* DdDevice::primary(bool flip_chain) {
    PLAT_DD_SURFACEDESC d = dd_desc();
    d.flags = DDSD_CAPS;
    d.caps = DDSCAPS_PRIMARYSURFACE;
    if (flip_chain) {
        d.flags |= DDSD_BACKBUFFERCOUNT;
        d.caps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        d.back_buffer_count = 1;
    }
    PLAT_DD_SURFACE* s = nullptr;
    return plat_dd_create_surface(device_, &d, &s) == DD_OK ? s : nullptr;
}

PLAT_DD_SURFACE* DdDevice::offscreen(uint32_t width, uint32_t height, uint32_t bpp, bool rgb555) {
    PLAT_DD_SURFACEDESC d = dd_desc();
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.width = width;
    d.height = height;
    // With bpp 0 no pixel format is passed and the surface follows the screen mode. rgb555 matters
    // only at 16 bits, where it picks 5-5-5 masks over 5-6-5: white is 0x7FFF in one and 0xFFFF in
    // the other.
    if (bpp) {
        d.flags |= DDSD_PIXELFORMAT;
        d.pixel_format.size = sizeof d.pixel_format;
        d.pixel_format.rgb_bit_count = bpp;
        d.pixel_format.flags = bpp == 8 ? DDPF_PALETTEINDEXED8 : DDPF_RGB;
        if (bpp == 16) {
            d.pixel_format.red_mask = rgb555 ? 0x7C00 : 0xF800;
            d.pixel_format.green_mask = rgb555 ? 0x03E0 : 0x07E0;
            d.pixel_format.blue_mask = 0x001F;
        } else if (bpp > 16) {
            d.pixel_format.red_mask = 0xFF0000;
            d.pixel_format.green_mask = 0xFF00;
            d.pixel_format.blue_mask = 0xFF;
        }
    }
    PLAT_DD_SURFACE* s = nullptr;
    return plat_dd_create_surface(device_, &d, &s) == DD_OK ? s : nullptr;
}

PLAT_DD_SURFACEDESC dd_desc() {
    PLAT_DD_SURFACEDESC d{};
    d.size = sizeof d;
    return d;
}
