// Video modes: the list the device offers, the mode to start in, setting a
// mode with its surfaces and routines, switching with a fallback, and the
// return to the desktop's mode at the end. The display always owns the
// screen: windowed only means the picture is copied into the client area
// while the window keeps its caption and menu.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/dsp_internal.h"
#include "display/input.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/mem.h"
#include "platform/time/time.h"
#include "platform/win/menu.h"

// Lists the device's video modes, picks one and rebuilds the DirectDraw device, surfaces and
// routines around it. The probe fills the shared list through its enumeration callback and leaves
// only indexes behind; the start fixes the virtual depth and its blitters; the mode set then
// builds from kq_dsp_mode_current and kq_dsp_fullscreen. A switch changes the index and runs the
// same mode set again, with the desktop's entry as its fallback. The list must be allocated before
// the probe and the probe must succeed before the start, because an index outside the list makes
// the mode set return 0.
KQ_DSP_MODE* kq_dsp_modes = nullptr;
int32_t kq_dsp_mode_capacity = 0;
int16_t kq_dsp_mode_count = 0;
// -1 stands for no mode. A value already here when the probe runs is kept, ahead of both the
// requested size and the desktop's mode.
int16_t kq_dsp_mode_current = -1;
// This and the next index remember the mode of each style: the probe seeds them from the desktop
// and current modes, then the start and each accepted switch overwrite the one that matches
// kq_dsp_fullscreen.
int16_t kq_dsp_mode_windowed = -1;
int16_t kq_dsp_mode_fullscreen = -1;
int16_t kq_dsp_mode_desktop = -1;
// A width of 0 means no request; otherwise width, height and depth must all match a listed mode
// exactly, or the desktop's mode is taken.
int32_t kq_dsp_requested_width = 0;
int32_t kq_dsp_requested_height = 0;
int16_t kq_dsp_requested_depth = 0;
int32_t kq_dsp_lowres_index = 0;
int32_t kq_dsp_highres_index = 0;

int32_t kq_dsp_started = 0;
int32_t kq_dsp_fullscreen = 0;
// 1 when the mode's depth equals the virtual depth, whatever that depth is: a 16-bit picture in a
// 16-bit mode sets it too.
int32_t kq_dsp_256_colours = 0;
int32_t kq_dsp_virtual_bytes = 1;
// The menu taken off the window for full screen, kept here so it can be put back; 0 while
// windowed.
PLAT_HMENU kq_dsp_held_menu = 0;

PLAT_DD_DEVICE* kq_dsp_dd = nullptr;
PLAT_DD_SURFACE* kq_dsp_primary = nullptr;
// In full screen this is the buffer attached to the primary; windowed it is a separate surface in
// system memory, as large as the mode.
PLAT_DD_SURFACE* kq_dsp_back = nullptr;
PLAT_DD_PALETTE* kq_dsp_dd_palette = nullptr;
int32_t kq_dsp_present_error_shown = 0;

