/*
 * Exercises the DirectInput-shaped input layer on the headless backend, without real devices.
 * Events go in by two routes: direct calls that feed key, mouse and joystick values, and window
 * events that carry focus changes and clicks. The tests then acquire a device, poll or read it,
 * and compare result codes, state and the backend's log. Order matters: joysticks are attached
 * before the input object is made, and a device gets its data format and level before it is
 * acquired. The last two tests stand apart and check the mapping from SDL scancodes to key bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/backend/sdl/sdl_keys.h"
#include "platform/input/input.h"
#include "platform/input/input_devices.h"
#include "support/win_windows.h"

namespace {

// Holds one test's window, input object and devices. Tests call open_window() first, then
// create(), then one of the device helpers, because a device needs the object to be made from and
// the window for its cooperative level.
class InputLayerTest : public ::testing::Test {
protected:
    InputLayerTest() {
        plat_headless_reset();
        plat_headless_input_reset();
    }
    // Devices go before the object they came from. Each is released until its count reaches zero,
    // since a device that was queried for its polled interface carries a second reference.
    ~InputLayerTest() override {
        for (PLAT_DI_DEVICE* d : devices)
            while (plat_di_device_release(d) > 0) {
            }
        if (di) plat_di_release(di);
        plat_headless_input_reset();
    }

    // With shown false the window stays hidden and does not get the focus, which one acquisition
    // case depends on.
    void open_window(bool shown = true) {
        window = windows.create();
        if (shown) plat_show_window(window, SW_SHOW);
        windows.pump();
    }

    void create() { ASSERT_EQ(plat_di_create(nullptr, PLAT_DI_VERSION, &di), DI_OK); }

    // Makes a device and gives it the format and level it needs before Acquire. It is put on the
    // list before the later checks, so the destructor releases it even if one of them fails.
    PLAT_DI_DEVICE* device(PLAT_DI_GUID guid, PLAT_DI_FORMAT format, uint32_t level) {
        PLAT_DI_DEVICE* d = nullptr;
        EXPECT_EQ(plat_di_create_device(di, guid, &d), DI_OK);
        if (!d) return nullptr;
        devices.push_back(d);
        EXPECT_EQ(plat_di_set_data_format(d, format), DI_OK);
        EXPECT_EQ(plat_di_set_cooperative_level(d, window, level), DI_OK);
        return d;
    }
    PLAT_DI_DEVICE* keyboard(uint32_t level = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) {
        return device(PLAT_GUID_SYS_KEYBOARD, PLAT_DI_FORMAT_KEYBOARD, level);
    }
    PLAT_DI_DEVICE* mouse(uint32_t level = DISCL_EXCLUSIVE | DISCL_FOREGROUND) {
        return device(PLAT_GUID_SYS_MOUSE, PLAT_DI_FORMAT_MOUSE, level);
    }
    // A joystick with its polled interface, as the input module sets it up.
    PLAT_DI_DEVICE* joystick(int index, int32_t range = 32, uint32_t deadzone = 5000) {
        PLAT_DI_DEVICE* d = device({PLAT_DI_JOYSTICK, index}, PLAT_DI_FORMAT_JOYSTICK,
                                   DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        if (!d) return nullptr;
        EXPECT_EQ(plat_di_set_range(d, 0, DIPH_DEVICE, -range, range), DI_OK);
        EXPECT_EQ(plat_di_set_dword(d, DIPROP_DEADZONE, 0, DIPH_DEVICE, deadzone), DI_OK);
        PLAT_DI_DEVICE* polled = nullptr;
        EXPECT_EQ(plat_di_query_polled(d, &polled), DI_OK);
        // The query answers with the same device, not a new object, but adds a reference that has
        // to be released as well.
        EXPECT_EQ(polled, d);
        return d;
    }

    // Hands the result back unchecked, because many tests expect a refusal. The buffer must hold
    // PLAT_DI_KEYBOARD_STATE_SIZE bytes.
    static PLAT_DI_RESULT read_keys(PLAT_DI_DEVICE* d, uint8_t* keys) {
        return plat_di_get_device_state(d, PLAT_DI_KEYBOARD_STATE_SIZE, keys);
    }

    // Sends a focus change to the test's window as a device event and pumps, so the change has
    // been dealt with when this returns.
    void focus(bool focused) {
        PLAT_DEVICE_EVENT e = device_focus(focused);
        e.window = window;
        plat_device_event(&e);
        windows.pump();
    }

    // The destructor's body runs before members are destroyed, so the devices are gone before this
    // helper is.
    TestWindows windows{false};
    PLAT_HWND window = nullptr;
    PLAT_DI* di = nullptr;
    std::vector<PLAT_DI_DEVICE*> devices;
};

// ---- acquisition, loss and the foreground rule ----

enum Op { kAcquire, kUnacquire, kRead, kPoll, kFocusOut, kFocusIn };
// One call and the result it must give. The two focus steps have no result to compare, so their
// DI_OK is a filler.
struct Step {
    Op op;
    PLAT_DI_RESULT expected;
};

TEST_F(InputLayerTest, AcquisitionFollowsTheFocusOfTheDevicesWindow) {
    struct Case {
        const char* what;
        bool shown;        // the window was shown (and so had the focus)
        uint32_t level;
        std::vector<Step> steps;
    };
    const uint32_t fg = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
    const uint32_t bg = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    // The foreground rows spell out one small state machine. After a focus loss the first read or
    // poll answers DIERR_INPUTLOST and the next DIERR_NOTACQUIRED, so the loss is told once.
    // Acquire is refused with DIERR_OTHERAPPHASPRIO until the focus is back. Unacquire after a
    // loss answers DI_NOEFFECT, because the device is no longer held, and it also drops the
    // pending message. The background row ignores the focus altogether.
    const Case cases[] = {
        {"unacquired reads nothing", true, fg, {{kRead, DIERR_NOTACQUIRED}, {kPoll, DIERR_NOTACQUIRED}}},
        {"acquired reads, twice no effect", true, fg,
         {{kAcquire, DI_OK}, {kRead, DI_OK}, {kAcquire, DI_NOEFFECT}, {kUnacquire, DI_OK}, {kUnacquire, DI_NOEFFECT},
          {kRead, DIERR_NOTACQUIRED}}},
        {"a loss is told once, then the device is not acquired", true, fg,
         {{kAcquire, DI_OK}, {kFocusOut, DI_OK}, {kRead, DIERR_INPUTLOST}, {kRead, DIERR_NOTACQUIRED},
          {kAcquire, DIERR_OTHERAPPHASPRIO}, {kFocusIn, DI_OK}, {kAcquire, DI_OK}, {kRead, DI_OK}}},
        {"a Poll tells the loss as a read does", true, fg,
         {{kAcquire, DI_OK}, {kFocusOut, DI_OK}, {kPoll, DIERR_INPUTLOST}, {kPoll, DIERR_NOTACQUIRED}}},
        {"an unacquired device loses nothing", true, fg,
         {{kFocusOut, DI_OK}, {kRead, DIERR_NOTACQUIRED}, {kAcquire, DIERR_OTHERAPPHASPRIO}}},
        {"unacquiring a lost device forgets the loss", true, fg,
         {{kAcquire, DI_OK}, {kFocusOut, DI_OK}, {kUnacquire, DI_NOEFFECT}, {kRead, DIERR_NOTACQUIRED}}},
        {"a hidden window counts as foreground until the first loss", false, fg,
         {{kAcquire, DI_OK}, {kRead, DI_OK}}},
        {"a background device keeps running", true, bg,
         {{kAcquire, DI_OK}, {kFocusOut, DI_OK}, {kRead, DI_OK}, {kUnacquire, DI_OK}, {kAcquire, DI_OK}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases end without the focus, so each one starts from reset input state and a new
        // window.
        plat_headless_input_reset();
        open_window(c.shown);
        create();
        PLAT_DI_DEVICE* keys = keyboard(c.level);
        PLAT_DI_DEVICE* polled = nullptr;
        // Poll needs this query first; a later test shows a joystick answering DIERR_NOINTERFACE
        // without it.
        ASSERT_EQ(plat_di_query_polled(keys, &polled), DI_OK);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            uint8_t state[PLAT_DI_KEYBOARD_STATE_SIZE];
            const Step& s = c.steps[i];
            switch (s.op) {
            case kAcquire: EXPECT_EQ(plat_di_acquire(keys), s.expected); break;
            case kUnacquire: EXPECT_EQ(plat_di_unacquire(keys), s.expected); break;
            case kRead: EXPECT_EQ(read_keys(keys, state), s.expected); break;
            case kPoll: {
                const PLAT_DI_RESULT r = plat_di_poll(keys);
                // A keyboard that runs needs no poll.
                EXPECT_EQ(r, s.expected == DI_OK ? DI_NOEFFECT : s.expected);
                break;
            }
            case kFocusOut: focus(false); break;
            case kFocusIn: focus(true); break;
            }
        }
        // The fixture's destructor runs once, after the last case, so every case cleans up after
        // itself. Emptying the list and clearing di keeps the destructor from releasing the same
        // things again.
        for (PLAT_DI_DEVICE* d : devices)
            while (plat_di_device_release(d) > 0) {
            }
        devices.clear();
        plat_di_release(di);
        di = nullptr;
        plat_destroy_window(window);
    }
}

// ---- device state from events ----

TEST_F(InputLayerTest, KeysAndButtonsFollowEveryEventMotionOnlyWhileAcquired) {
    open_window();
    create();
    PLAT_DI_DEVICE* keys = keyboard();
    PLAT_DI_DEVICE* pointer = mouse();
    // Pressed before anything was acquired: still down at the first read.
    plat_input_key(0xCD, 1);
    plat_input_mouse_button(1, 1);
    plat_input_mouse_motion(50, 50);
    plat_input_key(0, 1);      // no key
    plat_input_key(256, 1);    // beyond the bytes
    plat_input_mouse_button(4, 1);
    ASSERT_EQ(plat_di_acquire(keys), DI_OK);
    ASSERT_EQ(plat_di_acquire(pointer), DI_OK);
    uint8_t state[PLAT_DI_KEYBOARD_STATE_SIZE];
    ASSERT_EQ(read_keys(keys, state), DI_OK);
    EXPECT_EQ(state[0xCD], 0x80);
    // This byte covers both bad keys above: key 0 itself, and key 256, which would land here if it
    // were cut to eight bits.
    EXPECT_EQ(state[0], 0);
    PLAT_DI_MOUSE_STATE m{};
    ASSERT_EQ(plat_di_get_device_state(pointer, sizeof m, &m), DI_OK);
    // Motion differs from keys and buttons: a held key is a state that outlasts the Acquire, while
    // a movement made earlier is dropped.
    EXPECT_EQ(m.x, 0);  // moved before the mouse was taken
    EXPECT_EQ(m.buttons[1], 0x80);
    // Button 4 would show up here if its number were wrapped round at four.
    EXPECT_EQ(m.buttons[0], 0);

    plat_input_mouse_motion(5, -7);
    plat_input_mouse_motion(4, 2);
    plat_input_mouse_wheel(-PLAT_INPUT_WHEEL_NOTCH);
    ASSERT_EQ(plat_di_get_device_state(pointer, sizeof m, &m), DI_OK);
    // Movements add up between reads: 5 + 4 = 9 and -7 + 2 = -5, each times the motion scale. The
    // wheel has a scale of its own, where one notch back reads -120.
    EXPECT_EQ(m.x, 9 * PLAT_INPUT_MOTION_SCALE);
    EXPECT_EQ(m.y, -5 * PLAT_INPUT_MOTION_SCALE);
    EXPECT_EQ(m.z, -120);
    // Each read starts afresh, and so does each Acquire.
    ASSERT_EQ(plat_di_get_device_state(pointer, sizeof m, &m), DI_OK);
    EXPECT_EQ(m.x, 0);
    // These 30 are gathered while the mouse is acquired but are not read before it is let go, so
    // the next Acquire has to discard them.
    plat_input_mouse_motion(30, 0);
    plat_di_unacquire(pointer);
    ASSERT_EQ(plat_di_acquire(pointer), DI_OK);
    ASSERT_EQ(plat_di_get_device_state(pointer, sizeof m, &m), DI_OK);
    EXPECT_EQ(m.x, 0);
    // Huge motion saturates instead of wrapping.
    for (int i = 0; i < 4; ++i) plat_input_mouse_motion(0x7FFFFFFF, -0x7FFFFFFF);
    ASSERT_EQ(plat_di_get_device_state(pointer, sizeof m, &m), DI_OK);
    // The sign is enough to tell: 4 * 0x7FFFFFFF cut to 32 bits would be -4, and the opposite
    // motion would come out as 4.
    EXPECT_GT(m.x, 0);
    EXPECT_LT(m.y, 0);

    // The focus goes: every key and button is let go; the return does not
    // press them again until the device reports them.
    focus(false);
    focus(true);
    // The focus loss ended the acquisition. No read has reported it yet, and Acquire still answers
    // DI_OK now that the focus is back.
    ASSERT_EQ(plat_di_acquire(keys), DI_OK);
    ASSERT_EQ(read_keys(keys, state), DI_OK);
    EXPECT_EQ(state[0xCD], 0);
    plat_input_key(0xCD, 1);
    ASSERT_EQ(read_keys(keys, state), DI_OK);
    EXPECT_EQ(state[0xCD], 0x80);
    plat_input_key(0xCD, 0);
    ASSERT_EQ(read_keys(keys, state), DI_OK);
    EXPECT_EQ(state[0xCD], 0);
}

TEST_F(InputLayerTest, TheExclusiveMouseIsRelativeAndMakesNoMouseMessages) {
    open_window();
    create();
    PLAT_DI_DEVICE* pointer = mouse();
    // Counts the WM_LBUTTONDOWN messages that one left press in the window leads to: 1 when the
    // press becomes a message, 0 while the exclusive mouse holds the pointer. Older messages are
    // forgotten first so that they are not counted again.
    auto click_messages = [&] {
        windows.forget();
        PLAT_DEVICE_EVENT press = device_button(40, 60, true);
        press.window = window;
        plat_device_event(&press);
        windows.pump();
        int n = 0;
        for (uint32_t id : windows.seen_ids()) n += id == WM_LBUTTONDOWN;
        return n;
    };
    EXPECT_EQ(click_messages(), 1);
    ASSERT_EQ(plat_di_acquire(pointer), DI_OK);
    EXPECT_EQ(plat_headless_input_relative(), 1);
    EXPECT_EQ(plat_input_mouse_captured(), 1);
    EXPECT_EQ(click_messages(), 0);
    plat_di_unacquire(pointer);
    EXPECT_EQ(plat_headless_input_relative(), 0);
    EXPECT_EQ(click_messages(), 1);
    // A focus loss frees the pointer at once.
    ASSERT_EQ(plat_di_acquire(pointer), DI_OK);
    focus(false);
    EXPECT_EQ(plat_headless_input_relative(), 0);
    EXPECT_EQ(plat_input_mouse_captured(), 0);
    // The last "relative off" has no "Unacquire mouse" before it, because the focus loss freed the
    // pointer without a call from the program.
    const std::vector<std::string> expected = {"CreateDevice mouse", "Acquire mouse",   "relative on",
                                               "Unacquire mouse",    "relative off",    "Acquire mouse",
                                               "relative on",        "relative off"};
    EXPECT_EQ(plat_headless_input_lines(), expected);

    // A non-exclusive mouse leaves the pointer alone.
    PLAT_DI_DEVICE* shared = nullptr;
    ASSERT_EQ(plat_di_create_device(di, PLAT_GUID_SYS_MOUSE, &shared), DI_OK);
    devices.push_back(shared);
    plat_di_set_data_format(shared, PLAT_DI_FORMAT_MOUSE);
    // The window is still out of focus here, so a foreground level would have its Acquire refused.
    // The background level lets it through, and the check below is then about exclusiveness alone.
    plat_di_set_cooperative_level(shared, window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(plat_di_acquire(shared), DI_OK);
    EXPECT_EQ(plat_input_mouse_captured(), 0);
}

// ---- joysticks ----

TEST_F(InputLayerTest, AxesAreRescaledToTheRangeAndDeadZone) {
    // Attached before create(), because the input object knows just the joysticks that were
    // present when it was made.
    plat_headless_input_attach({{}});
    open_window();
    create();
    // Both ends, the middle, the edges of a 5000 dead zone at 16384 either way, and points between
    // an edge and an end.
    const int16_t raws[] = {-32768, -24576, -16384, 0, 16384, 20000, 24576, 32767};
    struct Case {
        uint32_t deadzone;
        int32_t values[8];
    };
    // Past the dead zone, the rest of the half axis is stretched over the full range and rounded
    // to the nearest whole number. With 5000 the live part starts at 16384, so 20000 gives (20000
    // - 16384) / 16384 * 32 = 7.06, read as 7. With no dead zone it gives 20000 / 32768 * 32 =
    // 19.53, read as 20.
    const Case cases[] = {
        {5000, {-32, -16, 0, 0, 0, 7, 16, 32}},
        {0, {-32, -24, -16, 0, 16, 20, 24, 32}},
        {10000, {0, 0, 0, 0, 0, 0, 0, 0}},  // all dead: the centre, no division by nothing
    };
    PLAT_DI_DEVICE* stick = joystick(0);
    ASSERT_EQ(plat_di_acquire(stick), DI_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadzone);
        // The dead zone may be changed while the stick is acquired, unlike the data format.
        ASSERT_EQ(plat_di_set_dword(stick, DIPROP_DEADZONE, 0, DIPH_DEVICE, c.deadzone), DI_OK);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(raws[i]);
            plat_headless_input_axis(0, 0, raws[i]);
            // Taking one off keeps the mirrored value in 16 bits: -32768 becomes 32767, where
            // plain negation would give 32768.
            plat_headless_input_axis(0, 1, static_cast<int16_t>(-raws[i] - 1));
            ASSERT_EQ(plat_di_poll(stick), DI_OK);
            PLAT_DI_JOYSTICK_STATE s{};
            ASSERT_EQ(plat_di_get_device_state(stick, sizeof s, &s), DI_OK);
            EXPECT_EQ(s.axis[0], c.values[i]);
            EXPECT_EQ(s.axis[1], -c.values[i]);  // -raw - 1 mirrors the raw value
            // All bits set is how DirectInput reports a centred hat.
            EXPECT_EQ(s.pov[0], 0xFFFFFFFFu);
        }
    }
    // The default range, 0..65535 without a dead zone, centres at the middle.
    PLAT_DI_DEVICE* plain = device({PLAT_DI_JOYSTICK, 0}, PLAT_DI_FORMAT_JOYSTICK, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    PLAT_DI_DEVICE* polled = nullptr;
    ASSERT_EQ(plat_di_query_polled(plain, &polled), DI_OK);
    ASSERT_EQ(plat_di_acquire(plain), DI_OK);
    plat_headless_input_axis(0, 0, -32768);
    plat_headless_input_axis(0, 1, 32767);
    plat_headless_input_button(0, 2, 1);
    ASSERT_EQ(plat_di_poll(plain), DI_OK);
    PLAT_DI_JOYSTICK_STATE s{};
    ASSERT_EQ(plat_di_get_device_state(plain, sizeof s, &s), DI_OK);
    // The ends of the raw axis land on the ends of the default range. The range of 32 and the dead
    // zone of 10000 set on the first device do not show here, so each device keeps its own
    // settings even for the same stick.
    EXPECT_EQ(s.axis[0], 0);
    EXPECT_EQ(s.axis[1], 65535);
    EXPECT_EQ(s.buttons[2], 0x80);
    EXPECT_EQ(s.buttons[1], 0);
    // Gives back the reference the query added; the fixture releases the rest.
    plat_di_device_release(polled);
}

TEST_F(InputLayerTest, CallsThatCannotBeDoneSayWhy) {
    // Two axes, so X and Y exist and Z is the missing one in the table below.
    plat_headless_input_attach({{"Stick", 2, 4}});
    open_window();
    create();
    // Made by hand and not through joystick(), because the checks need a device that has no data
    // format yet and was not queried for its polled interface.
    PLAT_DI_DEVICE* stick = nullptr;
    ASSERT_EQ(plat_di_create_device(di, {PLAT_DI_JOYSTICK, 0}, &stick), DI_OK);
    devices.push_back(stick);
    PLAT_DI_DEVICE* missing = nullptr;
    EXPECT_EQ(plat_di_create_device(di, {PLAT_DI_JOYSTICK, 1}, &missing), DIERR_NOTFOUND);
    // A failed creation leaves the caller's pointer null.
    EXPECT_EQ(missing, nullptr);
    PLAT_DI_JOYSTICK_STATE s{};
    // Without a data format.
    EXPECT_EQ(plat_di_acquire(stick), DIERR_INVALIDPARAM);
    EXPECT_EQ(plat_di_get_device_state(stick, sizeof s, &s), DIERR_INVALIDPARAM);
    EXPECT_EQ(plat_di_set_data_format(stick, PLAT_DI_FORMAT_MOUSE), DIERR_INVALIDPARAM);
    ASSERT_EQ(plat_di_set_data_format(stick, PLAT_DI_FORMAT_JOYSTICK), DI_OK);

    struct Case {
        const char* what;
        PLAT_DI_RESULT got;
        PLAT_DI_RESULT expected;
    };
    // The calls are made while the array is being built, from top to bottom, and the loop
    // afterwards just compares. The stick therefore has its format but no level and no polled
    // interface when the rows run. Axes are four bytes apart, so offset 2 falls between X and Y.
    // In the level rows, 3 sets the exclusive and nonexclusive bits together, while 2 is
    // nonexclusive alone. A dead zone of 10000 is the largest allowed, and 10001 is refused.
    const Case cases[] = {
        {"range of a missing axis", plat_di_set_range(stick, DIJOFS_Z, DIPH_BYOFFSET, -1, 1), DIERR_NOTFOUND},
        {"dead zone of a missing axis", plat_di_set_dword(stick, DIPROP_DEADZONE, DIJOFS_Z, DIPH_BYOFFSET, 5), DIERR_NOTFOUND},
        {"dead zone above the half axis", plat_di_set_dword(stick, DIPROP_DEADZONE, DIJOFS_X, DIPH_BYOFFSET, 10001),
         DIERR_INVALIDPARAM},
        {"dead zone of the whole half axis", plat_di_set_dword(stick, DIPROP_DEADZONE, DIJOFS_Y, DIPH_BYOFFSET, 10000),
         DI_OK},
        {"another dword property", plat_di_set_dword(stick, DIPROP_RANGE, DIJOFS_X, DIPH_BYOFFSET, 1), DIERR_UNSUPPORTED},
        {"an empty range", plat_di_set_range(stick, DIJOFS_X, DIPH_BYOFFSET, 3, 3), DIERR_INVALIDPARAM},
        {"an object between axes", plat_di_set_range(stick, 2, DIPH_BYOFFSET, -1, 1), DIERR_INVALIDPARAM},
        {"the whole device names object 0", plat_di_set_range(stick, 4, DIPH_DEVICE, -1, 1), DIERR_INVALIDPARAM},
        {"a level with both accesses", plat_di_set_cooperative_level(stick, window, 3 | DISCL_FOREGROUND),
         DIERR_INVALIDPARAM},
        {"a foreground level without a window", plat_di_set_cooperative_level(stick, nullptr, 2 | DISCL_FOREGROUND),
         DIERR_INVALIDPARAM},
        {"Poll without the polled interface", plat_di_poll(stick), DIERR_NOINTERFACE},
        {"a state of the wrong size", plat_di_get_device_state(stick, 16, &s), DIERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // The keyboard and mouse have no axes to set.
    PLAT_DI_DEVICE* keys = keyboard();
    EXPECT_EQ(plat_di_set_range(keys, 0, DIPH_DEVICE, -1, 1), DIERR_UNSUPPORTED);
    EXPECT_EQ(plat_di_set_dword(keys, DIPROP_DEADZONE, 0, DIPH_DEVICE, 1), DIERR_UNSUPPORTED);
    // Changing the format of an acquired device is refused.
    ASSERT_EQ(plat_di_acquire(keys), DI_OK);
    // Setting the very format the device already has is refused too.
    EXPECT_EQ(plat_di_set_data_format(keys, PLAT_DI_FORMAT_KEYBOARD), DIERR_ACQUIRED);
}

TEST_F(InputLayerTest, JoysticksAreCountedOnceAndAnUnpluggedOneReadsLost) {
    plat_headless_input_attach({{"First", 2, 4}, {"Second", 3, 8}});
    open_window();
    create();
    // Plugged in after the object was made: not listed.
    plat_headless_input_attach({{"First", 2, 4}, {"Second", 3, 8}, {"Late", 2, 2}});
    std::vector<std::string> names;
    // A lambda without captures can be passed as a plain callback, so the list travels through the
    // context pointer.
    auto collect = [](const PLAT_DI_INSTANCE* instance, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(instance->name);
        return DIENUM_CONTINUE;
    };
    ASSERT_EQ(plat_di_enum_joysticks(di, collect, &names), DI_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second"}));
    names.clear();
    auto first_only = [](const PLAT_DI_INSTANCE* instance, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(instance->name);
        return DIENUM_STOP;
    };
    // Stopping early is no error: the result is still DI_OK, with one name collected.
    ASSERT_EQ(plat_di_enum_joysticks(di, first_only, &names), DI_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"First"}));

    // Index 1 is "Second", counted from zero in the order of attachment.
    PLAT_DI_DEVICE* stick = joystick(1);
    ASSERT_EQ(plat_di_acquire(stick), DI_OK);
    ASSERT_EQ(plat_di_poll(stick), DI_OK);
    plat_headless_input_detach(1);
    PLAT_DI_JOYSTICK_STATE s{};
    // Unplugging is told like a focus loss: once as DIERR_INPUTLOST, and after that the device is
    // simply not acquired.
    EXPECT_EQ(plat_di_get_device_state(stick, sizeof s, &s), DIERR_INPUTLOST);
    EXPECT_EQ(plat_di_poll(stick), DIERR_NOTACQUIRED);
    // Here Acquire differs from the focus case. It answers DIERR_INPUTLOST and not
    // DIERR_OTHERAPPHASPRIO, since the window still has the focus and it is the stick that is
    // gone.
    EXPECT_EQ(plat_di_acquire(stick), DIERR_INPUTLOST);
    EXPECT_EQ(plat_di_poll(stick), DIERR_NOTACQUIRED);
}

TEST_F(InputLayerTest, ScriptedStatusesReplaceAStepOnceOrForGood) {
    plat_headless_input_attach({{}});
    open_window();
    // Without a count the status is used once, so the first creation fails and the create() below
    // succeeds.
    plat_input_script_status(PLAT_INPUT_STEP_CREATE, PLAT_INPUT_TARGET_OBJECT, DIERR_UNSUPPORTED);
    EXPECT_EQ(plat_di_create(nullptr, PLAT_DI_VERSION, &di), DIERR_UNSUPPORTED);
    EXPECT_EQ(di, nullptr);
    create();
    PLAT_DI_DEVICE* keys = keyboard();
    // A count of 2 covers the first two reads. The third works without a new Acquire, so a
    // scripted loss changes the answer but does not take the device away.
    plat_input_script_status(PLAT_INPUT_STEP_GET_STATE, PLAT_INPUT_TARGET_KEYBOARD, DIERR_INPUTLOST, 2);
    // Scripts name a kind of device and not a pointer, so this one can be set before the mouse
    // exists.
    plat_input_script_status(PLAT_INPUT_STEP_ACQUIRE, PLAT_INPUT_TARGET_MOUSE, DIERR_OTHERAPPHASPRIO,
                             PLAT_INPUT_FOR_GOOD);
    // A range that fails on Y only, as the input module's set-up meets it.
    plat_input_script_status(PLAT_INPUT_STEP_SET_RANGE, PLAT_INPUT_TARGET_JOYSTICK_0, DIERR_INVALIDPARAM, 1, DIJOFS_Y);
    ASSERT_EQ(plat_di_acquire(keys), DI_OK);
    uint8_t state[PLAT_DI_KEYBOARD_STATE_SIZE];
    EXPECT_EQ(read_keys(keys, state), DIERR_INPUTLOST);
    EXPECT_EQ(read_keys(keys, state), DIERR_INPUTLOST);
    EXPECT_EQ(read_keys(keys, state), DI_OK);
    PLAT_DI_DEVICE* pointer = mouse();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plat_di_acquire(pointer), DIERR_OTHERAPPHASPRIO);
    // A refused Acquire must not switch the pointer to relative motion.
    EXPECT_EQ(plat_headless_input_relative(), 0);
    // Made with device(), because joystick() would set a range itself before the checks below.
    PLAT_DI_DEVICE* stick = device({PLAT_DI_JOYSTICK, 0}, PLAT_DI_FORMAT_JOYSTICK, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    // The script is tied to DIJOFS_Y, so the call for X passes without using it up. The first call
    // for Y takes the failure and the second works.
    EXPECT_EQ(plat_di_set_range(stick, DIJOFS_X, DIPH_BYOFFSET, -32, 32), DI_OK);
    EXPECT_EQ(plat_di_set_range(stick, DIJOFS_Y, DIPH_BYOFFSET, -32, 32), DIERR_INVALIDPARAM);
    EXPECT_EQ(plat_di_set_range(stick, DIJOFS_Y, DIPH_BYOFFSET, -32, 32), DI_OK);
}

TEST_F(InputLayerTest, ReleasesCountReferencesAndDevicesMayOutliveTheirObject) {
    plat_headless_input_attach({{}});
    open_window();
    create();
    PLAT_DI_DEVICE* stick = joystick(0);
    // The test releases the stick itself, so it is taken off the list to keep the destructor from
    // touching it again.
    devices.clear();
    // The object's own count reaches 0 although the stick made from it is still in use.
    EXPECT_EQ(plat_di_release(di), 0u);
    di = nullptr;
    // The joystick still reads: its object's joysticks close with the last device.
    ASSERT_EQ(plat_di_acquire(stick), DI_OK);
    EXPECT_EQ(plat_di_poll(stick), DI_OK);
    // Two references are out, one from the creation and one from the polled query in joystick().
    EXPECT_EQ(plat_di_device_release(stick), 1u);
    EXPECT_EQ(plat_di_device_release(stick), 0u);
    // Each device release logs a line, even the one that leaves a reference. Polling and releasing
    // the input object log nothing.
    const std::vector<std::string> expected = {"CreateDevice joystick 0", "Acquire joystick 0", "Release joystick 0",
                                               "Release joystick 0"};
    EXPECT_EQ(plat_headless_input_lines(), expected);
}

// ---- key bytes from SDL ----

TEST(InputKeyBytesTest, TheKeysTheGameUsesHaveTheirScanCodes) {
    // The bytes are set-1 scan codes, with 0x80 added for keys that send an extended code. So
    // keypad 8 is 0x48 and the Up arrow 0xC8, Return is 0x1C and keypad Enter 0x9C. F20 stands for
    // a key without a byte: it maps to 0, which the input layer treats as no key.
    const std::pair<SDL_Scancode, uint8_t> cases[] = {
        {SDL_SCANCODE_UP, 0xC8},      {SDL_SCANCODE_DOWN, 0xD0},    {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},   {SDL_SCANCODE_I, 0x17},       {SDL_SCANCODE_O, 0x18},
        {SDL_SCANCODE_SPACE, 0x39},   {SDL_SCANCODE_B, 0x30},       {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_F5, 0x3F},      {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_8, 0x48},    {SDL_SCANCODE_KP_2, 0x50},    {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_KP_6, 0x4D},    {SDL_SCANCODE_LALT, 0x38},    {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_LCTRL, 0x1D},   {SDL_SCANCODE_RCTRL, 0x9D},   {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RSHIFT, 0x36},  {SDL_SCANCODE_W, 0x11},       {SDL_SCANCODE_S, 0x1F},
        {SDL_SCANCODE_A, 0x1E},       {SDL_SCANCODE_D, 0x20},       {SDL_SCANCODE_R, 0x13},
        {SDL_SCANCODE_F, 0x21},       {SDL_SCANCODE_PAUSE, 0xC5},   {SDL_SCANCODE_F20, 0},
    };
    for (const auto& [scancode, index] : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(scancode));
        EXPECT_EQ(plat_sdl_key_index(scancode), index);
    }
}

// On the main block the kernel's key codes are the set-1 make codes, so its
// header is an oracle for the table.
TEST(InputKeyBytesTest, TheMainBlockAgreesWithTheKernelsKeyCodes) {
    // Kernel key names, without their KEY_ prefix, and the SDL scancode for the same key. Extended
    // keys are left out on purpose, because the two numberings part there: the kernel gives keypad
    // Enter 96, while its byte is 0x9C, or 156.
    const std::map<std::string, SDL_Scancode> names = {
        {"ESC", SDL_SCANCODE_ESCAPE}, {"1", SDL_SCANCODE_1}, {"2", SDL_SCANCODE_2}, {"3", SDL_SCANCODE_3},
        {"4", SDL_SCANCODE_4}, {"5", SDL_SCANCODE_5}, {"6", SDL_SCANCODE_6}, {"7", SDL_SCANCODE_7},
        {"8", SDL_SCANCODE_8}, {"9", SDL_SCANCODE_9}, {"0", SDL_SCANCODE_0}, {"MINUS", SDL_SCANCODE_MINUS},
        {"EQUAL", SDL_SCANCODE_EQUALS}, {"BACKSPACE", SDL_SCANCODE_BACKSPACE}, {"TAB", SDL_SCANCODE_TAB},
        {"Q", SDL_SCANCODE_Q}, {"W", SDL_SCANCODE_W}, {"E", SDL_SCANCODE_E}, {"R", SDL_SCANCODE_R},
        {"T", SDL_SCANCODE_T}, {"Y", SDL_SCANCODE_Y}, {"U", SDL_SCANCODE_U}, {"I", SDL_SCANCODE_I},
        {"O", SDL_SCANCODE_O}, {"P", SDL_SCANCODE_P}, {"LEFTBRACE", SDL_SCANCODE_LEFTBRACKET},
        {"RIGHTBRACE", SDL_SCANCODE_RIGHTBRACKET}, {"ENTER", SDL_SCANCODE_RETURN}, {"LEFTCTRL", SDL_SCANCODE_LCTRL},
        {"A", SDL_SCANCODE_A}, {"S", SDL_SCANCODE_S}, {"D", SDL_SCANCODE_D}, {"F", SDL_SCANCODE_F},
        {"G", SDL_SCANCODE_G}, {"H", SDL_SCANCODE_H}, {"J", SDL_SCANCODE_J}, {"K", SDL_SCANCODE_K},
        {"L", SDL_SCANCODE_L}, {"SEMICOLON", SDL_SCANCODE_SEMICOLON}, {"APOSTROPHE", SDL_SCANCODE_APOSTROPHE},
        {"GRAVE", SDL_SCANCODE_GRAVE}, {"LEFTSHIFT", SDL_SCANCODE_LSHIFT}, {"BACKSLASH", SDL_SCANCODE_BACKSLASH},
        {"Z", SDL_SCANCODE_Z}, {"X", SDL_SCANCODE_X}, {"C", SDL_SCANCODE_C}, {"V", SDL_SCANCODE_V},
        {"B", SDL_SCANCODE_B}, {"N", SDL_SCANCODE_N}, {"M", SDL_SCANCODE_M}, {"COMMA", SDL_SCANCODE_COMMA},
        {"DOT", SDL_SCANCODE_PERIOD}, {"SLASH", SDL_SCANCODE_SLASH}, {"RIGHTSHIFT", SDL_SCANCODE_RSHIFT},
        {"KPASTERISK", SDL_SCANCODE_KP_MULTIPLY}, {"LEFTALT", SDL_SCANCODE_LALT}, {"SPACE", SDL_SCANCODE_SPACE},
        {"CAPSLOCK", SDL_SCANCODE_CAPSLOCK}, {"F1", SDL_SCANCODE_F1}, {"F2", SDL_SCANCODE_F2},
        {"F3", SDL_SCANCODE_F3}, {"F4", SDL_SCANCODE_F4}, {"F5", SDL_SCANCODE_F5}, {"F6", SDL_SCANCODE_F6},
        {"F7", SDL_SCANCODE_F7}, {"F8", SDL_SCANCODE_F8}, {"F9", SDL_SCANCODE_F9}, {"F10", SDL_SCANCODE_F10},
        {"NUMLOCK", SDL_SCANCODE_NUMLOCKCLEAR}, {"SCROLLLOCK", SDL_SCANCODE_SCROLLLOCK}, {"KP7", SDL_SCANCODE_KP_7},
        {"KP8", SDL_SCANCODE_KP_8}, {"KP9", SDL_SCANCODE_KP_9}, {"KPMINUS", SDL_SCANCODE_KP_MINUS},
        {"KP4", SDL_SCANCODE_KP_4}, {"KP5", SDL_SCANCODE_KP_5}, {"KP6", SDL_SCANCODE_KP_6},
        {"KPPLUS", SDL_SCANCODE_KP_PLUS}, {"KP1", SDL_SCANCODE_KP_1}, {"KP2", SDL_SCANCODE_KP_2},
        {"KP3", SDL_SCANCODE_KP_3}, {"KP0", SDL_SCANCODE_KP_0}, {"KPDOT", SDL_SCANCODE_KP_PERIOD},
        {"102ND", SDL_SCANCODE_NONUSBACKSLASH}, {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12},
    };
    std::ifstream header("/usr/include/linux/input-event-codes.h");
    ASSERT_TRUE(header) << "the kernel's headers (linux-libc-dev) are part of the build set-up";
    // Captures the name after KEY_ and a decimal value. Hexadecimal values do not match, because
    // no word boundary follows the 0 in 0x, and neither do names defined through another name.
    const std::regex define(R"(^#define\s+KEY_(\w+)\s+(\d+)\b)");
    std::string line;
    int checked = 0;
    while (std::getline(header, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, define)) continue;
        const auto it = names.find(m[1].str());
        // The header defines many more keys than the table covers; those are passed over.
        if (it == names.end()) continue;
        SCOPED_TRACE(m[1].str());
        EXPECT_EQ(plat_sdl_key_index(it->second), std::stoi(m[2].str()));
        ++checked;
    }
    // Every name must have been met in the header. Without this check a misspelt name, or a header
    // whose layout no longer fits the pattern, would go unnoticed as a test that compared nothing.
    EXPECT_EQ(checked, static_cast<int>(names.size()));
}

}  // namespace
