/*
 * Reads the mouse, the keyboard and one joystick through DirectInput and turns them into three
 * byte blocks that the rest of the program looks at. kq_input_init makes the devices and needs the
 * main window to exist; after that kq_input_poll refreshes the blocks, and the query functions
 * answer from what the last poll left there. The window procedure turns focus, menu and sizing
 * messages into kq_input_activate, which takes or gives up the mouse and keyboard and clears the
 * blocks. The inactive flag it sets also stops the polls from taking a lost device back.
 */
#include "display/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "foundation/error.h"

namespace {

// The order is fixed: the values of Code are positions in this table, so a text inserted in the
// middle would shift the messages after it.
const char* const kMessages[] = {
    "Couldn't create DirectInput!",
    "Couldn't initialize keyboard!",
    "Couldn't initialize joystick",
    "Couldn't initialize mouse",
    "Joystick IDInput::CreateDevice FAILED\n!",
    "Joystick IDInputDevice SetDataFormat FAILED!",
    "Joystick IDInputDevice SetCooperativeLevel FAILED!",
    "Joystick IDInputDevice SetProperty Range FAILED for X!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Y!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Z!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for X!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Y!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Z!",
    "Joystick couldn't convert to Device2!",
    "Joystick acquisition failed",
    "Don't have a current joystick device",
    "Mouse SetDataFormat",
    "Mouse SetCooperativeLevel",
    "Keyboard SetDataFormat",
    "Keyboard SetCooperativeLevel",
};

// Each value is the index of its text in kMessages; the numbers skipped here belong to texts that
// still hold their places in the table.
enum Code {
    kNoInputObject = 0,
    kNoKeyboard = 1,
    kNoMouse = 3,
    kJoystickCreate = 4,
    kJoystickFormat = 5,
    kJoystickCooperation = 6,
    kJoystickRangeX = 7,
    kJoystickRangeY = 8,
    kJoystickDeadzoneX = 10,
    kJoystickDeadzoneY = 11,
    kJoystickNoPolled = 13,
    kJoystickAcquire = 14,
    kNoJoystick = 15,
    kMouseFormat = 16,
    kMouseCooperation = 17,
    kKeyboardFormat = 18,
    kKeyboardCooperation = 19,
};

// With the foreground level DirectInput takes the device away when the window leaves the
// foreground, which is why the reads below expect a lost device. The mouse is also exclusive, so
// the system's own pointer handling rests while it is held.
constexpr uint32_t kMouseLevel = DISCL_EXCLUSIVE | DISCL_FOREGROUND;
constexpr uint32_t kKeyboardLevel = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
constexpr uint32_t kJoystickLevel = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
constexpr WPARAM kSysCommandMask = 0xFFF0;  // the low four bits are the system's own

// The US layout's characters for the main block's keys, plain and shifted.
// Escape, Backspace, Tab and Enter give their control codes in both; a zero
// scan code ends each table.
struct KeyChar {
    uint8_t code;
    char plain;
    char shifted;
};
constexpr KeyChar kKeyChars[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},  {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},  {0x0B, '0', ')'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},  {0x12, 'e', 'E'},  {0x13, 'r', 'R'},  {0x14, 't', 'T'},
    {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},  {0x17, 'i', 'I'},  {0x18, 'o', 'O'},  {0x19, 'p', 'P'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},  {0x22, 'g', 'G'},
    {0x23, 'h', 'H'},  {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},  {0x2C, 'z', 'Z'},
    {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},  {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},
    {0x32, 'm', 'M'},  {0x28, '\'', '"'}, {0x29, '`', '~'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x35, '/', '?'},  {0x2B, '\\', '|'}, {0x33, ',', '<'},
    {0x27, ';', ':'},  {0x34, '.', '>'},  {0x37, '*', '*'},  {0x39, ' ', ' '},  {0x01, 1, 1},
    {0x0E, 8, 8},      {0x0F, 9, 9},      {0x1C, 19, 19},    {0, 0, 0},
};
static_assert(std::size(kKeyChars) == 53 + 1);

