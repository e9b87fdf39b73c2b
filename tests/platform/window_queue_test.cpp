/*
 * Drives the message queue of the platform layer with posts, paints, quits and scripted device
 * input, and checks what comes out and in which order. Two views are compared: the messages a peek
 * hands back, and those the window procedure saw, which TestWindows records. Scripted device
 * events are not queued by the script call itself; they come in when a later peek or pump runs.
 * Tests that read the seen list therefore clear it with forget() just before the step they
 * examine.
 */
#include <gtest/gtest.h>

#include "platform/backend/headless/headless.h"
#include "platform/win/window.h"
#include "support/win_windows.h"

namespace {

// Taken from the range above WM_USER, so it cannot be confused with a system message such as
// WM_PAINT or WM_CLOSE.
constexpr uint32_t kMine = WM_USER + 1;

class QueueTest : public ::testing::Test {
protected:
    // Must stay declared before window, whose initializer calls create() on it; members are
    // initialized in declaration order.
    TestWindows windows;
    PLAT_HWND window = windows.create();
};

// The paint and the quit are requested before the posts, yet must be delivered after them: posted
// messages go first, then device input, then WM_QUIT, and WM_PAINT last.
TEST_F(QueueTest, PostedThenDeviceThenQuitThenPaint) {
    plat_show_window(window, SW_SHOW);
    // Clears away what the show caused, so that the list collected below begins with the two
    // posts.
    windows.pump();
    plat_invalidate_rect(window, nullptr, 0);
    plat_post_quit_message(3);
    // The device's key arrives during the peek's pump, after the posts.
    plat_headless_script_events({{device_key('A', 0x1E, true)}});
    plat_post_message(window, kMine, 1, 0);
    plat_post_message(nullptr, kMine, 2, 0);

    std::vector<SeenMessage> got;
    PLAT_MSG msg;
    for (int i = 0; i < 5 && plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD); ++i) {
        // The last field is written as 0 instead of being copied, which keeps the key message's
        // lparam out of the comparison.
        got.push_back({msg.hwnd, msg.message, msg.wparam, 0});
        // Dispatching is what validates the window. Without it the paint would stay pending and
        // the final peek would find it again.
        if (msg.message == WM_PAINT) plat_dispatch_message(&msg);
    }
    const std::vector<SeenMessage> want = {
        {window, kMine, 1, 0}, {nullptr, kMine, 2, 0}, {window, WM_KEYDOWN, 'A', 0},
        {nullptr, WM_QUIT, 3, 0}, {window, WM_PAINT, 0, 0}};
    EXPECT_EQ(got, want);
    // Painted by the default handling: nothing is left.
    EXPECT_EQ(plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD), 0);
}

TEST_F(QueueTest, PaintStaysUntilPaintedAndNoRemoveLeavesMessages) {
    plat_post_message(window, kMine, 7, 0);
    PLAT_MSG msg;
    ASSERT_EQ(plat_peek_message(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD), 1);
    // Returns the same message as the peek before it, because PM_NOREMOVE left it queued.
    ASSERT_EQ(plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD), 1);
    EXPECT_EQ(msg.wparam, 7u);

    plat_invalidate_rect(window, nullptr, 0);
    // PM_REMOVE does not take a WM_PAINT away: it is reported again as long as the window has an
    // invalid area, which plat_begin_paint clears below.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD), 1);
        EXPECT_EQ(msg.message, WM_PAINT);
    }
    PLAT_PAINTSTRUCT paint;
    ASSERT_EQ(plat_begin_paint(window, &paint), 1);
    plat_end_paint(window, &paint);
    EXPECT_EQ(plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD), 0);
}

