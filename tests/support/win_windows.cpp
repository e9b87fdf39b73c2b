/*
 * Sets up the window layer on the headless backend with a resource set, a window class and a
 * recording procedure, and undoes it afterwards. A queued message goes from pump() through
 * plat_dispatch_message to record_proc, which stores it and then asks the test's answer before
 * falling back to the default. The recorder's state is global, so only one TestWindows may live at
 * a time. Tests describe input with the device_ builders, which start from a zeroed event and set
 * the fields they are given.
 */
#include "support/win_windows.h"

#include <cstdlib>

#include "platform/backend/headless/headless.h"
#include "platform/win/menu.h"
#include "platform/win/menu_bar.h"
#include "platform/win/resources.h"

namespace {

// The procedure is a plain function with no room for an object pointer, so it finds its owner
// here.
TestWindows* current = nullptr;

// MF_END closes a level: Exit ends the Game popup, Help ends the bar and About ends the Help
// popup.
const PLAT_MENU_TEMPLATE_ITEM kMenuItems[] = {
    {MF_POPUP, 0, "&Game"},
    {MF_STRING, kTestCommand, "&Back to Game"},
    {MF_STRING | MF_END, 40005, "E&xit\tAlt+F4"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING | MF_END, 41002, "&About"},
};
const PLAT_MENU_RESOURCE kMenus[] = {
    {kTestMenuName, PLAT_LANG_ENGLISH, kMenuItems, static_cast<int>(std::size(kMenuItems))},
};
const PLAT_STRING_RESOURCE kStrings[] = {{kTestStringId, kTestString}, {102, ""}};
const PLAT_DIALOG_ITEM kDialogItems[] = {
    {PLAT_DIALOG_STATIC_CENTRE, 101, 4, 10, 160, 8, ""},
    {PLAT_DIALOG_ICON, 108, 4, 4, 32, 32, kTestIconName},
    {PLAT_DIALOG_DEFAULT_BUTTON, IDOK, 70, 80, 29, 14, "&Ok"},
};
const PLAT_DIALOG_RESOURCE kDialogs[] = {
    {kTestDialogName, "About", 0, "Arial", 8, 0, 0, 168, 96, kDialogItems,
     static_cast<int>(std::size(kDialogItems))},
};
void draw_icon(uint32_t* pixels, int width, int height) {
    for (int i = 0; i < width * height; ++i) pixels[i] = 0xFF00FF00;
}
const PLAT_ICON_RESOURCE kIcons[] = {{kTestIconName, 32, 32, draw_icon}};
// The counts are written by hand and must follow the arrays.
const PLAT_RESOURCES kResources = {kStrings, 2, kMenus, 1, kDialogs, 1, kIcons, 1};

LRESULT record_proc(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    const SeenMessage m{window, message, wparam, lparam};
    if (!current) return plat_def_window_proc(window, message, wparam, lparam);
    // Stored before the answer runs, so messages sent from inside it come later in the list.
    current->seen().push_back(m);
    if (current->answer)
        if (std::optional<LRESULT> r = current->answer(m)) return *r;
    return plat_def_window_proc(window, message, wparam, lparam);
}

std::vector<SeenMessage> seen_store;

}  // namespace

TestWindows::TestWindows(bool with_menu) {
    // The optional keeps an unset variable apart from one set but empty, for the restore in the
    // destructor.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) previous_runtime_ = old;
    setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
    plat_headless_reset();
    // Must come before plat_load_icon, which asks for an icon of this set by name.
    plat_resources_install(&kResources);
    PLAT_WNDCLASS wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.proc = record_proc;
    wc.icon = plat_load_icon(nullptr, kTestIconName);
    wc.background = plat_get_stock_object(BLACK_BRUSH);
    wc.menu_name = with_menu ? kTestMenuName : nullptr;
    wc.class_name = kTestClass;
    plat_register_class(&wc);
    current = this;
    seen_store.clear();
}

TestWindows::~TestWindows() {
    // From here the default handling takes the messages, so the test's answer cannot hold up the
    // teardown.
    answer = nullptr;
    while (PLAT_HWND w = plat_find_window(kTestClass, nullptr)) {
        // A window that will not go would be found again forever.
        if (!plat_destroy_window(w)) break;
    }
    plat_unregister_class(kTestClass, nullptr);
    // Whatever the test left queued goes with it.
    PLAT_MSG msg;
    while (plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    }
    // Cleared after the windows are gone; until then record_proc still stores their last messages.
    current = nullptr;
    plat_resources_install(nullptr);
    plat_headless_reset();
    // The scratch directory is a member, so it is removed after this.
    if (previous_runtime_)
        setenv("XDG_RUNTIME_DIR", previous_runtime_->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

PLAT_HWND TestWindows::create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t style) {
    return plat_create_window(0, kTestClass, title, style, x, y, width, height, nullptr, 0, nullptr, nullptr);
}

std::vector<SeenMessage>& TestWindows::seen() {
    return seen_store;
}

std::vector<uint32_t> TestWindows::seen_ids() const {
    std::vector<uint32_t> ids;
    for (const SeenMessage& m : seen_store) ids.push_back(m.message);
    return ids;
}

void TestWindows::forget() {
    seen_store.clear();
}

std::vector<SeenMessage> TestWindows::pump(int passes) {
    std::vector<SeenMessage> peeked;
    PLAT_MSG msg;
    // The limit ends the loop even if handling a message keeps posting another.
    for (int i = 0; i < passes && plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD); ++i) {
        peeked.push_back(SeenMessage{msg.hwnd, msg.message, msg.wparam, msg.lparam});
        // Recorded but not dispatched; what is queued behind it stays there.
        if (msg.message == WM_QUIT) break;
        plat_translate_message(&msg);
        plat_dispatch_message(&msg);
    }
    return peeked;
}

int test_bar_height(PLAT_HWND window) {
    return plat_menu_bar_height(window);
}

PLAT_DEVICE_EVENT device_key(int vk, int scan, bool down, bool extended, bool repeat) {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_KEY;
    e.virtual_key = vk;
    e.scan_code = scan;
    e.down = down ? 1 : 0;
    e.extended = extended ? 1 : 0;
    e.repeat = repeat ? 1 : 0;
    return e;
}

PLAT_DEVICE_EVENT device_focus(bool focused) {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_FOCUS;
    e.value = focused ? 1 : 0;
    return e;
}

PLAT_DEVICE_EVENT device_button(int32_t x, int32_t y, bool down, int button) {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_BUTTON;
    e.value = button;
    e.down = down ? 1 : 0;
    e.x = x;
    e.y = y;
    return e;
}

PLAT_DEVICE_EVENT device_motion(int32_t x, int32_t y) {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_MOTION;
    e.x = x;
    e.y = y;
    return e;
}

PLAT_DEVICE_EVENT device_close() {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_CLOSE;
    return e;
}

PLAT_DEVICE_EVENT device_state(PLAT_NATIVE_STATE state) {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_STATE;
    e.value = state;
    return e;
}

PLAT_DEVICE_EVENT device_geometry(int32_t x, int32_t y, int32_t width, int32_t height) {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_GEOMETRY;
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    return e;
}

PLAT_DEVICE_EVENT device_expose() {
    PLAT_DEVICE_EVENT e{};
    e.kind = PLAT_DEVICE_EXPOSE;
    return e;
}