// Everything here returns to these defaults at each kq_input_init. The byte blocks stay outside,
// so pointers to them remain valid.
struct Input {
    KQ_INPUT_SETUP* setup = nullptr;
    int module = -1;
    // Set before the devices are made and cleared by kq_input_deinit; while it is false,
    // activation and reacquiring do nothing.
    bool running = false;
    PLAT_DI* di = nullptr;
    PLAT_DI_DEVICE* keyboard = nullptr;
    PLAT_DI_DEVICE* mouse = nullptr;
    PLAT_DI_DEVICE* joystick = nullptr;  // the polled interface
    // Kept apart from the pointer: kq_input_joystick_check can switch the stick off while the
    // device stays held until kq_input_deinit.
    int joystick_present = 0;
    int inactive = 0;
    int32_t mouse_mode = KQ_INPUT_MOUSE_AUTO_RESET;
    // The last good reading, neither clamped nor accumulated; kq_input_mouse_state reports from
    // it.
    PLAT_DI_MOUSE_STATE mouse_raw{};
};
Input g;

// The blocks outlive the module: the player module binds to them.
std::array<uint8_t, KQ_INPUT_KEY_COUNT> keys{};
// Direction bytes hold an amount of motion and button bytes hold KQ_INPUT_DOWN_BYTE or 0; the
// joystick block has the same layout.
std::array<uint8_t, KQ_INPUT_BLOCK_SIZE> mouse_block{};
std::array<uint8_t, KQ_INPUT_BLOCK_SIZE> joystick_block{};

void raise(int code) {
    kq_error_raise(g.module, code, g.setup ? g.setup->show : 0);
}

// Takes the pointer by reference and nulls it, so a second call does nothing.
void release(PLAT_DI_DEVICE*& device) {
    if (!device) return;
    plat_di_unacquire(device);
    plat_di_device_release(device);
    device = nullptr;
}

void clear_state() {
    keys.fill(0);
    mouse_block.fill(0);
    joystick_block.fill(0);
}

void show_arrow(bool arrow) {
    plat_set_cursor(arrow ? plat_load_cursor(nullptr, reinterpret_cast<const char*>(uintptr_t{IDC_ARROW})) : 0);
}

// One re-take and one more read when the device was lost: a device that
// stays lost is skipped until the next poll instead of holding the frame.
PLAT_DI_RESULT read_device(PLAT_DI_DEVICE* device, uint32_t size, void* state) {
    PLAT_DI_RESULT result = plat_di_get_device_state(device, size, state);
    // While the module is inactive the device is left alone, or a poll would grab the mouse back
    // from a menu or another window.
    if (result == DIERR_INPUTLOST && !g.inactive) {
        plat_di_acquire(device);
        result = plat_di_get_device_state(device, size, state);
    }
    return result;
}

// The sum is formed in 32 bits and limited before the cast: 200 + 100 is compared as 300, where a
// byte would already have wrapped to 44.
uint8_t add_amount(uint8_t amount, int32_t motion) {
    return static_cast<uint8_t>(std::min<int32_t>(amount + motion, KQ_INPUT_MOUSE_LIMIT));
}

// The weaker of a pair that both hold an amount gives way; `first` on a tie.
void keep_stronger(int first, int second) {
    uint8_t& a = mouse_block[static_cast<size_t>(first)];
    uint8_t& b = mouse_block[static_cast<size_t>(second)];
    if (!a || !b) return;
    if (a <= b)
        a = 0;
    else
        b = 0;
}

