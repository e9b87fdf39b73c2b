// The input layer's shared half: objects and devices with their statuses,
// acquisition and loss, the device state the pumps feed, and the axis
// rescaling. Backends only reach joysticks and the pointer (input_devices.h).
#include "platform/input/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend/sdl/sdl_input.h"
#include "platform/input/input_devices.h"

// Keeps a DirectInput-style object model over whichever backend's device table is in use. An input
// object opens a counted session, and each device made from it holds that session too. A device
// needs a data format before it can be acquired, and must be acquired before its state can be
// read. The pumps write keys, buttons and motion into one shared event state that mouse and
// keyboard reads copy out, while joysticks are read from the backend directly. A focus loss or an
// unplugged joystick ends the acquisition, which the next read reports once. Scripted results are
// looked up at the steps a test may want to steer.
struct PLAT_DI_SESSION;

struct PLAT_DI {
    uint32_t refs = 1;
    PLAT_DI_SESSION* session = nullptr;
};

struct PLAT_DI_DEVICE {
    uint32_t refs = 1;
    PLAT_DI_SESSION* session = nullptr;
    PLAT_DI_GUID guid{};
    std::string name;  // in the record: "mouse", "keyboard", "joystick 0"
    bool has_format = false;
    bool polled = false;  // the polled interface was asked for
    // The starting level is background, so a device whose level was never set isn't affected by
    // focus.
    uint32_t cooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    PLAT_HWND window = nullptr;
    bool acquired = false;
    bool lost = false;  // acquired when its window lost the focus; unread since
    int axes = 0;
    int buttons = 0;
    // The range a raw position is mapped to, and a dead zone counted in parts of
    // PLAT_DI_DEADZONE_MAX.
    struct Axis {
        int32_t min = 0, max = 65535;
        uint32_t deadzone = 0;
    };
    std::array<Axis, PLAT_DI_JOYSTICK_AXES> axis{};
};

// The joysticks of one input object stay open while it or any of its
// devices lives.
struct PLAT_DI_SESSION {
    // One reference for the input object and one for each of its devices.
    int refs = 0;
    // Counted once when the session opens; later index checks use this number.
    int joysticks = 0;
    // Fixed when the session is made, so a table registered later serves new sessions only.
    const PLAT_INPUT_DEVICES* devices = nullptr;
};

namespace {

constexpr int32_t kMotionLimit = 0x3FFFFFFF;  // far beyond any real motion; keeps sums defined

// What the pumps have reported.
struct EventState {
    std::array<uint8_t, PLAT_DI_KEYBOARD_STATE_SIZE> keys{};
    std::array<uint8_t, PLAT_INPUT_MOUSE_BUTTONS> buttons{};
    // Motion since the last mouse read or the last successful acquire of a mouse.
    int32_t dx = 0, dy = 0, dz = 0;
};
EventState events;

PLAT_HWND focus_window = nullptr;
// Until a first loss is reported, foreground devices may be acquired even though no window was
// ever reported as focused.
bool focus_lost_once = false;

// Every live device, so a focus loss reaches each.
std::vector<PLAT_DI_DEVICE*> live_devices;

// One scripted answer for a step on a target. Entries are searched in the order they were added,
// so an earlier match is used up before a later one.
struct Scripted {
    PLAT_INPUT_STEP step;
    int target;
    uint32_t object;
    PLAT_DI_RESULT status;
    int times;
};
std::deque<Scripted> scripts;

// Index 0 is the headless backend and index 1 is SDL.
const PLAT_INPUT_DEVICES* registered[2] = {&plat_input_devices_headless, &plat_input_devices_sdl};

// A backend without devices of its own: no joysticks, a pointer that stays put.
int none_open() { return 0; }
void none_close() {}
int none_info(int, PLAT_INPUT_JOYSTICK_INFO*) { return 0; }
void none_update() {}
int none_read(int, PLAT_INPUT_JOYSTICK_RAW*) { return 0; }
void none_relative(int) {}
const PLAT_INPUT_DEVICES kNoDevices = {none_open, none_close, none_info, none_update, none_read, none_relative,
                                       nullptr};

void note(const PLAT_INPUT_DEVICES* devices, const std::string& what, int64_t value) {
    if (devices && devices->record) devices->record(what.c_str(), value);
}

int target_of(PLAT_DI_GUID guid) {
    switch (guid.kind) {
    case PLAT_DI_MOUSE: return PLAT_INPUT_TARGET_MOUSE;
    case PLAT_DI_KEYBOARD: return PLAT_INPUT_TARGET_KEYBOARD;
    case PLAT_DI_JOYSTICK: return guid.index;
    }
    return PLAT_INPUT_TARGET_OBJECT;
}

// True, with the status, when a test scripted this attempt.
bool scripted(PLAT_INPUT_STEP step, int target, uint32_t object, PLAT_DI_RESULT* status) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        if (it->step != step || it->target != target) continue;
        // PLAT_INPUT_ANY_OBJECT on either side matches, so steps that name no object still find a
        // script made for a particular one.
        if (it->object != PLAT_INPUT_ANY_OBJECT && object != PLAT_INPUT_ANY_OBJECT && it->object != object) continue;
        *status = it->status;
        // Only a positive count runs down. The iterator is dead after the erase, which is fine
        // because the function returns at once.
        if (it->times > 0 && --it->times == 0) scripts.erase(it);
        return true;
    }
    return false;
}

