// The emulated display device: what the display module asks of a DirectDraw
// driver, done in software. It lists modes, keeps one emulated screen whose
// mode a program may change, and hands out surfaces (a primary with or
// without a flip chain, system-memory offscreen surfaces), clippers and
// palettes. The real screen is never switched: the backend shows the visible
// page of the primary (platform/dd/present.h).
//
// Objects are counted: every handle given out is a reference to release.
// A call on a handle that is no longer live fails with DDERR_INVALIDOBJECT
// and never touches freed memory. Releasing a device takes every surface,
// clipper and palette it made with it.
//
// Surfaces have a padded pitch (at least 16 bytes past the row) whose
// padding holds a guard pattern, so a routine that writes past a row shows
// in tests. Pixels: 8 bits index a palette, 16 bits follow the masks of the
// device's 16-bit layout, 24 bits are B, G, R and 32 bits B, G, R, x.
//
// Every call is counted under its Windows method name ("Lock", "Blt",
// "SetEntries", ...), and a test can make any of them fail: once, n times, or
// by a sequence of results. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// The result type, DD_OK and the interface ids are shared with the system
// identity, whose DirectX probe makes the first DirectDraw calls.
#include "platform/os/identity.h"
#include "platform/win/window.h"

struct PLAT_DD_DEVICE;
struct PLAT_DD_SURFACE;
struct PLAT_DD_CLIPPER;
struct PLAT_DD_PALETTE;

// Results, with the values the framework relies on.
constexpr PLAT_HRESULT DDERR_GENERIC = static_cast<PLAT_HRESULT>(0x80004005u);
constexpr PLAT_HRESULT DDERR_UNSUPPORTED = static_cast<PLAT_HRESULT>(0x80004001u);
constexpr PLAT_HRESULT DDERR_OUTOFMEMORY = static_cast<PLAT_HRESULT>(0x8007000Eu);
constexpr PLAT_HRESULT DDERR_INVALIDPARAMS = static_cast<PLAT_HRESULT>(0x80070057u);
constexpr PLAT_HRESULT DDERR_INVALIDMODE = static_cast<PLAT_HRESULT>(0x8876005Au);
constexpr PLAT_HRESULT DDERR_INVALIDOBJECT = static_cast<PLAT_HRESULT>(0x88760082u);
constexpr PLAT_HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<PLAT_HRESULT>(0x88760091u);
constexpr PLAT_HRESULT DDERR_INVALIDRECT = static_cast<PLAT_HRESULT>(0x88760096u);
constexpr PLAT_HRESULT DDERR_NOCOOPERATIVELEVELSET = static_cast<PLAT_HRESULT>(0x887600D4u);
constexpr PLAT_HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<PLAT_HRESULT>(0x887600E1u);
constexpr PLAT_HRESULT DDERR_NOTFOUND = static_cast<PLAT_HRESULT>(0x887600FFu);
constexpr PLAT_HRESULT DDERR_SURFACEBUSY = static_cast<PLAT_HRESULT>(0x887601AEu);
constexpr PLAT_HRESULT DDERR_SURFACELOST = static_cast<PLAT_HRESULT>(0x887601C2u);
constexpr PLAT_HRESULT DDERR_WASSTILLDRAWING = static_cast<PLAT_HRESULT>(0x8876021Cu);
constexpr PLAT_HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<PLAT_HRESULT>(0x88760234u);
constexpr PLAT_HRESULT DDERR_NOPALETTEATTACHED = static_cast<PLAT_HRESULT>(0x8876023Cu);
constexpr PLAT_HRESULT DDERR_NOTFLIPPABLE = static_cast<PLAT_HRESULT>(0x88760246u);
constexpr PLAT_HRESULT DDERR_NOTLOCKED = static_cast<PLAT_HRESULT>(0x88760248u);
constexpr PLAT_HRESULT DDERR_WRONGMODE = static_cast<PLAT_HRESULT>(0x8876024Bu);

// Cooperative levels (DDSCL_NORMAL comes with the system identity).
constexpr uint32_t DDSCL_FULLSCREEN = 0x00000001;
constexpr uint32_t DDSCL_ALLOWREBOOT = 0x00000002;
constexpr uint32_t DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x00000010;
constexpr uint32_t DDSCL_ALLOWMODEX = 0x00000040;

