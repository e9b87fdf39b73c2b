// The SDL backend on a real X server. These run only where the window
// tests ask for them (ZORBLIN_XVFB_TESTS, set under xvfb-run by
// tests/e2e.cmake) and read what the backend did with the X tools, never
// through SDL itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "support/win_windows.h"

namespace {

// Runs a shell command and returns what it printed, waiting until it ends. The exit status is
// dropped, so a command that fails without output looks the same as one with nothing to say.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// The rest of the line after the label, or empty when the label is absent. Labels must carry their
// trailing spaces, or those end up in the value.
std::string field(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return "";
    const size_t start = at + name.size();
    return text.substr(start, text.find('\n', start) - start);
}

// The command that prints the id of the root's child with that exact name.
std::string top_level_id(const std::string& name) {
    // xwininfo prints a title in quotes followed by a colon, and matching both makes the name
    // exact: "Main" won't match "Main 2". The name sits inside single quotes for the shell, so it
    // must not contain one.
    return "xwininfo -root -children | awk -v n='\"" + name + "\":' 'index($0, n) { print $1; exit }'";
}

// "x y width height map-state" of the one X window with that exact name.
std::string x_window(const std::string& name) {
    // The listing includes unmapped windows, so a hidden window gives its geometry and IsUnMapped,
    // while "none" means it doesn't exist.
    const std::string id = run(top_level_id(name));
    if (id.empty()) return "none";
    const std::string info = run("xwininfo -id " + id);
    return field(info, "Absolute upper-left X:  ") + " " + field(info, "Absolute upper-left Y:  ") + " " +
           field(info, "Width: ") + " " + field(info, "Height: ") + " " + field(info, "Map State: ");
}

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here comes before the SDL backend is chosen, so without an X server the test
        // body doesn't run at all.
        if (!std::getenv("ZORBLIN_XVFB_TESTS")) GTEST_SKIP() << "only under xvfb-run (tests/e2e.cmake)";
        ASSERT_EQ(plat_backend_select(PLAT_BACKEND_SDL), 1);
    }
    void TearDown() override { plat_backend_select(PLAT_BACKEND_HEADLESS); }

    // The X server and the backend work apart from each other, so a change needs time to show. Ten
    // rounds of pumping and a 50 ms sleep make about half a second; nothing is checked for along
    // the way.
    void settle(TestWindows& windows) {
        for (int i = 0; i < 10; ++i) {
            windows.pump();
            run("sleep 0.05");
        }
    }
};

// Follows one window through its life and asks the X server after each step: made but hidden,
// shown, moved and renamed, hidden again, destroyed. Hiding must keep the position and size.
TEST_F(SdlWindowTest, HiddenUntilShownWithItsTitleIconAndGeometry) {
    TestWindows windows;
    // Holds only when the X screen was started at 1024 by 768.
    EXPECT_EQ(plat_get_system_metrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(plat_get_system_metrics(SM_CYSCREEN), 768);
    // The title goes in as Windows-1252 and is looked up below as UTF-8, so the backend has to
    // convert it.
    PLAT_HWND w = windows.create("Plein \xE9" "cran", 352, 274, 320, 220);
    ASSERT_NE(w, nullptr);
    settle(windows);
    // The X window covers the whole rectangle asked for, title bar included.
    EXPECT_EQ(x_window("Plein écran"), "352 274 320 220 IsUnMapped");

    plat_show_window(w, SW_SHOWNORMAL);
    settle(windows);
    EXPECT_EQ(x_window("Plein écran"), "352 274 320 220 IsViewable");
    const std::string id = run(top_level_id("Plein écran"));
    const std::string props = run("xprop -id " + id + " _NET_WM_NAME _NET_WM_ICON");
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Plein écran\""), std::string::npos) << props;
    EXPECT_NE(props.find("Icon (32 x 32)"), std::string::npos) << props;

    plat_set_window_pos(w, PLAT_HWND_TOP, 10, 20, 300, 180, 0);
    plat_set_window_text(w, "Zorblin");
    settle(windows);
    EXPECT_EQ(x_window("Zorblin"), "10 20 300 180 IsViewable");

    plat_show_window(w, SW_HIDE);
    settle(windows);
    EXPECT_EQ(x_window("Zorblin"), "10 20 300 180 IsUnMapped");
    plat_destroy_window(w);
    settle(windows);
    EXPECT_EQ(x_window("Zorblin"), "none");
}

