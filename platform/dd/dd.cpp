// The emulated display device: modes, the screen, surfaces, clippers and
// palettes, with the test hooks that reach the display's failure paths.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "platform/backend/backend.h"
#include "platform/dd/dd_internal.h"

// One created display device, counted by references and owned by the devices list. Its modes, caps
// and 16-bit layout are taken over at creation, so a later plat_dd_configure() does not change it.
struct PLAT_DD_DEVICE {
    uint32_t refs = 1;
    PLAT_HWND window = nullptr;
    uint32_t cooperative = 0;  // 0 until a level is set
    std::vector<PLAT_DD_MODE> modes;
    uint32_t surface_caps = 0;
    // Picks the masks of 16-bit formats: 5-5-5 when set, 5-6-5 otherwise. Other depths ignore it.
    bool rgb555 = false;
};

namespace {

// The sizes every device lists, with the desktop's slotted in.
constexpr uint32_t kDefaultSizes[][2] = {{320, 200},  {400, 300},  {512, 384},  {640, 400},  {640, 480},
                                          {800, 600},  {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}};
constexpr uint32_t kDefaultDepths[] = {8, 16, 24, 32};
constexpr uint32_t kDefaultRefresh = 60;
constexpr uint32_t kDesktopDepth = 32;
// This size is listed once, at 8 bits, and not in the four depths the other sizes get.
constexpr uint32_t kModeXWidth = 320;
constexpr uint32_t kModeXHeight = 240;
// Nothing the game asks for comes near this; it keeps size arithmetic small.
constexpr uint32_t kMaxSurfaceSide = 16384;
// Reported as both total and free; surfaces are not charged against it.
constexpr uint32_t kVideoMemory = 64u << 20;

// Red, green and blue, in that order. The two layouts differ in red, which is enough for
// plat_dd_create_surface() to tell them apart.
constexpr uint32_t kMask565[] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMask555[] = {0x7C00, 0x03E0, 0x001F};

// A desktop width of 0 leaves the desktop to the backend, and an empty mode list leaves the modes
// to plat_dd_default_modes().
PLAT_DD_CONFIG config;

// The emulated screen; its mode is the desktop's until a program sets one.
bool screen_set = false;
// Means nothing while screen_set is false, so reads go through current_screen() unless the mode
// has just been set.
PLAT_DD_MODE screen = {};

// These lists own the objects, while programs hold plain pointers to them. The unique_ptr keeps
// those pointers good when a list grows. A pointer that is not in its list counts as dead.
std::vector<std::unique_ptr<PLAT_DD_DEVICE>> devices;
std::vector<std::unique_ptr<PLAT_DD_SURFACE>> surfaces;
std::vector<std::unique_ptr<PLAT_DD_CLIPPER>> clippers;
std::vector<std::unique_ptr<PLAT_DD_PALETTE>> palettes;

// The key is the method's name without the object's type, so QueryInterface on a device and on a
// surface share one count and one script.
std::map<std::string, int> call_counts;
std::map<std::string, std::deque<PLAT_HRESULT>> scripted;
// Calls on an object that is null or not alive, and releases of a back buffer that nobody holds.
int misuses = 0;
// Kept apart from the device, so that it can still be read once the device is gone.
uint32_t last_cooperative = 0;
PLAT_HWND last_cooperative_window = nullptr;
// Must not be 0, because the shifts in fill_noise() would then yield 0 for good. From any other
// value they never reach it.
uint32_t noise_seed = 0x2545F491u;

// Counts the call and gives its scripted result (DD_OK when none).
PLAT_HRESULT enter(const char* method) {
    // The scriptable methods call this first, so a call counts and uses up one scripted result
    // even when its arguments then prove wrong. The oldest result goes first, and a scripted DD_OK
    // lets the call run as usual.
    ++call_counts[method];
    auto it = scripted.find(method);
    if (it == scripted.end() || it->second.empty()) return DD_OK;
    const PLAT_HRESULT result = it->second.front();
    it->second.pop_front();
    return result;
}

// Compares addresses without following object, so it may be asked about something already
// destroyed.
template <typename T>
bool alive(const std::vector<std::unique_ptr<T>>& list, const T* object) {
    if (!object) return false;
    for (const std::unique_ptr<T>& o : list)
        if (o.get() == object) return true;
    return false;
}

// The gate of the public calls: alive(), with a misuse counted against the caller when it fails.
template <typename T>
bool check(const std::vector<std::unique_ptr<T>>& list, const T* object) {
    if (alive(list, object)) return true;
    ++misuses;
    return false;
}

// Erasing the entry destroys the object, so object dangles once this returns.
template <typename T>
void forget(std::vector<std::unique_ptr<T>>& list, const T* object) {
    std::erase_if(list, [object](const std::unique_ptr<T>& o) { return o.get() == object; });
}

// Worked out anew at each call, so it follows the backend unless a configured width overrides it.
// The backend gives a size alone; depth 32 and refresh 60 are filled in.
PLAT_DD_MODE desktop() {
    if (config.desktop.width != 0) return config.desktop;
    int32_t width = 0, height = 0;
    plat_backend()->screen_size(&width, &height);
    return PLAT_DD_MODE{static_cast<uint32_t>(width), static_cast<uint32_t>(height), kDesktopDepth,
                        kDefaultRefresh, 0};
}

PLAT_DD_MODE current_screen() {
    return screen_set ? screen : desktop();
}

// Refresh rate and caps are left out, so a change in those alone loses no surface and does not
// count as a changed screen.
bool same_size_and_depth(const PLAT_DD_MODE& a, const PLAT_DD_MODE& b) {
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp;
}

// Builds the format from depth and layout alone, so equal inputs give equal masks, which
// same_format() relies on. At 8 bits the masks stay 0, as the pixels are palette indexes.
PLAT_DD_PIXELFORMAT format_of(uint32_t bpp, bool rgb555) {
    PLAT_DD_PIXELFORMAT f = {};
    f.size = sizeof f;
    f.rgb_bit_count = bpp;
    if (bpp == 8) {
        f.flags = DDPF_PALETTEINDEXED8;
        return f;
    }
    f.flags = DDPF_RGB;
    const uint32_t* masks = rgb555 ? kMask555 : kMask565;
    if (bpp == 16) {
        f.red_mask = masks[0];
        f.green_mask = masks[1];
        f.blue_mask = masks[2];
    } else {
        f.red_mask = 0xFF0000;
        f.green_mask = 0x00FF00;
        f.blue_mask = 0x0000FF;
    }
    return f;
}

// Accepts just what format_of() can produce, so that a caller's format can be rebuilt from its
// depth and red mask. At 24 and 32 bits a layout with red and blue exchanged is refused.
bool known_format(const PLAT_DD_PIXELFORMAT& f) {
    if (f.rgb_bit_count == 8) return (f.flags & DDPF_PALETTEINDEXED8) != 0;
    if (!(f.flags & DDPF_RGB)) return false;
    if (f.rgb_bit_count == 16) {
        const bool is565 = f.red_mask == kMask565[0] && f.green_mask == kMask565[1] && f.blue_mask == kMask565[2];
        const bool is555 = f.red_mask == kMask555[0] && f.green_mask == kMask555[1] && f.blue_mask == kMask555[2];
        return is565 || is555;
    }
    return (f.rgb_bit_count == 24 || f.rgb_bit_count == 32) && f.red_mask == 0xFF0000 && f.green_mask == 0xFF00 &&
           f.blue_mask == 0xFF;
}

// Marks the gap between the end of the pixels and the pitch in each row. plat_dd_guard_intact()
// looks there later for traces of writes past the row.
void fill_guard(PLAT_DD_SURFACE* s) {
    const uint32_t row = s->width * dd_pixel_bytes(s);
    for (uint32_t y = 0; y < s->height; ++y)
        std::memset(s->bytes.get() + static_cast<size_t>(y) * static_cast<size_t>(s->pitch) + row,
                    PLAT_DD_GUARD_BYTE, static_cast<size_t>(s->pitch) - row);
}

// What a restored page holds: anything but the picture.
void fill_noise(PLAT_DD_SURFACE* s) {
    // The noise runs over the padding as well, so the guard has to be written again at the end.
    // The seed carries on from one page to the next, so restored pages do not repeat each other.
    const size_t n = static_cast<size_t>(s->pitch) * s->height;
    uint8_t* p = s->bytes.get();
    for (size_t i = 0; i < n; ++i) {
        noise_seed ^= noise_seed << 13;
        noise_seed ^= noise_seed >> 17;
        noise_seed ^= noise_seed << 5;
        p[i] = static_cast<uint8_t>(noise_seed);
    }
    fill_guard(s);
}

// Makes a surface and hands it to the list, which owns it from then on. The pixels start at zero
// because make_unique clears the array. The current screen mode is stored for plat_dd_restore() to
// compare with.
PLAT_DD_SURFACE* new_surface(PLAT_DD_DEVICE* device, uint32_t caps, uint32_t width, uint32_t height,
                             const PLAT_DD_PIXELFORMAT& format) {
    auto s = std::make_unique<PLAT_DD_SURFACE>();
    s->device = device;
    s->caps = caps;
    s->width = width;
    s->height = height;
    s->format = format;
    // At least the padding past the row, then to a multiple of 8 bytes.
    const uint32_t row = width * (format.rgb_bit_count / 8);
    // Adding 7 and clearing the low three bits rounds up: if row and padding make 645, the sum is
    // 652 and the pitch 648.
    s->pitch = static_cast<int32_t>((row + PLAT_DD_PITCH_PADDING + 7) & ~7u);
    s->bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(s->pitch) * height);
    s->mode = current_screen();
    fill_guard(s.get());
    surfaces.push_back(std::move(s));
    return surfaces.back().get();
}

