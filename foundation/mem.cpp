/*
 * Serves the program's allocations from its own heap and keeps a record of each tracked block, so
 * that leaks can be named and totals reported. A tracked block has a KQ_MEM_ELE, a node in the
 * allocations list and an entry in block_index that leads from address to node. The list and the
 * names allocate through this same module; a non-zero kq_mem_internal_size marks such calls, which
 * are counted but not tracked, and so stops endless recursion. Before kq_mem_init and after
 * kq_mem_deinit the allocation calls pass to the plat_ functions. One recursive lock guards the
 * shared state, as public calls nest.
 */
#include "foundation/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "display/dsp.h"
#include "foundation/error.h"
#include "foundation/heap.h"
#include "foundation/ini.h"
#include "foundation/list.h"
#include "platform/os/os.h"

// Non-zero while this thread makes an internal allocation or free, and then the number of bytes to
// count for it. Being per thread, it cannot turn another thread's ordinary call into an internal
// one.
thread_local int32_t kq_mem_internal_size = 0;

namespace {

// The values are positions in kMessages, which also holds texts that have no constant here; keep
// the gaps.
enum {
    CODE_FREE_NULL = 0,
    CODE_MALLOC = 1,
    CODE_ELEMENT = 2,
    CODE_CALLOC = 3,
    CODE_NAME_NULL = 6,
    CODE_NAME_UNTRACKED = 7,
};

const char* const kMessages[] = {
    "Tried to free a NULL pointer!",
    "malloc() failed!",
    "KQ INTERNAL ERROR:  couldn't malloc KQ_MEM_ELE",
    "calloc failed!",
    "passed NULL pointer to realloc!",
    "Tried to malloc a zero length buffer",
    "Tried to name a NULL Pointer",
    "Tried to name a pointer that wasn't allocated with kq_mem_malloc",
    "Not enough heap. Allocating another buffer",
    "HEAP Error: Not a valid memory block",
};

constexpr const char* kNameBufferName = "kq_mem_name_buffer";
constexpr size_t kNameBufferSize = 256;
constexpr int64_t kInt32Max = 0x7FFFFFFF;

// Finds the allocation list's node of a tracked block without walking the
// list: open addressing over the block address, in the C library's memory so
// that it stays out of every statistic. Room for an insert is made before
// anything is allocated, so a tracked call never fails half-way.
class BlockIndex {
public:
    bool reserve_one() {
        // Keeps the table at most half full, so a probe always meets an empty slot and ends. The
        // first table has 2^10 = 1024 slots and serves 512 blocks; the 513th doubles it to 2048.
        if ((count_ + 1) * 2 <= capacity()) return true;
        size_t bits = slots_ ? bits_ + 1 : 10;
        // Zeroed memory matters, as a NULL block marks a free slot. On failure the old table stays
        // in use untouched.
        Slot* grown = static_cast<Slot*>(std::calloc(size_t(1) << bits, sizeof(Slot)));
        if (!grown) return false;
        Slot* old = slots_;
        size_t old_capacity = capacity();
        slots_ = grown;
        bits_ = bits;
        // Every entry is placed afresh, because its home slot depends on bits_, which has just
        // changed.
        for (size_t i = 0; i < old_capacity; ++i)
            if (old[i].block) place(old[i]);
        std::free(old);
        return true;
    }

    // Needs a slot made ready by reserve_one, or one just given up by erase, and an address not
    // yet in the table, since duplicates are not looked for.
    void insert(const void* block, KQ_LIST_NODE* node) {
        place(Slot{block, node});
        ++count_;
    }

    KQ_LIST_NODE* find(const void* block) const {
        if (!slots_) return nullptr;
        for (size_t i = home(block);; i = (i + 1) & mask()) {
            if (slots_[i].block == block) return slots_[i].node;
            // An empty slot ends the probe run, so the address cannot lie further on. This holds
            // only because erase leaves no holes inside a run.
            if (!slots_[i].block) return nullptr;
        }
    }

