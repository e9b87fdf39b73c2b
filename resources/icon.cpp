#include "resources/resources.h"

namespace {

// The picture is laid out on a 32 x 32 grid and sampled at each pixel's
// centre, so it scales to whatever size a window manager asks for.
constexpr double kGrid = 32.0;

constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kBrickColours[] = {0xFFD03030, 0xFFE0B020, 0xFF30A040};
constexpr uint32_t kMortar = 0xFF202020;
constexpr uint32_t kBall = 0xFFF0F0F0;
constexpr uint32_t kBallShade = 0xFF9090A0;
constexpr uint32_t kPaddle = 0xFF3060C0;
constexpr uint32_t kPaddleEdge = 0xFF90B0F0;

uint32_t sample(double u, double v) {
    // Three courses of bricks, offset by half a brick every other course.
    if (v >= 2 && v < 11) {
        const int course = static_cast<int>((v - 2) / 3);
        const double along = u + (course % 2 ? 4 : 0);
        const double in_brick = along - 8 * static_cast<int>(along / 8);
        if (v - 2 - 3 * course < 0.6 || in_brick < 0.6) return kMortar;
        return kBrickColours[course];
    }
    // The ball, lit from the top left.
    const double bx = u - 20, by = v - 17;
    if (bx * bx + by * by <= 9) return bx + by > 1.5 ? kBallShade : kBall;
    // The paddle: a bar with rounded ends.
    if (v >= 24 && v < 28) {
        const double cy = v - 26;
        const double left = 8, right = 24;
        const double dx = u < left ? left - u : u > right ? u - right : 0;
        if (dx * dx + cy * cy <= 4) return v < 25 ? kPaddleEdge : kPaddle;
    }
    return kTransparent;
}

}  // namespace

void zorblin_draw_icon(uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[y * width + x] = sample((x + 0.5) * kGrid / width, (y + 0.5) * kGrid / height);
}
