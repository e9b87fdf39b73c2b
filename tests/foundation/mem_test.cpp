/*
 * Exercises the kq_mem allocator: tracking of blocks and their names, byte and block counters,
 * error codes, leak reports at shutdown, statistics and use from two threads. Tests open the
 * module with start and often close it with stop, whose result tells whether the counts came out
 * even; in between they compare counters with a figure taken earlier. Message boxes go to a
 * headless recorder, so the texts a user would see can be compared exactly. Failures are injected
 * through plat_fail_after, which makes a chosen later allocation fail.
 */
#include "foundation/mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error.h"
#include "foundation/heap.h"
#include "foundation/list.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "platform/win/win.h"

namespace {

constexpr uint32_t kShown = MB_SYSTEMMODAL;  // what the recorder adds to every box

// Unlike the error and list modules, memory is not started in SetUp, so tests can look at calls
// before init, after deinit and after a failed init.
class MemTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat_fail_reset();
        plat_headless_reset();
        plat_memory_status_unfix();
        kq_error_init(&error_setup_);
        kq_list_init(&list_setup_);
    }
    void TearDown() override {
        if (running_) kq_mem_deinit();
        kq_list_deinit();
        kq_error_deinit();
        plat_fail_reset();
        plat_memory_status_unfix();
    }

    // The display flag is set before kq_mem_init reads the struct. running_ becomes true after the
    // assertion, so a failed init is not followed by a deinit in TearDown, and the final reset
    // makes box indexes count from the end of init.
    void start(int32_t show = 0) {
        mem_setup_.show = show;
        ASSERT_EQ(kq_mem_init(&mem_setup_), 1);
        running_ = true;
        plat_headless_reset();
    }
    // Clears running_ first so that TearDown does not shut the module down a second time.
    int stop() {
        running_ = false;
        return kq_mem_deinit();
    }

    static const std::vector<PLAT_BOX_RECORD>& boxes() { return plat_headless_boxes(); }

    KQ_ERROR_SETUP error_setup_{0};
    KQ_LIST_SETUP list_setup_{0};
    KQ_MEM_SETUP mem_setup_{0, 0x20000};
    bool running_ = false;
};

// The same steps run twice, before the first init and again after a deinit, to show that shutdown
// returns to the untracked state. Allocation still works there, but names are refused with code 6
// and both counters stay at 0.
TEST_F(MemTest, OutsideInitEverythingIsTheCLibrarysAndUncounted) {
    auto exercise = [] {
        void* a = kq_mem_malloc(100);
        void* b = kq_mem_calloc(4, 25);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(static_cast<char*>(b)[99], 0);
        a = kq_mem_realloc(a, 5000);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(kq_mem_name(a, "x"), 0);
        EXPECT_EQ(kq_mem_get_name(a), nullptr);
        EXPECT_EQ(kq_error_code, 6);
        EXPECT_EQ(kq_mem_free(a), 0);
        EXPECT_EQ(kq_mem_free(b), 0);
        EXPECT_EQ(kq_mem_get_allocated(), 0);
        EXPECT_EQ(kq_mem_get_block_count(), 0u);
    };
    exercise();
    EXPECT_TRUE(boxes().empty());
    start();
    ASSERT_EQ(stop(), 1);
    exercise();
    EXPECT_TRUE(boxes().empty());
}

