// File access: the one door through which the program reads its data. A
// name is looked up first among the members of the resource archive, then
// opened on disk; a member is handed out as an ordinary KQ_FILE whose
// positions and bytes are its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/str.h"

struct KQ_IO_SETUP {
    int32_t show;
    const char* archive;  // NULL: no archive
    const char* ini;      // the INI file's name (settings files)
};

constexpr uint32_t KQ_IO_READ = 1;
constexpr uint32_t KQ_IO_WRITE = 2;

struct KQ_FILE {
    FILE* stream;
    KQ_STRING name;
    int32_t open;
    int32_t archive_index;  // 0: a disk file; else the entry's index + 1
    uint32_t mode;          // KQ_IO_READ | KQ_IO_WRITE
};

int kq_io_init(KQ_IO_SETUP* setup);
int kq_io_deinit();

KQ_FILE* kq_io_fopen(const char* name, const char* mode);
int kq_io_fclose(KQ_FILE* file);
size_t kq_io_fread(void* buffer, size_t size, size_t count, KQ_FILE* file);
long kq_io_fwrite(const void* buffer, size_t size, size_t count, KQ_FILE* file);
int kq_io_fgetc(KQ_FILE* file);
char* kq_io_fgets(char* buffer, int n, KQ_FILE* file);
int kq_io_fputc(int c, KQ_FILE* file);
int kq_io_fputs(const char* text, KQ_FILE* file);
int kq_io_fseek(KQ_FILE* file, long offset, int whence);
long kq_io_ftell(KQ_FILE* file);
void kq_io_rewind(KQ_FILE* file);
int kq_io_feof(KQ_FILE* file);
int kq_io_flush(KQ_FILE* file);
int kq_io_is_open(KQ_FILE* file);

// Where bits and found bits of kq_io_file_exists.
constexpr int KQ_IO_EXISTS_OPEN = 1;  // through kq_io_fopen (archive or disk)
constexpr int KQ_IO_EXISTS_DISK = 2;  // on disk only
int kq_io_file_exists(const char* name, int where);
int kq_io_fgetdir(const char* path, char* output, int size);
int kq_io_fcopy(const char* destination, const char* source, int how);
long kq_io_get_read_count();
void kq_io_set_read_count(long value);
void kq_io_get_start_dir(char* buffer, int size);
