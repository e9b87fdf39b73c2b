/*
 * Exercises a heap made of chained buffers, each tiled by blocks that carry a header and lie on a
 * free list while they are free. Most tests lay out a buffer with build(), make a call or two, and
 * then read the headers back with walk() and free_list(), or compare two Picture snapshots when
 * nothing may change. The counters, the error code and the injected failures are global, so the
 * fixture resets state around each test. A long random run compares the heap with a simple model
 * after each step, and sanitizer builds also check that overruns are caught.
 */
#include "foundation/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "foundation/error.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"

#if defined(ZORBLIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Forty bytes, the ten words that Picture copies. The sizes in the tests count on it: a block of
// 64 takes 104 bytes of its buffer.
constexpr uint32_t HEADER = sizeof(KQ_MEM_HEAP_BLOCK);
constexpr uint32_t FIRST = sizeof(KQ_MEM_HEAP_BUFFER);

// The index is the error code the heap raises. The tests look for codes 8 and 9, so the first
// eight entries only hold their places.
const char* const kMemoryMessages[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                       "Not enough heap. Allocating another buffer",
                                       "HEAP Error: Not a valid memory block"};

// Turns a payload pointer into the offset of its header from the start of the buffer: the first
// payload lies at FIRST + HEADER and gives FIRST.
uint32_t offset_in(const KQ_MEM_HEAP_BUFFER* b, const void* payload) {
    return static_cast<uint32_t>(static_cast<const char*>(payload) - reinterpret_cast<const char*>(b)) - HEADER;
}

// Steps from header to header by payload plus size, in address order. It stops early when a header
// can't be read, so a damaged chain gives a short list and no error.
std::vector<KQ_MEM_HEAP_BLOCK> walk(const KQ_MEM_HEAP_BUFFER* b) {
    std::vector<KQ_MEM_HEAP_BLOCK> blocks;
    uint32_t at = FIRST;
    KQ_MEM_HEAP_BLOCK h;
    while (at < FIRST + b->size && kq_mem_heap_read_header(b, at, &h)) {
        blocks.push_back(h);
        at = h.payload + h.size;
    }
    return blocks;
}

// Follows next_free from the head. The head points at a header, so HEADER is added to cancel what
// offset_in takes off. Offset 0 ends the list, since the buffer's own header is there and no block
// can be. A list with a loop is cut off once it has more entries than headers could fit in the
// buffer.
std::vector<KQ_MEM_HEAP_BLOCK> free_list(const KQ_MEM_HEAP_BUFFER* b) {
    std::vector<KQ_MEM_HEAP_BLOCK> blocks;
    uint32_t at = b->free_list ? offset_in(b, reinterpret_cast<const char*>(b->free_list) + HEADER) : 0;
    KQ_MEM_HEAP_BLOCK h;
    while (at && blocks.size() <= b->size / HEADER && kq_mem_heap_read_header(b, at, &h)) {
        blocks.push_back(h);
        at = h.next_free;
    }
    return blocks;
}

KQ_MEM_HEAP_BLOCK header_of(const KQ_MEM_HEAP_BUFFER* b, const void* payload) {
    KQ_MEM_HEAP_BLOCK h{};
    EXPECT_EQ(kq_mem_heap_read_header(b, offset_in(b, payload), &h), 1);
    return h;
}

// Writes into a header the way a stray write of the game would.
void scribble(KQ_MEM_HEAP_BUFFER* b, uint32_t offset, const void* bytes, size_t n, size_t at = 0) {
    char* p = reinterpret_cast<char*>(b) + offset;
#if defined(ZORBLIN_ASAN)
    // Headers are poisoned in sanitizer builds, so this write would abort the test unless the
    // header is opened first. It is closed again below so that later stray accesses are still
    // caught.
    ASAN_UNPOISON_MEMORY_REGION(p, HEADER);
#endif
    std::memcpy(p + at, bytes, n);
#if defined(ZORBLIN_ASAN)
    ASAN_POISON_MEMORY_REGION(p, HEADER);
#endif
}

