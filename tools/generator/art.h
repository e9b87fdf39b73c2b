// Drawing by code in the game palette's indices: a canvas of 8-bit pixels
// and the few strokes the data set's pictures are made of. Light comes from
// the upper left everywhere, so every helper that shades takes its dark and
// light sides from that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/generator/palette.h"

namespace gen {

struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint8_t get(int x, int y) const { return inside(x, y) ? pixels[size_t(y) * size_t(width) + size_t(x)] : 0; }
    void set(int x, int y, uint8_t c) {
        if (inside(x, y)) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    void rect(int x, int y, int w, int h, uint8_t c);
    // A disc of radius r centred at (cx, cy) in sub-pixel units.
    void disc(double cx, double cy, double r, uint8_t c);
    void blit(const Canvas& from, int x, int y);  // colour 0 of `from` stays transparent

    // A dark rim around every opaque pixel of a sprite, on its transparent
    // neighbours, so the sprite reads against any floor.
    void outline(uint8_t dark);
    std::string pcx() const;  // the 8-bit PCX file with the game palette
};

// A ramp shade picked by a fraction 0..1 (0 darkest), with a 4 x 4 ordered
// dither between neighbouring shades at (x, y), so gradients show no bands
// yet no single-pixel noise either.
uint8_t shade_of(const Ramp& ramp, double t, int x, int y);
uint8_t shade_of(const Ramp& ramp, double t);  // nearest shade, no dither

// A bevelled panel: the face in `face`, the top and left `edge` pixels
// lighter, the bottom and right darker, corners split on the diagonal.
void bevel(Canvas& c, int x, int y, int w, int h, int edge, const Ramp& ramp, int face, int light, int dark);

// A smooth value noise in 0..1, repeating every `period` cells, so textures
// built from it tile without seams.
double tiled_noise(double x, double y, int period, uint32_t seed);
// Noise of a few octaves (period doubling), also 0..1.
double fractal_noise(double x, double y, int period, int octaves, uint32_t seed);

}  // namespace gen
