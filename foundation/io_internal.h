// The file module's state shared by its two halves: file access (io.cpp)
// and settings files (ini.cpp). Nothing outside the file module includes it.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/io.h"

// Codes of the module "File I/O".
enum KQ_IO_ERROR {
    KQ_IO_ERR_MALLOC = 0,
    KQ_IO_ERR_OPEN = 1,
    KQ_IO_ERR_WRITE = 2,
    KQ_IO_ERR_READ = 3,
    KQ_IO_ERR_CLOSE = 4,
    KQ_IO_ERR_RENAME = 5,
    KQ_IO_ERR_REMOVE = 6,
    KQ_IO_ERR_NULL_FILE = 7,
    KQ_IO_ERR_NOT_CLOSED = 8,
    KQ_IO_ERR_RESOURCE_INIT = 9,
    KQ_IO_ERR_RESOURCE_MEMORY = 10,
    KQ_IO_ERR_RESOURCE_OPEN = 11,
    KQ_IO_ERR_NONE = 12,
    KQ_IO_ERR_NO_SECTION = 13,
    KQ_IO_ERR_NO_KEY = 14,
    KQ_IO_ERR_VALUE_TOO_BIG = 15,
    KQ_IO_ERR_NO_MEMORY = 16,
    KQ_IO_ERR_BUFFER_TOO_SMALL = 17,
    KQ_IO_ERR_MODE = 18,
    KQ_IO_ERR_READ_ONLY = 19,
    KQ_IO_ERR_WRITE_ONLY = 20,
    KQ_IO_ERR_INI_NULL_NAME = 21,
    KQ_IO_ERR_INI_ALREADY_OPEN = 22,
    KQ_IO_ERR_INI_NOT_OPEN = 23,
    KQ_IO_ERR_PAST_END = 24,
    KQ_IO_ERR_WRITE_RESOURCE = 25,
};

// The module's one lock (recursive: the settings half calls the file half).
std::recursive_mutex& kq_io_mutex();

// 1 between kq_io_init and kq_io_deinit.
int kq_io_running();
// The setup record of the last kq_io_init, kept past kq_io_deinit so that
// the bare INI name stays known; NULL before the first init.
const KQ_IO_SETUP* kq_io_setup();
// The current directory at init with a trailing backslash ("" when not running).
const char* kq_io_start_directory();

// Raises a "File I/O" code under the module's show flag (or always).
void kq_io_raise(int code);
void kq_io_raise_always(int code);

// Settings-file half: kq_io_init resets its state, and kq_io_deinit, after
// it has closed every file, releases the kept-open records with their
// section names and the cached INI path.
void kq_io_ini_reset();
void kq_io_ini_release();