bool scripted(PLAT_INPUT_STEP step, const PLAT_DI_DEVICE* device, PLAT_DI_RESULT* status,
              uint32_t object = PLAT_INPUT_ANY_OBJECT) {
    return scripted(step, target_of(device->guid), object, status);
}

// The joysticks close with the last holder, so a device keeps working after its input object has
// been released.
void session_release(PLAT_DI_SESSION* session) {
    if (--session->refs > 0) return;
    session->devices->joysticks_close();
    delete session;
}

bool is_mouse(const PLAT_DI_DEVICE* d) { return d->guid.kind == PLAT_DI_MOUSE; }
bool is_joystick(const PLAT_DI_DEVICE* d) { return d->guid.kind == PLAT_DI_JOYSTICK; }

// Only an acquired, exclusive mouse holds the pointer; all three conditions must be met.
bool takes_pointer(const PLAT_DI_DEVICE* d) {
    return is_mouse(d) && (d->cooperation & DISCL_EXCLUSIVE) && d->acquired;
}

bool foreground(const PLAT_DI_DEVICE* d) {
    if (d->cooperation & DISCL_BACKGROUND) return true;
    return !focus_lost_once || focus_window == d->window;
}

void set_acquired(PLAT_DI_DEVICE* d, bool acquired) {
    // The pointer's hold is compared before and after the change, so the backend is told only when
    // it really flips. Acquiring a keyboard or a shared mouse therefore leaves the pointer mode
    // alone.
    const bool had_pointer = takes_pointer(d);
    d->acquired = acquired;
    const bool has_pointer = takes_pointer(d);
    if (had_pointer == has_pointer) return;
    d->session->devices->mouse_relative(has_pointer ? 1 : 0);
    note(d->session->devices, has_pointer ? "relative on" : "relative off", 0);
}

bool mouse_acquired() {
    for (const PLAT_DI_DEVICE* d : live_devices)
        if (is_mouse(d) && d->acquired) return true;
    return false;
}

int32_t add_motion(int32_t sum, int32_t delta) {
    // Summed and scaled in 64 bits, then clamped, so a long stretch without reads can't overflow
    // the 32-bit total.
    const int64_t total = static_cast<int64_t>(sum) + static_cast<int64_t>(delta) * PLAT_INPUT_MOTION_SCALE;
    return static_cast<int32_t>(std::clamp<int64_t>(total, -kMotionLimit, kMotionLimit));
}

uint32_t format_size(PLAT_DI_KIND kind) {
    switch (kind) {
    case PLAT_DI_MOUSE: return sizeof(PLAT_DI_MOUSE_STATE);
    case PLAT_DI_KEYBOARD: return PLAT_DI_KEYBOARD_STATE_SIZE;
    case PLAT_DI_JOYSTICK: return sizeof(PLAT_DI_JOYSTICK_STATE);
    }
    return 0;
}

