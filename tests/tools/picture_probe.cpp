// picture_probe: the game's picture readers and writer on the command line,
// for checks by independent tools (check_pictures.py).
//
//   picture_probe fixtures DIR   writes pictures made by the data set's
//                                writers and by the game's writer, each with
//                                the pixels it should show, and a manifest
//   picture_probe rgba FILE      the framework reader's picture as
//                                "W H BPP\n" and R, G, B, A bytes
//   picture_probe indices FILE   the framework reader's 8-bit indices
//   picture_probe engine FILE    the engine reader's indices
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/palette.h"
#include "display/picture_file.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "tools/generator/palette.h"
#include "tools/generator/pcx_writer.h"
#include "tools/generator/tga_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Starts the foundation modules in this order and stops them in reverse. Each command declares one
// before it touches a picture, so the modules are still up when pictures are freed. The setup
// structs are members, so the pointers handed to the init calls stay good as long as the modules
// run.
struct Foundation {
    KQ_ERROR_SETUP error{0};
    KQ_LIST_SETUP list{0};
    KQ_MEM_SETUP mem{0, 0};
    KQ_STR_SETUP str{0};
    KQ_IO_SETUP io{0, nullptr, nullptr};
    Foundation() {
        kq_error_init(&error);
        kq_list_init(&list);
        kq_mem_init(&mem);
        kq_str_init(&str);
        kq_io_init(&io);
    }
    ~Foundation() {
        kq_io_deinit();
        kq_str_deinit();
        kq_mem_deinit();
        kq_list_deinit();
        kq_error_deinit();
    }
};

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void put(const fs::path& path, const Bytes& bytes) {
    put(path, std::string(bytes.begin(), bytes.end()));
}

// Widens 5 bits to 8 by repeating the top three, so both ends of the range are reached: 0 gives 0,
// 16 gives 132 and 31 gives 255.
uint8_t expand5(int c) {
    return uint8_t(c << 3 | c >> 2);
}

// The picture as R, G, B, A: indexed depths through their palette (or the
// current one), 15 bits with each channel's top bits repeated.
Bytes rgba_of(const KQ_BITMAP& b) {
    Bytes out;
    const KQ_PALETTE* palette = b.palette ? b.palette : &kq_dsp_palette;
    for (int y = 0; y < b.buffer_h; ++y)
        for (int x = 0; x < b.buffer_w; ++x) {
            uint8_t r = 0, g = 0, bl = 0, a = 255;
            if (b.bpp == 8 || b.bpp == 4) {
                // At 4 bits the left pixel is the high half of a byte and each row starts on a new
                // byte. With a width of 5 a row takes 3 bytes, so x = 3, y = 1 is the low half of
                // byte 1 * 3 + 1 = 4.
                const int index = b.bpp == 8 ? b.pixels[y * b.buffer_w + x]
                                             : (b.pixels[y * ((b.buffer_w + 1) / 2) + x / 2] >> ((x & 1) ? 0 : 4)) & 15;
                r = palette->rgb[index][0];
                g = palette->rgb[index][1];
                bl = palette->rgb[index][2];
            } else if (b.bpp == 15) {
                const uint8_t* p = b.pixels + (y * b.buffer_w + x) * 2;
                // Low byte first, with red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4;
                // 0x7C00 gives 255, 0, 0.
                const int word = p[0] | p[1] << 8;
                r = expand5(word >> 10 & 31);
                g = expand5(word >> 5 & 31);
                bl = expand5(word & 31);
            } else {
                // 24 bits take 3 bytes a pixel and 32 take 4, in the order R, G, B, A; without a
                // fourth byte alpha stays 255.
                const int step = b.bpp / 8;
                const uint8_t* p = b.pixels + (y * b.buffer_w + x) * step;
                r = p[0];
                g = p[1];
                bl = p[2];
                if (step == 4) a = p[3];
            }
            out.insert(out.end(), {r, g, bl, a});
        }
    return out;
}