// Takes the pointer by reference to clear the surface's own field, so the reference cannot be
// given back twice. It goes through the public release, which also adds to the Release count.
void release_palette_ref(PLAT_DD_PALETTE*& palette) {
    if (palette) plat_dd_release(palette);
    palette = nullptr;
}

void release_clipper_ref(PLAT_DD_CLIPPER*& clipper) {
    if (clipper) plat_dd_release(clipper);
    clipper = nullptr;
}

// Gives back what the surface holds, then destroys its back buffer, then the surface itself. It is
// meant for a page without a front, as a back buffer goes with its primary. s is dead afterwards.
void destroy_surface(PLAT_DD_SURFACE* s) {
    release_palette_ref(s->palette);
    release_clipper_ref(s->clipper);
    if (PLAT_DD_SURFACE* back = s->back) {
        // The links are cut on both sides before the recursion, so neither page points at the
        // other once it is freed.
        s->back = nullptr;
        back->front = nullptr;
        destroy_surface(back);
    }
    forget(surfaces, s);
}

// Takes everything the device made with it, whatever references remain. Surfaces go first because
// they release their palettes and clippers, which must still be alive then or the releases would
// count as misuses.
void destroy_device(PLAT_DD_DEVICE* device) {
    // Primaries first: their chains go with them.
    for (bool again = true; again;) {
        again = false;
        // destroy_surface() erases from the list being walked, two entries for a chain, so the
        // walk stops there and starts again until it finds nothing.
        for (const std::unique_ptr<PLAT_DD_SURFACE>& s : surfaces)
            if (s->device == device && !s->front) {
                destroy_surface(s.get());
                again = true;
                break;
            }
    }
    std::erase_if(clippers, [device](const std::unique_ptr<PLAT_DD_CLIPPER>& c) { return c->device == device; });
    std::erase_if(palettes, [device](const std::unique_ptr<PLAT_DD_PALETTE>& p) { return p->device == device; });
    forget(devices, device);
}

// A primary stays the visible page for its whole life, since a flip exchanges pixels and not
// surfaces.
bool is_visible_page(const PLAT_DD_SURFACE* s) {
    return (s->caps & DDSCAPS_PRIMARYSURFACE) != 0;
}

bool is_video_memory(const PLAT_DD_SURFACE* s) {
    return (s->caps & DDSCAPS_VIDEOMEMORY) != 0;
}

// A chain is lost together; a restore of either page restores both.
PLAT_DD_SURFACE* chain_head(PLAT_DD_SURFACE* s) {
    // A back buffer points at its primary through front. A primary or an offscreen surface has no
    // front and is its own head.
    return s->front ? s->front : s;
}

bool chain_lost(PLAT_DD_SURFACE* s) {
    PLAT_DD_SURFACE* head = chain_head(s);
    return head->lost || (head->back && head->back->lost);
}

