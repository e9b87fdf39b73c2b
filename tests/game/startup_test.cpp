// Start-up and shut-down of the whole program on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "display/palette.h"
#include "game/game_fixture.h"
#include "platform/backend/headless/headless_screen.h"
#include "platform/dd/dd.h"

namespace {

// PLAT_RECORD_WINDOW is a bit number, so it is shifted into a mask before
// plat_headless_record_lines can filter by it.
constexpr uint32_t kWindowRecords = 1u << PLAT_RECORD_WINDOW;

const char* const kStatisticsKeys[] = {"TotalRAM",     "FreeRAM",       "UsedRAM",     "MaxNumberAlloc",
                                       "NumberAlloc",  "TotalSizeHeap", "MaxUsedHeap", "UsedHeap"};

// The first line has no newline before it, so it is compared separately. Elsewhere the newline
// pins the match to a line start: "UsedHeap=" is not found within "MaxUsedHeap=5", which a bare
// find would accept.
bool has_line_starting(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0 || text.find("\n" + prefix) != std::string::npos;
}

// A missing file reads as empty text, so a check that some line is absent also holds before the
// file has been created.
std::string read_if_exists(const std::string& path) { return file_exists(path) ? read_file(path) : std::string(); }

// ---- a normal run ----

TEST_F(GameTest, StartsWithTheTextsOfItsDataAndEndsWithExitCodeZero) {
    int passes = 0;
    // run_win_main returns only when the program has ended, so the running state has to be checked
    // from within this hook. Pass 0 also posts the WM_CLOSE that ends the run.
    plat_headless_set_pump_hook([&](int pass) {
        passes = pass + 1;
        if (pass == 0) {
            // Start-up has run: the title replaced the splash's name.
            EXPECT_STREQ(window_title, "Zorblin");
            EXPECT_STREQ(window_class, "ZorblinWnd");
            EXPECT_STREQ(help_file_name, "HELP\\ZORBLIN.HTM");
            EXPECT_STREQ(ini_file_name, "ZORBLIN.INI");
            EXPECT_STREQ(language_file_name, "DATA\\LANGUAGE.TXT");
            EXPECT_STREQ(archive_name, "RESOURCE.DAT");
            EXPECT_EQ(game_ready, 1);
            EXPECT_EQ(game_running, 1);
            EXPECT_NE(timer_id, 0u);
            EXPECT_EQ(window_active.load(), 1);  // the window showed
            EXPECT_EQ(display_ready.load(), 1);  // the desktop's mode, windowed
            EXPECT_EQ(plat_get_priority_class(), HIGH_PRIORITY_CLASS);
            plat_post_message(app_setup.window, WM_CLOSE, 0, 0);
        }
    });
    EXPECT_EQ(run_win_main(), 0);
    // The hook captures the local passes by reference, so it is taken out before this test
    // returns.
    plat_headless_set_pump_hook(nullptr);
    EXPECT_GT(passes, 0);
    EXPECT_EQ(game_running, 0);
    EXPECT_EQ(timer_id, 0u);

    const std::vector<PLAT_HEADLESS_WINDOW> none = plat_headless_windows();
    EXPECT_TRUE(none.empty());
    const std::vector<std::string> lines = plat_headless_record_lines(kWindowRecords);
    ASSERT_FALSE(lines.empty());
    // rfind limited to position 0 is a prefix test: the record may carry more text after the size.
    // Being at the front also shows that no other window record came before the creation.
    EXPECT_EQ(lines.front().rfind("window create Zorblin 352,274 320x220", 0), 0u) << lines.front();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "window destroy"), 1);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

// start() is not called here, so these are the values that start-up itself finds.
TEST_F(GameTest, StatusCellsStartWithTheirValues) {
    EXPECT_EQ(game_ready, 0);
    EXPECT_EQ(game_running, 1);
    EXPECT_EQ(game_ticks.load(), 0u);
    EXPECT_EQ(audio_active.load(), 0);
    EXPECT_EQ(music_switch.load(), 1);
    EXPECT_EQ(effects_switch, 1);
    EXPECT_EQ(Get_Music_Volume(), 75);
    EXPECT_EQ(Get_Sound_Volume(), 75);
    EXPECT_EQ(music_interpolation, 4);
    EXPECT_EQ(Is_Fullscreen(), 0);
    full_screen = 1;
    // Negative volumes come back from the getters as they are, neither clamped to 0 nor replaced
    // by the starting 75.
    music_volume = -2;
    effects_volume = -1;
    EXPECT_EQ(Is_Fullscreen(), 1);
    EXPECT_EQ(Get_Music_Volume(), -2);
    EXPECT_EQ(Get_Sound_Volume(), -1);
    EXPECT_EQ(previous_frame_steps, 18u);
    // Wrapping the expected text in std::string makes this a comparison of characters, not of
    // pointers.
    EXPECT_EQ(Current_Language_Abbreviation(), std::string("ENG"));
}