// Which fields of a surface description count (DDSD_CAPS: the identity).
constexpr uint32_t DDSD_HEIGHT = 0x00000002;
constexpr uint32_t DDSD_WIDTH = 0x00000004;
constexpr uint32_t DDSD_PITCH = 0x00000008;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr uint32_t DDSD_LPSURFACE = 0x00000800;
constexpr uint32_t DDSD_PIXELFORMAT = 0x00001000;
constexpr uint32_t DDSD_REFRESHRATE = 0x00040000;

// Surface capabilities (DDSCAPS_PRIMARYSURFACE: the identity).
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x00000004;
constexpr uint32_t DDSCAPS_COMPLEX = 0x00000008;
constexpr uint32_t DDSCAPS_FLIP = 0x00000010;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr uint32_t DDSCAPS_VISIBLE = 0x00008000;
constexpr uint32_t DDSCAPS_MODEX = 0x00200000;
constexpr uint32_t DDSCAPS_STANDARDVGAMODE = 0x40000000;

constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr uint32_t DDPF_RGB = 0x00000040;

// Mode enumeration.
constexpr uint32_t DDEDM_REFRESHRATES = 0x00000001;
constexpr uint32_t DDEDM_STANDARDVGAMODES = 0x00000002;
constexpr int DDENUMRET_CANCEL = 0;
constexpr int DDENUMRET_OK = 1;

// Setting a mode: a standard VGA mode is asked for by this flag or, as the
// display passes it, by the surface capability's bit.
constexpr uint32_t DDSDM_STANDARDVGAMODE = 0x00000001;

constexpr uint32_t DDLOCK_WAIT = 0x00000001;
constexpr uint32_t DDBLT_COLORFILL = 0x00000400;
constexpr uint32_t DDBLT_WAIT = 0x01000000;
constexpr uint32_t DDFLIP_WAIT = 0x00000001;

// Palettes.
constexpr uint32_t DDPCAPS_8BIT = 0x00000004;
constexpr uint32_t DDPCAPS_ALLOW256 = 0x00000040;
constexpr uint8_t PC_RESERVED = 0x01;
constexpr uint8_t PC_EXPLICIT = 0x02;   // red is an index of the system palette
constexpr uint8_t PC_NOCOLLAPSE = 0x04;
constexpr int PLAT_DD_PALETTE_ENTRIES = 256;

struct PLAT_DD_PIXELFORMAT {
    uint32_t size;
    uint32_t flags;  // DDPF_RGB or DDPF_PALETTEINDEXED8
    uint32_t four_cc;
    uint32_t rgb_bit_count;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
    uint32_t alpha_mask;
};

// A surface or mode description. size must be sizeof(PLAT_DD_SURFACEDESC).
struct PLAT_DD_SURFACEDESC {
    uint32_t size;
    uint32_t flags;  // DDSD_*
    uint32_t height;
    uint32_t width;
    int32_t pitch;  // bytes from one row to the next
    uint32_t back_buffer_count;
    uint32_t refresh_rate;
    void* surface;  // the pixels while locked
    PLAT_DD_PIXELFORMAT pixel_format;
    uint32_t caps;  // DDSCAPS_*
};

struct PLAT_DD_CAPS {
    uint32_t size;  // sizeof(PLAT_DD_CAPS)
    uint32_t caps;
    uint32_t caps2;
    uint32_t surface_caps;  // what surfaces of the driver can be (DDSCAPS_*)
    uint32_t video_memory_total;
    uint32_t video_memory_free;
};

struct PLAT_DD_PALETTEENTRY {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;  // PC_*
};

struct PLAT_DD_BLTFX {
    uint32_t size;  // sizeof(PLAT_DD_BLTFX)
    uint32_t fill_color;  // a pixel value of the destination's format
};

// Called once per listed mode; DDENUMRET_CANCEL stops the enumeration.
typedef int (*PLAT_DD_ENUM_MODES_CALLBACK)(const PLAT_DD_SURFACEDESC* mode, void* context);

// ---- the device ----

