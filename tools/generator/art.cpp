/*
 * Draws pictures as palette indices in memory and serialises them as PCX with the game palette.
 * Drawing goes through the canvas's bounds-checked access, so shapes may hang over an edge and are
 * clipped there. Shading turns a fraction or a bevel position into a step on a colour ramp, and
 * the noise functions yield such fractions from hashed grid points. The noise depends on its
 * arguments alone, so equal seeds give equal textures.
 */
#include "tools/generator/art.h"

#include <algorithm>
#include <cmath>

#include "tools/generator/pcx_writer.h"

namespace gen {

void Canvas::rect(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) set(i, j, c);
}

void Canvas::disc(double cx, double cy, double r, uint8_t c) {
    for (int j = int(std::floor(cy - r)); j <= int(std::ceil(cy + r)); ++j)
        for (int i = int(std::floor(cx - r)); i <= int(std::ceil(cx + r)); ++i) {
            // Distance is measured from the pixel's centre: a disc at (2, 2) with radius 1 fills
            // the 2 x 2 block from (1, 1) to (2, 2).
            const double dx = i + 0.5 - cx, dy = j + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) set(i, j, c);
        }
}

void Canvas::blit(const Canvas& from, int x, int y) {
    for (int j = 0; j < from.height; ++j)
        for (int i = 0; i < from.width; ++i)
            if (const uint8_t c = from.get(i, j)) set(x + i, y + j, c);
}

void Canvas::outline(uint8_t dark) {
    // Neighbours are read from this copy; testing the live canvas would count fresh rim pixels as
    // opaque and spread the rim further.
    const Canvas before = *this;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (before.get(x, y)) continue;
            bool next_to_opaque = false;
            for (int dy = -1; dy <= 1 && !next_to_opaque; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && before.get(x + dx, y + dy)) next_to_opaque = true;
            if (next_to_opaque) set(x, y, dark);
        }
}

std::string Canvas::pcx() const { return pcx8_file(width, height, pixels.data(), game_palette()); }

namespace {
constexpr int BAYER4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
}

uint8_t shade_of(const Ramp& ramp, double t, int x, int y) {
    const double position = std::clamp(t, 0.0, 1.0) * (ramp.count - 1);
    const int below = int(position);
    // Thresholds run from 1/32 to 31/32. With 5 shades and t = 0.6, position is 2.4, so 6 of every
    // 16 pixels take shade 3 and the rest shade 2. At t = 1 the fraction is 0, so no shade past
    // the last is asked for.
    const double threshold = (BAYER4[y & 3][x & 3] + 0.5) / 16.0;
    return ramp.at(below + (position - below > threshold ? 1 : 0));
}

uint8_t shade_of(const Ramp& ramp, double t) {
    return ramp.at(int(std::lround(std::clamp(t, 0.0, 1.0) * (ramp.count - 1))));
}

void bevel(Canvas& c, int x, int y, int w, int h, int edge, const Ramp& ramp, int face, int light, int dark) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int from_left = i, from_top = j, from_right = w - 1 - i, from_bottom = h - 1 - j;
            const int near_lit = std::min(from_left, from_top), near_dark = std::min(from_right, from_bottom);
            int shade = face;
            if (near_lit < edge && near_lit <= near_dark)
                shade = light - (from_left < from_top ? 1 : 0);  // the top catches the most light
            else if (near_dark < edge)
                shade = dark + (from_right < from_bottom ? 1 : 0);
            c.set(x + i, y + j, ramp.at(shade));
        }
}

namespace {

uint32_t mix(uint32_t a) {
    a ^= a >> 16;
    a *= 0x7feb352dU;
    a ^= a >> 15;
    a *= 0x846ca68bU;
    a ^= a >> 16;
    return a;
}

double lattice(int x, int y, int period, uint32_t seed) {
    // The second modulo brings negatives into range: with period 8, -1 becomes 7.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return (mix(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed) & 0xFFFF) / 65535.0;
}

// The slope is zero at 0 and 1, so neighbouring cells join without a crease.
double smooth(double t) { return t * t * (3 - 2 * t); }

}  // namespace

double tiled_noise(double x, double y, int period, uint32_t seed) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = smooth(x - x0), fy = smooth(y - y0);
    const double a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    const double c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double fractal_noise(double x, double y, int period, int octaves, uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * tiled_noise(x, y, period, seed + uint32_t(o) * 7919u);
        total += weight;
        weight *= 0.5;
        x *= 2;
        y *= 2;
        // Period grows with the coordinates, so every octave still repeats over the caller's
        // original distance.
        period *= 2;
    }
    // Dividing by the summed weights (1.75 for three octaves) keeps the result in 0..1; octaves
    // must be at least 1.
    return sum / total;
}

}  // namespace gen