// ---- the display ----

TEST_F(GameTest, PresentsItsFramesThroughTheGamePaletteAndLeavesTheDesktopAsItWas) {
    // Read before start(), so that the mode the game reports is held against the desktop as it was
    // beforehand. Windowed, game_video_mode follows the desktop while the game's own frame stays
    // 320x200 at 8 bits.
    const PLAT_DD_MODE desktop = plat_dd_desktop_mode();
    start();
    EXPECT_EQ(game_video_mode.width, static_cast<int32_t>(desktop.width));
    EXPECT_EQ(game_video_mode.height, static_cast<int32_t>(desktop.height));
    EXPECT_EQ(game_video_mode.depth, desktop.bpp);
    ASSERT_NE(frame_bitmap.pixels, nullptr);
    EXPECT_EQ(frame_bitmap.bpp, 8);
    EXPECT_EQ(frame_bitmap.w, 320);
    EXPECT_EQ(frame_bitmap.h, 200);

    const std::filesystem::path data = std::filesystem::path(ZORBLIN_BINARY_DIR) / "data";
    // The palette file is read here independently of the game, and serves twice: to check
    // game_palette byte for byte, and later to work out the expected colour of each pixel.
    const std::string file = read_file((data / "GFX/GAME.PAL").string());
    ASSERT_EQ(file.size(), KQ_PAL_FILE_BYTES);
    ASSERT_NE(game_palette, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(game_palette->rgb), KQ_PAL_FILE_BYTES), file);

    // One tick period is let pass so that a frame falls due; the later check expects exactly one
    // frame to have run.
    plat_time_advance(GAME_TICK_PERIOD_MS);
    PLAT_HEADLESS_FRAME frame;
    // The game draws its scene over the frame; what it drew is what shows.
    std::vector<uint8_t> drawn;
    // Passes go on until the first frame has run. The shown frame and the indices behind it are
    // copied in that same pass, because the display is already torn down when run_passes returns.
    const int code = run_passes([&](int) {
        if (frames_run == 0) return true;
        frame = plat_headless_frame();
        // The copy takes whole buffer rows, including whatever lies beyond the visible width. That
        // is why drawn is indexed by buffer_w below, while the shown frame is indexed by its own
        // width.
        drawn.assign(frame_bitmap.pixels, frame_bitmap.pixels + size_t(frame_bitmap.buffer_w) * frame_bitmap.h);
        return false;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames_run, 1u);
    ASSERT_GT(frame.count, 0);
    EXPECT_EQ(frame.fullscreen, 0);
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    int wrong = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const uint8_t index = drawn[static_cast<size_t>(y) * frame_bitmap.buffer_w + x];
            // Each palette entry is three bytes in the order red, green, blue. Index 5 starts at
            // byte 15, and the bytes 1, 2, 3 there would give the pixel 0x010203.
            const auto* rgb = reinterpret_cast<const uint8_t*>(file.data()) + 3 * index;
            const uint32_t want = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            // Mismatches are counted, so a wrong palette gives one failure with a total and not up
            // to 64000 separate ones.
            wrong += frame.pixels[static_cast<size_t>(y) * frame.width + x] != want;
        }
    EXPECT_EQ(wrong, 0);

    // Shut down: the palette and every display block are gone, and the
    // screen is in the desktop's mode.
    EXPECT_EQ(game_palette, nullptr);
    EXPECT_EQ(plat_dd_screen_changed(), 0);
    EXPECT_EQ(plat_dd_live_objects(), 0);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

TEST_F(GameTest, AFirstVideoModeThatCannotBeSetEndsStartUp) {
    // The display has no routines for a 24-bit virtual buffer.
    display_setup.virtual_depth = 24;
    // App_Startup is called directly, without the message loop, and 0 is its answer when start-up
    // is given up. The window exists by then, so the test has to call App_Shutdown and destroy the
    // window itself.
    EXPECT_EQ(App_Startup(instance(), command_line, SW_SHOWNORMAL), 0);
    EXPECT_EQ(display_ready.load(), 0);
    EXPECT_EQ(game_palette, nullptr);
    EXPECT_EQ(timer_id, 0u);
    EXPECT_TRUE(plat_headless_boxes().empty());
    App_Shutdown();
    plat_destroy_window(app_setup.window);
}

// ---- the timer callback ----

