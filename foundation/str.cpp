// Strings.
#include "foundation/str.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/error.h"
#include "foundation/mem.h"

namespace {

// Makes, edits, prints and converts NUL-terminated strings whose buffers come from the tracked
// memory module. Operations on an existing string report a null pointer through str_raise and then
// return a neutral value such as 0, -1 or nullptr. str_raise relies on the module index and show
// flag that kq_str_init stores, so init comes before the rest. Copy and cat measure the
// destination's current text to learn its room, so that text must be terminated.
enum KQ_STR_ERROR {
    KQ_STR_ERR_MALLOC = 0,
    KQ_STR_ERR_TOO_BIG = 1,
    KQ_STR_ERR_DESTROY_NULL = 2,
    KQ_STR_ERR_NULL = 3,
};

// Indexed by KQ_STR_ERROR, so the order here must follow the enum's values.
const char* const str_messages[] = {
    "Could not malloc space",
    "String too big",
    "Trying to destroy a null string",
    "Passed a NULL string to string function.  Shame on you.",
};

// The largest buffer a create may ask for: its size is a 16-bit count.
constexpr size_t kMaxCreateSize = 0xFFFF;

// Borrowed from the caller: the setup has to stay alive until kq_str_deinit. While this is null,
// errors are raised with a show value of 0.
const KQ_STR_SETUP* str_setup = nullptr;
// Stays -1 until kq_str_init registers the module; deinit leaves the index in place.
int str_index = -1;

void str_raise(int code) {
    kq_error_raise(str_index, code, str_setup ? str_setup->show : 0);
}

// Case conversion in the "C" locale whatever the process's locale is, on
// the byte's unsigned value.
char ascii_upper(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : c;
}

char ascii_lower(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<char>(u - 'A' + 'a') : c;
}

}  // namespace

int kq_str_init(KQ_STR_SETUP* setup) {
    str_setup = setup;
    str_index = kq_error_add_module("String", str_messages);
    return 1;
}

int kq_str_deinit() {
    str_setup = nullptr;
    return 1;
}

// A size of 0 measures initial: "abc" gives length 4 and a 5-byte buffer, 3 bytes copied and 2
// zeroed. Any other size is a character count: "abc" with size 2 keeps "ab" in 3 bytes. The caller
// owns the result until kq_str_destroy.
int kq_str_create(KQ_STRING* string, const char* initial, uint16_t size) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return 0;
    }
    *string = nullptr;
    // With neither text nor size there is nothing to make; this raises no error, and *string is
    // already null.
    if (!initial && size == 0) return 0;

    size_t length = size;
    if (size == 0) {
        length = std::strlen(initial) + 1;
        if (length > kMaxCreateSize) {
            str_raise(KQ_STR_ERR_TOO_BIG);
            return 0;
        }
    }
    char* buffer = static_cast<char*>(kq_mem_malloc(length + 1));
    if (!buffer) {
        str_raise(KQ_STR_ERR_MALLOC);
        return 0;
    }
    // strnlen bounds the read, so with a given size the initial text need not be terminated within
    // it.
    const size_t copied = initial ? strnlen(initial, length) : 0;
    std::memcpy(buffer, initial ? initial : "", copied);
    // Zeroing the whole tail also terminates text that fills length exactly.
    std::memset(buffer + copied, 0, length + 1 - copied);
    *string = buffer;
    return 1;
}

// The room can only shrink: once "ab" is copied over "hello", a three-letter source is refused. A
// refused copy leaves the destination as it was.
int kq_str_copy(KQ_STRING destination, const char* source) {
    if (!destination || !source) {
        str_raise(KQ_STR_ERR_NULL);
        return 0;
    }
    const size_t length = std::strlen(source);
    if (length > std::strlen(destination)) {
        str_raise(KQ_STR_ERR_TOO_BIG);
        return 0;
    }
    // memmove because source may lie inside destination, for instance its own tail.
    std::memmove(destination, source, length + 1);
    return 1;
}

int kq_str_destroy(KQ_STRING string) {
    if (!string) {
        str_raise(KQ_STR_ERR_DESTROY_NULL);
        return 0;
    }
    kq_mem_free(string);  // it alerts by itself about a block it never handed out
    return 1;
}

// Works in place and on spaces only, not tabs. "  ab " is cut to length 4, then 3 bytes move down
// to leave "ab". For blanks alone the first loop stops at length 1 and the second skips that last
// space, leaving an empty string.
void kq_str_trim(char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return;
    }
    size_t length = std::strlen(string);
    while (length > 1 && string[length - 1] == ' ') --length;
    string[length] = '\0';
    size_t start = 0;
    while (string[start] == ' ') ++start;
    if (start) std::memmove(string, string + start, length - start + 1);
}

void kq_str_print(const char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return;
    }
    std::printf("%s", string);
}

