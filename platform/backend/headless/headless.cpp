// The headless backend: no device. Everything the layer asks of a device is
// recorded in one ordered list for the tests to read; boxes, dialogs and
// launches answer from scripts, and device events come from a script or a
// hook run at every pump pass.
#include "platform/backend/headless/headless.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless_screen.h"
#include "platform/win/window.h"

struct PLAT_NATIVE_WINDOW {
    PLAT_HEADLESS_WINDOW info;
    std::vector<uint32_t> pixels;
    int32_t frame_width = 0;
    int32_t frame_height = 0;
    // Stays false until the first present; plat_headless_window_pixels passes over such a window.
    bool presented = false;
};

namespace {

// The same value plat_shell_open_with_desktop returns when its launch starts, so an unscripted
// open counts as a success.
constexpr intptr_t kDefaultOpenResult = 42;

// Timer threads add to the record and the debug lines; everything else here
// is the main thread's, but one lock keeps the rule simple.
std::mutex headless_mutex;
std::vector<PLAT_RECORD> record;
std::vector<PLAT_BOX_RECORD> boxes;
// Taken from the front, one for each box; once it is empty the box handler decides.
std::deque<int> answers;
std::function<int(const PLAT_BOX_RECORD&)> box_handler;
std::vector<std::string> debug_lines;
std::vector<PLAT_DIALOG_RECORD> dialogs;
std::function<int(const PLAT_DIALOG_RECORD&)> dialog_handler;
std::deque<intptr_t> open_results;
// One inner list for each pump pass. An empty inner list is a pass in which the device reports
// nothing.
std::deque<std::vector<PLAT_DEVICE_EVENT>> event_passes;
std::function<void(int)> pump_hook;
int pump_passes = 0;
// Counts window creations down to the one that is to fail; 0 means none will.
int window_fail_countdown = 0;
// The live windows in order of creation. The pointers are the same ones the shared layer holds,
// and headless_window_destroy both removes and deletes them.
std::vector<PLAT_NATIVE_WINDOW*> natives;
int cursor_shown = 1;

// The caller must already hold headless_mutex. The mutex is not recursive, so taking it here again
// would hang or worse.
void note_locked(PLAT_RECORD_KIND kind, PLAT_HWND window, std::string what, int64_t value) {
    record.push_back(PLAT_RECORD{kind, window, std::move(what), value});
}

// Position, then size: 10, 20, 640, 480 becomes "10,20 640x480". Tests that compare record lines
// depend on this form.
std::string rect_text(int32_t x, int32_t y, int32_t width, int32_t height) {
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
           std::to_string(height);
}

// Takes the lock itself, so it must not be called with headless_mutex held; code that holds it
// uses note_locked.
void note_window(PLAT_NATIVE_WINDOW* native, std::string what) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    note_locked(PLAT_RECORD_WINDOW, native->info.window, std::move(what), 0);
}

// The box is recorded before it is answered, so a handler already finds it in the list. A scripted
// answer wins over the handler, and with neither the box returns IDOK.
int headless_message_box(const PLAT_BOX_REQUEST* box) {
    PLAT_BOX_RECORD copy;
    std::function<int(const PLAT_BOX_RECORD&)> handler;
    {
        std::lock_guard<std::mutex> lock(headless_mutex);
        PLAT_BOX_RECORD entry;
        entry.owner = box->owner;
        entry.text = box->text;
        if (box->caption) entry.caption = box->caption;
        entry.title = box->title;
        entry.flags = box->flags;
        boxes.push_back(entry);
        note_locked(PLAT_RECORD_BOX, box->owner, box->text, box->flags);
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (!box_handler) return IDOK;
        // boxes already has its own copy, so the local entry can be moved out. The handler is
        // copied too, which lets it replace or clear box_handler while it runs.
        copy = std::move(entry);
        handler = box_handler;
    }
    // Outside the lock: the handler looks at the program, which may record.
    return handler(copy);
}

void headless_debug_line(const char* text) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    debug_lines.emplace_back(text);
    note_locked(PLAT_RECORD_DEBUG, nullptr, text, 0);
}

