/*
 * Checks the memory figures and the debug output of the platform layer. Fixed figures, recorded
 * lines and the environment variable all outlive a call, so the tests clear what they set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "platform/os/os_internal.h"

namespace {

TEST(MemoryStatusTest, ReportsTheSystemUnlessFixed) {
    PLAT_MEMORY_STATUS real = {0, 0};
    plat_memory_status(&real);
    EXPECT_GT(real.total, 0u);
    EXPECT_GT(real.available, 0u);
    EXPECT_LE(real.available, real.total);

    // Figures beyond 32 bits survive whole.
    const uint64_t gib = 1ull << 30;
    // 8 GiB is 2 to the power of 33, which 32 bits would cut to 0; 6 GiB would become 2 GiB.
    plat_memory_status_fix(8 * gib, 6 * gib);
    PLAT_MEMORY_STATUS fixed = {0, 0};
    plat_memory_status(&fixed);
    EXPECT_EQ(fixed.total, 8 * gib);
    EXPECT_EQ(fixed.available, 6 * gib);

    plat_memory_status_unfix();
    PLAT_MEMORY_STATUS again = {0, 0};
    plat_memory_status(&again);
    // Only the total is compared, because available memory can change between two calls.
    EXPECT_EQ(again.total, real.total);
    plat_memory_status(nullptr);
}

TEST(DebugOutputTest, HeadlessRecordsLinesInOrder) {
    plat_debug_output("first\n");
    plat_debug_output("second");
    plat_debug_output(nullptr);
    // Lines are kept as given, with or without a newline, and NULL is recorded as an empty one.
    EXPECT_EQ(plat_headless_debug_lines(), (std::vector<std::string>{"first\n", "second", ""}));
    plat_headless_reset();
    EXPECT_TRUE(plat_headless_debug_lines().empty());
}

TEST(DebugOutputTest, WithoutASinkOnlyZorblinDebugReachesStderr) {
    struct Case {
        const char* value;  // NULL: unset
        const char* expected;
    };
    // An empty value counts like an unset one: it prints nothing.
    const Case cases[] = {{nullptr, ""}, {"", ""}, {"1", "line\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("ZORBLIN_DEBUG", c.value, 1);
        else
            unsetenv("ZORBLIN_DEBUG");
        testing::internal::CaptureStderr();
        plat_debug_to_stderr("line\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
    unsetenv("ZORBLIN_DEBUG");
}

}  // namespace
