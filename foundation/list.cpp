/*
 * Keeps untyped item pointers in doubly linked lists whose head, tail and count change together,
 * so work at either end needs no walk. Calls that take a list raise an error on NULL, except the
 * three cursor calls, which dereference it directly. Headers and nodes come from
 * kq_mem_internal_malloc and go back with the same counted size, which keeps the memory totals
 * level. Taking out a single node goes through kq_list_remove_node, which also moves the cursor,
 * so a walk survives losing its next node. No lock is taken on a list here.
 */
#include "foundation/list.h"

#include "foundation/error.h"
#include "foundation/mem.h"

namespace {

enum {
    CODE_NO_MEMORY = 0,
    CODE_NOT_FREED = 1,  // kept for the table; nothing raises it
    CODE_NOT_FOUND = 2,
    CODE_NULL_LIST = 3,
};

// Indexed by the CODE_ constants above, so the two must keep the same order.
const char* const kMessages[] = {
    "Could not malloc list",
    "Could not free list",
    "Could not remove from list",
    "Passed NULL list pointer to list function",
};

KQ_LIST_SETUP* list_setup = nullptr;
int list_module = -1;

void raise(int code) {
    kq_error_raise(list_module, code, list_setup ? list_setup->show : 0);
}

bool is_null(const KQ_LIST* list) {
    if (list) return false;
    raise(CODE_NULL_LIST);
    return true;
}

// The node starts unlinked and does not own its item. NULL means no memory was left, and callers
// then leave the list as it was.
KQ_LIST_NODE* new_node(void* item) {
    KQ_LIST_NODE* node = static_cast<KQ_LIST_NODE*>(kq_mem_internal_malloc(sizeof(KQ_LIST_NODE), KQ_LIST_NODE_SIZE));
    if (node) *node = KQ_LIST_NODE{0, item, nullptr, nullptr};
    return node;
}

// A missing neighbour means the node sits at that end, so head or tail is moved instead; removing
// the only node sets both to NULL. The node's own memory is left to the caller.
void unlink(KQ_LIST* list, KQ_LIST_NODE* node) {
    if (node->prev) node->prev->next = node->next;
    else list->head = node->next;
    if (node->next) node->next->prev = node->prev;
    else list->tail = node->prev;
    // A walk resting on this node goes on with the one after it.
    if (list->cursor == node) list->cursor = node->next;
    list->count--;
}

void* take_node(KQ_LIST* list, KQ_LIST_NODE* node) {
    if (!node) return nullptr;
    // Read first, because removing the node releases it.
    void* item = node->data;
    kq_list_remove_node(list, node);
    return item;
}

}  // namespace

int kq_list_init(KQ_LIST_SETUP* setup) {
    list_setup = setup;
    list_module = kq_error_add_module("Linked List", kMessages);
    kq_mem_internal_size = 0;
    return 1;
}

void kq_list_deinit() {}

int kq_list_create(KQ_LIST** list) {
    if (!list) {
        raise(CODE_NULL_LIST);
        return 0;
    }
    *list = static_cast<KQ_LIST*>(kq_mem_internal_malloc(sizeof(KQ_LIST), KQ_LIST_SIZE));
    if (!*list) {
        raise(CODE_NO_MEMORY);
        return 0;
    }
    **list = KQ_LIST{nullptr, 0, nullptr, nullptr};
    return 1;
}

void kq_list_destroy(KQ_LIST* list) {
    if (is_null(list)) return;
    // The nodes must go before the header that leads to them; items marked as owned are freed with
    // them.
    kq_list_clear(list);
    kq_mem_internal_free(list, KQ_LIST_SIZE);
}

KQ_LIST_NODE* kq_list_add_node(KQ_LIST* list, void* item) {
    if (is_null(list)) return nullptr;
    KQ_LIST_NODE* node = new_node(item);
    if (!node) return nullptr;
    node->prev = list->tail;
    if (list->tail) list->tail->next = node;
    else list->head = node;
    list->tail = node;
    list->count++;
    return node;
}

void kq_list_add(KQ_LIST* list, void* item) {
    kq_list_add_node(list, item);
}

void kq_list_push_front(KQ_LIST* list, void* item) {
    if (is_null(list)) return;
    KQ_LIST_NODE* node = new_node(item);
    if (!node) return;
    node->next = list->head;
    if (list->head) list->head->prev = node;
    else list->tail = node;
    list->head = node;
    list->count++;
}

