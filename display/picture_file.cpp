// Picture files. Both readers take the whole file into memory once, with its
// size from a seek to the end (an archive member reports its own size), and
// decode from there through bounded cursors: whatever a damaged header
// claims, nothing is read past the file or written past a buffer.
#include "display/picture_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/dsp.h"
#include "display/palette.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/io.h"
#include "foundation/mem.h"
#include "platform/os/os.h"

namespace {

// Reads PCX and TGA pictures into bitmap records and writes bitmap rectangles back out in those
// formats. kq_bit_load picks a reader by name; the reader loads the file whole, checks the header
// against the bytes present, and then decodes under a Loading guard that undoes a failed attempt.
// kq_bit_save goes by the bitmap's depth instead, clips the rectangle, and passes one Output to
// the PCX or TGA writer. Snapshots look for a free numbered name and go through the same save
// path.
constexpr const char* kTgaFormatText = "TGA format not supported yet. (File %s)";
constexpr const char* kPcxFormatText = "PCX format not supported yet. (File %s)";
constexpr const char* kTgaDamagedText = "TGA file is damaged. (File %s)";
constexpr const char* kPcxDamagedText = "PCX file is damaged. (File %s)";
constexpr const char* kTooManySnapshotsText =
    "Sorry, there are already 10000 snapshots in this directory. Please delete a few of them if you want to "
    "take new ones.";

constexpr size_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kPcxVersion = 5;
constexpr uint8_t kPcxEncoding = 1;
constexpr uint8_t kPcxPaletteMark = 12;
constexpr uint8_t kPcxRunFlag = 0xC0;
// The two flag bits leave six for the count, hence 63 as the longest run.
constexpr int kPcxRunMax = 63;
constexpr size_t kPcxColours16Offset = 16;
constexpr size_t kPcxColours16Bytes = 48;

constexpr size_t kTgaHeaderBytes = 18;
constexpr uint8_t kTgaMapped = 1;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaTrueColourRle = 10;
constexpr uint8_t kTgaTopDown = 0x20;
constexpr uint8_t kTgaRunPacket = 0x80;

constexpr int kLargestSide = 32767;  // the bitmap record's 16-bit sizes

// Low byte first: 0x40, 0x01 reads as 320. Going byte by byte also works at odd addresses.
uint16_t u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void put16(uint8_t* p, int value) {
    p[0] = uint8_t(value & 0xFF);
    p[1] = uint8_t((value >> 8) & 0xFF);
}

void show(const char* format, const char* name) {
    const int n = std::snprintf(nullptr, 0, format, name);
    // A failed measurement gives an empty string, and the second call then has room for the
    // terminator alone.
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, name);
    kq_dsp_message_box(text.c_str(), nullptr, 0);
}

void name_block(void* block, const char* name) {
    if (block && kq_dsp_names_blocks()) kq_mem_name(block, name);
}

// A file read whole; released with the reader's other blocks.
struct FileBytes {
    uint8_t* data = nullptr;
    size_t size = 0;
    ~FileBytes() {
        if (data) kq_mem_free(data);
    }
};

enum class Read { ok, no_file, no_memory };

// Reports failure by its result without showing a message; both readers turn anything but ok into
// a silent 0. After ok, the FileBytes object owns the block.
Read read_whole(const char* name, FileBytes* out) {
    KQ_FILE* file = kq_io_fopen(name, "rb");
    if (!file) return Read::no_file;
    Read result = Read::ok;
    long size = -1;
    if (kq_io_fseek(file, 0, SEEK_END) == 0) size = kq_io_ftell(file);
    if (size < 0 || kq_io_fseek(file, 0, SEEK_SET) != 0) {
        result = Read::no_file;
    } else {
        // This length sizes the block and is then replaced by the number of bytes really read, so
        // the readers' bounds follow the data present.
        out->size = size_t(size);
        // An empty file still asks for one byte, so a null result means a shortage of memory and
        // not a zero size.
        out->data = static_cast<uint8_t*>(kq_mem_malloc(out->size ? out->size : 1));
        if (!out->data)
            result = Read::no_memory;
        else
            out->size = kq_io_fread(out->data, 1, out->size, file);
    }
    kq_io_fclose(file);
    return result;
}

