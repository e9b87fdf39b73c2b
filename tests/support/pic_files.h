// Picture-file fixtures: the framework foundation started in a scratch
// directory, and files built with the data set's own writers (which share
// nothing with the game's readers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "support/scratch.h"
#include "tools/generator/palette.h"
#include "tools/generator/pcx_writer.h"
#include "tools/generator/tga_writer.h"

// Error registry, lists, memory, strings and file access running in a fresh
// current directory, the headless record cleared; stopped again after.
class FoundationFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Restarts file access on an archive of these members (name, bytes).
    void use_archive(const std::vector<std::pair<std::string, std::string>>& members);
    // The texts of the message boxes shown so far.
    static std::vector<std::string> box_texts();

    ScratchDir scratch;

private:
    bool io_running_ = false;
    KQ_ERROR_SETUP error_setup_ = {0};
    KQ_LIST_SETUP list_setup_ = {0};
    KQ_MEM_SETUP mem_setup_ = {0, 0};
    KQ_STR_SETUP str_setup_ = {0};
    KQ_IO_SETUP io_setup_ = {0, nullptr, nullptr};
};

// A palette whose entry i is (i, 255 - i, i ^ 0x5A), so every index differs.
gen::Palette test_palette();

// A PCX header of that layout, its fields as given.
std::string pcx_header(int width, int height, int planes, int bits, int bpl);
// Bytes as a string.
std::string bytes(std::initializer_list<int> values);
// A w x h 8-bit picture whose pixel (x, y) is (x * 7 + y * 13) % 256.
std::vector<uint8_t> index_pattern(int width, int height);
