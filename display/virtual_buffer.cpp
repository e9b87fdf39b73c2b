// The virtual buffer every frame is drawn into, its size and place (the
// client area windowed, a centred rectangle in full screen), its copy into
// the back surface, the present, and the complete redraw after a mode set
// or a lost surface.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "display/dsp_internal.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/mem.h"
#include "platform/time/time.h"
#include "platform/win/menu.h"

// Pixels travel from this buffer through copy_virtual into the locked back surface, and from there
// through the present routine held in kq_dsp_surface_routines to the primary. The buffer's x and y
// are its place in the back surface: 0,0 windowed, centred in full screen. Sizes are checked
// against the setup's minimum and the current mode, so kq_dsp_app_setup must be set before
// kq_dsp_buffers_init runs. When a surface is lost, the restore calls kq_dsp_refresh, which draws
// again from this buffer, so the pixels here are the lasting copy of the picture.
KQ_BITMAP kq_dsp_virtual = {};
PLAT_RECT kq_dsp_client_screen_rect = {0, 0, 0, 0};
PLAT_RECT kq_dsp_picture_rect = {0, 0, 0, 0};

namespace {

constexpr const char* kVirtualName = "KQ_DSP virtual buffer.";
constexpr const char* kResizeName = "KQ_DSP resize virtual buffer";
constexpr const char* kModeListName = "KQ_DSP video mode list";
constexpr const char* kNoMemoryText = "Sorry, I can't allocate enough memory! Please close other applications";
constexpr const char* kPresentErrorText = "DDRVAL!=DD_OK";
constexpr uint32_t WS_BORDER = 0x00800000;
// Full screen strips these bits from the window style and windowed mode puts them back, both in
// kq_dsp_set_view_size.
constexpr uint32_t kSizingBits = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The current index is -1 until a mode is chosen, so it is checked before the table is read.
// Without a mode the width and height come back as 0, which the size checks below take as "no
// upper limit".
bool mode_known() {
    return kq_dsp_modes && kq_dsp_mode_current >= 0 && kq_dsp_mode_current < kq_dsp_mode_count;
}

int32_t mode_width() {
    return mode_known() ? kq_dsp_modes[kq_dsp_mode_current].width : 0;
}

int32_t mode_height() {
    return mode_known() ? kq_dsp_modes[kq_dsp_mode_current].height : 0;
}

int32_t margin_x() {
    return kq_dsp_app_setup ? kq_dsp_app_setup->margin_x : 0;
}

int32_t margin_y() {
    return kq_dsp_app_setup ? kq_dsp_app_setup->margin_y : 0;
}

// The design's width and height are used as divisors by the ratio code, so both must be above 0
// before the ratio is applied.
bool keep_aspect() {
    return kq_dsp_setup && kq_dsp_setup->keep_aspect && kq_dsp_app_setup && kq_dsp_app_setup->width > 0 &&
           kq_dsp_app_setup->height > 0;
}

// The margin comes off the mode before halving: a mode 640 wide with a margin of 20 puts a buffer
// 600 wide at x = 10, leaving the margin free on the far side.
void centre_in_mode(KQ_BITMAP* b) {
    b->x = static_cast<int16_t>((mode_width() - margin_x() - b->buffer_w) >> 1);
    b->y = static_cast<int16_t>((mode_height() - margin_y() - b->buffer_h) >> 1);
}

void set_rect_to(PLAT_RECT* rect, const KQ_BITMAP& b) {
    if (rect) *rect = PLAT_RECT{b.x, b.y, b.x + b.buffer_w, b.y + b.buffer_h};
}

// A new size within the limits: at least the minimum, and inside the mode
// less its margin once a mode is known.
bool size_allowed(int32_t size, int32_t minimum, int32_t mode, int32_t margin) {
    return size >= minimum && (mode == 0 || size <= mode - margin);
}

// The minimum is applied last and so wins when the mode less its margin is smaller than it.
int32_t clamp_size(int32_t size, int32_t minimum, int32_t mode, int32_t margin) {
    if (mode != 0) size = std::min(size, mode - margin);
    return std::max(size, minimum);
}

// The design's ratio. A derived side outside the limits is brought back
// and the other one follows it, so the buffer never outgrows the back
// surface.
void apply_aspect(int32_t old_w, int32_t old_h, int32_t* w, int32_t* h) {
    // The side that changed more leads, and the width leads on a tie. With a 640x480 design and a
    // mode of 1024x600 without margins, asking for a width of 1000 derives a height of 750; that
    // is cut to 600, and the width then follows as 640 * 600 / 480 = 800. The divisions truncate,
    // so the ratio can be off by a fraction of a pixel. Callers check keep_aspect() first, because
    // app is read here without a test.
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    const int32_t mw = mode_width(), mh = mode_height();
    if (std::abs(*w - old_w) >= std::abs(*h - old_h)) {
        const int32_t derived = app->height * *w / app->width;
        *h = clamp_size(derived, app->min_height, mh, margin_y());
        if (*h != derived) *w = clamp_size(app->width * *h / app->height, app->min_width, mw, margin_x());
    } else {
        const int32_t derived = app->width * *h / app->height;
        *w = clamp_size(derived, app->min_width, mw, margin_x());
        if (*w != derived) *h = clamp_size(app->height * *w / app->width, app->min_height, mh, margin_y());
    }
}

// The bitmap must lie inside the locked surface: the copy routines do not clip.
bool fits(const KQ_BITMAP* b, const PLAT_DD_SURFACEDESC& d) {
    return b && b->pixels && b->x >= 0 && b->y >= 0 && b->x + b->buffer_w <= static_cast<int32_t>(d.width) &&
           b->y + b->buffer_h <= static_cast<int32_t>(d.height);
}

void copy_into(PLAT_DD_SURFACE* surface, const KQ_BITMAP* bitmap) {
    PLAT_DD_SURFACEDESC d;
    // A failed lock has nothing to unlock, so this returns straight away. Past this line the
    // unlock must run even when the bitmap does not fit and nothing is copied.
    if (!surface || !kq_dsp_surface_routines.copy_virtual || !kq_dsp_surface_lock(surface, &d)) return;
    if (fits(bitmap, d)) kq_dsp_surface_routines.copy_virtual(&d, bitmap);
    kq_dsp_surface_unlock(surface, &d);
}

void work_area(PLAT_RECT* area) {
    *area = PLAT_RECT{0, 0, plat_get_system_metrics(SM_CXSCREEN), plat_get_system_metrics(SM_CYSCREEN)};
}

// The outer rectangle of a client of that size at (left, top), inside the
// work area.
PLAT_RECT window_rect_for(int32_t left, int32_t top, int32_t width, int32_t height) {
    PLAT_RECT r = {0, 0, width, height};
    if (kq_dsp_main_window)
        plat_adjust_window_rect(&r, static_cast<uint32_t>(plat_get_window_long(kq_dsp_main_window, GWL_STYLE)),
                                plat_get_menu(kq_dsp_main_window) != 0);
    else
        plat_adjust_window_rect(&r, WS_OVERLAPPEDWINDOW, 1);
    // The outer size is taken before r is rebuilt. Adjusting a rectangle at 0,0 usually gives a
    // negative left and top, which the max turns into 0, so left and top are the outer corner of
    // the window and not that of its client area.
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r = PLAT_RECT{std::max(r.left, 0) + left, std::max(r.top, 0) + top, 0, 0};
    PLAT_RECT area;
    work_area(&area);
    if (r.left < area.left) r.left = area.left;
    if (r.top < area.top) r.top = area.top;
    // A corner beyond the right or bottom edge would put the window out of sight, so that
    // coordinate goes back to 0. The size is then capped to the screen's.
    if (r.left >= area.right) r.left = 0;
    if (r.top >= area.bottom) r.top = 0;
    r.right = r.left + std::min(w, area.right - area.left);
    r.bottom = r.top + std::min(h, area.bottom - area.top);
    return r;
}

// Repeats a device call while the device is still busy with the last one.
template <typename F>
PLAT_HRESULT until_done(F call) {
    PLAT_HRESULT r;
    do r = call();
    while (r == DDERR_WASSTILLDRAWING);
    return r;
}

void show_present_error() {
    if (kq_dsp_present_error_shown) return;
    // Set before the box opens: a message box runs its own message loop, and a present that fails
    // during it must not open another box.
    kq_dsp_present_error_shown = 1;
    plat_message_box(nullptr, kPresentErrorText, nullptr, MB_OK);
}

}  // namespace

