// The foundation run as the game runs it: started in order, the INI name read
// from the archive's start-up texts, settings written, lists, memory,
// strings and files used, then stopped in reverse, with the report at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/ini.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/ini_support.h"
#include "support/scratch.h"

namespace {

// The archive member and the loose file share this path but differ in INIFile, so the name that
// comes back tells which of the two was read.
constexpr const char* kTexts = "DATA\\TEXTS.TXT";
constexpr uint64_t kMiB = 1024 * 1024;

// The quiet run compares these by index with the lines under [System], so they must stand in the
// order the file has them. The literal 8 in that test is this array's length.
const char* const kSystemKeys[] = {"TotalRAM",      "FreeRAM",     "UsedRAM",    "MaxNumberAlloc",
                                   "NumberAlloc",   "TotalSizeHeap", "MaxUsedHeap", "UsedHeap"};

class FoundationRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat_headless_reset();
        plat_fail_reset();
        // These figures come back as TotalRAM=536870912 and FreeRAM=268435456, 512 and 256 times
        // 1048576, so the expected lines do not depend on the machine.
        plat_memory_status_fix(512 * kMiB, 256 * kMiB);
        write_ini_archive("RESOURCE.DAT",
                          {{"DATA\\TEXTS.TXT", "[Application]\r\nTitle=Zorblin\r\nINIFile=zorblin.ini\r\n", 0x5A}},
                          0xA5);
        write_file("DATA/TEXTS.TXT", "[Application]\nINIFile=loose.ini\n");
    }
    void TearDown() override { plat_memory_status_unfix(); }

    // Starts everything and reads the INI name from the start-up texts, as
    // the game does before anything writes a setting.
    void start(IniFramework& framework) {
        // The module gets the buffer while it is still empty and keeps the pointer, so the name
        // read into it below is the one kq_io_ini_get_path later uses. The 11 is the length of
        // "zorblin.ini"; "loose.ini" would give 9.
        framework.io.ini = ini_name;
        ASSERT_EQ(framework.start(), 1);
        ASSERT_EQ(kq_io_ini_get_string("Application", "INIFile", ini_name, sizeof ini_name, kTexts), 11);
        ASSERT_STREQ(ini_name, "zorblin.ini") << "the member shadows the loose copy";
    }

    // Needs start() first, since the path is built from the name read there. The second write of
    // Speed must replace the 3 in place: the quiet run expects a single Speed=4, still ahead of
    // Name.
    void write_preferences() {
        const char* path = kq_io_ini_get_path();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), plat_current_dir() + "\\zorblin.ini");
        EXPECT_EQ(kq_io_ini_set_int("Preferences", "Speed", 3, path), 1);
        EXPECT_EQ(kq_io_ini_set_string("Preferences", "Name", "Ada", path), 1);
        EXPECT_EQ(kq_io_ini_set_float("Preferences", "Volume", 0.75f, path), 1);
        EXPECT_EQ(kq_io_ini_set_int("Preferences", "Speed", 4, path), 1);
    }

    // A little of every module, all of it given back.
    void use_every_module() {
        KQ_LIST* list = nullptr;
        ASSERT_EQ(kq_list_create(&list), 1);
        void* block = kq_mem_malloc(64);
        ASSERT_NE(block, nullptr);
        kq_mem_name(block, "run test block");
        kq_list_add(list, block);
        EXPECT_EQ(kq_list_count(list), 1);
        KQ_STRING text = nullptr;
        ASSERT_EQ(kq_str_create(&text, "Zorblin", 0), 1);
        EXPECT_EQ(kq_str_len(text), 7);
        kq_str_destroy(text);
        // The list goes before the block it holds. Destroying it has to leave the element alone,
        // or the kq_mem_free that follows would free the block twice.
        kq_list_destroy(list);
        kq_mem_free(block);

        // The lower-case name must still find DATA\TEXTS.TXT. Unlike the C fgets, kq_io_fgets is
        // expected to drop the line end, so the comparison has none.
        KQ_FILE* texts = kq_io_fopen("data\\texts.txt", "rb");
        ASSERT_NE(texts, nullptr);
        char line[64];
        ASSERT_NE(kq_io_fgets(line, sizeof line, texts), nullptr);
        EXPECT_STREQ(line, "[Application]");
        EXPECT_EQ(kq_io_fclose(texts), 0);
        KQ_FILE* out = kq_io_fopen("out.txt", "w");
        ASSERT_NE(out, nullptr);
        EXPECT_GE(kq_io_fputs("written\n", out), 0);
        EXPECT_EQ(kq_io_fclose(out), 0);
    }

    char ini_name[64] = "";
    ScratchDir dir;
};

// The INI file as lines, each checked to end in CR LF.
std::vector<std::string> crlf_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // "a\r\n\r\n" gives "a" and "", because each search starts just past the last pair. Text
        // after the last pair fails the check and is dropped; an empty file gives no lines.
        size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "the last line ends in CR LF";
        if (end == std::string::npos) break;
        std::string line = bytes.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "no bare LF";
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