namespace {

constexpr const char* kNoModeText =
    "We could not determine the graphic mode. You probably tried to run this programm from a fullscreen DOS "
    "shell. Now that we are back into windows mode we are going to check the video modes one last time. If you "
    "get this message again then there is something we cannot figure out on your system and this program will "
    "quit.You should try to run it again by double clicking on its icon...";
constexpr const char* kListMemoryText = "Can't allocate memory for list of video modes";
constexpr const char* kBelowMinimumText = "New video mode resolution must be at least equal to %dx%d.";
constexpr const char* kFallbackText = "An error occured while switching video mode. Using default video mode.";
constexpr const char* kSwitchFailedText = "Error switching mode, Quitting!";
constexpr const char* kSwitchFailedCaption = "Fatal Error";
constexpr const char* kRestoreFailedText = "Error restoring video mode!";
constexpr const char* kNoOpenGlText = "OpenGL rendering isn't available.";
constexpr const char* kModeListName = "KQ_DSP video mode list";

// Settling: presents that let a fresh full-screen mode come up.
constexpr int32_t kSettleMs = 5000;
constexpr int32_t kSettleWidePasses = 220;
constexpr int32_t kSettleNarrowPasses = 1100;
constexpr int32_t kSettleNarrowWidth = 320;
// The desktop is set back only when it is at least this size.
constexpr int32_t kRestoreWidth = 640;
constexpr int32_t kRestoreHeight = 480;

// Does not check the index, so callers need mode_known first. The reference points into the list
// and goes stale when the list is reallocated.
const KQ_DSP_MODE& current_mode() {
    return kq_dsp_modes[kq_dsp_mode_current];
}

bool mode_known(int16_t index) {
    return index >= 0 && index < kq_dsp_mode_count;
}

// The setup and its flag are both optional. The relaxed store publishes the flag alone and puts no
// order on the writes around it.
void set_display_ready(int32_t ready) {
    if (kq_dsp_app_setup && kq_dsp_app_setup->display_ready)
        kq_dsp_app_setup->display_ready->store(ready, std::memory_order_relaxed);
}

// Runs before surfaces are released or rebuilt, so code that tests these flags does not take the
// old surfaces for live ones.
void not_ready() {
    kq_dsp_mode_set = 0;
    kq_dsp_surfaces_ready = 0;
    set_display_ready(0);
}

// Takes the pointer by reference so it can be cleared as well; a second release of the same object
// then does nothing.
template <typename T>
void release(T*& object) {
    if (object) plat_dd_release(object);
    object = nullptr;
}

// The first interface gives way to the second.
PLAT_HRESULT open_device() {
    PLAT_DD_DEVICE* first = nullptr;
    PLAT_HRESULT r = plat_dd_create(nullptr, &first);
    if (r != DD_OK) return r;
    // The queried interface carries its own reference, so the first one is released whether or not
    // the query succeeded.
    r = plat_dd_query_interface(first, PLAT_IID_IDIRECTDRAW2, &kq_dsp_dd);
    plat_dd_release(first);
    return r;
}

int probe_failed(const char* text) {
    release(kq_dsp_dd);
    return kq_dsp_fatal_error(text);
}

bool same_size(const KQ_DSP_MODE& m, int32_t width, int32_t height) {
    return m.width == width && m.height == height;
}

// A size of the size list; the list ends at width 0.
bool size_at(int32_t index, KQ_DSP_SIZE* size) {
    if (!kq_dsp_sizes || index < 0) return false;
    // Walks up from the start instead of reading the index directly, because an index beyond the
    // terminator would read past the list. With three sizes and an index of 5, the walk stops at
    // entry 3, whose width is 0.
    for (int32_t i = 0; i <= index; ++i)
        if (kq_dsp_sizes[i].width == 0) return false;
    *size = kq_dsp_sizes[index];
    return true;
}

bool is_size(const KQ_DSP_MODE& m, int32_t index) {
    KQ_DSP_SIZE size;
    return size_at(index, &size) && same_size(m, size.width, size.height);
}

PLAT_DD_SURFACEDESC sized_desc() {
    PLAT_DD_SURFACEDESC d;
    // DirectDraw recognises a descriptor by its size field and reads the members named in flags;
    // zeroing keeps the rest from holding stray values.
    std::memset(&d, 0, sizeof d);
    d.size = sizeof d;
    return d;
}

// A surface as the third interface, the first given back.
PLAT_HRESULT create_surface(const PLAT_DD_SURFACEDESC& desc, PLAT_DD_SURFACE** surface) {
    PLAT_DD_SURFACE* first = nullptr;
    PLAT_HRESULT r = plat_dd_create_surface(kq_dsp_dd, &desc, &first);
    if (r != DD_OK) return r;
    r = plat_dd_query_interface(first, PLAT_IID_IDIRECTDRAWSURFACE3, surface);
    plat_dd_release(first);
    return r;
}

// One create call makes the primary with its back buffer, which is then fetched from it. On
// failure the primary may stay behind; the next kq_dsp_release_directdraw frees it.
bool make_fullscreen_surfaces() {
    PLAT_DD_SURFACEDESC d = sized_desc();
    d.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    d.back_buffer_count = 1;
    if (create_surface(d, &kq_dsp_primary) != DD_OK) return false;
    if (plat_dd_get_attached_surface(kq_dsp_primary, DDSCAPS_BACKBUFFER, &kq_dsp_back) != DD_OK) return false;
    kq_dsp_surface_routines.present =
        current_mode().kind == KQ_DSP_MODE_X ? kq_dsp_present_flip : kq_dsp_present_fullscreen_blt;
    return true;
}

// The primary covers the whole screen here, so a clipper tied to the main window confines the
// copies to the window's visible part.
bool make_windowed_surfaces() {
    PLAT_DD_SURFACEDESC d = sized_desc();
    d.flags = DDSD_CAPS;
    d.caps = DDSCAPS_PRIMARYSURFACE;
    if (create_surface(d, &kq_dsp_primary) != DD_OK) return false;
    PLAT_DD_CLIPPER* clipper = nullptr;
    if (plat_dd_create_clipper(kq_dsp_dd, 0, &clipper) != DD_OK) return false;
    const bool attached = plat_dd_clipper_set_hwnd(clipper, 0, kq_dsp_main_window) == DD_OK &&
                          plat_dd_set_clipper(kq_dsp_primary, clipper) == DD_OK;
    // The primary holds the clipper now; the display needs no reference.
    plat_dd_release(clipper);
    if (!attached) return false;
    PLAT_DD_SURFACEDESC b = sized_desc();
    b.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    b.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    b.width = static_cast<uint32_t>(current_mode().width);
    b.height = static_cast<uint32_t>(current_mode().height);
    if (create_surface(b, &kq_dsp_back) != DD_OK) return false;
    kq_dsp_read_window_rects();
    kq_dsp_surface_routines.present = kq_dsp_present_window;
    return true;
}

// The routines that fit the back surface; for 16 bits its layout too.
bool install_for_back_surface() {
    PLAT_DD_SURFACEDESC d = sized_desc();
    if (plat_dd_get_surface_desc(kq_dsp_back, &d) != DD_OK) return false;
    // The depth comes from the surface actually made, not from the mode list, so the routines
    // match the memory they write to.
    const int32_t depth = static_cast<int32_t>(d.pixel_format.rgb_bit_count);
    // 16-bit surfaces come in more than one layout, such as 5-6-5 and 5-5-5 bits, and only the
    // masks tell them apart.
    if (depth == 16)
        kq_dsp_set_pixel_format(static_cast<uint16_t>(d.pixel_format.red_mask),
                                static_cast<uint16_t>(d.pixel_format.green_mask),
                                static_cast<uint16_t>(d.pixel_format.blue_mask));
    return kq_dsp_install_routines(kq_dsp_virtual_depth, depth) != 0;
}

void set_game_flags() {
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    if (!app) return;
    const int32_t low = is_size(current_mode(), kq_dsp_lowres_index) ? 1 : 0;
    // The low size wins: if both indexes name the same size, only the low flag is set, so the two
    // are never 1 together.
    const int32_t high = !low && is_size(current_mode(), kq_dsp_highres_index) ? 1 : 0;
    if (app->fullscreen) *app->fullscreen = kq_dsp_fullscreen;
    set_display_ready(1);
    if (app->lowres) *app->lowres = low;
    if (app->highres) *app->highres = high;
}

// The fitted picture rectangle: inside the mode less its margins.
void fit_picture_rect() {
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    const int32_t mx = app ? app->margin_x : 0, my = app ? app->margin_y : 0;
    PLAT_RECT& r = kq_dsp_picture_rect;
    // An axis is changed only when the picture is too large for it; a smaller picture keeps its
    // place. In a mode 640 wide with a margin of 40, a picture wider than 600 becomes 20..620.
    if (r.right - r.left > current_mode().width - mx) {
        r.left = mx / 2;
        r.right = current_mode().width - mx / 2;
    }
    if (r.bottom - r.top > current_mode().height - my) {
        r.top = my / 2;
        r.bottom = current_mode().height - my / 2;
    }
}

void common_tail() {
    kq_dsp_256_colours = current_mode().depth == kq_dsp_virtual_depth ? 1 : 0;
    // An empty or inverted client rectangle would give a view without area, so the game's own size
    // stands in for it.
    if (kq_dsp_client_rect.right <= kq_dsp_client_rect.left || kq_dsp_client_rect.bottom <= kq_dsp_client_rect.top)
        kq_dsp_client_rect = {0, 0, kq_dsp_app_setup->width, kq_dsp_app_setup->height};
    kq_dsp_set_view_size(kq_dsp_window_rect.left, kq_dsp_window_rect.top,
                         kq_dsp_client_rect.right - kq_dsp_client_rect.left,
                         kq_dsp_client_rect.bottom - kq_dsp_client_rect.top, nullptr);
    if (kq_dsp_fullscreen) {
        fit_picture_rect();
        const PLAT_RECT& r = kq_dsp_picture_rect;
        // The resize takes differences, not sizes: a picture rectangle 600 wide over a 640 wide
        // buffer passes -40.
        kq_dsp_resize_virtual(&kq_dsp_virtual, static_cast<int16_t>(r.right - r.left - kq_dsp_virtual.buffer_w),
                              static_cast<int16_t>(r.bottom - r.top - kq_dsp_virtual.buffer_h), &kq_dsp_picture_rect);
        kq_dsp_ticks(0);
    }
    if (!kq_dsp_minimised) kq_dsp_refresh();
    // Copied after the resize above, so the caller gets the bitmap as it stands for this mode.
    if (kq_dsp_setup && kq_dsp_setup->mode) *kq_dsp_setup->mode = current_mode();
    if (kq_dsp_setup && kq_dsp_setup->bitmap) *kq_dsp_setup->bitmap = kq_dsp_virtual;
    kq_dsp_mode_set = 1;
    set_game_flags();
    // Each mode set points the render pair back at the blit pair, so a render routine installed in
    // between does not survive a switch.
    kq_dsp_routines.render = kq_dsp_routines.blit;
    kq_dsp_routines.render_transp = kq_dsp_routines.blit_transp;
}

}  // namespace