int read_command(const char* what, const char* file) {
    Foundation foundation;
    KQ_BITMAP b{};
    if (!kq_bit_load(&b, file, KQ_BIT_LOAD_PALETTE)) {
        std::fprintf(stderr, "picture_probe: %s does not load\n", file);
        return 1;
    }
    int status = 0;
    if (std::strcmp(what, "rgba") == 0) {
        const Bytes rgba = rgba_of(b);
        std::printf("%d %d %d\n", b.w, b.h, b.bpp);
        std::fwrite(rgba.data(), 1, rgba.size(), stdout);
    } else if (b.bpp == 8) {
        std::fwrite(b.pixels, 1, size_t(b.w) * size_t(b.h), stdout);
    } else {
        std::fprintf(stderr, "picture_probe: %s is not 8-bit\n", file);
        // Sets the status rather than returning, so the bitmap is still freed.
        status = 1;
    }
    kq_bit_free(&b);
    return status;
}

// A damaged file ends the process through the engine's own fatal path.
int engine_command(const char* file) {
    Foundation foundation;
    ENG_PCX_IMAGE image{0, 0, nullptr};
    load_pcx_file(file, ENG_PCX_PALETTE_COUNT, ENG_PCX_PALETTE_FIRST, ENG_PCX_PALETTE_FIRST, &image);
    std::fwrite(image.pixels, 1, size_t(image.rows) * size_t(image.cols), stdout);
    engine_free(image.pixels);
    return 0;
}

// ---- fixtures ----

struct Manifest {
    fs::path dir;
    std::string text;
    // kind: what the checker does with the file (see check_pictures.py).
    void add(const std::string& kind, const std::string& file, const std::string& expected, int w, int h) {
        // Fields are separated by single spaces, so kinds and file names may hold none. Names are
        // relative to dir.
        text += kind + " " + file + " " + expected + " " + std::to_string(w) + " " + std::to_string(h) + "\n";
    }
};

// Repeatable test indices from offset to offset + modulo - 1. With modulo 236 and offset 10 the
// range is 10 to 245, and x = 2, y = 3 gives 10 + (14 + 39 + 1) % 236 = 64. The x * y term varies
// the step from pixel to pixel.
Bytes pattern(int w, int h, int modulo, int offset) {
    Bytes p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = uint8_t(offset + (x * 7 + y * 13 + (x * y) % 5) % modulo);
    return p;
}

// Generated 8-bit PCX in the game palette, odd and even widths.
void generated_pcx(Manifest& m) {
    const gen::Palette& palette = gen::game_palette();
    put(m.dir / "GAME.PAL", gen::palette_file_bytes(palette));
    const int sizes[][2] = {{1, 1}, {5, 3}, {17, 9}, {64, 48}, {33, 7}, {320, 200}};
    for (const auto& s : sizes) {
        const Bytes indices = pattern(s[0], s[1], 236, 10);
        const std::string name = "gen_" + std::to_string(s[0]) + "x" + std::to_string(s[1]);
        put(m.dir / (name + ".pcx"), gen::pcx8_file(s[0], s[1], indices.data(), palette));
        put(m.dir / (name + ".idx"), indices);
        m.add("pcx8", name + ".pcx", name + ".idx", s[0], s[1]);
    }
}

