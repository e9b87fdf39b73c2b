// What the two halves of Load_Level share.
#pragma once

#include <cstdint>

struct KQ_FILE;

// The definition-file line buffer.
constexpr int ENG_LINE_BUFFER_SIZE = 11000;

// Blocks and files of one load that must not outlive it, however it ends (a
// fatal error in a test unwinds through here).
struct EngineLoadScope {
    KQ_FILE* file = nullptr;
    char* line = nullptr;
    EngineLoadScope() = default;
    EngineLoadScope(const EngineLoadScope&) = delete;
    EngineLoadScope& operator=(const EngineLoadScope&) = delete;
    ~EngineLoadScope();
    void close_file();
};

// Allocates the level tables and reads the definition file. 1 when it
// cannot be opened (nothing is left allocated then).
int eng_load_definition(const char* name, EngineLoadScope* scope);
// Allocates the world and reads the map file; spawns the animated objects
// and places every object.
void eng_load_map(const char* name, uint8_t spawn, EngineLoadScope* scope);
