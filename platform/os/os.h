// The operating-system half of the platform layer: Windows-style paths on a
// POSIX file system, memory status, the debug-output sink and the failure
// injection that tests use to reach the framework's error paths.
//
// Paths. The framework spells every path the Windows way (backslashes, any
// case). At this boundary `\` becomes `/`, and each component of the path is
// looked up as given first, then case-insensitively (ASCII): an exact match
// wins, otherwise the first match in byte order. A file that is created keeps
// the spelling it was given for its last component unless an existing entry
// matches it; its directory part is resolved like any other path. Because of
// the translation, a real `\` in a directory name above the game's folder
// reads as `/` and cannot be reached.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Resolves a Windows-style path to the name to use on disk. For an existing
// file that is the matched spelling; otherwise the resolved directory joined
// with the last component as given (or as an existing entry spells it).
std::string plat_resolve_path(const char* path);

// Standard-library streams through the path translation. The mode is the
// C library's; a 't' (text) is dropped, since POSIX streams make no
// difference. Honours the injected failures below.
FILE* plat_fopen(const char* path, const char* mode);
int plat_fclose(FILE* f);
size_t plat_fwrite(const void* data, size_t size, size_t count, FILE* f);
int plat_fputs(const char* text, FILE* f);
int plat_fputc(int c, FILE* f);
int plat_fflush(FILE* f);

int plat_remove(const char* path);
int plat_rename(const char* from, const char* to);
// 1 when the path names an existing file or directory, else 0.
int plat_exists(const char* path);

// The current directory as the system gives it, of any length ("" on failure).
std::string plat_current_dir();

// Physical memory in bytes, as the system reports it (sysinfo and
// /proc/meminfo's MemAvailable), or the figures a test has fixed.
struct PLAT_MEMORY_STATUS {
    uint64_t total;
    uint64_t available;
};
void plat_memory_status(PLAT_MEMORY_STATUS* status);
void plat_memory_status_fix(uint64_t total, uint64_t available);  // tests
void plat_memory_status_unfix();                                     // tests

// Debug output (the framework's OutputDebugString). The headless backend
// records the lines for tests; under SDL they are dropped unless the
// environment sets ZORBLIN_DEBUG, and then they go to stderr.
void plat_debug_output(const char* text);

// Failure injection: plat_fail_after(site, k) makes the k-th next attempt at
// that site fail (k = 1: the very next one); 0 disarms it. Sites:
enum PLAT_FAIL_SITE {
    PLAT_FAIL_SYSTEM_ALLOC,  // system allocations: heap buffers, the fallback allocator
    PLAT_FAIL_HEAP_BLOCK,    // heap block allocations: elements, blocks, nodes, name copies, ...
    PLAT_FAIL_CREATE,        // opening a file for writing (creating or truncating it)
    PLAT_FAIL_WRITE,         // plat_fwrite, plat_fputs, plat_fputc, plat_fflush
    PLAT_FAIL_RENAME,        // plat_rename
    PLAT_FAIL_TIMER_START,   // starting a timer's thread (plat_time_set_event)
    PLAT_FAIL_SITE_COUNT
};
void plat_fail_after(PLAT_FAIL_SITE site, int k);
// Called at a site before each attempt: 1 when this attempt is to fail.
int plat_should_fail(PLAT_FAIL_SITE site);
// Marks a path read-only for the layer (tests run as root, where chmod
// proves nothing): opening it for writing, removing it or renaming onto or
// from it fails. Paths are compared after resolution, as absolute paths and
// without regard to ASCII case, so a mark holds whatever spelling the file
// or its directory turns out to have on disk.
void plat_set_read_only(const char* path, int read_only);
// Disarms every injected failure and read-only mark.
void plat_fail_reset();

// The standard library's allocator behind the failure site
// PLAT_FAIL_SYSTEM_ALLOC.
void* plat_malloc(size_t size);
void* plat_calloc(size_t count, size_t size);
void* plat_realloc(void* block, size_t size);
void plat_free(void* block);
