/*
 * Drives the input module through the headless backend: a test injects motion, keys, stick
 * positions or scripted failures, polls, and then compares the direction blocks, the key table and
 * the recorded device calls. Sticks are attached before kq_input_init, which enumerates them. The
 * fixture's start() opens the window, starts the module, takes the devices and clears the call
 * record. Window messages pass through the fixture's chain to the input hook and then to the
 * display's procedure. Module and backend state is global, so the fixtures reset it before and
 * after each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display/dsp_internal.h"
#include "display/input.h"
#include "display/input_fixture.h"
#include "display/video_display.h"
#include "foundation/error.h"

namespace {

using Block = std::array<uint8_t, 4>;  // up, down, left, right

// Copies the four amounts out of the live block, so a later poll cannot change a value already
// being compared.
Block directions(const uint8_t* block) { return {block[0], block[1], block[2], block[3]}; }

// ---- the mouse ----

TEST_F(InputWindow, MouseMotionBecomesDirectionAmounts) {
    // Positive x is right and positive y is down. An axis counts from 9 upwards and is limited to
    // 128. Without diagonals only the larger axis stays, and the vertical one wins a tie. The
    // limit comes before that comparison: -300, 200 becomes 128 against 128, so down is kept even
    // though the raw x was larger.
    struct Case {
        const char* what;
        int32_t diagonals;
        std::vector<std::pair<int32_t, int32_t>> motion;  // of one poll
        Block expected;
    };
    const Case cases[] = {
        {"8 is nothing", 0, {{8, 0}, {0, -8}}, {0, 0, 0, 0}},
        {"9 is 9", 0, {{9, 0}}, {0, 0, 0, 9}},
        {"300 is 128", 0, {{300, 0}}, {0, 0, 0, 128}},
        {"a small x under a large y", 0, {{5, 40}}, {0, 40, 0, 0}},
        {"the larger axis wins", 0, {{-20, -30}}, {30, 0, 0, 0}},
        {"equal motion keeps the vertical", 0, {{20, -20}}, {20, 0, 0, 0}},
        {"clamped first, then equal", 0, {{-300, 200}}, {0, 128, 0, 0}},
        {"diagonals kept", 1, {{-20, -30}}, {30, 0, 20, 0}},
        {"counts within a poll add up", 0, {{5, 0}, {5, 0}}, {0, 0, 0, 10}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changed after start() has already passed the struct to kq_input_init, so the diagonal
        // case passes only if the module goes on reading this same struct. It therefore has to
        // outlive the running module.
        input_setup.diagonals = c.diagonals;
        // All motion of a case arrives before the single poll. Two steps of 5 give 10, which shows
        // that the threshold is applied to the sum and not to each step.
        for (const auto& [x, y] : c.motion) plat_input_mouse_motion(x, y);
        kq_input_poll();
        EXPECT_EQ(directions(kq_input_mouse_block()), c.expected);
        // A poll without motion clears the amounts again.
        kq_input_poll();
        EXPECT_EQ(directions(kq_input_mouse_block()), (Block{0, 0, 0, 0}));
    }
}

TEST_F(InputWindow, MouseButtonsAndTheRawState) {
    start();
    plat_input_mouse_button(0, 1);
    plat_input_mouse_button(3, 1);
    plat_input_mouse_motion(300, -20);
    plat_input_mouse_wheel(-2 * PLAT_INPUT_WHEEL_NOTCH);
    kq_input_poll();
    // Button n sits at byte 6 + n and reads 0x80 while held. The pointer is kept across the next
    // poll below and must show the new state, so the block is updated in place.
    const uint8_t* m = kq_input_mouse_block();
    EXPECT_EQ(m[6], 0x80);
    EXPECT_EQ(m[7], 0);
    EXPECT_EQ(m[8], 0);
    EXPECT_EQ(m[9], 0x80);
    KQ_INPUT_MOUSE_STATE raw{};
    kq_input_mouse_state(&raw);
    EXPECT_EQ(raw.x, 300);  // unclamped
    EXPECT_EQ(raw.y, -20);
    // The wheel is reported in raw units: two notches of 120 towards the negative side.
    EXPECT_EQ(raw.z, -240);
    EXPECT_EQ(raw.buttons, 1 | 8);
    plat_input_mouse_button(0, 0);
    plat_input_mouse_button(1, 1);
    plat_input_mouse_button(2, 1);
    kq_input_poll();
    EXPECT_EQ(m[6], 0);
    kq_input_mouse_state(&raw);
    // Button 3 was never released, so its bit stays beside those of buttons 1 and 2. Motion is
    // counted per poll and is back to 0.
    EXPECT_EQ(raw.buttons, 2 | 4 | 8);
    EXPECT_EQ(raw.x, 0);
    kq_input_mouse_state(nullptr);  // nothing to fill
}

TEST_F(InputWindow, AccumulatedMouseAmountsDecay) {
    start();
    auto right = [] { return kq_input_mouse_block()[KQ_INPUT_RIGHT]; };
    // In this mode amounts add up over polls and shrink only by an explicit decay, by the opposite
    // direction or by the diagonal rule. The steps below build on each other, so their order
    // matters.
    kq_input_mouse_mode(KQ_INPUT_MOUSE_ACCUMULATE);
    plat_input_mouse_motion(20, 0);
    kq_input_poll();
    plat_input_mouse_motion(20, 0);
    kq_input_poll();
    EXPECT_EQ(right(), 40);
    kq_input_poll();  // no motion: the amount stays
    EXPECT_EQ(right(), 40);
    kq_input_mouse_decay(15);
    EXPECT_EQ(right(), 25);
    // Zero and negative decays are ignored; a negative one must not make the amount grow.
    kq_input_mouse_decay(0);
    kq_input_mouse_decay(-5);
    EXPECT_EQ(right(), 25);
    // 25 minus 30 stops at 0 instead of wrapping around in the unsigned byte.
    kq_input_mouse_decay(30);
    EXPECT_EQ(right(), 0);
    // The weaker of an opposite pair gives way; left on a tie.
    plat_input_mouse_motion(30, 0);
    kq_input_poll();
    plat_input_mouse_motion(-30, 0);
    kq_input_poll();
    // Left has also reached 30 here, which ties with right, so left is the one cleared.
    EXPECT_EQ(directions(kq_input_mouse_block()), (Block{0, 0, 0, 30}));
    // Amounts saturate.
    for (int i = 0; i < 3; ++i) {
        plat_input_mouse_motion(0, 100);
        kq_input_poll();
    }
    EXPECT_EQ(kq_input_mouse_block()[KQ_INPUT_DOWN], 128);
    // The diagonal rule clears what this poll added to on the weaker axis.
    plat_input_mouse_motion(-50, 20);
    kq_input_poll();
    // The diagonal rule goes by this poll's motion, not by the totals: 50 against 20 makes the
    // vertical axis the weaker, so down is cleared although its total of 128 is the larger. Left
    // at 50 also outweighs the 30 that right had reached.
    EXPECT_EQ(directions(kq_input_mouse_block()), (Block{0, 0, 50, 0}));
    // An unknown mode is ignored and accumulation goes on, so the poll without motion keeps the
    // 50.
    kq_input_mouse_mode(3);  // not a mode
    kq_input_poll();
    EXPECT_EQ(kq_input_mouse_block()[KQ_INPUT_LEFT], 50);
    kq_input_mouse_clear();
    EXPECT_EQ(directions(kq_input_mouse_block()), (Block{0, 0, 0, 0}));
    kq_input_mouse_mode(KQ_INPUT_MOUSE_AUTO_RESET);
    plat_input_mouse_motion(40, 0);
    kq_input_poll();
    kq_input_mouse_decay(10);  // does nothing here
    EXPECT_EQ(right(), 40);
    kq_input_poll();
    EXPECT_EQ(right(), 0);
}

// ---- the joystick ----

TEST_F(InputWindow, TheStickGivesDirectionsAndButtons) {
    // Has to come before start(), because the module looks for sticks only during its init.
    plat_headless_input_attach({{"Stick", 2, 4}});
    start();
    const int16_t raws[] = {-32768, -24576, -16384, 0, 16384, 20000, 24576, 32767};
    // A dead zone of 5000 is half of the 10000 that DirectInput uses for full travel, so raw
    // values up to 16384 read 0 and the rest is stretched over 0 to 32. For 20000 that is (20000 -
    // 16384) / 16384 * 32, about 7. Without a dead zone 20000 / 1024 rounds to 20.
    const int32_t with_deadzone[] = {-32, -16, 0, 0, 0, 7, 16, 32};
    const int32_t without[] = {-32, -24, -16, 0, 16, 20, 24, 32};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "dead zone 0" : "dead zone 5000");
        if (pass == 1) {
            // The dead zone belongs to each axis, addressed by its offset, so both need the
            // change. It is made on the device that is already running, without a new init.
            for (uint32_t axis : {DIJOFS_X, DIJOFS_Y})
                ASSERT_EQ(kq_input_set_dword_property(kq_input_joystick_device(), DIPROP_DEADZONE, axis, DIPH_BYOFFSET, 0),
                          DI_OK);
        }
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(raws[i]);
            const int32_t v = (pass ? without : with_deadzone)[i];
            plat_headless_input_axis(0, 0, raws[i]);
            plat_headless_input_axis(0, 1, raws[i]);
            kq_input_poll();  // the first only takes the stick
            EXPECT_EQ(kq_input_poll(), 1);
            // The signed position is split into two unsigned amounts of which at most one is set.
            // Both axes get the same raw value, so up matches left and down matches right.
            const uint8_t left = v < 0 ? static_cast<uint8_t>(-v) : 0, right = v > 0 ? static_cast<uint8_t>(v) : 0;
            EXPECT_EQ(directions(kq_input_joystick_block()), (Block{left, right, left, right}));
        }
    }
    EXPECT_EQ(kq_input_set_dword_property(nullptr, DIPROP_DEADZONE, 0, DIPH_DEVICE, 0), DIERR_INVALIDPARAM);
    for (int b = 0; b < 4; ++b) plat_headless_input_button(0, b, 1);
    EXPECT_EQ(kq_input_poll(), 1);
    const uint8_t* j = kq_input_joystick_block();
    EXPECT_EQ(j[6], 0x80);
    EXPECT_EQ(j[7], 0x80);
    EXPECT_EQ(j[8], 0x80);
    EXPECT_EQ(j[9], 0);  // button 3 is not read
}

TEST_F(InputWindow, EveryAttachedStickIsSetUpAndTheLastThatPassesIsUsed) {
    // One scripted failure. The object narrows it to a single axis where a step runs once per
    // axis, as the range and dead zone steps do.
    struct Fail {
        int joystick;
        PLAT_INPUT_STEP step;
        uint32_t object;
    };
    struct Case {
        const char* what;
        int attached;
        std::vector<Fail> fails;
        std::vector<int> codes;
        int used;                  // -1: none
        std::vector<int> released;  // destroyed by init
        std::vector<int> never_created;
    };
    const uint32_t any = PLAT_INPUT_ANY_OBJECT;
    // A new stick replaces the one in use only after it has passed each step: with two good sticks
    // 0 is released, but when stick 1 fails its range, stick 0 stays in use. Failures in creation,
    // data format, cooperative level or the polled interface move on to the next stick, while a
    // range failure ends the enumeration, so stick 2 is never created.
    const Case cases[] = {
        {"one", 1, {}, {}, 0, {}, {}},
        {"two: the second replaces the first", 2, {}, {}, 1, {0}, {}},
        {"create fails", 2, {{0, PLAT_INPUT_STEP_CREATE_DEVICE, any}}, {4}, 1, {}, {}},
        {"data format fails", 2, {{0, PLAT_INPUT_STEP_SET_DATA_FORMAT, any}}, {5}, 1, {0}, {}},
        {"cooperative level fails", 2, {{0, PLAT_INPUT_STEP_SET_COOPERATIVE_LEVEL, any}}, {6}, 1, {0}, {}},
        {"range X fails", 1, {{0, PLAT_INPUT_STEP_SET_RANGE, DIJOFS_X}}, {7}, -1, {0}, {}},
        {"range Y fails", 1, {{0, PLAT_INPUT_STEP_SET_RANGE, DIJOFS_Y}}, {8}, -1, {0}, {}},
        {"dead zone X fails", 1, {{0, PLAT_INPUT_STEP_SET_DEADZONE, DIJOFS_X}}, {10}, -1, {0}, {}},
        {"dead zone Y fails", 1, {{0, PLAT_INPUT_STEP_SET_DEADZONE, DIJOFS_Y}}, {11}, -1, {0}, {}},
        {"a range failure stops the enumeration", 3, {{1, PLAT_INPUT_STEP_SET_RANGE, DIJOFS_Y}}, {8}, 0, {1}, {2}},
        {"no polled interface", 2, {{0, PLAT_INPUT_STEP_QUERY_POLLED, any}}, {13}, 1, {0}, {}},
    };
    std::vector<int> raised;
    plat_headless_set_box_handler([&](const PLAT_BOX_RECORD&) {
        raised.push_back(kq_error_code);
        return IDOK;
    });
    // With show set, each reported error opens a box, and the handler collects its code. Several
    // codes from one init could not be told from kq_error_code alone, which holds only the latest.
    input_setup.show = 1;
    open_shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat_headless_input_reset();
        plat_headless_reset();
        plat_headless_set_box_handler([&](const PLAT_BOX_RECORD&) {
            raised.push_back(kq_error_code);
            return IDOK;
        });
        raised.clear();
        plat_headless_input_attach(std::vector<PLAT_HEADLESS_JOYSTICK>(static_cast<size_t>(c.attached)));
        for (const Fail& f : c.fails) plat_input_script_status(f.step, f.joystick, DIERR_INVALIDPARAM, 1, f.object);
        // Stick failures do not fail the init: it returns 1 even when no stick is left.
        EXPECT_EQ(kq_input_init(&input_setup), 1);
        EXPECT_EQ(raised, c.codes);
        const std::string used = c.used < 0 ? "" : "joystick " + std::to_string(c.used);
        PLAT_DI_DEVICE* stick = kq_input_joystick_device();
        EXPECT_EQ(stick != nullptr, c.used >= 0);
        for (int j = 0; j < c.attached; ++j) {
            SCOPED_TRACE(j);
            const std::string name = "joystick " + std::to_string(j);
            const bool created = count_calls("CreateDevice " + name) == 1;
            const bool never = std::find(c.never_created.begin(), c.never_created.end(), j) != c.never_created.end();
            EXPECT_EQ(created, !never);
            int final_releases = 0;
            // Only a Release that leaves no reference behind counts as destroying the device.
            // Others, recorded with a remaining count above 0, are passed over.
            for (const PLAT_RECORD& r : plat_headless_record())
                if (r.kind == PLAT_RECORD_INPUT && r.what == "Release " + name && r.value == 0) ++final_releases;
            const bool released = std::find(c.released.begin(), c.released.end(), j) != c.released.end();
            EXPECT_EQ(final_releases, released ? 1 : 0);
        }
        // The stick in use reads.
        if (c.used >= 0) {
            plat_headless_input_axis(c.used, 0, 32767);
            // This poll only acquires the stick; the next one reads it and returns 1.
            kq_input_poll();
            EXPECT_EQ(kq_input_poll(), 1);
            EXPECT_EQ(kq_input_joystick_block()[KQ_INPUT_RIGHT], 32);
        } else {
            EXPECT_EQ(kq_input_poll(), 0);
        }
        // Deinit releases each device still held once.
        plat_headless_reset();
        kq_input_deinit();
        if (c.used >= 0) {
            EXPECT_EQ(count_calls("Release " + used), 1);
        }
        EXPECT_EQ(count_calls("Release mouse"), 1);
        EXPECT_EQ(count_calls("Release keyboard"), 1);
        EXPECT_EQ(kq_input_joystick_device(), nullptr);
    }
}

TEST_F(InputWindow, TheCalibrationCheckSwitchesOffAStickThatIsNeverCentred) {
    // The check polls 1000 times and rejects the stick once more than 700 deflections are counted.
    // Each axis counts separately, so 351 diagonal polls give 702 and fail, while 350 give exactly
    // 700 and pass.
    struct Case {
        const char* what;
        int deflected;  // the first polls that read the stick deflected
        bool diagonal;
        int expected;
    };
    const Case cases[] = {
        {"701 deflections", 701, false, 0},
        {"700 deflections", 700, false, 1},
        {"351 diagonal polls count 702", 351, true, 0},
        {"350 diagonal polls count 700", 350, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh init, since a rejected stick stays switched off until then. In
        // the first round nothing has been started yet, and deinit must cope with that.
        kq_input_deinit();
        plat_headless_input_reset();
        plat_headless_input_attach({{}});
        // The backend calls this with a running update number, so the stick is deflected for the
        // first updates and centred for the rest of the check.
        plat_headless_input_set_update_hook([&](int update) {
            const int16_t raw = update < c.deflected ? 32767 : 0;
            plat_headless_input_axis(0, 0, raw);
            plat_headless_input_axis(0, 1, c.diagonal ? raw : 0);
        });
        if (!setup.window) open_shown();
        plat_headless_reset();
        ASSERT_EQ(kq_input_init(&input_setup), 1);
        EXPECT_EQ(kq_input_joystick_check(), c.expected);
        // The first of the 1000 polls only takes the stick.
        EXPECT_EQ(count_calls("Acquire joystick 0"), 1);
        if (c.expected == 0) {
            ASSERT_EQ(plat_headless_boxes().size(), 1u);
            const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
            EXPECT_EQ(box.text,
                      "Warning!  Your joystick appears to be uncalibrated!\nYou should either calibrate it or disable "
                      "it.\n\nUntil your joystick is successfully calibrated, you will not be able to use the joystick "
                      "with this program.");
            EXPECT_EQ(box.caption, std::optional<std::string>("Warning!"));
            // The system-modal bit is masked out, so the test accepts the box with or without it.
            EXPECT_EQ(box.flags & ~MB_SYSTEMMODAL, 0u);
            // A full deflection after the rejection must have no effect: the poll returns 0 and
            // the block stays clear.
            plat_headless_input_axis(0, 0, 32767);
            EXPECT_EQ(kq_input_poll(), 0);
            EXPECT_EQ(kq_input_joystick_block()[KQ_INPUT_RIGHT], 0);
        } else {
            EXPECT_TRUE(plat_headless_boxes().empty());
            EXPECT_EQ(kq_input_poll(), 1);
        }
    }
    kq_input_deinit();
    plat_headless_input_reset();
    plat_headless_reset();
    // Without a stick there is nothing to reject, so the check returns 1 and shows no box.
    ASSERT_EQ(kq_input_init(&input_setup), 1);
    EXPECT_EQ(kq_input_joystick_check(), 1);  // no stick
    EXPECT_TRUE(plat_headless_boxes().empty());
}

// ---- activation and the window hook ----

const std::vector<std::string> kGiveBack = {"Unacquire mouse", "relative off", "cursor show", "Unacquire keyboard"};
// The exact order matters to the comparisons below: the mouse comes first together with its
// relative mode and the cursor, then the keyboard. Sticks are absent from both lists because no
// stick is attached in the tests that use them.
const std::vector<std::string> kTake = {"Acquire mouse", "relative on", "cursor hide", "Acquire keyboard"};

TEST_F(InputWindow, TheHookGivesTheDevicesBackAndTakesThemAgain) {
    struct Case {
        const char* what;
        uint32_t message;
        WPARAM wparam;
        bool active_before;
        std::vector<std::string> calls;
        int inactive_after;  // -1: unchanged
    };
    // For WM_ACTIVATE only the low word decides; the high word merely says that the window is
    // minimised, so 0x00010002 still activates. For WM_SYSCOMMAND the low four bits are reserved
    // by the system and have to be masked off, which the SC_MINIMIZE | 2 case covers.
    const Case cases[] = {
        {"deactivated", WM_ACTIVATE, 0x0000, true, kGiveBack, 1},
        {"deactivated while minimised", WM_ACTIVATE, 0x00010000, true, kGiveBack, 1},
        {"activated", WM_ACTIVATE, 0x0001, false, kTake, 0},
        {"activated by a click", WM_ACTIVATE, 0x0002, false, kTake, 0},
        {"activated while minimised", WM_ACTIVATE, 0x00010002, false, kTake, 0},
        {"focus lost", WM_KILLFOCUS, 0, true, kGiveBack, 1},
        {"a menu opens", WM_ENTERMENULOOP, 0, true, kGiveBack, 1},
        {"a move starts", WM_ENTERSIZEMOVE, 0, true, kGiveBack, 1},
        {"minimise", WM_SYSCOMMAND, SC_MINIMIZE, true, kGiveBack, 1},
        {"minimise with hit-test bits", WM_SYSCOMMAND, SC_MINIMIZE | 2, true, kGiveBack, 1},
        {"restore", WM_SYSCOMMAND, SC_RESTORE, false, kTake, 0},
        {"maximise", WM_SYSCOMMAND, SC_MAXIMIZE, true, {}, -1},
        {"the private message", KQ_INPUT_MSG_ACQUIRE, 0, false, kTake, 0},
        {"cursor while active", WM_SETCURSOR, 0, true, {}, -1},
        {"paint", WM_PAINT, 0, true, {}, -1},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kq_input_activate(c.active_before ? 1 : 0);
        // One mark in each of the three state tables. They are set after kq_input_activate because
        // that call clears the state itself, and before the record is reset so that only the
        // hook's own calls are compared.
        kq_input_key_set(0x39, 0x80);
        kq_input_mouse_block()[0] = 5;
        kq_input_joystick_block()[6] = 0x80;
        plat_headless_reset();
        // The hook returns 1 for each of these messages, whether it acted on it or not.
        EXPECT_EQ(kq_input_window_proc(setup.window, c.message, c.wparam, 0), 1);
        EXPECT_EQ(device_calls(), c.calls);
        const bool changed = c.inactive_after >= 0;
        // Every change clears the state.
        EXPECT_EQ(kq_input_key_get(0x39), changed ? 0 : 0x80);
        EXPECT_EQ(kq_input_mouse_block()[0], changed ? 0 : 5);
        EXPECT_EQ(kq_input_joystick_block()[6], changed ? 0 : 0x80);
        if (changed) {
            EXPECT_EQ(plat_headless_cursor_shown(), c.inactive_after);
        }
    }
    // The cursor follows the state, hidden while the game has the devices.
    kq_input_activate(0);
    // The cursor is first put into the wrong state, so the check passes only if WM_SETCURSOR
    // itself corrects it. The second half does the same the other way round.
    plat_set_cursor(0);
    kq_input_window_proc(setup.window, WM_SETCURSOR, 0, 0);
    EXPECT_EQ(plat_headless_cursor_shown(), 1);
    kq_input_activate(1);
    plat_set_cursor(plat_load_cursor(nullptr, reinterpret_cast<const char*>(uintptr_t{IDC_ARROW})));
    kq_input_window_proc(setup.window, WM_SETCURSOR, 0, 0);
    EXPECT_EQ(plat_headless_cursor_shown(), 0);
}

TEST_F(InputWindow, FocusAndClicksPostTheMessageThatTakesTheDevicesLater) {
    start();
    for (uint32_t message : {WM_SETFOCUS, WM_LBUTTONDOWN}) {
        SCOPED_TRACE(message);
        kq_input_activate(0);
        plat_headless_reset();
        // The queue must be empty here, because the unfiltered peek below takes whatever message
        // comes first.
        take_queue(false);
        kq_input_window_proc(setup.window, message, 0, 0);
        // Nothing is acquired inside the message itself; the devices are taken only when the
        // posted message is dispatched.
        EXPECT_TRUE(device_calls().empty());
        PLAT_MSG msg;
        ASSERT_TRUE(plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD));
        EXPECT_EQ(msg.message, KQ_INPUT_MSG_ACQUIRE);
        EXPECT_EQ(msg.wparam, 0u);
        EXPECT_EQ(msg.lparam, 0);
        // Exactly one message is posted for each focus change or click.
        EXPECT_FALSE(plat_peek_message(&msg, nullptr, KQ_INPUT_MSG_ACQUIRE, KQ_INPUT_MSG_ACQUIRE, PM_NOREMOVE));
        // Dispatching leads through the fixture's chain back into the hook, which now takes the
        // devices.
        plat_dispatch_message(&msg);
        EXPECT_EQ(device_calls(), kTake);
    }
}

TEST_F(InputWindow, AFocusLossReleasesHeldKeysAtOnce) {
    plat_headless_input_attach({{}});
    start();
    plat_input_key(0xCD, 1);
    plat_input_mouse_motion(40, 0);
    plat_headless_input_axis(0, 0, 32767);
    // Two polls are needed: the first takes the stick and the second reads its deflection.
    kq_input_poll();
    kq_input_poll();
    ASSERT_EQ(kq_input_key_get(0xCD), 0x80);
    ASSERT_EQ(kq_input_joystick_block()[KQ_INPUT_RIGHT], 32);
    ASSERT_EQ(plat_headless_input_relative(), 1);
    // There is no poll between the focus loss and the checks, so the state must be cleared by the
    // message itself. Otherwise a key held at that moment would stay down for as long as the
    // window is in the background.
    send_focus(false);
    EXPECT_EQ(kq_input_key_get(0xCD), 0);
    EXPECT_EQ(directions(kq_input_mouse_block()), (Block{0, 0, 0, 0}));
    EXPECT_EQ(directions(kq_input_joystick_block()), (Block{0, 0, 0, 0}));
    EXPECT_EQ(plat_headless_cursor_shown(), 1);
    EXPECT_EQ(plat_headless_input_relative(), 0);
    EXPECT_EQ(active.load(), 0);
    // Polls in between read nothing and take nothing back.
    kq_input_poll();
    EXPECT_EQ(kq_input_key_get(0xCD), 0);
    // Right still held and reported again at the return: 0 after the
    // activation, down after the next poll.
    plat_headless_reset();
    send_focus(true);
    plat_input_key(0xCD, 1);
    EXPECT_EQ(kq_input_key_get(0xCD), 0);
    // Returning focus only queues the request for the devices. Running the queue takes them and
    // clears the state, and the poll after it picks up the key that is still held.
    take_queue(true);
    kq_input_poll();
    EXPECT_EQ(kq_input_key_get(0xCD), 0x80);
    EXPECT_EQ(plat_headless_input_relative(), 1);
}

TEST_F(InputWindow, TheExclusiveMouseSendsNoClicksUntilAMenuFreesIt) {
    start();
    take_queue(true);
    // Messages from opening the window are dropped, so the counts below cover only the clicks.
    handled.clear();
    auto click = [&] {
        PLAT_DEVICE_EVENT press = device_button(50, 100, true);
        press.window = setup.window;
        plat_device_event(&press);
        PLAT_DEVICE_EVENT release = device_button(50, 100, false);
        release.window = setup.window;
        plat_device_event(&release);
    };
    click();
    take_queue(true);
    // While the module holds the mouse exclusively, presses reach the game through polling and not
    // as window messages.
    EXPECT_EQ(count_handled(WM_LBUTTONDOWN), 0);
    plat_send_message(setup.window, WM_ENTERMENULOOP, 0, 0);
    EXPECT_EQ(active.load(), 0);
    EXPECT_EQ(plat_headless_input_relative(), 0);
    plat_headless_reset();
    click();
    take_queue(true);
    // With the devices given back, the same click arrives as WM_LBUTTONDOWN. The hook answers with
    // one posted request, and handling that takes the devices again.
    EXPECT_EQ(count_handled(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(active.load(), 1);
    EXPECT_EQ(count_handled(KQ_INPUT_MSG_ACQUIRE), 1);
    EXPECT_EQ(device_calls(), kTake);
}

// ---- init, deinit and failures ----

TEST_F(InputWindow, EachFailingInitStepIsReportedAndLeavesWhatWasMade) {
    // Init works in the order input object, sticks, mouse, keyboard, and stops at the first
    // failure of the object, mouse or keyboard. It returns 0 but keeps what was already made, so
    // kq_input_deinit is still needed after a failed init.
    struct Case {
        const char* what;
        PLAT_INPUT_STEP step;
        int target;
        int code;  // -1: nothing fails
        bool mouse, keyboard;  // in place afterwards
        bool keys_read;        // the keyboard can be read (it has its data format)
    };
    const Case cases[] = {
        {"the input object", PLAT_INPUT_STEP_CREATE, PLAT_INPUT_TARGET_OBJECT, 0, false, false, false},
        {"mouse device", PLAT_INPUT_STEP_CREATE_DEVICE, PLAT_INPUT_TARGET_MOUSE, 3, false, false, false},
        {"mouse format", PLAT_INPUT_STEP_SET_DATA_FORMAT, PLAT_INPUT_TARGET_MOUSE, 16, true, false, false},
        {"mouse level", PLAT_INPUT_STEP_SET_COOPERATIVE_LEVEL, PLAT_INPUT_TARGET_MOUSE, 17, true, false, false},
        {"keyboard device", PLAT_INPUT_STEP_CREATE_DEVICE, PLAT_INPUT_TARGET_KEYBOARD, 1, true, false, false},
        {"keyboard format", PLAT_INPUT_STEP_SET_DATA_FORMAT, PLAT_INPUT_TARGET_KEYBOARD, 18, true, true, false},
        {"keyboard level", PLAT_INPUT_STEP_SET_COOPERATIVE_LEVEL, PLAT_INPUT_TARGET_KEYBOARD, 19, true, true, true},
        {"nothing", PLAT_INPUT_STEP_CREATE, PLAT_INPUT_TARGET_OBJECT, -1, true, true, true},
    };
    open_shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat_headless_input_reset();
        plat_headless_reset();
        plat_headless_input_attach({{}});
        if (c.code >= 0) plat_input_script_status(c.step, c.target, DIERR_INVALIDPARAM);
        // 0 is a real code here, for the input object, so -1 stands for no error raised.
        kq_error_code = -1;
        EXPECT_EQ(kq_input_init(&input_setup), c.code < 0 ? 1 : 0);
        if (c.code >= 0) {
            EXPECT_EQ(kq_error_code, c.code);
            ASSERT_NE(kq_error_module(kq_error_current_module), nullptr);
            EXPECT_STREQ(kq_error_module(kq_error_current_module)->name, "Input");
        }
        EXPECT_TRUE(plat_headless_boxes().empty());  // show flag 0
        // The stick and the mouse are attempted in each case where the input object exists, even
        // when the mouse or keyboard fails afterwards.
        const bool object = c.code != 0;
        EXPECT_EQ(count_calls("CreateDevice joystick 0"), object ? 1 : 0);
        EXPECT_EQ(count_calls("CreateDevice mouse"), object ? 1 : 0);
        // Polling skips what is missing or unusable.
        plat_headless_reset();
        kq_input_activate(1);
        plat_input_key(0x39, 1);
        kq_input_poll();
        // The result reflects the stick alone, so it is 1 even when the mouse or keyboard is
        // missing.
        EXPECT_EQ(kq_input_poll(), object ? 1 : 0);
        // A keyboard without its data format exists but delivers no keys. One that failed only at
        // the cooperative level can still be read.
        EXPECT_EQ(kq_input_key_get(0x39), c.keys_read ? 0x80 : 0);
        EXPECT_EQ(count_calls("Acquire mouse"), c.mouse ? 1 : 0);
        plat_headless_reset();
        kq_input_deinit();
        // Deinit after a partial init releases each existing device exactly once and makes no call
        // for one that was never made.
        EXPECT_EQ(count_calls("Release mouse"), c.mouse ? 1 : 0);
        EXPECT_EQ(count_calls("Release keyboard"), c.keyboard ? 1 : 0);
        EXPECT_EQ(count_calls("Release joystick 0"), object ? 1 : 0);
    }
}

TEST_F(InputWindow, AShownFailureAlertsWithTheModuleAndItsMessage) {
    open_shown();
    // The show flag decides whether a failure opens a box. The same failure with the flag at 0
    // only sets the error code, as the test above checks.
    input_setup.show = 1;
    plat_input_script_status(PLAT_INPUT_STEP_CREATE, PLAT_INPUT_TARGET_OBJECT, DIERR_INVALIDPARAM);
    EXPECT_EQ(kq_input_init(&input_setup), 0);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
    EXPECT_EQ(box.text, "In module Input \n\n Couldn't create DirectInput!\n\n");
    EXPECT_EQ(box.caption, std::optional<std::string>("Alert"));
    EXPECT_EQ(box.flags & ~MB_SYSTEMMODAL, 0x30u);
}

TEST_F(InputWindow, LostDevicesAreTakenBackOnceAPoll) {
    struct Case {
        const char* what;
        PLAT_INPUT_STEP step;
        int target;
        PLAT_DI_RESULT status;
        int times;
        std::string acquired;  // the device whose Acquire is counted
        int acquires;
        int result;
    };
    const int kStick = PLAT_INPUT_TARGET_JOYSTICK_0;
    // A lost mouse or keyboard is acquired and read again within the same poll, but only once, so
    // a permanent loss costs one Acquire per poll. A mouse that is merely not acquired gets none.
    // The stick is acquired after either status from its poll step, but not read again, so that
    // poll returns 0.
    const Case cases[] = {
        {"mouse lost then read", PLAT_INPUT_STEP_GET_STATE, PLAT_INPUT_TARGET_MOUSE, DIERR_INPUTLOST, 1, "mouse", 1, 1},
        {"mouse lost for good", PLAT_INPUT_STEP_GET_STATE, PLAT_INPUT_TARGET_MOUSE, DIERR_INPUTLOST,
         PLAT_INPUT_FOR_GOOD, "mouse", 1, 1},
        {"mouse not acquired", PLAT_INPUT_STEP_GET_STATE, PLAT_INPUT_TARGET_MOUSE, DIERR_NOTACQUIRED, 1, "mouse", 0, 1},
        {"keyboard lost for good", PLAT_INPUT_STEP_GET_STATE, PLAT_INPUT_TARGET_KEYBOARD, DIERR_INPUTLOST,
         PLAT_INPUT_FOR_GOOD, "keyboard", 1, 1},
        {"stick poll not acquired", PLAT_INPUT_STEP_POLL, kStick, DIERR_NOTACQUIRED, 1, "joystick 0", 1, 0},
        {"stick poll lost", PLAT_INPUT_STEP_POLL, kStick, DIERR_INPUTLOST, 1, "joystick 0", 1, 0},
        {"stick poll fails otherwise", PLAT_INPUT_STEP_POLL, kStick, DIERR_INVALIDPARAM, 1, "joystick 0", 0, 0},
        {"stick read lost", PLAT_INPUT_STEP_GET_STATE, kStick, DIERR_INPUTLOST, 1, "joystick 0", 1, 0},
    };
    plat_headless_input_attach({{}});
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Input held from the previous case is dropped, and the activation then clears the state,
        // so the values checked below come from this case alone.
        plat_input_reset();
        kq_input_activate(1);
        kq_input_poll();  // takes the stick
        plat_input_mouse_motion(20, 0);
        plat_input_key(0x1E, 1);
        plat_headless_input_axis(0, 0, 32767);
        plat_input_script_status(c.step, c.target, c.status, c.times);
        // Cleared after the preparing poll, whose own Acquire of the stick would otherwise be
        // counted.
        plat_headless_reset();
        EXPECT_EQ(kq_input_poll(), c.result);
        EXPECT_EQ(count_calls("Acquire " + c.acquired), c.acquires);
        // Only a single loss is followed by a successful second read, which still finds the motion
        // of 20. A permanent loss or a mouse that was not acquired leaves 0.
        const bool mouse_read = c.target != PLAT_INPUT_TARGET_MOUSE || (c.times == 1 && c.status == DIERR_INPUTLOST);
        EXPECT_EQ(kq_input_mouse_block()[KQ_INPUT_RIGHT], mouse_read ? 20 : 0);
        // A keyboard that stays lost keeps the state it had (cleared by the activation).
        EXPECT_EQ(kq_input_key_get(0x1E), c.target == PLAT_INPUT_TARGET_KEYBOARD ? 0 : 0x80);
    }
    // While inactive, a loss gets no Acquire.
    kq_input_activate(0);
    plat_input_script_status(PLAT_INPUT_STEP_GET_STATE, PLAT_INPUT_TARGET_MOUSE, DIERR_INPUTLOST);
    plat_input_script_status(PLAT_INPUT_STEP_POLL, kStick, DIERR_INPUTLOST);
    plat_headless_reset();
    kq_input_poll();
    EXPECT_TRUE(device_calls().empty());
    // A stick read lost whose Acquire fails raises code 14.
    kq_input_activate(1);
    // Takes the stick before the failures are scripted. Without this the poll under test would
    // only acquire it and never reach the read.
    kq_input_poll();
    plat_input_script_status(PLAT_INPUT_STEP_GET_STATE, kStick, DIERR_INPUTLOST);
    plat_input_script_status(PLAT_INPUT_STEP_ACQUIRE, kStick, DIERR_OTHERAPPHASPRIO);
    kq_error_code = -1;
    EXPECT_EQ(kq_input_poll(), 0);
    EXPECT_EQ(kq_error_code, 14);
}

TEST_F(InputWindow, NothingTouchesADeviceWhileTheModuleIsNotRunning) {
    open_shown();
    plat_headless_input_attach({{}});
    // Runs the module's entry points with an open window and an attached stick but no running
    // module. The message box is the only thing that may be recorded: it must appear without a
    // give-back before it or a take after it.
    auto everything = [&] {
        kq_input_activate(0);
        kq_input_activate(1);
        for (uint32_t message : {WM_ACTIVATE, WM_KILLFOCUS, WM_SETCURSOR, KQ_INPUT_MSG_ACQUIRE})
            kq_input_window_proc(setup.window, message, 0, 0);
        kq_input_reacquire();
        EXPECT_EQ(kq_input_poll(), 0);
        kq_error_code = -1;
        EXPECT_EQ(kq_input_joystick_acquire(), 0);
        EXPECT_EQ(kq_error_code, 15);
        kq_dsp_message_box("a box", nullptr, 0);
    };
    plat_headless_reset();
    everything();  // before init
    std::vector<std::string> calls = device_calls();
    EXPECT_EQ(calls, std::vector<std::string>{"box"});
    ASSERT_EQ(kq_input_init(&input_setup), 1);
    kq_input_deinit();
    plat_headless_reset();
    // The same result is required after deinit, so nothing kept from the run may still lead to a
    // device.
    everything();  // after deinit
    calls = device_calls();
    EXPECT_EQ(calls, std::vector<std::string>{"box"});
}

// ---- small functions ----

TEST_F(InputWindow, SmallFunctions) {
    plat_headless_input_attach({{}});
    start();
    kq_input_poll();
    EXPECT_EQ(kq_input_any_pressed(), 0);
    // 8 is below the motion threshold, so it does not count as a press; the first entry in the
    // list below uses 9.
    plat_input_mouse_motion(0, 8);
    kq_input_poll();
    EXPECT_EQ(kq_input_any_pressed(), 0);
    // One entry for each source that has to count: mouse motion, a key, a mouse button and a stick
    // button.
    const std::vector<void (*)()> presses = {
        [] { plat_input_mouse_motion(0, -9); },
        [] { plat_input_key(0x39, 1); },
        [] { plat_input_mouse_button(2, 1); },
        [] { plat_headless_input_button(0, 1, 1); },
    };
    for (size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(i);
        // Whatever the previous round pressed is released first. Without that the check for 0
        // before the press would fail.
        plat_input_reset();
        plat_headless_input_button(0, 1, 0);
        kq_input_activate(1);
        kq_input_poll();
        kq_input_poll();
        ASSERT_EQ(kq_input_any_pressed(), 0);
        presses[i]();
        kq_input_poll();
        EXPECT_NE(kq_input_any_pressed(), 0);
    }

    plat_input_key(0x38, 1);
    kq_input_poll();
    // Setting a key changes only the module's table. The next poll reads the device again, and the
    // key still held there comes back as 0x80.
    kq_input_key_set(0x38, 0);
    EXPECT_EQ(kq_input_key_get(0x38), 0);
    kq_input_poll();
    EXPECT_EQ(kq_input_key_get(0x38), 0x80);
    // The key table covers codes 0 to 255. Outside that range setting does nothing and reading
    // gives 0.
    for (int32_t code : {256, -1, 1000}) {
        kq_input_key_set(code, 0x80);
        EXPECT_EQ(kq_input_key_get(code), 0);
    }

    struct Ascii {
        int32_t code;
        int plain, shifted;
    };
    const Ascii chars[] = {{0x1E, 'a', 'A'}, {0x02, '1', '!'}, {0x28, '\'', '"'}, {0x37, '*', '*'},
                           {0x39, ' ', ' '}, {0x01, 1, 1},     {0x0E, 8, 8},      {0x0F, 9, 9},
                           {0x1C, 19, 19},   {0x2B, '\\', '|'}, {0x3B, 0, 0},     {0, 0, 0},
                           {256, 0, 0},      {-1, 0, 0}};
    // Only the lowest bit of the second argument selects the shifted character: 2 gives the plain
    // one and 3 the shifted one. Codes without a character and codes outside the table give 0.
    for (const Ascii& a : chars) {
        SCOPED_TRACE(a.code);
        EXPECT_EQ(kq_input_key_to_ascii(a.code, 0), a.plain);
        EXPECT_EQ(kq_input_key_to_ascii(a.code, 1), a.shifted);
        EXPECT_EQ(kq_input_key_to_ascii(a.code, 2), a.plain);
        EXPECT_EQ(kq_input_key_to_ascii(a.code, 3), a.shifted);
    }

    // Reacquire follows the inactive flag and keeps the state.
    kq_input_activate(0);
    // Set after the activation, which would have cleared it. Its survival shows that reacquiring
    // leaves the state alone.
    kq_input_key_set(0x10, 0x80);
    plat_headless_reset();
    kq_input_reacquire();
    EXPECT_EQ(device_calls(), (std::vector<std::string>{"Unacquire mouse", "Unacquire keyboard"}));
    EXPECT_EQ(kq_input_key_get(0x10), 0x80);
    kq_input_activate(1);
    kq_input_key_set(0x10, 0x80);
    // The mouse's Acquire is made to fail, and the keyboard must be acquired all the same.
    plat_input_script_status(PLAT_INPUT_STEP_ACQUIRE, PLAT_INPUT_TARGET_MOUSE, DIERR_OTHERAPPHASPRIO);
    // The stick is let go as well, yet the expected calls name only mouse and keyboard:
    // reacquiring leaves the stick to kq_input_joystick_acquire.
    plat_di_unacquire(kq_input_joystick_device());
    plat_headless_reset();
    kq_input_reacquire();
    EXPECT_EQ(device_calls(), (std::vector<std::string>{"Acquire mouse", "Acquire keyboard"}));
    EXPECT_EQ(kq_input_key_get(0x10), 0x80);
    EXPECT_EQ(kq_input_joystick_acquire(), 1);
}

}  // namespace

namespace {

// ---- where the display calls in ----

TEST_F(InputWindow, AMessageBoxGivesTheDevicesBackWhileItIsUp) {
    start();
    plat_input_key(0xCD, 1);
    kq_input_poll();
    ASSERT_EQ(kq_input_key_get(0xCD), 0x80);
    // Stays at -1 if the handler never runs, which the comparison with 0 would then report.
    int relative_during_box = -1;
    plat_headless_reset();
    plat_headless_set_box_handler([&](const PLAT_BOX_RECORD&) {
        relative_during_box = plat_headless_input_relative();
        return IDOK;
    });
    kq_dsp_message_box("mid-game", nullptr, 0);
    // The whole sequence is compared, so the devices must be free before the box opens and may be
    // taken again only after it closes.
    std::vector<std::string> expected = kGiveBack;
    expected.push_back("box");
    expected.insert(expected.end(), kTake.begin(), kTake.end());
    EXPECT_EQ(device_calls(), expected);
    EXPECT_EQ(relative_during_box, 0);
    // The held key reads released until the next poll sees it.
    EXPECT_EQ(kq_input_key_get(0xCD), 0);
    kq_input_poll();
    EXPECT_EQ(kq_input_key_get(0xCD), 0x80);
}

// Joins the input module to the full display fixture. It repeats the set-up and clean-up of
// InputWindow but does not install that fixture's message chain.
class InputVideo : public VideoDisplay {
protected:
    InputVideo() {
        kq_error_init(&error_setup);
        plat_headless_input_reset();
    }
    ~InputVideo() override {
        // Runs before the base class tears down the display, and before the backend is reset, so
        // the devices are released while both still exist.
        kq_input_deinit();
        plat_headless_input_reset();
    }
    // Initialised before the constructor body runs, so the address handed to kq_error_init there
    // already points to a filled struct.
    KQ_ERROR_SETUP error_setup = {0};
    KQ_INPUT_SETUP input_setup = {0, 0};
};

TEST_F(InputVideo, TheDisplayStartTakesTheDevicesAfterItsModeSet) {
    ASSERT_EQ(init(), 1);
    // The module must be running before the display starts, because kq_dsp_start is the call
    // expected to take the devices.
    ASSERT_EQ(kq_input_init(&input_setup), 1);
    plat_headless_reset();
    ASSERT_EQ(kq_dsp_start(&display), 1);
    EXPECT_EQ(active.load(), 0);  // the window is not shown yet; the devices are taken all the same
    const std::vector<std::string> lines = plat_headless_input_lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"Acquire mouse", "relative on", "Acquire keyboard"}));
    EXPECT_EQ(plat_input_mouse_captured(), 1);
}

}  // namespace
