// The test program's replacement of the global allocation functions: the
// ordinary and the nothrow ones over malloc and free, counted, so that every
// new and delete of a library meet the same heap. Aligned forms are left to
// the library, which pairs them itself; nothing under test asks for them.
#include "support/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> news{0};
std::atomic<int> live_counters{0};

void* allocate(std::size_t size) {
    if (live_counters.load(std::memory_order_relaxed)) news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

NewCounter::NewCounter() : start_(news.load()) { live_counters.fetch_add(1); }
NewCounter::~NewCounter() { live_counters.fetch_sub(1); }
uint64_t NewCounter::count() const { return news.load() - start_; }
