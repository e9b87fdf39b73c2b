// Strings: NUL-terminated buffers from the memory module. No capacity is
// stored: operations that must not overflow take the current length as the
// room available.
#pragma once

#include <cstdint>

// Declares the string type and the calls that create, edit, search, print and convert strings.
// kq_str_init comes first, and kq_str_create yields a KQ_STRING that its caller owns until
// kq_str_destroy. Functions taking a plain char* also work on terminated buffers from elsewhere.
typedef char* KQ_STRING;

struct KQ_STR_SETUP {
    int32_t show;
};

int kq_str_init(KQ_STR_SETUP* setup);
int kq_str_deinit();

int kq_str_create(KQ_STRING* string, const char* initial, uint16_t size);
int kq_str_copy(KQ_STRING destination, const char* source);
int kq_str_destroy(KQ_STRING string);
void kq_str_trim(char* string);

void kq_str_print(const char* string);
void kq_str_println(const char* string);
int kq_str_len(const char* string);
// Succeeds only for an empty source, as the current length leaves no room to append.
int kq_str_cat(KQ_STRING destination, const char* source);
int kq_str_find(const char* string, const char* substring);
void kq_str_upper(char* string);
void kq_str_lower(char* string);
void kq_str_replace_char(char* string, char from, char to);
// Call repeatedly to walk the fields of source; nullptr ends the walk.
char* kq_str_split(char* source, char delimiter, char* output, int maximum);

// The formatters write without a size limit and silently ignore a null buffer.
void kq_str_from_short(char* buffer, short value);
void kq_str_from_ushort(char* buffer, unsigned short value);
void kq_str_from_int(char* buffer, int value);
void kq_str_from_uint(char* buffer, unsigned int value);
void kq_str_from_long(char* buffer, long value);
void kq_str_from_ulong(char* buffer, unsigned long value);
void kq_str_from_float(char* buffer, float value);
void kq_str_from_double(char* buffer, double value);
void kq_str_from_char(char* buffer, signed char value);
void kq_str_from_uchar(char* buffer, unsigned char value);
int kq_str_to_int(const char* string);
long kq_str_to_long(const char* string);
float kq_str_to_float(const char* string);
double kq_str_to_double(const char* string);
