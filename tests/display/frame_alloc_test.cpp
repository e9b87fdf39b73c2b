// After the first frame a frame allocates nothing: neither tracked blocks
// nor anything from the C++ heap, at any depth, windowed or full screen.
#include <gtest/gtest.h>

#include <string>

#include "display/video_display.h"
#include "foundation/mem.h"
#include "support/alloc_count.h"

namespace {

TEST_F(VideoDisplay, FramesAfterTheFirstAllocateNothing) {
    struct Case {
        uint32_t bpp;
        bool full_screen;
        int32_t width, height;
    };
    const Case cases[] = {{8, false, 0, 0},    {16, false, 0, 0},   {24, false, 0, 0},   {32, false, 0, 0},
                          {8, true, 640, 480}, {16, true, 640, 480}, {24, true, 640, 480}, {32, true, 640, 480},
                          {8, true, 320, 240}};
    for (const Case& c : cases) {
        reset();
        const std::string name = std::to_string(c.bpp) + (c.full_screen ? " full " : " windowed ") +
                                 std::to_string(c.width);
        if (c.full_screen)
            request(c.width, c.height, int16_t(c.bpp));
        else
            config.desktop = {1280, 1024, c.bpp, 60, 0};
        ASSERT_EQ(start(c.full_screen), 1) << name;
        // The first frame, and the first palette change after the one that
        // made the device palette.
        KQ_PALETTE p = ramp();
        kq_pal_set(&p);
        kq_pal_set(&p);
        kq_dsp_blit_bitmap(&bitmap_copy, 0);
        ASSERT_EQ(kq_dsp_flip(), 1) << name;
        const int frames = plat_headless_frame().count;

        KQ_MEM_STATISTICS before{}, after{};
        kq_mem_get_statistics(&before);
        uint64_t news = 0;
        {
            NewCounter counter;
            for (int i = 0; i < 10; ++i) {
                bitmap_copy.pixels[i] = uint8_t(i);
                kq_pal_set(&p);
                kq_dsp_blit_bitmap(&bitmap_copy, 0);
                kq_dsp_flip();
            }
            news = counter.count();
        }
        kq_mem_get_statistics(&after);
        EXPECT_EQ(news, 0u) << name;
        EXPECT_EQ(after.number_alloc, before.number_alloc) << name;
        EXPECT_EQ(after.max_number_alloc, before.max_number_alloc) << name;
        // Every frame was shown (a palette change shows one more at 8 bits).
        EXPECT_GE(plat_headless_frame().count, frames + 10) << name;
    }
}

}  // namespace