// driver NULL: the default device. The handle answers the first interface.
PLAT_HRESULT plat_dd_create(const PLAT_GUID* driver, PLAT_DD_DEVICE** device);
// PLAT_IID_IDIRECTDRAW2 gives another reference to the same device.
PLAT_HRESULT plat_dd_query_interface(PLAT_DD_DEVICE* device, const PLAT_GUID& iid, PLAT_DD_DEVICE** result);
uint32_t plat_dd_add_ref(PLAT_DD_DEVICE* device);
// The references left; the last takes the device's objects with it.
uint32_t plat_dd_release(PLAT_DD_DEVICE* device);
PLAT_HRESULT plat_dd_set_cooperative_level(PLAT_DD_DEVICE* device, PLAT_HWND window, uint32_t flags);
// Driver and emulation capabilities; either may be NULL.
PLAT_HRESULT plat_dd_get_caps(PLAT_DD_DEVICE* device, PLAT_DD_CAPS* driver, PLAT_DD_CAPS* emulation);
// Without DDEDM_REFRESHRATES modes that differ only in refresh come once,
// with refresh 0; without DDEDM_STANDARDVGAMODES standard VGA modes are left
// out. A filter (may be NULL) keeps the modes with its width, height,
// bit count and refresh where its flags name them.
PLAT_HRESULT plat_dd_enum_modes(PLAT_DD_DEVICE* device, uint32_t flags, const PLAT_DD_SURFACEDESC* filter,
                                void* context, PLAT_DD_ENUM_MODES_CALLBACK callback);
// The emulated screen's mode now.
PLAT_HRESULT plat_dd_get_display_mode(PLAT_DD_DEVICE* device, PLAT_DD_SURFACEDESC* mode);
// Only listed modes (refresh 0: any); the screen changes, the video-memory
// surfaces are lost, and WM_DISPLAYCHANGE (depth, height << 16 | width) is
// sent to the cooperative window before this returns. Needs the exclusive
// level.
PLAT_HRESULT plat_dd_set_display_mode(PLAT_DD_DEVICE* device, uint32_t width, uint32_t height, uint32_t bpp,
                                      uint32_t refresh, uint32_t flags);
// Makes the first page of a flip chain the visible one again.
PLAT_HRESULT plat_dd_flip_to_gdi_surface(PLAT_DD_DEVICE* device);
PLAT_HRESULT plat_dd_create_surface(PLAT_DD_DEVICE* device, const PLAT_DD_SURFACEDESC* desc,
                                    PLAT_DD_SURFACE** surface);
PLAT_HRESULT plat_dd_create_clipper(PLAT_DD_DEVICE* device, uint32_t flags, PLAT_DD_CLIPPER** clipper);
// 256 entries are read from entries.
PLAT_HRESULT plat_dd_create_palette(PLAT_DD_DEVICE* device, uint32_t flags, const PLAT_DD_PALETTEENTRY* entries,
                                    PLAT_DD_PALETTE** palette);

// ---- surfaces ----

// PLAT_IID_IDIRECTDRAWSURFACE3 gives another reference to the same surface.
PLAT_HRESULT plat_dd_query_interface(PLAT_DD_SURFACE* surface, const PLAT_GUID& iid, PLAT_DD_SURFACE** result);
uint32_t plat_dd_add_ref(PLAT_DD_SURFACE* surface);
uint32_t plat_dd_release(PLAT_DD_SURFACE* surface);
// DDSCAPS_BACKBUFFER: the back buffer of a flip chain (a new reference).
PLAT_HRESULT plat_dd_get_attached_surface(PLAT_DD_SURFACE* surface, uint32_t caps, PLAT_DD_SURFACE** attached);
PLAT_HRESULT plat_dd_get_surface_desc(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACEDESC* desc);
// rect must be NULL: the whole surface is locked.
PLAT_HRESULT plat_dd_lock(PLAT_DD_SURFACE* surface, const PLAT_RECT* rect, PLAT_DD_SURFACEDESC* desc,
                          uint32_t flags);
PLAT_HRESULT plat_dd_unlock(PLAT_DD_SURFACE* surface, const PLAT_RECT* rect);
// A copy of the same size and format (rectangles NULL: whole surfaces), or
// with DDBLT_COLORFILL a fill of fx's colour. A destination with a clipper
// on a window is cut to that window's client area in screen coordinates.
PLAT_HRESULT plat_dd_blt(PLAT_DD_SURFACE* destination, const PLAT_RECT* destination_rect, PLAT_DD_SURFACE* source,
                         const PLAT_RECT* source_rect, uint32_t flags, const PLAT_DD_BLTFX* fx);
// Swaps the pages of a flip chain: the primary is always the visible page.
// override must be NULL.
PLAT_HRESULT plat_dd_flip(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACE* override, uint32_t flags);
// A lost surface (and, for a primary, its chain) gets memory again: noise,
// until the program draws. DDERR_WRONGMODE after a change of mode.
PLAT_HRESULT plat_dd_restore(PLAT_DD_SURFACE* surface);
PLAT_HRESULT plat_dd_set_clipper(PLAT_DD_SURFACE* surface, PLAT_DD_CLIPPER* clipper);
// 8-bit surfaces only; NULL detaches.
PLAT_HRESULT plat_dd_set_palette(PLAT_DD_SURFACE* surface, PLAT_DD_PALETTE* palette);

