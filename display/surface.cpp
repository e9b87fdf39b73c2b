// The per-format routines between the virtual buffer and a display surface
// of any depth, installed by (virtual depth, surface depth) at every mode
// set, so nothing above them knows the surface's layout. They also keep the
// palette: the device's palette on an 8-bit surface, lookup tables on
// deeper ones.
#include <cstring>

#include "display/dsp_internal.h"
#include "display/pixel_format.h"
#include "display/routines.h"

KQ_DSP_SURFACE_ROUTINES kq_dsp_surface_routines = {};

namespace {

// The system's entries that the windowed palette leaves alone.
constexpr int kStaticEntries = 10;

uint8_t* row_of(const PLAT_DD_SURFACEDESC* s, int32_t y) {
    return static_cast<uint8_t*>(s->surface) + static_cast<ptrdiff_t>(y) * s->pitch;
}

void store_24(uint8_t* p, uint32_t rgb) {
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
}

void store_32(uint8_t* p, uint32_t rgb) {
    std::memcpy(p, &rgb, 4);  // little-endian: B, G, R, 0
}

void store_16(uint8_t* p, uint16_t word) {
    std::memcpy(p, &word, 2);
}

// ---- put pixel ----

void put_pixel_8(const PLAT_DD_SURFACEDESC* s, int32_t x, int32_t y, uint8_t index) {
    row_of(s, y)[x] = index;
}

void put_pixel_16(const PLAT_DD_SURFACEDESC* s, int32_t x, int32_t y, uint8_t index) {
    store_16(row_of(s, y) + 2 * static_cast<ptrdiff_t>(x), kq_dsp_table_16[index]);
}

void put_pixel_24(const PLAT_DD_SURFACEDESC* s, int32_t x, int32_t y, uint8_t index) {
    store_24(row_of(s, y) + 3 * static_cast<ptrdiff_t>(x), kq_dsp_table_24[index]);
}

void put_pixel_32(const PLAT_DD_SURFACEDESC* s, int32_t x, int32_t y, uint8_t index) {
    store_32(row_of(s, y) + 4 * static_cast<ptrdiff_t>(x), kq_dsp_table_32[index]);
}

// ---- fill ----

// The value repeats per byte, not per pixel, at every depth. Only the
// rows' pixels: the padding past them is not the picture's.
void fill_surface(const PLAT_DD_SURFACEDESC* s, uint8_t value) {
    const size_t row = static_cast<size_t>(s->width) * (s->pixel_format.rgb_bit_count / 8);
    for (uint32_t y = 0; y < s->height; ++y) std::memset(row_of(s, int32_t(y)), value, row);
}

// ---- copy virtual ----

// The bitmap's rows at its x, y; the caller has made sure it fits.
template <int SurfaceBytes, typename Row>
void copy_rows(const PLAT_DD_SURFACEDESC* s, const KQ_BITMAP* b, int source_bytes, Row row) {
    const int32_t width = b->buffer_w, height = b->buffer_h;
    if (width <= 0 || height <= 0) return;
    const uint8_t* from = b->pixels;
    const size_t source_pitch = static_cast<size_t>(width) * static_cast<size_t>(source_bytes);
    for (int32_t y = 0; y < height; ++y, from += source_pitch)
        row(row_of(s, b->y + y) + static_cast<ptrdiff_t>(b->x) * SurfaceBytes, from, width);
}

void copy_virtual_8_8(const PLAT_DD_SURFACEDESC* s, const KQ_BITMAP* b) {
    copy_rows<1>(s, b, 1, [](uint8_t* to, const uint8_t* from, int32_t n) { std::memcpy(to, from, size_t(n)); });
}

void copy_virtual_8_16(const PLAT_DD_SURFACEDESC* s, const KQ_BITMAP* b) {
    copy_rows<2>(s, b, 1, [](uint8_t* to, const uint8_t* from, int32_t n) {
        for (int32_t i = 0; i < n; ++i) store_16(to + 2 * i, kq_dsp_table_16[from[i]]);
    });
}

void copy_virtual_8_24(const PLAT_DD_SURFACEDESC* s, const KQ_BITMAP* b) {
    copy_rows<3>(s, b, 1, [](uint8_t* to, const uint8_t* from, int32_t n) {
        for (int32_t i = 0; i < n; ++i) store_24(to + 3 * i, kq_dsp_table_24[from[i]]);
    });
}

void copy_virtual_8_32(const PLAT_DD_SURFACEDESC* s, const KQ_BITMAP* b) {
    copy_rows<4>(s, b, 1, [](uint8_t* to, const uint8_t* from, int32_t n) {
        for (int32_t i = 0; i < n; ++i) store_32(to + 4 * i, kq_dsp_table_32[from[i]]);
    });
}

void copy_virtual_16_16(const PLAT_DD_SURFACEDESC* s, const KQ_BITMAP* b) {
    copy_rows<2>(s, b, 2, [](uint8_t* to, const uint8_t* from, int32_t n) { std::memcpy(to, from, 2 * size_t(n)); });
}

// A channel of a 16-bit word as the top five bits of a byte (mask 0xF8):
// green's sixth bit of 5-6-5 does not reach the surface.
uint8_t channel_byte(uint16_t word, int16_t shift) {
    const uint32_t c = shift >= 0 ? uint32_t(word) >> shift : uint32_t(word) << -shift;
    return static_cast<uint8_t>(c & 0xF8);
}

// Blue, green, red; at 32 bits the fourth byte keeps what it held.
template <int SurfaceBytes>
void copy_virtual_16_deep(const PLAT_DD_SURFACEDESC* s, const KQ_BITMAP* b) {
    const KQ_DSP_PIXEL_FORMAT f = kq_dsp_pixel_format;
    copy_rows<SurfaceBytes>(s, b, 2, [&f](uint8_t* to, const uint8_t* from, int32_t n) {
        for (int32_t i = 0; i < n; ++i, to += SurfaceBytes) {
            uint16_t w;
            std::memcpy(&w, from + 2 * i, 2);
            to[0] = channel_byte(w, f.blue_shift);
            to[1] = channel_byte(w, f.green_shift);
            to[2] = channel_byte(w, f.red_shift);
        }
    });
}

// ---- palettes ----

// Deeper surfaces look their values up in the three tables, which one
// routine keeps for every depth.
void set_palette_tables(const KQ_PALETTE* p) {
    kq_dsp_tables_build(p);
}

// The device's palette is made on first use and attached to the primary;
// later calls only change its entries.
void set_device_palette(const PLAT_DD_PALETTEENTRY* entries, uint32_t caps, uint32_t first, uint32_t count) {
    if (kq_dsp_dd_palette) {
        plat_dd_set_entries(kq_dsp_dd_palette, 0, first, count, entries + first);
        return;
    }
    if (!kq_dsp_dd || plat_dd_create_palette(kq_dsp_dd, caps, entries, &kq_dsp_dd_palette) != DD_OK) {
        kq_dsp_dd_palette = nullptr;
        return;
    }
    if (kq_dsp_primary) plat_dd_set_palette(kq_dsp_primary, kq_dsp_dd_palette);
}

void set_palette_8(const KQ_PALETTE* p) {
    if (!p) return;
    PLAT_DD_PALETTEENTRY entries[KQ_PAL_ENTRIES];
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i) entries[i] = {p->rgb[i][0], p->rgb[i][1], p->rgb[i][2], PC_NOCOLLAPSE};
    set_device_palette(entries, DDPCAPS_8BIT | DDPCAPS_ALLOW256, 0, KQ_PAL_ENTRIES);
}