TEST(TimerCallback, CountsOnlyWhileActiveAndReady) {
    struct Row {
        int32_t active, ready;
        uint32_t ticks;
    };
    for (const Row& row : {Row{0, 0, 0}, Row{1, 0, 0}, Row{0, 1, 0}, Row{1, 1, 3}}) {
        window_active = row.active;
        display_ready = row.ready;
        game_ticks = 0;
        for (int i = 0; i < 3; ++i) Timer_Callback(1, 0, 0, 0, 0);
        EXPECT_EQ(game_ticks.load(), row.ticks) << row.active << row.ready;
    }
}

// ---- shut-down order ----

struct HeapWatch {
    std::vector<std::function<void()>> at_call;
    int calls = 0;
    bool damaged = false;
};

// The user pointer is the HeapWatch given to plat_heap_check_fake, which must therefore outlive
// the run. The result is 1 for a sound heap and 0 for a damaged one.
int heap_watch(void* user) {
    auto* watch = static_cast<HeapWatch*>(user);
    const int call = watch->calls++;
    if (call < static_cast<int>(watch->at_call.size())) watch->at_call[static_cast<size_t>(call)]();
    return watch->damaged ? 0 : 1;
}

// The three heap checks serve as checkpoints within shut-down, and each step asserts what must
// already have happened and what must not have happened yet. A check made earlier, during start-up
// or the loop, would use up the first step and fail on game_running.
TEST_F(GameTest, ShutsDownInOrderAroundTheHeapChecks) {
    HeapWatch watch;
    watch.at_call = {
        [&] {
            // Still running: the timer counts, and memory has not written
            // its statistics.
            EXPECT_EQ(game_running, 0);
            EXPECT_EQ(plat_time_running_count(), 1);
            EXPECT_FALSE(has_line_starting(read_if_exists("ZORBLIN.INI"), "[System]"));
        },
        [&] {
            // The timer has stopped and stays stopped.
            EXPECT_EQ(plat_time_running_count(), 0);
            EXPECT_EQ(timer_id, 0u);
            // Time moves on after the stop: a timer still alive would get the chance to raise
            // game_ticks here.
            plat_time_advance(50);
            EXPECT_EQ(game_ticks.load(), 0u);
            // Memory wrote its figures into the bare INI name, here.
            const std::string ini = read_if_exists("ZORBLIN.INI");
            EXPECT_TRUE(has_line_starting(ini, "[System]")) << ini;
            for (const char* key : kStatisticsKeys)
                EXPECT_TRUE(has_line_starting(ini, std::string(key) + "=")) << key << " in\n" << ini;
            EXPECT_TRUE(plat_is_window(app_setup.window));
        },
        [&] {
            // The window goes only once the game has shut down.
            EXPECT_TRUE(plat_is_window(app_setup.window));
        },
    };
    // Installed before start(), so the total of 3 covers the whole run and not just its end.
    plat_heap_check_fake(heap_watch, &watch);
    start();
    const int code = run_passes([&](int pass) {
        if (pass == 0) make_display_ready();
        // Passes 0, 1 and 2 ask to go on; pass 3 ends the run and sets off the shut-down.
        return pass < 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(watch.calls, 3);
    EXPECT_EQ(plat_heap_check_calls(), (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(plat_is_window(app_setup.window));
    EXPECT_TRUE(plat_headless_boxes().empty());
}

TEST_F(GameTest, DamagedHeapIsReportedThreeTimesAndTheRunStillEndsWithZero) {
    HeapWatch watch;
    // at_call stays empty, so each check does nothing but answer 0. Each answer must produce one
    // box, and none of them may stop the shut-down or change the exit code.
    watch.damaged = true;
    plat_heap_check_fake(heap_watch, &watch);
    start();
    EXPECT_EQ(run_passes([](int pass) { return pass < 1; }), 0);
    const std::vector<PLAT_BOX_RECORD>& boxes = plat_headless_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const PLAT_BOX_RECORD& box : boxes) {
        EXPECT_EQ(box.text, "BADHEAP");
        EXPECT_FALSE(box.caption.has_value());
        // Only the system-modal bit is tolerated. With flags 0x1000 the masked result is 0 and
        // passes; an icon or a second button would leave a bit set.
        EXPECT_EQ(box.flags & ~MB_SYSTEMMODAL, 0u);
    }
}

// Each way in a run of its own: the game's state lives for a whole process.
struct CloseWay {
    const char* name;
    void (*close)();
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const CloseWay& w, std::ostream* os) { *os << w.name; }

class GameClose : public GameTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(GameClose, ShutsDownOnceWithOneDestructionAndExitCodeZero) {
    HeapWatch watch;
    plat_heap_check_fake(heap_watch, &watch);
    bool asked = false;
    // The hook is called on every pass, but asked lets close() through only once. Otherwise
    // repeated requests would blur the difference between a single close and the case that
    // deliberately posts two.
    plat_headless_set_pump_hook([&](int) {
        if (asked) return;
        asked = true;
        GetParam().close();
    });
    EXPECT_EQ(run_win_main(), 0);
    plat_headless_set_pump_hook(nullptr);
    // One shut-down makes three heap checks, so a second one would show here as 6.
    EXPECT_EQ(watch.calls, 3);  // one App_Shutdown
    const std::vector<std::string> lines = plat_headless_record_lines(kWindowRecords);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "window destroy"), 1);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

void post_exit_command() { plat_post_message(app_setup.window, WM_COMMAND, GAME_CMD_EXIT, 0); }
// Both messages are queued before the loop can handle the first, so the second arrives when
// closing is already under way. It must not cause another shut-down or another destruction.
void post_two_closes() {
    plat_post_message(app_setup.window, WM_CLOSE, 0, 0);
    plat_post_message(app_setup.window, WM_CLOSE, 0, 0);
}
void request_close() { kq_dsp_request_close(); }
void device(PLAT_DEVICE_EVENT_KIND kind) {
    // Value-initialised, so every field other than kind is zero.
    PLAT_DEVICE_EVENT e{};
    e.kind = kind;
    plat_device_event(&e);
}
void close_button() { device(PLAT_DEVICE_CLOSE); }
void terminate_signal() { device(PLAT_DEVICE_TERMINATE); }
// Posts the system command that Alt+F4 leads to on Windows, not the key presses themselves.
void alt_f4() {
    plat_post_message(app_setup.window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The names end up in the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Game, GameClose,
                         ::testing::Values(CloseWay{"exit_command", post_exit_command},
                                           CloseWay{"two_closes", post_two_closes},
                                           CloseWay{"request_close", request_close},
                                           CloseWay{"close_button", close_button},
                                           CloseWay{"terminate", terminate_signal},
                                           CloseWay{"system_close", alt_f4}),
                         [](const ::testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

// ---- start-ups that end: exit code 0, no window ----

struct FailedStart {
    const char* name;
    void (*arrange)();
    const char* box;  // the one box shown, or NULL for none
};

void PrintTo(const FailedStart& f, std::ostream* os) { *os << f.name; }

class GameFailedStart : public GameTest, public ::testing::WithParamInterface<FailedStart> {};

// The game's resources without string 101.
PLAT_STRING_RESOURCE strings_without_archive[8];
// Kept at namespace scope with the string array, because the address installed by
// remove_string_101 is still needed after that function returns.
PLAT_RESOURCES resources_without_archive;

// Copies the whole resource table and replaces only its strings, so everything else the game looks
// up is still there. The bound on n keeps the writes within the eight slots.
void remove_string_101() {
    resources_without_archive = zorblin_resources;
    int n = 0;
    for (int i = 0; i < zorblin_resources.string_count && n < 8; ++i)
        if (zorblin_resources.strings[i].id != ZORBLIN_STRING_RESOURCE_FILE)
            strings_without_archive[n++] = zorblin_resources.strings[i];
    // Until this assignment the copy still points at the full string list; pointer and count have
    // to change together.
    resources_without_archive.strings = strings_without_archive;
    resources_without_archive.string_count = n;
    plat_resources_install(&resources_without_archive);
}

void refuse_identity() {
    // Static, so the pointer handed to plat_identity_fake stays valid while the program runs
    // later.
    static const PLAT_FAKE_IDENTITY nt351 = {VER_PLATFORM_WIN32_NT, 3, 51, 1057, 0};
    plat_identity_fake(&nt351);
}

void fail_window() { plat_headless_fail_window_create_after(1); }

TEST_P(GameFailedStart, EndsWithExitCodeZeroAndNoWindow) {
    GetParam().arrange();
    EXPECT_EQ(run_win_main(), 0);
    EXPECT_TRUE(plat_headless_windows().empty());
    EXPECT_EQ(app_setup.window, nullptr);
    EXPECT_EQ(timer_id, 0u);
    const std::vector<PLAT_BOX_RECORD>& boxes = plat_headless_boxes();
    // A null box means that start-up must end silently. Otherwise the count is asserted first,
    // since boxes[0] may be read only if there is one. The box has no owner, as no window exists
    // at that point.
    if (!GetParam().box) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, GetParam().box);
        EXPECT_FALSE(boxes[0].caption.has_value());
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
    // Done for every case, though only refused_identity sets a fake, so the test body need not
    // know which arrangement ran.
    plat_identity_fake(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Game, GameFailedStart,
    ::testing::Values(FailedStart{"no_string_101", remove_string_101, "Couldn't load the resource strings"},
                      FailedStart{"refused_identity", refuse_identity, KQ_DX_REFUSAL},
                      FailedStart{"no_window", fail_window, nullptr}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return std::string(info.param.name); });

}  // namespace