// A snapshot of everything a refused call must leave alone.
struct Picture {
    int64_t used, free;
    int32_t buffers;
    // Whole headers as ten 32-bit words, so a changed link shows as well as a changed size.
    std::vector<std::array<uint32_t, 10>> blocks;
    bool operator==(const Picture&) const = default;
};

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat_fail_reset();
        plat_headless_reset();
        kq_error_init(&error_setup_);
        module_ = kq_error_add_module("Memory", kMemoryMessages);
        // The heap keeps the address of show_, so a test can turn reports on later by setting it
        // to 1.
        kq_mem_heap_report_to(module_, &show_);
        kq_mem_heap_reset_counters();
    }
    // The heap is freed while its error module is still registered, and the pointer to show_ is
    // dropped before the fixture goes away.
    void TearDown() override {
        kq_mem_heap_free_all(&heap_);
        kq_mem_heap_report_to(-1, nullptr);
        kq_error_deinit();
        plat_fail_reset();
    }

    // One buffer tiled exactly by blocks of the given payload sizes (none
    // left over); the blocks marked free are then released, so that each
    // free block has a block in use on both sides when the layout says so.
    std::vector<void*> build(const std::vector<std::pair<uint32_t, bool>>& layout) {
        // Sizes must be multiples of 8, or rounding would need more room than is counted here. For
        // {64, F} and {8, U} the buffer is 64 + 40 + 8 + 40 = 152 bytes.
        size_t space = 0;
        for (auto& [size, free] : layout) space += size + HEADER;
        EXPECT_EQ(kq_mem_heap_add_buffer(&heap_, space), 1);
        std::vector<void*> payloads;
        for (auto& [size, free] : layout) payloads.push_back(kq_mem_heap_alloc(heap_, size));
        // Freed only after the last allocation, since an earlier hole could be picked for a later
        // block and break the layout.
        for (size_t i = 0; i < layout.size(); ++i)
            if (layout[i].second) kq_mem_heap_free(heap_, payloads[i]);
        return payloads;
    }

    Picture picture() const {
        Picture p{kq_mem_heap_counters().used, kq_mem_heap_counters().free, kq_mem_heap_counters().buffers, {}};
        for (KQ_MEM_HEAP_BUFFER* b = heap_; b; b = b->next)
            for (const KQ_MEM_HEAP_BLOCK& h : walk(b)) {
                std::array<uint32_t, 10> words;
                std::memcpy(words.data(), &h, HEADER);
                p.blocks.push_back(words);
            }
        return p;
    }

    KQ_ERROR_SETUP error_setup_{0};
    int32_t show_ = 0;
    int module_ = -1;
    KQ_MEM_HEAP_BUFFER* heap_ = nullptr;
};

constexpr bool F = true;   // a free block
constexpr bool U = false;  // a block in use

// ---- best fit ------------------------------------------------------------