PLAT_NATIVE_WINDOW* headless_window_create(const PLAT_NATIVE_WINDOW_DESC* desc) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    // With a countdown of 2 the first creation leaves 1 and succeeds; the second reaches 0 and
    // returns NULL. It then stays at 0, so later creations work again. The failed one adds no
    // record line.
    if (window_fail_countdown > 0 && --window_fail_countdown == 0) return nullptr;
    auto* native = new PLAT_NATIVE_WINDOW;
    native->info = PLAT_HEADLESS_WINDOW{desc->window, desc->title ? desc->title : "", desc->x, desc->y,
                                        desc->width, desc->height, 0, PLAT_NATIVE_NORMAL, 0, 0};
    natives.push_back(native);
    note_locked(PLAT_RECORD_WINDOW, desc->window,
                "create " + native->info.title + " " + rect_text(desc->x, desc->y, desc->width, desc->height),
                0);
    return native;
}

void headless_window_destroy(PLAT_NATIVE_WINDOW* native) {
    {
        std::lock_guard<std::mutex> lock(headless_mutex);
        // Noted before the delete below, because the entry needs the window handle stored in the
        // object.
        note_locked(PLAT_RECORD_WINDOW, native->info.window, "destroy", 0);
        std::erase(natives, native);
    }
    delete native;
}

void headless_window_set_title(PLAT_NATIVE_WINDOW* native, const char* title) {
    native->info.title = title ? title : "";
    note_window(native, "title " + native->info.title);
}

// The pixels are ignored; only the icon's size is kept and recorded.
void headless_window_set_icon(PLAT_NATIVE_WINDOW* native, const uint32_t*, int width, int height) {
    native->info.icon_width = width;
    native->info.icon_height = height;
    note_window(native, "icon " + std::to_string(width) + "x" + std::to_string(height));
}

void headless_window_set_geometry(PLAT_NATIVE_WINDOW* native, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
    native->info.x = x;
    native->info.y = y;
    native->info.width = width;
    native->info.height = height;
    note_window(native, "geometry " + rect_text(x, y, width, height));
}

void headless_window_show(PLAT_NATIVE_WINDOW* native, int shown) {
    native->info.shown = shown ? 1 : 0;
    note_window(native, shown ? "show" : "hide");
}

void headless_window_set_state(PLAT_NATIVE_WINDOW* native, PLAT_NATIVE_STATE state) {
    native->info.state = state;
    // Indexed by PLAT_NATIVE_STATE, so the order has to match the enum: normal, minimised,
    // maximised.
    static const char* const names[] = {"restore", "minimise", "maximise"};
    note_window(native, names[state]);
}

void headless_window_raise(PLAT_NATIVE_WINDOW* native) {
    note_window(native, "raise");
}

void headless_window_focus(PLAT_NATIVE_WINDOW* native) {
    note_window(native, "focus");
}

// Keeps a copy of the frame for plat_headless_window_pixels. Unlike the other window calls it adds
// nothing to the record, so frames do not show up among the lines a test compares.
void headless_window_present(PLAT_NATIVE_WINDOW* native, const uint32_t* pixels, int32_t width,
                             int32_t height, int32_t pitch) {
    // Sized once per window size, so presenting a frame allocates nothing.
    native->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Copies row by row because pitch may exceed width. With width 640 and pitch 656, row 1 is
    // read from pixel 656 and stored at 640, which leaves the copy without gaps.
    for (int32_t row = 0; row < height; ++row) {
        const uint32_t* from = pixels + static_cast<size_t>(row) * static_cast<size_t>(pitch);
        std::copy(from, from + width, native->pixels.begin() + static_cast<ptrdiff_t>(row) * width);
    }
    native->frame_width = width;
    native->frame_height = height;
    native->presented = true;
}

// Takes one scripted pass, delivers its events in order, then runs the hook with the pass number,
// counted from 0. The hook runs even when no script is left.
void headless_pump_events() {
    std::vector<PLAT_DEVICE_EVENT> pass;
    std::function<void(int)> hook;
    int number;
    {
        std::lock_guard<std::mutex> lock(headless_mutex);
        number = pump_passes++;
        if (!event_passes.empty()) {
            pass = std::move(event_passes.front());
            event_passes.pop_front();
        }
        hook = pump_hook;
    }
    // Delivered with the lock released: the shared layer may answer an event by calling back into
    // this backend, which locks again.
    for (const PLAT_DEVICE_EVENT& event : pass) plat_device_event(&event);
    if (hook) hook(number);
}

void headless_screen_size(int32_t* width, int32_t* height) {
    *width = PLAT_HEADLESS_SCREEN_WIDTH;
    *height = PLAT_HEADLESS_SCREEN_HEIGHT;
}