int kq_dsp_buffers_init() {
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    if (!app) return 0;
    kq_dsp_modes = static_cast<KQ_DSP_MODE*>(kq_mem_calloc(KQ_DSP_MODE_GROWTH, sizeof(KQ_DSP_MODE)));
    // On a failure here or below, whatever was already allocated stays in the globals, where
    // kq_dsp_video_reset finds and frees it.
    if (!kq_dsp_modes) return 0;
    if (kq_dsp_names_blocks()) kq_mem_name(kq_dsp_modes, kModeListName);
    kq_dsp_mode_capacity = KQ_DSP_MODE_GROWTH;
    kq_dsp_mode_count = 0;
    kq_dsp_mode_current = kq_dsp_mode_windowed = kq_dsp_mode_fullscreen = kq_dsp_mode_desktop = -1;
    kq_dsp_palette = {};
    kq_dsp_virtual = {};
    kq_dsp_virtual.w = kq_dsp_virtual.buffer_w = app->width;
    kq_dsp_virtual.h = kq_dsp_virtual.buffer_h = app->height;
    kq_dsp_virtual.bpp = static_cast<int16_t>(kq_dsp_virtual_depth);
    // Negative sizes count as 0, since a cast to size_t would make them huge. An empty buffer
    // still asks for one byte, so that a null pointer means failure and nothing else.
    const size_t bytes = static_cast<size_t>(std::max<int32_t>(app->width, 0)) *
                         static_cast<size_t>(kq_dsp_virtual_bytes) * static_cast<size_t>(std::max<int32_t>(app->height, 0));
    kq_dsp_virtual.pixels = static_cast<uint8_t*>(kq_mem_calloc(bytes ? bytes : 1, 1));
    if (!kq_dsp_virtual.pixels) return 0;
    if (kq_dsp_names_blocks()) kq_mem_name(kq_dsp_virtual.pixels, kVirtualName);
    return kq_bit_line_buffer_init();
}

