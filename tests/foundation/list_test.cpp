/*
 * Exercises the kq_list doubly linked list: its links, its cursor walk, item ownership, byte
 * accounting, and its answers to failed allocations and null lists. ListTest brings up the error,
 * list and memory modules around one empty list, and tests load it with fill, change it through
 * kq_list calls, then compare items and expect_consistent with the wanted order. Several tests
 * also read the kq_mem counters before and after a call, because list headers and nodes are part
 * of that byte count. Teardown checks that kq_mem_deinit returns 1 once the list is gone.
 */
#include "foundation/list.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/error.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"

namespace {

// The modules come up before the list because kq_list_create takes its memory from kq_mem. An
// assertion that fails in SetUp leaves list_ null, which TearDown has to tolerate.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat_fail_reset();
        plat_headless_reset();
        kq_error_init(&error_setup_);
        kq_list_init(&list_setup_);
        ASSERT_EQ(kq_mem_init(&mem_setup_), 1);
        ASSERT_EQ(kq_list_create(&list_), 1);
    }
    // The list must go before kq_mem_deinit: its header and nodes are counted there, and bytes
    // still counted would make the result differ from 1.
    void TearDown() override {
        if (list_) kq_list_destroy(list_);
        EXPECT_EQ(kq_mem_deinit(), 1);
        kq_list_deinit();
        kq_error_deinit();
        plat_fail_reset();
    }

    // kq_list_add appends, so the list ends up in the order written at the call.
    void fill(std::initializer_list<void*> items) {
        for (void* item : items) kq_list_add(list_, item);
    }

    std::vector<void*> items() const {
        std::vector<void*> out;
        for (KQ_LIST_NODE* n = list_->head; n; n = n->next) out.push_back(n->data);
        return out;
    }

    // The back links and the tail must mirror the forward chain.
    void expect_consistent() const {
        // Inserting at the front while walking from the tail turns the order round again: A, B, C
        // is read as C, B, A and stored as A, B, C, so it compares directly with items().
        std::vector<void*> backwards;
        for (KQ_LIST_NODE* n = list_->tail; n; n = n->prev) backwards.insert(backwards.begin(), n->data);
        EXPECT_EQ(backwards, items());
        EXPECT_EQ(kq_list_count(list_), static_cast<int>(items().size()));
    }

    // The integers are never read; they just supply four distinct addresses. These addresses do
    // not come from kq_mem, so a list must not be left owning them when it is cleared or
    // destroyed.
    int a_, b_, c_, d_;
    void* A = &a_;
    void* B = &b_;
    void* C = &c_;
    void* D = &d_;
    KQ_ERROR_SETUP error_setup_{0};
    KQ_LIST_SETUP list_setup_{0};
    KQ_MEM_SETUP mem_setup_{0, 0x10000};
    KQ_LIST* list_ = nullptr;
};

// Removing from either end of an empty list returns null and must not push the count below 0,
// hence the second count check after the two removals.
TEST_F(ListTest, NewListIsEmpty) {
    EXPECT_EQ(kq_list_count(list_), 0);
    EXPECT_EQ(kq_list_first(list_), nullptr);
    EXPECT_EQ(kq_list_last(list_), nullptr);
    EXPECT_EQ(kq_list_remove_last(list_), nullptr);
    EXPECT_EQ(kq_list_pop_front(list_), nullptr);
    EXPECT_EQ(kq_list_count(list_), 0);
    kq_list_rewind(list_);
    EXPECT_EQ(kq_list_has_next(list_), 0);
    EXPECT_EQ(kq_list_check(list_), 1);
}

TEST_F(ListTest, EndsAreReachedFromBothSides) {
    fill({B, C});
    kq_list_push_front(list_, A);
    EXPECT_EQ(items(), (std::vector<void*>{A, B, C}));
    EXPECT_EQ(kq_list_first(list_), A);
    EXPECT_EQ(kq_list_last(list_), C);
    expect_consistent();
    EXPECT_EQ(kq_list_remove_last(list_), C);
    EXPECT_EQ(kq_list_pop_front(list_), A);
    EXPECT_EQ(items(), (std::vector<void*>{B}));
    expect_consistent();
    EXPECT_EQ(kq_list_remove_last(list_), B);
    // Removing the last remaining item must reset both ends. A stale tail would make the
    // kq_list_add below link D behind a node that is gone.
    EXPECT_EQ(list_->head, nullptr);
    EXPECT_EQ(list_->tail, nullptr);
    kq_list_add(list_, D);
    EXPECT_EQ(kq_list_first(list_), D);
    EXPECT_EQ(kq_list_last(list_), D);
}

// With A, B, A the two possible results differ: dropping the first A gives B, A, while dropping
// the last would give A, B. An item that is not in the list returns 0 with code 2 and changes
// nothing.
TEST_F(ListTest, RemoveTakesTheFirstOfEqualItems) {
    fill({A, B, A});
    EXPECT_EQ(kq_list_remove(list_, A), 1);
    EXPECT_EQ(items(), (std::vector<void*>{B, A}));
    expect_consistent();
    EXPECT_EQ(kq_list_remove(list_, C), 0);
    EXPECT_EQ(kq_error_code, 2);
    EXPECT_EQ(items(), (std::vector<void*>{B, A}));
}