// TGA fixtures: each pixel's intended colour, as stored and as R, G, B, A.
void tga_fixtures(Manifest& m) {
    const int w = 13, h = 5;
    struct Variant {
        const char* name;
        uint8_t type;
        int bpp;
        bool top_down;
        bool cross_rows;
        int id_bytes;
    };
    // Type 2 is plain true colour and type 10 run-length packed. Names give the type, the bits and
    // either the row order or, for rows, packets that stop at the row end.
    const Variant variants[] = {
        {"t2_16_up", 2, 16, false, true, 0},   {"t2_24_up", 2, 24, false, true, 0},
        {"t2_32_down", 2, 32, true, true, 42}, {"t2_24_down", 2, 24, true, true, 3},
        {"t10_16_down", 10, 16, true, true, 0}, {"t10_24_up", 10, 24, false, true, 0},
        {"t10_32_up", 10, 32, false, true, 7},  {"t10_24_rows", 10, 24, false, false, 0},
        {"t10_32_rows", 10, 32, true, false, 0},
    };
    for (const Variant& v : variants) {
        gen::TgaImage t;
        t.type = v.type;
        t.bits_per_pixel = uint8_t(v.bpp);
        t.width = w;
        t.height = h;
        t.top_down = v.top_down;
        t.id = std::string(size_t(v.id_bytes), 'z');
        t.packets_cross_rows = v.cross_rows;
        Bytes rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Runs of equal pixels across row ends, and literal stretches.
                const int k = (y * w + x) / 4;
                // Pixels in a group of four share k, and the blue rule splits some groups: in row
                // 0, pixels 4 to 7 have k = 1, but blue is 90 for x = 4 and 5 and 17 for 6 and 7.
                // Values past 255 wrap in the casts.
                const uint8_t r = uint8_t(k * 40 + 7), g = uint8_t(255 - k * 23), b = uint8_t(x < 6 ? 90 : k * 17);
                const uint8_t a = uint8_t(k * 19 + 3);
                if (v.bpp == 16) {
                    // Five bits a channel, with the top bit following k's parity while the
                    // expected alpha stays 255, so that bit must not show in the result. At x = 4,
                    // y = 0 the parts are 5, 29 and 11 and the word is 0x97AB; the expected colour
                    // is 41, 239, 90.
                    const int word = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) | ((k & 1) << 15);
                    t.pixels += char(word & 0xFF);
                    t.pixels += char(word >> 8);
                    rgba.insert(rgba.end(), {expand5(r >> 3), expand5(g >> 3), expand5(b >> 3), 255});
                } else {
                    // The file holds B, G, R and then A; the expected bytes are R, G, B, A.
                    t.pixels += char(b);
                    t.pixels += char(g);
                    t.pixels += char(r);
                    if (v.bpp == 32) t.pixels += char(a);
                    rgba.insert(rgba.end(), {r, g, b, uint8_t(v.bpp == 32 ? a : 255)});
                }
            }
        const std::string name = v.name;
        put(m.dir / (name + ".tga"), gen::tga_file(t));
        put(m.dir / (name + ".rgba"), rgba);
        m.add(v.cross_rows ? "tga" : "tga_rows", name + ".tga", name + ".rgba", w, h);
    }
    // Colour-mapped, with a 24-bit map stored B, G, R.
    gen::TgaImage t;
    t.type = 1;
    t.bits_per_pixel = 8;
    t.width = w;
    t.height = h;
    t.map_length = 16;
    t.map_entry_bits = 24;
    Bytes rgba;
    // Entry 3 is stored as 48, 173, 16 and so must show as 16, 173, 48.
    for (int i = 0; i < 16; ++i) t.colour_map += std::string{char(i * 16), char(200 - i * 9), char(i * 5 + 1)};
    for (int i = 0; i < w * h; ++i) {
        // 3 and 16 share no factor, so the index visits all 16 entries before it repeats: 0, 3, 6,
        // 9, 12, 15, 2 and so on.
        const int index = (i * 3) % 16;
        t.pixels += char(index);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Stored bottom-up: picture row y is stored row h - 1 - y, but the
            // writer takes pixels in picture order.
            const int index = uint8_t(t.pixels[size_t(y * w + x)]);
            rgba.insert(rgba.end(), {uint8_t(index * 5 + 1), uint8_t(200 - index * 9), uint8_t(index * 16), 255});
        }
    put(m.dir / "t1_8_up.tga", gen::tga_file(t));
    put(m.dir / "t1_8_up.rgba", rgba);
    m.add("tga", "t1_8_up.tga", "t1_8_up.rgba", w, h);
}