void kq_dsp_buffers_free() {
    kq_bit_free(&kq_dsp_virtual);
    // Clearing the whole bitmap leaves pixels null, which fits() and kq_dsp_video_reset both test.
    // The mode list is not freed here.
    kq_dsp_virtual = {};
    kq_bit_line_buffer_free();
    kq_dsp_free_location_buffer();
}

// dw and dh are changes to the size, not sizes. With both 0 the call just places the bitmap again,
// and in full screen reports its rectangle through rect, which may be null.
void kq_dsp_resize_virtual(KQ_BITMAP* bitmap, int16_t dw, int16_t dh, PLAT_RECT* rect) {
    if (kq_dsp_gl_accelerated || !bitmap || !kq_dsp_app_setup) return;
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    if (kq_dsp_fullscreen) {
        centre_in_mode(bitmap);
        set_rect_to(rect, *bitmap);
    } else {
        bitmap->x = bitmap->y = 0;
    }
    if (dw == 0 && dh == 0) return;
    // The work is done on a copy, and the caller's bitmap takes the new size and pixels together
    // once the memory is there.
    KQ_BITMAP copy = *bitmap;
    int32_t w = copy.buffer_w, h = copy.buffer_h;
    // Each side is judged alone: one that would break its limits keeps its old size while the
    // other may still change.
    if (size_allowed(w + dw, app->min_width, mode_width(), margin_x())) w += dw;
    if (size_allowed(h + dh, app->min_height, mode_height(), margin_y())) h += dh;
    if (w == copy.buffer_w && h == copy.buffer_h) return;
    if (keep_aspect()) apply_aspect(copy.buffer_w, copy.buffer_h, &w, &h);
    // The ratio can undo the change. A 640x480 buffer of that design in a 1024x480 mode without
    // margins, widened by 12, derives a height of 489; that is cut to 480, which brings the width
    // back to 640.
    if (w == copy.buffer_w && h == copy.buffer_h) return;
    copy.w = copy.buffer_w = static_cast<int16_t>(w);
    copy.h = copy.buffer_h = static_cast<int16_t>(h);
    if (kq_dsp_fullscreen) {
        centre_in_mode(&copy);
        set_rect_to(rect, copy);
    }
    const size_t bytes = static_cast<size_t>(kq_bit_pixel_bytes(copy.bpp)) * static_cast<size_t>(w) *
                         static_cast<size_t>(h);
    void* grown = kq_mem_realloc(copy.pixels, bytes);
    if (!grown) {
        kq_dsp_fatal_error(kNoMemoryText);
        return;
    }
    if (kq_dsp_names_blocks()) kq_mem_name(grown, kResizeName);
    copy.pixels = static_cast<uint8_t*>(grown);
    // The old rows were laid out for the old width and would come out skewed at the new one, so
    // the picture starts again from zeros.
    std::memset(copy.pixels, 0, bytes);
    *bitmap = copy;
    // The setup's bitmap is a second copy of the structure. The reallocation may have moved the
    // pixels, so it must be updated before after_resize runs, or it could still point at the old
    // block.
    if (kq_dsp_setup && kq_dsp_setup->bitmap) *kq_dsp_setup->bitmap = copy;
    // The callback comes before the refresh, so whatever it draws into the new buffer is part of
    // the picture copied below.
    if (kq_dsp_started && kq_dsp_setup && kq_dsp_setup->after_resize) kq_dsp_setup->after_resize();
    if (kq_dsp_mode_set) kq_dsp_refresh();
}

