// The test level's fixed views, drawn the same way by the golden tests, the
// render demo and the render benchmark: the game's camera in play over the
// level, at the game's view settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/generator/palette.h"

enum class RoomView { Play, Horizon, Effects };

struct RoomViewSpec {
    const char* name;  // also the golden's file name
    RoomView view;
    int width, height;
};
// Every golden frame of the test level.
extern const RoomViewSpec kRoomViews[5];

// The camera of the game in play with the paddle at home.
constexpr double ROOM_CAMERA_X = 114.0, ROOM_CAMERA_Y = 38.0, ROOM_CAMERA_Z = 248.1;
// The game's view tilt in play, as a horizon shift.
constexpr int32_t ROOM_PLAY_HORIZON_SHIFT = -83;
// What one logic step advances the world by.
constexpr double ROOM_STEP = 0.9;

// Loads the test level from the current directory (its level, gfx and data
// as the generator writes them, or through the archive in use) with its
// transparency tables and editor font. 0 when the level did not load.
int load_test_room();
// Releases everything load_test_room and set_room_view took.
void release_test_room();
// Sizes the view (then the engine's tables) to width x height and sets the
// view's settings; frame becomes the screen buffer.
void set_room_view(RoomView view, int width, int height, std::vector<uint8_t>& frame);
// Draws the view set last into its frame; `world_only` leaves out the
// background and the overlay.
void draw_room_view(RoomView view, bool world_only = false);
// One logic step of the world's animation.
void step_test_room();

// The level's palette, read from its palette file on disk.
gen::Palette test_room_palette(const std::string& path);
// An 8-bit PCX read by a decoder of its own: the indices, or empty.
std::vector<uint8_t> read_pcx_indices(const std::string& path, int* width, int* height);
