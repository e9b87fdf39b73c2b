/*
 * Checks the kq_io calls against small archives and disk files that the tests write themselves. A
 * typical test packs or writes its input, starts the module, opens names through kq_io_fopen, and
 * compares the bytes, positions and return values it gets back. Errors are observed through two
 * shared channels: the global error code, which is reset before the call under test, and the
 * message boxes recorded by the headless platform. The fixture starts the error, list, memory and
 * string modules first and stops them in reverse, while the file module is started inside the
 * tests because its archive has to exist beforehand. Some tests also inject write or allocation
 * failures and compare the allocated byte count before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error.h"
#include "foundation/io.h"
#include "foundation/io_internal.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "platform/win/win.h"
#include "support/io_archive.h"
#include "support/scratch.h"

namespace {

// Lies outside the codes the module raises. Zero would not do, since a failed allocation in
// kq_io_fopen raises code 0.
constexpr int kNoCode = -1;

// Keeps NUL bytes that the usual std::string constructor would stop at. N counts the closing NUL
// of the literal, hence N - 1: "A\0A\0" has N = 5 and gives 4 bytes.
template <size_t N>
std::string lit(const char (&s)[N]) {
    return std::string(s, N - 1);
}

// Every byte value, so that each key meets CR, LF, NUL and 0xFF both ways.
std::string all_bytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// Owns the setup records of all five modules and the start and stop of the file module. A test
// body calls start() after preparing its files; TearDown stops whatever is still running.
class IoTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown. The order
    // matters to TearDown, which undoes it from the end.
    void SetUp() override {
        plat_headless_reset();
        plat_fail_reset();
        ASSERT_EQ(kq_error_init(&error_setup), 1);
        ASSERT_EQ(kq_list_init(&list_setup), 1);
        ASSERT_EQ(kq_mem_init(&mem_setup), 1);
        ASSERT_EQ(kq_str_init(&str_setup), 1);
    }
    void TearDown() override {
        // The file module goes first because its records live in memory counted by the memory
        // module. The flag is false after stop(), which prevents a second deinit.
        if (io_running) kq_io_deinit();
        kq_str_deinit();
        kq_mem_deinit();
        kq_list_deinit();
        kq_error_deinit();
        plat_fail_reset();
    }

    // Returns the result of kq_io_init, 1 for loaded and 0 for refused. A null archive starts the
    // module with disk files alone.
    int start(const char* archive = "RESOURCE.DAT", int32_t show = 0) {
        io_setup.show = show;
        io_setup.archive = archive;
        // Set before the call, so that a refused archive is followed by a deinit too: the module
        // stays usable for disk files after returning 0.
        io_running = true;
        return kq_io_init(&io_setup);
    }
    void stop() {
        kq_io_deinit();
        io_running = false;
    }
    // An ASSERT in a helper leaves just the helper, so after a failed pack the test goes on and
    // fails again at start().
    static void pack(const std::vector<ArchiveMember>& members, const char* out = "RESOURCE.DAT") {
        ASSERT_EQ(pack_archive(out, members), 0);
    }

    // The code of the last raise when it came from the file module.
    static int file_code() {
        // The error code is shared by all modules, so the number alone could belong to another
        // one. The module name is checked first, and a raise from elsewhere counts as kNoCode.
        const KQ_ERROR_MODULE* m = kq_error_module(kq_error_current_module);
        return m && std::strcmp(m->name, "File I/O") == 0 ? kq_error_code : kNoCode;
    }
    // Needed before a call whose code is checked, because a successful call does not have to clear
    // the code of an earlier failure.
    static void forget_code() { kq_error_code = kNoCode; }

    static std::vector<std::string> box_texts() {
        std::vector<std::string> out;
        for (const PLAT_BOX_RECORD& box : plat_headless_boxes()) out.push_back(box.text);
        return out;
    }

    // With an item size of 1 the returned item count is also the byte count. A 256 byte member
    // takes 36 reads of 7, one of 4, and a last one returning 0 that ends the loop.
    static std::string read_fread(KQ_FILE* f) {
        std::string out;
        char buf[7];  // an odd size, so reads end inside items of the member
        size_t n;
        while ((n = kq_io_fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        return out;
    }
    static std::string read_fgetc(KQ_FILE* f) {
        std::string out;
        // An int, so that the byte 0xFF (255) stays distinct from the end value -1. Were it
        // narrowed to char first, a binary member could appear to end early.
        int c;
        while ((c = kq_io_fgetc(f)) != -1) out += static_cast<char>(c);
        return out;
    }
    // Collects one string per successful call; n is the buffer size, so a piece has at most n - 1
    // characters. Each piece is taken as a C string and therefore ends at the first NUL in the
    // line.
    static std::vector<std::string> read_fgets(KQ_FILE* f, int n = 64) {
        std::vector<std::string> out;
        std::vector<char> buf(static_cast<size_t>(n));
        while (kq_io_fgets(buf.data(), n, f)) out.emplace_back(buf.data());
        return out;
    }
    // Opens, reads to the end with the given reader and closes again. A failed open becomes a
    // marker text, so a comparison fails with a readable message instead of passing a null file
    // on.
    static std::string whole(const char* name, std::string (*how)(KQ_FILE*)) {
        KQ_FILE* f = kq_io_fopen(name, "rb");
        if (!f) return "<not opened>";
        std::string s = how(f);
        kq_io_fclose(f);
        return s;
    }

    // Stops the module under its show flag and expects no file reported.
    void expect_nothing_left_open() {
        // Old boxes are dropped and show is raised just before deinit, which reads the flag from
        // io_setup at that moment. A file left open would then produce both code 8 and boxes.
        plat_headless_reset();
        io_setup.show = 1;
        forget_code();
        stop();
        EXPECT_EQ(file_code(), kNoCode);
        EXPECT_TRUE(plat_headless_boxes().empty());
    }

    ScratchDir scratch;
    KQ_ERROR_SETUP error_setup = {0};
    KQ_LIST_SETUP list_setup = {0};
    KQ_MEM_SETUP mem_setup = {0, 0};
    KQ_STR_SETUP str_setup = {0};
    KQ_IO_SETUP io_setup = {0, nullptr, nullptr};
    // Tells whether a deinit is owed, not whether init succeeded.
    bool io_running = false;
};

// The fields of a packed member are its name, a second name, its key and its content. The disk
// copy under the same path has different text, so the content shows which source answered.
TEST_F(IoTest, MemberIsFoundInAnyCaseAndShadowsTheDiskFile) {
    pack({{"DATA\\TEXTS.TXT", "", 0, "from the archive"}, {"DATA\\LEVELS.TXT", "LEVELS.TXT", 0, "levels"}});
    write_file("data/texts.txt", "from the disk");
    write_file("data/other.txt", "only on disk");
    ASSERT_EQ(start(), 1);

    for (const char* name : {"DATA\\TEXTS.TXT", "data\\texts.txt", "Data\\Texts.txt"}) {
        SCOPED_TRACE(name);
        KQ_FILE* f = kq_io_fopen(name, "rb");
        ASSERT_NE(f, nullptr);
        // 1 marks a member of the archive; a file opened from disk has 0. The record keeps the
        // caller's spelling of the name, not the stored one.
        EXPECT_EQ(f->archive_index, 1);
        EXPECT_STREQ(f->name, name);
        EXPECT_EQ(read_fread(f), "from the archive");
        kq_io_fclose(f);
    }
    EXPECT_EQ(whole("levels.txt", read_fread), "levels");  // the second name
    // No path normalisation: a name must match as stored.
    EXPECT_EQ(whole("data/texts.txt", read_fread), "from the disk");
    // No member has this name, so the open goes on to the disk, where the backslash is translated.
    EXPECT_EQ(whole("data\\other.txt", read_fread), "only on disk");
}

// Packs the same binary and text content under three keys and reads it by blocks, by single bytes
// and by lines. A reader that skipped or misapplied the key would differ from the others.
TEST_F(IoTest, EveryKeyGivesBackTheSourceThroughEachRead) {
    const std::string bytes = all_bytes();
    // CR LF, a blank line, LF CR, bytes that the keys turn into line ends,
    // and a NUL, which ends the C string of the last line.
    const std::string text = lit("line one\r\nline two\r\n\r\n\n\r-\x07\xf8\xff\0 end");
    // After "line two" the first CR LF ends that line and the second gives one blank line. LF CR
    // then counts as a single pair and gives the other blank one, so there are two empty strings,
    // not three.
    const std::vector<std::string> lines = {"line one", "line two", "", "", lit("-\x07\xf8\xff")};
    const int keys[] = {0x00, 0x07, 0xFF};
    std::vector<ArchiveMember> members;
    for (int key : keys) {
        members.push_back({"BIN" + std::to_string(key), "", key, bytes});
        members.push_back({"TXT" + std::to_string(key), "", key, text});
    }
    pack(members);
    ASSERT_EQ(start(), 1);

    for (int key : keys) {
        SCOPED_TRACE(key);
        const std::string bin = "BIN" + std::to_string(key), txt = "TXT" + std::to_string(key);
        EXPECT_EQ(whole(bin.c_str(), read_fread), bytes);
        EXPECT_EQ(whole(bin.c_str(), read_fgetc), bytes);
        EXPECT_EQ(whole(txt.c_str(), read_fread), text);
        EXPECT_EQ(whole(txt.c_str(), read_fgetc), text);
        KQ_FILE* f = kq_io_fopen(txt.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_fgets(f), lines);
        kq_io_fclose(f);
    }
}

TEST_F(IoTest, ReadsStopAtTheMemberEnd) {
    // The neighbour's bytes would come out descrambled with the wrong key.
    pack({{"A", "", 0x07, "0123456789"}, {"B", "", 0x00, "neighbour"}});
    ASSERT_EQ(start(), 1);
    // The count runs across files and calls, so it is set to zero before the figures below are
    // compared.
    kq_io_set_read_count(0);

    KQ_FILE* f = kq_io_fopen("A", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16];
    // The filler makes writes beyond the returned items visible in the second half of the buffer.
    std::memset(buf, '#', sizeof buf);
    // Two whole items of 4 fit; the last 2 bytes are not part of any item
    // returned, and nothing beyond the bytes read is touched.
    EXPECT_EQ(kq_io_fread(buf, 4, 4, f), 2u);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    EXPECT_EQ(std::string(buf + 8, 8), "########");
    EXPECT_EQ(kq_io_get_read_count(), 8);
    // The block read took 8 of the 10 bytes and left the incomplete third item unread, so single
    // reads continue at '8'.
    EXPECT_EQ(kq_io_fgetc(f), '8');
    EXPECT_EQ(kq_io_fgetc(f), '9');
    EXPECT_EQ(kq_io_fgetc(f), -1);
    EXPECT_EQ(kq_io_fread(buf, 1, 4, f), 0u);
    EXPECT_EQ(kq_io_fgets(buf, sizeof buf, f), nullptr);
    // 8 bytes from the block read plus 2 single ones. The three attempts at the end add nothing
    // and do not move the position.
    EXPECT_EQ(kq_io_get_read_count(), 10);
    EXPECT_EQ(kq_io_ftell(f), 10);
    kq_io_fclose(f);
}

// FIRST is packed ahead of the member under test, so a position counted from the archive's start
// instead of the member's would be off.
TEST_F(IoTest, PositionsAreRelativeToTheMember) {
    const std::string body = "abcdefghij";
    pack({{"FIRST", "", 0, "xxxxxxx"}, {"SECOND", "", 0x31, body}});
    write_file("disk.txt", body);
    ASSERT_EQ(start(), 1);

    KQ_FILE* f = kq_io_fopen("second", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_io_ftell(f), 0);
    EXPECT_FALSE(kq_io_feof(f));
    EXPECT_EQ(kq_io_fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(kq_io_ftell(f), 10);
    // For a member the end is a matter of position, so a seek to it is enough and no failed read
    // is needed.
    EXPECT_TRUE(kq_io_feof(f));

    struct Step {
        long offset;
        int whence;
        long at;
    };
    // The byte read after each seek moves the position on by one, which the relative steps
    // include: 2 is read, leaving 3, and 3 + 4 = 7; later 7 is read, leaving 8, and 8 - 1 = 7.
    const Step steps[] = {{2, SEEK_SET, 2}, {4, SEEK_CUR, 7}, {-3, SEEK_END, 7}, {-1, SEEK_CUR, 7}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(kq_io_fseek(f, s.offset, s.whence), 0);
        EXPECT_EQ(kq_io_ftell(f), s.at);
        EXPECT_EQ(kq_io_fgetc(f), body[static_cast<size_t>(s.at)]);
    }
    // Before the member's start is refused like before a file's start.
    EXPECT_NE(kq_io_fseek(f, -1, SEEK_SET), 0);
    // 10 - 20 is 10 bytes before the member. Refused seeks leave the position at 8, where the last
    // step's read had put it.
    EXPECT_NE(kq_io_fseek(f, -20, SEEK_END), 0);
    EXPECT_EQ(kq_io_ftell(f), 8);
    kq_io_rewind(f);
    EXPECT_EQ(kq_io_ftell(f), 0);
    EXPECT_EQ(kq_io_fgetc(f), 'a');
    kq_io_fclose(f);

    // A disk file reports its end only once a read has run into it.
    KQ_FILE* d = kq_io_fopen("disk.txt", "rb");
    ASSERT_NE(d, nullptr);
    char buf[10];
    EXPECT_EQ(kq_io_fread(buf, 1, 10, d), 10u);
    EXPECT_FALSE(kq_io_feof(d));
    EXPECT_EQ(kq_io_fgetc(d), -1);
    EXPECT_TRUE(kq_io_feof(d));
    kq_io_fclose(d);
}

// Runs each content through kq_io_fgets as a member under two keys and as a disk file. The two
// sources agree except on a CR that is not followed by LF.
TEST_F(IoTest, FgetsSplitsLinesAlikeFromMembersAndDisk) {
    using Pieces = std::vector<std::string>;
    // The content, the buffer size passed to kq_io_fgets, and the pieces expected from a member
    // and from the disk.
    struct Case {
        std::string content;
        int n;
        Pieces member;
        Pieces disk;
    };
    // With n = 3 a piece holds two characters. In "AB\nCD" the first call is full after AB and has
    // not seen the LF, so the next call meets it at once and returns an empty line before CD. In
    // "ABCDE\nFG" the E leaves room for the LF, so no empty piece follows.
    const std::vector<Case> cases = {
        {"AB\r\nCD", 64, {"AB", "CD"}, {"AB", "CD"}},
        {"AB\rCD", 64, {"AB", "CD"}, {"AB\rCD"}},
        // A lone CR after LF is a second line end on disk but a pair here.
        {"AB\n\rCD", 64, {"AB", "CD"}, {"AB", "\rCD"}},
        {"AB\n\nCD", 64, {"AB", "", "CD"}, {"AB", "", "CD"}},
        {"\r\n", 64, {""}, {""}},
        // Cut at n - 1 characters.
        {"ABCDE\nFG", 3, {"AB", "CD", "E", "FG"}, {"AB", "CD", "E", "FG"}},
        {"AB\nCD", 3, {"AB", "", "CD"}, {"AB", "", "CD"}},
        {"ABCD\r\nEF", 3, {"AB", "CD", "", "EF"}, {"AB", "CD", "", "EF"}},
    };
    std::vector<ArchiveMember> members;
    for (size_t i = 0; i < cases.size(); ++i)
        for (int key : {0x00, 0x07}) members.push_back({"M" + std::to_string(i) + "K" + std::to_string(key), "", key, cases[i].content});
    pack(members);
    ASSERT_EQ(start(), 1);

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // PrintToString shows CR and LF as escapes, which keeps the trace on one line.
        SCOPED_TRACE(testing::PrintToString(c.content) + " n=" + std::to_string(c.n));
        for (int key : {0x00, 0x07}) {
            KQ_FILE* f = kq_io_fopen(("M" + std::to_string(i) + "K" + std::to_string(key)).c_str(), "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(read_fgets(f, c.n), c.member) << "key " << key;
            kq_io_fclose(f);
        }
        write_file("disk.txt", c.content);
        KQ_FILE* d = kq_io_fopen("disk.txt", "rb");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(read_fgets(d, c.n), c.disk);
        kq_io_fclose(d);
    }
}

// A ends in CR and its neighbour B begins with LF, which would form a pair if the reader looked
// past the member's end.
TEST_F(IoTest, FgetsTakesALineEndPartnerOnlyInsideTheMember) {
    pack({{"A", "", 0, "AB\r"}, {"B", "", 0, "\nCD"}});
    ASSERT_EQ(start(), 1);
    KQ_FILE* f = kq_io_fopen("A", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16];
    kq_io_set_read_count(0);
    ASSERT_NE(kq_io_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "AB");
    // Two letters and the CR make 3. Taking the neighbour's LF as the partner would give 4 here
    // and in the read count.
    EXPECT_EQ(kq_io_ftell(f), 3);
    EXPECT_EQ(kq_io_get_read_count(), 3);
    EXPECT_TRUE(kq_io_feof(f));
    EXPECT_EQ(kq_io_fgets(buf, sizeof buf, f), nullptr);
    kq_io_fclose(f);
}

TEST_F(IoTest, WritesIntoAMemberAreRefusedAndNeverChangeTheArchive) {
    pack({{"DATA\\TEXTS.TXT", "", 0x20, "member text"}});
    // The bytes on disk before any open serve as the reference after each mode.
    const std::string archive = read_file("RESOURCE.DAT");
    ASSERT_EQ(start(), 1);

    for (const char* mode : {"wb", "w", "w+", "wt", "wb+", "a", "a+", "r+", "r+b"}) {
        SCOPED_TRACE(mode);
        plat_headless_reset();
        KQ_FILE* f = kq_io_fopen("DATA\\TEXTS.TXT", mode);
        // Opening succeeds in all these modes and still yields the member; the refusal comes with
        // the write itself.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->archive_index, 1);
        EXPECT_TRUE(f->mode & KQ_IO_WRITE);
        forget_code();
        EXPECT_EQ(kq_io_fwrite("xy", 1, 2, f), -1);
        EXPECT_EQ(file_code(), 25);
        EXPECT_EQ(kq_io_fputc('x', f), -1);
        EXPECT_EQ(kq_io_fputs("xy", f), -1);
        // Shown although the module's show flag is 0.
        const std::string alert =
            "In module File I/O \n\n Attempting to write into the resource. This is not allowed.\n\nDATA\\TEXTS.TXT";
        // One box from each of the three write calls, with the same text.
        EXPECT_EQ(box_texts(), std::vector<std::string>(3, alert));
        // Depends on the mode: "r+" and "w+" carry the read bit, "a+" does not. The full text is
        // expected even for "w+", which would have emptied a disk file.
        if (f->mode & KQ_IO_READ) {
            EXPECT_EQ(read_fread(f), "member text");
        }
        kq_io_fclose(f);
        EXPECT_EQ(read_file("RESOURCE.DAT"), archive);
    }
}

// When the archive cannot be written, an open for writing goes to a disk file of the same name
// instead of the member. Later reads of that name still prefer the archive.
TEST_F(IoTest, AMemberOnAReadOnlyArchiveOpensForWritingOnDisk) {
    pack({{"DATA\\TEXTS.TXT", "", 0, "member text"}});
    const std::string archive = read_file("RESOURCE.DAT");
    // Brings the data directory into being, since opening a file with "wb" does not create its
    // parent.
    write_file("data/keep", "");
    ASSERT_EQ(start(), 1);
    plat_set_read_only("RESOURCE.DAT", 1);

    forget_code();
    KQ_FILE* f = kq_io_fopen("DATA\\TEXTS.TXT", "wb");
    ASSERT_NE(f, nullptr);
    // The code is raised although the open succeeds, so a caller has to judge success by the
    // returned pointer.
    EXPECT_EQ(file_code(), 11);
    EXPECT_EQ(f->archive_index, 0);
    EXPECT_EQ(kq_io_fwrite("disk", 1, 4, f), 4);
    EXPECT_EQ(kq_io_fclose(f), 0);
    // The directory was matched to the existing lower case one, while the new file keeps the
    // caller's capitals.
    EXPECT_EQ(read_file("data/TEXTS.TXT"), "disk");
    EXPECT_EQ(read_file("RESOURCE.DAT"), archive);
    // Reading still comes from the archive.
    EXPECT_EQ(whole("DATA\\TEXTS.TXT", read_fread), "member text");
}

// Init returns 0 and shows its box even with show at 0, yet the module goes on to serve disk
// files.
TEST_F(IoTest, AMissingArchiveIsAlwaysReportedAndFilesComeFromDisk) {
    write_file("a.txt", "disk");
    EXPECT_EQ(start("RESOURCE.DAT", 0), 0);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_EQ(plat_headless_boxes()[0].text, "In module File I/O \n\n Could not open file\n\nRESOURCE.DAT");
    EXPECT_EQ(whole("a.txt", read_fread), "disk");
}

// Patches one field at a time in a valid archive and expects init to refuse it with code 9 and use
// nothing from it.
TEST_F(IoTest, DamagedArchivesAreRefusedWhole) {
    // One member under TOC key 0, so that fields can be patched in place:
    // "hello" | "A\0A\0" offset size reserved key | trailer.
    ASSERT_EQ(pack_archive("plain.dat", {{"A", "", 0, "hello"}}, 0), 0);
    const std::string plain = read_file("plain.dat");
    // 5 bytes of content, then a record of 17 (two names of 2 bytes, three 32-bit fields, one key
    // byte), then a trailer of 13. The trailer starts with the magic, the TOC offset at +4 and the
    // entry count at +8. The record thus begins at 5 and the trailer at 5 + 17 = 22.
    ASSERT_EQ(plain.size(), 5u + 17u + 13u);
    const size_t toc = 5, trailer = 22;

    // Writes v with its low byte first, so 6 becomes 06 00 00 00. The string is passed by value,
    // which leaves plain untouched for the next case.
    auto put32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // Overwrites as many bytes as it is given, so the file length and the later offsets stay as
    // they were.
    auto put = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first four are shorter than the 13 byte trailer. Fourteen A's from the second name's NUL
    // onward leave no NUL in the table, and the cut record leaves 1 byte after its names where 13
    // are needed. A size of 6 exceeds the 5 bytes before the table. The offset 0xFFFFFFFE plus
    // size 5 wraps to 3 in 32 bits, so a check on that sum alone would accept it.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"8 bytes", plain.substr(plain.size() - 8)},
        {"9 bytes", plain.substr(plain.size() - 9)},
        {"12 bytes", plain.substr(plain.size() - 12)},
        {"wrong magic", put32(plain, trailer, 0xBABEFACF)},
        {"TOC offset at the trailer", put32(plain, trailer + 4, static_cast<uint32_t>(trailer))},
        {"TOC offset past the end", put32(plain, trailer + 4, 0xFFFFFFFF)},
        {"no entries", put32(plain, trailer + 8, 0)},
        {"two entries in a table of one", put32(plain, trailer + 8, 2)},
        {"entry count 0xFFFFFFFF", put32(plain, trailer + 8, 0xFFFFFFFF)},
        {"unterminated last name", put(plain, toc + 3, std::string(14, 'A'))},
        {"record cut short", put(plain, toc, lit("AAAAAAAAAAAAAA\0\0\0"))},
        {"member runs into the table", put32(plain, toc + 4 + 4, 6)},
        {"member offset past the table", put32(plain, toc + 4, 0xFFFFFFFE)},
    };
    // Confirms the layout the offsets rely on. An empty second name is stored as a copy of the
    // first.
    ASSERT_EQ(plain.substr(toc, 4), std::string("A\0A\0", 4));
    write_file("a", "disk copy");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("RESOURCE.DAT", c.bytes);
        forget_code();
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(file_code(), 9);
        // The name must fall through to the disk copy, which shows that no entry of the refused
        // table stayed in use.
        EXPECT_EQ(whole("A", read_fread), "disk copy");
        stop();
    }
    // The unpatched archive loads, so each refusal is the patch's doing.
    write_file("RESOURCE.DAT", plain);
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(whole("A", read_fread), "hello");
}

// Places are bits, 1 for the archive and 2 for the disk, both in the question and in the answer.
TEST_F(IoTest, FileExistsReportsWhereANameWasFound) {
    pack({{"BOTH", "", 0, "m"}, {"MEMBER", "", 0, "m"}});
    write_file("BOTH", "d");
    write_file("disk", "d");
    ASSERT_EQ(start(), 1);
    struct Case {
        const char* name;
        int where;
        int found;
    };
    // A name missing from the archive is looked up on disk even when just the archive was asked
    // for, so "disk" with 1 answers 2. The reverse does not hold: "member" with 2 answers 0.
    const Case cases[] = {
        {"both", 3, 3},   {"member", 3, 1}, {"member", 1, 1}, {"member", 2, 0}, {"disk", 3, 2},
        {"disk", 1, 2},   {"disk", 2, 2},   {"none", 3, 0},   {nullptr, 3, 0},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, hence the substitute text.
        SCOPED_TRACE(std::string(c.name ? c.name : "NULL") + " " + std::to_string(c.where));
        forget_code();
        EXPECT_EQ(kq_io_file_exists(c.name, c.where), c.found);
        EXPECT_EQ(file_code(), kNoCode);
    }
    // The probe leaves the open alert on for everyone else.
    forget_code();
    EXPECT_EQ(kq_io_fopen("none", "rb"), nullptr);
    EXPECT_EQ(file_code(), 1);
}

// The directory part runs through the last backslash or colon and includes it. The result is its
// length without the NUL.
TEST_F(IoTest, FgetdirCopiesTheDirectoryPart) {
    ASSERT_EQ(start(nullptr), 1);
    struct Case {
        const char* path;
        int size;
        const char* out;
        int result;
        int code;
    };
    // "data\" is 5 characters and needs 6 bytes with its NUL, so size 6 succeeds and size 5 gives
    // -1, code 17 and an empty string. In "a\b:c\d" the last separator is the sixth character,
    // hence 6.
    const Case cases[] = {
        {"data\\x.txt", 64, "data\\", 5, kNoCode},
        {"c:x", 64, "c:", 2, kNoCode},
        {"x", 64, "", 0, kNoCode},
        {"\\x", 64, "", 0, kNoCode},
        {"a\\b:c\\d", 64, "a\\b:c\\", 6, kNoCode},
        {"data\\x.txt", 6, "data\\", 5, kNoCode},  // exactly fits with its NUL
        {"data\\x.txt", 5, "", -1, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.size));
        char out[64];
        // Filled with non-NUL bytes, so an empty result has to be written by the call and cannot
        // be left over.
        std::memset(out, '#', sizeof out);
        forget_code();
        EXPECT_EQ(kq_io_fgetdir(c.path, out, c.size), c.result);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(file_code(), c.code);
        if (c.code == 17) {
            EXPECT_STREQ(kq_error_text, "kq_io_fgetdir (data\\x.txt)");
        }
    }
    char out[4];
    // A null path, a null buffer or a zero size gives 0, not the -1 of a buffer that is too small.
    EXPECT_EQ(kq_io_fgetdir(nullptr, out, 4), 0);
    EXPECT_EQ(kq_io_fgetdir("a\\b", nullptr, 4), 0);
    EXPECT_EQ(kq_io_fgetdir("a\\b", out, 0), 0);
}

// The arguments are destination, source and place to look, with the same place bits as
// kq_io_file_exists. Successful copies come first, then the failures, and at the end neither
// memory nor an open file may remain.
TEST_F(IoTest, FcopyCopiesExactlyAndClosesWhatItOpenedOnFailure) {
    // 512 bytes holding each byte value twice, so a copy that treated line ends or NUL specially
    // would show.
    const std::string bytes = all_bytes() + all_bytes();
    pack({{"DATA\\BIN", "", 0x5C, bytes}, {"EMPTY", "", 0, ""}});
    write_file("disk.bin", "on disk");
    ASSERT_EQ(start(), 1);
    const int32_t before = kq_mem_get_allocated();

    EXPECT_EQ(kq_io_fcopy("out1", "data\\bin", 1), 1);
    EXPECT_EQ(read_file("out1"), bytes);
    EXPECT_EQ(kq_io_fcopy("out2", "data\\bin", 2), 1);  // not on disk: from the archive
    EXPECT_EQ(read_file("out2"), bytes);
    EXPECT_EQ(kq_io_fcopy("out3", "disk.bin", 2), 1);
    EXPECT_EQ(read_file("out3"), "on disk");
    EXPECT_EQ(kq_io_fcopy("out4", "EMPTY", 1), 1);
    EXPECT_EQ(read_file("out4"), "");

    // These five fail before any content is written: missing source, missing destination
    // directory, no place given, and a null name on either side.
    EXPECT_EQ(kq_io_fcopy("out5", "missing", 3), 0);
    EXPECT_EQ(kq_io_fcopy("no\\such\\dir\\out", "data\\bin", 1), 0);
    EXPECT_EQ(kq_io_fcopy("out6", "data\\bin", 0), 0);
    EXPECT_EQ(kq_io_fcopy(nullptr, "data\\bin", 1), 0);
    EXPECT_EQ(kq_io_fcopy("out7", nullptr, 1), 0);
    // Makes the first write fail, after both files have been opened. This is the case where the
    // copy has to close both and remove the started destination.
    plat_fail_after(PLAT_FAIL_WRITE, 1);
    EXPECT_EQ(kq_io_fcopy("out8", "data\\bin", 1), 0);
    EXPECT_FALSE(file_exists("out8"));  // no half copy left behind
    EXPECT_FALSE(file_exists("out5") || file_exists("out6") || file_exists("out7"));
    EXPECT_EQ(kq_mem_get_allocated(), before);
    expect_nothing_left_open();
}

// Leaves three of four files open and stops the module, once with show on and once with it off.
// Code 8 is raised both times; the boxes depend on the flag.
TEST_F(IoTest, DeinitClosesAndReportsFilesLeftOpen) {
    pack({{"MEMBER", "", 0, "m"}});
    write_file("first.txt", "1");
    for (int32_t show : {1, 0}) {
        SCOPED_TRACE(show);
        plat_headless_reset();
        ASSERT_EQ(start("RESOURCE.DAT", show), 1);
        ASSERT_NE(kq_io_fopen("first.txt", "rb"), nullptr);
        KQ_FILE* closed = kq_io_fopen("first.txt", "rb");
        ASSERT_NE(kq_io_fopen("member", "rb"), nullptr);
        ASSERT_NE(kq_io_fopen("new.txt", "wb"), nullptr);
        kq_io_fclose(closed);
        forget_code();
        stop();
        EXPECT_EQ(file_code(), 8);
        std::vector<std::string> want;
        if (show) {
            want = {"In module File I/O \n\n One or more files were not closed\n\n",
                    "Name: 'first.txt' File not closed.", "Name: 'member' File not closed.",
                    "Name: 'new.txt' File not closed."};
            // Guards the indexing below. Box 0 is the general alert and the other three name the
            // files in the order they were opened.
            ASSERT_EQ(plat_headless_boxes().size(), 4u);
            for (size_t i = 1; i < 4; ++i) {
                EXPECT_EQ(plat_headless_boxes()[i].caption, std::optional<std::string>("File I/O Info"));
                EXPECT_EQ(plat_headless_boxes()[i].flags, MB_SYSTEMMODAL);
            }
        }
        EXPECT_EQ(box_texts(), want);
    }
    // Every stream was closed (LeakSanitizer would see a FILE left over), and
    // a stream opened for writing was flushed by its close.
    EXPECT_TRUE(file_exists("new.txt"));
}

// Names use backslashes and may differ in case from the disk. The tests cover an existing file, a
// new file in an existing directory, and two files whose names differ in case alone.
TEST_F(IoTest, PathsAreTranslatedAtTheBoundary) {
    write_file("data/Texts.txt", "texts");
    std::filesystem::create_directory("NEW");
    write_file("a.txt", "lower");
    write_file("A.TXT", "upper");
    ASSERT_EQ(start(nullptr), 1);

    EXPECT_EQ(whole("DATA\\TEXTS.TXT", read_fread), "texts");
    KQ_FILE* f = kq_io_fopen("new\\Out.TXT", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(kq_io_fputs("out", f), EOF);
    kq_io_fclose(f);
    EXPECT_EQ(read_file("NEW/Out.TXT"), "out");
    // When both spellings exist, the exact one has to win over a match that ignores case.
    EXPECT_EQ(whole("a.txt", read_fread), "lower");
    EXPECT_EQ(whole("A.TXT", read_fread), "upper");
}

TEST_F(IoTest, RunningOutOfMemoryForTheTableIsReportedBeforeTheRefusal) {
    pack({{"A", "", 0, "member"}});
    write_file("A", "disk");
    // The first alert names the cause, the second is the refusal by init. Starting with show at 1
    // turns both into boxes.
    const std::vector<std::string> alerts = {
        "In module File I/O \n\n Not enough memory for the resource table of content\n\n",
        "In module File I/O \n\n Could not initialize the resource file\n\n"};
    // Which allocation of init is the table's is the module's business, so
    // fail each in turn and require the table's to be reported properly.
    int refused = 0;
    // k selects the allocation that fails. For larger k init may finish without reaching it, in
    // which case the start succeeds and there is nothing to compare.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        plat_headless_reset();
        plat_fail_after(PLAT_FAIL_HEAP_BLOCK, k);
        const int loaded = start("RESOURCE.DAT", 1);
        // Disarms the failure, so a count not used up during init cannot hit the opens that
        // follow.
        plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 0);
        if (!loaded) {
            ++refused;
            // The memory module's own unreported detail may follow the first.
            const std::vector<std::string> texts = box_texts();
            ASSERT_EQ(texts.size(), 2u);
            // rfind with position 0 matches at the very start or not at all, so this compares a
            // prefix and allows for added detail.
            EXPECT_EQ(texts[0].rfind(alerts[0], 0), 0u) << texts[0];
            EXPECT_EQ(texts[1], alerts[1]);
            EXPECT_EQ(whole("A", read_fread), "disk");
        }
        stop();
    }
    EXPECT_GE(refused, 2);  // the table and the entry array
}

// Covers names that cannot be opened, null handles and a failed allocation, each with its own
// code.
TEST_F(IoTest, OpenFailuresAreReported) {
    ASSERT_EQ(start(nullptr, 1), 1);
    struct Case {
        const char* name;
        const char* detail;
    };
    // A null and an empty name are reported alike, with "(null)" as the detail.
    const Case cases[] = {{nullptr, "(null)"}, {"", "(null)"}, {"missing.txt", "missing.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        plat_headless_reset();
        forget_code();
        EXPECT_EQ(kq_io_fopen(c.name, "rb"), nullptr);
        EXPECT_EQ(file_code(), 1);
        EXPECT_EQ(box_texts(), std::vector<std::string>{std::string("In module File I/O \n\n Could not open file\n\n") + c.detail});
    }
    forget_code();
    EXPECT_EQ(kq_io_is_open(nullptr), 0);
    EXPECT_EQ(file_code(), 7);
    forget_code();
    EXPECT_NE(kq_io_fclose(nullptr), 0);
    EXPECT_EQ(file_code(), 7);

    write_file("there.txt", "x");
    // The file exists, so the failed allocation is what stops this open, with code 0 instead of 1.
    // The failure strikes once, and the same open succeeds right after.
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 1);
    forget_code();
    EXPECT_EQ(kq_io_fopen("there.txt", "rb"), nullptr);
    EXPECT_EQ(file_code(), 0);
    KQ_FILE* f = kq_io_fopen("there.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_io_is_open(f), 1);
    kq_io_fclose(f);
}

// Bit 1 is reading and bit 2 writing. "r+" and "w+" set both, while "a+" sets just the write bit.
TEST_F(IoTest, ModeBitsFollowTheCallersMode) {
    pack({{"MEMBER", "", 0, "m"}});
    write_file("r.txt", "r");
    ASSERT_EQ(start(), 1);
    struct Case {
        const char* mode;
        uint32_t bits;
    };
    const Case cases[] = {{"r", 1}, {"rb", 1}, {"w", 2}, {"wb", 2}, {"a", 2}, {"a+", 2},
                          {"r+", 3}, {"r+b", 3}, {"r+t", 3}, {"w+", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Writing modes would truncate r.txt; each gets a file of its own.
        const std::string name = std::string("m_") + (c.mode[0] == 'r' ? "r.txt" : c.mode);
        // Recreated on each round because the reading modes need an existing file.
        write_file(name, "r");
        for (const char* n : {name.c_str(), "MEMBER"}) {
            KQ_FILE* f = kq_io_fopen(n, c.mode);
            ASSERT_NE(f, nullptr) << n;
            EXPECT_EQ(f->mode, c.bits) << n;
            kq_io_fclose(f);
        }
    }

    // Reading needs the read bit, flushing the write bit.
    KQ_FILE* w = kq_io_fopen("w.txt", "wb");
    ASSERT_NE(w, nullptr);
    char buf[8];
    // The error detail expected from a refused read, and a call that returns true when the refusal
    // value came back.
    struct Refusal {
        const char* detail;
        std::function<bool()> refused;
    };
    // The refusal values differ by call. kq_io_fgetc answers 0 here, not the -1 it gives at the
    // end of a file, so the code 20 is what tells the two apart.
    const Refusal refusals[] = {
        {"File: w.txt in kq_io_fread", [&] { return kq_io_fread(buf, 1, 4, w) == 0; }},
        {"File: w.txt in kq_io_fgetc", [&] { return kq_io_fgetc(w) == 0; }},
        {"File: w.txt in kq_io_fgets", [&] { return kq_io_fgets(buf, 8, w) == nullptr; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.detail);
        forget_code();
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(file_code(), 20);
        EXPECT_STREQ(kq_error_text, r.detail);
    }
    EXPECT_EQ(kq_io_flush(w), 0);
    kq_io_fclose(w);
    KQ_FILE* r = kq_io_fopen("r.txt", "rb");
    ASSERT_NE(r, nullptr);
    forget_code();
    EXPECT_EQ(kq_io_flush(r), -1);
    EXPECT_EQ(file_code(), 19);
    EXPECT_STREQ(kq_error_text, "File: r.txt in kq_io_flush");
    kq_io_fclose(r);
}

// Follows successful and failing writes on one disk stream, then checks that the refused bytes
// left no trace in the file.
TEST_F(IoTest, WritesReportWhatTheStreamReports) {
    ASSERT_EQ(start(nullptr), 1);
    KQ_FILE* f = kq_io_fopen("out.bin", "wb");
    ASSERT_NE(f, nullptr);
    // A byte above 0x7F comes back as unsigned char, which is no failure.
    for (int c : {0x41, 0xC8, -56, 0x141}) {
        SCOPED_TRACE(c);
        forget_code();
        // The value is reduced to one byte: -56 + 256 = 200 = 0xC8, and 0x141 keeps its low byte
        // 0x41.
        EXPECT_EQ(kq_io_fputc(c, f), static_cast<unsigned char>(c));
        EXPECT_EQ(file_code(), kNoCode);
    }
    // The result counts items, 3 of 2 bytes, not the 6 bytes.
    EXPECT_EQ(kq_io_fwrite("abcdef", 2, 3, f), 3);
    EXPECT_GE(kq_io_fputs("gh", f), 0);

    plat_fail_after(PLAT_FAIL_WRITE, 1);
    forget_code();
    EXPECT_EQ(kq_io_fputc('x', f), EOF);
    EXPECT_EQ(file_code(), 2);
    plat_fail_after(PLAT_FAIL_WRITE, 1);
    forget_code();
    EXPECT_EQ(kq_io_fputs("x", f), EOF);
    EXPECT_EQ(file_code(), 2);
    plat_fail_after(PLAT_FAIL_WRITE, 1);
    // A failed write on a disk stream returns the item count, here 0, unlike the -1 for a write
    // into a member.
    EXPECT_EQ(kq_io_fwrite("x", 1, 1, f), 0);
    EXPECT_EQ(kq_io_fclose(f), 0);
    // The literal is split after \x41 because a hex escape takes in all hex digits that follow,
    // and "abcdef" would be read as part of it.
    EXPECT_EQ(read_file("out.bin"), lit("A\xc8\xc8\x41" "abcdefgh"));
}

TEST_F(IoTest, AFailedCloseStillReleasesTheRecord) {
    ASSERT_EQ(start(nullptr), 1);
    const int32_t before = kq_mem_get_allocated();
    // The byte waits in the stream's buffer; the device refuses it at close.
    KQ_FILE* f = kq_io_fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_io_fputc('x', f), 'x');
    forget_code();
    EXPECT_NE(kq_io_fclose(f), 0);
    EXPECT_EQ(file_code(), 4);
    // The failed close must free the record and drop it from the list of open files; calling it
    // again on the same pointer is not an option.
    EXPECT_EQ(kq_mem_get_allocated(), before);
    expect_nothing_left_open();
}

// Opens and closes 100 records, half of them members. If open and close counted different sizes,
// even a difference of one byte would add up to 100.
TEST_F(IoTest, FileRecordsAreCountedAsTwentyBytes) {
    pack({{"MEMBER", "", 0, "m"}});
    write_file("disk.txt", "d");
    ASSERT_EQ(start(), 1);
    const int32_t before = kq_mem_get_allocated();
    for (int i = 0; i < 50; ++i) {
        for (const char* name : {"member", "disk.txt"}) {
            KQ_FILE* f = kq_io_fopen(name, "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(kq_io_fclose(f), 0);
        }
    }
    EXPECT_EQ(kq_mem_get_allocated(), before);
}

// The memory module's leak report makes the counted size of a file record visible, which has to be
// 20.
TEST_F(IoTest, ALeakedFileRecordIsReportedWithItsCountedSize) {
    // Restart memory with its show flag, so that its deinit reports leaks.
    kq_str_deinit();
    kq_mem_deinit();
    mem_setup.show = 1;
    ASSERT_EQ(kq_mem_init(&mem_setup), 1);
    ASSERT_EQ(kq_str_init(&str_setup), 1);
    write_file("disk.txt", "d");
    ASSERT_EQ(start(nullptr), 1);
    KQ_FILE* f = kq_io_fopen("disk.txt", "rb");
    ASSERT_NE(f, nullptr);
    // Leave the record behind: close its stream by hand and stop memory
    // under the file module, whose state is then abandoned.
    std::fclose(f->stream);
    f->stream = nullptr;
    // Keeps TearDown from calling kq_io_deinit, which would work on a record whose memory has
    // already been taken down.
    io_running = false;
    plat_headless_reset();
    kq_str_deinit();
    EXPECT_EQ(kq_mem_deinit(), 0);
    bool reported = false;
    for (const std::string& text : box_texts())
        if (text.find("Pointer not freed before exit!") == 0 && text.find("Size: '20'") != std::string::npos)
            reported = true;
    EXPECT_TRUE(reported) << testing::PrintToString(box_texts());
    ASSERT_EQ(kq_mem_init(&mem_setup), 1);  // for TearDown
    ASSERT_EQ(kq_str_init(&str_setup), 1);
}

TEST_F(IoTest, TheStartDirectoryIsTheCurrentOneOfAnyLength) {
    std::string deep = scratch.path();
    // Twelve directories of 30 characters plus a slash add 12 * 31 = 372, so the path is longer
    // than 360 whatever the scratch directory's own length.
    for (int i = 0; i < 12; ++i) deep += "/" + std::string(30, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    std::filesystem::current_path(deep);
    ASSERT_EQ(start(nullptr), 1);
    EXPECT_EQ(kq_io_start_directory(), plat_current_dir() + "\\");
    EXPECT_GT(std::strlen(kq_io_start_directory()), 360u);
    char small[16];
    kq_io_get_start_dir(small, sizeof small);
    // A buffer of 16 takes 15 characters and a NUL; a longer path is cut, not refused.
    EXPECT_EQ(std::string(small), (plat_current_dir() + "\\").substr(0, 15));
    stop();
    // After deinit the call gives an empty string, not a null pointer.
    EXPECT_STREQ(kq_io_start_directory(), "");
    std::filesystem::current_path(scratch.path());
}

// One thread reads a member and the other a disk file, so opening, key handling, the list of open
// files, the read count and the memory count are all used at the same time.
TEST_F(IoTest, TwoThreadsOpenReadAndCloseSideBySide) {
    const std::string body = all_bytes();
    pack({{"MEMBER", "", 0x3C, body}});
    write_file("disk.bin", body);
    ASSERT_EQ(start(), 1);
    const int32_t before = kq_mem_get_allocated();
    kq_io_set_read_count(0);
    constexpr int kRounds = 100;
    // Each thread has its own counter, read after the joins, so the test needs no lock. A failed
    // open is skipped and shows up as a total below kRounds.
    auto work = [&](const char* name, int* good) {
        for (int i = 0; i < kRounds; ++i) {
            KQ_FILE* f = kq_io_fopen(name, "rb");
            if (!f) continue;
            if (read_fread(f) == body) ++*good;
            kq_io_fclose(f);
        }
    };
    int good_member = 0, good_disk = 0;
    std::thread a(work, "member", &good_member);
    std::thread b(work, "disk.bin", &good_disk);
    a.join();
    b.join();
    EXPECT_EQ(good_member, kRounds);
    EXPECT_EQ(good_disk, kRounds);
    // Two threads, 100 rounds, 256 bytes: 51200. An update lost between the threads would leave
    // the count lower.
    EXPECT_EQ(kq_io_get_read_count(), 2L * kRounds * 256);
    EXPECT_EQ(kq_mem_get_allocated(), before);
}

}  // namespace