void kq_list_remove_node(KQ_LIST* list, KQ_LIST_NODE* node) {
    if (is_null(list) || !node) return;
    unlink(list, node);
    kq_mem_internal_free(node, KQ_LIST_NODE_SIZE);
}

int kq_list_remove(KQ_LIST* list, void* item) {
    if (is_null(list)) return 0;
    for (KQ_LIST_NODE* node = list->head; node; node = node->next) {
        if (node->data == item) {
            // Only the first match goes. Returning at once matters, since the loop step would read
            // the released node.
            kq_list_remove_node(list, node);
            return 1;
        }
    }
    raise(CODE_NOT_FOUND);
    return 0;
}

void* kq_list_remove_last(KQ_LIST* list) {
    if (is_null(list)) return nullptr;
    // An empty list gives NULL, the same answer as a stored NULL item; the count tells the two
    // apart. The item passes to the caller even if the node owned it.
    return take_node(list, list->tail);
}

void* kq_list_pop_front(KQ_LIST* list) {
    if (is_null(list)) return nullptr;
    return take_node(list, list->head);
}

void* kq_list_first(KQ_LIST* list) {
    if (is_null(list)) return nullptr;
    return list->head ? list->head->data : nullptr;
}

void* kq_list_last(KQ_LIST* list) {
    if (is_null(list)) return nullptr;
    return list->tail ? list->tail->data : nullptr;
}

int kq_list_count(KQ_LIST* list) {
    // An empty list gives 0, so -1 marks a NULL list.
    if (is_null(list)) return -1;
    return list->count;
}

void kq_list_clear(KQ_LIST* list) {
    if (is_null(list)) return;
    // The chain is kept aside and the header emptied first, so the list is already consistent
    // while items are being freed.
    KQ_LIST_NODE* node = list->head;
    *list = KQ_LIST{nullptr, 0, nullptr, nullptr};
    while (node) {
        KQ_LIST_NODE* next = node->next;
        if (node->owns) kq_mem_free(node->data);
        kq_mem_internal_free(node, KQ_LIST_NODE_SIZE);
        node = next;
    }
}

void kq_list_copy(KQ_LIST* source, KQ_LIST* destination) {
    if (!source || !destination) {
        raise(CODE_NULL_LIST);
        return;
    }
    // Clearing a list before copying it into itself would lose it.
    if (source == destination) return;
    // Items the destination owned are freed here. The new nodes share the source's pointers
    // without owning them, so ownership stays with the source.
    kq_list_clear(destination);
    for (KQ_LIST_NODE* node = source->head; node; node = node->next) kq_list_add(destination, node->data);
}

// In place: the same result as moving every item through a second list
// (NULL items dropped, ownership given up, the walk ended), without
// allocating.
void kq_list_reverse(KQ_LIST* list) {
    if (is_null(list)) return;
    KQ_LIST_NODE* node = list->head;
    list->head = list->tail = list->cursor = nullptr;
    list->count = 0;
    while (node) {
        // Saved before the node is relinked or freed. Each kept node goes to the front: A, NULL, B
        // ends as B, A with a count of 2.
        KQ_LIST_NODE* next = node->next;
        if (!node->data) {
            kq_mem_internal_free(node, KQ_LIST_NODE_SIZE);
        } else {
            node->owns = 0;
            node->prev = nullptr;
            node->next = list->head;
            if (list->head) list->head->prev = node;
            else list->tail = node;
            list->head = node;
            list->count++;
        }
        node = next;
    }
}

void kq_list_set_owner(KQ_LIST* list, int32_t owns) {
    if (is_null(list)) return;
    // Marks just the nodes present now; an item added later starts unowned again.
    for (KQ_LIST_NODE* node = list->head; node; node = node->next) node->owns = owns;
}

int kq_list_check(KQ_LIST* list) {
    return is_null(list) ? 0 : 1;
}

void kq_list_rewind(KQ_LIST* list) {
    list->cursor = list->head;
}

int kq_list_has_next(KQ_LIST* list) {
    return list->cursor != nullptr;
}

void* kq_list_next(KQ_LIST* list) {
    KQ_LIST_NODE* node = list->cursor;
    if (!node) return nullptr;
    // The cursor moves on before the item is handed out, so the caller may remove that item during
    // the walk.
    list->cursor = node->next;
    return node->data;
}
