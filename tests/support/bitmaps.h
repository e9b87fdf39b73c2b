// Pictures for the display's tests: bitmaps of any depth whose pixels say
// where they came from, a fixture that puts the display's picture state back
// to its load state, and PGM files for the independent image tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "foundation/error.h"
#include "foundation/list.h"
#include "foundation/mem.h"

// A bitmap owned by the test; freed on destruction.
struct Picture {
    KQ_BITMAP bitmap{};
    Picture() = default;
    // A cleared w x h picture of that depth, made by kq_bit_alloc.
    Picture(int w, int h, int bpp);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    KQ_BITMAP* operator->() { return &bitmap; }
    KQ_BITMAP* get() { return &bitmap; }
};

int pixel_bytes(int bpp);
// The bytes of pixel (x, y).
std::vector<uint8_t> pixel_at(const KQ_BITMAP* bitmap, int x, int y);
void set_pixel(KQ_BITMAP* bitmap, int x, int y, const std::vector<uint8_t>& bytes);
// The value v as a pixel of that depth: unique for every v below the
// depth's range (v & 0xFF at 8 bits), never the transparent colour at 16
// bits and above for v < 4096, and 0 only for v = 0.
std::vector<uint8_t> tag_pixel(int bpp, uint32_t v);
// Every pixel (x, y) of the picture becomes tag 1 + x + 16y.
void tag_pixels(KQ_BITMAP* bitmap);
// Every pixel becomes that value.
void fill_pixels(KQ_BITMAP* bitmap, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> all_bytes(const KQ_BITMAP* bitmap);
KQ_RECT rect(int x, int y, int w, int h);

// What the message boxes said, in order.
std::vector<std::string> box_texts();
// True when every box so far had no caption and no flags of its caller's.
bool boxes_plain();

// Turns the display's debug switch, under which its blocks carry names.
void set_display_debug(int on);

// Fresh display picture state for each test: load-state routines and
// palette, no 16-bit layout, no line buffer, no injected failures, no boxes.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The same under the memory manager (with the error registry and lists it
// needs): every block a test takes must be back when it ends.
class TrackedBitmapTest : public BitmapTest {
protected:
    void SetUp() override;
    void TearDown() override;
    KQ_ERROR_SETUP error_setup = {0};
    KQ_LIST_SETUP list_setup = {0};
    KQ_MEM_SETUP mem_setup = {0, 0};
    uint32_t blocks_at_start = 0;
};

// PGM (P5, maxval 255) files.
void write_pgm(const std::string& path, int w, int h, const std::vector<uint8_t>& grey);
bool read_pgm(const std::string& path, int* w, int* h, std::vector<uint8_t>* grey);