    void erase(const void* block) {
        if (!slots_) return;
        size_t i = home(block);
        while (slots_[i].block != block) {
            if (!slots_[i].block) return;
            i = (i + 1) & mask();
        }
        // Shift back the entries that probed past the hole.
        for (size_t j = (i + 1) & mask(); slots_[j].block; j = (j + 1) & mask()) {
            size_t h = home(slots_[j].block);
            // An entry may fill the hole only if its home is not after the hole, counted round the
            // table. With the hole at 5 and an entry at 7, home 4 gives 3 >= 2 and it moves; home
            // 6 gives 1 >= 2 and it stays, since a search from 6 would miss it at 5.
            if (((j - h) & mask()) >= ((j - i) & mask())) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        // By now i is the last hole left by the shifting, not necessarily the slot where the block
        // was found.
        slots_[i] = Slot{};
        --count_;
    }

    void reset() {
        std::free(slots_);
        slots_ = nullptr;
        bits_ = 0;
        count_ = 0;
    }

private:
    struct Slot {
        const void* block;
        KQ_LIST_NODE* node;
    };

    size_t capacity() const { return slots_ ? size_t(1) << bits_ : 0; }
    size_t mask() const { return capacity() - 1; }
    // Takes the top bits_ bits of the product: with bits_ at 10 the shift is 54 and the result 0
    // to 1023. A table must exist, since bits_ of 0 would shift by 64, which is undefined.
    size_t home(const void* block) const {
        return static_cast<size_t>((uint64_t(reinterpret_cast<uintptr_t>(block)) * 0x9E3779B97F4A7C15ull) >>
                                   (64 - bits_));
    }
    void place(const Slot& s) {
        size_t i = home(s.block);
        while (slots_[i].block) i = (i + 1) & mask();
        slots_[i] = s;
    }

    Slot* slots_ = nullptr;
    size_t bits_ = 0;
    size_t count_ = 0;
};

// The music refill on the timer thread allocates too.
std::recursive_mutex mem_lock;

KQ_MEM_SETUP* mem_setup = nullptr;
int mem_module = -1;
KQ_LIST* allocations = nullptr;  // NULL: not running, the C library serves every call
BlockIndex block_index;
// Counted rather than real bytes, bookkeeping included. Signed, so that freeing more than was
// allocated shows as a negative rest in kq_mem_deinit.
int64_t allocated = 0;
int64_t peak_allocated = 0;
uint64_t block_count = 0;
uint64_t peak_block_count = 0;
uint64_t init_total_ram = 0;
uint64_t init_free_ram = 0;
// Scratch text for kq_mem_name_location. It is itself a tracked block and counts in the
// statistics.
char* name_buffer = nullptr;
size_t name_buffer_size = 0;
// Set by kq_mem_realloc to tell kq_mem_realloc_dbg whether the block already carries a name.
int had_name = 0;

int32_t show() {
    return mem_setup ? mem_setup->show : 0;
}

bool reporting() {
    return show() || kq_error_force;
}

void raise(int code) {
    kq_error_raise(mem_module, code, show());
}

// Reports are 32-bit while the counters are 64-bit: 3000000000 is reported as 2147483647 instead
// of wrapping to a negative number.
int32_t clamp32(int64_t value) {
    return static_cast<int32_t>(value > kInt32Max ? kInt32Max : value < -kInt32Max - 1 ? -kInt32Max - 1 : value);
}

// Counts and system figures are unsigned; they only ever clamp from above.
int32_t clamp32(uint64_t value) {
    return static_cast<int32_t>(value > uint64_t(kInt32Max) ? kInt32Max : value);
}

// Takes negative amounts for releases; the peak only ever rises.
void add_bytes(int64_t n) {
    allocated += n;
    if (allocated > peak_allocated) peak_allocated = allocated;
}

// Formats a report text of any length; when there is no memory for a long
// one, the first 511 characters are shown. Nothing is thrown out of here.
void show_text(void (*show)(const char* text), const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void show_text(void (*show)(const char* text), const char* fmt, ...) {
    char fixed[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf uses up args, so the second pass for a long text needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(fixed, sizeof fixed, fmt, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator, so 511 still fits and 512 is the
    // first length that takes the long path.
    if (n >= 0 && size_t(n) >= sizeof fixed) {
        try {
            std::string text(size_t(n), '\0');
            std::vsnprintf(text.data(), text.size() + 1, fmt, again);
            va_end(again);
            show(text.c_str());
            return;
        } catch (...) {
        }
    }
    va_end(again);
    show(fixed);
}

void leak_box(const char* text) {
    kq_dsp_message_box(text, "Memory Info", 0);
}

void alert(const char* text) {
    kq_error_alert(text);
}

void* internal_malloc(size_t size) {
    return kq_mem_internal_malloc(size, static_cast<int32_t>(size));
}

void internal_free(void* p, size_t size) {
    kq_mem_internal_free(p, static_cast<int32_t>(size));
}

char* copy_name(const char* name) {
    size_t n = std::strlen(name) + 1;
    // The terminator is counted as well, which drop_name relies on when it works the size out
    // again.
    char* copy = static_cast<char*>(internal_malloc(n));
    if (copy) std::memcpy(copy, name, n);
    return copy;
}

void drop_name(KQ_MEM_ELE* e) {
    if (!e->name) return;
    // The size comes from the text itself, so a stored name must not be edited in place or the
    // byte total would drift.
    internal_free(e->name, std::strlen(e->name) + 1);
    e->name = nullptr;
}

void fail_block(int code, size_t size) {
    if (code == CODE_MALLOC)
        kq_error_set_text("Heap Size = %d, Buffer Size = %d", clamp32(allocated), clamp32(uint64_t(size)));
    raise(code);
}

// A tracked block of real bytes, counted as `counted` bytes.
void* tracked_alloc(size_t real, int32_t counted, int failure_code) {
    // First of all steps, so that the insert at the end cannot fail once the block and its records
    // exist.
    if (!block_index.reserve_one()) {
        raise(CODE_ELEMENT);
        return nullptr;
    }
    // Taken straight from the heap and counted by hand below, so the element gets no record of its
    // own.
    KQ_MEM_ELE* e = static_cast<KQ_MEM_ELE*>(kq_mem_heap_alloc(kq_mem_heap, sizeof(KQ_MEM_ELE)));
    if (!e) {
        raise(CODE_ELEMENT);
        return nullptr;
    }
    void* block = kq_mem_heap_alloc(kq_mem_heap, real);
    if (!block) {
        kq_mem_heap_free(kq_mem_heap, e);
        fail_block(failure_code, real);
        return nullptr;
    }
    *e = KQ_MEM_ELE{block, counted, nullptr};
    // A block counted as 100 bytes adds 100 + KQ_MEM_ELE_SIZE here; the list node then adds
    // KQ_LIST_NODE_SIZE through its own internal allocation.
    add_bytes(int64_t(counted) + KQ_MEM_ELE_SIZE);
    KQ_LIST_NODE* node = kq_list_add_node(allocations, e);
    if (!node) {
        // Without its node the block could never be found again: refuse it.
        add_bytes(-(int64_t(counted) + KQ_MEM_ELE_SIZE));
        kq_mem_heap_free(kq_mem_heap, block);
        kq_mem_heap_free(kq_mem_heap, e);
        raise(CODE_ELEMENT);
        return nullptr;
    }
    block_index.insert(block, node);
    if (++block_count > peak_block_count) peak_block_count = block_count;
    return block;
}

KQ_MEM_ELE* element_of(KQ_LIST_NODE* node) {
    return node ? static_cast<KQ_MEM_ELE*>(node->data) : nullptr;
}

}  // namespace

int kq_mem_init(KQ_MEM_SETUP* setup) {
    // Held throughout although the calls below come back into this module; the lock is recursive
    // for that reason.
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    PLAT_MEMORY_STATUS status{};
    plat_memory_status(&status);
    init_total_ram = status.total;
    init_free_ram = status.available;
    // The record is not copied: it must stay alive until kq_mem_deinit lets go of it.
    mem_setup = setup;
    mem_module = kq_error_add_module("Memory", kMessages);
    allocated = peak_allocated = 0;
    block_count = peak_block_count = 0;
    had_name = 0;
    kq_mem_heap_reset_counters();
    kq_mem_heap_report_to(mem_module, setup ? &setup->show : nullptr);

    int32_t heap_size = setup && setup->heap_size > 0 ? setup->heap_size : KQ_MEM_DEFAULT_HEAP_SIZE;
    if (!kq_mem_heap_add_buffer(&kq_mem_heap, static_cast<size_t>(heap_size))) {
        kq_dsp_message_box("HEAP INIT FAILED", nullptr, 0);
        return 0;
    }
    // The list module allocates through us; with no allocation list yet its
    // header comes from the C library, and kq_mem_free recognises it later.
    if (!kq_list_create(&allocations)) {
        kq_mem_heap_free_all(&kq_mem_heap);
        return 0;
    }
    // With the list in place this is an ordinary tracked block. Its failure does not fail the
    // init: the size stays 0 and kq_mem_name_location does nothing.
    name_buffer = static_cast<char*>(kq_mem_malloc(kNameBufferSize));
    name_buffer_size = name_buffer ? kNameBufferSize : 0;
    if (name_buffer && show()) kq_mem_name(name_buffer, kNameBufferName);
    return 1;
}

// The run's figures go to the INI file's [System] section, one full rewrite
// per key. The file module has stopped by now, so the path is the bare INI
// name, relative to the current directory.
static void write_system_statistics() {
    const char* ini = kq_io_ini_get_path();
    if (!ini) return;
    KQ_MEM_STATISTICS s{};
    kq_mem_get_statistics(&s);
    const struct {
        const char* key;
        int32_t value;
    } keys[] = {
        {"TotalRAM", s.total_ram},
        {"FreeRAM", s.free_ram},
        {"UsedRAM", s.used_ram},
        {"MaxNumberAlloc", s.max_number_alloc},
        {"NumberAlloc", s.number_alloc},
        {"TotalSizeHeap", s.total_size_heap},
        {"MaxUsedHeap", s.max_used_heap},
        {"UsedHeap", s.used_heap},
    };
    for (const auto& k : keys) kq_io_ini_set_int("System", k.key, k.value, ini);
}

int kq_mem_deinit() {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    // Freed first, while tracking still runs, so that the module's own buffer is not reported as a
    // leak.
    if (name_buffer) {
        kq_mem_free(name_buffer);
        name_buffer = nullptr;
        name_buffer_size = 0;
    }
    if (allocations && reporting()) {
        kq_list_rewind(allocations);
        while (kq_list_has_next(allocations)) {
            KQ_MEM_ELE* e = static_cast<KQ_MEM_ELE*>(kq_list_next(allocations));
            show_text(leak_box, "Pointer not freed before exit! Name: '%s' Size: '%d'", e->name ? e->name : "", e->size);
        }
    }
    if (allocations) {
        // The blocks and elements go with the heap below, not one by one.
        kq_list_destroy(allocations);
        // From here on allocation calls go to the C library, including those made while the
        // statistics are written. The index is dropped too, as its nodes went with the list.
        allocations = nullptr;
        block_index.reset();
    }

    // Must run before the heap is released, so that the heap figures still describe the run.
    write_system_statistics();

    kq_mem_heap_free_all(&kq_mem_heap);
    kq_mem_heap_report_to(mem_module, nullptr);

    int result = 1;
    // Destroying the list gave back the node bytes, so the rest is blocks, elements and names. One
    // unnamed leak of 100 counted bytes leaves 100 + KQ_MEM_ELE_SIZE.
    if (allocated > 0) {
        if (reporting())
            show_text(alert, "Memory not all freed: %ld bytes left", static_cast<long>(allocated));
        result = 0;
    } else if (allocated < 0) {
        if (reporting())
            show_text(alert, "More memory freed with kq_mem than allocated: %ld bytes", static_cast<long>(allocated));
        result = 0;
    }
    // Cleared last, since reporting() above still reads the show flag through it.
    mem_setup = nullptr;
    return result;
}

int kq_mem_running() {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    return allocations != nullptr;
}

// Takes one of three ways: the C library when the module is not running, a bare heap block when
// the call is internal, or a tracked block.
void* kq_mem_malloc(size_t size) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    if (!allocations) return plat_malloc(size);
    if (kq_mem_internal_size) {
        void* p = kq_mem_heap_alloc(kq_mem_heap, size);
        if (!p) {
            fail_block(CODE_MALLOC, size);
            return nullptr;
        }
        add_bytes(kq_mem_internal_size);
        return p;
    }
    // A size above 0x7FFFFFFF does not fit the 32-bit count and is counted as 0.
    return tracked_alloc(size, static_cast<int32_t>(size > size_t(kInt32Max) ? 0 : size), CODE_MALLOC);
}

// The counted size must not be 0, or kq_mem_malloc would take the call for an ordinary one and
// track it. The previous value is put back so that nested internal calls work.
void* kq_mem_internal_malloc(size_t size, int32_t counted) {
    const int32_t outer = kq_mem_internal_size;
    kq_mem_internal_size = counted;
    void* p = kq_mem_malloc(size);
    kq_mem_internal_size = outer;
    return p;
}

// Pass the same counted size as at allocation; the block has no record to check it against, and a
// difference would stay in the byte total.
void kq_mem_internal_free(void* block, int32_t counted) {
    const int32_t outer = kq_mem_internal_size;
    kq_mem_internal_size = counted;
    kq_mem_free(block);
    kq_mem_internal_size = outer;
}

// For blocks whose reported size must differ from their real one. It is tracked even while an
// internal size is set.
void* kq_mem_malloc_counted(size_t real_size, int32_t counted_size) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    if (!allocations) return plat_malloc(real_size);
    return tracked_alloc(real_size, counted_size, CODE_MALLOC);
}

void* kq_mem_calloc(size_t count, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    if (!allocations) return plat_calloc(count, size);
    // Dividing avoids the overflow that count * size could have: with a size of 4, any count above
    // a quarter of the maximum request is refused before the product is formed.
    if (size && count > KQ_MEM_HEAP_MAX_REQUEST / size) {
        raise(CODE_CALLOC);
        return nullptr;
    }
    size_t total = count * size;
    void* p = tracked_alloc(total, static_cast<int32_t>(total), CODE_CALLOC);
    if (p) std::memset(p, 0, total);
    return p;
}

int kq_mem_free(void* block) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    // The list header was allocated before the module had a list, so it belongs to the C library
    // and must never reach the heap.
    if (!allocations || block == allocations) {
        plat_free(block);
        return 0;
    }
    if (!block) {
        raise(CODE_FREE_NULL);
        return 1;
    }
    // Internal blocks have no index entry, so this must come before the lookup, or each node or
    // name freed would raise the warning below.
    if (kq_mem_internal_size) {
        kq_mem_heap_free(kq_mem_heap, block);
        add_bytes(-kq_mem_internal_size);
        return 0;
    }
    KQ_LIST_NODE* node = block_index.find(block);
    if (KQ_MEM_ELE* e = element_of(node)) {
        // The name, size and node are all used before the element itself is released. Dropping the
        // name and removing the node both re-enter this function as internal frees.
        drop_name(e);
        add_bytes(-(int64_t(e->size) + KQ_MEM_ELE_SIZE));
        block_index.erase(block);
        kq_list_remove_node(allocations, node);
        kq_mem_heap_free(kq_mem_heap, e);
        block_count--;
    }
    kq_mem_heap_free(kq_mem_heap, block);
    // Only asks whether the lookup found anything; the node's own memory has been released by now.
    if (!node) kq_error_alert("Warning, did not add with kq_malloc()");
    return 0;
}

// Returns NULL on failure with the old block, its record and its name unchanged. On success the
// element and its name follow the block to a new address.
void* kq_mem_realloc(void* block, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    if (!allocations) return plat_realloc(block, size);
    had_name = 0;
    if (!block) return kq_mem_malloc(size);

    KQ_LIST_NODE* node = block_index.find(block);
    KQ_MEM_ELE* e = element_of(node);
    // The old size is taken off before the resize, so the peak never counts both. Growing from 100
    // to 300 bytes subtracts 100 and adds 300; the element's size goes off and comes back.
    if (e) add_bytes(-(int64_t(e->size) + KQ_MEM_ELE_SIZE));
    void* moved = kq_mem_heap_realloc(kq_mem_heap, block, size);
    if (!e) kq_error_alert("Trying to kq_mem_realloc() something that did not add with kq_mem_malloc()");
    if (!moved) {
        // The old block is still there and still the caller's: keep tracking it.
        if (e) add_bytes(int64_t(e->size) + KQ_MEM_ELE_SIZE);
        return nullptr;
    }
    add_bytes(static_cast<int64_t>(size));
    if (e) {
        if (moved != block) {
            // Erasing before inserting leaves the entry count unchanged, so no room has to be
            // reserved. The list node is the same one, which keeps the block's place in the list.
            block_index.erase(block);
            block_index.insert(moved, node);
        }
        e->block = moved;
        e->size = static_cast<int32_t>(size);
        add_bytes(KQ_MEM_ELE_SIZE);
        had_name = e->name != nullptr;
    }
    return moved;
}

// A second name does not replace the first but wraps it, so "b" over "a" is stored as "b
// (Previously known as a)". Returns 1 for a tracked block even if memory for the new name ran out.
int kq_mem_name(void* block, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    if (!name || !allocations) return 0;
    if (!block) {
        raise(CODE_NAME_NULL);
        return 0;
    }
    KQ_MEM_ELE* e = element_of(block_index.find(block));
    if (!e) {
        kq_error_set_text("Name: %s", name);
        raise(CODE_NAME_UNTRACKED);
        return 0;
    }
    if (!e->name) {
        e->name = copy_name(name);
        return 1;
    }
    // The fixed text takes 23 characters and the terminator one, so 27 leaves three to spare.
    size_t size = std::strlen(name) + std::strlen(e->name) + 27;
    char* scratch = static_cast<char*>(internal_malloc(size));
    if (!scratch) return 1;
    // The text must be built before drop_name, because it still reads the old name.
    std::snprintf(scratch, size, "%s (Previously known as %s)", name, e->name);
    drop_name(e);
    e->name = copy_name(scratch);
    // Uses the size it was allocated with, not the length of the text, which is shorter.
    internal_free(scratch, size);
    return 1;
}

void kq_mem_name_location(void* block, const char* name, const char* file, int line) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    if (!name_buffer) return;
    if (!name) name = "";
    if (!file) file = "";
    // The fixed text takes 42 characters, an int up to 11 and the terminator one: 54 of the 58. A
    // name of 150 and a file of 100 need 308, so the first buffer of 256 grows.
    size_t need = std::strlen(name) + std::strlen(file) + 58;
    if (need > name_buffer_size) {
        char* grown = static_cast<char*>(kq_mem_realloc(name_buffer, need));
        // The old buffer remains valid and in use; this block just goes without a name.
        if (!grown) return;
        name_buffer = grown;
        name_buffer_size = need;
        if (show()) kq_mem_name(name_buffer, kNameBufferName);
    }
    std::snprintf(name_buffer, name_buffer_size, "%s (Allocated or Named in file: %s, on line: %d)", name, file, line);
    kq_mem_name(block, name_buffer);
}

