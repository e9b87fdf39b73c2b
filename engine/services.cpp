/*
 * Puts error reports, tagged allocation, line reading, name lookups and picture copying on top of
 * the display, file and memory libraries. Warnings and fatal errors both pass through show_error,
 * which shows the box and then asks the window to close; the fatal path goes on to end the
 * process. The allocator and line reader report that way, while name lookups answer silently with
 * negative codes.
 */
#include "engine/services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/dsp.h"
#include "engine/engine.h"
#include "foundation/io.h"
#include "foundation/mem.h"
#include "game/loop.h"
#include "platform/os/exit.h"

namespace {

constexpr char kErrorPrefix[] = "Error: ";

// The prefix takes 7 of the 500 bytes, which leaves 493 for the formatted part with its
// terminator.
void show_error(const char* format, va_list values) {
    char message[ENG_ERROR_BUFFER_SIZE];
    constexpr size_t prefix = sizeof kErrorPrefix - 1;
    std::memcpy(message, kErrorPrefix, prefix);
    std::vsnprintf(message + prefix, sizeof message - prefix, format, values);
    kq_dsp_message_box(message, nullptr, 0);
    kq_dsp_request_close();
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_null_name(const char* name) {
    return std::strcmp(name, "NULL") == 0;
}

}  // namespace

void engine_error(const char* format, ...) {
    va_list values;
    va_start(values, format);
    show_error(format, values);
    va_end(values);
}

namespace {

[[noreturn]] void end_with(int code, const char* format, va_list values) {
    trace_hook(3, 0);
    show_error(format, values);
    plat_exit(code);
}

}  // namespace

void engine_fatal_code(int code, const char* format, ...) {
    va_list values;
    va_start(values, format);
    end_with(code, format, values);
}

void engine_fatal(const char* format, ...) {
    va_list values;
    va_start(values, format);
    end_with(0, format, values);
}

void* engine_alloc(size_t size, const char* tag) {
    void* block = kq_mem_malloc(size);
    if (!block) {
        engine_error("%s", "Can't allocate more memory");
        return nullptr;
    }
    kq_mem_name(block, tag);
    return block;
}

void engine_free(void* block) {
    if (!block) {
        // Unlike the C library's free, a null block is an error here: it shows the box and asks
        // the window to close.
        engine_error("%s", "Trying to free a NULL pointer");
        return;
    }
    kq_mem_free(block);
}

int read_text_line(KQ_FILE* file, char* buffer, int capacity) {
    int counted = 0;
    int stored = 0;
    bool at_end = false;
    // The end is asked before every read: an archive member reports it as
    // soon as its last byte is read, a disk file only after a read fails.
    for (;;) {
        if (kq_io_feof(file)) {
            at_end = true;
            break;
        }
        const int c = kq_io_fgetc(file);
        if (c < 0) {
            at_end = true;
            break;
        }
        if (c == '\r') {
            if (!kq_io_feof(file)) kq_io_fgetc(file);
            break;
        }
        if (c == '\n') break;
        // Dropped control bytes and bytes beyond the capacity count too: 9999 pass, the 10000th is
        // fatal.
        if (++counted > ENG_MAX_LINE) engine_fatal("%s", "ERROR : Line is too long! ( maximun 9999 )");
        if (c >= 32 && stored < capacity - 1) buffer[stored++] = static_cast<char>(c);
    }
    if (capacity > 0) buffer[stored] = '\0';
    // A last line with no line ending still returns 0 with its text; the next call, which reads
    // nothing, returns 1.
    return (counted == 0 && at_end) ? 1 : 0;
}

void string_to_upper(char* text) {
    for (; *text; ++text) *text = upper(*text);
}

int find_bitmap(char* name) {
    // Upper-casing first makes "null" mean no bitmap as well. Table names are compared as they
    // stand, so they match only if stored in upper case.
    string_to_upper(name);
    if (is_null_name(name)) return ENG_NO_BITMAP;
    for (int32_t i = 0; i < bitmap_count; ++i)
        if (std::strcmp(bitmap_index[i].name, name) == 0) return i;
    return ENG_UNKNOWN_BITMAP;
}

int find_sprite_bitmap(char* name) {
    string_to_upper(name);
    if (is_null_name(name)) return ENG_NO_BITMAP;
    for (int32_t i = 0; i < sprite_bitmap_count; ++i)
        if (std::strcmp(sprite_bitmap_index[i].name, name) == 0) return i;
    return ENG_UNKNOWN_BITMAP;
}

int get_sprite_bitmap_animation(char* name) {
    const int index = find_sprite_bitmap(name);
    if (index < 0) return -1;
    return sprite_bitmap_index[index].animation;
}

int copy_bitmap_block(int rows, int cols, const uint8_t* source, uint8_t* page, int32_t offset, int width,
                      int height) {
    const int lines = height < rows ? height : rows;
    const int count = width < cols ? width : cols;
    int has_zero = 0;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* from = source + static_cast<size_t>(y) * static_cast<size_t>(cols);
        uint8_t* to = page + offset + static_cast<size_t>(y) * ENG_PAGE_WIDTH;
        // A negative count would become a huge size_t, so it is turned into 0.
        std::memcpy(to, from, static_cast<size_t>(count > 0 ? count : 0));
        if (!has_zero && count > 0 && std::memchr(from, 0, static_cast<size_t>(count))) has_zero = 1;
    }
    return has_zero;
}

void quit_program() {
    kq_dsp_request_close();
}

void play_sound_effect(int effect) {
    Play_Effect(effect);
}

void trace_hook(int, int) {}