// The full-screen mode settles over some presents of the picture; the
// height copied shrinks with the mode's bytes per pixel, as it always has.
void kq_dsp_settle() {
    // A copy of the descriptor, so that lowering its height leaves the virtual bitmap's own height
    // alone.
    KQ_BITMAP copy = kq_dsp_virtual;
    int32_t passes = kSettleNarrowPasses;
    if (current_mode().width > kSettleNarrowWidth) {
        const int32_t bytes = current_mode().depth / 8;
        // For a 640x480 picture in a 16-bit mode, 320 * 240 / 640 gives 120 rows; in an 8-bit mode
        // all 480 remain. The test keeps an empty bitmap or a depth below 8 from dividing by zero.
        if (copy.buffer_w > 0 && bytes > 0)
            copy.buffer_h = static_cast<int16_t>(((copy.buffer_w / bytes) * (copy.buffer_h / bytes)) / copy.buffer_w);
        passes = kSettleWidePasses;
    }
    // The passes end at their count or at the time limit, whichever comes first. Unsigned
    // subtraction keeps the elapsed time right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x100 is 512 ms.
    const uint32_t start = plat_get_tick_count();
    for (int32_t pass = 0; pass < passes && plat_get_tick_count() - start < static_cast<uint32_t>(kSettleMs);
         ++pass) {
        kq_dsp_ticks(0);
        for (int i = 0; i < 3; ++i) kq_dsp_blit_bitmap(&copy, 0);
        kq_dsp_ticks(0);
    }
}

