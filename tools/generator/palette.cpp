#include "tools/generator/palette.h"

#include <cmath>

namespace gen {

namespace {

// Shades rise from the dark end to the hue over the first two thirds of a
// ramp and then toward white, so the top of every ramp can serve as a
// highlight without leaving its hue.
Rgb ramp_shade(const Ramp& ramp, int shade) {
    const double t = ramp.count > 1 ? double(shade) / double(ramp.count - 1) : 1.0;
    const double knee = ramp.lift ? 2.0 / 3.0 : 1.0;
    const double low = ramp.low / 256.0;
    auto channel = [&](uint8_t hue) {
        double value;
        if (t <= knee) {
            value = hue * (low + (1.0 - low) * t / knee);
        } else {
            const double toward_white = (ramp.lift / 256.0) * (t - knee) / (1.0 - knee);
            value = hue + (255.0 - hue) * toward_white;
        }
        const long rounded = std::lround(value);
        return uint8_t(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
    };
    return {channel(ramp.hue.r), channel(ramp.hue.g), channel(ramp.hue.b)};
}

Palette build() {
    Palette palette{};  // everything outside the ramps stays black
    for (const Ramp& ramp : RAMPS)
        for (int shade = 0; shade < ramp.count; ++shade) palette[ramp.first + shade] = ramp_shade(ramp, shade);
    return palette;
}

constexpr bool ramps_tile_the_art_range() {
    int next = ART_FIRST;
    for (const Ramp& ramp : RAMPS) {
        if (ramp.first != next || ramp.count < 2) return false;
        next += ramp.count;
    }
    return next == ART_LAST + 1;
}
static_assert(ramps_tile_the_art_range(), "the ramps must cover 10-245 in order, without gaps");

}  // namespace

const Palette& game_palette() {
    static const Palette palette = build();
    return palette;
}

std::string palette_file_bytes(const Palette& palette) {
    std::string bytes;
    bytes.reserve(PALETTE_ENTRIES * 3);
    for (const Rgb& c : palette) {
        bytes += char(c.r);
        bytes += char(c.g);
        bytes += char(c.b);
    }
    return bytes;
}

}  // namespace gen