PLAT_DI_KIND format_kind(PLAT_DI_FORMAT format) {
    switch (format) {
    case PLAT_DI_FORMAT_MOUSE: return PLAT_DI_MOUSE;
    case PLAT_DI_FORMAT_KEYBOARD: return PLAT_DI_KEYBOARD;
    case PLAT_DI_FORMAT_JOYSTICK: break;
    }
    return PLAT_DI_JOYSTICK;
}

// A read of a device that is not running: the loss is told once.
PLAT_DI_RESULT unusable(PLAT_DI_DEVICE* d) {
    // Clearing the flag here makes the first read after a loss return DIERR_INPUTLOST and the
    // following ones DIERR_NOTACQUIRED, until the device is acquired again.
    if (d->lost) {
        d->lost = false;
        return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
}

void lose(PLAT_DI_DEVICE* d) {
    // A device that isn't acquired has nothing to lose, so no loss is recorded for it.
    if (!d->acquired) return;
    set_acquired(d, false);
    d->lost = true;
}

// Raw -32768..32767 onto the axis's range: the dead zone around the centre
// gives the centre, the rest of the half axis is stretched over half the
// range, rounded to nearest.
int32_t rescale(int16_t raw, const PLAT_DI_DEVICE::Axis& axis) {
    // The two halves have different divisors because the raw range is uneven; this way -32768
    // gives exactly -1 and 32767 exactly 1.
    const double n = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    const double d = axis.deadzone / static_cast<double>(PLAT_DI_DEADZONE_MAX);
    // Worked out in doubles, since min + max or max - min may not fit in 32 bits.
    const double centre = (static_cast<double>(axis.min) + static_cast<double>(axis.max)) / 2.0;
    const double half = (static_cast<double>(axis.max) - static_cast<double>(axis.min)) / 2.0;
    double value = centre;
    // With range -100..100 and a dead zone of one tenth, raw 16384 is about 0.5, and (0.5 - 0.1) /
    // 0.9 * 100 rounds to 44. Travel starts from the centre at the zone's edge, so there is no
    // jump. A full dead zone (d = 1) stays at the centre and avoids a division by zero.
    if (std::fabs(n) > d && d < 1.0) value = centre + std::copysign((std::fabs(n) - d) / (1.0 - d), n) * half;
    const double rounded = std::round(value);
    return static_cast<int32_t>(std::clamp(rounded, static_cast<double>(axis.min), static_cast<double>(axis.max)));
}

PLAT_DI_RESULT read_joystick(PLAT_DI_DEVICE* d, PLAT_DI_JOYSTICK_STATE* state) {
    PLAT_INPUT_JOYSTICK_RAW raw{};
    if (!d->session->devices->joystick_read(d->guid.index, &raw)) {
        // Unplugged: lost like a device whose window lost the focus.
        lose(d);
        return unusable(d);
    }
    // Axes and buttons the joystick doesn't have stay 0.
    std::memset(state, 0, sizeof(*state));
    for (int a = 0; a < PLAT_DI_JOYSTICK_AXES; ++a)
        if (a < d->axes) state->axis[a] = rescale(raw.axis[a], d->axis[static_cast<size_t>(a)]);
    // All ones is DirectInput's value for a centred hat.
    for (uint32_t& pov : state->pov) pov = 0xFFFFFFFFu;
    for (int b = 0; b < PLAT_DI_JOYSTICK_BUTTONS && b < d->buttons; ++b)
        state->buttons[b] = raw.button[b] ? 0x80 : 0;
    return DI_OK;
}

// The axes a property names: one by its offset, or every one.
bool axis_span(const PLAT_DI_DEVICE* d, uint32_t object, uint32_t how, int* first, int* last) {
    // DIPH_DEVICE addresses the device as a whole, so an object other than 0 is refused. With no
    // axes, last becomes -1, which check_axes turns into DIERR_NOTFOUND.
    if (how == DIPH_DEVICE) {
        if (object != 0) return false;
        *first = 0;
        *last = d->axes - 1;
        return true;
    }
    // Axes are 4 bytes apart in the state, so offset 8 names axis 2 and offset 6 names none.
    if (how != DIPH_BYOFFSET || object % 4 != 0) return false;
    *first = *last = static_cast<int>(object / 4);
    return true;
}

// On DI_OK, first and last are a non-empty span of axes that the device has, so callers can index
// the axis array without further checks.
PLAT_DI_RESULT check_axes(const PLAT_DI_DEVICE* d, uint32_t object, uint32_t how, int* first, int* last) {
    if (!is_joystick(d)) return DIERR_UNSUPPORTED;
    if (!axis_span(d, object, how, first, last)) return DIERR_INVALIDPARAM;
    if (*first < 0 || *last >= d->axes || *last >= PLAT_DI_JOYSTICK_AXES || *first > *last) return DIERR_NOTFOUND;
    return DI_OK;
}

}  // namespace

