// The input and player modules in the game: start-up and shut-down, the
// window chain, and each frame's controls made from real device events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/input.h"
#include "display/player.h"
#include "game/game_fixture.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/input/input_devices.h"

namespace {

// Runs the game on headless input devices. The constructor attaches one stick before the test body
// calls start(), because start-up is when the devices are made. Resetting at both ends keeps
// device state from passing between tests.
class GameInput : public GameTest {
protected:
    GameInput() {
        plat_headless_input_reset();
        plat_headless_input_attach({{}});
    }
    ~GameInput() override { plat_headless_input_reset(); }

    static std::vector<std::string> input_lines() { return plat_headless_input_lines(); }
    // Gives the first occurrence, or -1. For a device acquired twice this is the earlier time.
    static int index_of(const std::vector<std::string>& lines, const std::string& what) {
        const auto it = std::find(lines.begin(), lines.end(), what);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    }
    // The slot is the module's place in the registry, so comparing slots checks which modules
    // stand next to each other.
    static int registry_slot(const char* name) {
        for (int i = 0; i < kq_error_module_count(); ++i)
            if (std::strcmp(kq_error_module(i)->name, name) == 0) return i;
        return -1;
    }
    // What the frame does before it draws: the poll, the players, the keys.
    static void frame_controls() {
        // The order matters: the poll fetches the device state, the update turns it into player
        // controls, and the mapping writes those into the key array. Another order would hand on
        // the state of the frame before.
        kq_input_poll();
        kq_play_update();
        Map_Player_Controls(player1.controls);
    }
};

TEST_F(GameInput, StartUpMakesTheDevicesAndShutDownReleasesThemBeforeTheWindowGoes) {
    start();
    const int io = registry_slot("File I/O");
    // Stops here if the module is missing, as -1 + 1 would otherwise make slot 0 the expected
    // place.
    ASSERT_GE(io, 0);
    EXPECT_EQ(registry_slot("Input"), io + 1);
    EXPECT_EQ(registry_slot("Player"), io + 2);
    // Player 1 has the game's keys: B is action 4, Enter nothing.
    kq_input_key_set(0x30, 0x80);
    kq_input_key_set(0x1C, 0x80);
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_ACTION_4], 0x80);
    // Enter stays down while B is let go, so the zero below also shows that Enter does not feed
    // this action.
    kq_input_key_set(0x30, 0);
    kq_play_update();
    EXPECT_EQ(player1.controls[KQ_PLAY_ACTION_4], 0);

    std::vector<std::string> lines;
    // Merges input and window records into one list so that their order can be compared. The
    // create record carries further text, so it is matched by its beginning and shortened for
    // index_of.
    for (const PLAT_RECORD& r : plat_headless_record())
        if (r.kind == PLAT_RECORD_INPUT || (r.kind == PLAT_RECORD_WINDOW && r.what.rfind("create", 0) == 0) ||
            (r.kind == PLAT_RECORD_WINDOW && r.what == "show"))
            lines.push_back(r.what.rfind("create", 0) == 0 ? "create" : r.what);
    // The window first, the devices made while it is hidden, the stick's
    // check, then the first video mode takes mouse and keyboard, and the
    // show's activation takes them again.
    const int create = index_of(lines, "create");
    const int stick = index_of(lines, "Acquire joystick 0");
    const int show = index_of(lines, "show");
    EXPECT_LT(create, index_of(lines, "CreateDevice joystick 0"));
    EXPECT_LT(index_of(lines, "CreateDevice keyboard"), stick);
    EXPECT_LT(stick, index_of(lines, "Acquire mouse"));
    EXPECT_LT(index_of(lines, "Acquire mouse"), show);
    // Counting from the show leaves out the earlier acquisition by the video mode, so one is
    // expected for each device.
    EXPECT_EQ(std::count(lines.begin() + show, lines.end(), "Acquire mouse"), 1);
    EXPECT_EQ(std::count(lines.begin() + show, lines.end(), "Acquire keyboard"), 1);

    // Empties the record, so the list below holds the shut-down alone.
    plat_headless_reset();
    EXPECT_EQ(finish(), 0);
    std::vector<std::string> after;
    for (const PLAT_RECORD& r : plat_headless_record())
        if (r.kind == PLAT_RECORD_INPUT || (r.kind == PLAT_RECORD_WINDOW && r.what == "destroy"))
            after.push_back(r.what);
    // back() on an empty list is undefined, so the test must stop here if nothing was recorded.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "destroy");  // no device call once the window goes
    for (const char* device : {"mouse", "keyboard", "joystick 0"})
        EXPECT_EQ(std::count(after.begin(), after.end(), std::string("Release ") + device), 1) << device;
}