struct FitCase {
    const char* name;
    std::vector<uint32_t> free_sizes;  // each followed by an 8-byte block in use
    size_t request;
    size_t chosen;   // index into free_sizes
    // Whether the rest becomes a free block of its own; if not, the request gets the whole block.
    bool split;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class HeapFitTest : public HeapTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(HeapFitTest, ChoosesTheBlockBestFitWould) {
    const FitCase& c = GetParam();
    std::vector<std::pair<uint32_t, bool>> layout;
    for (uint32_t s : c.free_sizes) {
        layout.push_back({s, F});
        layout.push_back({8, U});
    }
    std::vector<void*> payloads = build(layout);
    void* p = kq_mem_heap_alloc(heap_, c.request);
    // Free blocks sit at the even places of the layout, each before its block in use, hence 2 *
    // chosen.
    ASSERT_EQ(p, payloads[2 * c.chosen]);

    // Rounds up to a multiple of 8, so 5 becomes 8 and 40 stays. In the first case 104 is split
    // into 40, a header of 40 and a free rest of 24.
    uint32_t aligned = static_cast<uint32_t>((c.request + 7) & ~size_t(7));
    uint32_t old_size = c.free_sizes[c.chosen];
    KQ_MEM_HEAP_BLOCK h = header_of(heap_, p);
    EXPECT_EQ(h.signature, KQ_MEM_HEAP_USED_SIGNATURE);
    if (c.split) {
        EXPECT_EQ(h.size, aligned);
        KQ_MEM_HEAP_BLOCK rest;
        ASSERT_EQ(kq_mem_heap_read_header(heap_, h.next, &rest), 1);
        EXPECT_EQ(rest.signature, KQ_MEM_HEAP_FREE_SIGNATURE);
        EXPECT_EQ(rest.size, old_size - aligned - HEADER);
    } else {
        EXPECT_EQ(h.size, old_size);
    }
    EXPECT_EQ(kq_mem_heap_check_chain(heap_), 2);
}

// A block that leaves more than 40 bytes wins over one that leaves a sliver of 40 or less. For a
// request of 40, block 104 leaves 64 and block 64 leaves 24, so 104 is chosen though it is larger.
// Among blocks that can be split the smallest rest wins, and the first met wins a tie. An exact
// fit beats them, and a sliver is used whole only if nothing better exists. With 48 for 8 the rest
// is exactly one header, so it isn't split.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeapFitTest,
    ::testing::Values(FitCase{"LargerRemainderFirst", {104, 64}, 40, 0, true},
                      FitCase{"LargerRemainderSecond", {64, 104}, 40, 1, true},
                      FitCase{"ExactBeatsFirstMet", {104, 56}, 56, 1, false},
                      FitCase{"TieGoesToFirst", {96, 96}, 48, 0, true},
                      FitCase{"SliverNeverConsidered", {88, 64}, 32, 0, true},
                      FitCase{"SmallestRemainder", {200, 104}, 40, 1, true},
                      FitCase{"OnlySliverWhole", {64}, 32, 0, false},
                      FitCase{"SmallestSliver", {72, 64}, 32, 1, false},
                      FitCase{"FortyLeftIsWhole", {48}, 8, 0, false},
                      FitCase{"FiveTakesEight", {64}, 5, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The same heap and size give a block through best_fit, so the null comes from the strategy and
// not from a lack of room.
TEST_F(HeapTest, NoFitNeverFinds) {
    build({{64, F}, {8, U}});
    EXPECT_EQ(kq_mem_heap_no_fit(heap_, 8), nullptr);
    EXPECT_NE(kq_mem_heap_best_fit(heap_, 8), nullptr);
}

// ---- growth --------------------------------------------------------------

TEST_F(HeapTest, NothingFitsAddsAMegabyteBuffer) {
    // The largest free block is 64 and the request rounds to 104, so a second buffer is needed.
    // The report is made although the call succeeds.
    show_ = 1;
    build({{64, F}, {8, U}});
    void* p = kq_mem_heap_alloc(heap_, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kq_error_code, 8);
    EXPECT_EQ(kq_error_current_module, module_);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_NE(plat_headless_boxes()[0].text.find("Not enough heap. Allocating another buffer"), std::string::npos);

    KQ_MEM_HEAP_BUFFER* grown = heap_->next;
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->size, KQ_MEM_HEAP_GROW_SIZE + HEADER);
    EXPECT_EQ(offset_in(grown, p), FIRST);
    EXPECT_EQ(kq_mem_heap_counters().buffers, 2);
}

TEST_F(HeapTest, LargeRequestGetsABufferOfExactlyItsSize) {
    build({{64, F}, {8, U}});
    // Just above the standard size, so the buffer is made to measure. Its one block uses it up,
    // which leaves the free list empty.
    const size_t request = KQ_MEM_HEAP_GROW_SIZE + 8;
    void* p = kq_mem_heap_alloc(heap_, request);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(heap_->next, nullptr);
    EXPECT_EQ(heap_->next->size, request + HEADER);
    EXPECT_EQ(header_of(heap_->next, p).size, request);
    EXPECT_EQ(heap_->next->free_list, nullptr);
}

TEST_F(HeapTest, FailedGrowGivesNullAndChangesNothing) {
    build({{64, F}, {8, U}});
    Picture before = picture();
    plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
    EXPECT_EQ(kq_mem_heap_alloc(heap_, 100), nullptr);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(heap_->next, nullptr);
}

// The 64-byte block would fit, so the null comes from the injected failure. It strikes once, and
// the second call succeeds.
TEST_F(HeapTest, InjectedBlockFailureGivesNull) {
    build({{64, F}, {8, U}});
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 1);
    EXPECT_EQ(kq_mem_heap_alloc(heap_, 8), nullptr);
    EXPECT_NE(kq_mem_heap_alloc(heap_, 8), nullptr);
}

TEST_F(HeapTest, OverflowingRequestsGiveNull) {
    build({{64, F}, {8, U}});
    Picture before = picture();
    // SIZE_MAX wraps to 0 when rounded up to 8. SIZE_MAX - 7 survives the rounding but wraps to 32
    // once a header is added. Either would then look like a small request that fits.
    for (size_t size : {size_t(0x80000000u), SIZE_MAX, SIZE_MAX - 7}) {
        EXPECT_EQ(kq_mem_heap_alloc(heap_, size), nullptr) << size;
        EXPECT_EQ(kq_mem_heap_grow(heap_, size), 0) << size;
    }
    void* p = kq_mem_heap_alloc(heap_, 8);
    EXPECT_EQ(kq_mem_heap_realloc(heap_, p, SIZE_MAX), nullptr);
    EXPECT_EQ(header_of(heap_, p).signature, KQ_MEM_HEAP_USED_SIGNATURE);
    // Freeing p merges it with the rest it was split from, so the snapshot matches the one taken
    // before.
    kq_mem_heap_free(heap_, p);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(kq_mem_heap_add_buffer(&heap_, SIZE_MAX), 0);
}

TEST_F(HeapTest, AddBufferCountsAndAppends) {
    ASSERT_EQ(kq_mem_heap_add_buffer(&heap_, 1001), 1);  // aligned up to 1008
    ASSERT_EQ(kq_mem_heap_add_buffer(&heap_, 512), 1);
    EXPECT_EQ(heap_->size, 1008u);
    ASSERT_NE(heap_->next, nullptr);
    EXPECT_EQ(heap_->next->prev, heap_);
    EXPECT_EQ(heap_->signature, KQ_MEM_HEAP_BUFFER_SIGNATURE);
    EXPECT_EQ(heap_->set_up, 1u);
    EXPECT_EQ(heap_->first, heap_->blocks);
    EXPECT_EQ(heap_->first, heap_->free_list);
    // Each buffer starts as one free block whose header counts as used: 2 * 40 = 80.
    EXPECT_EQ(kq_mem_heap_counters().used, 80);
    EXPECT_EQ(kq_mem_heap_counters().free, 1008 + 512 - 80);
    EXPECT_EQ(kq_mem_heap_counters().buffers, 2);

    plat_fail_after(PLAT_FAIL_SYSTEM_ALLOC, 1);
    EXPECT_EQ(kq_mem_heap_add_buffer(&heap_, 512), 0);
    EXPECT_EQ(kq_mem_heap_counters().buffers, 2);
    kq_mem_heap_free_all(&heap_);
    EXPECT_EQ(heap_, nullptr);
}

// ---- free ----------------------------------------------------------------

TEST_F(HeapTest, ThreeNeighboursMergeInEveryOrder) {
    // Starting from sorted order, next_permutation visits the six orders of freeing, so merging
    // with the block before, the block after and both at once is covered. The two headers
    // swallowed by the merge add 80: 16 + 24 + 32 + 80 = 152.
    std::array<int, 3> order{0, 1, 2};
    do {
        std::vector<void*> p = build({{8, U}, {16, U}, {24, U}, {32, U}, {8, U}});
        for (int i : order) kq_mem_heap_free(heap_, p[1 + i]);
        std::vector<KQ_MEM_HEAP_BLOCK> blocks = walk(heap_);
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[1].signature, KQ_MEM_HEAP_FREE_SIGNATURE);
        EXPECT_EQ(blocks[1].size, 16u + 24 + 32 + 80);
        ASSERT_EQ(free_list(heap_).size(), 1u);
        EXPECT_EQ(kq_mem_heap_counters().free, 152);
        EXPECT_EQ(kq_mem_heap_counters().used + kq_mem_heap_counters().free, heap_->size);
        kq_mem_heap_free_all(&heap_);
        kq_mem_heap_reset_counters();
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(HeapTest, ForeignPointersAreRefusedAndChangeNothing) {
    static char static_bytes[64];
    char stack_bytes[64];
    std::vector<void*> p = build({{64, U}, {8, U}, {32, U}, {8, U}});
    kq_mem_heap_free(heap_, p[2]);  // for the double free below
    void* outside = std::malloc(64);
    char* live = static_cast<char*>(p[0]);
    // For live + 48 the supposed header starts at live + 8; zeroing the payload makes sure that no
    // leftover signature is there.
    std::memset(live, 0, 64);

    struct Case {
        const char* name;
        void* pointer;
    } cases[] = {
        {"double free", p[2]},
        {"stack", stack_bytes + 8},
        {"static", static_bytes + 8},
        {"C library", outside},
        {"inside a payload", live + 48},
        {"misaligned", live + 1},
        {"the first header", live - HEADER},
        {"the buffer header", heap_},
        {"past the buffer", reinterpret_cast<char*>(heap_) + FIRST + heap_->size + 8},
    };
    Picture before = picture();
    for (const Case& c : cases) {
        // Reset before each call, or a 9 left by the previous one would pass for a new report.
        kq_error_code = -1;
        kq_mem_heap_free(heap_, c.pointer);
        EXPECT_EQ(kq_error_code, 9) << c.name;
        kq_error_code = -1;
        EXPECT_EQ(kq_mem_heap_realloc(heap_, c.pointer, 16), nullptr) << c.name;
        EXPECT_EQ(kq_error_code, 9) << c.name;
        EXPECT_EQ(picture(), before) << c.name;
    }
    std::free(outside);
    kq_error_code = -1;
    kq_mem_heap_free(heap_, nullptr);
    EXPECT_EQ(kq_error_code, -1);
    // A null pointer is no error, but unlike the C library's realloc this does not allocate.
    EXPECT_EQ(kq_mem_heap_realloc(heap_, nullptr, 8), nullptr);
    EXPECT_EQ(kq_error_code, -1);
}

// ---- resize --------------------------------------------------------------

TEST_F(HeapTest, ShrinkSplitsOffATailAndMergesIt) {
    // Shrinking 128 to 32 frees 96 bytes: 40 for a new header and 56 of payload. Merged with the
    // free 64 behind it and that block's header, the tail is 56 + 64 + 40 = 160.
    std::vector<void*> p = build({{128, U}, {64, F}, {8, U}});
    EXPECT_EQ(kq_mem_heap_realloc(heap_, p[0], 32), p[0]);
    std::vector<KQ_MEM_HEAP_BLOCK> blocks = walk(heap_);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size, 32u);
    EXPECT_EQ(blocks[1].signature, KQ_MEM_HEAP_FREE_SIGNATURE);
    EXPECT_EQ(blocks[1].size, 128u - 32 - 40 + 64 + 40);
    EXPECT_EQ(free_list(heap_).size(), 1u);
}

TEST_F(HeapTest, SmallShrinkAndSameSizeChangeNothing) {
    std::vector<void*> p = build({{128, U}, {8, U}});
    Picture before = picture();
    EXPECT_EQ(kq_mem_heap_realloc(heap_, p[0], 88), p[0]);  // a rest of 40 cannot stand alone
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(kq_mem_heap_realloc(heap_, p[1], 5), p[1]);   // 5 is 8 once aligned
    EXPECT_EQ(picture(), before);
}

TEST_F(HeapTest, GrowthTakesTheFreeNextBlockInPlace) {
    // The block, the next header and the next payload give 32 + 40 + 64 = 136 bytes. After 80 and
    // a new header, 16 are left for the free block.
    std::vector<void*> p = build({{32, U}, {64, F}, {8, U}});
    std::memset(p[0], 0x5A, 32);
    EXPECT_EQ(kq_mem_heap_realloc(heap_, p[0], 80), p[0]);
    std::vector<KQ_MEM_HEAP_BLOCK> blocks = walk(heap_);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size, 80u);
    EXPECT_EQ(blocks[1].signature, KQ_MEM_HEAP_FREE_SIGNATURE);
    EXPECT_EQ(blocks[1].size, 32u + 64 + 40 - 80 - 40);
    EXPECT_EQ(std::count(static_cast<char*>(p[0]), static_cast<char*>(p[0]) + 32, 0x5A), 32);
    EXPECT_EQ(kq_mem_heap_counters().used + kq_mem_heap_counters().free, heap_->size);
}