// The text belongs to the block's record, so it is valid only until the block is renamed or freed.
// NULL also stands for an untracked or unnamed block.
const char* kq_mem_get_name(void* block) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    if (!block || !allocations) {
        raise(CODE_NAME_NULL);
        return nullptr;
    }
    KQ_MEM_ELE* e = element_of(block_index.find(block));
    return e ? e->name : nullptr;
}

void* kq_mem_malloc_dbg(const char* file, int line, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    // The location is handed over before the call, since the call itself may raise an error. The
    // lock spans both steps, so no other thread's call into this module comes between them.
    kq_error_set_location(file, line);
    void* p = kq_mem_malloc(size);
    if (p) kq_mem_name_location(p, nullptr, file, line);
    return p;
}

void* kq_mem_calloc_dbg(const char* file, int line, size_t count, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    kq_error_set_location(file, line);
    void* p = kq_mem_calloc(count, size);
    if (p) kq_mem_name_location(p, nullptr, file, line);
    return p;
}

void* kq_mem_realloc_dbg(const char* file, int line, void* block, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    kq_error_set_location(file, line);
    void* p = kq_mem_realloc(block, size);
    // A block that had a name keeps it; otherwise each resize would wrap it in another location
    // text.
    if (p && !had_name) kq_mem_name_location(p, nullptr, file, line);
    return p;
}