TEST_F(QueueTest, FiltersByWindowAndRange) {
    PLAT_HWND other = windows.create("Other");
    plat_post_message(window, kMine, 1, 0);
    plat_post_message(other, kMine + 5, 2, 0);
    PLAT_MSG msg;
    // Filtering by window skips the older post, so wparam 2 comes before wparam 1. A range of 0 to
    // 0 lets every message number through.
    ASSERT_EQ(plat_peek_message(&msg, other, 0, 0, PM_REMOVE | PM_NOYIELD), 1);
    EXPECT_EQ(msg.wparam, 2u);
    // The range would match kMine + 5, but that message is already gone, and the remaining kMine
    // lies below it. The next peek shows that the miss did not drop it.
    EXPECT_EQ(plat_peek_message(&msg, nullptr, kMine + 2, kMine + 9, PM_REMOVE | PM_NOYIELD), 0);
    ASSERT_EQ(plat_peek_message(&msg, nullptr, kMine, kMine, PM_REMOVE | PM_NOYIELD), 1);
    EXPECT_EQ(msg.wparam, 1u);
}

// The first WM_CLOSE destroys the window, so the second one and the scripted close button find no
// window to reach. A message for another window, queued between the two closes, must survive that.
TEST_F(QueueTest, MessagesForADestroyedWindowAreDropped) {
    PLAT_HWND other = windows.create("Other");
    plat_show_window(window, SW_SHOW);
    plat_post_message(window, WM_CLOSE, 0, 0);
    plat_post_message(other, kMine, 1, 0);
    plat_post_message(window, WM_CLOSE, 0, 0);
    plat_headless_script_events({{device_close()}});
    windows.forget();
    windows.pump();

    // Two closes and the close button: the window is destroyed once.
    int destroys = 0, closes = 0;
    for (const SeenMessage& m : windows.seen()) {
        // The comparison binds tighter than +=, so each matching message adds 1 and the others add
        // 0.
        destroys += m.hwnd == window && m.message == WM_DESTROY;
        closes += m.hwnd == window && m.message == WM_CLOSE;
    }
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(plat_is_window(window), 0);
    EXPECT_EQ(plat_post_message(window, kMine, 0, 0), 0);
    EXPECT_EQ(plat_send_message(window, kMine, 0, 0), 0);
    // The other window's message came through.
    bool other_seen = false;
    for (const SeenMessage& m : windows.seen()) other_seen |= m.hwnd == other && m.message == kMine;
    EXPECT_TRUE(other_seen);
}

// The new window is created right after the old one is destroyed, when a freed handle value would
// be easiest to hand out again. A stale handle must fail in calls instead of acting on the new
// window.
TEST_F(QueueTest, AHandleOfADestroyedWindowNeverReachesItsSuccessor) {
    plat_destroy_window(window);
    PLAT_HWND next = windows.create("Next");
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, window);
    EXPECT_EQ(plat_is_window(window), 0);
    EXPECT_EQ(plat_set_window_text(window, "x"), 0);
    EXPECT_EQ(plat_is_window(next), 1);
}

TEST_F(QueueTest, SendsAreDirectCalls) {
    // Returning nullopt leaves a message to the default handling; a value becomes the result of
    // the send, here 21 * 2 = 42.
    windows.answer = [](const SeenMessage& m) -> std::optional<LRESULT> {
        if (m.message == kMine) return static_cast<LRESULT>(m.wparam * 2);
        return std::nullopt;
    };
    EXPECT_EQ(plat_send_message(window, kMine, 21, 0), 42);
    PLAT_MSG msg;
    // Nothing is queued, since the send had already run the window procedure before it returned.
    EXPECT_EQ(plat_peek_message(&msg, nullptr, kMine, kMine, PM_REMOVE | PM_NOYIELD), 0);
}

TEST_F(QueueTest, FirstShowActivatesOnce) {
    windows.forget();
    plat_show_window(window, SW_SHOWNORMAL);
    plat_show_window(window, SW_SHOW);
    // The device then reports the focus it gave: nothing changes.
    plat_headless_script_events({{device_focus(true)}});
    windows.pump();
    const std::vector<SeenMessage> want = {{window, WM_ACTIVATE, WA_ACTIVE, 0}, {window, WM_SETFOCUS, 0, 0}};
    std::vector<SeenMessage> activation;
    // A show causes other messages too; only the activation and focus ones are kept, in their
    // order.
    for (const SeenMessage& m : windows.seen())
        if (m.message == WM_ACTIVATE || m.message == WM_SETFOCUS || m.message == WM_KILLFOCUS)
            activation.push_back(m);
    EXPECT_EQ(activation, want);
}