// A flip exchanges both buffers, so a lock on either page must hold it up. Lock and Blt look at
// the single surface instead.
bool chain_locked(PLAT_DD_SURFACE* s) {
    PLAT_DD_SURFACE* head = chain_head(s);
    return head->locked || (head->back && head->back->locked);
}

// Wipes the whole structure and sets its size, so callers must have checked the size the program
// passed before coming here.
void describe(const PLAT_DD_SURFACE* s, PLAT_DD_SURFACEDESC* desc) {
    std::memset(desc, 0, sizeof *desc);
    desc->size = sizeof *desc;
    desc->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->width = s->width;
    desc->height = s->height;
    desc->pitch = s->pitch;
    desc->pixel_format = s->format;
    desc->caps = s->caps;
    if (s->back) {
        desc->flags |= DDSD_BACKBUFFERCOUNT;
        desc->back_buffer_count = 1;
    }
}

// The pitch is the bare row, 640 at 16 bits giving 1280, without the padding that surfaces have.
void describe_mode(const PLAT_DD_MODE& m, bool rgb555, PLAT_DD_SURFACEDESC* desc) {
    std::memset(desc, 0, sizeof *desc);
    desc->size = sizeof *desc;
    desc->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE | DDSD_CAPS;
    desc->width = m.width;
    desc->height = m.height;
    desc->pitch = static_cast<int32_t>(m.width * (m.bpp / 8));
    desc->refresh_rate = m.refresh;
    desc->pixel_format = format_of(m.bpp, rgb555);
    desc->caps = m.caps;
}

// Right and bottom are exclusive, so 640 is a valid right edge at width 640. An empty rectangle
// passes, a reversed one does not.
bool rect_inside(const PLAT_RECT& r, uint32_t width, uint32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
           r.right <= static_cast<int32_t>(width) && r.bottom <= static_cast<int32_t>(height);
}

PLAT_RECT whole(const PLAT_DD_SURFACE* s) {
    return PLAT_RECT{0, 0, static_cast<int32_t>(s->width), static_cast<int32_t>(s->height)};
}

// The clip of a destination with a clipper: its window's client area in
// screen coordinates, or nothing when the window has gone.
PLAT_RECT clip_rect(const PLAT_DD_CLIPPER* clipper) {
    // The client rectangle starts at 0,0, so its right and bottom are its size. A client area of
    // 640 by 480 placed at 100,50 gives the clip 100,50 to 740,530.
    PLAT_RECT client{};
    PLAT_POINT origin{0, 0};
    if (!clipper->window || !plat_get_client_rect(clipper->window, &client) ||
        !plat_client_to_screen(clipper->window, &origin))
        return PLAT_RECT{0, 0, 0, 0};
    return PLAT_RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

// Checks no bounds: callers have put the rectangle through rect_inside() or cut it to the surface.
uint8_t* pixel_at(const PLAT_DD_SURFACE* s, int32_t x, int32_t y) {
    return s->bytes.get() + static_cast<ptrdiff_t>(y) * s->pitch + static_cast<ptrdiff_t>(x) * dd_pixel_bytes(s);
}

// Pixels are the low bytes of colour, lowest first: 0xF800 at 16 bits is stored as 00 F8, and
// 0x112233 at 24 bits as 33 22 11. At 8 bits the low byte is the palette index.
void fill_rect(PLAT_DD_SURFACE* s, const PLAT_RECT& r, uint32_t colour) {
    const uint32_t bytes = dd_pixel_bytes(s);
    uint8_t value[4];
    for (uint32_t i = 0; i < 4; ++i) value[i] = static_cast<uint8_t>(colour >> (8 * i));
    const int32_t width = r.right - r.left;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* p = pixel_at(s, r.left, y);
        if (bytes == 1) {
            std::memset(p, value[0], static_cast<size_t>(width));
            continue;
        }
        for (int32_t x = 0; x < width; ++x, p += bytes) std::memcpy(p, value, bytes);
    }
}

void copy_rect(PLAT_DD_SURFACE* to, int32_t x, int32_t y, const PLAT_DD_SURFACE* from, const PLAT_RECT& r) {
    const size_t row = static_cast<size_t>(r.right - r.left) * dd_pixel_bytes(to);
    const int32_t rows = r.bottom - r.top;
    // Within one surface a copy downwards must start at the bottom row.
    const bool upward = to == from && y > r.top;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t k = upward ? rows - 1 - i : i;
        std::memmove(pixel_at(to, x, y + k), pixel_at(from, r.left, r.top + k), row);
    }
}

bool same_format(const PLAT_DD_PIXELFORMAT& a, const PLAT_DD_PIXELFORMAT& b) {
    return a.rgb_bit_count == b.rgb_bit_count && a.red_mask == b.red_mask && a.green_mask == b.green_mask &&
           a.blue_mask == b.blue_mask;
}

// Both bits are needed. Setting a mode and creating a flipping chain are refused without them.
bool exclusive(const PLAT_DD_DEVICE* device) {
    return (device->cooperative & (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
}

// Drawing on a back buffer or an offscreen surface changes nothing on show, so it raises no screen
// change.
void after_visible_change(const PLAT_DD_SURFACE* s) {
    if (is_visible_page(s)) dd_screen_changed();
}

}  // namespace

namespace {

// The 20 colours Windows keeps for itself, at both ends of the palette.
constexpr PLAT_DD_PALETTEENTRY kStaticLow[] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0}};
constexpr PLAT_DD_PALETTEENTRY kStaticHigh[] = {
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0}, {255, 255, 255, 0}};
// The length of both tables above; they must stay equal to it.
constexpr int kStaticCount = 10;

// Wraps the array so that a constexpr function can return it, which a bare array does not allow.
struct SystemPalette {
    PLAT_DD_PALETTEENTRY entries[PLAT_DD_PALETTE_ENTRIES];
};

constexpr SystemPalette make_system_palette() {
    SystemPalette p{};
    for (int i = 0; i < kStaticCount; ++i) {
        p.entries[i] = kStaticLow[i];
        // With 256 entries the high colours land on 246 to 255. Those between the two blocks stay
        // zero, which is black.
        p.entries[PLAT_DD_PALETTE_ENTRIES - kStaticCount + i] = kStaticHigh[i];
    }
    return p;
}

constexpr SystemPalette kSystemPalette = make_system_palette();

}  // namespace