// width and height are the wanted client size. A non-null out receives the window rectangle and
// leaves the window where it is, but by then the buffer has been resized and the window style
// changed.
void kq_dsp_set_view_size(int32_t left, int32_t top, int32_t width, int32_t height, PLAT_RECT* out) {
    const KQ_APP_SETUP* app = kq_dsp_app_setup;
    if (!app) return;
    KQ_BITMAP& v = kq_dsp_virtual;
    if (keep_aspect()) {
        if (std::abs(width - v.buffer_w) >= std::abs(height - v.buffer_h))
            height = app->height * width / app->width;
        else
            width = app->width * height / app->height;
    }
    PLAT_RECT rect;
    if (kq_dsp_fullscreen) {
        rect = PLAT_RECT{0, 0, mode_width(), mode_height()};
        // The growth is capped so that the buffer cannot pass the mode's size: a buffer 640 wide
        // in a mode 800 wide grows by at most 160, whatever width was asked for.
        const int32_t dw = std::min(width - v.buffer_w, mode_width() - v.buffer_w);
        const int32_t dh = std::min(height - v.buffer_h, mode_height() - v.buffer_h);
        // With kq_dsp_gl_accelerated set, kq_dsp_resize_virtual returns at once and this place
        // stands; otherwise it centres the buffer again, with the margins counted.
        v.x = static_cast<int16_t>((mode_width() - v.buffer_w) / 2);
        v.y = static_cast<int16_t>((mode_height() - v.buffer_h) / 2);
        kq_dsp_resize_virtual(&v, static_cast<int16_t>(dw), static_cast<int16_t>(dh), nullptr);
        if (kq_dsp_main_window) {
            const uint32_t style = static_cast<uint32_t>(plat_get_window_long(kq_dsp_main_window, GWL_STYLE));
            if (style & kSizingBits)
                plat_set_window_long(kq_dsp_main_window, GWL_STYLE,
                                     static_cast<int32_t>((style & ~kSizingBits) | WS_BORDER));
        }
    } else {
        width = std::max<int32_t>(width, app->min_width);
        height = std::max<int32_t>(height, app->min_height);
        kq_dsp_resize_virtual(&v, static_cast<int16_t>(width - v.buffer_w), static_cast<int16_t>(height - v.buffer_h),
                              nullptr);
        if (kq_dsp_main_window) {
            const uint32_t style = static_cast<uint32_t>(plat_get_window_long(kq_dsp_main_window, GWL_STYLE));
            // The style must be set before window_rect_for, which reads it back from the window to
            // work out the size of the frame.
            plat_set_window_long(kq_dsp_main_window, GWL_STYLE,
                                 static_cast<int32_t>(style | WS_CAPTION | kSizingBits));
        }
        rect = window_rect_for(left, top, width, height);
    }
    if (out) {
        *out = rect;
        return;
    }
    if (!kq_dsp_main_window) return;
    plat_set_window_pos(kq_dsp_main_window, nullptr, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, SWP_NOZORDER);
    plat_draw_menu_bar(kq_dsp_main_window);
    plat_invalidate_rect(kq_dsp_main_window, nullptr, 1);
    if (kq_dsp_fullscreen && kq_dsp_mode_set) kq_dsp_flip();
    // This lays the picture out for the new window. kq_dsp_window_moved can itself call this
    // function, and it holds kq_dsp_move_guard meanwhile so that this call returns at once instead
    // of going round again.
    kq_dsp_window_moved();
}