void headless_cursor_show(int shown) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    cursor_shown = shown ? 1 : 0;
    // The entry's value is the argument as given, while cursor_shown is reduced to 0 or 1.
    note_locked(PLAT_RECORD_CURSOR, nullptr, shown ? "show" : "hide", shown);
}

// Copies the view into a record of its own, since the controls and texts behind the view's
// pointers belong to the caller. NULL texts become empty strings.
int headless_dialog(const PLAT_DIALOG_VIEW* view) {
    PLAT_DIALOG_RECORD entry;
    entry.dialog = view->dialog;
    entry.owner = view->owner;
    entry.caption = view->caption ? view->caption : "";
    entry.x = view->x;
    entry.y = view->y;
    entry.width = view->width;
    entry.height = view->height;
    for (int i = 0; i < view->count; ++i) {
        const PLAT_DIALOG_CONTROL& c = view->controls[i];
        entry.controls.push_back(
            PLAT_DIALOG_CONTROL_RECORD{c.kind, c.id, c.x, c.y, c.width, c.height, c.text ? c.text : ""});
    }
    std::function<int(const PLAT_DIALOG_RECORD&)> handler;
    bool asked_before;
    {
        std::lock_guard<std::mutex> lock(headless_mutex);
        // Must be worked out before the push below, or the dialog would match its own new entry.
        // Only the last record is compared, so another dialog shown in between makes this one
        // count as new.
        asked_before = !dialogs.empty() && dialogs.back().dialog == view->dialog;
        dialogs.push_back(entry);
        handler = dialog_handler;
    }
    // Without a handler the user presses OK once; a dialog that stays up
    // after that is given up, so a test never hangs on it.
    const int answer = handler ? handler(entry) : asked_before ? -1 : IDOK;
    // Locked a second time because the entry carries the answer. Whatever the handler caused to be
    // recorded therefore stands before the dialog's own line.
    std::lock_guard<std::mutex> lock(headless_mutex);
    note_locked(PLAT_RECORD_DIALOG, view->dialog, entry.caption, answer);
    return answer;
}

intptr_t headless_open_file(const char* absolute_path) {
    intptr_t result = kDefaultOpenResult;
    {
        std::lock_guard<std::mutex> lock(headless_mutex);
        if (!open_results.empty()) {
            result = open_results.front();
            open_results.pop_front();
        }
    }
    // The script can ask for a real launch with this special value; its result then replaces the
    // marker, so the record shows what the launch returned. It runs outside the lock.
    if (result == PLAT_HEADLESS_OPEN_REAL) result = plat_shell_open_with_desktop(absolute_path);
    std::lock_guard<std::mutex> lock(headless_mutex);
    note_locked(PLAT_RECORD_HELP, nullptr, absolute_path, result);
    return result;
}

const char* priority_name(uint32_t priority_class) {
    switch (priority_class) {
    case NORMAL_PRIORITY_CLASS: return "NORMAL";
    case HIGH_PRIORITY_CLASS: return "HIGH";
    case REALTIME_PRIORITY_CLASS: return "REALTIME";
    default: return "OTHER";
    }
}

void headless_priority_changed(uint32_t priority_class) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    note_locked(PLAT_RECORD_PRIORITY, nullptr, priority_name(priority_class), priority_class);
}

}  // namespace

// Filled by position, so the order must match the members of PLAT_BACKEND. A member added there
// needs its entry at the same place here.
const PLAT_BACKEND plat_backend_headless = {
    PLAT_BACKEND_HEADLESS,
    headless_message_box,
    headless_debug_line,
    headless_window_create,
    headless_window_destroy,
    headless_window_set_title,
    headless_window_set_icon,
    headless_window_set_geometry,
    headless_window_show,
    headless_window_set_state,
    headless_window_raise,
    headless_window_focus,
    headless_window_present,
    headless_pump_events,
    headless_screen_size,
    headless_cursor_show,
    headless_dialog,
    headless_open_file,
    headless_priority_changed,
    headless_screen_changed,
};

// Returns a copy made under the lock, so the caller can walk it while timer threads go on adding
// entries.
std::vector<PLAT_RECORD> plat_headless_record() {
    std::lock_guard<std::mutex> lock(headless_mutex);
    return record;
}