TEST_F(FoundationRunTest, QuietRunEndsCleanWithItsStatistics) {
    IniFramework framework(0, "RESOURCE.DAT", nullptr);
    start(framework);
    write_preferences();
    use_every_module();
    EXPECT_EQ(framework.stop(), 1) << "everything was given back";
    EXPECT_TRUE(plat_headless_boxes().empty()) << plat_headless_boxes().front().text;
    EXPECT_EQ(read_file("out.txt"), "written\n");

    std::vector<std::string> lines = crlf_lines(read_file("zorblin.ini"));
    const std::vector<std::string> preferences = {"[Preferences]", "Speed=4", "Name=Ada", "Volume=0.750000", "",
                                                  "[System]"};
    // Six expected lines and eight statistics make 14, which puts TotalRAM at index 6, FreeRAM at
    // 7 and NumberAlloc at 6 + 4 = 10. The loops index on the strength of this size, so it has to
    // be an ASSERT.
    ASSERT_EQ(lines.size(), preferences.size() + 8);
    for (size_t i = 0; i < preferences.size(); ++i) EXPECT_EQ(lines[i], preferences[i]);
    for (size_t i = 0; i < 8; ++i) {
        const std::string& line = lines[preferences.size() + i];
        std::string prefix = std::string(kSystemKeys[i]) + "=";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        std::string value = line.substr(prefix.size());
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(value.find_first_not_of("-0123456789"), std::string::npos) << line;
    }
    EXPECT_EQ(lines[6], "TotalRAM=536870912");
    EXPECT_EQ(lines[7], "FreeRAM=268435456");
    EXPECT_EQ(lines[10], "NumberAlloc=0");
    // The whole directory is compared, so a stray loose.ini or a leftover temporary file would
    // fail here.
    EXPECT_EQ(list_directory(), (std::vector<std::string>{"DATA", "RESOURCE.DAT", "out.txt", "zorblin.ini"}));

    // Left for Python's configparser (tests/ini.cmake).
    if (const char* out = std::getenv("ZORBLIN_RUN_INI_OUT")) {
        std::filesystem::create_directories(out);
        std::filesystem::copy_file("zorblin.ini", std::string(out) + "/zorblin.ini",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(FoundationRunTest, ALoudRunReportsWhatWasLeftInOrder) {
    IniFramework framework(1, "RESOURCE.DAT", nullptr);
    start(framework);
    write_preferences();
    KQ_FILE* left_open = kq_io_fopen("data\\texts.txt", "rb");
    ASSERT_NE(left_open, nullptr);
    void* left_allocated = kq_mem_malloc(100);
    ASSERT_NE(left_allocated, nullptr);
    // Eight characters and a NUL: these 9 bytes, the 100 of the block and the 12 of its element
    // make the 121 in the last box.
    kq_mem_name(left_allocated, "leftover");
    // No box may be up yet, so the four counted after stop() all come from stopping.
    ASSERT_TRUE(plat_headless_boxes().empty()) << plat_headless_boxes().front().text;

    EXPECT_EQ(framework.stop(), 0);
    const std::vector<PLAT_BOX_RECORD>& boxes = plat_headless_boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "In module File I/O \n\n One or more files were not closed\n\n");
    EXPECT_EQ(boxes[0].caption, "Alert");
    EXPECT_EQ(boxes[1].text, "Name: 'data\\texts.txt' File not closed.");
    EXPECT_EQ(boxes[1].caption, "File I/O Info");
    EXPECT_EQ(boxes[2].text, "Pointer not freed before exit! Name: 'leftover' Size: '100'");
    EXPECT_EQ(boxes[2].caption, "Memory Info");
    // 100 bytes, the element (12) and the name with its NUL; its list node
    // went back with the allocation list.
    EXPECT_EQ(boxes[3].text, "Memory not all freed: 121 bytes left");

    std::string ini = read_file("zorblin.ini");
    EXPECT_NE(ini.find("\r\n[System]\r\nTotalRAM="), std::string::npos);
    EXPECT_NE(ini.find("\r\nNumberAlloc=1\r\n"), std::string::npos) << "the block never freed";
}

// The INI keys are 32-bit: a machine with more memory than that reports the
// largest figure the keys can hold.
TEST_F(FoundationRunTest, RamBeyondTwoGibibytesIsWrittenClamped) {
    // Replaces the figures from SetUp. 8192 MiB is 8589934592 bytes and 6144 MiB is 6442450944,
    // both above 2147483647, so both keys must show that same limit.
    plat_memory_status_fix(8192 * kMiB, 6144 * kMiB);
    IniFramework framework(0, "RESOURCE.DAT", nullptr);
    start(framework);
    EXPECT_EQ(framework.stop(), 1);
    std::vector<std::string> lines = crlf_lines(read_file("zorblin.ini"));
    // With no preference written, the file is just the [System] header and its eight keys, with no
    // blank line ahead.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "[System]");
    EXPECT_EQ(lines[1], "TotalRAM=2147483647");
    EXPECT_EQ(lines[2], "FreeRAM=2147483647");
}

}  // namespace
