// The engine's test fixture: the foundation running on the headless
// backend in a scratch directory, the exit hook turned into an exception,
// and small levels built by the generator's writers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "level_files/level_files.h"
#include "support/scratch.h"

// What the exit hook throws instead of ending the process.
struct EngineExit {
    int code;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Restarts file access with this archive (a real path; NULL: none).
    void use_archive(const char* archive);

    // Runs f: the exit code it ended with, or -1 when it returned.
    static int exit_code_of(const std::function<void()>& f);
    static std::vector<std::string> box_texts();
    static std::string last_box();
    static int console_waits();
    // The "wait <ms>" entries of the headless record.
    static std::vector<std::string> waits();

    ScratchDir scratch;

private:
    bool io_running_ = false;
};

// The palette every fixture picture carries: entry i is (i, 255 - i, i / 2).
const std::array<uint8_t, 768>& fixture_palette();
// A picture of w x h whose pixel (x, y) is fill(x, y), as an 8-bit PCX at
// the real path.
void write_picture(const std::string& path, int width, int height, const std::function<uint8_t(int, int)>& fill);
// The same, one colour.
void write_plain_picture(const std::string& path, int width, int height, uint8_t colour);

// A small level: @a 8 @b 6 @c 12 @d 32 @e 32 @f 256, two floors (GRASS,
// STONE), two walls (WALLA, WALLB), a sprite bitmap BALL 17 x 9, tiles 1
// (GRASS up, WALLA sides) and 2 (STONE up, NULL down), sprite 0 on BALL.
// Pictures are written under gfx\ on disk.
level_files::Definition small_level();
// Writes the definition (checked by the writer) to the real path.
void write_level_definition(const std::string& path, const level_files::Definition& def);
// A map of the definition's size with every cell tile `tile`.
level_files::Map plain_map(const level_files::Definition& def, int16_t tile);
void write_level_map(const std::string& path, const level_files::Definition& def, const level_files::Map& map);
// Lines joined with CR LF, the last one too.
std::string crlf(const std::vector<std::string>& lines);
