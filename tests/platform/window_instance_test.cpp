#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/backend/headless/headless.h"
#include "platform/win/window.h"
#include "support/win_windows.h"

namespace {

constexpr uint32_t kWindowRecord = 1u << PLAT_RECORD_WINDOW;

// What a second copy of the program does at start: find the first window
// and bring it forward. Runs in a child process; the exit code says what it
// found (10: no window).
[[noreturn]] void second_copy(int ready_fd) {
    char byte;
    if (read(ready_fd, &byte, 1) != 1) _exit(11);
    PLAT_HWND first = plat_find_window(kTestClass, nullptr);
    if (!first) _exit(10);
    PLAT_HWND popup = plat_get_last_active_popup(first);
    plat_bring_window_to_top(first);
    if (popup != first) plat_bring_window_to_top(popup);
    const int iconic = plat_is_iconic(first);
    if (iconic)
        plat_show_window(first, SW_SHOW);
    else
        plat_set_foreground_window(first);
    _exit(iconic);
}

// Forks a child that runs body with its end of a pipe and never returns;
// the parent gets the other end. child_reads: the parent writes.
pid_t fork_with_pipe(bool child_reads, void (*body)(int fd), int* parent_fd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(child_reads ? fds[1] : fds[0]);
        body(child_reads ? fds[0] : fds[1]);
        _exit(0);
    }
    close(child_reads ? fds[0] : fds[1]);
    *parent_fd = child_reads ? fds[1] : fds[0];
    return child;
}

// The first copy, in a child: the window, a byte to say so, then nothing.
[[noreturn]] void first_copy(int up_fd) {
    PLAT_HWND w = plat_create_window(0, kTestClass, "Zorblin", WS_OVERLAPPEDWINDOW, 0, 0, 320, 220, nullptr, 0,
                                     nullptr, nullptr);
    if (!w || write(up_fd, "up", 1) != 1) _exit(1);
    for (;;) pause();
}

int wait_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(SingleInstanceTest, ASecondCopyBringsTheFirstForward) {
    struct Case {
        bool minimised;
        int child_saw_iconic;
        std::vector<std::string> first_did;
    };
    const std::vector<Case> cases = {
        {false, 0, {"window raise", "window focus"}},
        {true, 1, {"window raise", "window show", "window restore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimised ? "minimised" : "normal");
        TestWindows windows;
        int go_fd;
        const pid_t child = fork_with_pipe(true, second_copy, &go_fd);
        ASSERT_GE(child, 0);
        PLAT_HWND first = windows.create("Zorblin");
        plat_show_window(first, c.minimised ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
        windows.pump();
        plat_headless_reset();
        ASSERT_EQ(write(go_fd, "go", 1), 1);
        close(go_fd);
        EXPECT_EQ(wait_exit(child), c.child_saw_iconic);
        // The requests wait in the socket; the first copy acts in its pump.
        windows.pump();
        EXPECT_EQ(plat_headless_record_lines(kWindowRecord), c.first_did);
        EXPECT_EQ(plat_is_iconic(first), 0);
    }
}

TEST(SingleInstanceTest, TheLockDiesWithItsProcess) {
    TestWindows windows;
    int up_fd;
    const pid_t child = fork_with_pipe(false, first_copy, &up_fd);
    ASSERT_GE(child, 0);
    char byte;
    ASSERT_EQ(read(up_fd, &byte, 1), 1);
    close(up_fd);

    PLAT_HWND remote = plat_find_window(kTestClass, nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(plat_is_window(remote), 1);
    EXPECT_EQ(plat_is_iconic(remote), 0);
    // Another process's window is no window to post or send to here.
    EXPECT_EQ(plat_post_message(remote, WM_CLOSE, 0, 0), 0);

    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(plat_find_window(kTestClass, nullptr), nullptr);
    EXPECT_EQ(plat_is_window(remote), 0);

    // The next copy starts as the first, over the dead one's socket.
    PLAT_HWND w = windows.create("Zorblin");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(plat_find_window(kTestClass, nullptr), w);
}

TEST(SingleInstanceTest, TheClassNameEntersFileNamesEncoded) {
    TestWindows windows;
    PLAT_WNDCLASS wc{};
    wc.proc = plat_def_window_proc;
    wc.class_name = "Zorblin Wnd/../x";
    ASSERT_NE(plat_register_class(&wc), 0);
    PLAT_HWND w = plat_create_window(0, wc.class_name, "t", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, 0,
                                     nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    const std::string base = windows.runtime_dir() + "/Zorblin%20Wnd%2F%2E%2E%2Fx";
    EXPECT_TRUE(file_exists(base + ".lock"));
    EXPECT_TRUE(file_exists(base + ".sock"));
    plat_destroy_window(w);
    EXPECT_FALSE(file_exists(base + ".sock"));
    EXPECT_EQ(plat_unregister_class(wc.class_name, nullptr), 1);
}

}  // namespace