TEST_F(HeapTest, GrowthMovesAndCopiesTheWholeOldPayload) {
    // The neighbour is in use, so the block can't grow in place and the 100 bytes go to the free
    // block of 200 instead.
    std::vector<void*> p = build({{32, U}, {8, U}, {200, F}, {8, U}});
    for (int i = 0; i < 32; ++i) static_cast<unsigned char*>(p[0])[i] = static_cast<unsigned char>(i + 1);
    void* q = kq_mem_heap_realloc(heap_, p[0], 100);
    ASSERT_EQ(q, p[2]);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<unsigned char*>(q)[i], i + 1);
    EXPECT_EQ(header_of(heap_, p[0]).signature, KQ_MEM_HEAP_FREE_SIGNATURE);
    EXPECT_EQ(kq_mem_heap_check_chain(heap_), 2);
}

TEST_F(HeapTest, FailedMoveLeavesTheOldBlockIntact) {
    // There is no free space, so the move needs a new block in a new buffer. The failure is placed
    // once at the system's memory and once at the block request; both times the old block must
    // stay in use with its bytes.
    for (PLAT_FAIL_SITE site : {PLAT_FAIL_SYSTEM_ALLOC, PLAT_FAIL_HEAP_BLOCK}) {
        std::vector<void*> p = build({{32, U}, {8, U}});
        std::memset(p[0], 0x33, 32);
        Picture before = picture();
        plat_fail_after(site, 1);
        EXPECT_EQ(kq_mem_heap_realloc(heap_, p[0], 64), nullptr);
        EXPECT_EQ(picture(), before);
        EXPECT_EQ(std::count(static_cast<char*>(p[0]), static_cast<char*>(p[0]) + 32, 0x33), 32);
        kq_mem_heap_free_all(&heap_);
        kq_mem_heap_reset_counters();
    }
}

