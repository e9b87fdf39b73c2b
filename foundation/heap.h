// The heap: the memory module's sub-allocator. A chain of large buffers
// taken from the system, each tiled by blocks in address order with a free
// list in address order; best-fit allocation that avoids useless slivers,
// splitting, coalescing on free, in-place growth and a new buffer (at least
// 1 MiB of payload) when nothing fits. Only the memory module calls it; it
// holds the lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t KQ_MEM_HEAP_BUFFER_SIGNATURE = 0x27EFCDAB;
constexpr uint32_t KQ_MEM_HEAP_USED_SIGNATURE = 0x12EFCDAB;
constexpr uint32_t KQ_MEM_HEAP_FREE_SIGNATURE = 0xFFEFCDAB;

// Payloads and block sizes are multiples of this.
constexpr uint32_t KQ_MEM_HEAP_ALIGN = 8;
// The smallest buffer grow adds, in payload bytes.
constexpr uint32_t KQ_MEM_HEAP_GROW_SIZE = 0x100000;
// The largest request the heap serves.
constexpr size_t KQ_MEM_HEAP_MAX_REQUEST = 0x7FFFFFFF;

// The header right before every payload. Links are byte offsets within the
// block's buffer (0: none, since offset 0 is the buffer's own header), so
// the header stays 40 bytes on a 64-bit machine; the buffer is found from
// the block's own offset.
struct KQ_MEM_HEAP_BLOCK {
    uint32_t signature;
    uint32_t size;       // payload bytes, a multiple of KQ_MEM_HEAP_ALIGN
    uint32_t payload;    // offset of the payload (self + 40)
    uint32_t reserved[2];
    uint32_t self;       // offset of this header
    uint32_t next;       // address order within the buffer
    uint32_t prev;
    uint32_t next_free;  // the buffer's free list, address order; 0 while in use
    uint32_t prev_free;
};
static_assert(sizeof(KQ_MEM_HEAP_BLOCK) == 40, "the block header is counted as 40 bytes");

// The header at the start of each buffer, followed by `size` bytes of block
// space. Its real size (and that of the map behind the block space) differs
// from the counted one and enters no statistic.
struct KQ_MEM_HEAP_BUFFER {
    uint32_t signature;
    uint32_t set_up;
    uint32_t size;        // block space in bytes
    uint32_t sequence;    // position in the chain, 0 for the first buffer
    uint32_t max_free;    // no free block of this buffer is larger (best fit skips on it)
    uint32_t reserved;
    KQ_MEM_HEAP_BLOCK* first;
    KQ_MEM_HEAP_BLOCK* free_list;  // NULL when the buffer has no free block
    KQ_MEM_HEAP_BLOCK* blocks;     // the same block as `first`
    KQ_MEM_HEAP_BUFFER* next;
    KQ_MEM_HEAP_BUFFER* prev;
    KQ_MEM_HEAP_BUFFER* chain;     // the chain's first buffer
    // Behind the block space: a bit per 8 bytes of it, set where a free
    // block's header stands, under levels of summary bits; a free finds its
    // free neighbour before it here instead of walking back.
    uint64_t* free_map;
};
static_assert(sizeof(KQ_MEM_HEAP_BUFFER) % KQ_MEM_HEAP_ALIGN == 0, "the first payload must be aligned");

// Running totals over every buffer added since the last reset (wide: the
// statistics clamp them when they write them).
struct KQ_MEM_HEAP_COUNTERS {
    int64_t used;       // headers of all blocks and payloads of blocks in use
    int64_t peak_used;
    int64_t free;       // payloads of free blocks
    int32_t buffers;
};

typedef KQ_MEM_HEAP_BLOCK* (*KQ_MEM_HEAP_FIT)(KQ_MEM_HEAP_BUFFER* heap, uint32_t size);

// The memory module's chain (kq_mem_heap_check walks it).
extern KQ_MEM_HEAP_BUFFER* kq_mem_heap;
// The fit function in use; every buffer addition installs best fit.
extern KQ_MEM_HEAP_FIT kq_mem_heap_fit;

// `heap` is always a chain's first buffer.
int kq_mem_heap_add_buffer(KQ_MEM_HEAP_BUFFER** heap, size_t size);
void kq_mem_heap_free_all(KQ_MEM_HEAP_BUFFER** heap);
int kq_mem_heap_grow(KQ_MEM_HEAP_BUFFER* heap, size_t size);
KQ_MEM_HEAP_BLOCK* kq_mem_heap_best_fit(KQ_MEM_HEAP_BUFFER* heap, uint32_t size);
KQ_MEM_HEAP_BLOCK* kq_mem_heap_no_fit(KQ_MEM_HEAP_BUFFER* heap, uint32_t size);
void* kq_mem_heap_alloc(KQ_MEM_HEAP_BUFFER* heap, size_t size);
void* kq_mem_heap_realloc(KQ_MEM_HEAP_BUFFER* heap, void* payload, size_t size);
void kq_mem_heap_free(KQ_MEM_HEAP_BUFFER* heap, void* payload);
// 2: sound, 1: no heap, 0: a damaged header (with a box naming it).
int kq_mem_heap_check();
int kq_mem_heap_check_chain(KQ_MEM_HEAP_BUFFER* heap);

const KQ_MEM_HEAP_COUNTERS& kq_mem_heap_counters();
void kq_mem_heap_reset_counters();
// The error module and show flag the heap raises its codes 8 and 9 with
// (the memory module's); show may be NULL.
void kq_mem_heap_report_to(int module, const int32_t* show);

// Copies the header at a byte offset of a buffer into *out; 0 when the
// offset is no header position inside the block space. Headers are poisoned
// in the sanitizer build, so code outside the heap reads them through this.
int kq_mem_heap_read_header(const KQ_MEM_HEAP_BUFFER* buffer, uint32_t offset, KQ_MEM_HEAP_BLOCK* out);
