/*
 * Runs the foundation modules around each picture-file test and builds the palettes, headers and
 * pixels those tests feed to the readers. SetUp starts the modules in dependency order and
 * TearDown stops them in reverse; use_archive swaps the file access in between for one that reads
 * a packed archive.
 */
#include "support/pic_files.h"

#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/io_archive.h"

void FoundationFixture::SetUp() {
    plat_headless_reset();
    plat_fail_reset();
    ASSERT_EQ(kq_error_init(&error_setup_), 1);
    ASSERT_EQ(kq_list_init(&list_setup_), 1);
    ASSERT_EQ(kq_mem_init(&mem_setup_), 1);
    ASSERT_EQ(kq_str_init(&str_setup_), 1);
    ASSERT_EQ(kq_io_init(&io_setup_), 1);
    io_running_ = true;
}

void FoundationFixture::TearDown() {
    // gtest calls TearDown even after a fatal failure in SetUp, so the flag tells whether file
    // access ever started.
    if (io_running_) kq_io_deinit();
    kq_str_deinit();
    kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
    plat_fail_reset();
}

void FoundationFixture::use_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<ArchiveMember> packed;
    for (const auto& [name, data] : members) packed.push_back({name, "", 0x33, data});
    // Packed before the running file access is stopped, so a packer failure leaves it as it was.
    ASSERT_EQ(pack_archive("RESOURCE.DAT", packed), 0);
    kq_io_deinit();
    io_setup_.archive = "RESOURCE.DAT";
    ASSERT_EQ(kq_io_init(&io_setup_), 1);
}

std::vector<std::string> FoundationFixture::box_texts() {
    std::vector<std::string> texts;
    for (const PLAT_BOX_RECORD& box : plat_headless_boxes()) texts.push_back(box.text);
    return texts;
}

gen::Palette test_palette() {
    gen::Palette p{};
    // Entry 200 is (200, 55, 146).
    for (int i = 0; i < 256; ++i) p[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x5A)};
    return p;
}

std::string pcx_header(int width, int height, int planes, int bits, int bpl) {
    gen::PcxHeader h;
    // PCX stores the last column and row, not the size: a width of 17 gives 16.
    h.xmax = int16_t(width - 1);
    h.ymax = int16_t(height - 1);
    h.planes = uint8_t(planes);
    h.bits_per_plane = uint8_t(bits);
    h.bytes_per_line = int16_t(bpl);
    return gen::pcx_header_bytes(h);
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

std::vector<uint8_t> index_pattern(int width, int height) {
    std::vector<uint8_t> p(size_t(width) * size_t(height));
    // 7 is odd, so 256 neighbouring pixels of a row all differ. Pixel (40, 5) is 280 + 65 = 345,
    // stored as 89.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[size_t(y) * size_t(width) + size_t(x)] = uint8_t((x * 7 + y * 13) % 256);
    return p;
}