// ---- the input object ----

PLAT_DI_RESULT plat_di_create(PLAT_HINSTANCE, uint32_t version, PLAT_DI** out) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    PLAT_DI_RESULT status;
    // Asked before the session exists, so a scripted result leaves no joysticks open.
    if (scripted(PLAT_INPUT_STEP_CREATE, PLAT_INPUT_TARGET_OBJECT, PLAT_INPUT_ANY_OBJECT, &status)) return status;
    if (version < PLAT_DI_VERSION) return DIERR_INVALIDPARAM;
    auto* session = new PLAT_DI_SESSION;
    session->devices = plat_input_devices();
    // A negative count from the backend is treated as no joysticks.
    session->joysticks = std::max(session->devices->joysticks_open(), 0);
    session->refs = 1;
    auto* di = new PLAT_DI;
    di->session = session;
    *out = di;
    return DI_OK;
}

PLAT_DI_RESULT plat_di_enum_joysticks(PLAT_DI* di, PLAT_DI_ENUM_CALLBACK callback, void* context) {
    if (!di || !callback) return DIERR_INVALIDPARAM;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_ENUMERATE, PLAT_INPUT_TARGET_OBJECT, PLAT_INPUT_ANY_OBJECT, &status)) return status;
    for (int i = 0; i < di->session->joysticks; ++i) {
        PLAT_INPUT_JOYSTICK_INFO info{};
        // A joystick without information is skipped, and those after it keep their own index in
        // the guid.
        if (!di->session->devices->joystick_info(i, &info)) continue;
        PLAT_DI_INSTANCE instance{};
        instance.guid = {PLAT_DI_JOYSTICK, i};
        std::snprintf(instance.name, sizeof instance.name, "%s", info.name ? info.name : "");
        if (callback(&instance, context) == DIENUM_STOP) break;
    }
    return DI_OK;
}

PLAT_DI_RESULT plat_di_create_device(PLAT_DI* di, PLAT_DI_GUID guid, PLAT_DI_DEVICE** out) {
    if (!di || !out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    int axes = 0, buttons = 0;
    std::string name;
    switch (guid.kind) {
    case PLAT_DI_MOUSE: name = "mouse"; break;
    case PLAT_DI_KEYBOARD: name = "keyboard"; break;
    case PLAT_DI_JOYSTICK: {
        PLAT_INPUT_JOYSTICK_INFO info{};
        // The index is checked first, so the backend is only asked about joysticks the session
        // counted.
        if (guid.index < 0 || guid.index >= di->session->joysticks ||
            !di->session->devices->joystick_info(guid.index, &info))
            return DIERR_NOTFOUND;
        // Clamped to what the joystick state can hold, as the counts bound the loops that fill it.
        axes = std::clamp(info.axes, 0, PLAT_DI_JOYSTICK_AXES);
        buttons = std::clamp(info.buttons, 0, PLAT_DI_JOYSTICK_BUTTONS);
        name = "joystick " + std::to_string(guid.index);
        break;
    }
    default: return DIERR_INVALIDPARAM;
    }
    PLAT_DI_RESULT status;
    if (!scripted(PLAT_INPUT_STEP_CREATE_DEVICE, target_of(guid), PLAT_INPUT_ANY_OBJECT, &status)) status = DI_OK;
    // The attempt is recorded with its status even when it fails.
    note(di->session->devices, "CreateDevice " + name, status);
    if (plat_di_failed(status)) return status;
    auto* d = new PLAT_DI_DEVICE;
    d->session = di->session;
    // The device's own hold on the session, given back in plat_di_device_release.
    ++d->session->refs;
    d->guid = guid;
    d->name = std::move(name);
    d->axes = axes;
    d->buttons = buttons;
    // From here a focus loss can reach the device, so it must leave this list before it is
    // deleted.
    live_devices.push_back(d);
    *out = d;
    return DI_OK;
}

uint32_t plat_di_release(PLAT_DI* di) {
    if (!di) return 0;
    if (--di->refs > 0) return di->refs;
    session_release(di->session);
    delete di;
    return 0;
}

// ---- devices ----

PLAT_DI_RESULT plat_di_set_data_format(PLAT_DI_DEVICE* d, PLAT_DI_FORMAT format) {
    if (!d) return DIERR_INVALIDPARAM;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_SET_DATA_FORMAT, d, &status)) return status;
    if (d->acquired) return DIERR_ACQUIRED;
    // Each kind of device accepts just the format of its own kind, which is why format_size can
    // later go by the kind alone.
    if (format_kind(format) != d->guid.kind) return DIERR_INVALIDPARAM;
    d->has_format = true;
    return DI_OK;
}

