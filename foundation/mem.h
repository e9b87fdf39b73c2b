// Tracked memory: every block the program allocates comes from the heap and
// is tracked by an element on the allocation list, with an optional name.
// Before kq_mem_init and after kq_mem_deinit every call falls back to the
// standard library, untracked.
#pragma once

#include <cstddef>
#include <cstdint>

// Record sizes as the statistics count them. The in-memory records may be
// larger on a 64-bit machine; these are the figures the INI file, the leak
// report and the tests see.
constexpr int32_t KQ_MEM_ELE_SIZE = 12;
constexpr int32_t KQ_LIST_NODE_SIZE = 12;
constexpr int32_t KQ_LIST_SIZE = 20;
constexpr int32_t KQ_FILE_SIZE = 20;
constexpr int32_t KQ_MEM_HEAP_BLOCK_SIZE = 40;
constexpr int32_t KQ_MEM_HEAP_BUFFER_SIZE = 32;

constexpr int32_t KQ_MEM_DEFAULT_HEAP_SIZE = 0x500000;

struct KQ_MEM_SETUP {
    int32_t show;
    int32_t heap_size;  // 0: KQ_MEM_DEFAULT_HEAP_SIZE
};

struct KQ_MEM_ELE {
    void* block;
    int32_t size;
    char* name;
};

// Non-zero while an internal (untracked, but counted) allocation or release
// is under way; per thread, so one thread's internal call never makes
// another thread's call internal.
extern thread_local int32_t kq_mem_internal_size;
// An internal allocation and its release, counted as `counted` bytes (the
// framework's own records: list headers and nodes, name copies).
void* kq_mem_internal_malloc(size_t size, int32_t counted);
void kq_mem_internal_free(void* block, int32_t counted);

int kq_mem_init(KQ_MEM_SETUP* setup);
int kq_mem_deinit();
// Non-zero from kq_mem_init to kq_mem_deinit. A block taken meanwhile comes
// from the heap and must go back to it, never to the C library.
int kq_mem_running();

void* kq_mem_malloc(size_t size);
void* kq_mem_calloc(size_t count, size_t size);
void* kq_mem_realloc(void* block, size_t size);
int kq_mem_free(void* block);

int kq_mem_name(void* block, const char* name);
void kq_mem_name_location(void* block, const char* name, const char* file, int line);
const char* kq_mem_get_name(void* block);

void* kq_mem_malloc_dbg(const char* file, int line, size_t size);
void* kq_mem_calloc_dbg(const char* file, int line, size_t count, size_t size);
void* kq_mem_realloc_dbg(const char* file, int line, void* block, size_t size);
int kq_mem_free_dbg(const char* file, int line, void* block);
int kq_mem_name_dbg(const char* file, int line, void* block, const char* name);

int32_t kq_mem_get_allocated();
int32_t kq_mem_get_max_allocated();
int32_t kq_mem_get_total_ram();
int32_t kq_mem_get_free_ram();
uint32_t kq_mem_get_block_count();

// The figures of the [System] section, in its key order, clamped to what a
// signed 32-bit value holds: RAM as measured at init, the rest as of the call.
struct KQ_MEM_STATISTICS {
    int32_t total_ram;         // TotalRAM
    int32_t free_ram;          // FreeRAM
    int32_t used_ram;          // UsedRAM: peak bytes allocated
    int32_t max_number_alloc;  // MaxNumberAlloc: peak block count
    int32_t number_alloc;      // NumberAlloc: blocks held now
    int32_t total_size_heap;   // TotalSizeHeap: the heap's free bytes
    int32_t max_used_heap;     // MaxUsedHeap: the heap's peak used bytes
    int32_t used_heap;         // UsedHeap: used bytes less one header per buffer
};
void kq_mem_get_statistics(KQ_MEM_STATISTICS* statistics);

void* kq_mem_set(void* block, int byte, size_t count);
void* kq_mem_copy(void* destination, const void* source, size_t count);
int kq_mem_compare(const void* a, const void* b, size_t count);

// For the framework's own records whose counted size differs from their
// real size (KQ_FILE): a tracked allocation of real bytes, counted as
// counted bytes in every statistic and report.
void* kq_mem_malloc_counted(size_t real_size, int32_t counted_size);
