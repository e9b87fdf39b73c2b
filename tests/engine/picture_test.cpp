#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/mem.h"
#include "platform/os/os.h"
#include "support/eng_support.h"

namespace {

constexpr int kNoExit = -1;

// A PCX header with the given window and bytes per line, then the body.
std::string pcx(int xmin, int ymin, int xmax, int ymax, int bytes_per_line, const std::string& body) {
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    auto put = [&h](int at, int v) {
        h[size_t(at)] = char(v & 0xFF);
        h[size_t(at + 1)] = char((v >> 8) & 0xFF);
    };
    put(4, xmin);
    put(6, ymin);
    put(8, xmax);
    put(10, ymax);
    put(66, bytes_per_line);
    h[65] = 1;
    return h + body + '\x0c' + std::string(768, '\x11');
}

class EnginePictures : public EngineTest {
protected:
    // Reads the picture: the exit code, or kNoExit with the image.
    int read(const std::string& bytes, ENG_PCX_IMAGE* image, int first = 10, int target = 10) {
        write_file("p.pcx", bytes);
        return exit_code_of([&] { load_pcx_file("p.pcx", 236, first, target, image); });
    }
    static std::vector<uint8_t> pixels(const ENG_PCX_IMAGE& image) {
        return std::vector<uint8_t>(image.pixels, image.pixels + image.rows * image.cols);
    }
};

TEST_F(EnginePictures, StoredIndicesAreKeptAndTheLinePadIsDropped) {
    ENG_PCX_IMAGE image{};
    write_picture("g.pcx", 5, 3, [](int x, int y) { return uint8_t(200 + x + 10 * y); });
    ASSERT_EQ(exit_code_of([&] { load_pcx_file("g.pcx", 236, 10, 10, &image); }), kNoExit);
    EXPECT_EQ(image.rows, 3);
    EXPECT_EQ(image.cols, 5);
    EXPECT_EQ(pixels(image), (std::vector<uint8_t>{200, 201, 202, 203, 204, 210, 211, 212, 213, 214, 220, 221,
                                                   222, 223, 224}));
    engine_free(image.pixels);

    // The window starts at 3: 10 columns out of lines of 14.
    std::string body;
    for (int y = 0; y < 2; ++y) body += "\xCE" + std::string(1, char(5 + y));  // 14 bytes of one value
    ASSERT_EQ(read(pcx(3, 0, 12, 1, 14, body), &image), kNoExit);
    EXPECT_EQ(image.cols, 10);
    std::vector<uint8_t> expected(10, 5);
    expected.resize(20, 6);
    EXPECT_EQ(pixels(image), expected);
    engine_free(image.pixels);
}

TEST_F(EnginePictures, ARunCrossingALineEndIsCutThere) {
    ENG_PCX_IMAGE image{};
    // A run of 6 over lines of 4, then the second line's own codes.
    ASSERT_EQ(read(pcx(0, 0, 3, 1, 4, std::string("\xC6\x07\x01\x02\x03\x04", 6)), &image), kNoExit);
    EXPECT_EQ(pixels(image), (std::vector<uint8_t>{7, 7, 7, 7, 1, 2, 3, 4}));
    engine_free(image.pixels);
    // A different target shifts every value.
    ASSERT_EQ(read(pcx(0, 0, 3, 0, 4, "\xC4\x07"), &image, 10, 12), kNoExit);
    EXPECT_EQ(pixels(image), (std::vector<uint8_t>{9, 9, 9, 9}));
    engine_free(image.pixels);
}

TEST_F(EnginePictures, MissingAndDamagedPicturesEndTheProcess) {
    ENG_PCX_IMAGE image{};
    EXPECT_EQ(exit_code_of([&] { load_pcx_file("GFX\\NONE.PCX", 236, 10, 10, &image); }), 1);
    EXPECT_EQ(last_box(), "Error: Cant open the file : GFX\\NONE.PCX");
    struct Case {
        const char* label;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"shorter than a header", std::string(100, '\0')},
        {"xmax below xmin", pcx(5, 0, 3, 0, 4, "\x01")},
        {"bytes per line below the width", pcx(0, 0, 9, 0, 8, "\xC8\x01")},
        {"data ending early", std::string(pcx(0, 0, 3, 3, 4, "\xC4\x01")).substr(0, 130)},
        {"over 32767 rows", pcx(0, -32768, 3, 32767, 4, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(read(c.bytes, &image), 0);
        EXPECT_EQ(last_box(), "Error: The picture file is damaged : p.pcx");
    }
}

TEST_F(EnginePictures, NoMemoryForThePixelsWaitsForAKeyAndEndsWithOne) {
    ENG_PCX_IMAGE image{};
    const std::string bytes = pcx(0, 0, 3, 0, 4, "\xC4\x01");
    write_file("p.pcx", bytes);
    // How many blocks the file module takes before the pixels is its own
    // affair: fail the k-th next block until the pixels' one is hit.
    const std::string message = "Error: Not enough memory for loading the file : p.pcx";
    int code = kNoExit;
    for (int k = 1; k <= 12 && last_box() != message; ++k) {
        plat_fail_reset();
        plat_fail_after(PLAT_FAIL_HEAP_BLOCK, k);
        code = exit_code_of([&] { load_pcx_file("p.pcx", 236, 10, 10, &image); });
        if (code == kNoExit) engine_free(image.pixels);
    }
    plat_fail_reset();
    EXPECT_EQ(last_box(), message);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(console_waits(), 1);
}

TEST_F(EnginePictures, DamagedBytesLoadOrFailCleanly) {
    std::string body;
    for (int y = 0; y < 4; ++y) body += std::string("\xC3\x05\x06\x07", 4);
    const std::string good = pcx(0, 0, 5, 3, 6, body);
    const int32_t blocks = int32_t(kq_mem_get_block_count());
    for (size_t at = 0; at < 128 + body.size(); ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(value);
            ENG_PCX_IMAGE image{};
            const int code = read(bytes, &image);
            ASSERT_TRUE(code == kNoExit || code == 0) << "byte " << at << " = " << int(value);
            if (code == kNoExit) engine_free(image.pixels);
            ASSERT_EQ(int32_t(kq_mem_get_block_count()), blocks) << "byte " << at;
        }
    }
}

}  // namespace
