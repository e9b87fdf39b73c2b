// Text settings files ("[section]" headers and key=value lines): the start-up
// texts, the language file and the user's INI file. They are read through
// the file module, so a settings file may be an archive member; the INI file
// is rewritten on disk, never left half-written.
#pragma once

#include <cstdint>

constexpr int KQ_IO_INI_KEEP_OPEN = 1;
constexpr int KQ_IO_INI_KEEP_CLOSE = 2;
constexpr int KQ_IO_INI_QUIET_ON = 3;
constexpr int KQ_IO_INI_QUIET_TOGGLE = 4;

int kq_io_ini_get_string(const char* section, const char* key, char* buffer, int size, const char* file);
int kq_io_ini_get_int(const char* section, const char* key, int* value, const char* file);
int kq_io_ini_get_float(const char* section, const char* key, float* value, const char* file);
int kq_io_ini_set_string(const char* section, const char* key, const char* value, const char* file);
int kq_io_ini_set_int(const char* section, const char* key, int value, const char* file);
int kq_io_ini_set_float(const char* section, const char* key, float value, const char* file);
int kq_io_ini_replace_inplace(const char* section, const char* key, const char* value, const char* file);
int kq_io_ini_set_mode(const char* file, int mode);
int kq_io_ini_get_error(int which);
const char* kq_io_ini_get_path();
