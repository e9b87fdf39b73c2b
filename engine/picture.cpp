/*
 * Decodes run-length coded 8-bit pictures into plain pixel blocks, and keeps two sets of global
 * data built from files: the transparency tables and the background. The background goes through
 * three stages: load_background decodes the picture, resize_background builds a scaled copy from
 * it, and draw_background copies a window of that copy to the screen. Loading does not build the
 * scaled copy, so a resize has to follow it before anything is drawn. Blocks come from
 * engine_alloc and go back through engine_free, with flags, counts and null pointers recording
 * what is currently held.
 */
#include "engine/picture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/services.h"
#include "foundation/io.h"
#include "platform/os/exit.h"

namespace {

constexpr size_t kPcxHeaderBytes = 128;
constexpr int kLargestSide = 32767;
// A byte with both top bits set starts a run and holds its length in the low six bits. Other bytes
// are single pixels.
constexpr uint8_t kRunFlag = 0xC0;

constexpr const char* kPixelsTag = "pcx data in load pcx file";
constexpr const char* kBodyTag = "pcx body in load pcx file";
constexpr const char* kLineTag = "buffer in cargar pcx";
constexpr const char* kTableTag = "1 tabla trans in load transparency tables";
constexpr const char* kBackgroundTag = "background data in resize background";

// Blocks of one read, released however the read ends (a fatal error in a
// test unwinds through here; in the program the process simply ends).
struct PictureRead {
    // Null members are skipped by the destructor, so a read may stop at any stage and release just
    // what it had acquired.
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

// Low byte first: 0x3F 0x01 gives 0x013F, 319. The cast makes the field signed, so 0xFFFF reads as
// -1.
int field16(const uint8_t* header, int offset) {
    return int16_t(header[offset] | header[offset + 1] << 8);
}

// The size a seek to the end reports: an archive member's own, so reads
// are held to it (reads past a member's end run on into its neighbour).
long file_size(KQ_FILE* file) {
    // Leaves the file positioned at its end, so callers seek back before reading. A failed seek
    // gives -1, which the callers' minimum size checks refuse.
    long size = -1;
    if (kq_io_fseek(file, 0, SEEK_END) == 0) size = kq_io_ftell(file);
    return size;
}

[[noreturn]] void picture_damaged(const char* name) {
    engine_fatal("The picture file is damaged : %s", name);
}

[[noreturn]] void no_memory_for_picture(const char* name) {
    engine_error("Not enough memory for loading the file : %s", name);
    plat_console_wait_key();
    plat_exit(1);
}

}  // namespace

// Both bytes of a run must lie within the cursor's range. With add 0, the bytes 0xC5 0x07 give
// five pixels of 7. A pixel value of 0xC0 or more has to be coded as a run, since its top bits
// would be taken for the flag.
int pcx_decode_line(uint8_t* target, ENG_PCX_CURSOR* cursor, int count, uint8_t add) {
    int produced = 0;
    while (produced < count) {
        if (cursor->next >= cursor->end) return 0;
        uint8_t code = *cursor->next++;
        int repeat = 1;
        if ((code & kRunFlag) == kRunFlag) {
            // A run of length 0 writes nothing but still consumes its two bytes, so the loop moves
            // on and ends at the latest with the data.
            repeat = code & 0x3F;
            if (cursor->next >= cursor->end) return 0;
            code = *cursor->next++;
        }
        // The cursor is already past the run here, so the part cut off is dropped and not carried
        // into the next line.
        if (repeat > count - produced) repeat = count - produced;
        // The sum wraps at 256: code 10 with add 250 writes 4.
        std::memset(target + produced, uint8_t(code + add), size_t(repeat));
        produced += repeat;
    }
    return 1;
}

void load_pcx_file(const char* name, int count, int first, int target, ENG_PCX_IMAGE* image) {
    // The file's palette only ever went to a directly driven VGA display,
    // which this program never has: the count has nothing left to read.
    (void)count;
    PictureRead read;
    read.file = kq_io_fopen(name, "rb");
    if (!read.file) engine_fatal_code(1, "Cant open the file : %s", name);
    uint8_t header[kPcxHeaderBytes];
    if (kq_io_fread(header, 1, kPcxHeaderBytes, read.file) != kPcxHeaderBytes) picture_damaged(name);
    // The header stores inclusive corners, hence the + 1: a left of 0 and a right of 319 make 320
    // columns.
    const int rows = field16(header, 10) - field16(header, 6) + 1;
    const int cols = field16(header, 8) - field16(header, 4) + 1;
    const int bytes_per_line = int16_t(header[66] | header[67] << 8);
    // A line shorter than the picture's width would make the copy below read past the end of the
    // line buffer.
    if (rows < 1 || rows > kLargestSide || cols < 1 || cols > kLargestSide || bytes_per_line < cols)
        picture_damaged(name);

    const long size = file_size(read.file);
    if (size < long(kPcxHeaderBytes) || kq_io_fseek(read.file, long(kPcxHeaderBytes), SEEK_SET) != 0)
        picture_damaged(name);
    // The size was checked against the header above, so this cannot wrap. For the test below, a
    // 320 x 200 picture of 64000 pixels needs 2032 bytes: 1016 pairs make up to 64008 pixels,
    // while 2031 bytes make at most 63946.
    const size_t body_size = size_t(size) - kPcxHeaderBytes;
    // Two bytes of code make at most 63 pixels, so a body too small for the
    // header's size is refused before it can inflate an allocation.
    if (size_t(rows) * size_t(bytes_per_line) > body_size / 2 * 63 + body_size % 2) picture_damaged(name);

    read.pixels = static_cast<uint8_t*>(engine_alloc(size_t(rows) * size_t(cols), kPixelsTag));
    if (!read.pixels) no_memory_for_picture(name);
    read.body = static_cast<uint8_t*>(engine_alloc(body_size, kBodyTag));
    if (!read.body) no_memory_for_picture(name);
    read.line = static_cast<uint8_t*>(engine_alloc(size_t(bytes_per_line), kLineTag));
    if (!read.line) engine_fatal("%s", "Not enough memory for buffer_aux");
    if (kq_io_fread(read.body, 1, body_size, read.file) != body_size) picture_damaged(name);

    // One cursor runs through all the lines, so each row starts where the codes of the row before
    // it ended.
    ENG_PCX_CURSOR cursor{read.body, read.body + body_size};
    const uint8_t add = uint8_t(target - first);
    for (int y = 0; y < rows; ++y) {
        if (!pcx_decode_line(read.line, &cursor, bytes_per_line, add)) picture_damaged(name);
        // A coded line may be padded beyond the picture's width. The padding is decoded to keep
        // the cursor in step, then left out of the copy.
        std::memcpy(read.pixels + size_t(y) * size_t(cols), read.line, size_t(cols));
    }
    image->rows = rows;
    image->cols = cols;
    image->pixels = read.pixels;
    // Hands the pixels to the caller; without this the destructor would free them. The image is
    // written only after every row has decoded.
    read.pixels = nullptr;
}

// ---- transparency tables ----

uint8_t* transparency_tables[ENG_MAX_TRANSPARENCY_TABLES] = {};
uint8_t transparency_table_count = 0;

void load_transparency_tables(const char* name) {
    // Also clears unshaded_row, which would otherwise point into a freed table, and which stays
    // null if the new file has too few tables.
    free_transparency_tables();
    KQ_FILE* file = kq_io_fopen(name, "rb");
    if (!file) engine_fatal("Cant open transparency table : %s", name);
    const long size = file_size(file);
    uint8_t n = 0;
    const bool header_ok = size >= 1 && kq_io_fseek(file, 0, SEEK_SET) == 0 && kq_io_fread(&n, 1, 1, file) == 1;
    // header_ok guarantees a size of at least 1, so the subtraction cannot wrap. Five tables need
    // 5 * 65536 + 1 = 327681 bytes.
    if (!header_ok || n > ENG_MAX_TRANSPARENCY_TABLES ||
        size_t(size) - 1 < size_t(n) * ENG_TRANSPARENCY_TABLE_BYTES) {
        kq_io_fclose(file);
        engine_fatal("The transparency table file is damaged : %s", name);
    }
    for (int k = 0; k < n; ++k) {
        auto* table = static_cast<uint8_t*>(engine_alloc(ENG_TRANSPARENCY_TABLE_BYTES, kTableTag));
        if (!table) {
            kq_io_fclose(file);
            engine_fatal("%s", "Not enough memory for transparency tables");
        }
        transparency_tables[k] = table;
        // Raised table by table, so free_transparency_tables releases exactly what was stored even
        // if a later allocation fails.
        transparency_table_count = uint8_t(k + 1);
        kq_io_fread(table, 1, ENG_TRANSPARENCY_TABLE_BYTES, file);
    }
    kq_io_fclose(file);
    // Points into the table, 15 * 256 = 3840 bytes in. It is not a block of its own and must not
    // be freed.
    if (n > ENG_SHADE_TABLE) unshaded_row = transparency_tables[ENG_SHADE_TABLE] + ENG_UNSHADED_ROW * 256;
}

void free_transparency_tables() {
    for (int k = 0; k < transparency_table_count; ++k) {
        engine_free(transparency_tables[k]);
        transparency_tables[k] = nullptr;
    }
    transparency_table_count = 0;
    unshaded_row = nullptr;
}

// Callers may pass translucency - 1 or a table number directly and need only test the result for
// null.
const uint8_t* transparency_table(int k) {
    return k >= 0 && k < transparency_table_count ? transparency_tables[k] : nullptr;
}

// ---- background ----

ENG_PCX_IMAGE background = {0, 0, nullptr};
uint8_t background_loaded = 0;
uint8_t* background_scaled = nullptr;
int32_t background_scaled_cols = 0;
int32_t background_scaled_rows = 0;
// The stored rows and columns may describe a size for which no copy was built, so this flag
// decides whether there is one to draw.
uint8_t background_scaled_exists = 0;

void load_background(const char* name) {
    // A different name is ignored too, until free_background clears the flag.
    if (background_loaded) return;
    load_pcx_file(name, ENG_PCX_PALETTE_COUNT, ENG_PCX_PALETTE_FIRST, ENG_PCX_PALETTE_FIRST, &background);
    background_loaded = 1;
}

void free_resized_background() {
    if (!background_scaled_exists) return;
    engine_free(background_scaled);
    background_scaled = nullptr;
    background_scaled_exists = 0;
}

void free_background() {
    free_resized_background();
    if (!background_loaded) return;
    engine_free(background.pixels);
    background.pixels = nullptr;
    background_loaded = 0;
}

void resize_background(int32_t rows, int32_t cols) {
    background_scaled_rows = rows;
    background_scaled_cols = cols;
    if (!background_loaded) return;
    // The old copy goes first, so two scaled copies are not held at once. A size below 1 therefore
    // still removes it.
    free_resized_background();
    if (rows < 1 || cols < 1) return;
    auto* copy = static_cast<uint8_t*>(engine_alloc(size_t(rows) * size_t(cols), kBackgroundTag));
    if (!copy) engine_fatal("%s", "Not enough memory for background");
    // 16.16 steps, as whole-number divisions: every target pixel takes the
    // picture pixel its accumulated position truncates to.
    const int64_t x_step = int64_t(background.cols) * 65536 / cols;
    // Division rounds down, so the last position stays inside the picture. Scaling 320 up to 640
    // gives a step of 32768, and pixel 639 reads 639 * 32768 >> 16 = 319.
    const int64_t y_step = int64_t(background.rows) * 65536 / rows;
    int64_t y_position = 0;
    for (int32_t y = 0; y < rows; ++y, y_position += y_step) {
        const uint8_t* source = background.pixels + size_t(y_position >> 16) * size_t(background.cols);
        uint8_t* target = copy + size_t(y) * size_t(cols);
        int64_t x_position = 0;
        for (int32_t x = 0; x < cols; ++x, x_position += x_step) target[x] = source[x_position >> 16];
    }
    background_scaled = copy;
    background_scaled_exists = 1;
}

namespace {

// trunc(value) held to 0..spare; NaN and a negative spare give 0.
int32_t offset_within(double value, int32_t spare) {
    // Written as a negation so that NaN takes this branch.
    if (!(value > 0.0) || spare <= 0) return 0;
    // Compared as double before converting, because a value too large for int32_t could not be
    // converted.
    return value >= double(spare) ? spare : int32_t(value);
}

}  // namespace

void draw_background(double camera_x, double camera_y) {
    if (!background_scaled_exists || !screen_buffer) return;
    // The column slack is kept one short of the full difference. A copy of 800 x 600 in a view of
    // 640 x 480 has 159 spare columns and 120 spare rows.
    const int32_t spare_cols = background_scaled_cols - max_x - 2;
    const int32_t spare_rows = background_scaled_rows - (max_y + 1);
    const double width = double(world_width) * double(cell_size);
    const double per_unit = width != 0.0 ? 1.0 / width : 0.0;
    const int32_t x_offset = offset_within(camera_x * per_unit * spare_cols, spare_cols);
    // Height is scaled by the world's width as well. With 120 spare rows, height 0 starts at row
    // 60.
    const int32_t y_offset = offset_within(-camera_y * per_unit * spare_rows + spare_rows / 2, spare_rows);
    const int32_t view_cols = max_x + 1;
    // A copy narrower than the view has a negative spare and so an offset of 0; its whole width is
    // then copied.
    const int32_t copy_cols = background_scaled_cols - x_offset < view_cols ? background_scaled_cols - x_offset : view_cols;
    const int32_t copy_rows =
        background_scaled_rows - y_offset < max_y + 1 ? background_scaled_rows - y_offset : max_y + 1;
    // A negative count would turn into a huge size_t in memcpy. Rows need no such test, as their
    // loop just does not run.
    if (copy_cols <= 0) return;
    const uint8_t* source = background_scaled + size_t(y_offset) * size_t(background_scaled_cols) + size_t(x_offset);
    for (int32_t y = 0; y < copy_rows; ++y)
        std::memcpy(screen_buffer + size_t(y) * size_t(view_cols),
                    source + size_t(y) * size_t(background_scaled_cols), size_t(copy_cols));
}