// ---- check ---------------------------------------------------------------

TEST_F(HeapTest, CheckTellsSoundFromMissing) {
    // The check returns 1 for no heap, 2 for a sound one and 0 for damage.
    EXPECT_EQ(kq_mem_heap_check_chain(nullptr), 1);
    EXPECT_EQ(kq_mem_heap_check(), 1);  // the memory module has no heap here
    build({{32, U}, {64, F}, {8, U}});
    ASSERT_EQ(kq_mem_heap_add_buffer(&heap_, 4096), 1);
    EXPECT_EQ(kq_mem_heap_check_chain(heap_), 2);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

TEST_F(HeapTest, CheckReportsADamagedSignature) {
    std::vector<void*> p = build({{32, U}, {64, F}, {8, U}});
    uint32_t bad = 0x12345678;
    scribble(heap_, offset_in(heap_, p[0]), &bad, sizeof bad);
    EXPECT_EQ(kq_mem_heap_check_chain(heap_), 0);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_EQ(plat_headless_boxes()[0].caption, "kq_mem_heap_check error");
    EXPECT_NE(plat_headless_boxes()[0].text.find("buffer 0"), std::string::npos);
}

TEST_F(HeapTest, CheckReportsABlockInUseOnTheFreeList) {
    std::vector<void*> p = build({{32, U}, {64, F}, {8, U}});
    // The forged value is a signature the heap itself uses, so the damage shows on the free list,
    // which has a caption of its own.
    uint32_t used = KQ_MEM_HEAP_USED_SIGNATURE;
    scribble(heap_, offset_in(heap_, p[1]), &used, sizeof used);
    EXPECT_EQ(kq_mem_heap_check_chain(heap_), 0);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_EQ(plat_headless_boxes()[0].caption, "kq_mem_heap_check free error");
}

TEST_F(HeapTest, CheckSurvivesRandomHeaderBytes) {
    std::mt19937 rng(1234);
    // The fixed seed makes the rounds repeatable. Up to 12 random bytes land in one header, and
    // the check must return without crashing. Result 2 is allowed because a byte may be
    // overwritten with its own value.
    for (int round = 0; round < 300; ++round) {
        std::vector<void*> p = build({{32, U}, {64, F}, {8, U}, {48, F}, {16, U}});
        size_t victim = rng() % p.size();
        int bytes = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < bytes; ++i) {
            unsigned char value = static_cast<unsigned char>(rng());
            scribble(heap_, offset_in(heap_, p[victim]), &value, 1, rng() % HEADER);
        }
        int result = kq_mem_heap_check_chain(heap_);
        EXPECT_TRUE(result == 0 || result == 2) << round;
        kq_mem_heap_free_all(&heap_);
        plat_headless_reset();
    }
}