void poll_mouse() {
    PLAT_DI_MOUSE_STATE raw{};
    // A failed read leaves mouse_raw and the block as they were; in auto-reset mode kq_input_poll
    // has already zeroed the block.
    if (plat_di_failed(read_device(g.mouse, sizeof raw, &raw))) return;
    g.mouse_raw = raw;
    // Clamping comes before std::abs, so the amounts added below stay within the limit and the
    // most negative integer never reaches abs.
    const int32_t x = std::clamp(raw.x, -KQ_INPUT_MOUSE_LIMIT, KQ_INPUT_MOUSE_LIMIT);
    const int32_t y = std::clamp(raw.y, -KQ_INPUT_MOUSE_LIMIT, KQ_INPUT_MOUSE_LIMIT);
    int horizontal = -1, vertical = -1;  // the bytes this poll added to
    // Motion exactly at the threshold still counts as none.
    if (x < -KQ_INPUT_MOUSE_THRESHOLD) horizontal = KQ_INPUT_LEFT;
    if (x > KQ_INPUT_MOUSE_THRESHOLD) horizontal = KQ_INPUT_RIGHT;
    if (y < -KQ_INPUT_MOUSE_THRESHOLD) vertical = KQ_INPUT_UP;
    if (y > KQ_INPUT_MOUSE_THRESHOLD) vertical = KQ_INPUT_DOWN;
    if (horizontal >= 0) mouse_block[static_cast<size_t>(horizontal)] = add_amount(mouse_block[static_cast<size_t>(horizontal)], std::abs(x));
    if (vertical >= 0) mouse_block[static_cast<size_t>(vertical)] = add_amount(mouse_block[static_cast<size_t>(vertical)], std::abs(y));
    // Buttons are overwritten at each good read, even in accumulate mode; the high bit of a raw
    // button byte means pressed.
    for (int b = 0; b < KQ_INPUT_MOUSE_BUTTONS; ++b)
        mouse_block[static_cast<size_t>(KQ_INPUT_BUTTON_0 + b)] = (raw.buttons[b] & 0x80) ? KQ_INPUT_DOWN_BYTE : 0;
    const bool diagonals = g.setup && g.setup->diagonals;
    // Only axes that moved in this poll compete. With x 10 and y -6 both past the threshold, the
    // up byte is set to 0, including whatever earlier polls had added to it.
    if (!diagonals && horizontal >= 0 && vertical >= 0) {
        // The larger motion wins; on equal motion, the vertical one.
        const int weaker = std::abs(x) > std::abs(y) ? vertical : horizontal;
        mouse_block[static_cast<size_t>(weaker)] = 0;
    }
    // Opposite directions can both hold amounts in accumulate mode, when earlier motion went the
    // other way. Left 30 against right 50 leaves right 50, not the difference.
    keep_stronger(KQ_INPUT_LEFT, KQ_INPUT_RIGHT);
    keep_stronger(KQ_INPUT_UP, KQ_INPUT_DOWN);
}

void poll_keyboard() {
    // A failed read leaves the old state.
    read_device(g.keyboard, KQ_INPUT_KEY_COUNT, keys.data());
}

// Returns 1 only after a fresh reading. On any other path the block stays zero, because
// kq_input_poll cleared it first.
int poll_joystick() {
    const PLAT_DI_RESULT polled = plat_di_poll(g.joystick);
    // Neither set-up nor activation acquires the joystick, so this is where it is first taken. The
    // poll that takes it returns 0, and reading starts with a later one.
    if (polled == DIERR_NOTACQUIRED || polled == DIERR_INPUTLOST) {
        if (!g.inactive) plat_di_acquire(g.joystick);
        return 0;
    }
    if (plat_di_failed(polled)) return 0;
    PLAT_DI_JOYSTICK_STATE state{};
    const PLAT_DI_RESULT read = plat_di_get_device_state(g.joystick, sizeof state, &state);
    if (read == DIERR_INPUTLOST) {
        if (!g.inactive) kq_input_joystick_acquire();
        return 0;
    }
    if (plat_di_failed(read)) return 0;
    // The DIJOFS constants are byte offsets and the axes are 32-bit values, so dividing by 4 gives
    // the index: X at 0 is axis 0, Y at 4 is axis 1.
    const int32_t x = state.axis[DIJOFS_X / 4];
    const int32_t y = state.axis[DIJOFS_Y / 4];
    auto amount = [](int32_t v) { return static_cast<uint8_t>(std::min<int32_t>(v, KQ_INPUT_JOYSTICK_RANGE)); };
    // An axis has one sign at a time, so at most one byte of each pair is set. Inside the dead
    // zone it reads 0 and neither is.
    if (x < 0) joystick_block[KQ_INPUT_LEFT] = amount(-x);
    if (x > 0) joystick_block[KQ_INPUT_RIGHT] = amount(x);
    if (y < 0) joystick_block[KQ_INPUT_UP] = amount(-y);
    if (y > 0) joystick_block[KQ_INPUT_DOWN] = amount(y);
    for (int b = 0; b < KQ_INPUT_JOYSTICK_BUTTONS; ++b)
        joystick_block[static_cast<size_t>(KQ_INPUT_BUTTON_0 + b)] = (state.buttons[b] & 0x80) ? KQ_INPUT_DOWN_BYTE : 0;
    return 1;
}

