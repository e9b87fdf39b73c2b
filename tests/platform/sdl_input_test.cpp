// SDL's side of the input devices without a display: SDL's dummy video
// driver carries pushed events through the backend's pump, and a virtual
// joystick stands in for a stick.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/backend/backend.h"
#include "platform/backend/sdl/sdl_input.h"
#include "platform/input/input.h"
#include "platform/input/input_devices.h"

namespace {

// The members hold what a test leaves behind, so cleanup runs even when a failed ASSERT ends the
// body early. Backend choice, input state and SDL itself are shared by the whole process, which is
// why they are put back after each test.
class SdlInputTest : public ::testing::Test {
protected:
    // Teardown runs from the inside out: devices first, then the object that made them, then the
    // input state, and SDL last, once the headless backend has replaced the one that uses it.
    ~SdlInputTest() override {
        // A release returns the references still held, so the loop drops any that a test broke off
        // without giving back.
        for (PLAT_DI_DEVICE* d : devices)
            while (plat_di_device_release(d) > 0) {
            }
        if (di) plat_di_release(di);
        plat_input_reset();
        plat_backend_select(PLAT_BACKEND_HEADLESS);
        SDL_Quit();
    }

    // The device is remembered before it is configured, so the destructor releases it even if a
    // later step fails. Format and cooperative level are set before the acquire, as DirectInput
    // expects. Returns null only when creation failed.
    PLAT_DI_DEVICE* device(PLAT_DI_GUID guid, PLAT_DI_FORMAT format) {
        PLAT_DI_DEVICE* d = nullptr;
        EXPECT_EQ(plat_di_create_device(di, guid, &d), DI_OK);
        if (!d) return nullptr;
        devices.push_back(d);
        EXPECT_EQ(plat_di_set_data_format(d, format), DI_OK);
        EXPECT_EQ(plat_di_set_cooperative_level(d, nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        EXPECT_EQ(plat_di_acquire(d), DI_OK);
        return d;
    }

    // Only the scancode is filled in and the keycode stays 0, so the key byte has to come from the
    // key's place. SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it.
    static void push_key(SDL_Scancode scancode, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    PLAT_DI* di = nullptr;
    std::vector<PLAT_DI_DEVICE*> devices;
};

TEST_F(SdlInputTest, PushedEventsReachTheDeviceStateThroughThePump) {
    // SDL reads this hint when video starts, so it must come before the screen_size call below.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(plat_backend_select(PLAT_BACKEND_SDL), 1);
    int32_t width = 0, height = 0;
    plat_backend()->screen_size(&width, &height);  // brings SDL's video up
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_VIDEO)) << SDL_GetError();
    ASSERT_EQ(plat_di_create(nullptr, PLAT_DI_VERSION, &di), DI_OK);
    PLAT_DI_DEVICE* keyboard = device(PLAT_GUID_SYS_KEYBOARD, PLAT_DI_FORMAT_KEYBOARD);
    PLAT_DI_DEVICE* mouse = device(PLAT_GUID_SYS_MOUSE, PLAT_DI_FORMAT_MOUSE);
    uint8_t keys[PLAT_DI_KEYBOARD_STATE_SIZE];

    push_key(SDL_SCANCODE_RIGHT, true);
    push_key(SDL_SCANCODE_F20, true);  // no key byte
    plat_backend()->pump_events();
    ASSERT_EQ(plat_di_get_device_state(keyboard, sizeof keys, keys), DI_OK);
    // Right arrow is make code 0x4D, an extended key, so its byte is 0x4D + 0x80 = 0xCD.
    EXPECT_EQ(keys[0xCD], 0x80);
    // Counting the bytes that are set shows that F20 left no mark anywhere in the table.
    int set = 0;
    for (uint8_t k : keys) set += k != 0;
    EXPECT_EQ(set, 1);
    push_key(SDL_SCANCODE_RIGHT, false);
    plat_backend()->pump_events();
    ASSERT_EQ(plat_di_get_device_state(keyboard, sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0xCD], 0);

    // Motion, button and wheel are queued together and must all show after one pump. The event is
    // a union, so it is cleared between kinds to keep old fields out of the next one.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 12;
    e.motion.yrel = -3;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_X1;
    e.button.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&e);
    plat_backend()->pump_events();
    PLAT_DI_MOUSE_STATE m{};
    ASSERT_EQ(plat_di_get_device_state(mouse, sizeof m, &m), DI_OK);
    EXPECT_EQ(m.x, 12 * PLAT_INPUT_MOTION_SCALE);
    EXPECT_EQ(m.y, -3 * PLAT_INPUT_MOTION_SCALE);
    // A wheel step of 1 marked as flipped counts as -1, hence one notch below zero.
    EXPECT_EQ(m.z, -PLAT_INPUT_WHEEL_NOTCH);
    // SDL numbers its buttons from 1 and X1 is 4, so it lands at index 3.
    EXPECT_EQ(m.buttons[3], 0x80);
    EXPECT_EQ(m.buttons[0], 0);
}

TEST_F(SdlInputTest, AVirtualStickReadsAsTheHeadlessOneDoes) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Two axes, four buttons and no hat; the result is a device index, negative on failure.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    ASSERT_EQ(plat_backend_select(PLAT_BACKEND_SDL), 1);
    ASSERT_EQ(plat_di_create(nullptr, PLAT_DI_VERSION, &di), DI_OK);
    PLAT_DI_DEVICE* joystick = device({PLAT_DI_JOYSTICK, 0}, PLAT_DI_FORMAT_JOYSTICK);
    ASSERT_EQ(plat_di_set_range(joystick, 0, DIPH_DEVICE, -32, 32), DI_OK);
    ASSERT_EQ(plat_di_set_dword(joystick, DIPROP_DEADZONE, 0, DIPH_DEVICE, 5000), DI_OK);
    PLAT_DI_DEVICE* polled = nullptr;
    ASSERT_EQ(plat_di_query_polled(joystick, &polled), DI_OK);
    // The dead zone of 5000 is in hundredths of a percent, so half of each side, up to 16384,
    // reads 0. The rest is stretched over the range: 20000 gives (20000 - 16384) / 16384 * 32,
    // about 7, and 24576 gives 16. Full throw must reach 32 both ways, though the raw positive end
    // is only 32767.
    const int16_t raws[] = {-32768, -24576, -16384, 0, 16384, 20000, 24576, 32767};
    const int32_t values[] = {-32, -16, 0, 0, 0, 7, 16, 32};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(raws[i]);
        SDL_JoystickSetVirtualAxis(stick, 0, raws[i]);
        SDL_JoystickSetVirtualAxis(stick, 1, raws[i]);
        SDL_JoystickSetVirtualButton(stick, i % 4, SDL_PRESSED);
        ASSERT_EQ(plat_di_poll(joystick), DI_OK);
        PLAT_DI_JOYSTICK_STATE s{};
        ASSERT_EQ(plat_di_get_device_state(joystick, sizeof s, &s), DI_OK);
        EXPECT_EQ(s.axis[0], values[i]);
        EXPECT_EQ(s.axis[1], values[i]);
        EXPECT_EQ(s.buttons[i % 4], 0x80);
        // Each button is pressed twice in the eight rounds, so it is let go before its next turn.
        SDL_JoystickSetVirtualButton(stick, i % 4, SDL_RELEASED);
    }
    plat_di_device_release(polled);
    // Unplugged: lost, then not acquired, and it cannot be taken again.
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    PLAT_DI_JOYSTICK_STATE s{};
    EXPECT_EQ(plat_di_get_device_state(joystick, sizeof s, &s), DIERR_INPUTLOST);
    EXPECT_EQ(plat_di_acquire(joystick), DIERR_INPUTLOST);
    // Balances the SDL_InitSubSystem at the top, since SDL counts these calls per subsystem.
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