// Paints the client area half red and half blue, presents it and reads single pixels back from a
// screenshot of the root window.
TEST_F(SdlWindowTest, PresentsTheWindowsPixelsBarOverClient) {
    TestWindows windows;
    PLAT_HWND w = windows.create("Pixels", 100, 100, 64, 60);
    ASSERT_NE(w, nullptr);
    plat_show_window(w, SW_SHOWNORMAL);
    settle(windows);
    PLAT_WINDOW_PIXELS client{};
    ASSERT_EQ(plat_window_client_pixels(w, &client), 1);
    const int bar = test_bar_height(w);
    ASSERT_EQ(bar, 20);
    ASSERT_EQ(client.height, 60 - bar);
    // The pitch counts pixels, not bytes, and a pixel is 0x00RRGGBB.
    for (int y = 0; y < client.height; ++y)
        for (int x = 0; x < client.width; ++x) client.pixels[y * client.pitch + x] = x < 32 ? 0x00FF0000 : 0x000000FF;
    plat_window_present(w);
    settle(windows);
    const std::string shot = ::testing::TempDir() + "sdl_window_test.png";
    run("import -window root " + shot);
    // Takes root coordinates: the window's origin of 100, plus the bar height for client rows.
    auto pixel = [&](int x, int y) {
        return run("convert " + shot + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                   " -depth 8 -format '%[hex:p{0,0}]' info:");
    };
    // Client (5, 5) is at root (105, 125), in the red half. The next two take the window's last
    // row and its last column, where an offset or size wrong by one would show.
    EXPECT_EQ(pixel(100 + 5, 100 + bar + 5), "FF0000");
    EXPECT_EQ(pixel(100 + 40, 100 + 59), "0000FF");
    EXPECT_EQ(pixel(100 + 63, 100 + bar), "0000FF");
    EXPECT_EQ(pixel(100 + 64, 100 + bar), "000000");  // outside: the bare root
    EXPECT_EQ(pixel(100 + 62, 100 + 1), "C0C0C0");  // the bar's face past its titles
    std::remove(shot.c_str());
}

// A box is answered from the keyboard by xdotool, started before the box
// blocks this thread. SDL's box has no class, which xdotool's search skips,
// so xwininfo finds it.
void answer_with(const std::string& title, const char* keys) {
    const std::string find = top_level_id(title);
    // Looks for the box up to 100 times, 0.1 s apart, so about ten seconds. The closing & puts it
    // all in the background and lets system return at once. The focus comes before the key so that
    // the box receives it.
    const std::string cmd = "(for i in $(seq 100); do id=$(" + find + "); [ -n \"$id\" ] && break; sleep 0.1; done; " +
                            "xdotool windowfocus --sync $id sleep 0.2 key " + keys + ") >/dev/null 2>&1 &";
    std::system(cmd.c_str());
}

// The answer has to be on its way first, since the box call returns only once a button is chosen.
int box_answered_by(const char* keys, uint32_t flags) {
    answer_with("Box test", keys);
    return plat_message_box(nullptr, "Qualit\xE9 de la musique", "Box test", flags);
}

TEST_F(SdlWindowTest, MessageBoxAnswersEscapeAndReturnAsTheFlagsSay) {
    constexpr uint32_t kDefButton2 = 0x100;
    EXPECT_EQ(box_answered_by("Escape", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(box_answered_by("Return", MB_OKCANCEL), IDOK);
    // A yes/no box has no Cancel, so Escape takes the default button: Yes, or No when the flags
    // make the second button the default.
    EXPECT_EQ(box_answered_by("Escape", MB_YESNO), IDYES);
    EXPECT_EQ(box_answered_by("Escape", MB_YESNO | kDefButton2), IDNO);
    EXPECT_EQ(box_answered_by("Return", MB_OK | MB_ICONEXCLAMATION), IDOK);
}

std::vector<int> dialog_commands;

// Ends the dialog at its first command with result 1, which the test expects back from
// plat_dialog_box_param, and notes which control sent it in the low word of wparam.
intptr_t about_proc(PLAT_HWND dialog, uint32_t message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG) {
        plat_set_dlg_item_text(dialog, 101, "Zorblin \xE9t\xE9");
        return 1;
    }
    if (message == WM_COMMAND) {
        dialog_commands.push_back(plat_loword(wparam));
        plat_end_dialog(dialog, 1);
        return 1;
    }
    return 0;
}

// A dialog shows as a box with its caption and texts and one "Ok"; Return
// presses it.
TEST_F(SdlWindowTest, DialogIsABoxWithItsCaptionAndOk) {
    TestWindows windows;
    PLAT_HWND main = windows.create("Main", 352, 274, 320, 220);
    ASSERT_NE(main, nullptr);
    plat_show_window(main, SW_SHOWNORMAL);
    settle(windows);
    // The title must match the caption in the test dialog's template, or the key finds no box.
    answer_with("About", "Return");
    dialog_commands.clear();
    EXPECT_EQ(plat_dialog_box_param(nullptr, kTestDialogName, main, about_proc, 0), 1);
    EXPECT_EQ(dialog_commands, std::vector<int>{IDOK});
}

}  // namespace

namespace {

// Needs no X server, so it stands outside the fixture and its skip. The two variables stay unset
// for the rest of the process.
TEST(SdlNoDisplayTest, NoWindowWithoutADisplayAndSdlSaysWhy) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_EQ(plat_backend_select(PLAT_BACKEND_SDL), 1);
    {
        TestWindows windows;
        testing::internal::CaptureStderr();
        EXPECT_EQ(windows.create("Zorblin"), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        // rfind at position 0 tests for a prefix. The size check after it then demands some text
        // between prefix and newline, which is SDL's reason.
        EXPECT_EQ(said.rfind("Could not make the window (video): ", 0), 0u) << said;
        EXPECT_GT(said.size(), std::string("Could not make the window (video): \n").size()) << said;
        // A failed creation must not leave a half-made window to be found.
        EXPECT_EQ(plat_find_window(kTestClass, nullptr), nullptr);
    }
    plat_backend_select(PLAT_BACKEND_HEADLESS);
}

}  // namespace