// Returns 1 even when nothing could be copied, so the result does not tell whether the picture was
// drawn. Windowed, it fills just the back surface, and a present must follow before the change is
// seen.
int kq_dsp_refresh() {
    if (!kq_dsp_back || !kq_dsp_surface_routines.copy_virtual) return 1;
    if (!kq_dsp_fullscreen) {
        PLAT_DD_SURFACEDESC d;
        if (!kq_dsp_surface_lock(kq_dsp_back, &d)) return 1;
        if (kq_dsp_palette_changed) kq_dsp_routines.set_palette(&kq_dsp_palette);
        if (fits(&kq_dsp_virtual, d)) kq_dsp_surface_routines.copy_virtual(&d, &kq_dsp_virtual);
        kq_dsp_surface_unlock(kq_dsp_back, &d);
        return 1;
    }
    kq_dsp_routines.set_palette(&kq_dsp_palette);
    PLAT_DD_BLTFX fx = {sizeof(PLAT_DD_BLTFX), 0};
    // Both pages of the flip chain need the picture, or the next flip would show an old one. The
    // first pass draws the back page; the second flips it to the front and draws the page that has
    // now become the back. The fill clears the border around the picture, which the copy does not
    // touch.
    for (int page = 0; page < 2; ++page) {
        if (page == 1) until_done([] { return plat_dd_flip(kq_dsp_primary, nullptr, DDFLIP_WAIT); });
        plat_dd_blt(kq_dsp_back, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        copy_into(kq_dsp_back, &kq_dsp_virtual);
    }
    return 1;
}

void kq_dsp_blit_bitmap(KQ_BITMAP* bitmap, int32_t flags) {
    if (!bitmap) return;
    // Bit 0 centres the bitmap and leaves the new place in the caller's structure. One larger than
    // the area gets a negative place, for example (640 - 700) / 2 = -30, and then fits() refuses
    // it and nothing is drawn.
    if (flags & 1) {
        const int32_t w = kq_dsp_fullscreen ? mode_width() : kq_dsp_client_rect.right - kq_dsp_client_rect.left;
        const int32_t h = kq_dsp_fullscreen ? mode_height() : kq_dsp_client_rect.bottom - kq_dsp_client_rect.top;
        bitmap->x = static_cast<int16_t>((w - bitmap->buffer_w) / 2);
        bitmap->y = static_cast<int16_t>((h - bitmap->buffer_h) / 2);
    }
    copy_into(kq_dsp_back, bitmap);
}

int kq_dsp_blit_virtual() {
    // Windowed, the primary surface is the whole screen, so the picture has to be shifted to the
    // client area's corner. The shift is made on a copy because the buffer's own place refers to
    // the back surface.
    KQ_BITMAP copy = kq_dsp_virtual;
    if (!kq_dsp_fullscreen) {
        copy.x = static_cast<int16_t>(kq_dsp_client_screen_rect.left);
        copy.y = static_cast<int16_t>(kq_dsp_client_screen_rect.top);
    }
    copy_into(kq_dsp_primary, &copy);
    return 1;
}

// Gives 0 when no present routine is set, as after kq_dsp_video_reset.
int kq_dsp_flip() {
    return kq_dsp_surface_routines.present ? kq_dsp_surface_routines.present() : 0;
}

int kq_dsp_present_window() {
    // The source has the client area's size and starts at 0,0, where windowed mode places the
    // buffer. Both rectangles come from kq_dsp_read_window_rects, so they match and the blit does
    // not stretch.
    const PLAT_RECT source = {0, 0, kq_dsp_client_rect.right - kq_dsp_client_rect.left,
                              kq_dsp_client_rect.bottom - kq_dsp_client_rect.top};
    const PLAT_HRESULT r = until_done([&source] {
        return plat_dd_blt(kq_dsp_primary, &kq_dsp_client_screen_rect, kq_dsp_back, &source, DDBLT_WAIT, nullptr);
    });
    // A successful restore counts as success although this frame was not shown: the refresh has
    // filled the back surface again, and the next present brings it up.
    if (r == DDERR_SURFACELOST) return kq_dsp_restore_surfaces() == DD_OK ? 1 : 0;
    return r == DD_OK ? 1 : 0;
}

int kq_dsp_present_flip() {
    // Without DDFLIP_WAIT the flip returns at once while the device is busy, and until_done does
    // the waiting.
    const PLAT_HRESULT r = until_done([] { return plat_dd_flip(kq_dsp_primary, nullptr, 0); });
    if (r == DDERR_SURFACELOST) return kq_dsp_restore_surfaces() == DD_OK ? 1 : 0;
    return r == DD_OK ? 1 : 0;
}

int kq_dsp_present_fullscreen_blt() {
    const PLAT_HRESULT r = until_done([] {
        // Just the picture's rectangle is copied, at the same place on both surfaces; the border
        // keeps what kq_dsp_refresh left there.
        return plat_dd_blt(kq_dsp_primary, &kq_dsp_picture_rect, kq_dsp_back, &kq_dsp_picture_rect, DDBLT_WAIT,
                           nullptr);
    });
    if (r == DD_OK) return 1;
    if (r == DDERR_SURFACELOST && kq_dsp_restore_surfaces() == DD_OK) return 1;
    show_present_error();
    return 0;
}

int kq_dsp_present_none() {
    return 1;
}

PLAT_HRESULT kq_dsp_restore_surfaces() {
    // Without a primary surface the answer is "still lost", which callers treat as a failed
    // restore.
    if (!kq_dsp_primary) return DDERR_SURFACELOST;
    const PLAT_HRESULT r = plat_dd_restore(kq_dsp_primary);
    // Restoring gives back the surface's memory but not its contents, so the picture must be drawn
    // again.
    if (r == DD_OK) kq_dsp_refresh();
    return r;
}

// On 1 the surface is locked and the caller must unlock it; on 0 it is not locked and desc is all
// zeros. One restore is tried per call. A second loss, or another error, posts WM_CLOSE, which is
// handled from the message queue after the caller has returned.
int kq_dsp_surface_lock(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACEDESC* desc) {
    bool restored = false;
    for (;;) {
        // Cleared and sized again for each attempt, because DirectDraw checks the size field and
        // an earlier attempt may have written to the structure.
        std::memset(desc, 0, sizeof *desc);
        desc->size = sizeof *desc;
        const PLAT_HRESULT r = plat_dd_lock(surface, nullptr, desc, DDLOCK_WAIT);
        if (r == DD_OK) return 1;
        if (r == DDERR_WASSTILLDRAWING) continue;
        if (r == DDERR_SURFACELOST && !restored) {
            restored = true;
            kq_dsp_restore_surfaces();
            continue;
        }
        std::memset(desc, 0, sizeof *desc);
        if (kq_dsp_main_window) plat_post_message(kq_dsp_main_window, WM_CLOSE, 0, 0);
        return 0;
    }
}

void kq_dsp_surface_unlock(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACEDESC*) {
    plat_dd_unlock(surface, nullptr);
}

uint32_t kq_dsp_ticks(int32_t) {
    // In full screen the call presents a frame, and its value is the present's result, 0 or 1,
    // rather than a time.
    if (kq_dsp_fullscreen) return static_cast<uint32_t>(kq_dsp_flip());
    return plat_get_tick_count();
}

// Must run after the window moves or changes size, since kq_dsp_present_window and
// kq_dsp_blit_virtual draw at the place stored here. A 640x480 client area whose corner is at
// 100,120 on the screen gives {100, 120, 740, 600}.
void kq_dsp_read_window_rects() {
    PLAT_HWND w = kq_dsp_main_window;
    if (!w) return;
    plat_get_window_rect(w, &kq_dsp_window_rect);
    plat_get_client_rect(w, &kq_dsp_client_rect);
    PLAT_POINT top_left = {kq_dsp_client_rect.left, kq_dsp_client_rect.top};
    PLAT_POINT bottom_right = {kq_dsp_client_rect.right, kq_dsp_client_rect.bottom};
    plat_client_to_screen(w, &top_left);
    plat_client_to_screen(w, &bottom_right);
    kq_dsp_client_screen_rect = PLAT_RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

void kq_dsp_video_reset() {
    kq_dsp_release_directdraw();
    if (kq_dsp_virtual.pixels) kq_dsp_buffers_free();
    // Freed apart from the buffers, because kq_dsp_buffers_init can fail with the list allocated
    // and no pixels.
    if (kq_dsp_modes) kq_mem_free(kq_dsp_modes);
    kq_dsp_modes = nullptr;
    kq_dsp_mode_capacity = 0;
    kq_dsp_mode_count = 0;
    kq_dsp_mode_current = kq_dsp_mode_windowed = kq_dsp_mode_fullscreen = kq_dsp_mode_desktop = -1;
    kq_dsp_requested_width = kq_dsp_requested_height = 0;
    kq_dsp_requested_depth = 0;
    kq_dsp_lowres_index = kq_dsp_highres_index = 0;
    kq_dsp_started = kq_dsp_fullscreen = kq_dsp_256_colours = 0;
    kq_dsp_virtual_bytes = 1;
    kq_dsp_held_menu = 0;
    kq_dsp_present_error_shown = 0;
    // With the routines empty, a later copy, refresh or flip finds no function to call and returns
    // without touching a surface.
    kq_dsp_surface_routines = {};
    kq_dsp_client_screen_rect = kq_dsp_picture_rect = PLAT_RECT{0, 0, 0, 0};
    kq_dsp_routines_reset();
    kq_dsp_pixel_format = {};
}