// Everything a reader has taken so far; a failed load gives it all back and
// leaves the record cleared.
struct Loading {
    // The record must be cleared before the guard exists, or the destructor would free pointers
    // left from earlier use. Both readers reset it as their first step.
    KQ_BITMAP* bitmap;
    bool done = false;
    ~Loading() {
        if (done) return;
        if (bitmap->pixels) kq_mem_free(bitmap->pixels);
        if (bitmap->palette) kq_pal_free(bitmap->palette);
        *bitmap = KQ_BITMAP{};
    }
};

// The casts narrow to 16 bits, so callers must already have refused sides above kLargestSide.
int set_size(KQ_BITMAP* bitmap, int width, int height, int bpp) {
    bitmap->w = bitmap->buffer_w = int16_t(width);
    bitmap->h = bitmap->buffer_h = int16_t(height);
    bitmap->bpp = int16_t(bpp);
    return 1;
}

int alloc_pixels(KQ_BITMAP* bitmap, size_t bytes, const char* name) {
    bitmap->pixels = static_cast<uint8_t*>(kq_mem_malloc(bytes ? bytes : 1));
    name_block(bitmap->pixels, name);
    return bitmap->pixels != nullptr;
}

int alloc_palette(KQ_BITMAP* bitmap, const char* name) {
    bitmap->palette = kq_pal_alloc(nullptr);
    name_block(bitmap->palette, name);
    return bitmap->palette != nullptr;
}

// ---- PCX ----

// The run-length decoder of PCX lines. A run that reaches past what the
// caller asks for keeps its surplus, which the caller either drops or lets
// begin the next piece.
struct PcxDecoder {
    // Bytes from next up to end are still unread; pending counts copies of value that have been
    // decoded but not yet delivered.
    const uint8_t* next;
    const uint8_t* end;
    uint8_t value = 0;
    int pending = 0;

    // Fills count bytes; false when the data ends first.
    bool fill(uint8_t* target, size_t count) {
        size_t done = 0;
        while (done < count) {
            if (pending == 0) {
                if (next >= end) return false;
                uint8_t code = *next++;
                pending = 1;
                if ((code & kPcxRunFlag) == kPcxRunFlag) {
                    // 0xC5 0x07 yields five bytes of 7. A count of 0 (0xC0 and a value) uses up
                    // two bytes and delivers nothing, and the loop goes on to the next code.
                    pending = code & 0x3F;
                    if (next >= end) return false;
                    code = *next++;
                }
                value = code;
            }
            // Takes the smaller of the run left and the room left, so a long run cannot write past
            // target; the rest stays in pending.
            const size_t take = size_t(pending) < count - done ? size_t(pending) : count - done;
            std::memset(target + done, value, take);
            done += take;
            pending -= int(take);
        }
        return true;
    }
};

// The layouts this reader decodes, by planes and bits per plane.
enum class PcxLayout { none, indexed8, colours16, rgb24 };

PcxLayout pcx_layout(int planes, int bits) {
    if (planes == 1 && bits == 8) return PcxLayout::indexed8;
    if (planes == 4 && bits == 1) return PcxLayout::colours16;
    if (planes == 3 && bits == 8) return PcxLayout::rgb24;
    return PcxLayout::none;
}

// Turns four one-bit planes, stored bpl bytes apart, into two pixels per byte. Plane p supplies
// bit p of the colour, so a first pixel set in planes 0 and 2 has colour 5 and makes the high half
// of the byte 0x50.
void pcx_pack_16(const uint8_t* line, size_t bpl, int width, uint8_t* row) {
    // Pixels are ORed in below, so old contents must go first. A width of 5 takes 3 bytes, and the
    // unused low half of the last one stays 0.
    std::memset(row, 0, size_t(width + 1) / 2);
    for (int x = 0; x < width; ++x) {
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        int colour = 0;
        for (int p = 0; p < 4; ++p)
            if (line[size_t(p) * bpl + size_t(x >> 3)] & mask) colour |= 1 << p;
        row[x >> 1] |= uint8_t((x & 1) ? colour : colour << 4);
    }
}

}  // namespace

