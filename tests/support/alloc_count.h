// Counts the program's calls of operator new while a counter is live, so a
// test can show a path allocates nothing from the C++ heap.
#pragma once

#include <cstdint>

class NewCounter {
public:
    NewCounter();
    ~NewCounter();
    NewCounter(const NewCounter&) = delete;
    NewCounter& operator=(const NewCounter&) = delete;
    // Calls of operator new since this counter was made.
    uint64_t count() const;

private:
    uint64_t start_;
};