namespace {

std::string format_minimum(int32_t width, int32_t height) {
    char text[128];
    std::snprintf(text, sizeof text, kBelowMinimumText, width, height);
    return text;
}

}  // namespace

// Opens a device only to list modes and read the desktop's, and releases it on success and failure
// alike; kq_dsp_set_video_mode opens its own later. Returns 1 only when both a current and a
// desktop mode were found.
int kq_dsp_probe_modes() {
    not_ready();
    // A second probe lists the modes afresh.
    kq_dsp_mode_count = 0;
    if (plat_dd_create(nullptr, &kq_dsp_dd) != DD_OK) {
        kq_dsp_dd = nullptr;
        return probe_failed("DirectDraw Init FAILED 01");
    }
    // The query writes its result to kq_dsp_dd, so the first interface moves to a local and the
    // global is cleared; if the query fails, probe_failed then finds no stale pointer to release.
    PLAT_DD_DEVICE* first = kq_dsp_dd;
    kq_dsp_dd = nullptr;
    const PLAT_HRESULT queried = plat_dd_query_interface(first, PLAT_IID_IDIRECTDRAW2, &kq_dsp_dd);
    plat_dd_release(first);
    if (queried != DD_OK) return probe_failed("DirectDraw Init FAILED 02");
    if (plat_dd_set_cooperative_level(kq_dsp_dd, kq_dsp_main_window, KQ_DSP_COOPERATIVE_LEVEL) != DD_OK)
        return probe_failed("DirectDraw Init FAILED 03");
    PLAT_DD_CAPS caps;
    std::memset(&caps, 0, sizeof caps);
    caps.size = sizeof caps;
    if (plat_dd_get_caps(kq_dsp_dd, &caps, nullptr) != DD_OK) return probe_failed("DirectDraw Init FAILED 03A");
    // With refresh rates asked for, one size and depth can be listed several times, once for each
    // rate. Standard VGA modes are requested only from a device that reports them.
    const uint32_t enum_flags =
        DDEDM_REFRESHRATES | ((caps.surface_caps & DDSCAPS_STANDARDVGAMODE) ? DDEDM_STANDARDVGAMODES : 0);
    if (plat_dd_enum_modes(kq_dsp_dd, enum_flags, nullptr, nullptr, kq_dsp_enum_mode_callback) != DD_OK)
        return probe_failed("DirectDraw Init FAILED 03B");
    // Read before this function sets any mode, so it describes the screen as the probe found it.
    PLAT_DD_SURFACEDESC desktop = sized_desc();
    if (plat_dd_get_display_mode(kq_dsp_dd, &desktop) != DD_OK) return probe_failed("DirectDraw Init FAILED 03C");

    if (kq_dsp_mode_current < 0 && kq_dsp_requested_width > 0) {
        for (int16_t i = 0; i < kq_dsp_mode_count; ++i) {
            const KQ_DSP_MODE& m = kq_dsp_modes[i];
            if (same_size(m, kq_dsp_requested_width, kq_dsp_requested_height) && m.depth == kq_dsp_requested_depth) {
                kq_dsp_mode_current = i;
                break;
            }
        }
    }
    // There is no break, so among entries differing only in refresh rate the desktop index ends on
    // the last, while an unset current index takes the first. With matches at 4 and 5, desktop is
    // 5 and current 4.
    for (int16_t i = 0; i < kq_dsp_mode_count; ++i) {
        const KQ_DSP_MODE& m = kq_dsp_modes[i];
        if (!same_size(m, int32_t(desktop.width), int32_t(desktop.height)) ||
            m.depth != desktop.pixel_format.rgb_bit_count)
            continue;
        kq_dsp_mode_desktop = i;
        if (kq_dsp_mode_current < 0) kq_dsp_mode_current = i;
    }
    kq_dsp_mode_windowed = kq_dsp_mode_desktop;
    kq_dsp_mode_fullscreen = kq_dsp_mode_current;
    release(kq_dsp_dd);
    // A missing desktop entry fails the probe even when the requested mode was found, since the
    // switch's fallback and the shutdown both return to it.
    if (kq_dsp_mode_current < 0 || kq_dsp_mode_desktop < 0) {
        kq_dsp_message_box(kNoModeText, nullptr, 0);
        return 0;
    }
    return 1;
}

