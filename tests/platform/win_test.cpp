/*
 * Checks how the headless backend answers message boxes and how the current backend is chosen. A
 * box call leaves a record that plat_headless_boxes gives back, and its answer comes from a
 * scripted list or, once that has run out, is IDOK. Records and the chosen backend outlive a call,
 * so the first test needs an empty list at its start.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/headless/headless.h"
#include "platform/win/win.h"

namespace {

// The address of a static gives a handle that is not null and is the same on every call, so a
// recorded owner can be compared later. There is no window behind it.
PLAT_HWND fake_window() {
    static int window;
    return reinterpret_cast<PLAT_HWND>(&window);
}

TEST(MessageBoxTest, HeadlessRecordsWhatWasAsked) {
    EXPECT_EQ(plat_message_box(nullptr, "plain", "Caption", MB_OK), IDOK);
    EXPECT_EQ(plat_message_box(fake_window(), "no caption", nullptr, MB_YESNO | MB_ICONQUESTION), IDOK);
    EXPECT_EQ(plat_message_box(nullptr, nullptr, "", MB_OKCANCEL), IDOK);

    const std::vector<PLAT_BOX_RECORD>& boxes = plat_headless_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "plain");
    EXPECT_EQ(boxes[0].caption, std::optional<std::string>("Caption"));
    EXPECT_EQ(boxes[0].title, "Caption");
    EXPECT_EQ(boxes[0].flags, MB_OK);

    EXPECT_EQ(boxes[1].owner, fake_window());
    EXPECT_EQ(boxes[1].caption, std::nullopt);
    EXPECT_EQ(boxes[1].title, "Error");
    EXPECT_EQ(boxes[1].flags, MB_YESNO | MB_ICONQUESTION);

    // An empty caption is a caption: it is not replaced.
    EXPECT_EQ(boxes[2].text, "");
    EXPECT_EQ(boxes[2].caption, std::optional<std::string>(""));
    EXPECT_EQ(boxes[2].title, "");
}

TEST(MessageBoxTest, AnswersFromTheScriptThenOk) {
    plat_headless_script_answers({IDYES, IDNO, IDCANCEL});
    std::vector<int> answers;
    // Five questions meet three scripted answers, so the last two get IDOK, although a MB_YESNO
    // box has no such button.
    for (int i = 0; i < 5; ++i) answers.push_back(plat_message_box(nullptr, "?", nullptr, MB_YESNO));
    EXPECT_EQ(answers, (std::vector<int>{IDYES, IDNO, IDCANCEL, IDOK, IDOK}));

    plat_headless_script_answers({IDNO});
    // The reset drops the unused IDNO along with the recorded boxes, which is why the next box
    // answers IDOK.
    plat_headless_reset();
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_EQ(plat_message_box(nullptr, "?", nullptr, MB_YESNO), IDOK);
}

TEST(BackendTest, HeadlessIsCurrentUntilSdlIsSelected) {
    EXPECT_EQ(plat_backend_current(), PLAT_BACKEND_HEADLESS);
    EXPECT_EQ(plat_backend_select(PLAT_BACKEND_SDL), 1);
    EXPECT_EQ(plat_backend_current(), PLAT_BACKEND_SDL);
    EXPECT_EQ(plat_backend_select(PLAT_BACKEND_HEADLESS), 1);
    EXPECT_EQ(plat_backend_current(), PLAT_BACKEND_HEADLESS);
}

}  // namespace