TEST_F(QueueTest, SetWindowPosSendsMoveAndSizeOnlyOnAChange) {
    struct Case {
        int32_t x, y, width, height;
        uint32_t flags;
        std::vector<SeenMessage> want;
    };
    // The window starts at (100, 50), 320 x 220; WM_MOVE and WM_SIZE give
    // the client area, below the bar.
    const uint16_t bar = static_cast<uint16_t>(test_bar_height(window));
    // The cases share one window and build on each other. The third leaves it at (10, 20), so the
    // fourth changes only the size, and the fifth repeats 400 x 300 and sends nothing. Reordering
    // them changes what is expected.
    const std::vector<Case> cases = {
        {100, 50, 320, 220, 0, {}},
        {0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, {}},
        {10, 20, 0, 0, SWP_NOSIZE, {{window, WM_MOVE, 0, plat_makelparam(10, 20 + bar)}}},
        {10, 20, 400, 300, 0, {{window, WM_SIZE, SIZE_RESTORED, plat_makelparam(400, 300 - bar)}}},
        {0, 0, 400, 300, SWP_NOMOVE, {}},
        {30, 40, 100, 100, 0,
         {{window, WM_MOVE, 0, plat_makelparam(30, 40 + bar)},
          {window, WM_SIZE, SIZE_RESTORED, plat_makelparam(100, 100 - bar)}}},
    };
    for (const Case& c : cases) {
        windows.forget();
        EXPECT_EQ(plat_set_window_pos(window, nullptr, c.x, c.y, c.width, c.height, c.flags | SWP_NOZORDER), 1);
        EXPECT_EQ(windows.seen(), c.want) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
    PLAT_RECT rect;
    plat_get_window_rect(window, &rect);
    EXPECT_EQ(rect.left, 30);
    // Top 40 plus height 100 of the last case, counted for the whole window with its bar.
    EXPECT_EQ(rect.bottom, 140);
}

TEST_F(QueueTest, DestroyWindowSendsDestroyAndPostQuitEndsTheLoop) {
    // The quit is posted from inside WM_DESTROY, and nullopt still lets the default handling run,
    // which is also what turns WM_CLOSE into the destruction.
    windows.answer = [](const SeenMessage& m) -> std::optional<LRESULT> {
        if (m.message == WM_DESTROY) plat_post_quit_message(0);
        return std::nullopt;
    };
    plat_post_message(window, WM_CLOSE, 0, 0);
    const std::vector<SeenMessage> peeked = windows.pump();
    // An assertion, because back() on an empty vector is undefined.
    ASSERT_FALSE(peeked.empty());
    EXPECT_EQ(peeked.back().message, WM_QUIT);
    EXPECT_EQ(peeked.back().wparam, 0u);
    EXPECT_EQ(plat_is_window(window), 0);
    const std::vector<uint32_t> ids = windows.seen_ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), WM_DESTROY), 1);
}

TEST_F(QueueTest, TranslateMakesNoCharacters) {
    plat_show_window(window, SW_SHOW);
    plat_headless_script_events({{device_key('A', 0x1E, true), device_key('A', 0x1E, false)}});
    windows.forget();
    windows.pump();
    for (uint32_t id : windows.seen_ids()) EXPECT_NE(id, WM_CHAR);
    PLAT_MSG key = {window, WM_KEYDOWN, 'A', 0};
    // The return value only tells whether the message was a key message; 1 does not mean that a
    // WM_CHAR was made.
    EXPECT_EQ(plat_translate_message(&key), 1);
    PLAT_MSG other = {window, kMine, 0, 0};
    EXPECT_EQ(plat_translate_message(&other), 0);
}

}  // namespace