void kq_str_println(const char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return;
    }
    std::printf("%s\n", string);
}

int kq_str_len(const char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return 0;
    }
    return static_cast<int>(std::strlen(string));
}

int kq_str_cat(KQ_STRING destination, const char* source) {
    if (!destination || !source) {
        str_raise(KQ_STR_ERR_NULL);
        return 0;
    }
    // Without a stored capacity the current length is all the room there is,
    // so only an empty source fits.
    if (*source) {
        str_raise(KQ_STR_ERR_TOO_BIG);
        return 0;
    }
    return 1;
}

// An empty substring matches at 0; -1 stands for both no match and a null argument.
int kq_str_find(const char* string, const char* substring) {
    if (!string || !substring) {
        str_raise(KQ_STR_ERR_NULL);
        return -1;
    }
    const char* found = std::strstr(string, substring);
    return found ? static_cast<int>(found - string) : -1;
}

void kq_str_upper(char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return;
    }
    for (char* p = string; *p; ++p) *p = ascii_upper(*p);
}

void kq_str_lower(char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return;
    }
    for (char* p = string; *p; ++p) *p = ascii_lower(*p);
}

void kq_str_replace_char(char* string, char from, char to) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return;
    }
    for (char* p = string; *p; ++p)
        if (*p == from) *p = to;
}

// Takes the next field off the front of source, which is consumed in place: "a,b" puts "a" in
// output and leaves "b". nullptr marks an exhausted source, so "a," yields one field and no empty
// second one. output needs maximum + 1 bytes; a longer field comes out in pieces over several
// calls.
char* kq_str_split(char* source, char delimiter, char* output, int maximum) {
    if (!source || !output || maximum <= 0 || delimiter == '\0') {
        str_raise(KQ_STR_ERR_NULL);
        return nullptr;
    }
    if (!*source) {
        output[0] = '\0';
        return nullptr;
    }
    size_t moved = 0;
    while (source[moved] && source[moved] != delimiter && moved < static_cast<size_t>(maximum)) {
        output[moved] = source[moved];
        ++moved;
    }
    output[moved] = '\0';
    // Skips the delimiter only when the copy stopped in front of it, so a field cut at maximum
    // loses no character.
    const char* rest = source + moved + (source[moved] == delimiter ? 1 : 0);
    std::memmove(source, rest, std::strlen(rest) + 1);
    return output;
}

// The buffers of the number formatters are the caller's, sized for the text.
void kq_str_from_short(char* buffer, short value) {
    if (buffer) std::sprintf(buffer, "%hd", value);
}

void kq_str_from_ushort(char* buffer, unsigned short value) {
    if (buffer) std::sprintf(buffer, "%hu", value);
}

void kq_str_from_int(char* buffer, int value) {
    if (buffer) std::sprintf(buffer, "%d", value);
}

void kq_str_from_uint(char* buffer, unsigned int value) {
    if (buffer) std::sprintf(buffer, "%u", value);
}

void kq_str_from_long(char* buffer, long value) {
    if (buffer) std::sprintf(buffer, "%ld", value);
}

void kq_str_from_ulong(char* buffer, unsigned long value) {
    if (buffer) std::sprintf(buffer, "%lu", value);
}

// %f writes six decimals and no exponent, so the largest float needs 48 bytes with sign and
// terminator.
void kq_str_from_float(char* buffer, float value) {
    if (buffer) std::sprintf(buffer, "%f", static_cast<double>(value));
}

// The largest double takes 318 bytes with sign and terminator.
void kq_str_from_double(char* buffer, double value) {
    if (buffer) std::sprintf(buffer, "%lf", value);
}

void kq_str_from_char(char* buffer, signed char value) {
    if (buffer) std::sprintf(buffer, "%c", value);
}

void kq_str_from_uchar(char* buffer, unsigned char value) {
    if (buffer) std::sprintf(buffer, "%c", value);
}

// atoi's result is undefined outside int's range; these saturate instead.
int kq_str_to_int(const char* string) {
    // Where long has 64 bits, "3000000000" parses whole and is cut to INT_MAX below; where it has
    // 32, strtol has saturated already.
    const long value = kq_str_to_long(string);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

long kq_str_to_long(const char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return 0;
    }
    // Parsing stops at the first character that is no digit: "12ab" gives 12, and text without a
    // number gives 0.
    return std::strtol(string, nullptr, 10);
}

float kq_str_to_float(const char* string) {
    return static_cast<float>(kq_str_to_double(string));
}

double kq_str_to_double(const char* string) {
    if (!string) {
        str_raise(KQ_STR_ERR_NULL);
        return 0.0;
    }
    // Unlike the case conversion, strtod takes its decimal point from the process's locale.
    return std::strtod(string, nullptr);
}
