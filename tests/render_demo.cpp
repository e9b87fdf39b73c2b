// render_demo: the test level's three views written as pictures.
//
//   render_demo --out DIR
//
// Writes DIR/play.pcx, DIR/horizon.pcx and DIR/effects.pcx (8-bit, the
// level's palette) and the same as PNG, at 320 x 200, and prints each
// view's size, focal factors, centre row and row length table. Run from
// anywhere: the level is read from the build's testroom/.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render.h"
#include "support/testroom_views.h"
#include "tools/common/foundation_session.h"
#include "tools/generator/pcx_writer.h"

namespace {

namespace fs = std::filesystem;

// Most significant byte first, as PNG wants its numbers: 320 is written as 00 00 01 40.
void put32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 255);
}

// The reflected CRC-32 that PNG uses, one bit at a time, over the bytes from the given offset to
// the end. The term 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied without a branch.
uint32_t crc32(const std::string& bytes, size_t from) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        c ^= uint8_t(bytes[i]);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers type and data but not the
    // length.
    const size_t start = png.size();
    png += type;
    png += data;
    put32(png, crc32(png, start));
}

// A palette PNG; the image data in stored (uncompressed) deflate blocks.
std::string png_file(int width, int height, const uint8_t* indices, const gen::Palette& palette) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    // The explicit count of 5 keeps the zero bytes, at which the string would otherwise end. The
    // first two bytes say 8 bits per pixel and palette colour.
    header += std::string("\x08\x03\x00\x00\x00", 5);
    chunk(png, "IHDR", header);
    std::string plte;
    for (const gen::Rgb& c : palette) plte += {char(c.r), char(c.g), char(c.b)};
    chunk(png, "PLTE", plte);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each row starts with a filter byte, 0 for none, so a 320 x 200 picture gives 321 * 200 =
        // 64200 raw bytes.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(indices) + size_t(y) * size_t(width), size_t(width));
    }
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    // Adler-32 over the raw bytes, which the zlib stream carries at its end, with b in the upper
    // half.
    for (unsigned char ch : raw) a = (a + ch) % 65521, b = (b + a) % 65521;
    // A stored block holds at most 65535 bytes. The test for at == 0 lets empty data still produce
    // the one final block the stream needs.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z += char(at + n >= raw.size() ? 1 : 0);
        // Length and its complement, low byte first: 64200 is 0xFAC8, so C8 FA is followed by 37
        // 05.
        z += {char(n & 255), char(n >> 8), char(~n & 255), char((~n >> 8) & 255)};
        z.append(raw, at, n);
        if (raw.empty()) break;
    }
    put32(z, b << 16 | a);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

bool write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--out") != 0) {
        std::fprintf(stderr, "usage: %s --out DIR\n", argv[0]);
        return 2;
    }
    // Made absolute before the working directory changes below, so a relative DIR still refers to
    // where the program was started.
    const fs::path out = fs::absolute(argv[2]);
    std::error_code ec;
    fs::create_directories(out, ec);
    fs::current_path(ZORBLIN_TESTROOM_DIR, ec);
    if (ec) {
        std::fprintf(stderr, "render_demo: no test level in %s\n", ZORBLIN_TESTROOM_DIR);
        return 1;
    }
    FoundationSession session(nullptr);
    if (!load_test_room()) {
        std::fprintf(stderr, "render_demo: the test level did not load\n");
        return 1;
    }
    const gen::Palette palette = test_room_palette("gfx/test/test.pal");
    const struct {
        const char* name;
        RoomView view;
    } views[] = {{"play", RoomView::Play}, {"horizon", RoomView::Horizon}, {"effects", RoomView::Effects}};
    int failed = 0;
    std::vector<uint8_t> frame;
    for (const auto& v : views) {
        set_room_view(v.view, 320, 200, frame);
        draw_room_view(v.view);
        // The shift is a percentage of max_y in whole numbers: with max_y 199 a shift of 10 moves
        // the centre row by 19.
        std::printf("%s: %dx%d, focal %d/%d, centre row %d (%d while drawing)\n", v.name, max_x + 1, max_y + 1,
                    focal_x, focal_y, centre_y, centre_y + horizon_shift * max_y / 100);
        std::printf("  row lengths");
        for (int n = 0; n < ENG_ROW_LENGTHS; ++n) std::printf(" %d", row_length_table[n]);
        std::printf("\n");
        // A failed write is counted and the remaining pictures are still attempted; the count
        // decides the exit code.
        failed += !write(out / (std::string(v.name) + ".pcx"), gen::pcx8_file(320, 200, frame.data(), palette));
        failed += !write(out / (std::string(v.name) + ".png"), png_file(320, 200, frame.data(), palette));
    }
    release_test_room();
    if (failed) std::fprintf(stderr, "render_demo: %d pictures could not be written in %s\n", failed, out.c_str());
    return failed ? 1 : 0;
}