int kq_mem_free_dbg(const char* file, int line, void* block) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    kq_error_set_location(file, line);
    return kq_mem_free(block);
}

int kq_mem_name_dbg(const char* file, int line, void* block, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    kq_error_set_location(file, line);
    return kq_mem_name(block, name);
}

int32_t kq_mem_get_allocated() {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    return clamp32(allocated);
}

int32_t kq_mem_get_max_allocated() {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    return clamp32(peak_allocated);
}

// Asks the system anew on each call and touches no shared state, so it needs no lock;
// kq_mem_get_statistics gives the figure taken at init instead.
int32_t kq_mem_get_total_ram() {
    PLAT_MEMORY_STATUS status{};
    plat_memory_status(&status);
    return clamp32(status.total);
}

int32_t kq_mem_get_free_ram() {
    PLAT_MEMORY_STATUS status{};
    plat_memory_status(&status);
    return clamp32(status.available);
}

uint32_t kq_mem_get_block_count() {
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    return static_cast<uint32_t>(block_count > 0xFFFFFFFFu ? 0xFFFFFFFFu : block_count);
}

// RAM figures are those from kq_mem_init, and used_ram is the highest byte total reached, not the
// present one.
void kq_mem_get_statistics(KQ_MEM_STATISTICS* out) {
    if (!out) return;
    std::lock_guard<std::recursive_mutex> lock(mem_lock);
    const KQ_MEM_HEAP_COUNTERS& heap = kq_mem_heap_counters();
    out->total_ram = clamp32(init_total_ram);
    out->free_ram = clamp32(init_free_ram);
    out->used_ram = clamp32(peak_allocated);
    out->max_number_alloc = clamp32(peak_block_count);
    out->number_alloc = clamp32(block_count);
    out->total_size_heap = clamp32(heap.free);
    out->max_used_heap = clamp32(heap.peak_used);
    // One block header per heap buffer is taken off the used figure, in 64 bits so that the
    // difference may pass through any sign before clamping.
    out->used_heap = clamp32(heap.used - int64_t(KQ_MEM_HEAP_BLOCK_SIZE) * heap.buffers);
}

void* kq_mem_set(void* block, int byte, size_t count) {
    return std::memset(block, byte, count);
}

void* kq_mem_copy(void* destination, const void* source, size_t count) {
    return std::memcpy(destination, source, count);
}

int kq_mem_compare(const void* a, const void* b, size_t count) {
    // Returns before either pointer is looked at, so an empty range is equal whatever they hold.
    if (!count) return 0;
    int d = std::memcmp(a, b, count);
    // memcmp promises only a sign, so the result is brought to exactly -1, 0 or 1.
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}