// Set-up of one attached joystick. A stick that fails its properties ends
// the enumeration; one that passes replaces the one before it.
int set_up_joystick(const PLAT_DI_INSTANCE* instance, void*) {
    PLAT_DI_DEVICE* device = nullptr;
    if (plat_di_failed(plat_di_create_device(g.di, instance->guid, &device))) {
        raise(kJoystickCreate);
        return DIENUM_CONTINUE;
    }
    if (plat_di_failed(plat_di_set_data_format(device, PLAT_DI_FORMAT_JOYSTICK))) {
        raise(kJoystickFormat);
        release(device);
        return DIENUM_CONTINUE;
    }
    if (plat_di_failed(plat_di_set_cooperative_level(device, kq_dsp_main_window, kJoystickLevel))) {
        raise(kJoystickCooperation);
        release(device);
        return DIENUM_CONTINUE;
    }
    struct Step {
        bool range;
        uint32_t axis;
        int code;
    };
    static constexpr Step kSteps[] = {{true, DIJOFS_X, kJoystickRangeX},
                                      {true, DIJOFS_Y, kJoystickRangeY},
                                      {false, DIJOFS_X, kJoystickDeadzoneX},
                                      {false, DIJOFS_Y, kJoystickDeadzoneY}};
    // These properties name an axis by its offset in the data format, so the format has to be set
    // before this loop runs.
    for (const Step& step : kSteps) {
        const PLAT_DI_RESULT result =
            step.range ? plat_di_set_range(device, step.axis, DIPH_BYOFFSET, -KQ_INPUT_JOYSTICK_RANGE,
                                           KQ_INPUT_JOYSTICK_RANGE)
                       : plat_di_set_dword(device, DIPROP_DEADZONE, step.axis, DIPH_BYOFFSET, KQ_INPUT_JOYSTICK_DEADZONE);
        if (plat_di_failed(result)) {
            raise(step.code);
            release(device);
            return DIENUM_STOP;
        }
    }
    PLAT_DI_DEVICE* polled = nullptr;
    if (plat_di_failed(plat_di_query_polled(device, &polled))) {
        // Without the polled interface the stick cannot be read: skipped.
        raise(kJoystickNoPolled);
        release(device);
        return DIENUM_CONTINUE;
    }
    // The earlier stick is given up only now that the new one has passed every step.
    release(g.joystick);
    g.joystick = polled;
    g.joystick_present = 1;
    // Drops the first interface; the polled one stored above is a reference of its own and keeps
    // the device alive.
    plat_di_device_release(device);
    return DIENUM_CONTINUE;
}

// Makes a system device with its format and level; the code of the step
// that failed, or -1.
int make_device(PLAT_DI_GUID guid, PLAT_DI_FORMAT format, uint32_t level, PLAT_DI_DEVICE** device,
                const int (&codes)[3]) {
    // The codes stand in step order: create, format, level. If a later step fails, the device
    // stays in *device, and kq_input_deinit releases it.
    if (plat_di_failed(plat_di_create_device(g.di, guid, device))) return codes[0];
    if (plat_di_failed(plat_di_set_data_format(*device, format))) return codes[1];
    if (plat_di_failed(plat_di_set_cooperative_level(*device, kq_dsp_main_window, level))) return codes[2];
    return -1;
}

}  // namespace

int kq_input_init(KQ_INPUT_SETUP* setup) {
    // This forgets device pointers without releasing them, so an earlier start must have been
    // ended with kq_input_deinit. The setup pointer is kept and must stay valid while the module
    // can raise errors or poll.
    g = Input{};
    g.setup = setup;
    // Registered before anything can fail, since raise needs the module number.
    g.module = kq_error_add_module("Input", kMessages);
    g.running = true;
    clear_state();
    if (plat_di_failed(plat_di_create(kq_dsp_instance, PLAT_DI_VERSION, &g.di))) {
        raise(kNoInputObject);
        return 0;
    }
    // The result is not looked at: a missing or failing joystick does not stop the set-up, unlike
    // a failing mouse or keyboard.
    plat_di_enum_joysticks(g.di, set_up_joystick, nullptr);
    // A failing mouse ends the set-up before the keyboard is made.
    static constexpr int kMouseCodes[3] = {kNoMouse, kMouseFormat, kMouseCooperation};
    static constexpr int kKeyboardCodes[3] = {kNoKeyboard, kKeyboardFormat, kKeyboardCooperation};
    int failed = make_device(PLAT_GUID_SYS_MOUSE, PLAT_DI_FORMAT_MOUSE, kMouseLevel, &g.mouse, kMouseCodes);
    if (failed < 0)
        failed = make_device(PLAT_GUID_SYS_KEYBOARD, PLAT_DI_FORMAT_KEYBOARD, kKeyboardLevel, &g.keyboard, kKeyboardCodes);
    if (failed >= 0) {
        raise(failed);
        return 0;
    }
    return 1;
}

