#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/scratch.h"

namespace {

class MessageBoxBeforeDisplayTest : public ::testing::Test {
protected:
    void TearDown() override {
        kq_dsp_debug_log = 0;
        kq_dsp_opengl = 0;
        plat_fail_reset();
    }
    ScratchDir scratch;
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
        if (c.answer != IDOK) plat_headless_script_answers({c.answer});
        EXPECT_EQ(kq_dsp_message_box("text", c.caption, c.flags), c.answer);
        ASSERT_EQ(plat_headless_boxes().size(), 1u);
        const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, "text");
        EXPECT_EQ(box.caption, c.caption ? std::optional<std::string>(c.caption) : std::nullopt);
        EXPECT_EQ(box.flags, static_cast<uint32_t>(c.flags) | MB_SYSTEMMODAL);
    }
    // No display setup yet, so nothing is logged.
    EXPECT_FALSE(file_exists(KQ_DSP_WARNING_LOG));
}

TEST_F(MessageBoxBeforeDisplayTest, DebugSwitchAppendsEachMessageToTheLog) {
    kq_dsp_debug_log = 1;
    kq_dsp_message_box("first text", nullptr, 0);
    kq_dsp_message_box("second", "Alert", 0x30);
    EXPECT_EQ(read_file(KQ_DSP_WARNING_LOG), "Error: first text\r\nAlert: second\r\n");
    EXPECT_EQ(plat_headless_boxes().size(), 2u);
}

TEST_F(MessageBoxBeforeDisplayTest, AnUnwritableLogNeverStopsTheBox) {
    kq_dsp_debug_log = 1;
    plat_set_read_only(KQ_DSP_WARNING_LOG, 1);
    EXPECT_EQ(kq_dsp_message_box("shown anyway", nullptr, 0), IDOK);
    EXPECT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_FALSE(file_exists(KQ_DSP_WARNING_LOG));
}

TEST_F(MessageBoxBeforeDisplayTest, AcceleratedOpenGlOnlyLogs) {
    kq_dsp_opengl = 1;
    plat_headless_script_answers({IDNO});
    EXPECT_EQ(kq_dsp_message_box("hidden", "Caption", MB_YESNO), IDOK);
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_EQ(read_file(KQ_DSP_WARNING_LOG), "Caption: hidden\r\n");
}

}  // namespace