const PLAT_DD_PALETTEENTRY* const plat_dd_system_palette = kSystemPalette.entries;

// ---- the device ----

PLAT_HRESULT plat_dd_create(const PLAT_GUID* driver, PLAT_DD_DEVICE** device) {
    const PLAT_HRESULT scripted_result = enter("DirectDrawCreate");
    if (!device) return DDERR_INVALIDPARAMS;
    *device = nullptr;
    // Comes after the out pointer is cleared, so a scripted failure leaves null there and not an
    // old value.
    if (plat_failed(scripted_result)) return scripted_result;
    if (driver) return DDERR_INVALIDPARAMS;  // only the default device exists
    auto d = std::make_unique<PLAT_DD_DEVICE>();
    const PLAT_DD_MODE top = desktop();
    // A configured list is taken as it stands; the default one is built around the desktop of this
    // moment.
    d->modes = config.modes.empty() ? plat_dd_default_modes(top.width, top.height) : config.modes;
    d->surface_caps = config.surface_caps;
    d->rgb555 = config.rgb555 != 0;
    devices.push_back(std::move(d));
    *device = devices.back().get();
    return DD_OK;
}

// Hands back the same object with one more reference, which the caller must release separately.
PLAT_HRESULT plat_dd_query_interface(PLAT_DD_DEVICE* device, const PLAT_GUID& iid, PLAT_DD_DEVICE** result) {
    const PLAT_HRESULT scripted_result = enter("QueryInterface");
    if (!result) return DDERR_INVALIDPARAMS;
    *result = nullptr;
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!(iid == PLAT_IID_IDIRECTDRAW2)) return PLAT_E_NOINTERFACE;
    ++device->refs;
    *result = device;
    return DD_OK;
}

uint32_t plat_dd_add_ref(PLAT_DD_DEVICE* device) {
    if (!check(devices, device)) return 0;
    return ++device->refs;
}

uint32_t plat_dd_release(PLAT_DD_DEVICE* device) {
    // Counted by hand instead of through enter(), because Release returns a reference count and
    // has no result to script.
    ++call_counts["Release"];
    if (!check(devices, device)) return 0;
    if (--device->refs > 0) return device->refs;
    destroy_device(device);
    return 0;
}

PLAT_HRESULT plat_dd_set_cooperative_level(PLAT_DD_DEVICE* device, PLAT_HWND window, uint32_t flags) {
    const PLAT_HRESULT scripted_result = enter("SetCooperativeLevel");
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    const bool wants_exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    // Exclusive and full screen must come together or not at all, and exclusive needs a living
    // window. Normal mode accepts a null one.
    if (wants_exclusive != ((flags & DDSCL_FULLSCREEN) != 0) || (wants_exclusive && !plat_is_window(window)))
        return DDERR_INVALIDPARAMS;
    device->window = window;
    device->cooperative = flags;
    last_cooperative = flags;
    last_cooperative_window = window;
    return DD_OK;
}

PLAT_HRESULT plat_dd_get_caps(PLAT_DD_DEVICE* device, PLAT_DD_CAPS* driver, PLAT_DD_CAPS* emulation) {
    const PLAT_HRESULT scripted_result = enter("GetCaps");
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!driver && !emulation) return DDERR_INVALIDPARAMS;
    for (PLAT_DD_CAPS* caps : {driver, emulation}) {
        if (!caps) continue;
        // The size the caller states is checked before the memset, which would otherwise overrun a
        // smaller structure.
        if (caps->size != sizeof *caps) return DDERR_INVALIDPARAMS;
        std::memset(caps, 0, sizeof *caps);
        caps->size = sizeof *caps;
        caps->surface_caps = device->surface_caps;
        caps->video_memory_total = kVideoMemory;
        caps->video_memory_free = kVideoMemory;
    }
    return DD_OK;
}