// Clears the record without freeing what it held, so the caller must release old pixels and
// palette first. Returns 1 with the bitmap owning its blocks, or 0 with the record cleared.
int kq_bit_load_pcx(KQ_BITMAP* bitmap, const char* name, uint8_t flags) {
    *bitmap = KQ_BITMAP{};
    FileBytes file;
    if (read_whole(name, &file) != Read::ok) return 0;
    if (file.size < kPcxHeaderBytes) {
        show(kPcxDamagedText, name);
        return 0;
    }
    const uint8_t* header = file.data;
    const int bits = header[3], planes = header[65];
    // The header stores the last column and row, so 319 and 199 give a picture of 320 by 200.
    const int width = int(u16(header + 8)) + 1, height = int(u16(header + 10)) + 1;
    // Read as signed, so a stored value above 32767 turns negative and fails the bpl test below.
    const int bpl = int16_t(u16(header + 66));
    const PcxLayout layout = pcx_layout(planes, bits);
    // The fewest bytes a plane needs for one row: 10 pixels take 2 bytes at one bit each and 10
    // bytes at eight. Refusing less keeps the row copies inside line.
    const int least_bpl = layout == PcxLayout::colours16 ? (width + 7) / 8 : width;
    if (header[0] != kPcxManufacturer || header[1] != kPcxVersion || layout == PcxLayout::none ||
        width > kLargestSide || height > kLargestSide || bpl < least_bpl) {
        show(kPcxFormatText, name);
        return 0;
    }
    const size_t palette_bytes = layout == PcxLayout::indexed8 ? KQ_PAL_FILE_BYTES : 0;
    const size_t line_bytes = size_t(planes) * size_t(bpl);
    // Two bytes of code make at most 63 bytes of lines: a body too short for
    // every row is refused before any allocation a header could inflate.
    const size_t body = file.size >= kPcxHeaderBytes + palette_bytes ? file.size - kPcxHeaderBytes - palette_bytes : 0;
    // With a body of 4 bytes the limit is 4 / 2 * 63 + 4 = 130; a header asking for more line
    // bytes than that cannot be satisfied. The size test comes first because body is set to 0 when
    // the palette does not fit.
    if (file.size < kPcxHeaderBytes + palette_bytes || line_bytes * size_t(height) > body / 2 * kPcxRunMax + body) {
        show(kPcxDamagedText, name);
        return 0;
    }

    Loading loading{bitmap};
    const int bpp = layout == PcxLayout::indexed8 ? 8 : layout == PcxLayout::rgb24 ? 24 : 4;
    set_size(bitmap, width, height, bpp);
    const size_t row_bytes = layout == PcxLayout::indexed8 ? size_t(width)
                             : layout == PcxLayout::rgb24  ? size_t(width) * 3
                                                           : size_t(width + 1) / 2;
    if (!alloc_pixels(bitmap, row_bytes * size_t(height), name)) return 0;
    if ((flags & KQ_BIT_LOAD_PALETTE) && layout != PcxLayout::rgb24 && !alloc_palette(bitmap, name)) return 0;
    // Loading does not own this buffer. A return added between here and its kq_mem_free would have
    // to release it too.
    auto* line = static_cast<uint8_t*>(kq_mem_malloc(line_bytes));
    if (!line) return 0;

    // For 8-bit files the end lies before the last 768 bytes, so palette colours cannot be decoded
    // as pixels.
    PcxDecoder decoder{file.data + kPcxHeaderBytes, file.data + kPcxHeaderBytes + body};
    bool complete = true;
    for (int y = 0; y < height && complete; ++y) {
        uint8_t* row = bitmap->pixels + size_t(y) * row_bytes;
        // A short fill still passes through the copy below, but the loop then ends and the bitmap
        // is discarded with whatever that row received.
        complete = decoder.fill(line, line_bytes);
        if (layout == PcxLayout::indexed8) {
            std::memcpy(row, line, size_t(width));
        } else if (layout == PcxLayout::rgb24) {
            // A line holds all its reds, then greens, then blues, bpl bytes each. With bpl 4, the
            // green of pixel 1 is at 1 * 4 + 1 = 5 and goes to row[4].
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = line[size_t(c) * size_t(bpl) + size_t(x)];
        } else {
            pcx_pack_16(line, size_t(bpl), width, row);
        }
        // 16-colour files carry a run's surplus on into the next row; the
        // others start each row with a fresh code.
        if (layout != PcxLayout::colours16) decoder.pending = 0;
    }
    kq_mem_free(line);
    if (!complete) {
        show(kPcxDamagedText, name);
        return 0;
    }
    // 8-bit colours are the last 768 bytes of the file. The 16-colour kind has 48 bytes in the
    // header, which fill entries 0 to 15; the others stay black from kq_pal_alloc.
    if (bitmap->palette) {
        if (layout == PcxLayout::indexed8)
            std::memcpy(bitmap->palette->rgb, file.data + file.size - KQ_PAL_FILE_BYTES, KQ_PAL_FILE_BYTES);
        else
            std::memcpy(bitmap->palette->rgb, header + kPcxColours16Offset, kPcxColours16Bytes);
    }
    // From here the bitmap owns the pixels and palette, and the guard leaves them alone.
    loading.done = true;
    return 1;
}