PLAT_DI_RESULT plat_di_set_cooperative_level(PLAT_DI_DEVICE* d, PLAT_HWND window, uint32_t flags) {
    if (!d) return DIERR_INVALIDPARAM;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_SET_COOPERATIVE_LEVEL, d, &status)) return status;
    const uint32_t access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const uint32_t when = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    if (flags & ~0xFu) return DIERR_INVALIDPARAM;
    // Comparing for equality demands exactly one flag of each pair; both or neither fail.
    if (access != DISCL_EXCLUSIVE && access != DISCL_NONEXCLUSIVE) return DIERR_INVALIDPARAM;
    if (when != DISCL_FOREGROUND && when != DISCL_BACKGROUND) return DIERR_INVALIDPARAM;
    // Only the mouse can be held exclusively in the background by nobody: a
    // foreground or exclusive level needs the window it follows.
    if ((when == DISCL_FOREGROUND || access == DISCL_EXCLUSIVE) && !plat_is_window(window)) return DIERR_INVALIDPARAM;
    if (d->acquired) return DIERR_ACQUIRED;
    d->cooperation = flags;
    d->window = window;
    return DI_OK;
}

PLAT_DI_RESULT plat_di_set_range(PLAT_DI_DEVICE* d, uint32_t object, uint32_t how, int32_t min, int32_t max) {
    if (!d) return DIERR_INVALIDPARAM;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_SET_RANGE, d, &status, object)) return status;
    int first, last;
    if (PLAT_DI_RESULT bad = check_axes(d, object, how, &first, &last)) return bad;
    if (min >= max) return DIERR_INVALIDPARAM;
    // Everything was checked before this loop, so a refused call changes no axis. The range is
    // used at the next read, even while the device is acquired.
    for (int a = first; a <= last; ++a) {
        d->axis[static_cast<size_t>(a)].min = min;
        d->axis[static_cast<size_t>(a)].max = max;
    }
    return DI_OK;
}

PLAT_DI_RESULT plat_di_set_dword(PLAT_DI_DEVICE* d, uint32_t property, uint32_t object, uint32_t how,
                                 uint32_t value) {
    if (!d) return DIERR_INVALIDPARAM;
    // An unknown property is refused before the scripts are asked, so it never uses one up.
    if (property != DIPROP_DEADZONE) return DIERR_UNSUPPORTED;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_SET_DEADZONE, d, &status, object)) return status;
    int first, last;
    if (PLAT_DI_RESULT bad = check_axes(d, object, how, &first, &last)) return bad;
    if (value > PLAT_DI_DEADZONE_MAX) return DIERR_INVALIDPARAM;
    for (int a = first; a <= last; ++a) d->axis[static_cast<size_t>(a)].deadzone = value;
    return DI_OK;
}

PLAT_DI_RESULT plat_di_query_polled(PLAT_DI_DEVICE* d, PLAT_DI_DEVICE** out) {
    if (!d || !out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_QUERY_POLLED, d, &status)) return status;
    // The result is the same device with one more reference, which the caller must release. The
    // flag belongs to the device, so plat_di_poll then works through either handle.
    d->polled = true;
    ++d->refs;
    *out = d;
    return DI_OK;
}

