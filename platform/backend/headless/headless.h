// What the headless backend records and what a test scripts into it.
//
// One ordered record holds everything the program showed or asked of the
// system (windows, priorities, the cursor, boxes, dialogs, help launches,
// heap checks, timers, debug lines), so a test can check the order across
// kinds. Scripts answer boxes, dialogs and launches, feed device events to
// the pump and make window creation fail. The screen is 1024 x 768.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win/win.h"

constexpr int32_t PLAT_HEADLESS_SCREEN_WIDTH = 1024;
constexpr int32_t PLAT_HEADLESS_SCREEN_HEIGHT = 768;

struct PLAT_BOX_RECORD {
    PLAT_HWND owner;
    std::string text;
    std::optional<std::string> caption;  // nullopt: the caller passed NULL
    std::string title;                   // what the box showed ("Error" for NULL)
    uint32_t flags;
};

enum PLAT_RECORD_KIND {
    PLAT_RECORD_WINDOW,      // what: "create <title> x,y wxh", "destroy", "show", "hide", "title <t>",
                             // "icon wxh", "geometry x,y wxh", "minimise", "restore", "maximise",
                             // "raise", "focus"
    PLAT_RECORD_PRIORITY,    // what: "NORMAL", "HIGH", "REALTIME"; value: the class
    PLAT_RECORD_CURSOR,      // what: "show", "hide"
    PLAT_RECORD_BOX,         // what: the text; value: the flags
    PLAT_RECORD_DIALOG,      // what: the caption; value: the answer given
    PLAT_RECORD_HELP,        // what: the absolute path opened; value: the result
    PLAT_RECORD_HEAP_CHECK,  // recorded by the heap check's stand-in
    PLAT_RECORD_TIMER,       // recorded by the timers
    PLAT_RECORD_DEBUG,       // what: the debug line
    PLAT_RECORD_INPUT,       // what: "Acquire mouse", "Release joystick 0", "relative on", ...; value: the
                             // status, or the references left after a Release
};

struct PLAT_RECORD {
    PLAT_RECORD_KIND kind;
    PLAT_HWND window;  // the window concerned, or the box's owner
    std::string what;
    int64_t value;
};

// The record so far, in order (a copy: timer threads may add to it).
std::vector<PLAT_RECORD> plat_headless_record();
// The same as "<kind> <what>" lines ("window show", "priority HIGH"),
// keeping only the kinds whose bit (1 << kind) is in the mask.
std::vector<std::string> plat_headless_record_lines(uint32_t kinds = 0xFFFFFFFFu);
// Adds an entry; for parts of the layer recorded from outside this backend.
void plat_headless_note(PLAT_RECORD_KIND kind, PLAT_HWND window, const std::string& what, int64_t value);

// Message boxes shown so far, in order.
const std::vector<PLAT_BOX_RECORD>& plat_headless_boxes();
// Answers for the next boxes, in order. Once used up, the handler answers
// (it runs while the box is up, so it can look at the program's state), and
// without one, boxes answer IDOK.
void plat_headless_script_answers(const std::vector<int>& answers);
void plat_headless_set_box_handler(std::function<int(const PLAT_BOX_RECORD& box)> handler);
// Lines given to plat_debug_output, in order.
const std::vector<std::string>& plat_headless_debug_lines();

// Dialogs: every time one is up, a copy of what it shows is kept and the
// handler answers with a control id (no handler: IDOK; -1: cannot show).
struct PLAT_DIALOG_CONTROL_RECORD {
    PLAT_DIALOG_ITEM_KIND kind;
    int id;
    int32_t x, y, width, height;
    std::string text;
};
struct PLAT_DIALOG_RECORD {
    PLAT_HWND dialog;
    PLAT_HWND owner;
    std::string caption;
    int32_t x, y, width, height;
    std::vector<PLAT_DIALOG_CONTROL_RECORD> controls;
};
const std::vector<PLAT_DIALOG_RECORD>& plat_headless_dialogs();
void plat_headless_set_dialog_handler(std::function<int(const PLAT_DIALOG_RECORD& dialog)> handler);
// The control's text in a dialog record ("" when there is no such id).
std::string plat_headless_dialog_text(const PLAT_DIALOG_RECORD& dialog, int id);

// Launches of files: recorded, then answered from the script (default 42,
// nothing started). PLAT_HEADLESS_OPEN_REAL runs the real launch instead.
constexpr intptr_t PLAT_HEADLESS_OPEN_REAL = -1;
void plat_headless_script_open(const std::vector<intptr_t>& results);

// Device events: each pump pass takes the next group of the script, then
// runs the hook (which may call plat_device_event itself).
void plat_headless_script_events(const std::vector<std::vector<PLAT_DEVICE_EVENT>>& passes);
void plat_headless_set_pump_hook(std::function<void(int pass)> hook);
int plat_headless_pump_passes();

// Makes the k-th next native window fail to be made (k = 1: the very next one).
void plat_headless_fail_window_create_after(int k);

// The native windows the layer holds now, and the pixels last presented to one.
struct PLAT_HEADLESS_WINDOW {
    PLAT_HWND window;
    std::string title;
    int32_t x, y, width, height;
    int shown;
    PLAT_NATIVE_STATE state;
    int icon_width, icon_height;  // 0 until an icon is set
};
std::vector<PLAT_HEADLESS_WINDOW> plat_headless_windows();
// Width and height of the last frame, and its pixels (row after row, no
// padding); false when nothing has been presented to that window.
bool plat_headless_window_pixels(PLAT_HWND window, int32_t* width, int32_t* height,
                                 std::vector<uint32_t>* pixels);
int plat_headless_cursor_shown();

// Forgets every record, script, handler and hook; windows stay.
void plat_headless_reset();