// Pictures written by the game's own writer: the expected colours are the
// source bitmap's.
void writer_fixtures(Manifest& m) {
    // Saves b through the game's writer and works out the expected pixels from b in memory, not
    // from the file. A failed save is reported on stderr, and the manifest still names the file.
    auto save = [&](KQ_BITMAP& b, const std::string& name, const char* kind) {
        const std::string file = (m.dir / name).string();
        if (!kq_bit_save(&b, file.c_str(), nullptr, 0)) std::fprintf(stderr, "picture_probe: %s not saved\n", name.c_str());
        put(m.dir / (name + ".rgba"), rgba_of(b));
        m.add(kind, name, name + ".rgba", b.w, b.h);
    };
    // The byte count is passed in because rows of 4-bit pixels are rounded up to whole bytes.
    // Buffer and picture have the same size, so rows follow each other without a gap.
    auto make = [](int w, int h, int bpp, size_t bytes) {
        KQ_BITMAP b{};
        b.w = b.buffer_w = int16_t(w);
        b.h = b.buffer_h = int16_t(h);
        b.bpp = int16_t(bpp);
        b.pixels = static_cast<uint8_t*>(kq_mem_calloc(bytes, 1));
        return b;
    };
    {
        KQ_BITMAP b = make(37, 11, 8, 37 * 11);
        // Modulo 256 lets the indices reach 192 and above, values that look like run marks in a
        // PCX file.
        const Bytes p = pattern(37, 11, 256, 0);
        std::memcpy(b.pixels, p.data(), p.size());
        b.palette = kq_pal_alloc(nullptr);
        for (int i = 0; i < 256; ++i) {
            b.palette->rgb[i][0] = uint8_t(i);
            b.palette->rgb[i][1] = uint8_t(i * 3);
            b.palette->rgb[i][2] = uint8_t(255 - i);
        }
        save(b, "w8.pcx", "written");
        kq_bit_free(&b);
    }
    // An even and an odd width: 5 pixels take 3 bytes a row, 18 in all, and the last half byte of
    // each such row is filling that rgba_of does not read.
    for (int w : {16, 5}) {
        KQ_BITMAP b = make(w, 6, 4, size_t((w + 1) / 2) * 6);
        for (int i = 0; i < (w + 1) / 2 * 6; ++i) b.pixels[i] = uint8_t(i * 29 + 3);
        b.palette = kq_pal_alloc(nullptr);
        for (int i = 0; i < 16; ++i) {
            b.palette->rgb[i][0] = uint8_t(i * 17);
            b.palette->rgb[i][1] = uint8_t(240 - i * 13);
            b.palette->rgb[i][2] = uint8_t(i * 7 + 20);
        }
        save(b, "w4_" + std::to_string(w) + ".pcx", "written");
        kq_bit_free(&b);
    }
    for (int bpp : {24, 32}) {
        KQ_BITMAP b = make(19, 7, bpp, size_t(19 * 7 * bpp / 8));
        for (int i = 0; i < 19 * 7 * bpp / 8; ++i) b.pixels[i] = uint8_t(i * 11 + 5);
        save(b, "w" + std::to_string(bpp) + ".tga", "written");
        kq_bit_free(&b);
    }
    // 16 bits on both layouts: the file is always 5-5-5.
    const uint16_t masks[][3] = {{0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}};
    for (int layout = 0; layout < 2; ++layout) {
        // Must precede kq_dsp_pack_rgb, which takes only the channels and gets the bit layout from
        // this global format.
        kq_dsp_set_pixel_format(masks[layout][0], masks[layout][1], masks[layout][2]);
        KQ_BITMAP b = make(19, 7, 16, 19 * 7 * 2);
        Bytes rgba;
        for (int i = 0; i < 19 * 7; ++i) {
            const uint8_t r = uint8_t(i * 9), g = uint8_t(255 - i * 5), bl = uint8_t(i * 3 + 40);
            const uint16_t word = kq_dsp_pack_rgb(r, g, bl);
            b.pixels[2 * i] = uint8_t(word & 0xFF);
            b.pixels[2 * i + 1] = uint8_t(word >> 8);
            // Worked out here because rgba_of has no 16-bit branch. Green loses its sixth bit in
            // the 5-6-5 case, so both layouts expect the same colours.
            rgba.insert(rgba.end(), {expand5(r >> 3), expand5(g >> 3), expand5(bl >> 3), 255});
        }
        const std::string name = layout == 0 ? "w16_565.tga" : "w16_555.tga";
        const std::string file = (m.dir / name).string();
        kq_bit_save(&b, file.c_str(), nullptr, 0);
        put(m.dir / (name + ".rgba"), rgba);
        m.add("written", name, name + ".rgba", 19, 7);
        kq_bit_free(&b);
    }
    // Back to no format, so the last layout does not carry over to the snapshots.
    std::memset(&kq_dsp_pixel_format, 0, sizeof kq_dsp_pixel_format);
}

