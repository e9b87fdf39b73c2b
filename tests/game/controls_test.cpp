// The controls test (tests/e2e/controls.sh) on the headless backend: the
// game's own start-up and main loop, the same keys as headless key events
// (the key bytes and the window's key event, as a backend's pump gives
// them), ticks from the manual clock, and the same lines awaited in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "platform/input/input_devices.h"
#include "support/controls_line.h"

namespace {

// A key as the keyboard sends it: its virtual key and set-1 make code.
struct Key {
    int virtual_key;
    int scan_code;
    int extended;
};
constexpr Key kRight{VK_RIGHT, 0x4D, 1}, kUp{VK_UP, 0x48, 1}, kLeft{VK_LEFT, 0x4B, 1};
constexpr Key kI{'I', 0x17, 0}, kO{'O', 0x18, 0}, kSpace{VK_SPACE, 0x39, 0}, kB{'B', 0x30, 0};
constexpr Key kReturn{VK_RETURN, 0x1C, 0}, kLeftAlt{VK_LMENU, 0x38, 0}, kF4{VK_F4, 0x3E, 0};

const std::string kNone = "controls 00 00 00 00 00 00 00 00";

// What the frames printed, as the probe prints it: a line whenever player
// 1's bytes differ from the last line's.
std::vector<std::string> printed;
void note_changed_controls() {
    const std::string line = controls_line(player1);
    if (line != (printed.empty() ? controls_line(KQ_PLAY_BLOCK{}) : printed.back())) printed.push_back(line);
}

enum class Do { kDown, kUp, kFrames, kAwait, kAwaitNext };
struct Action {
    Do what;
    Key key{};
    std::string line{};
    int frames = 0;
};
Action down(Key k) { return {Do::kDown, k}; }
Action up(Key k) { return {Do::kUp, k}; }
Action await(std::string line) { return {Do::kAwait, {}, std::move(line)}; }

void send(const Key& k, bool pressed) {
    plat_input_key(k.scan_code | (k.extended ? 0x80 : 0), pressed ? 1 : 0);
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_KEY;
    e.window = app_setup.window;
    e.down = pressed ? 1 : 0;
    e.virtual_key = k.virtual_key;
    e.scan_code = k.scan_code;
    e.extended = k.extended;
    plat_device_event(&e);
}

class Controls : public GameTest {
protected:
    ~Controls() override { frame_observer = nullptr; }
};

TEST_F(Controls, KeysReachPlayerOnesControlsAndAltF4Exits) {
    std::vector<Action> script = {
        down(kRight), await("controls 00 00 00 80 00 00 00 00"), up(kRight), await(kNone),
        down(kUp),    down(kLeft), await("controls 80 00 80 00 00 00 00 00"), up(kUp), up(kLeft), await(kNone),
    };
    const Key actions[] = {kI, kO, kSpace, kB};
    for (int a = 0; a < 4; ++a) {
        std::string line = "controls 00 00 00 00 00 00 00 00";
        line.replace(21 + 3 * a, 2, "80");
        for (Action step : {down(actions[a]), await(line), up(actions[a]), await(kNone)}) script.push_back(step);
    }
    // Return held for frames is no control: the next line is B's.
    for (Action step : {down(kReturn), Action{Do::kFrames, {}, {}, 5}, up(kReturn), down(kB),
                        Action{Do::kAwaitNext, {}, "controls 00 00 00 00 00 00 00 80"}, up(kB), await(kNone),
                        down(kLeftAlt), down(kF4), up(kF4), up(kLeftAlt)})
        script.push_back(step);

    start();
    printed.clear();
    frame_observer = note_changed_controls;
    size_t at = 0, seen = 0;
    int waited = 0;
    constexpr int kMostPassesPerLine = 200;  // only a hang guard
    plat_headless_set_pump_hook([&](int) {
        plat_time_advance(GAME_TICK_PERIOD_MS);
        while (at < script.size()) {
            Action& step = script[at];
            if (step.what == Do::kDown || step.what == Do::kUp) {
                send(step.key, step.what == Do::kDown);
            } else if (step.what == Do::kFrames) {
                if (step.frames-- > 0) return;
            } else {
                size_t found = seen;
                while (found < printed.size() && printed[found] != step.line && step.what == Do::kAwait) ++found;
                if (found == printed.size()) {
                    if (++waited > kMostPassesPerLine) {
                        ADD_FAILURE() << "no '" << step.line << "'";
                        plat_post_quit_message(-1);
                        at = script.size();
                    }
                    return;
                }
                EXPECT_EQ(printed[found], step.line) << "the line after line " << seen;
                seen = found + 1;
                waited = 0;
            }
            ++at;
        }
    });
    EXPECT_EQ(Main_Loop(), 0);
    plat_headless_set_pump_hook(nullptr);
    EXPECT_EQ(at, script.size());
    // Nothing after B's release changed a control.
    EXPECT_EQ(printed.size(), seen);
}

}  // namespace
