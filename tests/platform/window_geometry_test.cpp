/*
 * Checks window classes, the making of windows and the ways it can fail, and the arithmetic
 * between outer, client and screen coordinates. Results of the window calls are held against
 * plat_headless_windows, the device's own list, so both sides have to agree. Tests that make
 * windows start with a TestWindows, which supplies the class that its create uses.
 */
#include <gtest/gtest.h>

#include "platform/backend/headless/headless.h"
#include "platform/win/window.h"
#include "support/win_windows.h"

namespace {

LRESULT plain_proc(PLAT_HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    return plat_def_window_proc(w, m, wp, lp);
}

// Answering -1 to WM_CREATE refuses the window; other messages get the default handling.
LRESULT refusing_proc(PLAT_HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    return m == WM_CREATE ? -1 : plat_def_window_proc(w, m, wp, lp);
}

TEST(WindowClassTest, ADuplicateClassFailsWhateverItsCase) {
    TestWindows windows;
    PLAT_WNDCLASS wc{};
    wc.proc = plain_proc;
    // Only the name changes between the three registrations, so it alone decides: "testwnd"
    // clashes with a class that is already there, and "Other" is accepted once and then refused.
    wc.class_name = "testwnd";
    EXPECT_EQ(plat_register_class(&wc), 0);
    wc.class_name = "Other";
    EXPECT_NE(plat_register_class(&wc), 0);
    EXPECT_EQ(plat_register_class(&wc), 0);
    // A class with a window cannot go; without one it can.
    PLAT_HWND w = plat_create_window(0, "Other", "o", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(plat_unregister_class("Other", nullptr), 0);
    plat_destroy_window(w);
    EXPECT_EQ(plat_unregister_class("Other", nullptr), 1);
    EXPECT_EQ(plat_create_window(0, "Other", "o", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr), nullptr);
}

TEST(WindowGeometryTest, TheOuterRectangleIsTheNativeWindowsAndTheBarIsTheOnlyNonClientPart) {
    TestWindows windows;
    PLAT_HWND w = windows.create("Zorblin", 352, 274, 320, 220);
    ASSERT_NE(w, nullptr);
    const int32_t bar = test_bar_height(w);

    const std::vector<PLAT_HEADLESS_WINDOW> natives = plat_headless_windows();
    ASSERT_EQ(natives.size(), 1u);
    EXPECT_EQ(natives[0].title, "Zorblin");
    EXPECT_EQ(natives[0].x, 352);
    EXPECT_EQ(natives[0].y, 274);
    EXPECT_EQ(natives[0].width, 320);
    EXPECT_EQ(natives[0].height, 220);
    EXPECT_EQ(natives[0].shown, 0) << "windows start hidden";
    EXPECT_EQ(natives[0].icon_width, 32);
    EXPECT_EQ(plat_get_window_long(w, GWL_STYLE) & WS_VISIBLE, 0);

    PLAT_RECT rect;
    // The right and bottom edges are exclusive: 352 + 320 = 672 and 274 + 220 = 494.
    ASSERT_EQ(plat_get_window_rect(w, &rect), 1);
    EXPECT_EQ(rect.left, 352);
    EXPECT_EQ(rect.top, 274);
    EXPECT_EQ(rect.right, 672);
    EXPECT_EQ(rect.bottom, 494);
    // The client rectangle starts at 0, 0, so its right and bottom are its width and height. Only
    // the height loses the bar.
    ASSERT_EQ(plat_get_client_rect(w, &rect), 1);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 220 - bar);
    // The client's origin lies directly below the bar, at the outer left edge, because there is no
    // side border or caption to add.
    PLAT_POINT corner = {0, 0};
    ASSERT_EQ(plat_client_to_screen(w, &corner), 1);
    EXPECT_EQ(corner.x, 352);
    EXPECT_EQ(corner.y, 274 + bar);
}

TEST(WindowGeometryTest, TheMenuBarIsTwentyRows) {
    TestWindows windows;
    PLAT_HWND w = windows.create();
    PLAT_RECT rect;
    plat_get_client_rect(w, &rect);
    // The default test window is 220 rows high outside, so a client of 200 leaves 20 for the bar.
    EXPECT_EQ(rect.bottom, 200);
}

TEST(WindowGeometryTest, AdjustWindowRectAddsTheBarOnlyWithAMenu) {
    struct Case {
        int has_menu;
        PLAT_RECT want;
    };
    // With a menu the top moves up by the 20 rows of the bar, from 274 to 254, and the bottom
    // stays, so the client keeps its 200 rows. Without one the rectangle is unchanged in spite of
    // the WS_OVERLAPPEDWINDOW style.
    for (const Case& c : {Case{1, {352, 254, 672, 474}}, Case{0, {352, 274, 672, 474}}}) {
        PLAT_RECT rect = {352, 274, 672, 474};
        ASSERT_EQ(plat_adjust_window_rect(&rect, WS_OVERLAPPEDWINDOW, c.has_menu), 1);
        EXPECT_EQ(rect.left, c.want.left);
        EXPECT_EQ(rect.top, c.want.top) << c.has_menu;
        EXPECT_EQ(rect.right, c.want.right);
        EXPECT_EQ(rect.bottom, c.want.bottom);
    }
    EXPECT_EQ(plat_adjust_window_rect(nullptr, 0, 1), 0);
}

TEST(WindowGeometryTest, TheHeadlessScreenIs1024By768) {
    EXPECT_EQ(plat_get_system_metrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(plat_get_system_metrics(SM_CYSCREEN), 768);
}

TEST(WindowGeometryTest, AWindowTheDeviceCannotMakeIsNotMade) {
    TestWindows windows;
    // The count of 2 makes the second creation fail and no other: the third works again.
    plat_headless_fail_window_create_after(2);
    PLAT_HWND first = windows.create("first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(windows.create("second"), nullptr);
    EXPECT_NE(windows.create("third"), nullptr);
    // Nothing of the failed one is left: only WM_CREATE of the others was seen.
    int creates = 0;
    for (const SeenMessage& m : windows.seen()) creates += m.message == WM_CREATE;
    EXPECT_EQ(creates, 2);
    EXPECT_EQ(plat_headless_windows().size(), 2u);
}

TEST(WindowGeometryTest, AWindowThatRefusesItsCreationIsNotMade) {
    TestWindows windows;
    PLAT_WNDCLASS wc{};
    wc.proc = refusing_proc;
    wc.class_name = "Refusing";
    ASSERT_NE(plat_register_class(&wc), 0);
    EXPECT_EQ(plat_create_window(0, "Refusing", "r", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(plat_headless_windows().empty());
    // A class with a window cannot be unregistered, so success here shows that the refused window
    // has left nothing behind.
    EXPECT_EQ(plat_unregister_class("Refusing", nullptr), 1);
}

TEST(WindowGeometryTest, TitleAndTextAreCutToTheBuffer) {
    TestWindows windows;
    PLAT_HWND w = windows.create("Splash");
    ASSERT_EQ(plat_set_window_text(w, "Zorblin"), 1);
    // Five bytes hold four characters and the terminator, and the returned length leaves the
    // terminator out. The cut affects this copy only; the device still has the full title.
    char buffer[5];
    EXPECT_EQ(plat_get_window_text(w, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "Zorb");
    EXPECT_EQ(plat_headless_windows()[0].title, "Zorblin");
    // A null class name matches a window of any class. The search goes by the present title, so
    // the one given at creation no longer finds the window.
    EXPECT_EQ(plat_find_window(nullptr, "Zorblin"), w);
    EXPECT_EQ(plat_find_window(kTestClass, "Splash"), nullptr);
}

}  // namespace
