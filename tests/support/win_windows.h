// Windows for tests of the window layer (and of anything that opens one):
// a fresh runtime directory, so the single-instance lock of one test never
// meets another's; a class whose procedure records every message it gets
// and answers through DefWindowProc unless told otherwise; a small resource
// set; and builders of device events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win/window.h"
#include "support/scratch.h"

struct SeenMessage {
    PLAT_HWND hwnd;
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const SeenMessage&) const = default;
};

// The class the recorder registers; its menu is kTestMenuName.
constexpr const char* kTestClass = "TestWnd";
constexpr const char* kTestMenuName = "TESTMENU";
constexpr const char* kTestDialogName = "TestBox";
constexpr const char* kTestIconName = "TESTICON";
constexpr uint32_t kTestStringId = 101;
constexpr const char* kTestString = "RESOURCE.DAT";
constexpr uint32_t kTestCommand = 40004;

class TestWindows {
public:
    // with_menu: the class menu is kTestMenuName, else the class has none.
    explicit TestWindows(bool with_menu = true);
    ~TestWindows();
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    PLAT_HWND create(const char* title = "Test", int32_t x = 100, int32_t y = 50, int32_t width = 320,
                     int32_t height = 220, uint32_t style = WS_OVERLAPPEDWINDOW);

    // Every message the class procedure got, in order.
    std::vector<SeenMessage>& seen();
    std::vector<uint32_t> seen_ids() const;
    void forget();
    // Answers a message itself when this returns a value; else DefWindowProc.
    std::function<std::optional<LRESULT>(const SeenMessage&)> answer;
    // Peeks (PM_REMOVE | PM_NOYIELD) and dispatches until nothing comes, at
    // most `passes` times; returns what was peeked, WM_QUIT included.
    std::vector<SeenMessage> pump(int passes = 64);

    const std::string& runtime_dir() const { return scratch_.path(); }

private:
    ScratchDir scratch_;
    std::optional<std::string> previous_runtime_;
};

// The rows of the window's menu bar, as the menus report them.
int test_bar_height(PLAT_HWND window);

PLAT_DEVICE_EVENT device_key(int vk, int scan, bool down, bool extended = false, bool repeat = false);
PLAT_DEVICE_EVENT device_focus(bool focused);
PLAT_DEVICE_EVENT device_button(int32_t x, int32_t y, bool down, int button = 1);
PLAT_DEVICE_EVENT device_motion(int32_t x, int32_t y);
PLAT_DEVICE_EVENT device_close();
PLAT_DEVICE_EVENT device_state(PLAT_NATIVE_STATE state);
PLAT_DEVICE_EVENT device_geometry(int32_t x, int32_t y, int32_t width, int32_t height);
PLAT_DEVICE_EVENT device_expose();