void set_entry_8(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    if (!kq_dsp_dd_palette || index < 0 || index >= KQ_PAL_ENTRIES) return;
    const PLAT_DD_PALETTEENTRY entry = {red, green, blue, PC_NOCOLLAPSE};
    plat_dd_set_entries(kq_dsp_dd_palette, 0, static_cast<uint32_t>(index), 1, &entry);
}

struct Members {
    int32_t virtual_depth;
    int32_t surface_depth;
    KQ_DSP_SURFACE_ROUTINES surface;
    void (*set_palette)(const KQ_PALETTE*);
    void (*set_entry)(int32_t, uint8_t, uint8_t, uint8_t);
};

const Members kMembers[] = {
    {8, 8, {put_pixel_8, nullptr, fill_surface, copy_virtual_8_8}, set_palette_8, set_entry_8},
    {8, 16, {put_pixel_16, nullptr, fill_surface, copy_virtual_8_16}, set_palette_tables, kq_dsp_tables_set_entry},
    {8, 24, {put_pixel_24, nullptr, fill_surface, copy_virtual_8_24}, set_palette_tables, kq_dsp_tables_set_entry},
    {8, 32, {put_pixel_32, nullptr, fill_surface, copy_virtual_8_32}, set_palette_tables, kq_dsp_tables_set_entry},
    {16, 16, {put_pixel_16, nullptr, fill_surface, copy_virtual_16_16}, set_palette_tables, kq_dsp_tables_set_entry},
    {16, 24, {put_pixel_24, nullptr, fill_surface, copy_virtual_16_deep<3>}, set_palette_tables, kq_dsp_tables_set_entry},
    {16, 32, {put_pixel_32, nullptr, fill_surface, copy_virtual_16_deep<4>}, set_palette_tables, kq_dsp_tables_set_entry},
};

}  // namespace

int kq_dsp_install_routines(int32_t virtual_depth, int32_t surface_depth) {
    for (const Members& m : kMembers) {
        if (m.virtual_depth != virtual_depth || m.surface_depth != surface_depth) continue;
        // The present member goes by the display's state, not by the pair.
        int (*present)() = kq_dsp_surface_routines.present;
        kq_dsp_surface_routines = m.surface;
        kq_dsp_surface_routines.present = present;
        kq_dsp_routines.set_palette = m.set_palette;
        kq_dsp_routines.set_entry = m.set_entry;
        return 1;
    }
    return 0;
}

void kq_dsp_set_palette_dd_windowed(const KQ_PALETTE* p) {
    if (!p) return;
    PLAT_DD_PALETTEENTRY entries[KQ_PAL_ENTRIES];
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i) {
        const bool system = i < kStaticEntries || i >= KQ_PAL_ENTRIES - kStaticEntries;
        entries[i] = system ? PLAT_DD_PALETTEENTRY{static_cast<uint8_t>(i), 0, 0, PC_EXPLICIT}
                            : PLAT_DD_PALETTEENTRY{p->rgb[i][0], p->rgb[i][1], p->rgb[i][2], PC_NOCOLLAPSE};
    }
    set_device_palette(entries, DDPCAPS_8BIT, kStaticEntries, KQ_PAL_ENTRIES - 2 * kStaticEntries);
}
