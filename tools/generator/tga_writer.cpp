/*
 * Builds a complete TGA file in memory. tga_file refuses bad sizes first, because the row offsets
 * and the division by pixel size rely on them, then appends header, ID, colour map, pixels and
 * trailer in that order. Pixels are copied into file row order before encode_packets sees them, so
 * type 10 packets follow the stored rows.
 */
#include "tools/generator/tga_writer.h"

#include <stdexcept>

#include "tools/generator/little_endian.h"

namespace gen {

namespace {

constexpr size_t PACKET_MAX = 128;
constexpr uint8_t RUN_PACKET = 0x80;

// Packs a sequence of pixels: each run of two or more equal pixels becomes
// one run packet, everything between runs raw packets.
void encode_packets(std::string& out, const std::string& stream, size_t pixel_bytes) {
    const size_t count = stream.size() / pixel_bytes;
    auto same = [&](size_t a, size_t b) {
        return stream.compare(a * pixel_bytes, pixel_bytes, stream, b * pixel_bytes, pixel_bytes) == 0;
    };
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < PACKET_MAX && same(i, i + run)) ++run;
        // The packet byte holds the length less one: five equal pixels give 0x84, a full 128 gives
        // 0xFF. A longer run goes on in another packet.
        if (run > 1) {
            out += char(RUN_PACKET | (run - 1));
            out.append(stream, i * pixel_bytes, pixel_bytes);
            i += run;
            continue;
        }
        // Growth stops before a pixel that equals its successor, leaving it to open a run packet:
        // A B C C becomes 0x01 A B, then 0x81 C.
        size_t raw = 1;
        while (i + raw < count && raw < PACKET_MAX && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) ++raw;
        out += char(raw - 1);
        out.append(stream, i * pixel_bytes, raw * pixel_bytes);
        i += raw;
    }
}

}  // namespace

std::string tga_file(const TgaImage& image) {
    if (image.width < 1 || image.width > 65535 || image.height < 1 || image.height > 65535)
        throw std::invalid_argument("TGA size outside 1..65535");
    if (image.id.size() > 255) throw std::invalid_argument("TGA ID field over 255 bytes");
    const size_t pixel_bytes = (image.bits_per_pixel + 7u) / 8u;
    const size_t row_bytes = size_t(image.width) * pixel_bytes;
    // Zero bits per pixel must stop here, or encode_packets would divide by zero.
    if (pixel_bytes == 0 || image.pixels.size() != row_bytes * size_t(image.height))
        throw std::invalid_argument("TGA pixel block does not match the size");

    std::string out(TGA_HEADER_BYTES, '\0');
    out[0] = char(image.id.size());
    out[1] = char(image.map_length ? 1 : 0);
    out[2] = char(image.type);
    put_u16(out, 5, image.map_length);
    out[7] = char(image.map_entry_bits);
    put_u16(out, 12, uint16_t(image.width));
    put_u16(out, 14, uint16_t(image.height));
    out[16] = char(image.bits_per_pixel);
    out[17] = char(image.top_down ? TGA_TOP_DOWN : 0);
    out += image.id;
    out += image.colour_map;

    std::string stored;
    stored.reserve(image.pixels.size());
    for (int r = 0; r < image.height; ++r) {
        // A bottom-up file of height 3 stores rows 2, 1, 0.
        const int row = image.top_down ? r : image.height - 1 - r;
        stored.append(image.pixels, size_t(row) * row_bytes, row_bytes);
    }
    if (image.type == 10) {
        if (image.packets_cross_rows) {
            encode_packets(out, stored, pixel_bytes);
        } else {
            // Coding each row separately ends its last packet at the row's end, even when the next
            // row starts with the same colour.
            for (int r = 0; r < image.height; ++r)
                encode_packets(out, stored.substr(size_t(r) * row_bytes, row_bytes), pixel_bytes);
        }
    } else {
        out += stored;
    }
    out += image.trailer;
    return out;
}

}  // namespace gen