// Also cleans up after a kq_input_init that returned 0, since whatever was not made is null.
// Devices go before the DirectInput object that made them.
void kq_input_deinit() {
    release(g.mouse);
    release(g.keyboard);
    release(g.joystick);
    if (g.di) plat_di_release(g.di);
    g.di = nullptr;
    g.joystick_present = 0;
    g.running = false;
    clear_state();
}

// Returns the joystick's result alone; 0 says nothing about mouse or keyboard. The key block is
// not cleared first, because a good read replaces it whole and a failed one is meant to keep it.
int kq_input_poll() {
    joystick_block.fill(0);
    if (g.mouse_mode == KQ_INPUT_MOUSE_AUTO_RESET) mouse_block.fill(0);
    if (g.mouse) poll_mouse();
    if (g.keyboard) poll_keyboard();
    if (!g.joystick_present || !g.joystick) return 0;
    return poll_joystick();
}

// Returns 1 when the stick is usable or absent. A stick at rest reads 0 inside its dead zone, so
// repeated deflection suggests bad calibration. Each poll adds up to 2, one per axis pair: 10
// polls with both axes deflected count 20. The polls are complete ones and refresh mouse and keys
// too.
int kq_input_joystick_check() {
    if (!g.joystick_present || !g.joystick) return 1;
    int count = 0;
    for (int i = 0; i < KQ_INPUT_CALIBRATION_POLLS; ++i) {
        kq_input_poll();
        if (joystick_block[KQ_INPUT_UP] || joystick_block[KQ_INPUT_DOWN]) ++count;
        if (joystick_block[KQ_INPUT_LEFT] || joystick_block[KQ_INPUT_RIGHT]) ++count;
    }
    if (count <= KQ_INPUT_CALIBRATION_LIMIT) return 1;
    kq_dsp_message_box(KQ_INPUT_UNCALIBRATED_TEXT, KQ_INPUT_UNCALIBRATED_CAPTION, 0);
    g.joystick_present = 0;
    joystick_block.fill(0);
    return 0;
}

void kq_input_activate(int32_t flag) {
    // Boxes before the module starts and after it stops touch no device.
    if (!g.running) return;
    if (flag) {
        if (g.mouse) plat_di_acquire(g.mouse);
        show_arrow(false);
        if (g.keyboard) plat_di_acquire(g.keyboard);
        g.inactive = 0;
    } else {
        if (g.mouse) plat_di_unacquire(g.mouse);
        show_arrow(true);
        if (g.keyboard) plat_di_unacquire(g.keyboard);
        g.inactive = 1;
    }
    // A key held at the switch would otherwise stay pressed, as failed keyboard reads keep the old
    // bytes.
    clear_state();
}

LRESULT kq_input_window_proc(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_ACTIVATE: kq_input_activate(plat_loword(wparam) != WA_INACTIVE ? 1 : 0); break;
    case WM_SETFOCUS:
    // Posted rather than called, so the devices are taken after the current focus change or click
    // has been handled.
    case WM_LBUTTONDOWN: plat_post_message(window, KQ_INPUT_MSG_ACQUIRE, 0, 0); break;
    case KQ_INPUT_MSG_ACQUIRE: kq_input_activate(1); break;
    case WM_KILLFOCUS:
    // Menus, moving and sizing need the system's pointer, so the exclusive mouse is given up for
    // them.
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE: kq_input_activate(0); break;
    case WM_SYSCOMMAND:
        // The low bits can be set by the system: 0xF023 masked is 0xF020, which is SC_MINIMIZE.
        if ((wparam & kSysCommandMask) == SC_MINIMIZE) kq_input_activate(0);
        if ((wparam & kSysCommandMask) == SC_RESTORE) kq_input_activate(1);
        break;
    case WM_SETCURSOR:
        // The system asks for the cursor again as the mouse moves, so the choice made at
        // activation has to be repeated here.
        if (g.running) show_arrow(g.inactive != 0);
        break;
    default: break;
    }
    return 1;
}

// Any non-zero byte counts, so mouse motion and a deflected stick answer 1 just as a key or button
// does.
int kq_input_any_pressed() {
    auto set = [](const auto& block) { return std::any_of(block.begin(), block.end(), [](uint8_t b) { return b != 0; }); };
    return (set(mouse_block) || set(joystick_block) || set(keys)) ? 1 : 0;
}