// ---- TGA ----

int kq_bit_load_tga(KQ_BITMAP* bitmap, const char* name, uint8_t flags) {
    *bitmap = KQ_BITMAP{};
    FileBytes file;
    if (read_whole(name, &file) != Read::ok) return 0;
    if (file.size < kTgaHeaderBytes) {
        show(kTgaDamagedText, name);
        return 0;
    }
    const uint8_t* header = file.data;
    const uint8_t type = header[2];
    const int map_length = u16(header + 5), map_entry_bits = header[7];
    const int width = u16(header + 12), height = u16(header + 14);
    int depth = header[16];
    // 15-bit pixels occupy two bytes just like 16-bit ones, so both share one path; set_size later
    // records either as 15.
    if (depth == 15) depth = 16;
    const bool top_down = header[17] & kTgaTopDown;
    const bool known_type = type == kTgaMapped || type == kTgaTrueColour || type == kTgaTrueColourRle;
    const bool known_depth = type == kTgaMapped ? depth == 8 : (depth == 16 || depth == 24 || depth == 32);
    if (!known_type || !known_depth || width < 1 || width > kLargestSide || height < 1 || height > kLargestSide) {
        show(kTgaFormatText, name);
        return 0;
    }
    const size_t pixel_bytes = size_t(depth) / 8;
    const size_t total = size_t(width) * size_t(height);
    // Rounds up to whole bytes: 15 bits take 2, 24 bits take 3.
    const size_t map_entry_bytes = size_t(map_entry_bits + 7) / 8;
    const size_t map_bytes = size_t(map_length) * map_entry_bytes;
    const uint8_t* at = file.data + kTgaHeaderBytes;
    const uint8_t* end = file.data + file.size;
    const size_t before_pixels = size_t(header[0]) + map_bytes;
    // A run packet of one pixel covers at most 128: shorter data is refused
    // before the pixel block is allocated.
    const size_t left = size_t(end - at);
    // For 300 run-length pixels of 24 bits this is 3 packets of 4 bytes, 12 in all; uncompressed
    // they need 900.
    const size_t least = type == kTgaTrueColourRle ? (total + 127) / 128 * (1 + pixel_bytes) : total * pixel_bytes;
    // The first test must stay first: it keeps the unsigned subtraction in the second from
    // wrapping round.
    if (left < before_pixels || left - before_pixels < least) {
        show(kTgaDamagedText, name);
        return 0;
    }

    Loading loading{bitmap};
    set_size(bitmap, width, height, depth == 16 ? 15 : depth);
    if (!alloc_pixels(bitmap, total * pixel_bytes, name)) return 0;
    // Byte 0 of the header gives the length of a field between the header and the colour map,
    // which is skipped.
    at += header[0];
    if ((flags & KQ_BIT_LOAD_PALETTE) && type == kTgaMapped) {
        if (!alloc_palette(bitmap, name)) return 0;
        // Entries beyond the palette's 256, and entries of a size that has no
        // R, G, B bytes, are passed over.
        if (map_entry_bits == 24 || map_entry_bits == 32)
            for (int i = 0; i < map_length && i < KQ_PAL_ENTRIES; ++i) {
                const uint8_t* entry = at + size_t(i) * map_entry_bytes;
                uint8_t* rgb = bitmap->palette->rgb[i];
                rgb[0] = entry[2];
                rgb[1] = entry[1];
                rgb[2] = entry[0];
            }
    }
    // The map is stepped over whether or not its colours were wanted, because its bytes precede
    // the pixels either way.
    at += map_bytes;

    const size_t row_bytes = size_t(width) * pixel_bytes;
    // Maps a row in file order to its place in memory. Without the top-down bit the file begins
    // with the bottom row, so at height 200 file row 0 lands in row 199.
    auto row_of = [&](size_t r) {
        return bitmap->pixels + (top_down ? r : size_t(height) - 1 - r) * row_bytes;
    };
    if (type != kTgaTrueColourRle) {
        for (size_t r = 0; r < size_t(height); ++r) std::memcpy(row_of(r), at + r * row_bytes, row_bytes);
    } else {
        size_t done = 0;
        while (done < total) {
            // The size check before allocation assumed the best packing, so a file can still run
            // out here; each packet is checked before it is used.
            if (at >= end) {
                show(kTgaDamagedText, name);
                return 0;
            }
            const uint8_t packet = *at++;
            const bool run = packet & kTgaRunPacket;
            // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, while
            // 0x03 is followed by 4 separate pixels.
            size_t count = size_t(packet & 0x7F) + 1;
            // A packet that claims more than the picture has left is cut short, which keeps the
            // writes inside the pixel block.
            if (count > total - done) count = total - done;
            const size_t needed = run ? pixel_bytes : count * pixel_bytes;
            if (size_t(end - at) < needed) {
                show(kTgaDamagedText, name);
                return 0;
            }
            for (size_t k = 0; k < count; ++k, ++done) {
                // The row is worked out afresh for each pixel because a packet may run across the
                // end of a row, and rows may go upward in memory.
                uint8_t* target = row_of(done / size_t(width)) + (done % size_t(width)) * pixel_bytes;
                std::memcpy(target, run ? at : at + k * pixel_bytes, pixel_bytes);
            }
            at += needed;
        }
    }
    // 24- and 32-bit pixels arrive blue first and are kept red first. The swap relies on the depth
    // and buffer size stored by set_size.
    if (depth == 24 || depth == 32) kq_bit_swap_rb(bitmap);
    loading.done = true;
    return 1;
}