// All four ways of getting 100 bytes must cost the same: 100 for the block, 12 for its element and
// 12 for its list node, 124 in total.
TEST_F(MemTest, TrackedCallsCountElementAndNode) {
    start();
    const int32_t base = kq_mem_get_allocated();
    struct Case {
        const char* name;
        void* (*allocate)();
    } cases[] = {
        {"malloc", [] { return kq_mem_malloc(100); }},
        {"calloc", [] { return kq_mem_calloc(1, 100); }},
        {"calloc of parts", [] { return kq_mem_calloc(25, 4); }},
        {"realloc of NULL", [] { return kq_mem_realloc(nullptr, 100); }},
    };
    for (const Case& c : cases) {
        void* p = c.allocate();
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(kq_mem_get_allocated(), base + 100 + KQ_MEM_ELE_SIZE + KQ_LIST_NODE_SIZE) << c.name;
        EXPECT_EQ(kq_mem_get_block_count(), 2u) << c.name;  // with the name buffer
        if (std::string(c.name).starts_with("calloc")) {
            std::vector<char> zero(100, 0);
            EXPECT_EQ(std::memcmp(p, zero.data(), 100), 0) << c.name;
        }
        // The name is stored with its terminator, so "abc" adds 4 bytes. Freeing the block has to
        // take these off as well, or the count would not return to base.
        EXPECT_EQ(kq_mem_name(p, "abc"), 1);
        EXPECT_EQ(kq_mem_get_allocated(), base + 124 + 4) << c.name;
        EXPECT_EQ(kq_mem_free(p), 0);
        EXPECT_EQ(kq_mem_get_allocated(), base) << c.name;
        EXPECT_EQ(kq_mem_get_block_count(), 1u) << c.name;
    }
    // Each round frees before the next begins, so the peak is that of a single named block, 124 +
    // 4, and not a sum over the cases.
    EXPECT_EQ(kq_mem_get_max_allocated(), base + 128);
    EXPECT_TRUE(boxes().empty());
}

// A moved block must keep its contents and name, and the tracking entry must follow it to the new
// address.
TEST_F(MemTest, ResizeMovesTheTrackingAlong) {
    start();
    const int32_t base = kq_mem_get_allocated();
    char* p = static_cast<char*>(kq_mem_malloc(100));
    std::memset(p, 7, 100);
    kq_mem_name(p, "grows");
    char* blocker = static_cast<char*>(kq_mem_malloc(8));  // so that growth must move
    char* q = static_cast<char*>(kq_mem_realloc(p, 3000));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(q[99], 7);
    EXPECT_STREQ(kq_mem_get_name(q), "grows");
    // The old address is used just as a lookup key here; its memory is no longer this test's to
    // read.
    EXPECT_EQ(kq_mem_get_name(p), nullptr);
    // The resized block has 3000 bytes, 24 of tracking and 6 for "grows"; the blocker adds 8 and
    // 24. The old 100 bytes must be gone from the sum.
    EXPECT_EQ(kq_mem_get_allocated(), base + 3000 + 24 + 6 + 8 + 24);
    EXPECT_EQ(kq_mem_realloc(q, 3000), q);
    EXPECT_EQ(kq_mem_get_block_count(), 3u);
    kq_mem_free(q);
    kq_mem_free(blocker);
    EXPECT_EQ(kq_mem_get_allocated(), base);
    EXPECT_TRUE(boxes().empty());
}

// As with the C library's realloc, a null result means the old block is still valid. Its size,
// name and contents must all be as before, and callers still have to free it.
TEST_F(MemTest, FailedResizeKeepsTheBlockTracked) {
    start();
    // Neither this block nor the next is freed. TearDown ignores the result of kq_mem_deinit and
    // the display flag is 0, so the leftovers do not disturb the test.
    char* p = static_cast<char*>(kq_mem_malloc(64));
    std::memset(p, 3, 64);
    kq_mem_name(p, "kept");
    kq_mem_malloc(8);  // growth cannot happen in place
    const int32_t before = kq_mem_get_allocated();
    // A request for 300 fits the heap and fails at the heap block, while 0x200000 exceeds the
    // 0x20000 heap and has to ask the system. PLAT_FAIL_SITE_COUNT marks the case with no injected
    // failure, since SIZE_MAX is refused on its own.
    struct {
        const char* name;
        PLAT_FAIL_SITE site;
        size_t size;
    } cases[] = {
        {"the heap has no block", PLAT_FAIL_HEAP_BLOCK, 300},
        {"the system has no buffer", PLAT_FAIL_SYSTEM_ALLOC, 0x200000},
        {"too large", PLAT_FAIL_SITE_COUNT, SIZE_MAX},
    };
    for (auto& c : cases) {
        kq_error_code = -1;
        if (c.site != PLAT_FAIL_SITE_COUNT) plat_fail_after(c.site, 1);
        EXPECT_EQ(kq_mem_realloc(p, c.size), nullptr) << c.name;
        EXPECT_EQ(kq_mem_get_allocated(), before) << c.name;
        EXPECT_EQ(kq_mem_get_block_count(), 3u) << c.name;
        EXPECT_STREQ(kq_mem_get_name(p), "kept") << c.name;
        EXPECT_EQ(p[63], 3) << c.name;
        // Code 9 belongs to pointers that are not tracked; seeing it here would mean the block had
        // lost its entry during the failed resize.
        EXPECT_NE(kq_error_code, 9) << c.name;
    }
    EXPECT_TRUE(boxes().empty());
}