// Bit n of kinds selects the record kind with value n: a mask of 4 keeps kind 2, whose lines start
// with "cursor". The names must stay in the enum's order. An entry's window and value are left out
// of its line.
std::vector<std::string> plat_headless_record_lines(uint32_t kinds) {
    static const char* const names[] = {"window", "priority", "cursor", "box",  "dialog",
                                        "help",   "heap",     "timer",  "debug", "input"};
    std::vector<std::string> lines;
    for (const PLAT_RECORD& entry : plat_headless_record()) {
        if (!(kinds & (1u << entry.kind))) continue;
        lines.push_back(std::string(names[entry.kind]) + " " + entry.what);
    }
    return lines;
}

void plat_headless_note(PLAT_RECORD_KIND kind, PLAT_HWND window, const std::string& what, int64_t value) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    note_locked(kind, window, what, value);
}

// A reference to the live list: later boxes appear in it and plat_headless_reset empties it.
// References to single entries do not survive the list's growth.
const std::vector<PLAT_BOX_RECORD>& plat_headless_boxes() {
    return boxes;
}

// Replaces whatever answers are still waiting, unlike plat_headless_script_events, which adds to
// its queue.
void plat_headless_script_answers(const std::vector<int>& script) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    answers.assign(script.begin(), script.end());
}

void plat_headless_set_box_handler(std::function<int(const PLAT_BOX_RECORD& box)> handler) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    box_handler = std::move(handler);
}

const std::vector<std::string>& plat_headless_debug_lines() {
    return debug_lines;
}

const std::vector<PLAT_DIALOG_RECORD>& plat_headless_dialogs() {
    return dialogs;
}

void plat_headless_set_dialog_handler(std::function<int(const PLAT_DIALOG_RECORD& dialog)> handler) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    dialog_handler = std::move(handler);
}

// Gives the text of the first control with this id. An unknown id also gives "", so the result
// cannot tell a missing control from one without text.
std::string plat_headless_dialog_text(const PLAT_DIALOG_RECORD& dialog, int id) {
    for (const PLAT_DIALOG_CONTROL_RECORD& c : dialog.controls)
        if (c.id == id) return c.text;
    return "";
}

void plat_headless_script_open(const std::vector<intptr_t>& results) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    open_results.assign(results.begin(), results.end());
}

// Adds the passes behind those still waiting, so a script can be built up over several calls.
void plat_headless_script_events(const std::vector<std::vector<PLAT_DEVICE_EVENT>>& passes) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    event_passes.insert(event_passes.end(), passes.begin(), passes.end());
}

void plat_headless_set_pump_hook(std::function<void(int pass)> hook) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    pump_hook = std::move(hook);
}

int plat_headless_pump_passes() {
    std::lock_guard<std::mutex> lock(headless_mutex);
    return pump_passes;
}

// A k of 1 fails the very next creation, 2 the one after it; 0 or less cancels a pending failure.
void plat_headless_fail_window_create_after(int k) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    window_fail_countdown = k > 0 ? k : 0;
}

// Returns copies of the state of windows not yet destroyed, oldest first; they do not follow later
// changes.
std::vector<PLAT_HEADLESS_WINDOW> plat_headless_windows() {
    std::lock_guard<std::mutex> lock(headless_mutex);
    std::vector<PLAT_HEADLESS_WINDOW> list;
    for (const PLAT_NATIVE_WINDOW* native : natives) list.push_back(native->info);
    return list;
}

// Returns false, with the outputs untouched, when no live window has this handle or it has not
// been presented yet.
bool plat_headless_window_pixels(PLAT_HWND window, int32_t* width, int32_t* height,
                                 std::vector<uint32_t>* pixels) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    for (const PLAT_NATIVE_WINDOW* native : natives) {
        if (native->info.window != window || !native->presented) continue;
        *width = native->frame_width;
        *height = native->frame_height;
        *pixels = native->pixels;
        return true;
    }
    return false;
}

int plat_headless_cursor_shown() {
    std::lock_guard<std::mutex> lock(headless_mutex);
    return cursor_shown;
}

// Clears records, scripts, handlers and counters, but leaves natives and cursor_shown. Windows
// still open belong to the shared layer, which can go on using and destroying them after a reset.
void plat_headless_reset() {
    std::lock_guard<std::mutex> lock(headless_mutex);
    record.clear();
    boxes.clear();
    answers.clear();
    box_handler = nullptr;
    debug_lines.clear();
    dialogs.clear();
    dialog_handler = nullptr;
    open_results.clear();
    event_passes.clear();
    pump_hook = nullptr;
    pump_passes = 0;
    window_fail_countdown = 0;
}
