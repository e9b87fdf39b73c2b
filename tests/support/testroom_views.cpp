/*
 * Loads the test level into the engine's globals, then sizes, configures and draws one of three
 * fixed views of it. The order is load_test_room, set_room_view, draw_room_view, with
 * step_test_room between frames to move the animation on, and release_test_room last. The view
 * given to draw_room_view must be the one set last, since the engine's settings come from
 * set_room_view. The two file readers at the end work without the engine.
 */
#include "support/testroom_views.h"

#include <fstream>
#include <iterator>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/render.h"

const RoomViewSpec kRoomViews[5] = {
    {"play_320x200", RoomView::Play, 320, 200},       {"play_640x480", RoomView::Play, 640, 480},
    {"horizon_320x200", RoomView::Horizon, 320, 200}, {"horizon_640x480", RoomView::Horizon, 640, 480},
    {"effects_320x200", RoomView::Effects, 320, 200},
};

namespace {

// True from init_3d_engine to free_3d_engine, so a change of view frees the old tables first and a
// release with no view set skips that call.
bool engine_running = false;

// The game's settings in play: fog beyond the deepest row, both shading
// switches on, seventeen rows ahead.
constexpr int32_t kGameFogDistance = 50;
constexpr int32_t kGameViewDepth = 17;
constexpr int32_t kEffectsFogDistance = 8;
constexpr int16_t kOverlaySprite = 2;  // the level's transparent orb

}  // namespace

int load_test_room() {
    // Load_Level reports success as 0, the reverse of this function.
    if (Load_Level("level\\testroom.def", "level\\testroom.map", 1) != 0) return 0;
    load_transparency_tables("data\\transp.tab");
    load_editor_font("data\\font.dat");
    return 1;
}

void release_test_room() {
    if (engine_running) free_3d_engine();
    engine_running = false;
    screen_buffer = nullptr;
    free_editor_font();
    free_transparency_tables();
    free_background();
    free_level();
}

void set_room_view(RoomView view, int width, int height, std::vector<uint8_t>& frame) {
    frame.assign(size_t(width) * size_t(height), 0);
    if (engine_running) free_3d_engine();
    set_view_size(height - 1, width - 1);
    init_3d_engine();
    engine_running = true;
    // The engine draws straight into the caller's vector, which must stay alive and unresized
    // until the next view or the release.
    screen_buffer = frame.data();
    fog_distance = view == RoomView::Effects ? kEffectsFogDistance : kGameFogDistance;
    fog_rate = 1.0;
    shade_cells = 1;
    shade_objects = 1;
    view_depth = kGameViewDepth;
    horizon_shift = view == RoomView::Play ? ROOM_PLAY_HORIZON_SHIFT : 0;
    translucent_sprites = view == RoomView::Effects ? 1 : 0;
}

void draw_room_view(RoomView view, bool world_only) {
    if (!world_only) draw_background(ROOM_CAMERA_X, ROOM_CAMERA_Y);
    draw_world(ROOM_CAMERA_X, ROOM_CAMERA_Y, ROOM_CAMERA_Z, view == RoomView::Effects ? 1 : 0);
    if (world_only || view != RoomView::Play) return;
    draw_font_string("SCORE 0123", 5, 5, 0, 15, 0, 10, 8, 0, 0, 6);
    draw_sprite_at_screen(kOverlaySprite, 250, 20, 0, 15, 2, 20, 30, 0, 0);
}

void step_test_room() {
    animate_bitmaps(ROOM_STEP);
    update_moving_cells(ROOM_STEP);
    update_animated_objects(ROOM_STEP);
}

gen::Palette test_room_palette(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gen::Palette palette{};
    // Entry 2 comes from bytes 6 to 8; entries past the end of a short file stay as initialised.
    for (size_t i = 0; i < palette.size() && 3 * i + 2 < bytes.size(); ++i)
        palette[i] = {uint8_t(bytes[3 * i]), uint8_t(bytes[3 * i + 1]), uint8_t(bytes[3 * i + 2])};
    return palette;
}

std::vector<uint8_t> read_pcx_indices(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    const std::string f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&f](size_t at) { return int(uint8_t(f[at])) | int(uint8_t(f[at + 1])) << 8; };
    // The sizes are 128 bytes of header and 769 of trailing palette: a marker byte and 256
    // triples.
    if (f.size() < 128 + 769 || f[0] != 10 || f[2] != 1 || f[3] != 8 || f[65] != 1) return {};
    // The corners are inclusive, so 0 to 319 is 320 columns.
    const int w = word(8) - word(4) + 1, h = word(10) - word(6) + 1, line = word(66);
    if (w <= 0 || h <= 0 || line < w) return {};
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    size_t at = 128;
    const size_t end = f.size() - 769;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < line;) {
            if (at >= end) return {};
            uint8_t b = uint8_t(f[at++]);
            int run = 1;
            // Two top bits set mark a run: 0xC5 then 7 gives five pixels of 7.
            if ((b & 0xC0) == 0xC0) {
                if (at >= end) return {};
                run = b & 0x3F;
                b = uint8_t(f[at++]);
            }
            // A scanline may be longer than the picture is wide; the padding is decoded but not
            // stored.
            for (; run > 0 && x < line; --run, ++x)
                if (x < w) out[size_t(y) * size_t(w) + size_t(x)] = b;
        }
    *width = w;
    *height = h;
    return out;
}
