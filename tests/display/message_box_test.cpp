/*
 * Checks which message boxes the display raises, what each one returns, and what goes to the
 * warning log. The headless backend stands in for the screen: it records a box's owner, text,
 * caption and flags, and answers from a script or through a handler. The first group runs with no
 * window, steered through the globals kq_dsp_setup and kq_dsp_gl_accelerated, which are put back
 * after each test. The last test opens the main window and watches the game being paused while a
 * box is up. The tables reset the backend on each pass, so a count of one box refers to the
 * current case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "display/app_window.h"
#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/scratch.h"

namespace {

class MessageBoxBeforeDisplayTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The global may point at debug_setup, a member of this fixture, so it has to be cleared
        // before the fixture is destroyed.
        kq_dsp_setup = nullptr;
        kq_dsp_gl_accelerated = 0;
        plat_fail_reset();
    }
    ScratchDir scratch;
    // Logging starts switched on here; the test that needs it off clears the debug field before it
    // installs the setup.
    KQ_DSP_SETUP debug_setup = {1, nullptr, nullptr, nullptr, 0, 0, 8};
};

TEST_F(MessageBoxBeforeDisplayTest, ShowsASystemModalBoxWithoutOwner) {
    struct Case {
        const char* caption;
        int32_t flags;
        int answer;
    };
    const Case cases[] = {
        {"Alert", static_cast<int32_t>(MB_OK | MB_ICONEXCLAMATION), IDOK},
        {nullptr, 0, IDOK},
        {"Question", static_cast<int32_t>(MB_YESNO | MB_ICONQUESTION), IDNO},
        // Already system-modal: the flag is not doubled into another bit.
        {"Modal", static_cast<int32_t>(MB_SYSTEMMODAL | MB_ICONHAND), IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption ? c.caption : "(null)");
        plat_headless_reset();
        // Cases that expect IDOK script nothing and rely on the backend's default answer.
        if (c.answer != IDOK) plat_headless_script_answers({c.answer});
        EXPECT_EQ(kq_dsp_message_box("text", c.caption, c.flags), c.answer);
        ASSERT_EQ(plat_headless_boxes().size(), 1u);
        const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, "text");
        EXPECT_EQ(box.caption, c.caption ? std::optional<std::string>(c.caption) : std::nullopt);
        // The system-modal bit is ORed in, not added: 0x30 becomes 0x1030, while the case that
        // already carries 0x1000 keeps its flags unchanged.
        EXPECT_EQ(box.flags, static_cast<uint32_t>(c.flags) | MB_SYSTEMMODAL);
    }
    // No display setup yet, so nothing is logged.
    EXPECT_FALSE(file_exists(KQ_DSP_WARNING_LOG));
}

TEST_F(MessageBoxBeforeDisplayTest, DebugSwitchAppendsEachMessageToTheLog) {
    kq_dsp_setup = &debug_setup;
    // Without a caption the log line begins with "Error", although the box itself still gets no
    // caption. The second call shows that lines are appended, each ending in CR LF.
    kq_dsp_message_box("first text", nullptr, 0);
    kq_dsp_message_box("second", "Alert", 0x30);
    EXPECT_EQ(read_file(KQ_DSP_WARNING_LOG), "Error: first text\r\nAlert: second\r\n");
    EXPECT_EQ(plat_headless_boxes().size(), 2u);
}

TEST_F(MessageBoxBeforeDisplayTest, AKnownSetupWithoutDebugLogsNothing) {
    debug_setup.debug = 0;
    kq_dsp_setup = &debug_setup;
    kq_dsp_message_box("quiet", nullptr, 0);
    EXPECT_FALSE(file_exists(KQ_DSP_WARNING_LOG));
    EXPECT_EQ(plat_headless_boxes().size(), 1u);
}

TEST_F(MessageBoxBeforeDisplayTest, AnUnwritableLogNeverStopsTheBox) {
    kq_dsp_setup = &debug_setup;
    // The path is blocked before any log exists, so the write fails from the start; the box and
    // its answer must not depend on it.
    plat_set_read_only(KQ_DSP_WARNING_LOG, 1);
    EXPECT_EQ(kq_dsp_message_box("shown anyway", nullptr, 0), IDOK);
    EXPECT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_FALSE(file_exists(KQ_DSP_WARNING_LOG));
}

TEST_F(MessageBoxBeforeDisplayTest, AcceleratedOpenGlOnlyLogs) {
    kq_dsp_gl_accelerated = 1;
    // IDNO is scripted to prove that nobody is asked: the call returns 1, which is IDOK, instead
    // of the waiting answer. No setup is installed either, so this path logs without the debug
    // switch.
    plat_headless_script_answers({IDNO});
    EXPECT_EQ(kq_dsp_message_box("hidden", "Caption", MB_YESNO), 1);
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_EQ(read_file(KQ_DSP_WARNING_LOG), "Caption: hidden\r\n");
}

TEST_F(MessageBoxBeforeDisplayTest, TheLocationVariantPrefixesFileAndLineWhileMemoryRuns) {
    struct Case {
        const char* name;
        bool memory;
        const char* file;
        int32_t line;
        std::string text;
        std::string shown;
    };
    const std::string longer(300, 'y');
    // The smallest 32-bit line number is written as a subtraction because 2147483648 does not fit
    // an int. With its sign it takes 11 characters, the longest a line number can get.
    const Case cases[] = {
        {"memory running", true, "a.cpp", 12, "x", "File a.cpp, line 12\nx"},
        {"longer than the minimum", true, "b.cpp", -2147483647 - 1, longer, "File b.cpp, line -2147483648\n" + longer},
        // The buffer would be a C-library block that the display's buffers
        // later hand to the heap.
        {"memory stopped", false, "a.cpp", 12, "x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat_headless_reset();
        if (c.memory) {
            ASSERT_EQ(kq_mem_init(nullptr), 1);
        }
        plat_headless_script_answers({IDCANCEL});
        EXPECT_EQ(kq_dsp_message_box_at(c.file, c.line, c.text.c_str(), "Where", MB_OKCANCEL), IDCANCEL);
        ASSERT_EQ(plat_headless_boxes().size(), 1u);
        EXPECT_EQ(plat_headless_boxes()[0].text, c.shown);
        EXPECT_EQ(plat_headless_boxes()[0].caption, std::optional<std::string>("Where"));
        // The location buffer has to go before the blocks are counted and the manager is stopped.
        // With memory stopped the call must cope with there being no buffer.
        kq_dsp_free_location_buffer();
        if (c.memory) {
            EXPECT_EQ(kq_mem_get_block_count(), 1u);  // the manager's own name buffer
            EXPECT_EQ(kq_mem_deinit(), 1);
        }
    }
}

// ---- with the main window ----

TEST_F(AppWindow, ABoxPausesAnActiveGameAndResumesIt) {
    struct Case {
        const char* name;
        bool active;
        const char* caption;
        uint32_t flags;
        int scripted;  // 0: answered by looking at the program
        int answer;
    };
    const Case cases[] = {
        {"active", true, "Alert", MB_ICONEXCLAMATION, 0, IDOK},
        {"active, question", true, nullptr, MB_YESNO, IDNO, IDNO},
        {"inactive", false, "Alert", MB_ICONEXCLAMATION, 0, IDOK},
    };
    open_shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat_headless_reset();
        kq_dsp_set_window_active(c.active ? 1 : 0);
        // -1 is neither active nor inactive, so a handler that never ran would fail the checks for
        // 0 below.
        int32_t seen_game = -1, seen_display = -1;
        if (c.scripted) plat_headless_script_answers({c.scripted});
        // The handler runs while the box is up, which is the one moment the pause can be seen. A
        // scripted answer wins over it: the question case gets IDNO although the handler returns
        // IDOK.
        plat_headless_set_box_handler([&](const PLAT_BOX_RECORD&) {
            seen_game = active.load();
            seen_display = kq_dsp_window_active;
            return IDOK;
        });
        EXPECT_EQ(kq_dsp_message_box("text", c.caption, static_cast<int32_t>(c.flags)), c.answer);
        ASSERT_EQ(plat_headless_boxes().size(), 1u);
        EXPECT_EQ(plat_headless_boxes()[0].owner, setup.window);
        EXPECT_EQ(plat_headless_boxes()[0].flags, c.flags | MB_SYSTEMMODAL);
        if (!c.scripted) {
            EXPECT_EQ(seen_game, 0);
            EXPECT_EQ(seen_display, 0);
        }
        // The state from before the box comes back, not simply "active": the inactive case would
        // fail if closing the box always resumed the game.
        EXPECT_EQ(active.load(), c.active ? 1 : 0);
        EXPECT_EQ(kq_dsp_window_active, c.active ? 1 : 0);
    }
}

}  // namespace
