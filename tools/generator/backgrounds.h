// The eight level backgrounds, GFX\BACKGROU\1.PCX .. 8.PCX: skies drawn
// from a few dark ramps so the play field in front stands out.
#pragma once

#include "tools/generator/art.h"

namespace gen {

constexpr int BACKGROUND_COUNT = 8;
constexpr int BACKGROUND_WIDTH = 480;
constexpr int BACKGROUND_HEIGHT = 300;

// Theme 1..8.
Canvas background(int theme);

}  // namespace gen