// Exchanges bytes 0 and 2 of each pixel over the entire buffer, taking rows as packed without
// padding. A second call restores the first order; a fourth byte is not touched.
void kq_bit_swap_rb(KQ_BITMAP* bitmap) {
    if (!bitmap || !bitmap->pixels || (bitmap->bpp != 24 && bitmap->bpp != 32)) return;
    const size_t step = size_t(bitmap->bpp) / 8;
    const size_t count = size_t(bitmap->buffer_w) * size_t(bitmap->buffer_h);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = bitmap->pixels + i * step;
        const uint8_t red = p[2];
        p[2] = p[0];
        p[0] = red;
    }
}

// ---- dispatch ----

namespace {

int load_png(KQ_BITMAP* bitmap, const char*, uint8_t) {
    // The PNG reader comes with its own module; until then such a name
    // loads nothing.
    *bitmap = KQ_BITMAP{};
    return 0;
}

}  // namespace

// Compares in upper case but hands the reader the name as given. A null argument or unknown
// extension returns 0 and leaves the record as it was, whereas a chosen reader clears it at once.
int kq_bit_load(KQ_BITMAP* bitmap, const char* name, uint8_t flags) {
    if (!bitmap || !name) return 0;
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    using Reader = int (*)(KQ_BITMAP*, const char*, uint8_t);
    static constexpr struct {
        const char* extension;
        Reader reader;
    } kReaders[] = {{".PCX", kq_bit_load_pcx}, {".PCC", kq_bit_load_pcx}, {".PNG", load_png}, {".TGA", kq_bit_load_tga}};
    // The extension may stand anywhere in the name, and table order decides between several:
    // "a.tga.pcx" goes to the PCX reader.
    for (const auto& entry : kReaders)
        if (upper.find(entry.extension) != std::string::npos) return entry.reader(bitmap, name, flags);
    return 0;
}

