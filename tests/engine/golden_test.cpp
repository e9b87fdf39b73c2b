// The test level's golden frames, compared index for index with the
// pictures under tests/golden/. ZORBLIN_UPDATE_GOLDEN=1 rewrites them; a
// difference leaves the frame and a difference picture under the build
// tree's golden_diff/.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/engine.h"
#include "engine/render.h"
#include "support/eng_support.h"
#include "support/testroom_views.h"
#include "tools/generator/pcx_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoom = fs::path(ZORBLIN_BINARY_DIR) / "testroom";
// The goldens belong to the source tree, so an update run changes files there, while the room and
// the difference pictures stay in the build tree.
const fs::path kGolden = fs::path(ZORBLIN_SOURCE_DIR) / "tests" / "golden";
const fs::path kDiffs = fs::path(ZORBLIN_BINARY_DIR) / "golden_diff";

bool updating() {
    // Only the exact value 1 switches to rewriting; unset, 0 or any other text compares.
    const char* v = std::getenv("ZORBLIN_UPDATE_GOLDEN");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

class RoomFrames : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (const char* dir : {"gfx", "level", "data"}) fs::copy(kRoom / dir, dir, fs::copy_options::recursive);
        // Loading can end in a fatal exit, which exit_code_of turns into a code; -1 means that the
        // call returned normally. The inner assertion leaves only the lambda.
        ASSERT_EQ(exit_code_of([] { ASSERT_EQ(load_test_room(), 1); }), -1) << last_box();
        palette = test_room_palette((kRoom / "gfx" / "test" / "test.pal").string());
    }
    void TearDown() override {
        release_test_room();
        EngineTest::TearDown();
    }

    // Compares the frame with its golden; reports the differing pixels.
    void expect_golden(const RoomViewSpec& spec, const std::vector<uint8_t>& frame) {
        const fs::path golden = kGolden / (std::string(spec.name) + ".pcx");
        // An update run compares nothing, so it passes whatever was drawn and the new pictures
        // have to be looked at by eye.
        if (updating()) {
            write_file(golden.string(), gen::pcx8_file(spec.width, spec.height, frame.data(), palette));
            return;
        }
        int w = 0, h = 0;
        const std::vector<uint8_t> expected = read_pcx_indices(golden.string(), &w, &h);
        // Both sizes must match before the loop, which uses the golden's width and height to index
        // the frame too.
        ASSERT_EQ(w, spec.width) << golden << " missing or of another size";
        ASSERT_EQ(h, spec.height) << golden;
        std::vector<uint8_t> diff(frame.size(), 0);
        int count = 0, left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t at = size_t(y) * size_t(w) + size_t(x);
                if (frame[at] == expected[at]) continue;
                // Differing pixels get index 15 and equal ones stay 0, so the difference picture
                // shows just where the frames part.
                diff[at] = 15;
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        // Returning here keeps a passing view from leaving any files behind.
        if (count == 0) return;
        fs::create_directories(kDiffs);
        const std::string base = (kDiffs / spec.name).string();
        write_file(base + ".pcx", gen::pcx8_file(w, h, frame.data(), palette));
        write_file(base + "_diff.pcx", gen::pcx8_file(w, h, diff.data(), palette));
        // Not a fatal failure, so the views that follow are still compared.
        ADD_FAILURE() << spec.name << ": " << count << " pixels differ within (" << left << ", " << top << ")-("
                      << right << ", " << bottom << "); frame and difference in " << kDiffs;
    }

    gen::Palette palette{};
    std::vector<uint8_t> frame;
};

TEST_F(RoomFrames, EveryViewEqualsItsGolden) {
    for (const RoomViewSpec& spec : kRoomViews) {
        SCOPED_TRACE(spec.name);
        set_room_view(spec.view, spec.width, spec.height, frame);
        ASSERT_EQ(exit_code_of([&] { draw_room_view(spec.view); }), -1) << last_box();
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        expect_golden(spec, frame);
    }
}

// The colours of a floor bitmap of the page.
std::set<uint8_t> floor_colours(const char* name) {
    std::set<uint8_t> colours;
    for (int b = 0; b < bitmap_count; ++b) {
        if (std::strcmp(bitmap_index[b].name, name) != 0) continue;
        // The page is 256 bytes wide, so one row down is 256 further: offset 8224 with u = 1, v =
        // 2 reads byte 8737. An unknown name gives an empty set.
        for (int v = 0; v < floor_size; ++v)
            for (int u = 0; u < floor_size; ++u) colours.insert(tile_buffer[bitmap_index[b].offset + u + 256 * v]);
    }
    return colours;
}

TEST_F(RoomFrames, AnimatedFloorShowsItsThirdFrameAfterAHundredSteps) {
    // The animated floor lies in row 20, columns 12..14; from low over its
    // middle column, three rows back, its centre projects to
    // (centre_x + (x - cx) * focal_x / d, centre_y + (cy - h) * focal_y / d).
    const double cx = 162.0, cy = -10.0, cz = 287.0, x = 162.0, z = 20 * 12 + 6, h = -20.0;
    set_room_view(RoomView::Horizon, 320, 200, frame);
    // Shading would replace the texture's own colour numbers, which the sets below are compared
    // with.
    shade_cells = 0;
    const int column = int(centre_x + (x - cx) * focal_x / (cz - z));
    // The distance is 287 - 246 = 41. With centre_y 100 and focal_y 166 the row is 100 + 10 * 166
    // / 41 = 140.48, cut to 140; x equals cx, so the column is centre_x.
    const int row = int(centre_y + (cy - h) * focal_y / (cz - z));
    // Each frame's own colours (their swatch numbers share the highlight).
    std::set<uint8_t> first = floor_colours("FLOOR7"), third = floor_colours("FLOOR9");
    // Walks a copy because the body erases from first. Sets {5, 9} and {7, 9} become {5} and {7},
    // so a colour found later names one frame only.
    for (uint8_t c : std::set<uint8_t>(first)) {
        if (third.erase(c)) first.erase(c);
    }
    // An empty set would mean a wrong name or frames with no colour of their own, and the counts
    // below could not tell them apart.
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(third.empty());

    draw_world(cx, cy, cz, 0);
    EXPECT_EQ(first.count(frame[size_t(row) * 320 + size_t(column)]), 1u) << "before any step";
    for (int step = 0; step < 100; ++step) step_test_room();
    // Wiped so that the second reading can only come from the second draw.
    std::fill(frame.begin(), frame.end(), 0);
    draw_world(cx, cy, cz, 0);
    EXPECT_EQ(third.count(frame[size_t(row) * 320 + size_t(column)]), 1u) << "after 100 steps";
}

}  // namespace