PLAT_HRESULT plat_dd_enum_modes(PLAT_DD_DEVICE* device, uint32_t flags, const PLAT_DD_SURFACEDESC* filter,
                                void* context, PLAT_DD_ENUM_MODES_CALLBACK callback) {
    const PLAT_HRESULT scripted_result = enter("EnumDisplayModes");
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!callback) return DDERR_INVALIDPARAMS;
    // Copied first: the callback may do anything, releasing the device too.
    std::vector<PLAT_DD_MODE> modes = device->modes;
    const bool rgb555 = device->rgb555;
    std::vector<PLAT_DD_MODE> told;
    for (PLAT_DD_MODE m : modes) {
        if ((m.caps & DDSCAPS_STANDARDVGAMODE) && !(flags & DDEDM_STANDARDVGAMODES)) continue;
        if (!(flags & DDEDM_REFRESHRATES)) {
            // When no refresh rates are asked for, 640x480 at 16 bits with 60 and 75 Hz is told
            // once, with refresh 0. Modes whose caps differ stay separate.
            m.refresh = 0;
            const bool seen = std::any_of(told.begin(), told.end(), [&m](const PLAT_DD_MODE& t) {
                return same_size_and_depth(t, m) && t.caps == m.caps;
            });
            if (seen) continue;
            told.push_back(m);
        }
        if (filter) {
            // A field of the filter counts when its flag is set. Of the pixel format, the depth
            // alone is compared.
            if ((filter->flags & DDSD_WIDTH) && filter->width != m.width) continue;
            if ((filter->flags & DDSD_HEIGHT) && filter->height != m.height) continue;
            if ((filter->flags & DDSD_PIXELFORMAT) && filter->pixel_format.rgb_bit_count != m.bpp) continue;
            if ((filter->flags & DDSD_REFRESHRATE) && filter->refresh_rate != m.refresh) continue;
        }
        PLAT_DD_SURFACEDESC desc;
        describe_mode(m, rgb555, &desc);
        if (callback(&desc, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

PLAT_HRESULT plat_dd_get_display_mode(PLAT_DD_DEVICE* device, PLAT_DD_SURFACEDESC* mode) {
    const PLAT_HRESULT scripted_result = enter("GetDisplayMode");
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!mode || mode->size != sizeof *mode) return DDERR_INVALIDPARAMS;
    describe_mode(current_screen(), device->rgb555, mode);
    return DD_OK;
}

PLAT_HRESULT plat_dd_set_display_mode(PLAT_DD_DEVICE* device, uint32_t width, uint32_t height, uint32_t bpp,
                                      uint32_t refresh, uint32_t flags) {
    const PLAT_HRESULT scripted_result = enter("SetDisplayMode");
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!exclusive(device)) return DDERR_NOEXCLUSIVEMODE;
    // Either constant asks for a standard VGA mode. The search then demands an exact match, so
    // such a mode is not chosen unasked.
    const bool standard_vga = (flags & (DDSDM_STANDARDVGAMODE | DDSCAPS_STANDARDVGAMODE)) != 0;
    const PLAT_DD_MODE* found = nullptr;
    for (const PLAT_DD_MODE& m : device->modes) {
        if (m.width != width || m.height != height || m.bpp != bpp) continue;
        // Refresh 0 leaves the rate open, and the first match in the list wins.
        if (refresh != 0 && m.refresh != refresh) continue;
        if (((m.caps & DDSCAPS_STANDARDVGAMODE) != 0) != standard_vga) continue;
        if ((m.caps & DDSCAPS_MODEX) && !(device->cooperative & DDSCL_ALLOWMODEX)) continue;
        found = &m;
        break;
    }
    if (!found) return DDERR_INVALIDMODE;
    const PLAT_DD_MODE before = current_screen();
    // Copied rather than kept as a pointer into the device's list, because the message sent below
    // may run window code that releases the device.
    screen = *found;
    screen_set = true;
    // Setting the same size and depth again loses no surface and sends no message.
    if (same_size_and_depth(before, screen)) return DD_OK;
    // Video memory does not survive a change of mode.
    for (const std::unique_ptr<PLAT_DD_SURFACE>& s : surfaces)
        if (is_video_memory(s.get())) s->lost = true;
    // Comes last, when the new mode is in place and the surfaces are marked lost, since the
    // window's code may ask about either.
    if (plat_is_window(device->window))
        plat_send_message(device->window, WM_DISPLAYCHANGE, screen.bpp,
                          plat_makelparam(static_cast<uint16_t>(screen.width), static_cast<uint16_t>(screen.height)));
    return DD_OK;
}

PLAT_HRESULT plat_dd_flip_to_gdi_surface(PLAT_DD_DEVICE* device) {
    const PLAT_HRESULT scripted_result = enter("FlipToGDISurface");
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    PLAT_DD_SURFACE* primary = plat_dd_primary();
    // An odd number of flips leaves GDI's page in the back buffer, and one exchange brings it
    // forward. Without a chain, or with that page already in front, there is nothing to do and the
    // call succeeds.
    if (!primary || primary->device != device || !primary->back || !primary->gdi_page_behind) return DD_OK;
    std::swap(primary->bytes, primary->back->bytes);
    primary->gdi_page_behind = false;
    dd_screen_changed();
    return DD_OK;
}

PLAT_HRESULT plat_dd_create_surface(PLAT_DD_DEVICE* device, const PLAT_DD_SURFACEDESC* desc,
                                    PLAT_DD_SURFACE** surface) {
    const PLAT_HRESULT scripted_result = enter("CreateSurface");
    if (!surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!desc || desc->size != sizeof *desc || !(desc->flags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    if (device->cooperative == 0) return DDERR_NOCOOPERATIVELEVELSET;
    const PLAT_DD_MODE mode = current_screen();
    const uint32_t caps = desc->caps;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        // One primary for all devices together, as plat_dd_primary() searches the whole list.
        if (plat_dd_primary()) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        const bool chain = (caps & DDSCAPS_FLIP) != 0;
        if (chain) {
            if (!(caps & DDSCAPS_COMPLEX) || !(desc->flags & DDSD_BACKBUFFERCOUNT)) return DDERR_INVALIDPARAMS;
            // A chain is two pages, front and back, so triple buffering is refused.
            if (desc->back_buffer_count != 1) return DDERR_UNSUPPORTED;
            if (!exclusive(device)) return DDERR_NOEXCLUSIVEMODE;
        }
        // A primary takes its size and format from the screen; what the caller put in desc for
        // these is ignored.
        const PLAT_DD_PIXELFORMAT format = format_of(mode.bpp, device->rgb555);
        const uint32_t kind = DDSCAPS_VIDEOMEMORY | (mode.caps & DDSCAPS_MODEX);
        const uint32_t chain_caps = chain ? DDSCAPS_FLIP | DDSCAPS_COMPLEX : 0;
        const uint32_t front_caps = chain ? DDSCAPS_FRONTBUFFER : 0;
        PLAT_DD_SURFACE* primary =
            new_surface(device, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE | front_caps | chain_caps | kind, mode.width,
                        mode.height, format);
        if (chain) {
            PLAT_DD_SURFACE* back =
                new_surface(device, DDSCAPS_BACKBUFFER | chain_caps | kind, mode.width, mode.height, format);
            back->refs = 0;  // the chain's own, until GetAttachedSurface hands it out
            back->front = primary;
            primary->back = back;
        }
        *surface = primary;
        dd_screen_changed();
        return DD_OK;
    }
    if (!(caps & DDSCAPS_OFFSCREENPLAIN) || (caps & (DDSCAPS_FLIP | DDSCAPS_BACKBUFFER))) return DDERR_INVALIDPARAMS;
    if ((desc->flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc->width == 0 || desc->height == 0 || desc->width > kMaxSurfaceSide || desc->height > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    PLAT_DD_PIXELFORMAT format = format_of(mode.bpp, device->rgb555);
    if (desc->flags & DDSD_PIXELFORMAT) {
        if (!known_format(desc->pixel_format)) return DDERR_INVALIDPIXELFORMAT;
        // Rebuilt from depth and red mask instead of copied, so size and flags come out in one
        // form. Red 0x7C00 means 5-5-5.
        format = format_of(desc->pixel_format.rgb_bit_count, desc->pixel_format.red_mask == kMask555[0]);
    }
    // Video memory is the default and can be lost, by a change of mode or by
    // plat_dd_lose_surfaces(). Both pass over surfaces in system memory.
    const uint32_t memory = (caps & DDSCAPS_SYSTEMMEMORY) ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
    *surface = new_surface(device, DDSCAPS_OFFSCREENPLAIN | memory, desc->width, desc->height, format);
    return DD_OK;
}

PLAT_HRESULT plat_dd_create_clipper(PLAT_DD_DEVICE* device, uint32_t flags, PLAT_DD_CLIPPER** clipper) {
    const PLAT_HRESULT scripted_result = enter("CreateClipper");
    if (!clipper) return DDERR_INVALIDPARAMS;
    *clipper = nullptr;
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (flags != 0) return DDERR_INVALIDPARAMS;
    auto c = std::make_unique<PLAT_DD_CLIPPER>();
    c->device = device;
    clippers.push_back(std::move(c));
    *clipper = clippers.back().get();
    return DD_OK;
}

PLAT_HRESULT plat_dd_create_palette(PLAT_DD_DEVICE* device, uint32_t flags, const PLAT_DD_PALETTEENTRY* entries,
                                    PLAT_DD_PALETTE** palette) {
    const PLAT_HRESULT scripted_result = enter("CreatePalette");
    if (!palette) return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    if (!check(devices, device)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!(flags & DDPCAPS_8BIT) || !entries) return DDERR_INVALIDPARAMS;
    auto p = std::make_unique<PLAT_DD_PALETTE>();
    p->device = device;
    p->caps = flags;
    // Copies the full table, so the caller must supply that many colours even if it uses few. The
    // caller's array is not needed afterwards.
    std::memcpy(p->entries, entries, sizeof p->entries);
    palettes.push_back(std::move(p));
    *palette = palettes.back().get();
    return DD_OK;
}

// ---- surfaces ----

PLAT_HRESULT plat_dd_query_interface(PLAT_DD_SURFACE* surface, const PLAT_GUID& iid, PLAT_DD_SURFACE** result) {
    const PLAT_HRESULT scripted_result = enter("QueryInterface");
    if (!result) return DDERR_INVALIDPARAMS;
    *result = nullptr;
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!(iid == PLAT_IID_IDIRECTDRAWSURFACE3)) return PLAT_E_NOINTERFACE;
    ++surface->refs;
    *result = surface;
    return DD_OK;
}

uint32_t plat_dd_add_ref(PLAT_DD_SURFACE* surface) {
    if (!check(surfaces, surface)) return 0;
    return ++surface->refs;
}

uint32_t plat_dd_release(PLAT_DD_SURFACE* surface) {
    ++call_counts["Release"];
    if (!check(surfaces, surface)) return 0;
    // A back buffer can be alive at 0, so this is caught before the decrement could take the count
    // below 0.
    if (surface->refs == 0) {
        ++misuses;  // a back buffer released more often than handed out
        return 0;
    }
    if (--surface->refs > 0) return surface->refs;
    // A back buffer lives as long as its chain.
    if (!surface->front) destroy_surface(surface);
    return 0;
}

PLAT_HRESULT plat_dd_get_attached_surface(PLAT_DD_SURFACE* surface, uint32_t caps, PLAT_DD_SURFACE** attached) {
    const PLAT_HRESULT scripted_result = enter("GetAttachedSurface");
    if (!attached) return DDERR_INVALIDPARAMS;
    *attached = nullptr;
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    // The caps must be exactly DDSCAPS_BACKBUFFER; a further bit gives not found. A back buffer
    // has no back of its own, so asking it fails too.
    if (caps != DDSCAPS_BACKBUFFER || !surface->back) return DDERR_NOTFOUND;
    // The first call takes the back buffer from 0 to 1. Releasing it brings it back to 0 without
    // destroying it.
    ++surface->back->refs;
    *attached = surface->back;
    return DD_OK;
}

PLAT_HRESULT plat_dd_get_surface_desc(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACEDESC* desc) {
    const PLAT_HRESULT scripted_result = enter("GetSurfaceDesc");
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!desc || desc->size != sizeof *desc) return DDERR_INVALIDPARAMS;
    describe(surface, desc);
    return DD_OK;
}

PLAT_HRESULT plat_dd_lock(PLAT_DD_SURFACE* surface, const PLAT_RECT* rect, PLAT_DD_SURFACEDESC* desc,
                          uint32_t) {
    const PLAT_HRESULT scripted_result = enter("Lock");
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!desc || desc->size != sizeof *desc) return DDERR_INVALIDPARAMS;
    if (chain_lost(surface)) return DDERR_SURFACELOST;
    // One lock at a time, whatever the rectangles, though the other page of the chain may be
    // locked meanwhile.
    if (surface->locked) return DDERR_SURFACEBUSY;
    const PLAT_RECT r = rect ? *rect : whole(surface);
    if (!rect_inside(r, surface->width, surface->height)) return DDERR_INVALIDRECT;
    describe(surface, desc);
    desc->flags |= DDSD_LPSURFACE;
    // Points at the rectangle's top left pixel, while the width, height and pitch in desc remain
    // those of the whole surface.
    desc->surface = pixel_at(surface, r.left, r.top);
    surface->locked = true;
    return DD_OK;
}

PLAT_HRESULT plat_dd_unlock(PLAT_DD_SURFACE* surface, const PLAT_RECT*) {
    const PLAT_HRESULT scripted_result = enter("Unlock");
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    // Loss is not checked here, so a surface lost between Lock and Unlock can still be unlocked.
    if (!surface->locked) return DDERR_NOTLOCKED;
    surface->locked = false;
    // Pixels written under the lock bypassed this code, so the unlock is the moment the screen
    // learns of them.
    after_visible_change(surface);
    return DD_OK;
}

PLAT_HRESULT plat_dd_blt(PLAT_DD_SURFACE* destination, const PLAT_RECT* destination_rect, PLAT_DD_SURFACE* source,
                         const PLAT_RECT* source_rect, uint32_t flags, const PLAT_DD_BLTFX* fx) {
    const PLAT_HRESULT scripted_result = enter("Blt");
    if (!check(surfaces, destination)) return DDERR_INVALIDOBJECT;
    if (source && !check(surfaces, source)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    const bool fill = (flags & DDBLT_COLORFILL) != 0;
    // A fill needs fx, a copy needs a source. A source passed along with a fill must be alive, but
    // is not otherwise looked at.
    if (fill ? (!fx || fx->size != sizeof *fx) : !source) return DDERR_INVALIDPARAMS;
    if (chain_lost(destination) || (!fill && chain_lost(source))) return DDERR_SURFACELOST;
    if (destination->locked || (!fill && source->locked)) return DDERR_SURFACEBUSY;
    PLAT_RECT to = destination_rect ? *destination_rect : whole(destination);
    // A fill borrows the destination rectangle, so the size comparison below passes.
    PLAT_RECT from = fill ? to : (source_rect ? *source_rect : whole(source));
    if (to.right - to.left != from.right - from.left || to.bottom - to.top != from.bottom - from.top)
        return DDERR_UNSUPPORTED;  // this device does not stretch
    if (!fill) {
        if (!rect_inside(from, source->width, source->height)) return DDERR_INVALIDRECT;
        if (!same_format(source->format, destination->format)) return DDERR_UNSUPPORTED;  // no conversions
    }
    // With a clipper the destination may hang over the edges, because it is cut to both window and
    // surface. Without one it must fit whole.
    if (destination->clipper) {
        const PLAT_RECT clip = clip_rect(destination->clipper);
        const PLAT_RECT bounds = whole(destination);
        const PLAT_RECT cut = {std::max({to.left, clip.left, bounds.left}), std::max({to.top, clip.top, bounds.top}),
                               std::min({to.right, clip.right, bounds.right}),
                               std::min({to.bottom, clip.bottom, bounds.bottom})};
        // Nothing left to draw is a success, as when the window is gone or off the surface.
        if (cut.left >= cut.right || cut.top >= cut.bottom) return DD_OK;
        // The source loses the same margins. Copying 0,0 to 100,50 onto -10,0 to 90,50 cuts 10 on
        // the left: from.left becomes 0 + 0 + 10 = 10 and from.right stays 100, leaving 90
        // columns. to is replaced last, as this needs its old value.
        from = {from.left + cut.left - to.left, from.top + cut.top - to.top, from.right - (to.right - cut.right),
                from.bottom - (to.bottom - cut.bottom)};
        to = cut;
    } else if (!rect_inside(to, destination->width, destination->height)) {
        return DDERR_INVALIDRECT;
    }
    if (fill)
        fill_rect(destination, to, fx->fill_color);
    else
        copy_rect(destination, to.left, to.top, source, from);
    after_visible_change(destination);
    return DD_OK;
}

PLAT_HRESULT plat_dd_flip(PLAT_DD_SURFACE* surface, PLAT_DD_SURFACE* override, uint32_t) {
    const PLAT_HRESULT scripted_result = enter("Flip");
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    // A flip starts from the primary, not from its back buffer, and the caller cannot name another
    // page.
    if (override || !surface->back || !is_visible_page(surface)) return DDERR_NOTFLIPPABLE;
    if (chain_lost(surface)) return DDERR_SURFACELOST;
    if (chain_locked(surface)) return DDERR_SURFACEBUSY;
    // Exchanges the pixel buffers, so the surfaces keep their roles and the program's pointers
    // their meaning. Both pages were made with one size and format and so share a pitch.
    std::swap(surface->bytes, surface->back->bytes);
    // Toggled rather than set, because a second flip brings GDI's page back to the front.
    surface->gdi_page_behind = !surface->gdi_page_behind;
    dd_screen_changed();
    return DD_OK;
}

PLAT_HRESULT plat_dd_restore(PLAT_DD_SURFACE* surface) {
    const PLAT_HRESULT scripted_result = enter("Restore");
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    PLAT_DD_SURFACE* head = chain_head(surface);
    if (!chain_lost(head)) return DD_OK;
    // A surface made at 640x480 cannot come back while the screen is at 800x600; it stays lost
    // until the old mode returns. Offscreen surfaces follow the same rule.
    if (!same_size_and_depth(head->mode, current_screen())) return DDERR_WRONGMODE;
    for (PLAT_DD_SURFACE* page : {head, head->back}) {
        if (!page) continue;
        page->lost = false;
        fill_noise(page);
    }
    after_visible_change(head);
    return DD_OK;
}

PLAT_HRESULT plat_dd_set_clipper(PLAT_DD_SURFACE* surface, PLAT_DD_CLIPPER* clipper) {
    const PLAT_HRESULT scripted_result = enter("SetClipper");
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (clipper && !check(clippers, clipper)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    // The new reference is taken before the old one is given back. Otherwise, setting the same
    // clipper again when the surface held the last reference would destroy it in between.
    if (clipper) ++clipper->refs;
    release_clipper_ref(surface->clipper);
    surface->clipper = clipper;
    return DD_OK;
}

PLAT_HRESULT plat_dd_set_palette(PLAT_DD_SURFACE* surface, PLAT_DD_PALETTE* palette) {
    const PLAT_HRESULT scripted_result = enter("SetPalette");
    if (!check(surfaces, surface)) return DDERR_INVALIDOBJECT;
    if (palette && !check(palettes, palette)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    // Checked before any reference changes, so a refusal leaves the counts and the current palette
    // alone.
    if (surface->format.rgb_bit_count != 8) return DDERR_INVALIDPIXELFORMAT;
    if (palette) ++palette->refs;
    release_palette_ref(surface->palette);
    surface->palette = palette;
    after_visible_change(surface);
    return DD_OK;
}

// ---- clippers and palettes ----

uint32_t plat_dd_release(PLAT_DD_CLIPPER* clipper) {
    ++call_counts["Release"];
    if (!check(clippers, clipper)) return 0;
    if (--clipper->refs > 0) return clipper->refs;
    forget(clippers, clipper);
    return 0;
}

PLAT_HRESULT plat_dd_clipper_set_hwnd(PLAT_DD_CLIPPER* clipper, uint32_t flags, PLAT_HWND window) {
    const PLAT_HRESULT scripted_result = enter("SetHWnd");
    if (!check(clippers, clipper)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    // A null window is accepted and detaches the clipper. clip_rect() is then empty, so a Blt
    // through it draws nothing.
    if (flags != 0 || (window && !plat_is_window(window))) return DDERR_INVALIDPARAMS;
    clipper->window = window;
    return DD_OK;
}

uint32_t plat_dd_release(PLAT_DD_PALETTE* palette) {
    ++call_counts["Release"];
    if (!check(palettes, palette)) return 0;
    if (--palette->refs > 0) return palette->refs;
    forget(palettes, palette);
    return 0;
}

PLAT_HRESULT plat_dd_set_entries(PLAT_DD_PALETTE* palette, uint32_t, uint32_t first, uint32_t count,
                                 const PLAT_DD_PALETTEENTRY* entries) {
    const PLAT_HRESULT scripted_result = enter("SetEntries");
    if (!check(palettes, palette)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    // Written without first + count, which could wrap round. With 256 entries, first 250 and count
    // 10 fail, as 10 is more than the 6 left.
    if (!entries || first >= PLAT_DD_PALETTE_ENTRIES || count > PLAT_DD_PALETTE_ENTRIES - first)
        return DDERR_INVALIDPARAMS;
    std::memcpy(palette->entries + first, entries, count * sizeof *entries);
    PLAT_DD_SURFACE* primary = plat_dd_primary();
    // New colours in the palette on show change the picture without a pixel being written.
    if (primary && primary->palette == palette) dd_screen_changed();
    return DD_OK;
}

PLAT_HRESULT plat_dd_get_entries(PLAT_DD_PALETTE* palette, uint32_t, uint32_t first, uint32_t count,
                                 PLAT_DD_PALETTEENTRY* entries) {
    const PLAT_HRESULT scripted_result = enter("GetEntries");
    if (!check(palettes, palette)) return DDERR_INVALIDOBJECT;
    if (plat_failed(scripted_result)) return scripted_result;
    if (!entries || first >= PLAT_DD_PALETTE_ENTRIES || count > PLAT_DD_PALETTE_ENTRIES - first)
        return DDERR_INVALIDPARAMS;
    std::memcpy(entries, palette->entries + first, count * sizeof *entries);
    return DD_OK;
}

// ---- the emulated screen ----

PLAT_DD_MODE plat_dd_desktop_mode() {
    return desktop();
}

PLAT_DD_MODE plat_dd_screen_mode() {
    return current_screen();
}

int plat_dd_screen_changed() {
    // Tells whether the mode differs from the desktop's, not whether one was set: choosing the
    // desktop's own size and depth gives 0.
    return same_size_and_depth(current_screen(), desktop()) ? 0 : 1;
}

// ---- for tests ----

void plat_dd_configure(const PLAT_DD_CONFIG& c) {
    // The mode settings reach devices created from now on. The screen falls back on the desktop at
    // once.
    config = c;
    screen_set = false;
}

std::vector<PLAT_DD_MODE> plat_dd_default_modes(uint32_t desktop_width, uint32_t desktop_height) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const auto& s : kDefaultSizes) sizes.emplace_back(s[0], s[1]);
    sizes.emplace_back(kModeXWidth, kModeXHeight);
    if (desktop_width && desktop_height) sizes.emplace_back(desktop_width, desktop_height);
    // Sorting puts equal sizes side by side, as std::unique needs. A 1024x768 desktop is already
    // listed, so ten sizes in four depths and the one Mode X entry make 41 modes; a 1920x1080
    // desktop adds four.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<PLAT_DD_MODE> modes;
    for (const auto& [w, h] : sizes) {
        if (w == kModeXWidth && h == kModeXHeight) {
            modes.push_back(PLAT_DD_MODE{w, h, 8, kDefaultRefresh, DDSCAPS_MODEX});
            continue;
        }
        for (uint32_t bpp : kDefaultDepths) modes.push_back(PLAT_DD_MODE{w, h, bpp, kDefaultRefresh, 0});
    }
    return modes;
}

void plat_dd_fail(const char* method, const std::vector<PLAT_HRESULT>& results) {
    if (!method) return;
    // Appends, so several calls build one script. DD_OK and then DDERR_SURFACELOST for Lock lets
    // the first lock through and fails the second.
    std::deque<PLAT_HRESULT>& queue = scripted[method];
    queue.insert(queue.end(), results.begin(), results.end());
}

int plat_dd_calls(const char* method) {
    if (!method) return 0;
    auto it = call_counts.find(method);
    return it == call_counts.end() ? 0 : it->second;
}

void plat_dd_forget_calls() {
    // Scripted results stay queued.
    call_counts.clear();
}

void plat_dd_lose_surfaces() {
    // The same loss as a change of mode brings, but the mode stays, so plat_dd_restore() can
    // succeed at once for surfaces made in it.
    for (const std::unique_ptr<PLAT_DD_SURFACE>& s : surfaces)
        if (is_video_memory(s.get())) s->lost = true;
}

int plat_dd_live_objects() {
    // A flipping chain counts as two, its back buffer being a surface in the list.
    return static_cast<int>(devices.size() + surfaces.size() + clippers.size() + palettes.size());
}

int plat_dd_misuses() {
    return misuses;
}

uint32_t plat_dd_cooperative_flags() {
    return last_cooperative;
}

PLAT_HWND plat_dd_cooperative_window() {
    return last_cooperative_window;
}

PLAT_DD_SURFACE* plat_dd_primary() {
    for (const std::unique_ptr<PLAT_DD_SURFACE>& s : surfaces)
        if (is_visible_page(s.get())) return s.get();
    return nullptr;
}

// Returns a copy with the padding included, so rows lie pitch bytes apart. A dead surface gives an
// empty vector, leaves pitch alone and counts as a misuse.
std::vector<uint8_t> plat_dd_surface_bytes(PLAT_DD_SURFACE* surface, int32_t* pitch) {
    if (!check(surfaces, surface)) return {};
    if (pitch) *pitch = surface->pitch;
    const uint8_t* p = surface->bytes.get();
    return std::vector<uint8_t>(p, p + static_cast<size_t>(surface->pitch) * surface->height);
}

// Gives 1 when the padding of all rows still holds the guard byte. A write that stored that same
// value goes unnoticed, and a dead surface gives 0.
int plat_dd_guard_intact(PLAT_DD_SURFACE* surface) {
    if (!check(surfaces, surface)) return 0;
    const uint32_t row = surface->width * dd_pixel_bytes(surface);
    for (uint32_t y = 0; y < surface->height; ++y) {
        const uint8_t* p = surface->bytes.get() + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch);
        for (uint32_t x = row; x < static_cast<uint32_t>(surface->pitch); ++x)
            if (p[x] != PLAT_DD_GUARD_BYTE) return 0;
    }
    return 1;
}

void plat_dd_reset() {
    while (!devices.empty()) destroy_device(devices.front().get());
    surfaces.clear();
    clippers.clear();
    palettes.clear();
    config = PLAT_DD_CONFIG{};
    screen_set = false;
    // Cleared after the devices are destroyed, because surfaces giving back palettes and clippers
    // add to the Release count.
    call_counts.clear();
    scripted.clear();
    misuses = 0;
    last_cooperative = 0;
    last_cooperative_window = nullptr;
}