int kq_dsp_enum_mode_callback(const PLAT_DD_SURFACEDESC* desc, void*) {
    // The callback extends a list but never creates one, so without an initial allocation the
    // enumeration stops at the first mode.
    if (!kq_dsp_modes || kq_dsp_mode_count >= kq_dsp_mode_capacity) return DDENUMRET_CANCEL;
    KQ_DSP_MODE& m = kq_dsp_modes[kq_dsp_mode_count];
    m = KQ_DSP_MODE{};
    m.width = static_cast<int32_t>(desc->width);
    m.height = static_cast<int32_t>(desc->height);
    m.depth = static_cast<uint16_t>(desc->pixel_format.rgb_bit_count);
    m.refresh = static_cast<int32_t>(desc->refresh_rate);
    // The VGA bit is tested first, so a mode carrying both bits counts as standard VGA.
    m.kind = (desc->caps & DDSCAPS_STANDARDVGAMODE) ? KQ_DSP_MODE_STANDARD_VGA
             : (desc->caps & DDSCAPS_MODEX)         ? KQ_DSP_MODE_X
                                                    : KQ_DSP_MODE_NORMAL;
    // Each such mode overwrites the format, so the last one listed stands until a mode set reads
    // the layout of the real back surface.
    if (m.kind == KQ_DSP_MODE_NORMAL && m.depth == 16)
        kq_dsp_set_pixel_format(static_cast<uint16_t>(desc->pixel_format.red_mask),
                                static_cast<uint16_t>(desc->pixel_format.green_mask),
                                static_cast<uint16_t>(desc->pixel_format.blue_mask));
    ++kq_dsp_mode_count;
    // The list grows as soon as it is full, not when the next mode arrives: with room for 8,
    // storing the eighth already triggers it. A free slot is therefore ready at every call.
    if (kq_dsp_mode_count < kq_dsp_mode_capacity) return DDENUMRET_OK;
    const int32_t capacity = kq_dsp_mode_capacity + KQ_DSP_MODE_GROWTH;
    void* grown = kq_mem_realloc(kq_dsp_modes, sizeof(KQ_DSP_MODE) * static_cast<size_t>(capacity));
    if (!grown) {
        // The mode just stored is given up, which keeps the count below the capacity; those before
        // it remain listed.
        --kq_dsp_mode_count;
        kq_dsp_message_box(kListMemoryText, nullptr, 0);
        return DDENUMRET_CANCEL;
    }
    // The block may have moved, so m must not be used from here on.
    kq_dsp_modes = static_cast<KQ_DSP_MODE*>(grown);
    std::memset(kq_dsp_modes + kq_dsp_mode_capacity, 0, sizeof(KQ_DSP_MODE) * KQ_DSP_MODE_GROWTH);
    kq_dsp_mode_capacity = capacity;
    if (kq_dsp_names_blocks()) kq_mem_name(kq_dsp_modes, kModeListName);
    return DDENUMRET_OK;
}