// The value lasts until the next successful keyboard read overwrites the whole block. Codes
// outside the block are ignored.
void kq_input_key_set(int32_t code, uint8_t value) {
    if (code < 0 || code >= KQ_INPUT_KEY_COUNT) return;
    keys[static_cast<size_t>(code)] = value;
}

uint8_t kq_input_key_get(int32_t code) {
    if (code < 0 || code >= KQ_INPUT_KEY_COUNT) return 0;
    return keys[static_cast<size_t>(code)];
}

// Without a mouse the caller's structure is left untouched. Button b becomes bit b: buttons 0 and
// 1 held together give 3.
void kq_input_mouse_state(KQ_INPUT_MOUSE_STATE* state) {
    if (!state || !g.mouse) return;
    state->x = g.mouse_raw.x;
    state->y = g.mouse_raw.y;
    state->z = g.mouse_raw.z;
    state->buttons = 0;
    for (int b = 0; b < KQ_INPUT_MOUSE_BUTTONS; ++b)
        if (g.mouse_raw.buttons[b] & 0x80) state->buttons |= 1 << b;
}

// Bit 0 of flags selects the shifted character: code 0x1E gives 'a', or 'A' with flags 1. Code 0
// is refused because it marks the table's end, and keys without an entry give 0.
int kq_input_key_to_ascii(int32_t code, int32_t flags) {
    if (code <= 0 || code >= KQ_INPUT_KEY_COUNT) return 0;
    for (const KeyChar* k = kKeyChars; k->code; ++k)
        if (k->code == code) return static_cast<unsigned char>((flags & 1) ? k->shifted : k->plain);
    return 0;
}

// Any other value leaves the current mode in place.
void kq_input_mouse_mode(int32_t mode) {
    if (mode == KQ_INPUT_MOUSE_AUTO_RESET || mode == KQ_INPUT_MOUSE_ACCUMULATE) g.mouse_mode = mode;
}

// Lets accumulated motion fade, stopping at 0: 30 less 50 leaves 0. Auto-reset mode needs none of
// this, as each poll starts from zero there.
void kq_input_mouse_decay(int32_t amount) {
    if (g.mouse_mode != KQ_INPUT_MOUSE_ACCUMULATE || amount <= 0) return;
    // Relies on the four direction indices lying together from KQ_INPUT_UP to KQ_INPUT_RIGHT.
    for (int b = KQ_INPUT_UP; b <= KQ_INPUT_RIGHT; ++b) {
        uint8_t& v = mouse_block[static_cast<size_t>(b)];
        v = static_cast<uint8_t>(std::max<int32_t>(v - amount, 0));
    }
}

void kq_input_mouse_clear() {
    mouse_block.fill(0);
}

// Brings the mouse and keyboard back in line with the inactive flag without clearing the blocks or
// changing the cursor, unlike kq_input_activate. The joystick is left to poll_joystick.
void kq_input_reacquire() {
    if (!g.running) return;
    for (PLAT_DI_DEVICE* device : {g.mouse, g.keyboard}) {
        if (!device) continue;
        if (g.inactive)
            plat_di_unacquire(device);
        else
            plat_di_acquire(device);
    }
}

// Unlike the quiet acquire at the start of poll_joystick, this one raises an error when there is
// no stick or it cannot be taken.
int kq_input_joystick_acquire() {
    if (!g.joystick) {
        raise(kNoJoystick);
        return 0;
    }
    if (plat_di_failed(plat_di_acquire(g.joystick))) {
        raise(kJoystickAcquire);
        return 0;
    }
    return 1;
}

PLAT_DI_RESULT kq_input_set_dword_property(PLAT_DI_DEVICE* device, uint32_t property, uint32_t object, uint32_t how,
                                           uint32_t value) {
    return plat_di_set_dword(device, property, object, how, value);
}

// These pointers lead to static storage and may be kept across kq_input_deinit and a new start;
// the bytes behind them change with each poll.
uint8_t* kq_input_key_state() { return keys.data(); }
uint8_t* kq_input_mouse_block() { return mouse_block.data(); }
uint8_t* kq_input_joystick_block() { return joystick_block.data(); }
PLAT_DI_DEVICE* kq_input_joystick_device() { return g.joystick; }
