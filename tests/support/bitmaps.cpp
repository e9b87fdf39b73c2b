/*
 * Makes, tags, fills and reads bitmaps for the display tests, and puts shared display state back
 * around each test. Pixel access uses one offset formula based on buffer_w, and the tag and fill
 * helpers go through set_pixel, so what they write reads back through pixel_at at the same place.
 * The plain fixture resets routines, pixel format and injected failures before and after a test;
 * the tracked one starts the error, list and memory modules on top of it and compares block counts
 * at the end.
 */
#include "support/bitmaps.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "display/dsp_internal.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"

Picture::Picture(int w, int h, int bpp) {
    const KQ_RECT r = rect(0, 0, w, h);
    // A constructor cannot use gtest's fatal assertions, so a failed allocation is recorded here
    // and the test body still runs.
    EXPECT_EQ(kq_bit_alloc(&bitmap, &r, uint8_t(bpp)), 1);
}

Picture::~Picture() {
    kq_bit_free(&bitmap);
}

int pixel_bytes(int bpp) {
    return kq_bit_pixel_bytes(bpp);
}

std::vector<uint8_t> pixel_at(const KQ_BITMAP* bitmap, int x, int y) {
    const int n = pixel_bytes(bitmap->bpp);
    // Rows lie buffer_w pixels apart. With buffer_w 8 at 3 bytes a pixel, (2, 1) starts at byte (8
    // + 2) * 3 = 30.
    const uint8_t* p = bitmap->pixels + (size_t(y) * bitmap->buffer_w + x) * n;
    return std::vector<uint8_t>(p, p + n);
}

void set_pixel(KQ_BITMAP* bitmap, int x, int y, const std::vector<uint8_t>& bytes) {
    const int n = pixel_bytes(bitmap->bpp);
    // bytes must hold at least n values, as the copy length comes from the bitmap's depth and not
    // from the vector.
    std::memcpy(bitmap->pixels + (size_t(y) * bitmap->buffer_w + x) * n, bytes.data(), n);
}

std::vector<uint8_t> tag_pixel(int bpp, uint32_t v) {
    switch (pixel_bytes(bpp)) {
    case 1: return {uint8_t(v)};
    case 2: return {uint8_t(v), uint8_t(v >> 8)};
    // The fixed high bytes are added only for a nonzero v, so tag 0 stays all zero bytes. v =
    // 0x123 gives 23 01 40 here.
    case 3: return {uint8_t(v), uint8_t(v >> 8), uint8_t(v ? 0x40 : 0)};
    default: return {uint8_t(v), uint8_t(v >> 8), uint8_t(v ? 0x40 : 0), uint8_t(v ? 0x80 : 0)};
    }
}

void tag_pixels(KQ_BITMAP* bitmap) {
    // Pixel (3, 2) gets 1 + 3 + 32 = 36. Tags differ across the picture only while buffer_w is at
    // most 16: (16, 0) and (0, 1) both give 17.
    for (int y = 0; y < bitmap->buffer_h; ++y)
        for (int x = 0; x < bitmap->buffer_w; ++x) set_pixel(bitmap, x, y, tag_pixel(bitmap->bpp, 1 + x + 16 * y));
}

void fill_pixels(KQ_BITMAP* bitmap, const std::vector<uint8_t>& bytes) {
    for (int y = 0; y < bitmap->buffer_h; ++y)
        for (int x = 0; x < bitmap->buffer_w; ++x) set_pixel(bitmap, x, y, bytes);
}

std::vector<uint8_t> all_bytes(const KQ_BITMAP* bitmap) {
    const size_t n = size_t(bitmap->buffer_w) * bitmap->buffer_h * pixel_bytes(bitmap->bpp);
    return std::vector<uint8_t>(bitmap->pixels, bitmap->pixels + n);
}

KQ_RECT rect(int x, int y, int w, int h) {
    return {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
}

std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const PLAT_BOX_RECORD& box : plat_headless_boxes()) out.push_back(box.text);
    return out;
}

bool boxes_plain() {
    for (const PLAT_BOX_RECORD& box : plat_headless_boxes())
        if (box.caption || (box.flags & ~uint32_t(MB_SYSTEMMODAL))) return false;
    return true;
}

void set_display_debug(int on) {
    // A setup of the test's own while the switch is on; none otherwise.
    static KQ_APP_SETUP setup;
    // The global keeps this record's address after the call returns, which is why it is static;
    // clearing it drops whatever an earlier call left.
    setup = {};
    setup.debug = on;
    kq_dsp_app_setup = on ? &setup : nullptr;
}

void BitmapTest::SetUp() {
    plat_headless_reset();
    plat_fail_reset();
    kq_dsp_routines_reset();
    kq_dsp_pixel_format = {};
}

void BitmapTest::TearDown() {
    set_display_debug(0);
    kq_bit_line_buffer_free();
    kq_dsp_routines_reset();
    kq_dsp_pixel_format = {};
    plat_fail_reset();
}

void TrackedBitmapTest::SetUp() {
    BitmapTest::SetUp();
    ASSERT_EQ(kq_error_init(&error_setup), 1);
    ASSERT_EQ(kq_list_init(&list_setup), 1);
    ASSERT_EQ(kq_mem_init(&mem_setup), 1);
    // Taken once the managers are up, so blocks they hold from their own start are not charged to
    // the test.
    blocks_at_start = kq_mem_get_block_count();
}

void TrackedBitmapTest::TearDown() {
    // Compared while the memory manager still runs. Pictures local to the test body are already
    // destroyed by now, but fixture members are not.
    EXPECT_EQ(kq_mem_get_block_count(), blocks_at_start);
    kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
    BitmapTest::TearDown();
}

void write_pgm(const std::string& path, int w, int h, const std::vector<uint8_t>& grey) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(grey.data()), std::streamsize(grey.size()));
}

bool read_pgm(const std::string& path, int* w, int* h, std::vector<uint8_t>* grey) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    // Header fields are separated by white space and may carry comments.
    auto field = [&in](auto& value) {
        while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
        return bool(in >> value);
    };
    if (!field(magic) || magic != "P5" || !field(*w) || !field(*h) || !field(maxval) || maxval != 255) return false;
    in.get();  // the single white-space byte before the pixels
    grey->assign(size_t(*w) * *h, 0);
    in.read(reinterpret_cast<char*>(grey->data()), std::streamsize(grey->size()));
    // A file with too few pixels makes the read fail, so the result is false while grey holds the
    // bytes that were there, followed by zeros.
    return bool(in);
}