// kq_list_next returns A and has already moved the cursor on to B. Removing A therefore does not
// disturb the walk, while removing B must push the cursor to C. Clearing or reversing ends the
// walk, so nothing follows A in those cases.
TEST_F(ListTest, WalkSurvivesRemovals) {
    // The lambdas look at list_ when they run, not when the table is built, so list_->cursor in
    // the direct unlink case is B's node of the current round.
    struct Case {
        const char* name;
        std::function<void()> after_first;  // run once A has been returned
        std::vector<void*> rest;                      // what the walk returns after A
    } cases[] = {
        {"the item just returned", [this] { kq_list_remove(list_, A); }, {B, C, D}},
        {"the cursor's node", [this] { kq_list_remove(list_, B); }, {C, D}},
        {"the last node", [this] { kq_list_remove_last(list_); }, {B, C}},
        {"the cursor's node by direct unlink",
         [this] { kq_list_remove_node(list_, list_->cursor); },
         {C, D}},
        {"clearing the list", [this] { kq_list_clear(list_); }, {}},
        {"reversing the list", [this] { kq_list_reverse(list_); }, {}},
    };
    for (const Case& c : cases) {
        kq_list_clear(list_);
        fill({A, B, C, D});
        kq_list_rewind(list_);
        ASSERT_EQ(kq_list_next(list_), A) << c.name;
        c.after_first();
        std::vector<void*> rest;
        while (kq_list_has_next(list_)) rest.push_back(kq_list_next(list_));
        EXPECT_EQ(rest, c.rest) << c.name;
        expect_consistent();
    }
}

// Both rounds clear the same kind of list and differ just in the owner flag, so a change in the
// counters can be put down to ownership.
TEST_F(ListTest, ClearFreesOwnedItemsOnly) {
    const uint32_t held = kq_mem_get_block_count();  // the memory module's name buffer
    for (int owns : {0, 1}) {
        void* x = kq_mem_malloc(10);
        void* y = kq_mem_malloc(20);
        // Sampled before the two adds, so it leaves out the nodes of list_ itself. Each block
        // weighs its size plus 24 for its tracking element and tracking node, so an owning clear
        // lowers the count by 34 and 44.
        int32_t with_items = kq_mem_get_allocated();
        kq_list_add(list_, x);
        kq_list_add(list_, y);
        kq_list_set_owner(list_, owns);
        kq_list_clear(list_);
        EXPECT_EQ(kq_list_count(list_), 0);
        if (owns) {
            EXPECT_EQ(kq_mem_get_block_count(), held);
            EXPECT_EQ(kq_mem_get_allocated(), with_items - (10 + 24) - (20 + 24));
        } else {
            EXPECT_EQ(kq_mem_get_block_count(), held + 2);
            EXPECT_EQ(kq_mem_get_allocated(), with_items);
            // Without ownership the clear leaves both blocks allocated, and they must be freed
            // here to bring the block count back to held for the next round.
            kq_mem_free(x);
            kq_mem_free(y);
        }
    }
}

// Reversing also filters: a node with a null item is dropped and its bytes are given back, so four
// nodes become three. The remaining nodes lose their owner flag.
TEST_F(ListTest, ReverseDropsNullItemsAndOwnership) {
    fill({A, B, C});
    kq_list_reverse(list_);
    EXPECT_EQ(items(), (std::vector<void*>{C, B, A}));
    expect_consistent();

    kq_list_clear(list_);
    fill({A, nullptr, B, C});
    // The items are fixture members, so this flag has to be gone before TearDown destroys the
    // list; the reverse below clears it.
    kq_list_set_owner(list_, 1);
    int32_t before = kq_mem_get_allocated();
    kq_list_reverse(list_);
    EXPECT_EQ(items(), (std::vector<void*>{C, B, A}));
    EXPECT_EQ(kq_list_count(list_), 3);
    for (KQ_LIST_NODE* n = list_->head; n; n = n->next) EXPECT_EQ(n->owns, 0);
    EXPECT_EQ(kq_mem_get_allocated(), before - KQ_LIST_NODE_SIZE);  // the NULL item's node
    expect_consistent();
}