int kq_bit_load_tagged(const char* source_file, int source_line, KQ_BITMAP* bitmap, const char* name,
                       uint8_t flags) {
    const int loaded = kq_bit_load(bitmap, name, flags);
    if (loaded) kq_mem_name_location(bitmap->pixels, name, source_file, source_line);
    return loaded;
}

// ---- writer ----

namespace {

// A file being written; unless kept, it is closed and removed, so a failed
// save leaves nothing behind.
struct Output {
    const char* name;
    FILE* file = nullptr;
    bool ok = true;
    ~Output() {
        if (!file) return;
        plat_fclose(file);
        if (!ok) plat_remove(name);
    }
    void write(const void* data, size_t bytes) {
        // The first short write clears ok and later writes do nothing, so the encoders need not
        // check each call.
        if (ok && bytes && plat_fwrite(data, 1, bytes, file) != bytes) ok = false;
    }
    void put(uint8_t byte) { write(&byte, 1); }
    int finish() {
        if (ok && plat_fclose(file) != 0) ok = false;
        file = nullptr;
        if (!ok) plat_remove(name);
        return ok ? 1 : 0;
    }
};

// One sequence as PCX runs: 2..63 equal bytes as 0xC0 + count and the
// value, a lone byte of 0xC0 or more as 0xC1 and the byte.
void pcx_encode(Output& out, const uint8_t* bytes, size_t count) {
    uint8_t code[2 * 64];
    size_t used = 0;
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < size_t(kPcxRunMax) && bytes[i + run] == bytes[i]) ++run;
        // A lone byte of 0xC0 or more would read back as a run code, so it gets a count of 1. The
        // bytes 7 7 7 0xC1 9 become C3 07 C1 C1 09.
        if (run > 1 || bytes[i] >= kPcxRunFlag) code[used++] = uint8_t(kPcxRunFlag + run);
        code[used++] = bytes[i];
        i += run;
        // One turn adds at most two bytes, so flushing once fewer than two places remain keeps the
        // next turn inside code.
        if (used + 2 > sizeof code) {
            out.write(code, used);
            used = 0;
        }
    }
    out.write(code, used);
}

// A bitmap without its own palette is saved with the colours now current on the display.
const KQ_PALETTE* palette_of(const KQ_BITMAP* bitmap) {
    return bitmap->palette ? bitmap->palette : &kq_dsp_palette;
}

void pcx_header(Output& out, int width, int height, int bits, int planes, int bpl, const KQ_PALETTE* colours16) {
    uint8_t header[kPcxHeaderBytes] = {};
    header[0] = kPcxManufacturer;
    header[1] = kPcxVersion;
    header[2] = kPcxEncoding;
    header[3] = uint8_t(bits);
    // Stored as last column and row, the counterpart of the + 1 in the reader.
    put16(header + 8, width - 1);
    put16(header + 10, height - 1);
    put16(header + 12, width);
    put16(header + 14, height);
    if (colours16) std::memcpy(header + kPcxColours16Offset, colours16->rgb, kPcxColours16Bytes);
    header[65] = uint8_t(planes);
    put16(header + 66, bpl);
    put16(header + 68, 1);
    out.write(header, sizeof header);
}

