/*
 * Serves the input layer's device table from joysticks a test scripts, so values set through the
 * plat_headless_input functions come out of the table's read. Opening fixes how many indices info
 * and read accept; a longer list attached later stays partly hidden until the next open. All state
 * is file-level and shared by both sides. Device calls go into the backend's ordered record, and
 * the input lines are filtered back out of it.
 */
#include "platform/backend/headless/headless_input.h"

#include <algorithm>

#include "platform/backend/headless/headless.h"

namespace {

struct Joystick {
    PLAT_HEADLESS_JOYSTICK description;
    PLAT_INPUT_JOYSTICK_RAW raw{};
    bool attached = true;
};

std::vector<Joystick> joysticks;
int opened = 0;  // how many the input object counted when it opened them
int updates = 0;
std::function<void(int)> update_hook;
int relative = 0;

// The pointer leads into the vector, so it holds only until the next attach or reset. A bad index
// gives null, which turns the setters into no-ops.
Joystick* find(int index) {
    if (index < 0 || index >= static_cast<int>(joysticks.size())) return nullptr;
    return &joysticks[static_cast<size_t>(index)];
}

int headless_open() {
    opened = static_cast<int>(joysticks.size());
    return opened;
}

void headless_close() { opened = 0; }

int headless_info(int index, PLAT_INPUT_JOYSTICK_INFO* info) {
    // A negative index passes the count test and is refused by find. Both checks matter: after
    // opening with 2 and attaching a list of 1, index 1 passes the count but finds nothing.
    const Joystick* j = index < opened ? find(index) : nullptr;
    if (!j || !info) return 0;
    // Borrowed from the description, so the name lasts only until the list is replaced or cleared.
    info->name = j->description.name.c_str();
    info->axes = j->description.axes;
    info->buttons = j->description.buttons;
    return 1;
}

void headless_update() {
    if (update_hook) update_hook(updates);
    ++updates;
}

int headless_read(int index, PLAT_INPUT_JOYSTICK_RAW* raw) {
    const Joystick* j = index < opened ? find(index) : nullptr;
    // A detached joystick keeps its slot, so the other indices do not shift and info still answers
    // for it.
    if (!j || !j->attached) return 0;
    if (raw) *raw = j->raw;
    return 1;
}

void headless_relative(int on) { relative = on ? 1 : 0; }

void headless_record(const char* what, int64_t value) {
    plat_headless_note(PLAT_RECORD_INPUT, nullptr, what, value);
}

}  // namespace

const PLAT_INPUT_DEVICES plat_input_devices_headless = {
    headless_open, headless_close, headless_info, headless_update, headless_read, headless_relative, headless_record,
};

void plat_headless_input_attach(const std::vector<PLAT_HEADLESS_JOYSTICK>& list) {
    // New entries start attached with zeroed raw values; the opened count is left as it was.
    joysticks.clear();
    for (const PLAT_HEADLESS_JOYSTICK& description : list) joysticks.push_back(Joystick{description, {}, true});
}

void plat_headless_input_axis(int joystick, int axis, int16_t raw) {
    Joystick* j = find(joystick);
    if (j && axis >= 0 && axis < PLAT_DI_JOYSTICK_AXES) j->raw.axis[axis] = raw;
}

void plat_headless_input_button(int joystick, int button, int down) {
    Joystick* j = find(joystick);
    if (j && button >= 0 && button < PLAT_DI_JOYSTICK_BUTTONS) j->raw.button[button] = down ? 1 : 0;
}

void plat_headless_input_detach(int joystick) {
    if (Joystick* j = find(joystick)) j->attached = false;
}

void plat_headless_input_set_update_hook(std::function<void(int)> hook) {
    update_hook = std::move(hook);
}

int plat_headless_input_relative() { return relative; }

std::vector<std::string> plat_headless_input_lines() {
    std::vector<std::string> lines;
    for (const PLAT_RECORD& entry : plat_headless_record())
        if (entry.kind == PLAT_RECORD_INPUT) lines.push_back(entry.what);
    return lines;
}

void plat_headless_input_reset() {
    joysticks.clear();
    opened = 0;
    updates = 0;
    update_hook = nullptr;
    relative = 0;
    plat_input_reset();
}
