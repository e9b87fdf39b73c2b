/*
 * Drives window start-up, activation and shutdown on the headless backend, where windows, message
 * boxes and window operations can be read back as records. The tests share the AppWindow fixture,
 * whose setup goes into kq_dsp_init and comes back with the window handle, and whose handled list
 * counts the messages that reached the window procedure. A typical test starts the window, causes
 * an event, checks the state at once, then takes the message queue and checks again. That split
 * separates what an event does itself from what it merely posts. The flags active and
 * kq_dsp_window_active are compared side by side because they must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "display/app_window.h"
#include "platform/backend/headless/headless.h"
#include "platform/win/menu.h"
#include "platform/win/menu_bar.h"
#include "platform/win/window.h"

namespace {

// A mask with one bit set, so plat_headless_record_lines returns window operations and leaves the
// other record kinds out.
constexpr uint32_t kWindowRecords = 1u << PLAT_RECORD_WINDOW;

// ---- start-up: where the window goes and what it starts with ----

struct Placement {
    const char* name;
    // A -1 centres that axis, and the height centred includes the menu bar. For 320 x 200 the left
    // edge is (1024 - 320) / 2 = 352, and the top is (768 - 220) / 2 = 274, with 220 being 200 of
    // client plus 20 of bar.
    int16_t x, y, width, height;
    PLAT_RECT outer;  // the window's rectangle on the 1024 x 768 screen
};

// GoogleTest finds this by argument lookup and prints the name in failure messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class WindowPlacement : public AppWindow, public ::testing::WithParamInterface<Placement> {};

TEST_P(WindowPlacement, OpensHiddenAtItsRectangleWithTheClassMenu) {
    const Placement& p = GetParam();
    setup.x = p.x;
    setup.y = p.y;
    setup.width = p.width;
    setup.height = p.height;
    // Lowered first, so that finding the high class further down proves kq_dsp_init raised it.
    plat_set_priority_class(NORMAL_PRIORITY_CLASS);

    ASSERT_EQ(kq_dsp_init(&setup), 1);
    ASSERT_NE(setup.window, nullptr);
    EXPECT_EQ(kq_dsp_main_window, setup.window);
    EXPECT_EQ(kq_dsp_box_owner, setup.window);

    PLAT_RECT outer, client;
    ASSERT_TRUE(plat_get_window_rect(setup.window, &outer));
    ASSERT_TRUE(plat_get_client_rect(setup.window, &client));
    // Comparing vectors lets one failure print all four sides. For the placed case, 20 + 200 + 20
    // gives the bottom edge of 240.
    EXPECT_EQ((std::vector<int32_t>{outer.left, outer.top, outer.right, outer.bottom}),
              (std::vector<int32_t>{p.outer.left, p.outer.top, p.outer.right, p.outer.bottom}));
    // The bar is the only non-client part: the client is the design size.
    EXPECT_EQ((std::vector<int32_t>{client.left, client.top, client.right, client.bottom}),
              (std::vector<int32_t>{0, 0, p.width, p.height}));
    EXPECT_EQ(plat_menu_bar_height(setup.window), PLAT_MENU_BAR_HEIGHT);
    EXPECT_EQ(kq_dsp_window_rect.left, p.outer.left);
    EXPECT_EQ(kq_dsp_client_rect.bottom, p.height);

    const std::vector<PLAT_HEADLESS_WINDOW> natives = plat_headless_windows();
    // Must be fatal, because the checks after it index natives[0].
    ASSERT_EQ(natives.size(), 1u);
    EXPECT_EQ(natives[0].title, "Zorblin");
    EXPECT_EQ(natives[0].shown, 0);
    EXPECT_GT(natives[0].icon_width, 0);
    // The dumps compare what the two menus contain, since a freshly loaded menu need not share the
    // window's handle.
    EXPECT_EQ(plat_menu_dump(plat_get_menu(setup.window)), plat_menu_dump(plat_load_menu(nullptr, "ZORBLIN", 0x401)));

    // High priority straight away, but the game stays paused until the
    // window shows.
    EXPECT_EQ(plat_get_priority_class(), HIGH_PRIORITY_CLASS);
    EXPECT_EQ(active.load(), 0);
    EXPECT_EQ(kq_dsp_window_active, 0);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Display, WindowPlacement,
                         ::testing::Values(Placement{"centred", -1, -1, 320, 200, {352, 274, 672, 494}},
                                           Placement{"placed", 10, 20, 320, 200, {10, 20, 330, 240}},
                                           Placement{"centred_across", -1, 5, 640, 480, {192, 5, 832, 505}}),
                         [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    // Runs before kq_dsp_init and sets up the one condition that should make it fail.
    std::function<void(AppWindow*)> arrange;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class WindowRefusal : public AppWindow, public ::testing::WithParamInterface<Refusal> {
public:
    // Stands in as the procedure of a class some other program registered under the same name. It
    // only forwards, so it adds no behaviour of its own.
    static LRESULT other_proc(PLAT_HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return plat_def_window_proc(w, m, wp, lp); }
};

TEST_P(WindowRefusal, FailsSilentlyWithoutAWindow) {
    GetParam().arrange(this);
    // Counted after arrange, so a window that arrange made would not be blamed on kq_dsp_init.
    const size_t windows_before = plat_headless_windows().size();
    EXPECT_EQ(kq_dsp_init(&setup), 0);
    EXPECT_EQ(setup.window, nullptr);
    EXPECT_EQ(plat_headless_windows().size(), windows_before);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Display, WindowRefusal,
    ::testing::Values(Refusal{"class_taken",
                              [](AppWindow*) {
                                  // A class of that name, but no window of it.
                                  PLAT_WNDCLASS taken = {};
                                  taken.proc = &WindowRefusal::other_proc;
                                  taken.class_name = "ZorblinWnd";
                                  // A failed ASSERT here returns from the lambda alone; the test
                                  // body would still carry on, though the test is marked failed.
                                  ASSERT_TRUE(plat_register_class(&taken));
                              }},
                      Refusal{"backend_cannot_make_it", [](AppWindow*) { plat_headless_fail_window_create_after(1); }}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(AppWindow, ASecondCopyBringsTheFirstForwardInstead) {
    struct Case {
        const char* name;
        bool minimised;
        // The records that must come first, in this order. Others may follow them.
        std::vector<std::string> records;
    };
    // Order matters: the first window is never restored inside the loop, so the minimised case has
    // to come last.
    const Case cases[] = {
        {"shown", false, {"window raise", "window focus"}},
        {"minimised", true, {"window raise"}},
    };
    ASSERT_EQ(kq_dsp_init(&setup), 1);
    kq_dsp_splashoff();
    PLAT_HWND first = setup.window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.minimised) plat_show_window(first, SW_MINIMIZE);
        // Placed after the minimise, so the records read below belong to the second start and not
        // to the set-up.
        plat_headless_reset();
        KQ_APP_SETUP second = setup;
        // The copy still carries the first window's handle. Clearing it makes the null check below
        // meaningful, and leaves setup pointing at the first window.
        second.window = nullptr;
        EXPECT_EQ(kq_dsp_init(&second), 0);
        EXPECT_EQ(second.window, nullptr);
        EXPECT_EQ(plat_headless_windows().size(), 1u);
        const std::vector<std::string> lines = plat_headless_record_lines(kWindowRecords);
        // Guards the iterator arithmetic on the next line, which would run past the end if fewer
        // records had been made.
        ASSERT_GE(lines.size(), c.records.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.records.size()), c.records);
        // rfind with position 0 can match only at the start of the string, so this is a
        // starts-with test: no record may begin with "window create".
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("window create", 0), std::string::npos);
        if (c.minimised) {
            // The prefix check would let a focus record slip by later in the list, so its absence
            // is checked separately.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "window focus"), 0);
        }
    }
}

TEST_F(AppWindow, ShowingItActivatesTheGameAndHidesTheCursor) {
    plat_set_priority_class(NORMAL_PRIORITY_CLASS);
    ASSERT_EQ(kq_dsp_init(&setup), 1);
    plat_headless_reset();
    kq_dsp_splashoff();
    EXPECT_EQ(plat_headless_windows()[0].shown, 1);
    EXPECT_EQ(plat_headless_cursor_shown(), 0);
    EXPECT_EQ(plat_get_priority_class(), HIGH_PRIORITY_CLASS);
    EXPECT_EQ(active.load(), 1);
    // The handled list is not cleared in this test, so the count also covers kq_dsp_init: one
    // activation in all, from showing the window.
    EXPECT_EQ(count_handled(WM_ACTIVATE), 1);
}

// ---- the active flag pair ----

struct FlagEvent {
    const char* name;
    int32_t start;  // both flags before the event
    // Gets the shared window and returns the message's result; rows that call a function instead
    // return 0.
    std::function<LRESULT(PLAT_HWND)> event;
    int32_t after;               // right after it; -1: as it started
    uint32_t priority;           // the class after it; 0: as it started
    int32_t minimised;           // -1: not looked at
    // Left empty when the row makes no claim about the return value.
    std::optional<LRESULT> result;
    std::vector<Posted> posted;  // what the queue then holds
    // The close row needs false: dispatching its WM_CLOSE would destroy the window, and the check
    // at the end of the loop wants it alive.
    bool drain;                  // dispatch the queue (false: only take it)
    int32_t drained;             // once the queue has drained; -1: as after
    int32_t gl = 0;              // accelerated OpenGL
};

// Sending runs the window procedure before returning, so the flags can be checked before any
// posted message is dispatched.
LRESULT send(PLAT_HWND w, uint32_t message, WPARAM wparam) { return plat_send_message(w, message, wparam, 0); }

// The "left button" row shows that this message sets both flags. Events that post it therefore
// leave the flags alone at first and turn them on once the queue is dispatched.
const Posted kResume{WM_LBUTTONDOWN, 0};
const Posted kToggle{WM_SYSKEYUP, VK_RETURN};

TEST_F(AppWindow, EveryEventWritesBothActiveFlagsAlike) {
    // Take "game command": it starts at 0, and after is -1, so both flags must still be 0 when the
    // send returns. The queue must hold kResume, and dispatching that brings both to 1, the
    // drained value. Its priority of 0 means the class may not change. Rows share one window, and
    // "first show" comes first while the window is still hidden.
    const FlagEvent events[] = {
        {"first show", 0, [](PLAT_HWND w) { return plat_show_window(w, SW_SHOWNORMAL); }, 1, HIGH_PRIORITY_CLASS, -1, {}, {}, true, -1},
        {"activate", 0, [](PLAT_HWND w) { return send(w, WM_ACTIVATE, WA_ACTIVE); }, 1, HIGH_PRIORITY_CLASS, -1, {}, {}, true, -1},
        {"activate by click", 0, [](PLAT_HWND w) { return send(w, WM_ACTIVATE, WA_CLICKACTIVE); }, 1, HIGH_PRIORITY_CLASS, -1, {}, {}, true, -1},
        {"left button", 0, [](PLAT_HWND w) { return send(w, WM_LBUTTONDOWN, 0); }, 1, 0, -1, {}, {}, true, -1},
        {"priority high", 0, [](PLAT_HWND) { kq_dsp_set_priority(1); return LRESULT{0}; }, 1, HIGH_PRIORITY_CLASS, -1, {}, {}, true, -1},
        {"deactivate", 1, [](PLAT_HWND w) { return send(w, WM_ACTIVATE, WA_INACTIVE); }, 0, NORMAL_PRIORITY_CLASS, -1, {}, {}, true, -1},
        // Inactive and minimised: the high word must not make it active.
        {"deactivate minimised", 1, [](PLAT_HWND w) { return send(w, WM_ACTIVATE, plat_makewparam(WA_INACTIVE, 1)); }, 0, NORMAL_PRIORITY_CLASS, -1, {}, {}, true, -1},
        {"priority normal", 1, [](PLAT_HWND) { kq_dsp_set_priority(2); return LRESULT{0}; }, 0, NORMAL_PRIORITY_CLASS, -1, {}, {}, true, -1},
        {"menu loop", 1, [](PLAT_HWND w) { return send(w, WM_ENTERMENULOOP, 0); }, 0, 0, -1, {}, {}, true, -1},
        {"size or move loop", 1, [](PLAT_HWND w) { return send(w, WM_ENTERSIZEMOVE, 0); }, 0, 0, -1, {}, {}, true, -1},
        {"minimise", 1, [](PLAT_HWND w) { return send(w, WM_SYSCOMMAND, SC_MINIMIZE); }, 0, 0, 1, {}, {}, true, -1},
        {"restore", 0, [](PLAT_HWND w) { return send(w, WM_SYSCOMMAND, SC_RESTORE); }, 1, 0, 0, {}, {}, true, -1},
        // The window manager's own, told with the low bits set.
        {"minimised by the window manager", 1, [](PLAT_HWND w) { return send(w, WM_SYSCOMMAND, SC_MINIMIZE | PLAT_SC_DONE_BY_DEVICE); }, 0, 0, 1, {}, {}, true, -1},
        {"restored by the window manager", 0, [](PLAT_HWND w) { return send(w, WM_SYSCOMMAND, SC_RESTORE | PLAT_SC_DONE_BY_DEVICE); }, 1, 0, 0, {}, {}, true, -1},
        {"game command", 0, [](PLAT_HWND w) { return send(w, WM_COMMAND, 41002); }, -1, 0, -1, {}, {kResume}, true, 1},
        {"default resolution", 0, [](PLAT_HWND w) { return send(w, WM_COMMAND, KQ_DSP_CMD_DEFAULT_RESOLUTION); }, -1, 0, -1, {}, {kResume}, true, 1},
        {"toggle command", 0, [](PLAT_HWND w) { return send(w, WM_COMMAND, KQ_DSP_CMD_TOGGLE_FULLSCREEN); }, -1, 0, -1, {}, {kToggle, kResume}, true, 1},
        {"size item", 0, [](PLAT_HWND w) { return send(w, WM_COMMAND, KQ_DSP_CMD_SIZE_FIRST + 2); }, -1, 0, -1, {}, {kResume}, true, 1},
        {"maximise", 0, [](PLAT_HWND w) { return send(w, WM_SYSCOMMAND, SC_MAXIMIZE | 2); }, -1, 0, -1, LRESULT{0}, {kResume}, true, 1},
        {"screen saver", 1, [](PLAT_HWND w) { return send(w, WM_SYSCOMMAND, SC_SCREENSAVE); }, -1, 0, -1, LRESULT{0}, {}, true, -1},
        {"monitor power", 0, [](PLAT_HWND w) { return send(w, WM_SYSCOMMAND, SC_MONITORPOWER | 2); }, -1, 0, -1, LRESULT{0}, {}, true, -1},
        {"F4", 0, [](PLAT_HWND w) { return send(w, WM_KEYDOWN, VK_F4); }, -1, 0, -1, {}, {kToggle, kResume}, true, 1},
        {"menu loop, OpenGL", 1, [](PLAT_HWND w) { return send(w, WM_ENTERMENULOOP, 0); }, -1, 0, -1, LRESULT{0}, {{WM_EXITMENULOOP, 0}}, true, -1, 1},
        {"Alt, OpenGL", 1, [](PLAT_HWND w) { return send(w, WM_SYSKEYDOWN, VK_MENU); }, -1, 0, -1, LRESULT{1}, {}, true, -1, 1},
        {"F10, OpenGL", 1, [](PLAT_HWND w) { return send(w, WM_SYSKEYDOWN, VK_F10); }, -1, 0, -1, LRESULT{1}, {}, true, -1, 1},
        // Closing only asks: the window is still there when it returns.
        {"request close", 1, [](PLAT_HWND) { kq_dsp_request_close(); return LRESULT{0}; }, 0, 0, -1, {}, {{WM_CLOSE, 0}}, false, -1},
    };

    ASSERT_EQ(kq_dsp_init(&setup), 1);
    PLAT_HWND window = setup.window;
    for (const FlagEvent& e : events) {
        SCOPED_TRACE(e.name);
        kq_dsp_set_window_active(e.start);
        // The opposite of what the event should leave, so the change shows.
        const uint32_t start_priority = e.priority == HIGH_PRIORITY_CLASS ? NORMAL_PRIORITY_CLASS : HIGH_PRIORITY_CLASS;
        // A row with priority 0 starts at the high class and must still be there afterwards.
        plat_set_priority_class(start_priority);
        kq_dsp_gl_accelerated = e.gl;

        const LRESULT result = e.event(window);
        const int32_t after = e.after < 0 ? e.start : e.after;
        EXPECT_EQ(active.load(), after);
        EXPECT_EQ(kq_dsp_window_active, after);
        EXPECT_EQ(plat_get_priority_class(), e.priority ? e.priority : start_priority);
        if (e.minimised >= 0) {
            EXPECT_EQ(kq_dsp_minimised, e.minimised);
        }
        if (e.result) {
            EXPECT_EQ(result, *e.result);
        }

        // Cleared before the queue is dispatched, so acceleration applies to the event alone and
        // cannot leak into posted messages or the next row.
        kq_dsp_gl_accelerated = 0;
        // Compares content and order: the toggle rows must queue kToggle ahead of kResume.
        EXPECT_EQ(take_queue(e.drain), e.posted);
        const int32_t drained = e.drained < 0 ? after : e.drained;
        EXPECT_EQ(active.load(), drained);
        EXPECT_EQ(kq_dsp_window_active, drained);
        EXPECT_TRUE(plat_is_window(window));
    }
}

TEST_F(AppWindow, AMaximiseLeavesNoMaximisedWindow) {
    struct Case {
        const char* name;
        bool by_window_manager;  // maximised already when the command arrives
    };
    const Case cases[] = {{"asked by the program", false}, {"done by the window manager", true}};
    open_shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat_headless_reset();
        // Starts inactive, so the final check for 1 can pass only if the maximise led to
        // activation.
        kq_dsp_set_window_active(0);
        if (c.by_window_manager) {
            PLAT_DEVICE_EVENT maximised = {};
            maximised.kind = PLAT_DEVICE_STATE;
            maximised.window = setup.window;
            maximised.value = PLAT_NATIVE_MAXIMISED;
            // The event is only scripted here; it takes effect while take_queue pumps messages
            // below.
            plat_headless_script_events({{maximised}});
        } else {
            EXPECT_EQ(send(setup.window, WM_SYSCOMMAND, SC_MAXIMIZE), 0);
        }
        take_queue(true);
        const std::vector<std::string> lines = plat_headless_record_lines(kWindowRecords);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "window maximise"), 0);
        // When the window manager has already maximised the window, one restore must undo it. When
        // the program asks, the window was never maximised, so there is nothing to restore.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "window restore"), c.by_window_manager ? 1 : 0);
        EXPECT_EQ(active.load(), 1);
    }
}

// ---- ending ----

TEST_F(AppWindow, AFatalErrorShowsTheTitleAndAsksToCloseWithoutWaiting) {
    open_shown();
    plat_headless_reset();
    EXPECT_EQ(kq_dsp_fatal_error("Timer Init failed."), 0);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
    EXPECT_EQ(box.owner, setup.window);
    EXPECT_EQ(box.text, "Timer Init failed.");
    EXPECT_EQ(box.caption, std::optional<std::string>("Zorblin"));
    EXPECT_EQ(box.flags, MB_SYSTEMMODAL);
    // Still alive after the call, which shows the close was not carried out on the spot; the queue
    // check then finds it waiting.
    EXPECT_TRUE(plat_is_window(setup.window));
    EXPECT_EQ(take_queue(false), (std::vector<Posted>{{WM_CLOSE, 0}}));
}

TEST_F(AppWindow, CloseRequestsEndInOneDestructionAndQuitZero) {
    open_shown();
    // Drops the messages from opening, so the counts below cover the closing alone.
    handled.clear();
    kq_dsp_request_close();
    kq_dsp_fatal_error("again");
    // A third request on top of the two above. The first one dispatched destroys the window, so
    // the others must not reach the procedure, which is why WM_CLOSE is counted once.
    plat_post_message(setup.window, WM_CLOSE, 0, 0);
    const std::vector<Posted> taken = take_queue(true);
    EXPECT_EQ(count_handled(WM_CLOSE), 1);
    EXPECT_EQ(count_handled(WM_DESTROY), 1);
    EXPECT_FALSE(plat_is_window(setup.window));
    ASSERT_FALSE(taken.empty());
    // WM_QUIT has to come out last and carry 0, the exit code.
    EXPECT_EQ(taken.back(), (Posted{WM_QUIT, 0}));
    // The handle is dead by now, so the fixture must not be left holding it.
    setup.window = nullptr;
}

}  // namespace
