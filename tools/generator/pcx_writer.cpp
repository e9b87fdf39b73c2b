/*
 * Builds an 8-bit PCX file in memory: header, run-length coded lines, then the palette. pcx8_file
 * checks the size, fills the header and feeds each padded row to pcx_encode_line.
 */
#include "tools/generator/pcx_writer.h"

#include <stdexcept>
#include <vector>

#include "tools/generator/little_endian.h"

namespace gen {

namespace {

constexpr int RUN_MAX = 63;
constexpr uint8_t RUN_FLAG = 0xC0;

}  // namespace

std::string pcx_header_bytes(const PcxHeader& h) {
    // Created at full size because put_u16 overwrites bytes in place; positions not set below stay
    // zero.
    std::string out(PCX_HEADER_BYTES, '\0');
    out[0] = char(h.manufacturer);
    out[1] = char(h.version);
    out[2] = char(h.encoding);
    out[3] = char(h.bits_per_plane);
    put_u16(out, 4, uint16_t(h.xmin));
    put_u16(out, 6, uint16_t(h.ymin));
    put_u16(out, 8, uint16_t(h.xmax));
    put_u16(out, 10, uint16_t(h.ymax));
    for (int i = 0; i < 48; ++i) out[16 + i] = char(h.colours16[i]);
    out[65] = char(h.planes);
    put_u16(out, 66, uint16_t(h.bytes_per_line));
    put_u16(out, 68, h.palette_info);
    return out;
}

std::string pcx_encode_line(const uint8_t* bytes, size_t count) {
    std::string out;
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < RUN_MAX && bytes[i + run] == bytes[i]) ++run;
        // Seventy bytes of 5 become FF 05 C7 05. A lone byte from 0xC0 up needs a count too, or it
        // would be read as one: C8 is written C1 C8.
        if (run > 1 || bytes[i] >= RUN_FLAG) out += char(RUN_FLAG | run);
        out += char(bytes[i]);
        i += run;
    }
    return out;
}

std::string pcx8_file(int width, int height, const uint8_t* indices, const Palette& palette) {
    if (width < 1 || width > 32767 || height < 1 || height > 32767)
        throw std::invalid_argument("PCX size outside 1..32767");
    // Rounds up to an even length: width 5 gives 6, and the extra byte stays 0 because the loop
    // below writes only width entries.
    const int line = width + (width & 1);
    PcxHeader header;
    header.xmax = int16_t(width - 1);
    header.ymax = int16_t(height - 1);
    header.bytes_per_line = int16_t(line);
    std::string out = pcx_header_bytes(header);
    std::vector<uint8_t> padded(size_t(line), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) padded[size_t(x)] = indices[size_t(y) * size_t(width) + size_t(x)];
        out += pcx_encode_line(padded.data(), padded.size());
    }
    // Readers locate the palette from the end of the file, so nothing may follow it.
    out += char(PCX_PALETTE_MARK);
    out += palette_file_bytes(palette);
    return out;
}

}  // namespace gen
