// The services the engine stands on and the game uses as its own: the error
// report, tagged allocation, the text-line reader, name lookups and the copy
// of a picture into the texture page.
//
// Error convention: every failure is shown through engine_error, which also
// asks the main window to close. A warning then goes on; a fatal error ends
// the process through the layer's exit hook (code 0; the picture reader uses
// 1 for a missing file and for a picture it has no memory for).
#pragma once

#include <cstddef>
#include <cstdint>

struct KQ_FILE;

// The message buffer holds this many bytes, "Error: " included; longer texts
// are cut.
constexpr int ENG_ERROR_BUFFER_SIZE = 500;
// A text line may count at most this many bytes.
constexpr int ENG_MAX_LINE = 9999;

void engine_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// engine_error, then the end of the process with the code.
[[noreturn]] void engine_fatal_code(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void engine_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// NULL after "Can't allocate more memory"; the caller adds its own message.
void* engine_alloc(size_t size, const char* tag);
void engine_free(void* block);

// Reads one line into buffer (at most capacity - 1 bytes, NUL-terminated;
// control bytes dropped). A line ends at CR, which takes one more byte with
// it, at LF, or at the end of the file. 1 at the end of the file, else 0.
int read_text_line(KQ_FILE* file, char* buffer, int capacity);

void string_to_upper(char* text);
// Upper-case the caller's text in place. -1 for "NULL", -10 when absent,
// else the first matching index.
int find_bitmap(char* name);
int find_sprite_bitmap(char* name);
// -1 unless the sprite bitmap exists; then its owning animation.
int get_sprite_bitmap_animation(char* name);

// Copies min(height, rows) lines of min(width, cols) pixels into the
// 256-wide page at offset. 1 when a copied byte is 0.
int copy_bitmap_block(int rows, int cols, const uint8_t* source, uint8_t* page, int32_t offset, int width,
                      int height);

void quit_program();
void play_sound_effect(int effect);
void trace_hook(int a, int b);

// What engine_error returns the name lookups for NULL and unknown names.
constexpr int ENG_NO_BITMAP = -1;
constexpr int ENG_UNKNOWN_BITMAP = -10;
