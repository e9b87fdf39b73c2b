/*
 * Checks how the process ends and how waits behave. The death tests run their statement in a child
 * process and look at its exit code, while the other two run in place and compare what the hook
 * noted or what the headless backend recorded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/os/exit.h"
#include "platform/time/wait.h"

namespace {

std::vector<std::pair<PLAT_EXIT_EVENT, int>> seen;

void returning_hook(PLAT_EXIT_EVENT event, int code) {
    seen.emplace_back(event, code);
}

TEST(ExitHookDeathTest, WithoutAHookTheProcessEndsWithTheCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(plat_exit(1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(plat_exit(0), testing::ExitedWithCode(0), "");
}

TEST(ExitHookDeathTest, AHookThatReturnsStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hook is installed inside the statement, so it exists in the child process and not in the
    // test runner.
    EXPECT_EXIT(
        {
            plat_set_exit_hook(returning_hook);
            plat_exit(1);
        },
        testing::ExitedWithCode(1), "");
}

TEST(ExitHookDeathTest, TheConsoleWaitIsSkippedWhenInputIsNoTerminal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Code 7 shows that the wait came back by itself; code 2 marks a failed redirect of stdin.
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/null", "r", stdin)) std::exit(2);
            plat_console_wait_key();
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}

TEST(ExitHook, TheHookSeesTheWaitInsteadOfTheConsole) {
    seen.clear();
    plat_set_exit_hook(returning_hook);
    plat_console_wait_key();
    // The hook outlasts the test unless it is cleared here.
    plat_set_exit_hook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<PLAT_EXIT_EVENT, int>>{{PLAT_EXIT_CONSOLE_WAIT, 0}}));
}

TEST(TimeWait, TheHeadlessBackendRecordsTheWaitAndSkipsIt) {
    plat_headless_reset();
    plat_time_wait(3000);
    plat_time_wait(5);
    EXPECT_EQ(plat_headless_record_lines(1u << PLAT_RECORD_TIMER),
              (std::vector<std::string>{"timer wait 3000", "timer wait 5"}));
}

}  // namespace