int save_pcx_256(Output& out, const KQ_BITMAP* bitmap, const KQ_RECT& r) {
    pcx_header(out, r.w, r.h, 8, 1, r.w, nullptr);
    // Every row is encoded by itself, so no run crosses a row end, where the 8-bit reader would
    // drop the surplus.
    for (int y = 0; y < r.h; ++y)
        pcx_encode(out, bitmap->pixels + size_t(r.y + y) * size_t(bitmap->buffer_w) + size_t(r.x), size_t(r.w));
    // The colours must be the last thing written, since the reader finds them by counting 768
    // bytes back from the end.
    out.put(kPcxPaletteMark);
    out.write(palette_of(bitmap)->rgb, KQ_PAL_FILE_BYTES);
    return out.finish();
}

int save_pcx_16(Output& out, const KQ_BITMAP* bitmap, const KQ_RECT& r) {
    const size_t bpl = size_t(r.w + 7) / 8;
    auto* planes = static_cast<uint8_t*>(kq_mem_malloc(4 * bpl));
    if (!planes) {
        // Marks the save as failed, so that Output's destructor closes and removes the file just
        // created.
        out.ok = false;
        return 0;
    }
    pcx_header(out, r.w, r.h, 1, 4, int(bpl), palette_of(bitmap));
    // Two pixels share a byte and odd widths round up: a buffer 5 pixels wide has rows of 3 bytes.
    const size_t source_row = size_t(bitmap->buffer_w + 1) / 2;
    for (int y = 0; y < r.h; ++y) {
        std::memset(planes, 0, 4 * bpl);
        const uint8_t* row = bitmap->pixels + size_t(r.y + y) * source_row;
        for (int k = 0; k < r.w; ++k) {
            // x is the place in the source and k the place in the output. They are kept apart
            // because a rectangle may start at an odd column, where its first pixel is a low half.
            const int x = r.x + k;
            const int colour = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
            for (int p = 0; p < 4; ++p)
                if (colour & (1 << p)) planes[size_t(p) * bpl + size_t(k >> 3)] |= uint8_t(0x80 >> (k & 7));
        }
        pcx_encode(out, planes, 4 * bpl);
    }
    kq_mem_free(planes);
    out.put(kPcxPaletteMark);
    return out.finish();
}

// A 16-bit pixel of the display's layout as a 5-5-5 word.
uint16_t to_555(uint16_t pixel, const KQ_DSP_PIXEL_FORMAT& f) {
    // Brings a component's top five bits to bits 3 to 7, shifting left when the shift is negative.
    // With a green shift of 3, pixel 0x07E0 gives 0xFC, masked to 0xF8, and lands in the result as
    // 0x03E0.
    auto top = [pixel](int shift) {
        const uint32_t moved = shift >= 0 ? uint32_t(pixel) >> shift : uint32_t(pixel) << -shift;
        return moved & 0xF8;
    };
    return uint16_t(top(f.red_shift) << 7 | top(f.green_shift) << 2 | top(f.blue_shift) >> 3);
}

bool layout_is_555(const KQ_DSP_PIXEL_FORMAT& f) {
    return f.red_bits == 5 && f.green_bits == 5 && f.blue_bits == 5 && f.red_shift == 7 && f.green_shift == 2 &&
           f.blue_shift == -3;
}