PLAT_DI_RESULT plat_di_acquire(PLAT_DI_DEVICE* d) {
    if (!d) return DIERR_INVALIDPARAM;
    PLAT_DI_RESULT status;
    // A scripted status replaces these checks but not the work after them, so a scripted DI_OK
    // really acquires the device.
    if (!scripted(PLAT_INPUT_STEP_ACQUIRE, d, &status)) {
        if (!d->has_format)
            status = DIERR_INVALIDPARAM;
        else if (d->acquired)
            status = DI_NOEFFECT;
        else if (!foreground(d))
            status = DIERR_OTHERAPPHASPRIO;
        else if (is_joystick(d) && !d->session->devices->joystick_read(d->guid.index, nullptr))
            status = DIERR_INPUTLOST;  // unplugged
        else
            status = DI_OK;
    }
    note(d->session->devices, "Acquire " + d->name, status);
    // DI_NOEFFECT doesn't come in here, so acquiring a device again leaves the motion gathered so
    // far.
    if (status == DI_OK) {
        d->lost = false;
        set_acquired(d, true);
        // Motion left from before the acquire is dropped, so the first read doesn't jump. Button
        // states are kept.
        if (is_mouse(d)) events.dx = events.dy = events.dz = 0;
    }
    return status;
}

PLAT_DI_RESULT plat_di_unacquire(PLAT_DI_DEVICE* d) {
    if (!d) return DIERR_INVALIDPARAM;
    const PLAT_DI_RESULT status = d->acquired ? DI_OK : DI_NOEFFECT;
    note(d->session->devices, "Unacquire " + d->name, status);
    // After a deliberate release a pending loss is forgotten, and the next read reports
    // DIERR_NOTACQUIRED.
    d->lost = false;
    set_acquired(d, false);
    return status;
}

PLAT_DI_RESULT plat_di_poll(PLAT_DI_DEVICE* d) {
    if (!d) return DIERR_INVALIDPARAM;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_POLL, d, &status)) return status;
    if (!d->polled) return DIERR_NOINTERFACE;
    if (!d->has_format) return DIERR_INVALIDPARAM;
    if (!d->acquired) return unusable(d);
    // Mouse and keyboard state comes from the pumps, so there is nothing to poll.
    if (!is_joystick(d)) return DI_NOEFFECT;
    d->session->devices->joysticks_update();
    // The null target asks only whether the joystick still answers; the values are fetched by
    // plat_di_get_device_state.
    if (!d->session->devices->joystick_read(d->guid.index, nullptr)) {
        lose(d);
        return unusable(d);
    }
    return DI_OK;
}

PLAT_DI_RESULT plat_di_get_device_state(PLAT_DI_DEVICE* d, uint32_t size, void* state) {
    if (!d || !state) return DIERR_INVALIDPARAM;
    PLAT_DI_RESULT status;
    if (scripted(PLAT_INPUT_STEP_GET_STATE, d, &status)) return status;
    // The size must match the kind's state exactly, since the branches below write that many bytes
    // through an untyped pointer.
    if (!d->has_format || size != format_size(d->guid.kind)) return DIERR_INVALIDPARAM;
    if (!d->acquired) return unusable(d);
    switch (d->guid.kind) {
    case PLAT_DI_MOUSE: {
        auto* mouse = static_cast<PLAT_DI_MOUSE_STATE*>(state);
        mouse->x = events.dx;
        mouse->y = events.dy;
        mouse->z = events.dz;
        for (int b = 0; b < PLAT_INPUT_MOUSE_BUTTONS; ++b) mouse->buttons[b] = events.buttons[static_cast<size_t>(b)];
        // Reading consumes the motion, so each read gives the movement since the one before.
        // Buttons are levels and stay.
        events.dx = events.dy = events.dz = 0;
        return DI_OK;
    }
    case PLAT_DI_KEYBOARD:
        std::memcpy(state, events.keys.data(), events.keys.size());
        return DI_OK;
    case PLAT_DI_JOYSTICK: return read_joystick(d, static_cast<PLAT_DI_JOYSTICK_STATE*>(state));
    }
    return DIERR_INVALIDPARAM;
}

