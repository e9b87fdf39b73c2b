// Palettes: loading, sharing, making current and fading.
#include "display/palette.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/dsp.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/io.h"
#include "foundation/mem.h"

// Loads, shares, fades and applies 256-colour palettes. Loading and allocating hand out records
// whose count starts at 1, and kq_pal_free takes references back. Making a palette current copies
// its colours into kq_dsp_palette and then, depending on the virtual depth, passes it to the
// display routines or rebuilds the lookup tables. Fading changes just the record it is given, so a
// caller alternates fade steps with kq_pal_set until a step reports 0.
KQ_PALETTE kq_dsp_palette = {};
int32_t kq_dsp_palette_changed = 0;
uint16_t kq_dsp_table_16[KQ_PAL_ENTRIES] = {};
uint32_t kq_dsp_table_24[KQ_PAL_ENTRIES] = {};
uint32_t kq_dsp_table_32[KQ_PAL_ENTRIES] = {};

namespace {

constexpr const char* kShortFileText = "Palette file %s is shorter than 768 bytes.";
constexpr const char* kLoadName = "(kq_pal_load (%s)";
constexpr const char* kAllocName = "KQ_DSP pal_alloc mypalette buffer";

// Formats twice: the first pass measures, the second writes into a string of that length. If
// measuring fails, the unexpanded format is returned.
std::string format_with(const char* format, const char* text) {
    const int n = std::snprintf(nullptr, 0, format, text);
    if (n < 0) return format;
    std::string out(size_t(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, text);
    return out;
}

// A palette record, named under the debug switch; name() is only asked then.
template <class Name>
KQ_PALETTE* new_record(Name name) {
    // The block comes back unfilled, so the callers must clear or copy into it and set refs
    // themselves.
    auto* palette = static_cast<KQ_PALETTE*>(kq_mem_malloc(sizeof(KQ_PALETTE)));
    if (palette && kq_dsp_names_blocks()) kq_mem_name(palette, std::string(name()).c_str());
    return palette;
}

// Whether the open file holds a whole palette at its end; leaves the
// position at its first colour. A member's positions are its own, so the
// seek never leaves it.
bool seek_to_colours(KQ_FILE* file) {
    if (kq_io_fseek(file, 0, SEEK_END) != 0) return false;
    const long size = kq_io_ftell(file);
    // A file of exactly 768 bytes ends up at position 0, one of 800 bytes at 32. A failed
    // kq_io_ftell gives a negative size and is refused by the same test.
    return size >= long(KQ_PAL_FILE_BYTES) && kq_io_fseek(file, -long(KQ_PAL_FILE_BYTES), SEEK_END) == 0;
}

uint32_t rgb_word(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

// One fade step over the clipped range; target(i) gives entry i's goal.
template <class Target>
int32_t fade_step(KQ_PALETTE* palette, uint8_t first, uint8_t count, uint8_t step, Target target) {
    // The sum is an int, so it cannot wrap as a byte would: first 250 and count 10 give 260,
    // clipped to 256.
    const int end = first + count < KQ_PAL_ENTRIES ? first + count : KQ_PAL_ENTRIES;
    int32_t differed = 0;
    for (int i = first; i < end; ++i) {
        const uint8_t* goal = target(i);
        bool differs = false;
        for (int c = 0; c < 3; ++c) {
            const int v = palette->rgb[i][c], t = goal[c];
            if (v == t) continue;
            differs = true;
            // The step stops at the goal instead of passing it: with a step of 16, 10 moving
            // toward 200 becomes 26, and 195 becomes 200. The result lies between two byte values,
            // so the cast below loses nothing. A step of 0 changes nothing, and the returned count
            // then stays above 0 while anything differs.
            const int next = t > v ? (t <= v + step ? t : v + step) : (t >= v - step ? t : v - step);
            palette->rgb[i][c] = uint8_t(next);
        }
        // An entry counts once however many of its three components differ. The step that reaches
        // the goal therefore still returns a positive number, and the next one returns 0.
        differed += differs;
    }
    return differed;
}

}  // namespace

KQ_PALETTE* kq_pal_load(const char* name) {
    if (!name) return nullptr;
    KQ_FILE* file = kq_io_fopen(name, "rb");
    if (!file) return nullptr;
    if (!seek_to_colours(file)) {
        kq_io_fclose(file);
        kq_dsp_message_box(format_with(kShortFileText, name).c_str(), nullptr, 0);
        return nullptr;
    }
    KQ_PALETTE* palette = new_record([name] { return format_with(kLoadName, name); });
    if (!palette) {
        kq_io_fclose(file);
        return nullptr;
    }
    std::memset(palette, 0, sizeof *palette);
    const size_t read = kq_io_fread(palette->rgb, KQ_PAL_FILE_BYTES, 1, file);
    kq_io_fclose(file);
    // The 768 bytes are requested as one item, so a partial read gives 0 here and the record is
    // freed before the message appears.
    if (read != 1) {
        kq_mem_free(palette);
        kq_dsp_message_box(format_with(kShortFileText, name).c_str(), nullptr, 0);
        return nullptr;
    }
    palette->refs = 1;
    return palette;
}

KQ_PALETTE* kq_pal_load_at(const char* file, int line, const char* name) {
    KQ_PALETTE* palette = kq_pal_load(name);
    if (palette) kq_mem_name_location(palette, name, file, line);
    return palette;
}

KQ_PALETTE* kq_pal_alloc(const KQ_PALETTE* source) {
    KQ_PALETTE* palette = new_record([] { return kAllocName; });
    if (!palette) return nullptr;
    if (source)
        std::memcpy(palette, source, sizeof *palette);
    else
        std::memset(palette, 0, sizeof *palette);
    // Needed after both branches: the copy brought the source's count along, and the cleared
    // record has 0. The new record has a single owner either way.
    palette->refs = 1;
    return palette;
}

// With refs at 2 the call lowers it to 1 and keeps the record; at 1 it drops to 0 and the record
// is freed.
void kq_pal_free(KQ_PALETTE* palette) {
    if (!palette) return;
    // A count already at 0 or below belongs to no one: free it now.
    if (palette->refs > 0 && --palette->refs > 0) return;
    kq_mem_free(palette);
}

void kq_dsp_tables_set_entry(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index >= KQ_PAL_ENTRIES) return;
    kq_dsp_table_16[index] = kq_dsp_pack_rgb(red, green, blue);
    // Both wide tables share one word with red in bits 16 to 23: red 255, green 128, blue 0
    // becomes 0xFF8000.
    kq_dsp_table_24[index] = kq_dsp_table_32[index] = rgb_word(red, green, blue);
}

void kq_dsp_tables_build(const KQ_PALETTE* palette) {
    if (!palette) return;
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i)
        kq_dsp_tables_set_entry(i, palette->rgb[i][0], palette->rgb[i][1], palette->rgb[i][2]);
}