// Renaming keeps history: naming a block A and then B yields one string holding both. A location
// is appended to the name in the same way, so the text grows with each call.
TEST_F(MemTest, NamesChainAndCarryTheirLocation) {
    start();
    void* p = kq_mem_malloc(16);
    kq_mem_name(p, "A");
    kq_mem_name(p, "B");
    EXPECT_STREQ(kq_mem_get_name(p), "B (Previously known as A)");

    void* q = kq_mem_malloc(16);
    kq_mem_name_location(q, "n", "f.cpp", 7);
    EXPECT_STREQ(kq_mem_get_name(q), "n (Allocated or Named in file: f.cpp, on line: 7)");

    // Together over the name buffer's 256 bytes: it grows to fit.
    std::string name(150, 'n');
    std::string file(150, 'f');
    void* r = kq_mem_malloc(16);
    kq_mem_name_location(r, name.c_str(), file.c_str(), 123456);
    EXPECT_EQ(std::string(kq_mem_get_name(r)), name + " (Allocated or Named in file: " + file + ", on line: 123456)");

    // This is a rename of r, so the long earlier name follows in the "Previously" part. The search
    // therefore looks for the new piece and the start of the old one instead of comparing the
    // whole string.
    kq_mem_name_location(r, nullptr, nullptr, 1);  // NULLs read as empty
    EXPECT_NE(std::string(kq_mem_get_name(r)).find(" (Allocated or Named in file: , on line: 1) (Previously"),
              std::string::npos);

    kq_mem_free(p);
    kq_mem_free(q);
    kq_mem_free(r);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(stop(), 1);
}

// A null name is turned down quietly, even for a stray pointer. A null pointer gives code 6 and an
// untracked one code 7, and each of those calls puts up a box.
TEST_F(MemTest, NamingRefusals) {
    start(1);
    int local = 0;
    EXPECT_EQ(kq_mem_name(&local, nullptr), 0);
    EXPECT_TRUE(boxes().empty());

    EXPECT_EQ(kq_mem_name(nullptr, "x"), 0);
    EXPECT_EQ(kq_error_code, 6);
    EXPECT_EQ(kq_mem_get_name(nullptr), nullptr);
    EXPECT_EQ(kq_error_code, 6);

    EXPECT_EQ(kq_mem_name(&local, "stray"), 0);
    EXPECT_EQ(kq_error_code, 7);
    // Three boxes: one from naming null, one from asking for the name of null, and one from the
    // stray pointer, which is the one at index 2.
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[2].text,
              "In module Memory \n\n Tried to name a pointer that wasn't allocated with kq_mem_malloc\n\nName: stray");
}

// start is not called, so there is no tracking to search; the lookup answers as it does for a null
// pointer, with null and code 6.
TEST_F(MemTest, NameBeforeInitIsSafe) {
    int local = 0;
    EXPECT_EQ(kq_mem_get_name(&local), nullptr);
    EXPECT_EQ(kq_error_code, 6);
}