// ---- clippers and palettes ----

uint32_t plat_dd_release(PLAT_DD_CLIPPER* clipper);
PLAT_HRESULT plat_dd_clipper_set_hwnd(PLAT_DD_CLIPPER* clipper, uint32_t flags, PLAT_HWND window);
uint32_t plat_dd_release(PLAT_DD_PALETTE* palette);
PLAT_HRESULT plat_dd_set_entries(PLAT_DD_PALETTE* palette, uint32_t flags, uint32_t first, uint32_t count,
                                 const PLAT_DD_PALETTEENTRY* entries);
PLAT_HRESULT plat_dd_get_entries(PLAT_DD_PALETTE* palette, uint32_t flags, uint32_t first, uint32_t count,
                                 PLAT_DD_PALETTEENTRY* entries);

// The system palette: the 20 static colours (0-9, 246-255), black between.
// Explicit entries and 8-bit surfaces without a palette show these.
extern const PLAT_DD_PALETTEENTRY* const plat_dd_system_palette;  // 256 entries

// ---- the emulated screen ----

struct PLAT_DD_MODE {
    uint32_t width;
    uint32_t height;
    uint32_t bpp;
    uint32_t refresh;  // Hz; 0 for the default
    uint32_t caps;     // 0, DDSCAPS_MODEX or DDSCAPS_STANDARDVGAMODE
    bool operator==(const PLAT_DD_MODE&) const = default;
};

// The desktop's mode (the device's configuration, else the backend's screen
// at 32 bits) and the screen's mode now (the desktop's until a mode is set).
PLAT_DD_MODE plat_dd_desktop_mode();
PLAT_DD_MODE plat_dd_screen_mode();
// 1 while the screen is in a mode other than the desktop's.
int plat_dd_screen_changed();

// ---- for tests (and the headless program) ----

// What a device offers. Empty modes: the default list for the desktop's
// size; desktop width 0: the backend's screen at 32 bits.
struct PLAT_DD_CONFIG {
    std::vector<PLAT_DD_MODE> modes;
    PLAT_DD_MODE desktop;
    uint32_t surface_caps;  // reported by GetCaps (DDSCAPS_STANDARDVGAMODE, ...)
    int rgb555;             // 16-bit surfaces 5-5-5 instead of 5-6-5
};
// Takes effect for the devices made from now on; the screen returns to the
// desktop's mode.
void plat_dd_configure(const PLAT_DD_CONFIG& config);
// 320x200 ... 1280x1024 and the desktop's size, each at 8, 16, 24, 32 bits
// and 60 Hz, in size order, with 320x240x8 as Mode X.
std::vector<PLAT_DD_MODE> plat_dd_default_modes(uint32_t desktop_width, uint32_t desktop_height);

// The next calls of a method get these results in turn (DD_OK lets a call
// through and do its work); calls past the end run normally.
void plat_dd_fail(const char* method, const std::vector<PLAT_HRESULT>& results);
// Calls of a method since the last reset, failed ones included.
int plat_dd_calls(const char* method);
void plat_dd_forget_calls();
// The video-memory surfaces (a primary and its chain, never a system-memory
// surface) are lost: Lock, Blt and Flip report DDERR_SURFACELOST until
// Restore.
void plat_dd_lose_surfaces();

// Objects alive (devices, surfaces, clippers, palettes) and calls made on
// handles that were not.
int plat_dd_live_objects();
int plat_dd_misuses();
// The cooperative level last set, and its window.
uint32_t plat_dd_cooperative_flags();
PLAT_HWND plat_dd_cooperative_window();
// The primary surface alive now (not a reference), or NULL.
PLAT_DD_SURFACE* plat_dd_primary();
// A surface's bytes: height rows of pitch bytes, padding included.
std::vector<uint8_t> plat_dd_surface_bytes(PLAT_DD_SURFACE* surface, int32_t* pitch = nullptr);
// 1 when the padding of every row still holds the guard pattern.
int plat_dd_guard_intact(PLAT_DD_SURFACE* surface);
constexpr int32_t PLAT_DD_PITCH_PADDING = 16;
constexpr uint8_t PLAT_DD_GUARD_BYTE = 0xA5;

// Releases every object, forgets failures, counts and the configuration, and
// puts the screen back in the desktop's mode.
void plat_dd_reset();
