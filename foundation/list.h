// Linked lists of untyped item pointers with one built-in cursor. Headers
// and nodes are internal allocations of the memory module, so they never
// show as tracked blocks.
#pragma once

#include <cstdint>

struct KQ_LIST_SETUP {
    int32_t show;
};

struct KQ_LIST_NODE {
    int32_t owns;  // set: clearing the list frees the item with kq_mem_free
    void* data;
    KQ_LIST_NODE* next;
    KQ_LIST_NODE* prev;  // in memory only; the counted node size stays 12
};

struct KQ_LIST {
    KQ_LIST_NODE* head;
    int32_t count;
    KQ_LIST_NODE* cursor;  // the node the next kq_list_next returns
    KQ_LIST_NODE* tail;    // in memory only; the counted header size stays 20
};

int kq_list_init(KQ_LIST_SETUP* setup);
void kq_list_deinit();

int kq_list_create(KQ_LIST** list);
void kq_list_destroy(KQ_LIST* list);
void kq_list_add(KQ_LIST* list, void* item);
void kq_list_push_front(KQ_LIST* list, void* item);
int kq_list_remove(KQ_LIST* list, void* item);
void* kq_list_remove_last(KQ_LIST* list);
void* kq_list_pop_front(KQ_LIST* list);
void* kq_list_first(KQ_LIST* list);
void* kq_list_last(KQ_LIST* list);
int kq_list_count(KQ_LIST* list);
void kq_list_clear(KQ_LIST* list);
void kq_list_copy(KQ_LIST* source, KQ_LIST* destination);
void kq_list_reverse(KQ_LIST* list);
void kq_list_set_owner(KQ_LIST* list, int32_t owns);
int kq_list_check(KQ_LIST* list);

void kq_list_rewind(KQ_LIST* list);
int kq_list_has_next(KQ_LIST* list);
void* kq_list_next(KQ_LIST* list);

// kq_list_add that hands back the new node (NULL when none could be
// allocated), for owners that keep the node of an item to unlink it later.
KQ_LIST_NODE* kq_list_add_node(KQ_LIST* list, void* item);
// Unlinks and releases one node directly (O(1)); the item is not freed.
// For owners that keep the node of an item, such as the memory module.
void kq_list_remove_node(KQ_LIST* list, KQ_LIST_NODE* node);