TEST_F(GameInput, StartUpGoesOnWhenInputCannotStart) {
    // Scripted before start(), since the input object is created during start-up.
    plat_input_script_status(PLAT_INPUT_STEP_CREATE, PLAT_INPUT_TARGET_OBJECT, DIERR_INVALIDPARAM);
    start();
    game_ticks = 0;  // the new game asks for its first frame at once
    EXPECT_TRUE(plat_headless_boxes().empty());
    make_display_ready();
    enable_keys();
    int frames = 0;
    EXPECT_EQ(run_passes([&](int pass) {
                  if (pass == 1) plat_time_advance(10);
                  frames = static_cast<int>(frames_run);
                  return pass < 5;
              }),
              0);
    // The game still runs its frame without input, and the failure brings up no message box.
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(input_lines().empty());
}

TEST_F(GameInput, AnUncalibratedStickIsWarnedOfAtStartUp) {
    // The stick must already be pushed fully to one side when start-up checks it.
    plat_headless_input_axis(0, 0, 32767);
    start();
    // The ASSERT protects the index below and also requires that the warning comes once.
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_EQ(plat_headless_boxes()[0].caption, std::optional<std::string>("Warning!"));
    plat_headless_input_axis(0, 0, 0);
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameInput, TheChainGivesTheDevicesBackWithTheDisplaysFlags) {
    start();
    drain();
    // Relative mode has to be on beforehand, or finding it off later would prove nothing.
    ASSERT_EQ(plat_headless_input_relative(), 1);
    plat_headless_reset();
    handle(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_EQ(window_active.load(), 0);
    EXPECT_EQ(plat_headless_input_relative(), 0);
    // The exact list also says that the stick gets no call when the window loses its activation.
    EXPECT_EQ(input_lines(), (std::vector<std::string>{"Unacquire mouse", "relative off", "Unacquire keyboard"}));
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameInput, FramesPollAndNeverWhileInactive) {
    start();
    game_ticks = 0;  // the new game asks for its first frame at once
    make_display_ready();
    enable_keys();
    uint8_t seen = 0;
    EXPECT_EQ(run_passes([&](int pass) {
                  if (pass == 1) {
                      // Pressed before the time moves on, so the frame that becomes due in this
                      // pass polls the key as down.
                      plat_input_key(0xCD, 1);
                      plat_time_advance(10);
                  }
                  if (pass == 2) {
                      seen = player1.controls[KQ_PLAY_RIGHT];
                      // The focus goes: the key is let go at once and no
                      // frame runs while the window is inactive.
                      PLAT_DEVICE_EVENT lost{};
                      // The zeroed value of the event means that the focus is lost; the event that
                      // brings it back sets value to 1.
                      lost.kind = PLAT_DEVICE_FOCUS;
                      lost.window = app_setup.window;
                      plat_device_event(&lost);
                      // The key comes up while the window is inactive, so no frame sees the
                      // release. The 50 units of time that follow would otherwise make further
                      // frames due.
                      plat_input_key(0xCD, 0);
                      plat_time_advance(50);
                  }
                  if (pass == 4) {
                      // Still the one frame from before the focus went, and the key state is
                      // already clear although no poll has run since.
                      EXPECT_EQ(frames_run, 1u);
                      EXPECT_EQ(kq_input_key_get(0xCD), 0);
                      PLAT_DEVICE_EVENT back{};
                      back.kind = PLAT_DEVICE_FOCUS;
                      back.value = 1;
                      back.window = app_setup.window;
                      plat_device_event(&back);
                      plat_time_advance(10);
                  }
                  return pass < 8;
              }),
              0);
    EXPECT_EQ(seen, 0x80);
    // One frame before the focus went and one after it came back; the second one clears the
    // control.
    EXPECT_EQ(frames_run, 2u);
    EXPECT_EQ(player1.controls[KQ_PLAY_RIGHT], 0);  // released while away
}

TEST_F(GameInput, ControlsReachTheKeyArrayFromRealEvents) {
    // The entries in before are put into the key array ahead of the events, and those in after are
    // checked once the controls are mapped. Seeding shows which entries the mapping leaves
    // untouched.
    struct Case {
        const char* what;
        void (*events)();
        uint32_t steps;
        std::vector<std::pair<uint8_t, uint8_t>> before, after;  // entry, value
    };
    // The amounts for a held key fit 4 * steps + 12: 18 steps give 84 and 3 give 24. At 61 steps
    // that would be 256, more than a byte holds, so the entry stays at 255. Mouse and stick
    // amounts stand for themselves, as 20 and 32.
    const Case cases[] = {
        {"right held, first frame", [] { plat_input_key(0xCD, 1); }, 18, {}, {{GAME_KEY_RIGHT, 84}}},
        {"right held after 3 steps", [] { plat_input_key(0xCD, 1); }, 3, {}, {{GAME_KEY_RIGHT, 24}}},
        {"the mouse right 20", [] { plat_input_mouse_motion(20, 0); }, 18, {}, {{GAME_KEY_RIGHT, 20}}},
        {"the stick right", [] { plat_headless_input_axis(0, 0, 32767); }, 18, {}, {{GAME_KEY_RIGHT, 32}}},
        {"key and mouse: 0x94 counts as held",
         [] {
             // The key's 0x80 and the mouse's 20 add up to 0x94. The result is the 84 of a held
             // key, with nothing added for the mouse.
             plat_input_key(0xCD, 1);
             plat_input_mouse_motion(20, 0);
         },
         18, {}, {{GAME_KEY_RIGHT, 84}}},
        {"left wins over right",
         [] {
             // The seeded 40 on the right stays, because the losing direction is not written at
             // all, not even with zero.
             plat_input_key(0xCB, 1);
             plat_input_key(0xCD, 1);
         },
         18, {{GAME_KEY_RIGHT, 40}}, {{GAME_KEY_LEFT, 84}, {GAME_KEY_RIGHT, 40}}},
        {"nothing leaves the entry", [] {}, 18, {{GAME_KEY_LEFT, 40}}, {{GAME_KEY_LEFT, 40}}},
        {"up wins over down",
         [] {
             // The small mouse movement up beats the fully held down key, so the order of the
             // directions decides and not the amount.
             plat_input_mouse_motion(0, -16);
             plat_input_key(0xD0, 1);
         },
         18, {}, {{GAME_KEY_UP, 16}, {GAME_KEY_DOWN, 0}}},
        {"fire and confirm",
         [] {
             // Both arrive as 1, the value that the name entry expects of a press of Enter.
             plat_input_key(0x39, 1);
             plat_input_key(0x30, 1);
         },
         18, {}, {{GAME_KEY_SPACE, 1}, {GAME_KEY_ENTER, 1}}},
        {"Enter is no longer a control", [] { plat_input_key(0x1C, 1); }, 18, {}, {{GAME_KEY_ENTER, 0}}},
        {"a long frame saturates", [] { plat_input_key(0xCD, 1); }, 61, {}, {{GAME_KEY_RIGHT, 255}}},
    };
    start();
    drain();
    enable_keys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(keys.data(), 0, GAME_KEYS_SIZE);
        plat_input_reset();
        plat_headless_input_axis(0, 0, 0);
        kq_input_activate(1);
        // This poll has to come before the events, so that the stick is already held when
        // frame_controls polls its axis.
        kq_input_poll();  // takes the stick
        previous_frame_steps = c.steps;
        for (const auto& [entry, value] : c.before) keys[entry] = value;
        c.events();
        frame_controls();
        // The entry is converted to int so that a failure prints its number and not a character.
        for (const auto& [entry, value] : c.after) EXPECT_EQ(keys[entry], value) << int(entry);
    }
    // Without the key array's tables nothing is written.
    std::memset(keys.data(), 0, GAME_KEYS_SIZE);
    keys_enabled = 0;
    plat_input_key(0xCD, 1);
    plat_input_key(0x39, 1);
    frame_controls();
    // Right and fire are both down, so a mapping that ignored keys_enabled would leave a value
    // other than zero.
    EXPECT_EQ(std::count(std::begin(keys), std::end(keys), 0), GAME_KEYS_SIZE);
    EXPECT_EQ(finish(), 0);
}

TEST_F(GameInput, AnAnimationEndsOnAnyControlButAlt) {
    start();
    make_display_ready();
    int after_alt = -1;
    EXPECT_EQ(run_passes([&](int pass) {
                  if (pass == 1) {
                      anim_state = 1;
                      // Both Alt keys go down and stay down for the rest of the test.
                      plat_input_key(0x38, 1);
                      plat_input_key(0xB8, 1);
                  }
                  if (pass == 3) {
                      // Two passes with Alt held must leave the animation in state 1. The fire key
                      // pressed next moves it to 2, even with Alt still down.
                      after_alt = anim_state;
                      plat_input_key(0x39, 1);
                  }
                  return pass < 5;
              }),
              0);
    EXPECT_EQ(after_alt, 1);
    EXPECT_EQ(anim_state, 2);
}

}  // namespace
