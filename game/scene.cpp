#include "game/scene.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/texts.h"

namespace {

constexpr uint8_t BACKDROP_COLOUR = 40;

}  // namespace

void Draw_Scene() {
    if (!screen_buffer) return;  // no frame to draw into yet
    if (Background || still_time != 0) {
        draw_background(camera_x, camera_y);
    } else {
        std::memset(screen_buffer, BACKDROP_COLOUR, size_t(max_x + 1) * size_t(max_y + 1));
    }
    if (still_time == 0) draw_world(camera_x, camera_y, camera_z, 0);
    // The credits roll over a playing demo joins here with the attract sequence.
}

void Show_Loading_Text() {
    const char* text = game_messages.texts[GAME_MESSAGE_LOADING];
    const double length = static_cast<double>(std::strlen(text));
    draw_font_string(text, 155 - 6 * length, 108, 0, 15, 0, 10, 8, 0, 0, 6);
    Blit_And_Flip_Frame();
}
