/*
 * Builds the colour tables as one string. transp_file writes the count byte, then picks a builder
 * by table index; the builders work out a wanted colour for a pair of indices and have
 * nearest_art_colour find the closest palette entry. Bytes are appended in sequence, so the loop
 * nesting alone decides where an entry lands.
 */
#include "tools/generator/transp_writer.h"

#include <stdexcept>

namespace gen {

namespace {

using Mix = Rgb (*)(const Rgb& s, const Rgb& d);

template <int W>
Rgb weighted(const Rgb& s, const Rgb& d) {
    // Adding 2 rounds to nearest: with W = 3, 200 over 100 gives 702 / 4 = 175.
    auto ch = [](int a, int b) { return uint8_t((W * a + (4 - W) * b + 2) / 4); };
    return {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b)};
}

Rgb additive(const Rgb& s, const Rgb& d) {
    auto ch = [](int a, int b) { return uint8_t(a + b > 255 ? 255 : a + b); };
    return {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b)};
}

void mix_table(std::string& out, const Palette& palette, Mix mix) {
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) {
            const Rgb c = mix(palette[size_t(s)], palette[size_t(d)]);
            out += char(nearest_art_colour(palette, c.r, c.g, c.b));
        }
}

void shade_table(std::string& out, const Palette& palette) {
    for (int row = 0; row < 256; ++row) {
        const Rgb& tint = LIGHT_TINTS[size_t(row / 16)];
        const int brightness = row % 16;
        for (int c = 0; c < 256; ++c) {
            // Copied without a search, which would move colours outside the art range.
            if (row == UNSHADED_ROW) {
                out += char(c);
                continue;
            }
            if (c == 0) {
                out += '\0';
                continue;
            }
            // A white tint makes 128 + 255 = 383 cancel, so brightness 7 gives value * 8 / 16 and
            // 200 becomes 100. Dividing once, at the end, loses less to truncation.
            auto ch = [&](int value, int tint_channel) {
                return value * (brightness + 1) * (128 + tint_channel) / (16 * 383);
            };
            const Rgb& p = palette[size_t(c)];
            out += char(nearest_art_colour(palette, ch(p.r, tint.r), ch(p.g, tint.g), ch(p.b, tint.b)));
        }
    }
}

}  // namespace

uint8_t nearest_art_colour(const Palette& palette, int red, int green, int blue) {
    int best = ART_FIRST;
    // Negative means nothing chosen yet, so the first candidate is taken whatever its distance.
    long best_distance = -1;
    for (int i = ART_FIRST; i <= ART_LAST; ++i) {
        const Rgb& p = palette[size_t(i)];
        const long dr = p.r - red, dg = p.g - green, db = p.b - blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return uint8_t(best);
}

std::string transp_file(const Palette& palette, int tables) {
    if (tables < 0 || tables > TRANSP_TABLES) throw std::invalid_argument("transp.tab holds 0..5 tables here");
    // Index 4 goes to shade_table, so four entries cover the rest.
    static constexpr Mix MIXES[4] = {weighted<3>, weighted<2>, weighted<1>, additive};
    std::string out;
    out.reserve(1 + size_t(tables) * TRANSP_TABLE_BYTES);
    out += char(tables);
    for (int k = 0; k < tables; ++k) {
        if (k == SHADE_TABLE)
            shade_table(out, palette);
        else
            mix_table(out, palette, MIXES[k]);
    }
    return out;
}

}  // namespace gen
