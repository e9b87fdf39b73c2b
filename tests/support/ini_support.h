// Test helpers of the settings-file tests: a small writer of resource
// archives (written from the archive's format, sharing nothing with the file
// module), the framework's start and stop in the game's order, and byte
// strings shown legibly in failure messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"

// The modules a settings file needs, started in the game's order (error,
// lists, memory, strings, files) and stopped in reverse. The setup records
// live here because the file module keeps its own past its stop.
struct IniFramework {
    KQ_ERROR_SETUP error{};
    KQ_LIST_SETUP list{};
    KQ_MEM_SETUP mem{};
    KQ_STR_SETUP str{};
    KQ_IO_SETUP io{};

    IniFramework(int show, const char* archive, const char* ini);
    int start();       // kq_io_init's result
    int stop();        // kq_mem_deinit's result
};

struct IniArchiveMember {
    std::string name;  // as stored (upper case, backslashes)
    std::string bytes;
    uint8_t key;
};

// Writes a resource archive holding the members in order.
void write_ini_archive(const std::string& path, const std::vector<IniArchiveMember>& members, uint8_t toc_key);

// The names in a directory, sorted.
std::vector<std::string> list_directory(const std::string& directory = ".");

// "\r\n" for every "\n".
std::string to_crlf(const std::string& lf);
// The bytes with CR, LF and other control bytes spelled out.
std::string visible(const std::string& bytes);
