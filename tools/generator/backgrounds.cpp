#include "tools/generator/backgrounds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace gen {

namespace {

constexpr int W = BACKGROUND_WIDTH, H = BACKGROUND_HEIGHT;

// The sky: a vertical gradient over the lower part of a ramp (0 top).
void sky(Canvas& c, const Ramp& ramp, double top, double bottom) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) c.set(x, y, shade_of(ramp, top + (bottom - top) * y / (H - 1), x, y));
}

// Clouds of gas: fractal noise lifts the sky's shade where it is dense.
void nebula(Canvas& c, const Ramp& ramp, uint32_t seed, double strength, double base) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double n = fractal_noise(x / 60.0, y / 60.0, 8, 4, seed);
            const double veil = std::clamp((n - 0.4) / 0.45, 0.0, 1.0);
            if (veil > 0.0) c.set(x, y, shade_of(ramp, base + strength * veil * veil, x, y));
        }
}

// Stars: a few bright points, some with a cross, fewer toward the horizon.
void stars(Canvas& c, uint32_t seed, int count, double horizon) {
    uint32_t s = seed;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    for (int i = 0; i < count; ++i) {
        const int x = int(next() % W), y = int(next() % uint32_t(H * horizon));
        const int kind = int(next() % 10);
        const uint8_t bright = kind == 0 ? ramp::HIGHLIGHT.at(5) : ramp::HIGHLIGHT.at(2 + kind % 3);
        c.set(x, y, bright);
        if (kind == 0) {
            c.set(x - 1, y, ramp::ICE.at(7));
            c.set(x + 1, y, ramp::ICE.at(7));
            c.set(x, y - 1, ramp::ICE.at(7));
            c.set(x, y + 1, ramp::ICE.at(7));
        }
    }
}

// A mountain range: a ridge line from noise; below it the rock darkens
// toward the bottom, with a lit rim on the slopes facing the upper left.
void mountains(Canvas& c, const Ramp& ramp, uint32_t seed, double level, double height, double lit) {
    std::vector<double> ridge(W);
    for (int x = 0; x < W; ++x)
        ridge[size_t(x)] = H * level - H * height * fractal_noise(x / 90.0, 0.5, 64, 5, seed);
    for (int x = 0; x < W; ++x) {
        const double slope = ridge[size_t(x)] - ridge[size_t(x > 0 ? x - 1 : x)];
        for (int y = int(std::max(0.0, ridge[size_t(x)])); y < H; ++y) {
            const double depth = (y - ridge[size_t(x)]) / (H - ridge[size_t(x)] + 1);
            double t = lit * (1.0 - depth * 0.8);
            if (slope > 0.3 && y - ridge[size_t(x)] < 3) t += 0.15;  // rim light
            c.set(x, y, shade_of(ramp, t, x, y));
        }
    }
}

// A planet low in the sky, lit from the upper left.
void planet(Canvas& c, const Ramp& ramp, double cx, double cy, double r) {
    for (int y = int(cy - r); y <= int(cy + r); ++y)
        for (int x = int(cx - r); x <= int(cx + r); ++x) {
            const double dx = (x - cx) / r, dy = (y - cy) / r;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 1) continue;
            const double z = std::sqrt(1 - d2);
            const double light = std::max(0.0, (-dx * 0.6 - dy * 0.5 + z * 0.62));
            const double bands = 0.08 * std::sin(dy * 14 + std::sin(dx * 3));
            c.set(x, y, shade_of(ramp, 0.05 + 0.42 * light + bands, x, y));
        }
}

// Curtains of light over the sky.
void aurora(Canvas& c, const Ramp& ramp, uint32_t seed) {
    for (int x = 0; x < W; ++x) {
        const double centre = H * (0.3 + 0.12 * std::sin(x / 70.0) + 0.05 * std::sin(x / 23.0 + 1));
        const double strength = 0.5 + 0.5 * tiled_noise(x / 40.0, 0.0, 64, seed);
        for (int y = 0; y < H; ++y) {
            const double d = (y - centre) / (H * 0.16);
            const double v = strength * std::exp(-d * d) * (d < 0 ? 1.0 : 0.6);
            if (v > 0.12) c.set(x, y, shade_of(ramp, 0.1 + 0.32 * v, x, y));
        }
    }
}

// Rolling dunes or hills: bands of sine waves, each nearer one darker.
void hills(Canvas& c, const Ramp& ramp, int layers, double top) {
    for (int layer = 0; layer < layers; ++layer) {
        const double base = H * (top + (1 - top) * layer / layers);
        for (int x = 0; x < W; ++x) {
            const double crest = base - 14 * std::sin(x / (50.0 + 13 * layer) + layer * 1.7) -
                                 7 * std::sin(x / (17.0 + 5 * layer) + layer);
            for (int y = int(std::max(0.0, crest)); y < H; ++y) {
                const double t = 0.34 - 0.08 * layer - 0.12 * (y - crest) / H;
                c.set(x, y, shade_of(ramp, t, x, y));
            }
        }
    }
}

}  // namespace

Canvas background(int theme) {
    Canvas c(W, H);
    switch (theme) {
        case 1:  // night over a mountain range
            sky(c, ramp::NIGHT, 0.0, 0.42);
            stars(c, 101, 260, 0.7);
            mountains(c, ramp::PURPLE, 11, 0.95, 0.45, 0.32);
            mountains(c, ramp::NIGHT, 12, 1.05, 0.35, 0.22);
            break;
        case 2:  // a violet nebula
            sky(c, ramp::PURPLE, 0.02, 0.1);
            nebula(c, ramp::MAGENTA, 21, 0.32, 0.04);
            stars(c, 202, 320, 1.0);
            break;
        case 3:  // dusk behind the peaks
            sky(c, ramp::FIRE, 0.0, 0.35);
            stars(c, 303, 60, 0.3);
            mountains(c, ramp::WOOD, 31, 0.85, 0.45, 0.28);
            mountains(c, ramp::STONE, 32, 1.0, 0.3, 0.12);
            break;
        case 4:  // polar lights
            sky(c, ramp::NIGHT, 0.0, 0.25);
            stars(c, 404, 200, 0.8);
            aurora(c, ramp::TEAL, 41);
            mountains(c, ramp::ICE, 42, 1.02, 0.3, 0.25);
            break;
        case 5:  // a ringed giant in deep space
            sky(c, ramp::BLUE, 0.0, 0.12);
            stars(c, 505, 300, 1.0);
            planet(c, ramp::ORANGE, W * 0.72, H * 0.38, 70);
            break;
        case 6:  // green hills under the stars
            sky(c, ramp::NIGHT, 0.05, 0.35);
            stars(c, 606, 180, 0.55);
            hills(c, ramp::OLIVE, 4, 0.55);
            break;
        case 7:  // a red nebula
            sky(c, ramp::BRICK_RED, 0.0, 0.08);
            nebula(c, ramp::BRICK_RED, 71, 0.3, 0.06);
            stars(c, 707, 260, 1.0);
            break;
        case 8:  // dunes at dusk
            sky(c, ramp::ROSE, 0.05, 0.45);
            stars(c, 808, 90, 0.35);
            hills(c, ramp::SAND, 4, 0.6);
            break;
        default:
            throw std::invalid_argument("background theme outside 1..8");
    }
    return c;
}

}  // namespace gen
