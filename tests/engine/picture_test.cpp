/*
 * Exercises the loaders for pictures, transparency tables and the scaled background, on good,
 * damaged and missing input. Inputs are mostly built byte by byte, written to disk and loaded
 * under exit_code_of, which turns a loader that ends the process into a number to compare. Pixels
 * of a picture that loads belong to the test, which must pass them to engine_free. The tables, the
 * background and the screen pointer are globals shared by the tests, so EnginePictures resets the
 * tables and the screen pointer after each one, and BackgroundView adds a prepared scaled copy and
 * its own screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/picture_file.h"
#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/mem.h"
#include "platform/os/os.h"
#include "support/eng_support.h"
#include "support/io_archive.h"

namespace {

// What exit_code_of gives when the callable returned normally. It has to differ from 0 and 1,
// which the loaders use as real exit codes.
constexpr int kNoExit = -1;

// A PCX header with the given window and bytes per line, then the body.
std::string pcx(int xmin, int ymin, int xmax, int ymax, int bytes_per_line, const std::string& body) {
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // Stores a 16-bit little-endian field. Negative values go in as two's complement, so -32768
    // becomes the bytes 00 80, which the row-limit case below depends on.
    auto put = [&h](int at, int v) {
        h[size_t(at)] = char(v & 0xFF);
        h[size_t(at + 1)] = char((v >> 8) & 0xFF);
    };
    put(4, xmin);
    put(6, ymin);
    put(8, xmax);
    put(10, ymax);
    put(66, bytes_per_line);
    // One colour plane, so a line of the picture is exactly bytes_per_line bytes of indices.
    h[65] = 1;
    // The 0x0C marker and 768 bytes after the body are the usual 256-colour palette trailer.
    return h + body + '\x0c' + std::string(768, '\x11');
}

class EnginePictures : public EngineTest {
protected:
    // Engine globals are reset before the base class tears down. world_width goes back to 100
    // because a test below sets it to 0, and a failed assertion could leave it there.
    void TearDown() override {
        free_transparency_tables();
        screen_buffer = nullptr;
        world_width = 100;
        EngineTest::TearDown();
    }
    // Reads the picture: the exit code, or kNoExit with the image.
    int read(const std::string& bytes, ENG_PCX_IMAGE* image, int first = 10, int target = 10) {
        // Each call overwrites p.pcx, so damage messages always name that file. After kNoExit the
        // caller owns image->pixels and must free them before reading into the same image again.
        write_file("p.pcx", bytes);
        return exit_code_of([&] { load_pcx_file("p.pcx", 236, first, target, image); });
    }
    // Copies rows * cols bytes out, so the result stays valid after engine_free.
    static std::vector<uint8_t> pixels(const ENG_PCX_IMAGE& image) {
        return std::vector<uint8_t>(image.pixels, image.pixels + image.rows * image.cols);
    }
};

TEST_F(EnginePictures, StoredIndicesAreKeptAndTheLinePadIsDropped) {
    ENG_PCX_IMAGE image{};
    // All these values are 192 or more, the range PCX reserves for run counts, so each must be
    // stored behind a count to survive. With first and target both 10, nothing is shifted.
    write_picture("g.pcx", 5, 3, [](int x, int y) { return uint8_t(200 + x + 10 * y); });
    ASSERT_EQ(exit_code_of([&] { load_pcx_file("g.pcx", 236, 10, 10, &image); }), kNoExit);
    EXPECT_EQ(image.rows, 3);
    EXPECT_EQ(image.cols, 5);
    EXPECT_EQ(pixels(image), (std::vector<uint8_t>{200, 201, 202, 203, 204, 210, 211, 212, 213, 214, 220, 221,
                                                   222, 223, 224}));
    engine_free(image.pixels);

    // The window starts at 3: 10 columns out of lines of 14.
    std::string body;
    // 0xCE is 0xC0 + 14, a run of 14, so one code fills a whole line: 5s on the first, 6s on the
    // second.
    for (int y = 0; y < 2; ++y) body += "\xCE" + std::string(1, char(5 + y));  // 14 bytes of one value
    // The width comes from the window, 12 - 3 + 1 = 10, and not from the 14 bytes per line. The
    // four bytes left over on each line must not spill into the next row.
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
    // A missing picture exits with 1 while a damaged one exits with 0, so the codes tell the two
    // apart as well as the messages do.
    EXPECT_EQ(exit_code_of([&] { load_pcx_file("GFX\\NONE.PCX", 236, 10, 10, &image); }), 1);
    EXPECT_EQ(last_box(), "Error: Cant open the file : GFX\\NONE.PCX");
    struct Case {
        const char* label;
        std::string bytes;
    };
    // Each entry breaks one rule. Xmin 5 with Xmax 3 leaves no width; a window of 10 columns
    // cannot come from lines of 8 bytes; cutting at 130 keeps the header and a single run, which
    // fills one of four lines; rows -32768 to 32767 make 65536 of them.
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
    // Stops at the first k whose failure produces the pixel message, so code holds the exit code
    // of that same attempt. The bound of 12 keeps the loop finite if the message never comes.
    for (int k = 1; k <= 12 && last_box() != message; ++k) {
        // Clears the previous failure setting first, so that k counts from the start of this load.
        plat_fail_reset();
        plat_fail_after(PLAT_FAIL_HEAP_BLOCK, k);
        code = exit_code_of([&] { load_pcx_file("p.pcx", 236, 10, 10, &image); });
        // An attempt may succeed when no block it needed was refused; its pixels are freed so that
        // nothing is carried into the next attempt.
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
    // The count before any load. It must be the same after each one, which shows that the path
    // ending the process gives its blocks back too.
    const int32_t blocks = int32_t(kq_mem_get_block_count());
    // Covers the 128 header bytes and the 16 body bytes but not the palette: 144 positions with 5
    // values each, 720 loads.
    for (size_t at = 0; at < 128 + body.size(); ++at) {
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(value);
            ENG_PCX_IMAGE image{};
            const int code = read(bytes, &image);
            ASSERT_TRUE(code == kNoExit || code == 0) << "byte " << at << " = " << int(value);
            // Must come before the block count is compared, since a loaded image still holds its
            // pixels.
            if (code == kNoExit) engine_free(image.pixels);
            ASSERT_EQ(int32_t(kq_mem_get_block_count()), blocks) << "byte " << at;
        }
    }
}

TEST_F(EnginePictures, TheWindowGivesTheSizeWhereTheFrameworkReadsOnlyXmax) {
    // Xmin 3, Xmax 12, lines of 14: 10 columns here, 13 for the framework.
    std::string body;
    for (int y = 0; y < 2; ++y) body += "\xCE" + std::string(1, char(5 + y));
    write_file("p.pcx", pcx(3, 0, 12, 1, 14, body));
    KQ_BITMAP framework{};
    ASSERT_EQ(kq_bit_load(&framework, "p.pcx", 0), 1);
    // The framework takes Xmax + 1 = 13 and ignores Xmin. The two readers disagree on such a file,
    // so one cannot stand in for the other.
    EXPECT_EQ(framework.w, 13);
    kq_bit_free(&framework);
}

// ---- transparency tables ----

std::string generated_tables() {
    return read_file(std::string(ZORBLIN_BINARY_DIR) + "/data/DATA/TRANSP.TAB");
}

TEST_F(EnginePictures, GeneratedTablesGiveTheUnshadedRowOfTheShadeTable) {
    const std::string file = generated_tables();
    // The layout is one count byte followed by that many tables of 256 x 256 bytes.
    ASSERT_EQ(file.size(), 1u + 5u * 65536u);
    std::filesystem::create_directory("data");
    write_file("data/transp.tab", file);
    ASSERT_EQ(exit_code_of([] { load_transparency_tables("data\\transp.tab"); }), kNoExit);
    ASSERT_EQ(transparency_table_count, 5);
    // 3840 is 15 * 256, so the unshaded row is row 15 of the fifth table. In the file it starts at
    // 1 + 4 * 65536 + 3840 = 265985.
    ASSERT_EQ(unshaded_row, transparency_tables[4] + 3840);
    EXPECT_EQ(std::memcmp(unshaded_row, file.data() + 265985, 256), 0);
    // The row maps each colour to itself, so shading with it would change nothing.
    for (int c = 0; c < 256; ++c) ASSERT_EQ(unshaded_row[c], c);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::memcmp(transparency_table(k), file.data() + 1 + k * 65536, 65536), 0) << k;
    // One past the last table and one before the first both give null instead of an address
    // outside the tables.
    EXPECT_EQ(transparency_table(5), nullptr);
    EXPECT_EQ(transparency_table(-1), nullptr);

    free_transparency_tables();
    EXPECT_EQ(transparency_table_count, 0);
    EXPECT_EQ(unshaded_row, nullptr);
    EXPECT_EQ(transparency_tables[0], nullptr);
    // A second call with nothing loaded must be harmless and raise no message box.
    free_transparency_tables();
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(EnginePictures, TablesComeFromTheArchiveWithoutReadingOnIntoTheNextMember) {
    // Three tables claimed, two stored: the member after them must not pass
    // for the third.
    std::string tables(1 + 2 * 65536, '\x2A');
    tables[0] = 3;
    ASSERT_EQ(pack_archive("RESOURCE.DAT", {{"DATA\\TRANSP.TAB", "", 0x33, tables},
                                            {"DATA\\NEXT.BIN", "", 0x33, std::string(70000, 'n')}}),
              0);
    use_archive("RESOURCE.DAT");
    EXPECT_EQ(exit_code_of([] { load_transparency_tables("data\\transp.tab"); }), 0);
    EXPECT_EQ(last_box(), "Error: The transparency table file is damaged : data\\transp.tab");
    // The two tables that were present do not stay behind: a failed load leaves none.
    EXPECT_EQ(transparency_table_count, 0);
}

TEST_F(EnginePictures, FourTablesLeaveShadingUnset) {
    std::string file(1 + 4 * 65536, '\x2A');
    file[0] = 4;
    write_file("t.tab", file);
    ASSERT_EQ(exit_code_of([] { load_transparency_tables("t.tab"); }), kNoExit);
    EXPECT_EQ(transparency_table_count, 4);
    // The unshaded row lies in the fifth table, so a file of four is accepted but leaves it null.
    EXPECT_EQ(unshaded_row, nullptr);
    EXPECT_NE(transparency_table(3), nullptr);
    EXPECT_EQ(transparency_table(4), nullptr);
    // Loading again replaces the tables instead of adding to them.
    ASSERT_EQ(exit_code_of([] { load_transparency_tables("t.tab"); }), kNoExit);
    EXPECT_EQ(transparency_table_count, 4);
}

TEST_F(EnginePictures, MissingOrDamagedTablesEndTheProcess) {
    EXPECT_EQ(exit_code_of([] { load_transparency_tables("data\\transp.tab"); }), 0);
    EXPECT_EQ(last_box(), "Error: Cant open transparency table : data\\transp.tab");
    // Every value of N on a file of two tables: 0..2 load, the rest are
    // damaged (more than 20, or more than the file holds).
    std::string file(1 + 2 * 65536, '\x11');
    // 0x80 and 0xFF matter because, read as signed bytes, they would be negative and slip under
    // both upper limits.
    for (uint8_t n : {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xFF}) {
        SCOPED_TRACE(int(n));
        file[0] = char(n);
        write_file("t.tab", file);
        const int32_t blocks = int32_t(kq_mem_get_block_count());
        const int code = exit_code_of([] { load_transparency_tables("t.tab"); });
        if (n <= 2) {
            EXPECT_EQ(code, kNoExit);
            EXPECT_EQ(transparency_table_count, n);
            free_transparency_tables();
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(last_box(), "Error: The transparency table file is damaged : t.tab");
            EXPECT_EQ(transparency_table_count, 0);
        }
        // Holds on both paths: after the explicit free for 0 to 2 tables, and straight after the
        // failure for the rest.
        EXPECT_EQ(int32_t(kq_mem_get_block_count()), blocks);
    }
    // An empty file lacks even the count byte. It counts as damaged, not as missing.
    write_file("t.tab", "");
    EXPECT_EQ(exit_code_of([] { load_transparency_tables("t.tab"); }), 0);
    EXPECT_EQ(last_box(), "Error: The transparency table file is damaged : t.tab");
}

// ---- background ----

TEST_F(EnginePictures, TheFirstBackgroundStaysUntilFreed) {
    write_plain_picture("a.pcx", 2, 1, 1);
    write_plain_picture("b.pcx", 2, 1, 3);
    load_background("a.pcx");
    // Has no effect, because a background is already loaded: the pixel below is still 1 from
    // a.pcx. Changing the picture takes a free_background first.
    load_background("b.pcx");
    ASSERT_EQ(background_loaded, 1);
    EXPECT_EQ(background.pixels[0], 1);
    free_background();
    EXPECT_EQ(background_loaded, 0);
    EXPECT_EQ(background.pixels, nullptr);
    load_background("b.pcx");
    EXPECT_EQ(background.pixels[0], 3);
}

TEST_F(EnginePictures, ResizingScalesByWholeNumberSteps) {
    resize_background(3, 5);  // nothing loaded: the size is only stored
    EXPECT_EQ(background_scaled_rows, 3);
    EXPECT_EQ(background_scaled_exists, 0);

    write_picture("a.pcx", 2, 2, [](int x, int y) { return uint8_t(x + 2 * y); });
    load_background("a.pcx");
    // Rows step by 2 * 65536 / 3 = 43690, giving positions 0, 0.67 and 1.33, so source row 0 is
    // used twice and row 1 once.
    resize_background(3, 5);
    ASSERT_EQ(background_scaled_exists, 1);
    // Step 2 * 65536 / 5 = 26214: positions 0, 0.4, 0.8, 1.2, 1.6.
    EXPECT_EQ(std::vector<uint8_t>(background_scaled, background_scaled + 15),
              (std::vector<uint8_t>{0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 2, 2, 2, 3, 3}));
    // A zero size frees the old copy and makes no new one, yet the requested size is still stored.
    resize_background(0, 5);
    EXPECT_EQ(background_scaled_exists, 0);
    EXPECT_EQ(background_scaled, nullptr);
    EXPECT_EQ(background_scaled_cols, 5);
}

class BackgroundView : public EnginePictures {
protected:
    // A 320 x 200 picture whose pixel (x, y) is x % 200 + 1 on even rows and
    // y % 200 + 1 on odd ones, scaled to 480 x 300 for a 320 x 200 view.
    void SetUp() override {
        EnginePictures::SetUp();
        // Values run from 1 to 200, so none equals the 0 the screen is cleared to. Even rows vary
        // by column and odd ones by row, so a window shifted either way shows up.
        write_picture("sky.pcx", 320, 200, [](int x, int y) { return uint8_t((y & 1 ? y : x) % 200 + 1); });
        load_background("sky.pcx");
        // The copy is larger than the view by 100 rows and 160 columns, which is the room the
        // camera can pan in.
        resize_background(300, 480);
        screen.assign(320 * 200, 0);
        screen_buffer = screen.data();
    }
    // Whether the screen holds the copy's 320 x 200 window at (row, col).
    bool shows(int row, int col) const {
        for (int y = 0; y < 200; ++y)
            if (std::memcmp(&screen[size_t(y * 320)], &background_scaled[(row + y) * 480 + col], 320) != 0) return false;
        return true;
    }
    std::vector<uint8_t> screen;
};

TEST_F(BackgroundView, TheCameraPansAcrossTheScaledCopy) {
    const double w = world_width * cell_size;
    struct Case {
        double x, y;
        int row, col;
    };
    // Across the world x moves the window from column 0 to 159, with 79 in the middle. Height 0
    // gives row 50, half of the 100 spare rows; going up lowers the row to 0 and going down raises
    // it to 100.
    const Case cases[] = {
        {w / 2, 0, 50, 79}, {0, 0, 50, 0}, {w, 0, 50, 159},
        {w / 2, w / 2, 0, 79},  // higher: the window moves up
        // Outside the world the offsets stay within the copy.
        {-w, 0, 50, 0}, {3 * w, 0, 50, 159}, {0, -w, 100, 0}, {0, 5 * w, 0, 0}, {NAN, NAN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Clearing first keeps the previous case's frame from passing for this one.
        std::fill(screen.begin(), screen.end(), 0);
        draw_background(c.x, c.y);
        EXPECT_TRUE(shows(c.row, c.col));
    }
    // The copy's last column never shows.
    draw_background(w, 0);
    EXPECT_EQ(screen[319], background_scaled[50 * 480 + 478]);
}

TEST_F(BackgroundView, ZeroWidthWorldsAndSmallCopiesStayInside) {
    world_width = 0;
    // With no world width the camera position has no influence: the window sits where x = 0, y = 0
    // would put it, although both are 500.
    draw_background(500, 500);
    EXPECT_TRUE(shows(50, 0));

    world_width = 100;
    resize_background(100, 150);  // smaller than the view
    // 0xEE is 238, above every colour in the picture, so it marks pixels that were not drawn.
    std::fill(screen.begin(), screen.end(), 0xEE);
    draw_background(600, 0);
    // A copy smaller than the view is drawn once from the top left corner. Column 150 and row 100
    // are the first beyond it and must keep the filler.
    EXPECT_EQ(std::memcmp(&screen[0], background_scaled, 150), 0);
    EXPECT_EQ(screen[150], 0xEE);
    EXPECT_EQ(std::memcmp(&screen[99 * 320], background_scaled + 99 * 150, 150), 0);
    EXPECT_EQ(screen[100 * 320], 0xEE);

    // Without a scaled copy draw_background leaves the screen alone, though the background itself
    // is still loaded.
    free_resized_background();
    std::fill(screen.begin(), screen.end(), 0xEE);
    draw_background(0, 0);
    EXPECT_EQ(screen[0], 0xEE);
}

}  // namespace