int save_tga(Output& out, const KQ_BITMAP* bitmap, const KQ_RECT& r) {
    const size_t pixel_bytes = size_t(bitmap->bpp) / 8;
    const size_t row_bytes = size_t(r.w) * pixel_bytes;
    auto* line = static_cast<uint8_t*>(kq_mem_malloc(row_bytes));
    if (!line) {
        out.ok = false;
        return 0;
    }
    uint8_t header[kTgaHeaderBytes] = {};
    header[2] = kTgaTrueColour;
    put16(header + 12, r.w);
    put16(header + 14, r.h);
    header[16] = uint8_t(bitmap->bpp);
    out.write(header, sizeof header);
    // 16-bit pixels are rebuilt just when the display's layout is known and is not already 5-5-5;
    // otherwise the words are written unchanged.
    const bool rebuild = bitmap->bpp == 16 && kq_dsp_pixel_format_known() && !layout_is_555(kq_dsp_pixel_format);
    // Header byte 17 stays 0, which means bottom row first, so the rows go out from last to first.
    for (int y = r.h - 1; y >= 0; --y) {
        const uint8_t* row = bitmap->pixels + (size_t(r.y + y) * size_t(bitmap->buffer_w) + size_t(r.x)) * pixel_bytes;
        // Works on a copy, so that reordering the colour bytes leaves the caller's bitmap as it
        // was.
        std::memcpy(line, row, row_bytes);
        if (bitmap->bpp != 16) {
            for (size_t i = 0; i < row_bytes; i += pixel_bytes) {
                const uint8_t red = line[i];
                line[i] = line[i + 2];
                line[i + 2] = red;
            }
        } else if (rebuild) {
            for (size_t i = 0; i < row_bytes; i += 2) put16(line + i, to_555(u16(line + i), kq_dsp_pixel_format));
        }
        out.write(line, row_bytes);
    }
    kq_mem_free(line);
    return out.finish();
}

// The part of the buffer the rectangle covers; false when it covers none.
bool clip(const KQ_BITMAP* bitmap, const KQ_RECT* rect, KQ_RECT* r) {
    if (!rect) {
        *r = {0, 0, bitmap->buffer_w, bitmap->buffer_h};
        return r->w > 0 && r->h > 0;
    }
    int x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (w <= 0 || h <= 0 || x >= bitmap->buffer_w || y >= bitmap->buffer_h || x + w <= 0 || y + h <= 0)
        return false;
    // The size must shrink before the origin moves to 0: x = -10 with w = 50 leaves w = 40. On the
    // far side, x = 80 and w = 50 in a buffer 100 wide leaves 20.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > bitmap->buffer_w) w = bitmap->buffer_w - x;
    if (y + h > bitmap->buffer_h) h = bitmap->buffer_h - y;
    *r = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    return true;
}

}  // namespace

int kq_bit_save(KQ_BITMAP* bitmap, const char* name, const KQ_RECT* rect, uint8_t) {
    if (!bitmap || !bitmap->pixels || !name) return 0;
    const int bpp = bitmap->bpp;
    if (bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    KQ_RECT r;
    // Clipping comes before the file is opened, so a rectangle outside the buffer does not empty
    // an existing file of that name.
    if (!clip(bitmap, rect, &r)) return 0;
    Output out{name};
    out.file = plat_fopen(name, "wb");
    if (!out.file) return 0;
    // Depth alone sets the format, whatever the name says: a 24-bit bitmap saved under a .pcx name
    // is written as TGA.
    if (bpp == 8) return save_pcx_256(out, bitmap, r);
    if (bpp == 4) return save_pcx_16(out, bitmap, r);
    return save_tga(out, bitmap, r);
}

// ---- snapshots ----

int kq_dsp_snapshot_of(KQ_BITMAP* picture) {
    if (!picture) return 0;
    // Must agree with kq_bit_save, which writes 4 and 8 bits as PCX and deeper bitmaps as TGA. The
    // two kinds are numbered separately because the extension is part of the name tested.
    const char* extension = picture->bpp > 8 ? "tga" : "pcx";
    char name[32];
    for (int n = 0; n < KQ_DSP_SNAPSHOT_LIMIT; ++n) {
        std::snprintf(name, sizeof name, "Snap%04d.%s", n, extension);
        FILE* existing = plat_fopen(name, "rb");
        // The lowest number whose file cannot be opened for reading is taken, so gaps are filled
        // first. If that save fails, its 0 is returned and no further number is tried.
        if (!existing) return kq_bit_save(picture, name, nullptr, 0);
        plat_fclose(existing);
    }
    kq_dsp_message_box(kTooManySnapshotsText, nullptr, 0);
    return 0;
}
