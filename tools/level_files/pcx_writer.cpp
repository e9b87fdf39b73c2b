// The 8-bit PCX writer of the generator.
#include "level_files.h"

namespace level_files {

namespace {

// A count byte keeps its run length in the low six bits, so 63 is the longest run.
constexpr int kMaxRun = 63;

void put16(std::string* out, int v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::string encode_pcx8(int width, int height, const std::vector<uint8_t>& pixels,
                        const std::array<uint8_t, 768>& palette) {
    // Rounds up to an even length: 5 becomes 6, 6 stays 6.
    const int bytes_per_line = (width + 1) & ~1;
    std::string out(128, '\0');
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version
    out[2] = 1;   // run-length encoding
    out[3] = 8;   // bits per pixel
    std::string header;
    put16(&header, 0);
    put16(&header, 0);
    // The window's corners are inclusive, so a width of 320 is stored as 319.
    put16(&header, width - 1);
    put16(&header, height - 1);
    put16(&header, 72);
    put16(&header, 72);
    out.replace(4, header.size(), header);
    out[65] = 1;  // planes
    out[66] = static_cast<char>(bytes_per_line & 0xFF);
    out[67] = static_cast<char>(bytes_per_line >> 8);
    out[68] = 1;  // palette info: colour
    // Shared by all rows; with an odd width the last byte is never written and stays zero as
    // padding.
    std::vector<uint8_t> row(static_cast<size_t>(bytes_per_line), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[size_t(x)] = pixels[size_t(y) * size_t(width) + size_t(x)];
        for (int x = 0; x < bytes_per_line;) {
            const uint8_t v = row[size_t(x)];
            int run = 1;
            while (x + run < bytes_per_line && run < kMaxRun && row[size_t(x + run)] == v) ++run;
            // A lone byte of 0xC0 or above would read as a count, so it gets one of its own: C5
            // becomes C1 C5. A hundred equal bytes v split into 63 and 37, giving FF v E5 v.
            if (run > 1 || v >= 0xC0) out.push_back(static_cast<char>(0xC0 | run));
            out.push_back(static_cast<char>(v));
            x += run;
        }
    }
    // Marks the 256-colour palette, which readers look for 769 bytes before the end of the file,
    // so nothing may follow it.
    out.push_back(12);
    out.append(reinterpret_cast<const char*>(palette.data()), palette.size());
    return out;
}

}  // namespace level_files
