// The play view of the test level presented through the display: drawn
// into the virtual buffer, blitted and flipped on the headless screen, whose
// read-back equals the golden through the level's palette.
#include <gtest/gtest.h>

#include <filesystem>

#include "display/video_display.h"
#include "support/testroom_views.h"
#include "tools/common/foundation_session.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoom = fs::path(ZORBLIN_BINARY_DIR) / "testroom";
const fs::path kGolden = fs::path(ZORBLIN_SOURCE_DIR) / "tests" / "golden";

// The session is a member, so it exists before the test starts and ends only after TearDown has
// released the room and reset the display.
class RoomOnDisplay : public VideoDisplay {
protected:
    void TearDown() override {
        release_test_room();
        reset();
    }
    FoundationSession session{nullptr};
};

TEST_F(RoomOnDisplay, PresentedPlayViewEqualsTheGoldenThroughThePalette) {
    // The targets are relative paths, so the room is copied into the working directory, and this
    // has to happen before load_test_room looks for its files.
    for (const char* dir : {"gfx", "level", "data"}) fs::copy(kRoom / dir, dir, fs::copy_options::recursive);
    ASSERT_EQ(load_test_room(), 1);
    const gen::Palette palette = test_room_palette((kRoom / "gfx" / "test" / "test.pal").string());
    int w = 0, h = 0;
    const std::vector<uint8_t> golden = read_pcx_indices((kGolden / "play_320x200.pcx").string(), &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);

    ASSERT_EQ(init(), 1);
    KQ_PALETTE p{};
    p.refs = 1;
    for (int i = 0; i < KQ_PAL_ENTRIES; ++i) {
        p.rgb[i][0] = palette[size_t(i)].r;
        p.rgb[i][1] = palette[size_t(i)].g;
        p.rgb[i][2] = palette[size_t(i)].b;
    }
    kq_pal_set(&p);
    ASSERT_EQ(kq_dsp_start(&display), 1);
    ASSERT_NE(bitmap_copy.pixels, nullptr);
    // The buffer may be wider than the picture but not narrower, or the row copies below would run
    // into the next row.
    ASSERT_GE(bitmap_copy.buffer_w, 320);

    std::vector<uint8_t> frame;
    set_room_view(RoomView::Play, 320, 200, frame);
    draw_room_view(RoomView::Play);
    // Copied row by row because the source advances by 320 and the target by buffer_w.
    for (int y = 0; y < 200; ++y)
        std::copy_n(frame.data() + size_t(y) * 320, 320, bitmap_copy.pixels + size_t(y) * size_t(bitmap_copy.buffer_w));
    kq_dsp_blit_bitmap(&bitmap_copy, 0);
    ASSERT_EQ(kq_dsp_flip(), 1);

    const PLAT_HEADLESS_FRAME& f = plat_headless_frame();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    // Counted instead of asserted per pixel, so a broken picture gives one failure and not up to
    // 64000.
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The golden holds palette indices while the screen reads back as 0xRRGGBB: a palette
            // entry of 1, 2, 3 is expected as 0x010203.
            const gen::Rgb c = palette[golden[size_t(y) * 320 + size_t(x)]];
            wrong += plat_headless_frame_pixel(x, y) != (uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