// The copy replaces D instead of appending to it, and its nodes share the item pointers without
// owning them. Destroying the copy therefore leaves A and B to the source.
TEST_F(ListTest, CopyReplacesTheDestination) {
    KQ_LIST* other = nullptr;
    ASSERT_EQ(kq_list_create(&other), 1);
    kq_list_add(other, D);
    fill({A, B});
    kq_list_set_owner(list_, 1);
    kq_list_copy(list_, other);
    EXPECT_EQ(kq_list_count(other), 2);
    EXPECT_EQ(kq_list_first(other), A);
    EXPECT_EQ(kq_list_last(other), B);
    EXPECT_EQ(other->head->owns, 0);
    EXPECT_EQ(items(), (std::vector<void*>{A, B}));

    kq_list_copy(other, other);  // into itself: unchanged, not emptied
    EXPECT_EQ(kq_list_count(other), 2);
    kq_list_destroy(other);
    // Ownership was set just to show that it is not copied. It must come off again, or TearDown
    // would try to free A and B.
    kq_list_set_owner(list_, 0);
}

// Headers and nodes raise the byte count but not the block count, and they have no tracking entry,
// so asking for a name finds none.
TEST_F(ListTest, HeadersAndNodesAreCountedButNotTracked) {
    int32_t before = kq_mem_get_allocated();
    uint32_t blocks = kq_mem_get_block_count();
    KQ_LIST* other = nullptr;
    ASSERT_EQ(kq_list_create(&other), 1);
    EXPECT_EQ(kq_mem_get_allocated(), before + KQ_LIST_SIZE);
    kq_list_add(other, A);
    kq_list_push_front(other, B);
    EXPECT_EQ(kq_mem_get_allocated(), before + KQ_LIST_SIZE + 2 * KQ_LIST_NODE_SIZE);
    EXPECT_EQ(kq_mem_get_block_count(), blocks);
    EXPECT_EQ(kq_mem_get_name(other), nullptr);
    kq_list_destroy(other);
    EXPECT_EQ(kq_mem_get_allocated(), before);
}

// Each call gets its own injected failure at the next heap block. A half-linked node would show up
// as a wrong count or a broken back link.
TEST_F(ListTest, FailedAllocationsLeaveListsAlone) {
    fill({A});
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 1);
    kq_list_add(list_, B);
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 1);
    kq_list_push_front(list_, B);
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 1);
    EXPECT_EQ(kq_list_add_node(list_, B), nullptr);
    EXPECT_EQ(items(), (std::vector<void*>{A}));
    expect_consistent();

    // Starts as a non-null value so the test can tell that a failed create writes null into the
    // caller's pointer. The error code expected afterwards is 0, so callers must look at the
    // return value.
    KQ_LIST* other = reinterpret_cast<KQ_LIST*>(this);
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 1);
    EXPECT_EQ(kq_list_create(&other), 0);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(kq_error_code, 0);
}

TEST_F(ListTest, NullListGivesFailureAndCodeThree) {
    // Turned on after SetUp has already passed this struct to kq_list_init; the loop below expects
    // the boxes to follow the later setting.
    list_setup_.show = 1;
    struct Case {
        const char* name;
        std::function<bool()> call;  // true when the failure value came back
    } cases[] = {
        {"create", [] { return kq_list_create(nullptr) == 0; }},
        {"destroy", [] { kq_list_destroy(nullptr); return true; }},
        {"add", [this] { kq_list_add(nullptr, A); return true; }},
        {"add_node", [this] { return kq_list_add_node(nullptr, A) == nullptr; }},
        {"push_front", [this] { kq_list_push_front(nullptr, A); return true; }},
        {"remove", [this] { return kq_list_remove(nullptr, A) == 0; }},
        {"remove_node", [this] { kq_list_remove_node(nullptr, list_->head); return true; }},
        {"remove_last", [] { return kq_list_remove_last(nullptr) == nullptr; }},
        {"pop_front", [] { return kq_list_pop_front(nullptr) == nullptr; }},
        {"first", [] { return kq_list_first(nullptr) == nullptr; }},
        {"last", [] { return kq_list_last(nullptr) == nullptr; }},
        {"count", [] { return kq_list_count(nullptr) == -1; }},
        {"clear", [] { kq_list_clear(nullptr); return true; }},
        {"copy from", [this] { kq_list_copy(nullptr, list_); return true; }},
        {"copy to", [this] { kq_list_copy(list_, nullptr); return true; }},
        {"reverse", [] { kq_list_reverse(nullptr); return true; }},
        {"set_owner", [] { kq_list_set_owner(nullptr, 1); return true; }},
        {"check", [] { return kq_list_check(nullptr) == 0; }},
    };
    fill({A});
    for (const Case& c : cases) {
        plat_headless_reset();
        // A value that is not expected from any case, so code 3 must have been set by the call
        // itself and not left by the previous one.
        kq_error_code = -1;
        EXPECT_TRUE(c.call()) << c.name;
        EXPECT_EQ(kq_error_code, 3) << c.name;
        ASSERT_EQ(plat_headless_boxes().size(), 1u) << c.name;
        EXPECT_EQ(plat_headless_boxes()[0].text,
                  "In module Linked List \n\n Passed NULL list pointer to list function\n\n")
            << c.name;
    }
    // Some cases pass the real list or its head node next to the null one; it must come through
    // them unchanged.
    EXPECT_EQ(items(), (std::vector<void*>{A}));
}

}  // namespace
