#include "engine/picture.h"

#include <cstdio>
#include <cstring>

#include "engine/services.h"
#include "foundation/io.h"
#include "platform/os/exit.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kMaxSide = 32767;

// Blocks of one read, released however the read ends (a fatal error in a
// test unwinds through here; in the program the process simply ends).
struct PictureRead {
    KQ_FILE* file = nullptr;
    uint8_t* body = nullptr;
    uint8_t* line = nullptr;
    uint8_t* pixels = nullptr;
    ~PictureRead() {
        if (pixels) engine_free(pixels);
        if (line) engine_free(line);
        if (body) engine_free(body);
        if (file) kq_io_fclose(file);
    }
};

int field16(const uint8_t* header, int offset) {
    return static_cast<int16_t>(header[offset] | (header[offset + 1] << 8));
}

[[noreturn]] void damaged(const char* name) {
    engine_fatal("The picture file is damaged : %s", name);
}

[[noreturn]] void no_memory_for(const char* name) {
    engine_error("Not enough memory for loading the file : %s", name);
    plat_console_wait_key();
    plat_exit(1);
}

}  // namespace

int pcx_decode_line(uint8_t* target, ENG_PCX_CURSOR* cursor, int count, uint8_t add) {
    int produced = 0;
    while (produced < count) {
        if (cursor->next >= cursor->end) return 0;
        uint8_t code = *cursor->next++;
        int repeat = 1;
        if ((code & 0xC0) == 0xC0) {
            repeat = code & 0x3F;
            if (cursor->next >= cursor->end) return 0;
            code = *cursor->next++;
        }
        const uint8_t value = static_cast<uint8_t>(code + add);
        const int room = count - produced;
        if (repeat > room) repeat = room;
        std::memset(target + produced, value, static_cast<size_t>(repeat));
        produced += repeat;
    }
    return 1;
}

void load_pcx_file(const char* name, int count, int first, int target, ENG_PCX_IMAGE* image) {
    // The palette is only ever sent to a directly driven VGA display, which
    // this program never has: `count` has nothing left to do.
    (void)count;
    PictureRead read;
    read.file = kq_io_fopen(name, "rb");
    if (!read.file) engine_fatal_code(1, "Cant open the file : %s", name);
    uint8_t header[kHeaderSize];
    if (kq_io_fread(header, 1, kHeaderSize, read.file) != size_t(kHeaderSize)) damaged(name);
    const int rows = field16(header, 10) - field16(header, 6) + 1;
    const int cols = field16(header, 8) - field16(header, 4) + 1;
    const int bytes_per_line = header[66] | (header[67] << 8);
    if (rows < 1 || rows > kMaxSide || cols < 1 || cols > kMaxSide || bytes_per_line < cols) damaged(name);

    // The body is decoded from memory, bounded by what the file holds.
    kq_io_fseek(read.file, 0, SEEK_END);
    const long size = kq_io_ftell(read.file);
    if (size < kHeaderSize) damaged(name);
    const size_t body_size = static_cast<size_t>(size - kHeaderSize);
    kq_io_fseek(read.file, kHeaderSize, SEEK_SET);

    read.pixels = static_cast<uint8_t*>(engine_alloc(size_t(rows) * size_t(cols), "pcx data in load pcx file"));
    if (!read.pixels) no_memory_for(name);
    read.body = static_cast<uint8_t*>(engine_alloc(body_size ? body_size : 1, "pcx body in load pcx file"));
    if (!read.body) no_memory_for(name);
    read.line = static_cast<uint8_t*>(engine_alloc(size_t(bytes_per_line), "buffer in cargar pcx"));
    if (!read.line) engine_fatal("%s", "Not enough memory for buffer_aux");
    if (kq_io_fread(read.body, 1, body_size, read.file) != body_size) damaged(name);

    ENG_PCX_CURSOR cursor{read.body, read.body + body_size};
    const uint8_t add = static_cast<uint8_t>(target - first);
    for (int y = 0; y < rows; ++y) {
        if (!pcx_decode_line(read.line, &cursor, bytes_per_line, add)) damaged(name);
        std::memcpy(read.pixels + size_t(y) * size_t(cols), read.line, size_t(cols));
    }
    image->rows = rows;
    image->cols = cols;
    image->pixels = read.pixels;
    read.pixels = nullptr;
}