// Returns the first match or -1. The refresh rate is not compared, and standard VGA modes are
// passed over.
int32_t kq_dsp_find_mode(int32_t width, int32_t height, int16_t depth) {
    for (int16_t i = 0; i < kq_dsp_mode_count; ++i) {
        const KQ_DSP_MODE& m = kq_dsp_modes[i];
        if (same_size(m, width, height) && !(m.kind & KQ_DSP_MODE_STANDARD_VGA) &&
            m.depth == static_cast<uint16_t>(depth))
            return i;
    }
    return -1;
}

// Tears everything down and builds it again in a fixed order: device, cooperative level, display
// mode, surfaces, routines, then the shared tail. A 0 can leave some objects made; the release at
// the top of the next call, or the shutdown, frees them.
int kq_dsp_set_video_mode() {
    not_ready();
    kq_dsp_release_directdraw();
    kq_dsp_present_error_shown = 0;
    if (!mode_known(kq_dsp_mode_current) || !kq_dsp_app_setup) return 0;
    const KQ_DSP_MODE& mode = current_mode();
    if (open_device() != DD_OK) return 0;
    // DirectDraw wants the cooperative level set before it creates surfaces.
    if (plat_dd_set_cooperative_level(kq_dsp_dd, kq_dsp_main_window, KQ_DSP_COOPERATIVE_LEVEL) != DD_OK) return 0;
    const uint32_t flags = mode.kind == KQ_DSP_MODE_STANDARD_VGA ? DDSCAPS_STANDARDVGAMODE : 0;
    if (plat_dd_set_display_mode(kq_dsp_dd, uint32_t(mode.width), uint32_t(mode.height), mode.depth,
                                 uint32_t(mode.refresh), flags) != DD_OK)
        return 0;
    if (!(kq_dsp_fullscreen ? make_fullscreen_surfaces() : make_windowed_surfaces())) return 0;
    // Has to follow the surfaces, because it reads the back surface's depth and masks.
    if (!install_for_back_surface()) return 0;
    kq_dsp_surfaces_ready = 1;
    common_tail();
    return 1;
}