TEST_F(HeapTest, CheckRefusesADamagedBufferSignature) {
    build({{32, U}, {8, U}});
    heap_->signature = 0;
    // Damage in the buffer's own header gives 0 without a box, unlike damage in a block.
    EXPECT_EQ(kq_mem_heap_check_chain(heap_), 0);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

// ---- model ---------------------------------------------------------------

// A seeded run of allocations, frees and resizes against a shadow of what
// each live block must hold; after every step the heap's structure is
// compared with what the design promises.
TEST_F(HeapTest, SeededSequenceMatchesTheShadowModel) {
    struct Live {
        size_t size;
        unsigned char seed;
    };
    std::map<char*, Live> shadow;
    std::mt19937 rng(20240611);
    // Byte i is seed + 7 * i, cut to a char: seed 10 gives 10, 17, 24. A copy shifted by one byte
    // no longer matches.
    auto fill = [](char* p, const Live& l) {
        for (size_t i = 0; i < l.size; ++i) p[i] = static_cast<char>(l.seed + i * 7);
    };
    auto intact = [](const char* p, const Live& l) {
        for (size_t i = 0; i < l.size; ++i)
            if (p[i] != static_cast<char>(l.seed + i * 7)) return false;
        return true;
    };
    // A failed ASSERT in a lambda leaves only the lambda, so the main loop has to ask
    // HasFatalFailure after each call.
    auto verify = [&](int step) {
        int64_t used = 0, free = 0, space = 0;
        size_t live_blocks = 0;
        for (KQ_MEM_HEAP_BUFFER* b = heap_; b; b = b->next) {
            space += b->size;
            std::vector<KQ_MEM_HEAP_BLOCK> blocks = walk(b);
            // The offset where the next header must start; a gap or an overlap between blocks
            // breaks the match.
            uint64_t end = FIRST;
            std::vector<uint32_t> free_offsets;
            for (size_t i = 0; i < blocks.size(); ++i) {
                const KQ_MEM_HEAP_BLOCK& h = blocks[i];
                ASSERT_EQ(h.self, end) << step;
                end = uint64_t(h.payload) + h.size;
                ASSERT_EQ(h.size % 8, 0u) << step;
                used += HEADER;
                if (h.signature == KQ_MEM_HEAP_FREE_SIGNATURE) {
                    free += h.size;
                    free_offsets.push_back(h.self);
                    if (i > 0) {
                        // Two free neighbours would mean that a merge was missed.
                        ASSERT_NE(blocks[i - 1].signature, KQ_MEM_HEAP_FREE_SIGNATURE) << step;
                    }
                } else {
                    ASSERT_EQ(h.signature, KQ_MEM_HEAP_USED_SIGNATURE) << step;
                    used += h.size;
                    auto it = shadow.find(reinterpret_cast<char*>(b) + h.payload);
                    ASSERT_NE(it, shadow.end()) << step;
                    ASSERT_GE(h.size, it->second.size) << step;
                    // A rest of at most one header stays in the block, so a request of 13 may hold
                    // 16 to 56 bytes.
                    ASSERT_LE(h.size, ((it->second.size + 7) & ~size_t(7)) + HEADER) << step;
                    ASSERT_TRUE(intact(it->first, it->second)) << step;
                    ++live_blocks;
                }
            }
            ASSERT_EQ(end, FIRST + b->size) << step;
            // The free list must hold exactly the buffer's free blocks, in address order.
            std::vector<uint32_t> listed;
            for (const KQ_MEM_HEAP_BLOCK& h : free_list(b)) listed.push_back(h.self);
            ASSERT_EQ(listed, free_offsets) << step;
        }
        ASSERT_EQ(live_blocks, shadow.size()) << step;
        ASSERT_EQ(kq_mem_heap_counters().used, used) << step;
        ASSERT_EQ(kq_mem_heap_counters().free, free) << step;
        ASSERT_EQ(used + free, space) << step;
        ASSERT_EQ(kq_mem_heap_check_chain(heap_), 2) << step;
    };

    // The rule itself, walked over every free list in chain order: the heap
    // may find its block faster, but must find this one.
    auto walked_fit = [&](size_t size) -> char* {
        uint32_t aligned = static_cast<uint32_t>((size + 7) & ~size_t(7));
        char *best = nullptr, *sliver = nullptr;
        uint32_t best_rest = 0, sliver_rest = 0;
        for (KQ_MEM_HEAP_BUFFER* b = heap_; b; b = b->next)
            for (const KQ_MEM_HEAP_BLOCK& h : free_list(b)) {
                char* payload = reinterpret_cast<char*>(b) + h.payload;
                // An exact fit ends the search at once, so the first one met wins.
                if (h.size == aligned) return payload;
                if (h.size < aligned) continue;
                uint32_t rest = h.size - aligned;
                if (rest > HEADER && (!best || rest < best_rest)) best = payload, best_rest = rest;
                if (rest <= HEADER && (!sliver || rest < sliver_rest)) sliver = payload, sliver_rest = rest;
            }
        return best ? best : sliver;
    };

    for (int i = 0; i < 3; ++i) ASSERT_EQ(kq_mem_heap_add_buffer(&heap_, 4096 + 1024 * i), 1);
    for (int step = 0; step < 3000; ++step) {
        // On average four steps in ten allocate, four free and two resize; with no live block the
        // step allocates whatever was drawn.
        unsigned op = rng() % 10;
        // About one size in four is drawn from the range up to 2999, which helps to use the
        // buffers up; the others stay below 200.
        size_t size = rng() % 4 == 0 ? rng() % 3000 : rng() % 200;
        if (shadow.empty() || op < 4) {
            // Worked out before the call, which changes the free lists. Null means that nothing
            // fits and the heap has to grow, so then the address isn't predicted.
            char* expected = walked_fit(size);
            char* p = static_cast<char*>(kq_mem_heap_alloc(heap_, size));
            ASSERT_NE(p, nullptr);
            if (expected) {
                ASSERT_EQ(p, expected) << step;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            Live l{size, static_cast<unsigned char>(rng())};
            fill(p, l);
            shadow[p] = l;
        } else {
            auto it = std::next(shadow.begin(), static_cast<long>(rng() % shadow.size()));
            if (op < 8) {
                kq_mem_heap_free(heap_, it->first);
                shadow.erase(it);
            } else {
                Live l = it->second;
                char* q = static_cast<char*>(kq_mem_heap_realloc(heap_, it->first, size));
                ASSERT_NE(q, nullptr);
                shadow.erase(it);
                // Only the shorter of the old and the new size is sure to keep its bytes; the
                // whole block is then filled again for the next check.
                l.size = std::min(l.size, size);
                ASSERT_TRUE(intact(q, l)) << step;
                l.size = size;
                fill(q, l);
                shadow[q] = l;
            }
        }
        verify(step);
        if (HasFatalFailure()) return;
    }
    for (auto& [p, l] : shadow) kq_mem_heap_free(heap_, p);
    shadow.clear();
    verify(-1);
    int64_t space = 0;
    for (KQ_MEM_HEAP_BUFFER* b = heap_; b; b = b->next) space += b->size;
    EXPECT_GT(kq_mem_heap_counters().buffers, 3);  // the run had to grow
    // With nothing in use, each buffer is one free block again, less its header of 40.
    EXPECT_EQ(kq_mem_heap_counters().free, space - int64_t(HEADER) * kq_mem_heap_counters().buffers);
}

// ---- the sanitizer build sees the game's overruns ------------------------

#if defined(ZORBLIN_ASAN)
using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, OverrunByOneByteIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    build({{256, F}, {8, U}});
    // With 13 the overrun hits padding inside the rounded block, with 16 the header that follows.
    for (size_t size : {size_t(13), size_t(16)}) {
        volatile char* p = static_cast<volatile char*>(kq_mem_heap_alloc(heap_, size));
        p[size - 1] = 1;  // the last byte asked for is the game's
        EXPECT_DEATH(p[size] = 1, "AddressSanitizer") << size;
    }
}

TEST_F(HeapDeathTest, FreedPayloadIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    build({{256, F}, {8, U}});
    // volatile keeps the compiler from dropping the read below, whose result is unused.
    volatile char* p = static_cast<volatile char*>(kq_mem_heap_alloc(heap_, 32));
    kq_mem_heap_free(heap_, const_cast<char*>(p));
    EXPECT_DEATH((void)p[0], "AddressSanitizer");
}
#endif

}  // namespace