uint32_t plat_di_device_release(PLAT_DI_DEVICE* d) {
    if (!d) return 0;
    --d->refs;
    const PLAT_INPUT_DEVICES* devices = d->session->devices;
    // Recorded with the number of references left, while the name and session still exist.
    note(devices, "Release " + d->name, d->refs);
    if (d->refs > 0) return d->refs;
    // Must come before the session is released: giving the pointer back goes through the session's
    // device table.
    set_acquired(d, false);
    std::erase(live_devices, d);
    session_release(d->session);
    delete d;
    return 0;
}

// ---- what the pumps report ----

void plat_input_key(int index, int down) {
    // Index 0 is ignored along with those out of range, so that byte of the keyboard state stays
    // 0.
    if (index <= 0 || index >= PLAT_DI_KEYBOARD_STATE_SIZE) return;
    events.keys[static_cast<size_t>(index)] = down ? 0x80 : 0;
}

void plat_input_mouse_button(int button, int down) {
    if (button < 0 || button >= PLAT_INPUT_MOUSE_BUTTONS) return;
    events.buttons[static_cast<size_t>(button)] = down ? 0x80 : 0;
}

void plat_input_mouse_motion(int32_t dx, int32_t dy) {
    // Without an acquired mouse, motion is dropped instead of piling up for a later read.
    if (!mouse_acquired()) return;
    events.dx = add_motion(events.dx, dx);
    events.dy = add_motion(events.dy, dy);
}

void plat_input_mouse_wheel(int32_t dz) {
    if (!mouse_acquired()) return;
    // Added as it comes, without the scale that pointer motion gets.
    const int64_t total = static_cast<int64_t>(events.dz) + dz;
    events.dz = static_cast<int32_t>(std::clamp<int64_t>(total, -kMotionLimit, kMotionLimit));
}

void plat_input_window_focus(PLAT_HWND window, int focused) {
    // Gaining the focus acquires nothing; the program has to acquire its devices again.
    if (focused) {
        focus_window = window;
        return;
    }
    // Cleared only for the window that held it, so a loss reported after another window's gain
    // doesn't undo that gain.
    if (focus_window == window) focus_window = nullptr;
    focus_lost_once = true;
    for (PLAT_DI_DEVICE* d : live_devices)
        if (d->window == window && !(d->cooperation & DISCL_BACKGROUND)) lose(d);
    // Nothing stays pressed across the loss; a key still held reads down
    // again once the device reports it on the return.
    events = EventState{};
}

int plat_input_mouse_captured() {
    for (const PLAT_DI_DEVICE* d : live_devices)
        if (takes_pointer(d)) return 1;
    return 0;
}

// ---- backends and scripts ----

void plat_input_set_devices(PLAT_BACKEND_KIND kind, const PLAT_INPUT_DEVICES* devices) {
    // A null table brings back the headless default, while for SDL it leaves no devices and
    // kNoDevices takes over.
    if (kind == PLAT_BACKEND_HEADLESS) registered[0] = devices ? devices : &plat_input_devices_headless;
    if (kind == PLAT_BACKEND_SDL) registered[1] = devices;
}

const PLAT_INPUT_DEVICES* plat_input_devices() {
    const PLAT_INPUT_DEVICES* devices = registered[plat_backend_current() == PLAT_BACKEND_SDL ? 1 : 0];
    return devices ? devices : &kNoDevices;
}

void plat_input_script_status(PLAT_INPUT_STEP step, int target, PLAT_DI_RESULT status, int times, uint32_t object) {
    if (times == 0) return;
    // Any negative count means the entry stays until plat_input_reset; a count of zero was dropped
    // above.
    scripts.push_back(Scripted{step, target, object, status, times < 0 ? PLAT_INPUT_FOR_GOOD : times});
}

void plat_input_reset() {
    // Only scripts, events and focus are reset; live devices and the registered tables stay as
    // they are.
    scripts.clear();
    events = EventState{};
    focus_window = nullptr;
    focus_lost_once = false;
}