void kq_pal_set(const KQ_PALETTE* palette) {
    if (!palette) return;
    // memmove allows the caller to pass kq_dsp_palette itself. Copying just rgb leaves the current
    // palette's refs alone, and no reference to the argument is taken.
    std::memmove(kq_dsp_palette.rgb, palette->rgb, sizeof kq_dsp_palette.rgb);
    if (kq_dsp_virtual_depth == 8)
        kq_dsp_routines.set_palette(palette);
    else
        kq_dsp_tables_build(palette);
    kq_dsp_palette_changed = 1;
}

void kq_pal_set_entry(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index >= KQ_PAL_ENTRIES) return;
    uint8_t* entry = kq_dsp_palette.rgb[index];
    entry[0] = red;
    entry[1] = green;
    entry[2] = blue;
    if (kq_dsp_virtual_depth == 8)
        kq_dsp_routines.set_entry(index, red, green, blue);
    else
        kq_dsp_tables_set_entry(index, red, green, blue);
}

int32_t kq_pal_fade_to_colour(KQ_PALETTE* palette, uint8_t first, uint8_t count, const uint8_t* colour,
                              uint8_t step) {
    if (!palette || !colour) return 0;
    return fade_step(palette, first, count, step, [colour](int) { return colour; });
}

int32_t kq_pal_fade_to_palette(KQ_PALETTE* palette, uint8_t first, uint8_t count, const KQ_PALETTE* target,
                               uint8_t step) {
    if (!palette || !target) return 0;
    return fade_step(palette, first, count, step, [target](int i) { return target->rgb[i]; });
}