void kq_dsp_window_style_fullscreen(int fullscreen) {
    PLAT_HWND w = kq_dsp_main_window;
    if (!w) return;
    const uint32_t style = static_cast<uint32_t>(plat_get_window_long(w, GWL_STYLE));
    if (fullscreen) {
        // Taken only when none is held: on a repeated full-screen call the window has no menu any
        // more, and storing that 0 would lose the real one.
        if (!kq_dsp_held_menu) kq_dsp_held_menu = plat_get_menu(w);
        plat_set_menu(w, 0);
        plat_set_window_long(w, GWL_STYLE, static_cast<int32_t>(style & ~WS_CAPTION));
        return;
    }
    // A menu the window has been given in the meantime is left in place, not replaced by the held
    // one.
    if (kq_dsp_held_menu && !plat_get_menu(w)) plat_set_menu(w, kq_dsp_held_menu);
    kq_dsp_held_menu = 0;
    plat_set_window_long(w, GWL_STYLE, static_cast<int32_t>(style | WS_OVERLAPPEDWINDOW));
}

// The caller sets kq_dsp_fullscreen beforehand; this function only follows it. 0 means the request
// was refused before anything changed.
int kq_dsp_switch_mode(int16_t index) {
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    if (!mode_known(index) || !app) return 0;
    if (kq_dsp_modes[index].width < app->min_width || kq_dsp_modes[index].height < app->min_height) {
        // The temporary string lives until the end of this statement, so its pointer is valid for
        // the whole call.
        kq_dsp_message_box(format_minimum(app->min_width, app->min_height).c_str(), nullptr, 0);
        return 0;
    }
    // Comes before the mode set, whose windowed path reads the window's rectangles; they should be
    // those of the new frame.
    kq_dsp_window_style_fullscreen(kq_dsp_fullscreen);
    if (kq_dsp_fullscreen)
        kq_dsp_mode_fullscreen = index;
    else
        kq_dsp_mode_windowed = index;
    kq_dsp_mode_current = index;
    if (kq_dsp_set_video_mode()) return 1;
    // The fallback is always windowed and in the desktop's mode, whichever style was asked for.
    kq_dsp_fullscreen = 0;
    kq_dsp_window_style_fullscreen(0);
    kq_dsp_mode_current = kq_dsp_mode_desktop;
    if (kq_dsp_set_video_mode()) {
        kq_dsp_message_box(kFallbackText, nullptr, 0);
        return 1;
    }
    kq_dsp_message_box(kSwitchFailedText, kSwitchFailedCaption, 0);
    // Posted rather than sent, so the close is handled by the message loop after this call has
    // returned, not in the middle of the switch.
    if (kq_dsp_main_window) plat_post_message(kq_dsp_main_window, WM_CLOSE, 0, 0);
    return 1;
}