// Snapshots of an 8-bit picture through the current palette and of a 16-bit
// one, each in a directory of its own.
void snapshot_fixtures(Manifest& m) {
    // The snapshot call takes no path and writes to the current directory, so the code moves there
    // and back. m.dir is absolute, which keeps its paths good meanwhile.
    const fs::path previous = fs::current_path();
    for (int bpp : {8, 16}) {
        const fs::path dir = m.dir / ("snap" + std::to_string(bpp));
        fs::create_directories(dir);
        fs::current_path(dir);
        KQ_BITMAP b{};
        b.w = b.buffer_w = 40;
        b.h = b.buffer_h = 25;
        b.bpp = int16_t(bpp);
        b.pixels = static_cast<uint8_t*>(kq_mem_calloc(size_t(40 * 25 * (bpp / 8)), 1));
        for (int i = 0; i < 40 * 25 * (bpp / 8); ++i) b.pixels[i] = uint8_t(i * 13 + i / 40);
        for (int i = 0; i < 256; ++i) {
            kq_dsp_palette.rgb[i][0] = uint8_t(255 - i);
            kq_dsp_palette.rgb[i][1] = uint8_t(i / 2);
            kq_dsp_palette.rgb[i][2] = uint8_t(i * 7);
        }
        if (bpp == 16) kq_dsp_set_pixel_format(0xF800, 0x07E0, 0x001F);
        kq_dsp_snapshot_of(&b);
        Bytes rgba;
        if (bpp == 8) {
            rgba = rgba_of(b);
        } else {
            for (int i = 0; i < 40 * 25; ++i) {
                // 5-6-5 by hand: the first two bytes are 0 and 13, so the word is 0x0D00, red is
                // 1, green 40 halved to 20 and blue 0, which gives 8, 165, 0.
                const int word = b.pixels[2 * i] | b.pixels[2 * i + 1] << 8;
                rgba.insert(rgba.end(), {expand5(word >> 11), expand5((word >> 5 & 63) >> 1), expand5(word & 31), 255});
            }
        }
        fs::current_path(previous);
        const std::string name = std::string("snap") + std::to_string(bpp) + (bpp == 8 ? "/Snap0000.pcx" : "/Snap0000.tga");
        put(m.dir / (name + ".rgba"), rgba);
        m.add("written", name, name + ".rgba", 40, 25);
        kq_mem_free(b.pixels);
    }
    kq_dsp_palette = {};
    std::memset(&kq_dsp_pixel_format, 0, sizeof kq_dsp_pixel_format);
}

int fixtures_command(const char* directory) {
    Foundation foundation;
    // Made absolute at once, since snapshot_fixtures changes the current directory.
    Manifest m{fs::absolute(directory), ""};
    fs::create_directories(m.dir);
    generated_pcx(m);
    tga_fixtures(m);
    writer_fixtures(m);
    snapshot_fixtures(m);
    put(m.dir / "manifest.txt", m.text);
    return 0;
}

}  // namespace

// Exits with 2 on wrong arguments; read_command gives 1 for a file that does not load or, for
// indices, is not 8-bit.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "fixtures") == 0) return fixtures_command(argv[2]);
    if (argc == 3 && (std::strcmp(argv[1], "rgba") == 0 || std::strcmp(argv[1], "indices") == 0))
        return read_command(argv[1], argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "engine") == 0) return engine_command(argv[2]);
    std::fprintf(stderr, "usage: picture_probe fixtures DIR | rgba FILE | indices FILE | engine FILE\n");
    return 2;
}
