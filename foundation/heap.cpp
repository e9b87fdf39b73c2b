#include "foundation/heap.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/dsp.h"
#include "foundation/error.h"
#include "platform/os/os.h"
#include "platform/win/win.h"

#if defined(ZORBLIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

KQ_MEM_HEAP_BUFFER* kq_mem_heap = nullptr;
KQ_MEM_HEAP_FIT kq_mem_heap_fit = kq_mem_heap_best_fit;

namespace {

constexpr uint32_t HEADER = sizeof(KQ_MEM_HEAP_BLOCK);
// Offset of the first block: the block space starts right after the buffer's header.
constexpr uint32_t SPACE = sizeof(KQ_MEM_HEAP_BUFFER);
// Every offset, the buffer's own header included, must fit the u32 links.
constexpr size_t MAX_BUFFER_SIZE = 0xFFFFFFFFu - SPACE - KQ_MEM_HEAP_ALIGN;
static_assert(SPACE % sizeof(uint64_t) == 0 && KQ_MEM_HEAP_ALIGN % sizeof(uint64_t) == 0,
              "the free map behind the block space must be aligned");

// Codes of the module "Memory" that the heap raises.
constexpr int CODE_GROWING = 8;
constexpr int CODE_NOT_A_BLOCK = 9;

KQ_MEM_HEAP_COUNTERS g_counters;
// Every buffer of every chain by address, so that a pointer's buffer is
// found without walking the chain (C library memory, outside the statistics).
std::vector<KQ_MEM_HEAP_BUFFER*> g_buffers;
int g_module = -1;
const int32_t* g_show = nullptr;

void raise(int code) {
    kq_error_raise(g_module, code, g_show ? *g_show : 0);
}

size_t align_up(size_t size) {
    return (size + KQ_MEM_HEAP_ALIGN - 1) & ~static_cast<size_t>(KQ_MEM_HEAP_ALIGN - 1);
}

void count(int64_t used, int64_t free) {
    g_counters.used += used;
    g_counters.free += free;
    if (g_counters.used > g_counters.peak_used) g_counters.peak_used = g_counters.used;
}

// In the sanitizer build headers and free payloads are poisoned, so that a
// stray access from the game is reported; the heap opens them around its
// own accesses only.
void poison(const void* p, size_t n) {
#if defined(ZORBLIN_ASAN)
    if (n) ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void unpoison(const void* p, size_t n) {
#if defined(ZORBLIN_ASAN)
    if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// A true header is poisoned from end to end; anything readable by the game
// is no header, so the heap never reads (and re-poisons) a live payload.
bool looks_poisoned(const char* p) {
#if defined(ZORBLIN_ASAN)
    for (uint32_t i = 0; i < HEADER; i += KQ_MEM_HEAP_ALIGN)
        if (!__asan_address_is_poisoned(p + i)) return false;
#else
    (void)p;
#endif
    return true;
}

char* base(const KQ_MEM_HEAP_BUFFER* b) {
    return reinterpret_cast<char*>(const_cast<KQ_MEM_HEAP_BUFFER*>(b));
}

KQ_MEM_HEAP_BLOCK* block_at(KQ_MEM_HEAP_BUFFER* b, uint32_t offset) {
    return offset ? reinterpret_cast<KQ_MEM_HEAP_BLOCK*>(base(b) + offset) : nullptr;
}

uint32_t offset_of(const KQ_MEM_HEAP_BUFFER* b, const void* p) {
    return p ? static_cast<uint32_t>(static_cast<const char*>(p) - base(b)) : 0;
}

KQ_MEM_HEAP_BLOCK load(const KQ_MEM_HEAP_BUFFER* b, uint32_t offset) {
    const char* p = base(b) + offset;
    KQ_MEM_HEAP_BLOCK h;
    unpoison(p, HEADER);
    std::memcpy(&h, p, HEADER);
    poison(p, HEADER);
    return h;
}

// The free map (see KQ_MEM_HEAP_BUFFER) mirrors the signatures: every
// header is written through store or wipe, which keep it up to date. Level 0
// has a bit per header position; each level above has a bit per word of the
// one below, up to a single word.
struct MapLevels {
    int count;
    size_t start[8];
};

MapLevels map_levels(uint32_t space, size_t* total_words = nullptr) {
    MapLevels levels{0, {}};
    size_t items = space / KQ_MEM_HEAP_ALIGN;
    size_t at = 0;
    do {
        size_t words = (items + 63) / 64;
        levels.start[levels.count++] = at;
        at += words;
        items = words;
    } while (items > 1);
    if (total_words) *total_words = at;
    return levels;
}

size_t map_size(uint32_t space) {
    size_t words = 0;
    map_levels(space, &words);
    return words * sizeof(uint64_t);
}

void map_set(KQ_MEM_HEAP_BUFFER* b, uint32_t offset, bool free) {
    const MapLevels levels = map_levels(b->size);
    size_t item = (offset - SPACE) / KQ_MEM_HEAP_ALIGN;
    for (int k = 0; k < levels.count; ++k, item /= 64) {
        uint64_t& word = b->free_map[levels.start[k] + item / 64];
        const uint64_t bit = uint64_t(1) << (item % 64);
        if (free) {
            if (word & bit) break;  // the levels above already know
            word |= bit;
        } else {
            word &= ~bit;
            if (word) break;  // the word still holds others
        }
    }
}

int highest_bit(uint64_t word) {
    return 63 - __builtin_clzll(word);
}

// The nearest free block's header before offset, or 0: what a walk back
// through the address order would meet first.
uint32_t map_prev_free(const KQ_MEM_HEAP_BUFFER* b, uint32_t offset) {
    const MapLevels levels = map_levels(b->size);
    const uint64_t* map = b->free_map;
    size_t item = (offset - SPACE) / KQ_MEM_HEAP_ALIGN;
    for (int k = 0; k < levels.count; ++k, item /= 64) {
        uint64_t below = map[levels.start[k] + item / 64] & ((uint64_t(1) << (item % 64)) - 1);
        if (!below) continue;
        size_t found = item / 64 * 64 + size_t(highest_bit(below));
        while (k-- > 0) found = found * 64 + size_t(highest_bit(map[levels.start[k] + found]));
        return static_cast<uint32_t>(SPACE + found * KQ_MEM_HEAP_ALIGN);
    }
    return 0;
}

void store(KQ_MEM_HEAP_BUFFER* b, const KQ_MEM_HEAP_BLOCK& h) {
    char* p = base(b) + h.self;
    unpoison(p, HEADER);
    std::memcpy(p, &h, HEADER);
    poison(p, HEADER);
    const bool free = h.signature == KQ_MEM_HEAP_FREE_SIGNATURE;
    map_set(b, h.self, free);
    if (free && h.size > b->max_free) b->max_free = h.size;
}

// A header swallowed by a merge loses its signature, so that a stale
// pointer to it is refused.
void wipe(KQ_MEM_HEAP_BUFFER* b, uint32_t offset) {
    char* p = base(b) + offset;
    unpoison(p, HEADER);
    std::memset(p, 0, HEADER);
    poison(p, HEADER);
    map_set(b, offset, false);
}

void set_prev(KQ_MEM_HEAP_BUFFER* b, uint32_t offset, uint32_t prev) {
    if (!offset) return;
    KQ_MEM_HEAP_BLOCK h = load(b, offset);
    h.prev = prev;
    store(b, h);
}

void set_prev_free(KQ_MEM_HEAP_BUFFER* b, uint32_t offset, uint32_t prev) {
    if (!offset) return;
    KQ_MEM_HEAP_BLOCK h = load(b, offset);
    h.prev_free = prev;
    store(b, h);
}

// offset 0 stands for the buffer's free-list head.
void set_next_free(KQ_MEM_HEAP_BUFFER* b, uint32_t offset, uint32_t next) {
    if (!offset) {
        b->free_list = block_at(b, next);
        return;
    }
    KQ_MEM_HEAP_BLOCK h = load(b, offset);
    h.next_free = next;
    store(b, h);
}

void unlink_free(KQ_MEM_HEAP_BUFFER* b, const KQ_MEM_HEAP_BLOCK& h) {
    set_next_free(b, h.prev_free, h.next_free);
    set_prev_free(b, h.next_free, h.prev_free);
}

// A position where a header may stand: inside the block space, aligned, and
// (in the sanitizer build) poisoned like every header.
bool header_position(const KQ_MEM_HEAP_BUFFER* b, uint64_t offset) {
    return offset >= SPACE && offset + HEADER <= uint64_t(SPACE) + b->size &&
           offset % KQ_MEM_HEAP_ALIGN == 0 && looks_poisoned(base(b) + offset);
}

// Finds the buffer and header of a payload without reading anything that is
// not a header of the chain.
bool find_block(KQ_MEM_HEAP_BUFFER* heap, const void* payload, KQ_MEM_HEAP_BUFFER** buffer, KQ_MEM_HEAP_BLOCK* h) {
    uintptr_t p = reinterpret_cast<uintptr_t>(payload);
    auto after = std::upper_bound(g_buffers.begin(), g_buffers.end(), p, [](uintptr_t at, KQ_MEM_HEAP_BUFFER* b) {
        return at < reinterpret_cast<uintptr_t>(b);
    });
    if (after == g_buffers.begin()) return false;
    KQ_MEM_HEAP_BUFFER* b = *(after - 1);
    uintptr_t start = reinterpret_cast<uintptr_t>(b);
    if (!heap || b->chain != heap || p < start + SPACE + HEADER || p > start + SPACE + b->size) return false;
    uint64_t offset = p - start - HEADER;
    if (!header_position(b, offset)) return false;
    *h = load(b, static_cast<uint32_t>(offset));
    *buffer = b;
    return h->self == offset && h->payload == offset + HEADER &&
           uint64_t(h->payload) + h->size <= uint64_t(SPACE) + b->size;
}

KQ_MEM_HEAP_BUFFER* owner_of(KQ_MEM_HEAP_BLOCK* block, KQ_MEM_HEAP_BLOCK* h) {
    *h = load(reinterpret_cast<KQ_MEM_HEAP_BUFFER*>(block), 0);
    return reinterpret_cast<KQ_MEM_HEAP_BUFFER*>(reinterpret_cast<char*>(block) - h->self);
}

char* payload_of(KQ_MEM_HEAP_BUFFER* b, const KQ_MEM_HEAP_BLOCK& h) {
    return base(b) + h.payload;
}

// The game may touch the bytes it asked for; the rest of the block is slack.
void open_payload(KQ_MEM_HEAP_BUFFER* b, const KQ_MEM_HEAP_BLOCK& h, size_t request) {
    unpoison(payload_of(b, h), request);
    poison(payload_of(b, h) + request, h.size - request);
}

// Cuts h down to size bytes and returns the block that now stands in its
// tail, linked into the address order; the caller stores both.
KQ_MEM_HEAP_BLOCK split(KQ_MEM_HEAP_BUFFER* b, KQ_MEM_HEAP_BLOCK& h, uint32_t size, uint32_t signature) {
    KQ_MEM_HEAP_BLOCK tail{};
    tail.signature = signature;
    tail.self = h.self + HEADER + size;
    tail.payload = tail.self + HEADER;
    tail.size = h.size - size - HEADER;
    tail.prev = h.self;
    tail.next = h.next;
    set_prev(b, h.next, tail.self);
    h.next = tail.self;
    h.size = size;
    return tail;
}

// Hands out a free block for an aligned request, splitting off a usable rest.
void* take(KQ_MEM_HEAP_BLOCK* block, uint32_t size, size_t request) {
    KQ_MEM_HEAP_BLOCK h;
    KQ_MEM_HEAP_BUFFER* b = owner_of(block, &h);
    if (h.size > size + HEADER) {
        KQ_MEM_HEAP_BLOCK rest = split(b, h, size, KQ_MEM_HEAP_FREE_SIGNATURE);
        // The rest takes the block's place on the free list.
        rest.prev_free = h.prev_free;
        rest.next_free = h.next_free;
        set_next_free(b, h.prev_free, rest.self);
        set_prev_free(b, h.next_free, rest.self);
        store(b, rest);
        count(size + HEADER, -int64_t(size + HEADER));
    } else {
        unlink_free(b, h);
        count(h.size, -int64_t(h.size));
    }
    h.next_free = h.prev_free = 0;
    h.signature = KQ_MEM_HEAP_USED_SIGNATURE;
    store(b, h);
    open_payload(b, h, request);
    return payload_of(b, h);
}

// Frees a block in use: into the free list in address order, merged with a
// free neighbour on either side.
void release(KQ_MEM_HEAP_BUFFER* b, KQ_MEM_HEAP_BLOCK h) {
    count(-int64_t(h.size), h.size);

    KQ_MEM_HEAP_BLOCK before{};
    uint32_t at = map_prev_free(b, h.self);
    if (at) before = load(b, at);
    if (at && before.payload + before.size == h.self) {
        before.size += h.size + HEADER;
        before.next = h.next;
        set_prev(b, h.next, before.self);
        wipe(b, h.self);
        count(-int64_t(HEADER), HEADER);
        h = before;
    } else if (at) {
        h.prev_free = before.self;
        h.next_free = before.next_free;
        set_prev_free(b, before.next_free, h.self);
        before.next_free = h.self;
        store(b, before);
    } else {
        h.prev_free = 0;
        h.next_free = offset_of(b, b->free_list);
        set_prev_free(b, h.next_free, h.self);
        b->free_list = block_at(b, h.self);
    }

    if (h.next) {
        KQ_MEM_HEAP_BLOCK after = load(b, h.next);
        if (after.signature == KQ_MEM_HEAP_FREE_SIGNATURE) {
            // Being adjacent and free, it is also h's successor on the free list.
            h.size += after.size + HEADER;
            h.next = after.next;
            h.next_free = after.next_free;
            set_prev(b, after.next, h.self);
            set_prev_free(b, after.next_free, h.self);
            wipe(b, after.self);
            count(-int64_t(HEADER), HEADER);
        }
    }
    h.signature = KQ_MEM_HEAP_FREE_SIGNATURE;
    store(b, h);
    poison(payload_of(b, h), h.size);
}

// Cuts a block in use down to size, releasing a tail that can stand as a block.
void trim(KQ_MEM_HEAP_BUFFER* b, KQ_MEM_HEAP_BLOCK& h, uint32_t size) {
    if (h.size <= size + HEADER) {
        store(b, h);
        return;
    }
    KQ_MEM_HEAP_BLOCK tail = split(b, h, size, KQ_MEM_HEAP_USED_SIGNATURE);
    store(b, h);
    store(b, tail);
    release(b, tail);
}

void check_failed(const char* caption, int buffer, uint64_t offset) {
    char text[128];
    std::snprintf(text, sizeof text, "Damaged heap block in buffer %d at offset %llu", buffer,
                  static_cast<unsigned long long>(offset));
    kq_dsp_message_box(text, caption, MB_OK);
}

}  // namespace

const KQ_MEM_HEAP_COUNTERS& kq_mem_heap_counters() {
    return g_counters;
}

void kq_mem_heap_reset_counters() {
    g_counters = KQ_MEM_HEAP_COUNTERS{};
}

void kq_mem_heap_report_to(int module, const int32_t* show) {
    g_module = module;
    g_show = show;
}

int kq_mem_heap_add_buffer(KQ_MEM_HEAP_BUFFER** heap, size_t size) {
    if (!heap || size > MAX_BUFFER_SIZE) return 0;
    size_t space = align_up(size);
    if (space < HEADER) return 0;
    const size_t map = map_size(static_cast<uint32_t>(space));
    char* memory = static_cast<char*>(plat_malloc(SPACE + space + map));
    if (!memory) return 0;

    KQ_MEM_HEAP_BUFFER* b = reinterpret_cast<KQ_MEM_HEAP_BUFFER*>(memory);
    std::memset(b, 0, SPACE);
    b->signature = KQ_MEM_HEAP_BUFFER_SIGNATURE;
    b->set_up = 1;
    b->size = static_cast<uint32_t>(space);
    b->free_map = reinterpret_cast<uint64_t*>(memory + SPACE + space);
    std::memset(b->free_map, 0, map);
    try {
        g_buffers.insert(std::upper_bound(g_buffers.begin(), g_buffers.end(), b), b);
    } catch (...) {
        plat_free(memory);
        return 0;
    }

    KQ_MEM_HEAP_BLOCK h{};
    h.signature = KQ_MEM_HEAP_FREE_SIGNATURE;
    h.size = b->size - HEADER;
    h.self = SPACE;
    h.payload = SPACE + HEADER;
    store(b, h);
    poison(payload_of(b, h), h.size);
    b->first = b->blocks = b->free_list = block_at(b, SPACE);

    if (!*heap) {
        *heap = b;
        b->chain = b;
    } else {
        KQ_MEM_HEAP_BUFFER* last = *heap;
        while (last->next) last = last->next;
        last->next = b;
        b->prev = last;
        b->sequence = last->sequence + 1;
        b->chain = last->chain;
    }
    g_counters.buffers++;
    count(HEADER, h.size);
    kq_mem_heap_fit = kq_mem_heap_best_fit;
    return 1;
}

void kq_mem_heap_free_all(KQ_MEM_HEAP_BUFFER** heap) {
    if (!heap) return;
    KQ_MEM_HEAP_BUFFER* b = *heap;
    *heap = nullptr;
    while (b) {
        KQ_MEM_HEAP_BUFFER* next = b->next;
        auto at = std::lower_bound(g_buffers.begin(), g_buffers.end(), b);
        if (at != g_buffers.end() && *at == b) g_buffers.erase(at);
        unpoison(b, SPACE + size_t(b->size) + map_size(b->size));
        std::memset(b, 0, SPACE);
        plat_free(b);
        b = next;
    }
}

int kq_mem_heap_grow(KQ_MEM_HEAP_BUFFER* heap, size_t size) {
    if (!heap || size > KQ_MEM_HEAP_MAX_REQUEST) return 0;
    size_t payload = size < KQ_MEM_HEAP_GROW_SIZE ? KQ_MEM_HEAP_GROW_SIZE : size;
    return kq_mem_heap_add_buffer(&heap, payload + HEADER);
}

// The first block of exactly the size wins; else the smallest rest that can
// stand as a block; else the smallest sliver. Ties go to the block met first.
KQ_MEM_HEAP_BLOCK* kq_mem_heap_best_fit(KQ_MEM_HEAP_BUFFER* heap, uint32_t size) {
    KQ_MEM_HEAP_BLOCK* best = nullptr;
    KQ_MEM_HEAP_BLOCK* sliver = nullptr;
    uint32_t best_rest = 0;
    uint32_t sliver_rest = 0;
    for (KQ_MEM_HEAP_BUFFER* b = heap; b; b = b->next) {
        if (b->max_free < size) continue;  // nothing here could serve
        uint32_t largest = 0;
        for (uint32_t at = offset_of(b, b->free_list); at;) {
            KQ_MEM_HEAP_BLOCK h = load(b, at);
            if (h.size == size) return block_at(b, at);
            if (h.size > largest) largest = h.size;
            if (h.size > size) {
                uint32_t rest = h.size - size;
                if (rest > HEADER) {
                    if (!best || rest < best_rest) {
                        best = block_at(b, at);
                        best_rest = rest;
                    }
                } else if (!sliver || rest < sliver_rest) {
                    sliver = block_at(b, at);
                    sliver_rest = rest;
                }
            }
            at = h.next_free;
        }
        b->max_free = largest;
    }
    return best ? best : sliver;
}

KQ_MEM_HEAP_BLOCK* kq_mem_heap_no_fit(KQ_MEM_HEAP_BUFFER*, uint32_t) {
    return nullptr;
}

void* kq_mem_heap_alloc(KQ_MEM_HEAP_BUFFER* heap, size_t size) {
    if (!heap || size > KQ_MEM_HEAP_MAX_REQUEST) return nullptr;
    if (plat_should_fail(PLAT_FAIL_HEAP_BLOCK)) return nullptr;
    uint32_t aligned = static_cast<uint32_t>(align_up(size));
    KQ_MEM_HEAP_BLOCK* block = kq_mem_heap_fit(heap, aligned);
    if (!block) {
        raise(CODE_GROWING);
        if (!kq_mem_heap_grow(heap, aligned)) return nullptr;
        block = kq_mem_heap_fit(heap, aligned);
        if (!block) return nullptr;
    }
    return take(block, aligned, size);
}

void kq_mem_heap_free(KQ_MEM_HEAP_BUFFER* heap, void* payload) {
    if (!payload) return;
    KQ_MEM_HEAP_BUFFER* b;
    KQ_MEM_HEAP_BLOCK h;
    if (!find_block(heap, payload, &b, &h) || h.signature != KQ_MEM_HEAP_USED_SIGNATURE) {
        raise(CODE_NOT_A_BLOCK);
        return;
    }
    release(b, h);
}

void* kq_mem_heap_realloc(KQ_MEM_HEAP_BUFFER* heap, void* payload, size_t size) {
    if (!payload) return nullptr;
    KQ_MEM_HEAP_BUFFER* b;
    KQ_MEM_HEAP_BLOCK h;
    if (!find_block(heap, payload, &b, &h) || h.signature != KQ_MEM_HEAP_USED_SIGNATURE) {
        raise(CODE_NOT_A_BLOCK);
        return nullptr;
    }
    if (size > KQ_MEM_HEAP_MAX_REQUEST) return nullptr;
    uint32_t aligned = static_cast<uint32_t>(align_up(size));
    if (aligned <= h.size) {
        trim(b, h, aligned);
        open_payload(b, h, size);
        return payload;
    }
    if (h.next) {
        KQ_MEM_HEAP_BLOCK after = load(b, h.next);
        if (after.signature == KQ_MEM_HEAP_FREE_SIGNATURE && aligned <= uint64_t(h.size) + after.size + HEADER) {
            unlink_free(b, after);
            h.size += after.size + HEADER;
            h.next = after.next;
            set_prev(b, after.next, h.self);
            wipe(b, after.self);
            count(after.size, -int64_t(after.size));
            trim(b, h, aligned);
            open_payload(b, h, size);
            return payload;
        }
    }
    void* moved = kq_mem_heap_alloc(heap, size);
    if (!moved) return nullptr;
    // The allocation may have rewritten this block's links.
    h = load(b, h.self);
    unpoison(payload, h.size);
    std::memcpy(moved, payload, h.size);
    release(b, h);
    return moved;
}

int kq_mem_heap_read_header(const KQ_MEM_HEAP_BUFFER* buffer, uint32_t offset, KQ_MEM_HEAP_BLOCK* out) {
    if (!buffer || !out || !header_position(buffer, offset)) return 0;
    *out = load(buffer, offset);
    return 1;
}

int kq_mem_heap_check() {
    return kq_mem_heap_check_chain(kq_mem_heap);
}

int kq_mem_heap_check_chain(KQ_MEM_HEAP_BUFFER* heap) {
    if (!heap) return 1;
    int index = 0;
    for (KQ_MEM_HEAP_BUFFER* b = heap; b; b = b->next, ++index) {
        if (b->signature != KQ_MEM_HEAP_BUFFER_SIGNATURE) return 0;
        const uint64_t end = uint64_t(SPACE) + b->size;
        const uint32_t cap = b->size / HEADER + 1;

        // The blocks must tile the block space, each header where the one
        // before it ends.
        uint64_t at = SPACE;
        uint32_t prev = 0;
        for (uint32_t steps = 0;; ++steps) {
            if (steps == cap || !header_position(b, at)) {
                check_failed("kq_mem_heap_check error", index, at);
                return 0;
            }
            KQ_MEM_HEAP_BLOCK h = load(b, static_cast<uint32_t>(at));
            uint64_t after = uint64_t(h.payload) + h.size;
            if ((h.signature != KQ_MEM_HEAP_USED_SIGNATURE && h.signature != KQ_MEM_HEAP_FREE_SIGNATURE) ||
                h.self != at || h.payload != at + HEADER || h.prev != prev || after > end ||
                (after == end ? h.next != 0 : h.next != after)) {
                check_failed("kq_mem_heap_check error", index, at);
                return 0;
            }
            if (after == end) break;
            prev = h.self;
            at = after;
        }

        // The free list: free blocks only, in ascending address order.
        uintptr_t head = reinterpret_cast<uintptr_t>(b->free_list);
        at = head ? head - reinterpret_cast<uintptr_t>(b) : 0;
        uint64_t last = 0;
        for (uint32_t steps = 0; at; ++steps) {
            if (steps == cap || at <= last || !header_position(b, at)) {
                check_failed("kq_mem_heap_check free error", index, at);
                return 0;
            }
            KQ_MEM_HEAP_BLOCK h = load(b, static_cast<uint32_t>(at));
            if (h.signature != KQ_MEM_HEAP_FREE_SIGNATURE || h.self != at) {
                check_failed("kq_mem_heap_check free error", index, at);
                return 0;
            }
            last = at;
            at = h.next_free;
        }
    }
    return 2;
}