int kq_dsp_start(KQ_DSP_SETUP* setup) {
    if (!setup || !kq_dsp_app_setup) return 0;
    kq_dsp_setup = setup;
    kq_dsp_started = 1;
    if (setup->use_opengl) {
        // The OpenGL path is not built; the DirectDraw one is the program's.
        kq_dsp_message_box(kNoOpenGlText, nullptr, 0);
        return 0;
    }
    // A virtual depth not listed below keeps the blitters already installed and is treated as 8
    // bits, one byte a pixel.
    KQ_BIT_COPY_PROC blit = kq_dsp_routines.blit, blit_transp = kq_dsp_routines.blit_transp;
    int32_t depth = 8, bytes = 1;
    switch (setup->virtual_depth) {
    case 8: blit = kq_bit_copy_soft_8, blit_transp = kq_bit_copy_transp_soft_8; break;
    case 16:
        depth = 16, bytes = 2;
        blit = kq_bit_copy_soft_16, blit_transp = kq_bit_copy_transp_soft_16;
        // The bitmap must hold 16-bit pixels before the 16-bit blitters work on it; a failed
        // conversion ends the start before any mode is set.
        if (kq_dsp_virtual.bpp != 16 && !kq_bit_convert(&kq_dsp_virtual, 16)) return 0;
        break;
    case 24: depth = 24, bytes = 3, blit = kq_bit_copy_soft_24, blit_transp = kq_bit_copy_transp_soft_24; break;
    case 32: depth = 32, bytes = 4, blit = kq_bit_copy_soft_32, blit_transp = kq_bit_copy_transp_soft_32; break;
    default: break;
    }
    kq_dsp_virtual_depth = depth;
    kq_dsp_virtual_bytes = bytes;
    kq_dsp_routines.blit = blit;
    kq_dsp_routines.blit_transp = blit_transp;
    // Cleared first, so a start that fails later leaves zeros with the caller; a successful mode
    // set fills both in.
    if (setup->mode) *setup->mode = KQ_DSP_MODE{};
    if (setup->bitmap) *setup->bitmap = KQ_BITMAP{};
    if (!mode_known(kq_dsp_mode_current)) return 0;
    // A mode shallower than the picture is traded for the same size at the virtual depth: a 16-bit
    // picture with 640x480 at 8 bits looks for 640x480 at 16. Without such an entry the shallow
    // mode stays.
    if (current_mode().depth < depth) {
        const int32_t same = kq_dsp_find_mode(current_mode().width, current_mode().height, int16_t(depth));
        if (same >= 0) kq_dsp_mode_current = static_cast<int16_t>(same);
    }
    const int result = kq_dsp_set_video_mode();
    // The devices are taken whatever the mode set gave: a failed one has
    // shown its message and posted the close already.
    kq_input_activate(1);
    if (result && kq_dsp_fullscreen) kq_dsp_settle();
    kq_dsp_window_style_fullscreen(kq_dsp_fullscreen);
    // Recorded afterwards because the depth check above may have moved the current index since the
    // probe.
    if (kq_dsp_fullscreen)
        kq_dsp_mode_fullscreen = kq_dsp_mode_current;
    else
        kq_dsp_mode_windowed = kq_dsp_mode_current;
    return result;
}

// Without a device there is nothing to free, so repeated calls are harmless. The objects go before
// the device that made them.
void kq_dsp_release_directdraw() {
    not_ready();
    if (!kq_dsp_dd) return;
    release(kq_dsp_dd_palette);
    // The back buffer fetched from the primary carries a reference of its own and needs its own
    // release, ahead of the primary's.
    if (kq_dsp_primary) release(kq_dsp_back);
    release(kq_dsp_primary);
    release(kq_dsp_dd);
}

void kq_dsp_shutdown() {
    if (kq_dsp_mode_set) {
        kq_bit_fill(&kq_dsp_virtual, nullptr, 0);
        kq_dsp_refresh();
    }
    // After a failed probe an index may be -1, and mode_known keeps it from being used on the
    // list.
    if (mode_known(kq_dsp_mode_desktop) && mode_known(kq_dsp_mode_current) &&
        kq_dsp_mode_current != kq_dsp_mode_desktop) {
        const KQ_DSP_MODE& desktop = kq_dsp_modes[kq_dsp_mode_desktop];
        if (desktop.width >= kRestoreWidth || desktop.height >= kRestoreHeight) {
            kq_dsp_mode_current = kq_dsp_mode_desktop;
            // Selects the windowed path, so the desktop's mode is restored without building a
            // flipping chain.
            kq_dsp_fullscreen = 0;
            if (!kq_dsp_set_video_mode()) kq_dsp_message_box(kRestoreFailedText, nullptr, 0);
        }
    }
    kq_dsp_release_directdraw();
    kq_dsp_buffers_free();
    // Freed only after the mode set above, which still reads the list.
    if (kq_dsp_modes) kq_mem_free(kq_dsp_modes);
    kq_dsp_modes = nullptr;
    kq_dsp_mode_capacity = 0;
    // With the count at 0, mode_known turns down every index, so the indexes left over cannot
    // reach the freed list.
    kq_dsp_mode_count = 0;
}

// kq_dsp_started drops first, so code that tests it sees the display as stopped even while the
// shutdown sets the desktop's mode.
void kq_dsp_deinit() {
    kq_dsp_started = 0;
    kq_dsp_shutdown();
    kq_dsp_mode_set = 0;
    kq_dsp_surfaces_ready = 0;
}