// The display flag is 0, yet freeing or resizing a pointer without a tracking entry still puts up
// a box. Two kinds are tried: a local variable, which is not a heap block, and an internal block,
// which is one but was never entered in the list.
TEST_F(MemTest, UntrackedPointersAlwaysAlert) {
    start(0);
    int local = 0;
    void* internal = nullptr;
    {
        // A nonzero kq_mem_internal_size makes the call internal: the block is counted as that
        // many bytes and gets no tracking entry. It must go back to 0 at once, or later calls on
        // this thread would be treated the same way.
        kq_mem_internal_size = 8;
        internal = kq_mem_malloc(8);
        kq_mem_internal_size = 0;
    }
    ASSERT_NE(internal, nullptr);
    // Already includes the 8 bytes of the internal block, which is why the count ends 8 below this
    // figure and the module still closes with 1.
    const int32_t before = kq_mem_get_allocated();

    EXPECT_EQ(kq_mem_free(&local), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Warning, did not add with kq_malloc()");
    EXPECT_EQ(boxes()[0].caption, "Alert");
    EXPECT_EQ(boxes()[0].flags, 0x30u | kShown);
    EXPECT_EQ(kq_error_code, 9);

    // Whether the heap resizes the block or refuses it, the alert comes.
    void* resized = kq_mem_realloc(internal, 16);
    EXPECT_NE(resized, nullptr);
    EXPECT_EQ(kq_mem_realloc(&local, 16), nullptr);
    ASSERT_EQ(boxes().size(), 3u);
    for (size_t i = 1; i < 3; ++i)
        EXPECT_EQ(boxes()[i].text, "Trying to kq_mem_realloc() something that did not add with kq_mem_malloc()");
    // With no entry there is no old size to subtract, so the resize adds its full 16 and the
    // earlier 8 stay counted.
    EXPECT_EQ(kq_mem_get_allocated(), before + 16);  // an untracked resize still adds its size

    kq_mem_internal_size = 24;  // what it was counted as, 8 + 16
    kq_mem_free(resized);
    kq_mem_internal_size = 0;
    EXPECT_EQ(boxes().size(), 3u);
    // The internal free takes off 24: before + 16 - 24 is before - 8, the level from before the
    // internal block was made.
    EXPECT_EQ(kq_mem_get_allocated(), before - 8);
    EXPECT_EQ(stop(), 1);
}

// A successful free returns 0, so the 1 marks the refusal; the error code cannot be used for that,
// because it is 0 here.
TEST_F(MemTest, FreeOfNullIsCodeZero) {
    start(0);
    EXPECT_EQ(kq_mem_free(nullptr), 1);
    EXPECT_EQ(kq_error_code, 0);
    EXPECT_TRUE(boxes().empty());
}

// kq_mem_init is called directly because start would assert success. The failure box appears
// although the display flag is 0, and it carries no caption at all, which differs from an empty
// one.
TEST_F(MemTest, HeapThatCannotBeCreatedLeavesEverythingUntracked) {
    plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
    EXPECT_EQ(kq_mem_init(&mem_setup_), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "HEAP INIT FAILED");
    EXPECT_EQ(boxes()[0].caption, std::nullopt);
    EXPECT_EQ(boxes()[0].flags, kShown);
    // Allocation keeps working after the failed init but goes uncounted, as it does before init.
    // Deinit then finds nothing to report and returns 1.
    void* p = kq_mem_malloc(100);
    EXPECT_EQ(kq_mem_get_allocated(), 0);
    EXPECT_EQ(kq_mem_get_block_count(), 0u);
    kq_mem_free(p);
    EXPECT_EQ(kq_mem_deinit(), 1);
    EXPECT_EQ(boxes().size(), 1u);
}

// A tracked malloc takes three heap blocks in turn: the element, the user's block and the list
// node. Failing the first, second or third shows which code each gives, and in each case the
// earlier steps must be undone so that the counters return to held.
TEST_F(MemTest, OutOfMemoryCodes) {
    start(1);
    const int32_t held = kq_mem_get_allocated();
    // The reported heap size is the byte count from before the call. The buffer size is capped at
    // 2147483647, so a request of 0x80000000, one more than that, is printed as the cap.
    const std::string heap_size = "Heap Size = " + std::to_string(held) + ", Buffer Size = ";
    struct Case {
        const char* name;
        int fail_at;  // the k-th next heap block fails; 0: none injected
        void* (*call)();
        int code;
        std::string text;
        size_t boxes;
    } cases[] = {
        {"malloc element", 1, [] { return kq_mem_malloc(100); }, 2, "", 1},
        {"malloc block", 2, [] { return kq_mem_malloc(100); }, 1, heap_size + "100", 1},
        // The node's own internal allocation reports first.
        {"malloc node", 3, [] { return kq_mem_malloc(100); }, 2, "", 2},
        {"calloc element", 1, [] { return kq_mem_calloc(10, 10); }, 2, "", 1},
        {"calloc block", 2, [] { return kq_mem_calloc(10, 10); }, 3, "", 1},
        {"malloc too large", 0, [] { return kq_mem_malloc(SIZE_MAX); }, 1, heap_size + "2147483647", 1},
        {"malloc over int32", 0, [] { return kq_mem_malloc(size_t(0x80000000u)); }, 1, heap_size + "2147483647", 1},
        {"calloc product overflows", 0, [] { return kq_mem_calloc(SIZE_MAX / 2, 4); }, 3, "", 1},
        {"calloc product over int32", 0, [] { return kq_mem_calloc(0x10000, 0x10000); }, 3, "", 1},
    };
    // Indexed by error code, so the order must match codes 0 to 3. Code 0 has an empty entry
    // because no case expects it.
    const char* const messages[] = {"", "malloc() failed!", "KQ INTERNAL ERROR:  couldn't malloc KQ_MEM_ELE",
                                    "calloc failed!"};
    for (const Case& c : cases) {
        plat_headless_reset();
        if (c.fail_at) plat_fail_after(PLAT_FAIL_HEAP_BLOCK, c.fail_at);
        EXPECT_EQ(c.call(), nullptr) << c.name;
        EXPECT_EQ(kq_error_code, c.code) << c.name;
        EXPECT_EQ(kq_mem_get_allocated(), held) << c.name;
        EXPECT_EQ(kq_mem_get_block_count(), 1u) << c.name;  // the name buffer
        // The node case puts up two boxes, one from the inner allocation and one from malloc
        // itself. The last one is compared, and it belongs to the outer call.
        ASSERT_EQ(boxes().size(), c.boxes) << c.name;
        EXPECT_EQ(boxes().back().text, std::string("In module Memory \n\n ") + messages[c.code] + "\n\n" + c.text)
            << c.name;
        plat_fail_reset();
    }
    EXPECT_EQ(stop(), 1);
}

// Frees lower the current figure but not the peak, so the two blocks must still show there: 1 + 2
// gives 3, while the current count is back to 1.
TEST_F(MemTest, CallocRaisesThePeakBlockCount) {
    start();
    void* a = kq_mem_calloc(1, 8);
    void* b = kq_mem_calloc(1, 8);
    kq_mem_free(a);
    kq_mem_free(b);
    KQ_MEM_STATISTICS s;
    kq_mem_get_statistics(&s);
    EXPECT_EQ(s.max_number_alloc, 3);  // the name buffer and the two blocks
    EXPECT_EQ(s.number_alloc, 1);
}

// The block really holds 64 bytes, as the memset over its whole length requires, but it enters the
// books as KQ_FILE_SIZE. The counters and the leak text both use the counted size, 20, not the
// real one.
TEST_F(MemTest, CountedAllocationReportsItsCountedSize) {
    start(1);
    const int32_t base = kq_mem_get_allocated();
    void* record = kq_mem_malloc_counted(64, KQ_FILE_SIZE);
    ASSERT_NE(record, nullptr);
    std::memset(record, 1, 64);
    EXPECT_EQ(kq_mem_get_allocated(), base + KQ_FILE_SIZE + KQ_MEM_ELE_SIZE + KQ_LIST_NODE_SIZE);
    EXPECT_EQ(stop(), 0);
    ASSERT_GE(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Pointer not freed before exit! Name: '' Size: '20'");
}

// The block freed in the middle must not be reported, and the other two appear in the order they
// were allocated. The total is 10 + 20 for the blocks, 2 * 12 for their elements and 2 for the
// name "a", which makes 56.
TEST_F(MemTest, DeinitReportsLeaksInAllocationOrder) {
    start(1);
    void* first = kq_mem_malloc(10);
    kq_mem_name(first, "a");
    void* freed = kq_mem_malloc(1);
    kq_mem_malloc(20);
    kq_mem_free(freed);
    EXPECT_EQ(stop(), 0);
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[0].text, "Pointer not freed before exit! Name: 'a' Size: '10'");
    EXPECT_EQ(boxes()[0].caption, "Memory Info");
    EXPECT_EQ(boxes()[0].flags, kShown);
    EXPECT_EQ(boxes()[1].text, "Pointer not freed before exit! Name: '' Size: '20'");
    // The blocks, elements and the name stay counted; the list's nodes went with it.
    EXPECT_EQ(boxes()[2].text, "Memory not all freed: 56 bytes left");
    EXPECT_EQ(boxes()[2].caption, "Alert");
}

// Deinit returns 0 for a leak whether or not boxes are shown, so a quiet run still learns of it.
// The long name case adds up to 1 + 12 + 601 = 614 bytes and also shows that a 600-character name
// is printed in full.
TEST_F(MemTest, DeinitOutcomes) {
    struct Case {
        const char* name;
        int32_t show;
        int32_t force;
        void (*work)();
        int result;
        std::vector<std::string> texts;
    } cases[] = {
        {"all freed", 1, 0, [] { kq_mem_free(kq_mem_malloc(10)); }, 1, {}},
        {"a leak, quiet", 0, 0, [] { kq_mem_malloc(10); }, 0, {}},
        {"a leak, forced", 0, 1, [] { kq_mem_malloc(10); },
         0, {"Pointer not freed before exit! Name: '' Size: '10'", "Memory not all freed: 22 bytes left"}},
        {"a leak with a long name", 1, 0, [] { kq_mem_name(kq_mem_malloc(1), std::string(600, 'n').c_str()); },
         0, {"Pointer not freed before exit! Name: '" + std::string(600, 'n') + "' Size: '1'",
             "Memory not all freed: 614 bytes left"}},
        {"freed too much", 1, 0,
         [] {
             // Counted in as 8 and taken out as 16, the block leaves the total at -8. No tracked
             // block is left over, so the negative total is the only thing reported.
             kq_mem_internal_size = 8;
             void* p = kq_mem_malloc(8);
             kq_mem_internal_size = 16;
             kq_mem_free(p);
             kq_mem_internal_size = 0;
         },
         0, {"More memory freed with kq_mem than allocated: -8 bytes"}},
    };
    for (const Case& c : cases) {
        start(c.show);
        // Makes the leak boxes appear even with the display flag at 0. It has to stay set through
        // stop, where the reports are made, and is cleared afterwards so it does not reach the
        // next case.
        kq_error_force = c.force;
        c.work();
        EXPECT_EQ(stop(), c.result) << c.name;
        kq_error_force = 0;
        std::vector<std::string> texts;
        for (const PLAT_BOX_RECORD& box : boxes()) texts.push_back(box.text);
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

// Compares the statistics with the raw heap counters once while the module runs and once after it
// has closed.
TEST_F(MemTest, StatisticsAfterEverythingIsFreed) {
    start();
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(kq_mem_malloc(1000));
    void* big = kq_mem_malloc(0x30000);  // past the 0x20000 heap: a second buffer
    kq_mem_free(big);
    for (void* p : blocks) kq_mem_free(p);
    KQ_MEM_STATISTICS s;
    kq_mem_get_statistics(&s);
    // A reference, so the comparisons below read the counters as they stand at that moment.
    const KQ_MEM_HEAP_COUNTERS& heap = kq_mem_heap_counters();
    EXPECT_EQ(heap.buffers, 2);
    EXPECT_EQ(s.number_alloc, 1);  // the name buffer
    // At the peak there were the name buffer, five blocks of 1000 and the big one: 7 in all.
    EXPECT_EQ(s.max_number_alloc, 7);
    // used_ram carries the highest byte count, not the current one, so it does not drop when the
    // blocks are freed.
    EXPECT_EQ(s.used_ram, kq_mem_get_max_allocated());
    EXPECT_EQ(s.total_size_heap, heap.free);
    EXPECT_EQ(s.max_used_heap, heap.peak_used);
    // Each of the two buffers has 40 bytes that the statistics leave out, so they show 80 less
    // than the raw counter.
    EXPECT_EQ(s.used_heap, heap.used - 40 * 2);
    EXPECT_EQ(stop(), 1);
    kq_mem_get_statistics(&s);
    EXPECT_EQ(s.number_alloc, 0);
    EXPECT_EQ(s.used_heap, 0);  // nothing but each buffer's first header was left
}

// 8 GB and 6 GB do not fit a signed 32-bit result, so both figures stop at 2147483647 instead of
// wrapping.
TEST_F(MemTest, RamFiguresAreClamped) {
    plat_memory_status_fix(8ull << 30, 6ull << 30);
    start();
    EXPECT_EQ(kq_mem_get_total_ram(), 2147483647);
    EXPECT_EQ(kq_mem_get_free_ram(), 2147483647);
    KQ_MEM_STATISTICS s;
    kq_mem_get_statistics(&s);
    EXPECT_EQ(s.total_ram, 2147483647);
    EXPECT_EQ(s.free_ram, 2147483647);
    // The direct getters follow this change, while the statistics keep the total taken during
    // init.
    plat_memory_status_fix(1000, 600);
    EXPECT_EQ(kq_mem_get_total_ram(), 1000);  // measured at the call
    EXPECT_EQ(kq_mem_get_free_ram(), 600);
    kq_mem_get_statistics(&s);
    EXPECT_EQ(s.total_ram, 2147483647);  // measured at init
}

// The _dbg variants take the file and line first and do two things with them: name the block, and
// record the place in kq_error_location, where the latest call wins. A block with no name of its
// own gets an empty one, so the text starts with a space.
TEST_F(MemTest, SourceLocationVariants) {
    start();
    void* p = kq_mem_malloc_dbg("a.cpp", 12, 10);
    EXPECT_STREQ(kq_mem_get_name(p), " (Allocated or Named in file: a.cpp, on line: 12)");
    EXPECT_STREQ(kq_error_location, "(File: a.cpp, Line: 12)");
    void* q = kq_mem_calloc_dbg("b.cpp", 3, 2, 2);
    EXPECT_STREQ(kq_mem_get_name(q), " (Allocated or Named in file: b.cpp, on line: 3)");

    // A resize names the block only when it had no name.
    p = kq_mem_realloc_dbg("c.cpp", 4, p, 20);
    EXPECT_STREQ(kq_mem_get_name(p), " (Allocated or Named in file: a.cpp, on line: 12)");
    void* r = kq_mem_malloc(8);
    r = kq_mem_realloc_dbg("c.cpp", 5, r, 16);
    EXPECT_STREQ(kq_mem_get_name(r), " (Allocated or Named in file: c.cpp, on line: 5)");
    void* s = kq_mem_realloc_dbg("c.cpp", 6, nullptr, 16);
    EXPECT_STREQ(kq_mem_get_name(s), " (Allocated or Named in file: c.cpp, on line: 6)");

    EXPECT_EQ(kq_mem_name_dbg("d.cpp", 7, q, "q"), 1);
    EXPECT_STREQ(kq_error_location, "(File: d.cpp, Line: 7)");
    // p and r hold the results of their resizes, since either block may have moved; freeing the
    // earlier addresses would miss the tracking entries.
    for (void* block : {p, q, r, s}) EXPECT_EQ(kq_mem_free_dbg("e.cpp", 8, block), 0);
    EXPECT_STREQ(kq_error_location, "(File: e.cpp, Line: 8)");
    EXPECT_EQ(stop(), 1);
}

// These helpers work on plain memory, so the module is not started. The comparison returns exactly
// -1, 0 or 1, and a length of 0 makes different arrays equal.
TEST_F(MemTest, CompareSetCopy) {
    const unsigned char one_two[] = {1, 2}, one_three[] = {1, 3}, high[] = {0x80}, low[] = {0x01};
    EXPECT_EQ(kq_mem_compare(one_two, one_two, 2), 0);
    EXPECT_EQ(kq_mem_compare(one_two, one_three, 0), 0);
    EXPECT_EQ(kq_mem_compare(one_two, one_three, 2), -1);
    EXPECT_EQ(kq_mem_compare(one_three, one_two, 2), 1);
    // Bytes compare as unsigned: 0x80 is 128 and ranks above 1, whereas as a signed char it would
    // be -128 and rank below.
    EXPECT_EQ(kq_mem_compare(high, low, 1), 1);
    char buffer[4];
    EXPECT_EQ(kq_mem_set(buffer, 'x', 4), buffer);
    EXPECT_EQ(buffer[3], 'x');
    // Copies two bytes without a terminator, so the last two keep their x and the result is
    // checked with memcmp, not as a string.
    EXPECT_EQ(kq_mem_copy(buffer, "ab", 2), buffer);
    EXPECT_EQ(std::memcmp(buffer, "abxx", 4), 0);
}

// Were the internal size shared between threads, the other thread's block would be taken for an
// internal one, get no entry, and leave the block count at 1.
TEST_F(MemTest, InternalSizeBelongsToItsThread) {
    start();
    kq_mem_internal_size = 8;  // an internal call under way on this thread
    void* other = nullptr;
    // Joining here makes the allocation finish while this thread's internal size is still 8, which
    // is the overlap the test needs.
    std::thread([&] { other = kq_mem_malloc(16); }).join();
    kq_mem_internal_size = 0;
    EXPECT_EQ(kq_mem_get_block_count(), 2u);  // the name buffer and the other thread's block
    kq_mem_free(other);
    EXPECT_EQ(stop(), 1);
}

// Each thread has its own list, while the heap, the tracking list and the counters are shared. A
// lost update in any of them would leave the final figures off base or the block count off 1.
TEST_F(MemTest, TwoThreadsSideBySideKeepExactCounts) {
    start();
    const int32_t base = kq_mem_get_allocated();
    // Each block either leaves the list and is freed in the loop or stays until the owning
    // destroy. At i = 0 all three extra steps run: the 8-byte block is pushed to the front,
    // popped, resized and freed, then p is taken as the last item and freed, which leaves the list
    // empty.
    auto worker = [](int seed) {
        KQ_LIST* list = nullptr;
        kq_list_create(&list);
        for (int i = 0; i < 3000; ++i) {
            // The seed shifts which steps use calloc, so the two threads mix the calls
            // differently: every third step, starting at i = 0 for seed 0 and at i = 2 for seed 1.
            void* p = (i + seed) % 3 ? kq_mem_malloc(16 + i % 200) : kq_mem_calloc(4, 8 + i % 50);
            kq_mem_name(p, "worker");
            kq_list_add(list, p);
            if (i % 7 == 0) kq_list_push_front(list, kq_mem_malloc(8));
            // p was added just above, so the list is not empty when its front is popped.
            if (i % 5 == 0) kq_mem_free(kq_mem_realloc(kq_list_pop_front(list), 300));
            if (i % 11 == 0) {
                void* last = kq_list_last(list);
                // Removal takes the first match, but a live block is in the list once, so this is
                // the last node. It is unlinked before the free so that the final destroy does not
                // free it again.
                kq_list_remove(list, last);
                kq_mem_free(last);
            }
        }
        // Hands the remaining blocks to the list, so the destroy frees them together with the
        // nodes and header.
        kq_list_set_owner(list, 1);
        kq_list_destroy(list);
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    // With both workers finished, the byte count must be exactly where it began, and the one
    // remaining block is the name buffer.
    EXPECT_EQ(kq_mem_get_allocated(), base);
    EXPECT_EQ(kq_mem_get_block_count(), 1u);
    EXPECT_EQ(kq_mem_heap_check(), 2);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(stop(), 1);
}

}  // namespace
