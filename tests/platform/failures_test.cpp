/*
 * Arms the platform layer's failure sites and checks which attempt fails. A site is armed with a
 * count, the wrapped calls of that site use the count up, and the attempt that reaches it fails
 * once. Most of the work is in one table of small attempts that a single loop drives, while the
 * later tests cover independence of the sites, reset, and what counts as creating a file. The
 * armed counts are shared by the whole process, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/os/os.h"
#include "support/scratch.h"

namespace {

class FailuresTest : public ::testing::Test {
public:
    void SetUp() override { write_file("f.txt", "x"); }
    void TearDown() override {
        plat_fail_reset();
        if (stream) plat_fclose(stream);
    }
    // Opened on first use and then shared by the write cases; TearDown closes it.
    FILE* writable() {
        if (!stream) stream = plat_fopen("w.txt", "wb");
        return stream;
    }
    ScratchDir scratch;
    FILE* stream = nullptr;
};

// One attempt at a site; true when it succeeded.
struct SiteCase {
    const char* name;
    PLAT_FAIL_SITE site;
    std::function<bool(FailuresTest*)> attempt;
};

TEST_F(FailuresTest, TheKthNextAttemptFails) {
    const SiteCase cases[] = {
        {"malloc", PLAT_FAIL_SYSTEM_ALLOC,
         [](FailuresTest*) {
             void* p = plat_malloc(16);
             plat_free(p);
             return p != nullptr;
         }},
        {"calloc", PLAT_FAIL_SYSTEM_ALLOC,
         [](FailuresTest*) {
             void* p = plat_calloc(2, 8);
             plat_free(p);
             return p != nullptr;
         }},
        {"realloc", PLAT_FAIL_SYSTEM_ALLOC,
         [](FailuresTest*) {
             void* p = std::malloc(8);
             void* q = plat_realloc(p, 64);
             // A failed realloc leaves the old block with the caller, so whichever pointer is live
             // gets freed.
             std::free(q ? q : p);
             return q != nullptr;
         }},
        {"heap block", PLAT_FAIL_HEAP_BLOCK, [](FailuresTest*) { return plat_should_fail(PLAT_FAIL_HEAP_BLOCK) == 0; }},
        {"create w", PLAT_FAIL_CREATE,
         [](FailuresTest*) {
             FILE* f = plat_fopen("new.txt", "w");
             if (f) plat_fclose(f);
             return f != nullptr;
         }},
        {"create a", PLAT_FAIL_CREATE,
         [](FailuresTest*) {
             // By this case new.txt exists already, so an append open counts as a create by its
             // mode and not by whether the file is new.
             FILE* f = plat_fopen("new.txt", "at");
             if (f) plat_fclose(f);
             return f != nullptr;
         }},
        {"fwrite", PLAT_FAIL_WRITE, [](FailuresTest* t) { return plat_fwrite("ab", 1, 2, t->writable()) == 2; }},
        {"fputs", PLAT_FAIL_WRITE, [](FailuresTest* t) { return plat_fputs("ab", t->writable()) != EOF; }},
        {"fputc", PLAT_FAIL_WRITE, [](FailuresTest* t) { return plat_fputc('a', t->writable()) == 'a'; }},
        {"fflush", PLAT_FAIL_WRITE, [](FailuresTest* t) { return plat_fflush(t->writable()) == 0; }},
        {"rename", PLAT_FAIL_RENAME,
         [](FailuresTest*) {
             const bool ok = plat_rename("f.txt", "g.txt") == 0;
             // Moves the file back with the plain library call, which does not count as an attempt
             // at the site.
             if (ok) std::rename("g.txt", "f.txt");
             return ok;
         }},
    };
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the stream before a site is armed, so that this open cannot use up a count.
        ASSERT_NE(writable(), nullptr);
        for (int k = 1; k <= 3; ++k) {
            plat_fail_after(c.site, k);
            // With k = 2 the four attempts must give success, failure, success, success: a site
            // fires once and is then disarmed.
            for (int i = 1; i <= 4; ++i) EXPECT_EQ(c.attempt(this), i != k) << "k=" << k << " attempt " << i;
        }
        // Arming with 0 cancels the count of 2, so both attempts below succeed.
        plat_fail_after(c.site, 2);
        plat_fail_after(c.site, 0);
        EXPECT_TRUE(c.attempt(this));
        EXPECT_TRUE(c.attempt(this));
    }
}

TEST_F(FailuresTest, SitesAreIndependentAndResetDisarmsAll) {
    plat_fail_after(PLAT_FAIL_CREATE, 1);
    plat_fail_after(PLAT_FAIL_RENAME, 1);
    EXPECT_EQ(plat_should_fail(PLAT_FAIL_WRITE), 0);
    EXPECT_EQ(plat_should_fail(PLAT_FAIL_SYSTEM_ALLOC), 0);
    EXPECT_EQ(plat_should_fail(PLAT_FAIL_CREATE), 1);
    plat_fail_reset();
    EXPECT_EQ(plat_should_fail(PLAT_FAIL_RENAME), 0);
    // The count of sites is no site itself, and asking about it answers 0.
    EXPECT_EQ(plat_should_fail(PLAT_FAIL_SITE_COUNT), 0);
}

TEST_F(FailuresTest, ReadingIsNeverACreate) {
    plat_fail_after(PLAT_FAIL_CREATE, 1);
    for (const char* mode : {"r", "rb", "rt", "r+"}) {
        FILE* f = plat_fopen("f.txt", mode);
        EXPECT_NE(f, nullptr) << mode;
        if (f) plat_fclose(f);
    }
    // The four opens left the count untouched, so it is still there to be used up.
    EXPECT_EQ(plat_should_fail(PLAT_FAIL_CREATE), 1);
}

TEST_F(FailuresTest, FailedCreateLeavesNoFile) {
    plat_fail_after(PLAT_FAIL_CREATE, 1);
    EXPECT_EQ(plat_fopen("never.txt", "wb"), nullptr);
    EXPECT_FALSE(file_exists("never.txt"));
    FILE* f = plat_fopen("f.txt", "w");
    ASSERT_NE(f, nullptr);
    plat_fclose(f);
}

}  // namespace
