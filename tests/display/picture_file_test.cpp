/*
 * Exercises the PCX and TGA readers and writers, and the numbered snapshots built on them, against
 * real files handled through the headless platform. A read test writes bytes made by hand or by
 * the gen helpers, loads them, and compares pixels, palette, message box texts and the count of
 * allocated blocks. A write test fills a bitmap, saves it, checks the raw bytes and in several
 * cases loads the file back, so the readers also serve as a check on the writers. The pixel
 * format, the current palette and the application setup are globals, so a test that changes one
 * has to put it back, or leave it to TearDown, before the next test runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "display/dsp_internal.h"
#include "display/palette.h"
#include "display/picture_file.h"
#include "display/pixel_format.h"
#include "display/routines.h"
#include "foundation/mem.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/pic_files.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Owns one loaded bitmap and frees it at the end of the scope, also when an ASSERT leaves the test
// early. The record starts zeroed, so the destructor can run after a load that failed. Loads are
// tested on records full of junk as well, which means they cannot free what a record held before:
// use a fresh Loaded for each load that should succeed.
struct Loaded {
    KQ_BITMAP b{};
    ~Loaded() { kq_bit_free(&b); }
    // Copies count bytes from the first pixel on. Nothing checks the count against the block, so
    // the caller must work it out from the bitmap's size and depth, e.g. 3 bytes for a row of 5
    // pixels at 4 bits.
    Pixels bytes(size_t count) const { return Pixels(b.pixels, b.pixels + count); }
};

class PictureFileTest : public FoundationFixture {
protected:
    // kq_dsp_set_pixel_format leaves its masks in a global, and the 16-bit TGA writer test calls
    // it; without this reset later tests would inherit its last layout.
    void TearDown() override {
        std::memset(&kq_dsp_pixel_format, 0, sizeof kq_dsp_pixel_format);
        FoundationFixture::TearDown();
    }
};

// The indices must hold w * h values, one byte a pixel and without row padding, because just the
// bare pointer is handed on.
std::string pcx8(int w, int h, const Pixels& indices) {
    return gen::pcx8_file(w, h, indices.data(), test_palette());
}

// ---- reading ----

TEST_F(PictureFileTest, ReaderIsChosenByTheFirstExtensionAnywhereInTheName) {
    const std::string file = pcx8(2, 1, {1, 2});
    // The first name holds .tga ahead of .pcx and still loads as PCX, so an earlier .tga does not
    // win. The mixed case of the last name must not matter either.
    for (const char* name : {"picture.tga.pcx", "x.pcc", "X.Pcx"}) {
        SCOPED_TRACE(name);
        write_file(name, file);
        Loaded l;
        ASSERT_EQ(kq_bit_load(&l.b, name, 0), 1);
        EXPECT_EQ(l.b.bpp, 8);
        EXPECT_EQ(l.bytes(2), (Pixels{1, 2}));
    }
    // The content is the valid PCX data from above, so the refusal comes from the name alone.
    // These three failures return 0 without a message box, unlike a PCX or TGA file that is found
    // but turns out to be damaged.
    write_file("x.bmp", file);
    Loaded l;
    EXPECT_EQ(kq_bit_load(&l.b, "x.bmp", 0), 0);
    EXPECT_EQ(kq_bit_load(&l.b, "missing.pcx", 0), 0);
    EXPECT_EQ(kq_bit_load(&l.b, "x.png", 0), 0);  // no PNG reader yet
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(PictureFileTest, Pcx256LoadsItsIndicesAndOptionallyItsPalette) {
    const Pixels indices = index_pattern(320, 200);
    write_file("x.pcx", pcx8(320, 200, indices));
    {
        Loaded l;
        ASSERT_EQ(kq_bit_load_pcx(&l.b, "x.pcx", KQ_BIT_LOAD_PALETTE), 1);
        EXPECT_EQ(l.b.w, 320);
        EXPECT_EQ(l.b.h, 200);
        EXPECT_EQ(l.b.buffer_w, 320);
        EXPECT_EQ(l.b.buffer_h, 200);
        EXPECT_EQ(l.b.bpp, 8);
        EXPECT_EQ(l.bytes(indices.size()), indices);
        ASSERT_NE(l.b.palette, nullptr);
        // One reference means the bitmap is the palette's single holder, so freeing the bitmap
        // releases the palette too.
        EXPECT_EQ(l.b.palette->refs, 1);
        // The palette is the last 768 bytes of the file, 256 entries of three bytes. Comparing
        // them directly shows that the components are taken over unscaled.
        const std::string tail = read_file("x.pcx").substr(read_file("x.pcx").size() - 768);
        EXPECT_EQ(std::memcmp(l.b.palette->rgb, tail.data(), 768), 0);
    }
    Loaded l;
    ASSERT_EQ(kq_bit_load_pcx(&l.b, "x.pcx", 0), 1);
    EXPECT_EQ(l.b.palette, nullptr);
}

TEST_F(PictureFileTest, Pcx256LinesDropTheirPadAndRunsStopAtTheRowEnd) {
    // Width 5 is stored with bytes per line 6.
    const Pixels odd = index_pattern(5, 3);
    write_file("odd.pcx", pcx8(5, 3, odd));
    Loaded a;
    ASSERT_EQ(kq_bit_load_pcx(&a.b, "odd.pcx", 0), 1);
    EXPECT_EQ(a.bytes(odd.size()), odd);

    // A run of 6 into a 4-byte line: the surplus is dropped and row 1 starts
    // with the next code.
    write_file("run.pcx", pcx_header(4, 2, 1, 8, 4) + bytes({0xC6, 7, 1, 2, 3, 4}) + std::string(769, '\0'));
    Loaded b;
    ASSERT_EQ(kq_bit_load_pcx(&b.b, "run.pcx", 0), 1);
    // In 0xC6 the two top bits mark a run and the low six give its length, 6. Four of the sevens
    // fill row 0, two are dropped, and the plain bytes 1 to 4 become row 1. With no palette asked
    // for, the zero that stands where the writer puts the byte 12 does not stop the load.
    EXPECT_EQ(b.bytes(8), (Pixels{7, 7, 7, 7, 1, 2, 3, 4}));
}

TEST_F(PictureFileTest, Pcx16ColoursPacksTwoPixelsAByteWithTheHeaderPalette) {
    // Width 5, one row; pixel colours 1, 2, 4, 8, 15 spread over four planes
    // of one byte each.
    std::string header = pcx_header(5, 1, 4, 1, 1);
    // Bytes 16 to 63 of the header are the 16 palette entries. They get the values 100 to 147, so
    // component c of colour i is 100 + 3 * i + c, and the last one, rgb[15][2], is 147.
    for (int i = 0; i < 48; ++i) header[size_t(16 + i)] = char(100 + i);
    // The leftmost pixel is a plane byte's top bit, and plane p adds 1 << p to the colour. 0x88
    // sets pixels 0 and 4 in plane 0, so pixel 0 is colour 1; pixel 4 is set in all four planes
    // and becomes 15.
    const std::string planes = bytes({0x88, 0x48, 0x28, 0x18});  // plane p: pixel p and pixel 4
    write_file("x.pcx", header + planes);
    Loaded l;
    ASSERT_EQ(kq_bit_load_pcx(&l.b, "x.pcx", KQ_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(l.b.bpp, 4);
    EXPECT_EQ(l.b.w, 5);
    // The left pixel of a pair goes into the high four bits: 1 and 2 make 0x12. The odd fifth
    // pixel leaves the low half of the last byte zero.
    EXPECT_EQ(l.bytes(3), (Pixels{0x12, 0x48, 0xF0}));
    ASSERT_NE(l.b.palette, nullptr);
    EXPECT_EQ(l.b.palette->rgb[0][0], 100);
    EXPECT_EQ(l.b.palette->rgb[15][2], 147);
    for (int i = 16; i < 256; ++i) ASSERT_EQ(l.b.palette->rgb[i][0] | l.b.palette->rgb[i][1] | l.b.palette->rgb[i][2], 0);
}

TEST_F(PictureFileTest, Pcx24BitTakesRedGreenBlueFromItsPlanes) {
    // Width 3, bytes per line 4: each plane line carries one pad byte, and
    // the green plane's run goes on into the blue plane.
    const std::string body = bytes({10, 11, 12, 0, 20, 21, 0xC3, 22, 0xC3, 9});
    write_file("x.pcx", pcx_header(3, 1, 3, 8, 4) + body);
    Loaded l;
    ASSERT_EQ(kq_bit_load_pcx(&l.b, "x.pcx", KQ_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(l.b.bpp, 24);
    EXPECT_EQ(l.b.palette, nullptr);
    EXPECT_EQ(l.bytes(9), (Pixels{10, 20, 22, 11, 21, 9, 12, 22, 9}));
}

TEST_F(PictureFileTest, UnknownPcxLayoutsAndDamageAreRefusedWithTheirMessage) {
    const std::string good = pcx8(4, 2, index_pattern(4, 2));
    // Returns a copy of the good file with one byte changed, so such a case differs from a
    // loadable file in exactly that field.
    auto with = [&](size_t at, int value) {
        std::string s = good;
        s[at] = char(value);
        return s;
    };
    // The message pointers refer to the two strings below, which therefore have to outlive the
    // table.
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    const std::string format = "PCX format not supported yet. (File x.pcx)";
    const std::string damaged = "PCX file is damaged. (File x.pcx)";
    // Byte 67 is the high byte of the 16-bit bytes per line, so 0x80 there makes it negative. Nine
    // pixels of one bit need (9 + 7) / 8 = 2 bytes a line, and the 16 colour case offers 1. In
    // "rows missing" 4 of the 8 pixel bytes are there, and the 768 palette bytes behind them must
    // not be taken for pixels.
    const Case cases[] = {
        {"version 3", with(1, 3), format.c_str()},
        {"2 planes of 4 bits", pcx_header(4, 2, 2, 4, 4) + std::string(900, '\0'), format.c_str()},
        {"manufacturer 11", with(0, 11), format.c_str()},
        {"bpl below the width", pcx_header(4, 2, 1, 8, 3) + std::string(900, '\0'), format.c_str()},
        {"negative bpl", with(67, 0x80), format.c_str()},
        {"16 colours, bpl below (w + 7) / 8", pcx_header(9, 1, 4, 1, 1) + std::string(16, '\0'), format.c_str()},
        {"shorter than the header", good.substr(0, 100), damaged.c_str()},
        {"no room for the palette", good.substr(0, 128 + 700), damaged.c_str()},
        {"rows missing", pcx_header(4, 2, 1, 8, 4) + bytes({1, 2, 3, 4}) + std::string(768, '\0'),
         damaged.c_str()},
        {"a size no data can fill", pcx_header(32767, 32767, 1, 8, 32767) + std::string(800, '\0'),
         damaged.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the box left by the previous case; the comparison below expects exactly one text.
        plat_headless_reset();
        write_file("x.pcx", c.file);
        const uint32_t blocks = kq_mem_get_block_count();
        KQ_BITMAP b;
        // With junk in the record, the null pointers checked below prove that the failing load
        // clears the record itself. A Loaded would not do here, since its destructor would free
        // junk pointers if that ever went wrong.
        std::memset(&b, 0x5C, sizeof b);
        EXPECT_EQ(kq_bit_load_pcx(&b, "x.pcx", KQ_BIT_LOAD_PALETTE), 0);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(kq_mem_get_block_count(), blocks);
    }
}

// The pixels are given in file colour order, B, G, R for true colour, with the top row first even
// when top_down is false. Type 1 is colour mapped, type 2 plain true colour and type 10 true
// colour in packets.
gen::TgaImage tga(int type, int bpp, int w, int h, const std::string& pixels, bool top_down = true) {
    gen::TgaImage t;
    t.type = uint8_t(type);
    t.bits_per_pixel = uint8_t(bpp);
    t.width = w;
    t.height = h;
    t.top_down = top_down;
    t.pixels = pixels;
    return t;
}

TEST_F(PictureFileTest, TgaTrueColourBecomesRedGreenBlueTopDown) {
    // Stored bottom-up: the first stored row is the bitmap's last.
    write_file("x.tga", gen::tga_file(tga(2, 24, 1, 2, bytes({0x10, 0x20, 0x30, 1, 2, 3}), false)));
    Loaded a;
    ASSERT_EQ(kq_bit_load(&a.b, "x.tga", KQ_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(a.b.bpp, 24);
    EXPECT_EQ(a.b.palette, nullptr);
    // The rows come back in the order they were passed to tga(), and within a pixel the first and
    // third bytes trade places: 0x10, 0x20, 0x30 becomes 0x30, 0x20, 0x10.
    EXPECT_EQ(a.bytes(6), (Pixels{0x30, 0x20, 0x10, 3, 2, 1}));

    write_file("y.tga", gen::tga_file(tga(2, 32, 2, 1, bytes({1, 2, 3, 0x80, 4, 5, 6, 7}))));
    Loaded b;
    ASSERT_EQ(kq_bit_load(&b.b, "y.tga", 0), 1);
    // The fourth byte of a 32-bit pixel keeps its place and value; the swap touches just the first
    // and third.
    EXPECT_EQ(b.bytes(8), (Pixels{3, 2, 1, 0x80, 6, 5, 4, 7}));

    // 16 bits are recorded as 15, bit 15 as stored.
    write_file("z.tga", gen::tga_file(tga(2, 16, 2, 1, bytes({0x1F, 0x80, 0x00, 0x7C}))));
    Loaded c;
    ASSERT_EQ(kq_bit_load(&c.b, "z.tga", 0), 1);
    EXPECT_EQ(c.b.bpp, 15);
    EXPECT_EQ(c.bytes(4), (Pixels{0x1F, 0x80, 0x00, 0x7C}));
}

TEST_F(PictureFileTest, TgaPacketsRepeatOrCarryPixelsAcrossRows) {
    // 3 x 4 pixels, bottom-up: 0x85 repeats one pixel 6 times (the two
    // stored rows that are the bitmap's rows 3 and 2), 0x05 brings 6.
    std::string file = gen::tga_file(tga(10, 24, 3, 4, std::string(36, '\0'), false));
    // Keeps the generated header and throws away the generated pixel data, so that the packets
    // written by hand below follow the header directly.
    file.resize(gen::TGA_HEADER_BYTES);
    file += bytes({0x85, 9, 8, 7, 0x05, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6});
    write_file("x.tga", file);
    Loaded l;
    ASSERT_EQ(kq_bit_load(&l.b, "x.tga", 0), 1);
    // The raw packet supplies bitmap row 1 with its first three pixels and row 0 with the other
    // three, since storage runs from the bottom up. The equal bytes of those pixels hide the
    // colour swap, which shows in 9, 8, 7 turning into 7, 8, 9.
    const Pixels expected = {4, 4, 4, 5, 5, 5, 6, 6, 6,  1, 1, 1, 2, 2, 2, 3, 3, 3,
                             7, 8, 9, 7, 8, 9, 7, 8, 9,  7, 8, 9, 7, 8, 9, 7, 8, 9};
    EXPECT_EQ(l.bytes(36), expected);

    // A packet reaching past the last pixel is cut there.
    file.resize(gen::TGA_HEADER_BYTES);
    // 0xFF asks for 127 + 1 = 128 repeats where the picture has 12 pixels. Too much data is
    // accepted; too little is refused, as the damage test further down shows.
    file += bytes({0xFF, 1, 2, 3});
    write_file("y.tga", file);
    Loaded m;
    ASSERT_EQ(kq_bit_load(&m.b, "y.tga", 0), 1);
    EXPECT_EQ(m.bytes(3), (Pixels{3, 2, 1}));
}

TEST_F(PictureFileTest, TgaSkipsItsIdFieldAndMapsColoursThroughItsMap) {
    gen::TgaImage t = tga(1, 8, 2, 1, bytes({0, 2}));
    t.id = std::string(42, 'i');
    // The pixels start after all 300 entries, so the reader has to skip the 44 it cannot keep. If
    // it went on reading after entry 255, the pixels would not come out as 0 and 2.
    t.map_length = 300;  // only 256 fit
    t.map_entry_bits = 24;
    for (int i = 0; i < 300; ++i) t.colour_map += bytes({i & 0xFF, 0x40, 0x80});  // B, G, R
    write_file("x.tga", gen::tga_file(t));
    Loaded l;
    ASSERT_EQ(kq_bit_load(&l.b, "x.tga", KQ_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(l.b.bpp, 8);
    EXPECT_EQ(l.bytes(2), (Pixels{0, 2}));
    ASSERT_NE(l.b.palette, nullptr);
    // Entry 2 is stored as 2, 0x40, 0x80, so red comes from its third byte and blue from its
    // first.
    EXPECT_EQ(l.b.palette->rgb[2][0], 0x80);
    EXPECT_EQ(l.b.palette->rgb[2][1], 0x40);
    EXPECT_EQ(l.b.palette->rgb[2][2], 2);
    EXPECT_EQ(l.b.palette->rgb[255][2], 255);
}

TEST_F(PictureFileTest, UnknownTgaTypesAndDamageAreRefusedWithTheirMessage) {
    const std::string good = gen::tga_file(tga(2, 24, 2, 2, std::string(12, '\x11')));
    auto with = [&](size_t at, int value) {
        std::string s = good;
        s[at] = char(value);
        return s;
    };
    const std::string format = "TGA format not supported yet. (File x.tga)";
    const std::string damaged = "TGA file is damaged. (File x.tga)";
    struct Case {
        const char* what;
        std::string file;
        const std::string& message;
    };
    // The good file is 18 header bytes and 12 pixel bytes, so an ID length of 200 points far
    // beyond its end. "packets cut" changes the type to 10 and keeps the rest of the header; its
    // first packet repeats one pixel twice, and its second promises two pixels but brings one.
    const Case cases[] = {
        {"type 3", with(2, 3), format},
        {"type 1 at 24 bits", with(2, 1), format},
        {"12 bits", with(16, 12), format},
        {"width 0", with(12, 0), format},
        {"header cut", good.substr(0, 10), damaged},
        {"pixels cut", good.substr(0, good.size() - 1), damaged},
        {"ID field past the end", with(0, 200), damaged},
        {"packets cut", good.substr(0, 2) + char(10) + good.substr(3, 15) + bytes({0x81, 1, 1, 1, 0x01, 2, 2, 2}),
         damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat_headless_reset();
        write_file("x.tga", c.file);
        const uint32_t blocks = kq_mem_get_block_count();
        Loaded l;
        EXPECT_EQ(kq_bit_load_tga(&l.b, "x.tga", KQ_BIT_LOAD_PALETTE), 0);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(l.b.pixels, nullptr);
        EXPECT_EQ(kq_mem_get_block_count(), blocks);
    }
}

TEST_F(PictureFileTest, ArchiveMembersReadAsDiskFilesDo) {
    const Pixels indices = index_pattern(7, 5);
    const std::string pcx = pcx8(7, 5, indices);
    // The TGA member is followed by another member, which a reader that
    // trusted its header could run into.
    const std::string tga24 = gen::tga_file(tga(2, 24, 2, 1, bytes({1, 2, 3, 4, 5, 6})));
    use_archive({{"GFX\\A.PCX", pcx}, {"GFX\\B.TGA", tga24}, {"GFX\\C.BIN", std::string(64, '\x77')}});
    Loaded a, b;
    // The member is stored in upper case and asked for in lower case, so the lookup must ignore
    // case, as must the choice of the reader by extension.
    ASSERT_EQ(kq_bit_load(&a.b, "gfx\\a.pcx", KQ_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(a.bytes(indices.size()), indices);
    EXPECT_EQ(a.b.palette->rgb[200][1], 55);
    ASSERT_EQ(kq_bit_load(&b.b, "GFX\\B.TGA", 0), 1);
    EXPECT_EQ(b.bytes(6), (Pixels{3, 2, 1, 6, 5, 4}));
}

TEST_F(PictureFileTest, DebugNamesTheBlocksAfterTheFile) {
    write_file("x.pcx", pcx8(2, 1, {1, 2}));
    KQ_APP_SETUP setup{};
    setup.debug = 1;
    // The global now points at a local variable, so it must be set back to null before this test
    // returns.
    kq_dsp_app_setup = &setup;
    {
        Loaded l;
        ASSERT_EQ(kq_bit_load(&l.b, "x.pcx", KQ_BIT_LOAD_PALETTE), 1);
        EXPECT_STREQ(kq_mem_get_name(l.b.pixels), "x.pcx");
        // The palette module names its blocks too; the file's name comes last.
        EXPECT_THAT(kq_mem_get_name(l.b.palette), ::testing::StartsWith("x.pcx"));
    }
    kq_dsp_app_setup = nullptr;
    Loaded quiet;
    ASSERT_EQ(kq_bit_load(&quiet.b, "x.pcx", 0), 1);
    // Without the setup a block may have no name or one from elsewhere, just not the file's.
    const char* unnamed = kq_mem_get_name(quiet.b.pixels);
    EXPECT_TRUE(unnamed == nullptr || std::string(unnamed) != "x.pcx");
    // The tagged call names the block although no setup is present, and adds the source file and
    // line it was given.
    Loaded tagged;
    ASSERT_EQ(kq_bit_load_tagged("title.cpp", 42, &tagged.b, "x.pcx", 0), 1);
    EXPECT_STREQ(kq_mem_get_name(tagged.b.pixels), "x.pcx (Allocated or Named in file: title.cpp, on line: 42)");
}

// ---- writing ----

// A cleared picture of any depth the writer meets, 4 bits included.
struct Source {
    KQ_BITMAP b{};
    Source(int w, int h, int bpp) {
        // At 4 bits two pixels share a byte and an odd width rounds up, 5 pixels to 3 bytes. Other
        // depths round up to whole bytes a pixel, so 15 bits take 2.
        const size_t row = bpp == 4 ? size_t(w + 1) / 2 : size_t(w) * size_t((bpp + 7) / 8);
        b.w = b.buffer_w = int16_t(w);
        b.h = b.buffer_h = int16_t(h);
        b.bpp = int16_t(bpp);
        // The pixels must come from the kq_mem allocator because the destructor hands the bitmap
        // to kq_bit_free, which also releases a palette that a test has attached.
        b.pixels = static_cast<uint8_t*>(kq_mem_calloc(row * size_t(h), 1));
    }
    ~Source() { kq_bit_free(&b); }
};

TEST_F(PictureFileTest, Pcx256WriterCodesRunsPerRowAfterItsHeader) {
    Source s(100, 2, 8);
    const uint8_t row0[5] = {0, 0, 0, 200, 7};
    std::memcpy(s.b.pixels, row0, 5);
    std::memset(s.b.pixels + 5, 9, 95);
    std::memset(s.b.pixels + 100, 0x42, 100);
    s.b.palette = kq_pal_alloc(nullptr);
    s.b.palette->rgb[1][0] = 0xAB;
    ASSERT_EQ(kq_bit_save(&s.b, "x.pcx", nullptr, 0), 1);
    const std::string file = read_file("x.pcx");

    std::string header(128, '\0');
    // Pairs of byte offset and value; bytes not listed must be zero. Offsets 8 and 10 hold the
    // last column and row, not the size, so 100 x 2 is stored as 99 and 1, while bytes per line at
    // 66 is the full 100.
    const int fields[][2] = {{0, 10}, {1, 5}, {2, 1}, {3, 8}, {8, 99}, {10, 1}, {12, 100}, {14, 2}, {65, 1}, {66, 100}, {68, 1}};
    for (const auto& f : fields) header[size_t(f[0])] = char(f[1]);
    EXPECT_EQ(file.substr(0, 128), header);
    // 95 nines: 63 and 32.
    const std::string rows = bytes({0xC3, 0, 0xC1, 200, 7, 0xFF, 9, 0xE0, 9, 0xFF, 0x42, 0xE5, 0x42});
    EXPECT_EQ(file.substr(128, rows.size()), rows);
    // After the rows come the mark byte 12 and 768 palette bytes. Offset 4 from the mark is
    // therefore the red of entry 1: one byte for the mark and three for entry 0.
    ASSERT_EQ(file.size(), 128 + rows.size() + 769);
    EXPECT_EQ(file[128 + rows.size()], 12);
    EXPECT_EQ(uint8_t(file[128 + rows.size() + 4]), 0xAB);

    // Without a palette of its own the bitmap is saved with the current one.
    kq_pal_free(s.b.palette);
    // The palette is already released, so the pointer must go as well: it makes the writer fall
    // back to the current palette and keeps the destructor from freeing it again.
    s.b.palette = nullptr;
    kq_dsp_palette.rgb[1][0] = 0x3C;
    ASSERT_EQ(kq_bit_save(&s.b, "y.pcx", nullptr, 0), 1);
    EXPECT_EQ(uint8_t(read_file("y.pcx")[128 + rows.size() + 4]), 0x3C);
    kq_dsp_palette.rgb[1][0] = 0;
}

TEST_F(PictureFileTest, WriterRectanglesAreClippedOrRefusedBeforeAnyFile) {
    Source s(40, 3, 8);
    for (int i = 0; i < 120; ++i) s.b.pixels[i] = uint8_t(i);
    // Columns -10 to 19 clip to 0 to 19, and rows 1 to 5 clip to 1 and 2, which leaves 20 x 2
    // pixels.
    KQ_RECT left{-10, 1, 30, 5};
    ASSERT_EQ(kq_bit_save(&s.b, "clip.pcx", &left, 0), 1);
    Loaded back;
    ASSERT_EQ(kq_bit_load(&back.b, "clip.pcx", 0), 1);
    EXPECT_EQ(back.b.w, 20);
    EXPECT_EQ(back.b.h, 2);
    Pixels expected;
    for (int y = 1; y < 3; ++y)
        for (int x = 0; x < 20; ++x) expected.push_back(uint8_t(y * 40 + x));
    EXPECT_EQ(back.bytes(40), expected);

    write_file("kept.pcx", "old");
    // Empty and negative sizes, then rectangles that begin just past the right or bottom edge,
    // then ones that end just before column or row 0: -5 with width 5 covers -5 to -1.
    const KQ_RECT refused[] = {{0, 0, 0, 3}, {0, 0, 5, -1}, {40, 0, 5, 3}, {0, 3, 5, 3}, {-5, 0, 5, 3}, {0, -3, 5, 3}};
    for (const KQ_RECT& r : refused) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        EXPECT_EQ(kq_bit_save(&s.b, "none.pcx", &r, 0), 0);
        EXPECT_FALSE(file_exists("none.pcx"));
        // An existing file must survive a refused save, so the rectangle has to be checked before
        // the file is opened for writing.
        EXPECT_EQ(kq_bit_save(&s.b, "kept.pcx", &r, 0), 0);
        EXPECT_EQ(read_file("kept.pcx"), "old");
    }
    Source deep(4, 1, 15);
    EXPECT_EQ(kq_bit_save(&deep.b, "kept.pcx", nullptr, 0), 0);
    EXPECT_EQ(read_file("kept.pcx"), "old");

    // A failed write leaves no half file.
    plat_fail_after(PLAT_FAIL_WRITE, 2);
    EXPECT_EQ(kq_bit_save(&s.b, "half.pcx", nullptr, 0), 0);
    EXPECT_FALSE(file_exists("half.pcx"));
}

TEST_F(PictureFileTest, Pcx16ColourWriterRoundTripsAnyWidthAndColumn) {
    // 16 fills whole bytes both in the bitmap and in the planes; 5 and 13 end in a half-used pixel
    // byte and a partly used plane byte.
    for (int width : {16, 5, 13}) {
        SCOPED_TRACE(width);
        Source s(width, 3, 4);
        const int row_bytes = (width + 1) / 2;
        for (int i = 0; i < row_bytes * 3; ++i) s.b.pixels[i] = uint8_t(i * 37 + 11);
        s.b.palette = kq_pal_alloc(nullptr);
        for (int i = 0; i < 16; ++i) s.b.palette->rgb[i][1] = uint8_t(i * 16);
        // Starting at column 1 makes the first saved pixel the low half of a byte, so the writer
        // cannot copy pairs as they stand.
        for (int x0 : {0, 1}) {
            KQ_RECT r{int16_t(x0), 0, int16_t(width - x0), 3};
            ASSERT_EQ(kq_bit_save(&s.b, "x.pcx", &r, 0), 1);
            const std::string file = read_file("x.pcx");
            // A 16 colour file ends with the byte 12 and carries its palette in the header. The
            // offset checked below, 16 + 3 * 15 + 1, is the green of colour 15, set to 15 * 16 =
            // 240.
            EXPECT_EQ(file.back(), 12);
            EXPECT_EQ(file[3], 1);
            EXPECT_EQ(file[65], 4);
            EXPECT_EQ(uint8_t(file[16 + 3 * 15 + 1]), 240);
            Loaded back;
            ASSERT_EQ(kq_bit_load(&back.b, "x.pcx", 0), 1);
            ASSERT_EQ(back.b.bpp, 4);
            ASSERT_EQ(back.b.w, width - x0);
            // The loaded bitmap has its own row length: width 5 from column 1 gives 4 pixels in 2
            // bytes, while the source rows take 3.
            const int back_row = (width - x0 + 1) / 2;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width - x0; ++x) {
                    const int sx = x + x0;
                    // The shift binds tighter than the mask, so the wanted half is moved down
                    // first and then cut to four bits. Even columns sit in the high half.
                    const uint8_t want = s.b.pixels[y * row_bytes + sx / 2] >> ((sx & 1) ? 0 : 4) & 0x0F;
                    const uint8_t got = back.b.pixels[y * back_row + x / 2] >> ((x & 1) ? 0 : 4) & 0x0F;
                    ASSERT_EQ(got, want) << "pixel " << x << "," << y;
                }
        }
    }
}

TEST_F(PictureFileTest, TgaWriterStoresBottomUpTrueColour) {
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        Source s(2, 2, bpp);
        const size_t n = size_t(4 * bpp / 8);
        for (size_t i = 0; i < n; ++i) s.b.pixels[i] = uint8_t(i + 1);
        ASSERT_EQ(kq_bit_save(&s.b, "x.tga", nullptr, 0), 1);
        const std::string file = read_file("x.tga");
        ASSERT_EQ(file.size(), 18 + n);
        // Type 2, width 2, height 2, the depth, and a last byte of 0, which marks the rows as
        // stored from the bottom up.
        EXPECT_EQ(file.substr(0, 18), bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, bpp, 0}));
        // Two pixels make a row, so 2 * p is the start of the bottom row. At 24 bits that row
        // begins with 7, 8, 9, and the file must start its pixels with 9, 8, 7.
        const size_t p = size_t(bpp / 8);
        // First stored: the bottom row's first pixel, as B, G, R.
        EXPECT_EQ(uint8_t(file[18]), s.b.pixels[2 * p + 2]);
        EXPECT_EQ(uint8_t(file[20]), s.b.pixels[2 * p]);
        Loaded back;
        ASSERT_EQ(kq_bit_load(&back.b, "x.tga", 0), 1);
        EXPECT_EQ(back.bytes(n), Pixels(s.b.pixels, s.b.pixels + n));
    }
}

TEST_F(PictureFileTest, TgaWriterStores16BitPixelsAs555) {
    const uint16_t words[4] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
    struct Layout {
        uint16_t r, g, b;
        uint16_t expected[4];
    };
    // With the 5-6-5 masks red moves down one bit and green loses its lowest bit, so 0xF800
    // becomes 0x7C00 and 0x07E0 becomes 0x03E0. With the 5-5-5 masks the words already fit and are
    // stored untouched, bit 15 included.
    const Layout layouts[] = {{0xF800, 0x07E0, 0x001F, {0x7FFF, 0x7C00, 0x03E0, 0x001F}},
                              {0x7C00, 0x03E0, 0x001F, {0xFFFF, 0xF800, 0x07E0, 0x001F}}};
    for (const Layout& l : layouts) {
        kq_dsp_set_pixel_format(l.r, l.g, l.b);
        Source s(4, 1, 16);
        std::memcpy(s.b.pixels, words, 8);
        ASSERT_EQ(kq_bit_save(&s.b, "x.tga", nullptr, 0), 1);
        const std::string file = read_file("x.tga");
        ASSERT_EQ(file.size(), 18u + 8u);
        EXPECT_EQ(file[16], 16);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(uint16_t(uint8_t(file[18 + 2 * i]) | uint8_t(file[19 + 2 * i]) << 8), l.expected[i]) << i;
    }
}

// ---- snapshots ----

TEST_F(PictureFileTest, SnapshotsTakeTheFirstFreeNumber) {
    Source eight(3, 2, 8);
    ASSERT_EQ(kq_dsp_snapshot_of(&eight.b), 1);
    EXPECT_TRUE(file_exists("Snap0000.pcx"));
    // Even an empty file takes up its number.
    write_file("Snap0001.pcx", "");
    ASSERT_EQ(kq_dsp_snapshot_of(&eight.b), 1);
    EXPECT_TRUE(file_exists("Snap0002.pcx"));
    // The renamed file must still count as number 2, so the search for a free number ignores case.
    std::rename("Snap0002.pcx", "SNAP0002.PCX");
    ASSERT_EQ(kq_dsp_snapshot_of(&eight.b), 1);
    EXPECT_TRUE(file_exists("Snap0003.pcx"));

    Source deep(3, 2, 16);
    ASSERT_EQ(kq_dsp_snapshot_of(&deep.b), 1);
    // The .tga names are numbered on their own: 0 is free here although .pcx files with numbers 0
    // to 3 exist.
    EXPECT_TRUE(file_exists("Snap0000.tga"));
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(PictureFileTest, SnapshotsStopAtTenThousand) {
    // Fills the numbers 0000 to 9999, all that four digits can give, so the search finds no free
    // name.
    for (int n = 0; n < KQ_DSP_SNAPSHOT_LIMIT; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Snap%04d.pcx", n);
        write_file(name, "");
    }
    Source eight(3, 2, 8);
    EXPECT_EQ(kq_dsp_snapshot_of(&eight.b), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{
                               "Sorry, there are already 10000 snapshots in this directory. Please delete a few of "
                               "them if you want to take new ones."});
}

}  // namespace

// ---- damaged files ----

// Each header byte and the first body bytes of every small fixture, set in
// turn to each of a few telling values: every load either succeeds with a
// consistent record or fails with the record cleared, and nothing stays
// allocated either way. The sanitizer build catches any stray access.
TEST_F(PictureFileTest, EveryDamagedSmallFixtureLoadsOrFailsCleanly) {
    // header is the count of bytes before the pixel data, which for the mapped TGA includes the ID
    // field and the colour map. The damage reaches up to 16 bytes beyond it.
    struct Fixture {
        std::string name;
        std::string file;
        size_t header;
    };
    std::vector<Fixture> fixtures;
    fixtures.push_back({"a.pcx", pcx8(5, 3, index_pattern(5, 3)), 128});
    std::string colours16 = pcx_header(5, 2, 4, 1, 1);
    fixtures.push_back({"b.pcx", colours16 + bytes({0x88, 0x48, 0x28, 0x18, 0xC4, 0x0F}), 128});
    fixtures.push_back({"c.pcx", pcx_header(3, 2, 3, 8, 4) + bytes({10, 11, 12, 0, 20, 21, 0xC3, 22, 0xC8, 9}), 128});
    Pixels pattern = index_pattern(3, 2);
    const std::string rgb(reinterpret_cast<const char*>(pattern.data()), pattern.size());
    gen::TgaImage mapped = tga(1, 8, 3, 2, rgb);
    mapped.map_length = 4;
    mapped.map_entry_bits = 24;
    mapped.colour_map = std::string(12, '\x40');
    mapped.id = "id";
    fixtures.push_back({"d.tga", gen::tga_file(mapped), 18 + 2 + 12});
    for (int bpp : {16, 24, 32}) {
        const std::string pixels = std::string(size_t(6 * bpp / 8), '\x21') + std::string(size_t(bpp / 8), '\x05');
        const std::string name = "e" + std::to_string(bpp);
        fixtures.push_back({name + ".tga", gen::tga_file(tga(2, bpp, 7, 1, pixels, false)), 18});
        fixtures.push_back({name + "r.tga", gen::tga_file(tga(10, bpp, 7, 1, pixels)), 18});
    }
    // Zero and one hit empty and tiny sizes, and 0xFF sets all bits. 0x7F and 0x80 lie on either
    // side of the top bit, which separates raw from repeat packets in TGA and turns a 16-bit size
    // negative when it lands in the high byte.
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    int loads = 0;
    for (const Fixture& f : fixtures) {
        // Some fixtures have fewer than 16 bytes of pixel data, so the range must stop at the end
        // of the file.
        const size_t end = std::min(f.file.size(), f.header + 16);
        for (size_t at = 0; at < end; ++at)
            for (uint8_t v : values) {
                std::string damaged = f.file;
                damaged[at] = char(v);
                write_file(f.name, damaged);
                plat_headless_reset();
                const uint32_t blocks = kq_mem_get_block_count();
                KQ_BITMAP b;
                std::memset(&b, 0xA5, sizeof b);
                const int loaded = kq_bit_load(&b, f.name.c_str(), KQ_BIT_LOAD_PALETTE);
                if (loaded) {
                    ++loads;
                    ASSERT_NE(b.pixels, nullptr) << f.name << " " << at;
                    ASSERT_GT(b.w, 0);
                    ASSERT_GT(b.h, 0);
                    ASSERT_EQ(b.w, b.buffer_w);
                    ASSERT_TRUE(plat_headless_boxes().empty());
                    // The bitmap has to be freed before the block count is compared; the failing
                    // branch has nothing to free.
                    kq_bit_free(&b);
                } else {
                    ASSERT_EQ(b.pixels, nullptr) << f.name << " " << at << " " << int(v);
                    ASSERT_EQ(b.palette, nullptr);
                    ASSERT_LE(plat_headless_boxes().size(), 1u);
                }
                ASSERT_EQ(kq_mem_get_block_count(), blocks) << f.name << " " << at << " " << int(v);
            }
    }
    // Guards against a reader that refuses everything, which would pass the loop above without
    // testing the success branch at all.
    EXPECT_GT(loads, 0);
}
