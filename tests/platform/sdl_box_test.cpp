/*
 * Checks how message box flags become a plan of buttons, default and icon, and how the result of
 * the box becomes an answer. The plan is made without showing anything, so the tests can read it
 * directly. The last test runs the whole call without a display, where the text goes to standard
 * error instead.
 */
#include <SDL_messagebox.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/sdl/sdl_box.h"

namespace {

constexpr uint32_t kDefButton2 = 0x100;
constexpr uint32_t kDefButton3 = 0x200;

std::vector<int> answers_of(const PLAT_SDL_BOX_PLAN& plan) {
    std::vector<int> answers;
    for (int i = 0; i < plan.count; ++i) answers.push_back(plan.buttons[i].answer);
    return answers;
}

TEST(SdlBoxTest, ButtonsDefaultAndEscapeFollowTheFlags) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<int> buttons;
        int on_return, on_escape;
        std::vector<std::string> labels;
    };
    // Escape answers Cancel if there is such a button and otherwise the default. So "ok cancel"
    // gives IDCANCEL although OK is the default, while "yes no" with the second default gives
    // IDNO.
    const Case cases[] = {
        {"ok", MB_OK, {IDOK}, IDOK, IDOK, {"OK"}},
        {"ok, system modal, warning", MB_OK | MB_SYSTEMMODAL | MB_ICONEXCLAMATION, {IDOK}, IDOK, IDOK, {"OK"}},
        {"ok cancel", MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL, {"OK", "Cancel"}},
        {"yes no: Escape takes the default", MB_YESNO, {IDYES, IDNO}, IDYES, IDYES, {"Yes", "No"}},
        {"yes no, second default", MB_YESNO | kDefButton2, {IDYES, IDNO}, IDNO, IDNO, {"Yes", "No"}},
        {"yes no cancel", 0x3 | kDefButton3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL, {"Yes", "No", "Cancel"}},
        {"abort retry ignore", 0x2 | kDefButton2, {3, 4, 5}, 4, 4, {"Abort", "Retry", "Ignore"}},
        {"retry cancel", 0x5, {4, IDCANCEL}, 4, IDCANCEL, {"Retry", "Cancel"}},
        {"a default past the last button is the first", MB_OK | kDefButton3, {IDOK}, IDOK, IDOK, {"OK"}},
        {"an unknown type is a plain box", 0xF, {IDOK}, IDOK, IDOK, {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PLAT_SDL_BOX_PLAN plan = plat_sdl_box_plan(c.flags);
        EXPECT_EQ(answers_of(plan), c.buttons);
        std::vector<std::string> labels;
        for (int i = 0; i < plan.count; ++i) labels.emplace_back(plan.buttons[i].label);
        EXPECT_EQ(labels, c.labels);
        // default_index counts buttons from 0 and is not an answer: for "retry cancel" it leads to
        // answer 4.
        EXPECT_EQ(plan.buttons[plan.default_index].answer, c.on_return);
        // Closing the box answers as Escape does.
        EXPECT_EQ(plat_sdl_box_answer(plan, -1), c.on_escape);
        for (int answer : c.buttons) EXPECT_EQ(plat_sdl_box_answer(plan, answer), answer);
    }
}

TEST(SdlBoxTest, IconFollowsTheFlags) {
    // Button and modal bits are mixed into some rows to show that they do not reach the SDL flags.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {MB_OK, 0},
        {MB_ICONHAND, SDL_MESSAGEBOX_ERROR},
        {MB_ICONEXCLAMATION | MB_SYSTEMMODAL, SDL_MESSAGEBOX_WARNING},
        {MB_ICONQUESTION | MB_YESNO, SDL_MESSAGEBOX_INFORMATION},
        {MB_ICONASTERISK, SDL_MESSAGEBOX_INFORMATION},
    };
    for (const auto& [flags, icon] : cases) EXPECT_EQ(plat_sdl_box_plan(flags).sdl_flags, icon) << flags;
}

TEST(SdlBoxTest, WithoutADisplayTheBoxGoesToStandardErrorAsOk) {
    // Without these two variables SDL finds neither an X11 nor a Wayland display. They stay unset
    // for the rest of the process.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The text goes in with one byte for the accented letter and is printed as UTF-8, C3 A9. The
    // literal is split because the c of "cran" would otherwise be read as another hex digit.
    const PLAT_BOX_REQUEST box = {nullptr, "Plein \xE9" "cran", nullptr, "Error", MB_YESNO | MB_SYSTEMMODAL};
    testing::internal::CaptureStderr();
    const int answer = plat_sdl_message_box(&box, nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    // IDOK comes back although the box offers only Yes and No, so a caller must expect an answer
    // outside its own buttons.
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(printed, "Error: Plein \xC3\xA9" "cran\n");
}

}  // namespace
