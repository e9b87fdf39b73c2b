/*
 * Checks how paths written with backslashes and in any case find their files on a case-sensitive
 * file system, and how the stream, rename and remove calls use that lookup. The scratch directory
 * is the current directory, so relative names in the tests land there. Read-only marks are kept by
 * the platform layer by name, apart from the files, and the calls that would change a marked file
 * check them first.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "support/scratch.h"

namespace {

class PathsTest : public ::testing::Test {
protected:
    // The marks do not go away with the scratch files, so without this they would still be set in
    // the next test.
    void TearDown() override { plat_fail_reset(); }
    ScratchDir scratch;
};

struct ResolveCase {
    const char* name;
    std::vector<std::string> files;  // created before the lookup; "x/" is a directory
    const char* given;
    const char* expected;
};

// Entries are made in list order, so a directory has to come before its files. Each file gets its
// own name as content. No entry may be empty, because back() needs a character.
void make_tree(const std::vector<std::string>& entries) {
    for (const std::string& e : entries) {
        if (e.back() == '/')
            ASSERT_EQ(mkdir(e.c_str(), 0755), 0) << e;
        else
            write_file(e, e);
    }
}

TEST_F(PathsTest, ResolvesComponentByComponent) {
    // Each component is looked up on its own: the exact spelling first, then a match that ignores
    // ASCII case. For "b.txt" three files match, and "B.TXT" wins because capitals sort before
    // small letters in byte order. A component without a match keeps its given spelling, as do the
    // ones after it.
    const ResolveCase cases[] = {
        {"backslashes and case per component", {"data/", "data/Texts.txt"}, "DATA\\TEXTS.TXT", "data/Texts.txt"},
        {"exact spelling wins over an earlier match", {"a.txt", "A.TXT"}, "a.txt", "a.txt"},
        {"exact spelling wins, other case", {"a.txt", "A.TXT"}, "A.TXT", "A.TXT"},
        {"no exact: first in byte order", {"b.TXT", "B.txt", "B.TXT"}, "b.txt", "B.TXT"},
        {"new file keeps its spelling in a matched dir", {"NEW/"}, "new\\Out.TXT", "NEW/Out.TXT"},
        {"new file reuses an existing match", {"NEW/", "NEW/Out.TXT"}, "new\\OUT.txt", "NEW/Out.TXT"},
        {"missing directory keeps the rest", {}, "Nope\\Sub\\f.txt", "Nope/Sub/f.txt"},
        {"trailing separator kept", {"Data/"}, "data\\", "Data/"},
        {"doubled separators collapse", {"Data/", "Data/x"}, "data\\\\X", "Data/x"},
        {"dot components pass through", {"Data/", "Data/x"}, ".\\DATA\\.\\X", "./Data/./x"},
        {"non-ASCII bytes match only exactly", {"\xC3\xA9.txt"}, "\xC3\x89.TXT", "\xC3\x89.TXT"},
        {"empty path", {}, "", ""},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row, so files of one row cannot match in the next.
        ScratchDir dir;
        make_tree(c.files);
        EXPECT_EQ(plat_resolve_path(c.given), c.expected);
    }
}

TEST_F(PathsTest, ResolvesAbsolutePaths) {
    make_tree({"Data/", "Data/Texts.txt"});
    std::string given = scratch.path() + "\\DATA\\texts.TXT";
    EXPECT_EQ(plat_resolve_path(given.c_str()), scratch.path() + "/Data/Texts.txt");
}

TEST_F(PathsTest, StreamsGoThroughTheTranslation) {
    make_tree({"Data/"});
    // Data is found under its real spelling, while the file does not exist yet and so is created
    // as "Log.TXT".
    FILE* out = plat_fopen("DATA\\Log.TXT", "wt");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(plat_fputs("a\n", out), 1);  // glibc's fputs gives 1 on success
    EXPECT_EQ(plat_fputc('b', out), 'b');
    EXPECT_EQ(plat_fwrite("cd", 1, 2, out), 2u);
    EXPECT_EQ(plat_fflush(out), 0);
    EXPECT_EQ(plat_fclose(out), 0);
    // No text-mode translation: the bytes are what was written.
    EXPECT_EQ(read_file("Data/Log.TXT"), "a\nbcd");

    FILE* in = plat_fopen("data\\log.txt", "rt");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::fgetc(in), 'a');
    plat_fclose(in);

    EXPECT_EQ(plat_exists("DATA\\LOG.TXT"), 1);
    EXPECT_EQ(plat_exists("data"), 1);
    EXPECT_EQ(plat_exists("data\\none.txt"), 0);
    EXPECT_EQ(plat_exists(""), 0);
    EXPECT_EQ(plat_exists(nullptr), 0);

    // Both names are resolved: the old one to the existing Log.TXT, the new one to Data plus the
    // spelling given, since nothing matches it.
    EXPECT_EQ(plat_rename("data\\LOG.txt", "DATA\\moved.Txt"), 0);
    EXPECT_TRUE(file_exists("Data/moved.Txt"));
    EXPECT_FALSE(file_exists("Data/Log.TXT"));

    // Renaming onto an existing file of another case replaces that file.
    write_file("Data/Target.txt", "old");
    EXPECT_EQ(plat_rename("data\\moved.txt", "data\\TARGET.TXT"), 0);
    EXPECT_EQ(read_file("Data/Target.txt"), "a\nbcd");

    EXPECT_EQ(plat_remove("DATA\\target.TXT"), 0);
    EXPECT_FALSE(file_exists("Data/Target.txt"));
    EXPECT_NE(plat_remove("DATA\\target.TXT"), 0);
    EXPECT_EQ(plat_fopen(nullptr, "r"), nullptr);
}

TEST_F(PathsTest, ReadOnlyMarkRefusesEveryWrite) {
    write_file("a.txt", "keep");
    plat_set_read_only("A.TXT", 1);  // any spelling of the same file
    // "r+" creates nothing but may write to an existing file, so it is refused like the others.
    for (const char* mode : {"w", "wb", "a", "at", "r+", "r+b", "w+"}) {
        SCOPED_TRACE(mode);
        // Cleared so that the EACCES below can only come from this open.
        errno = 0;
        EXPECT_EQ(plat_fopen("a.txt", mode), nullptr);
        EXPECT_EQ(errno, EACCES);
    }
    FILE* in = plat_fopen("a.txt", "r");
    ASSERT_NE(in, nullptr);
    plat_fclose(in);

    write_file("b.txt", "b");
    // Renaming is refused from either end: one would take the marked file away, the other would
    // replace its content.
    EXPECT_NE(plat_remove("a.txt"), 0);
    EXPECT_NE(plat_rename("a.txt", "c.txt"), 0);
    EXPECT_NE(plat_rename("b.txt", "a.txt"), 0);
    EXPECT_EQ(read_file("a.txt"), "keep");
    EXPECT_EQ(read_file("b.txt"), "b");

    plat_set_read_only("a.txt", 0);
    EXPECT_EQ(plat_rename("b.txt", "a.txt"), 0);
    EXPECT_EQ(read_file("a.txt"), "b");

    plat_set_read_only("a.txt", 1);
    // The reset drops the marks too, which is what TearDown relies on.
    plat_fail_reset();
    EXPECT_EQ(plat_remove("a.txt"), 0);
}

TEST_F(PathsTest, ReadOnlyMarkCoversAFileNotYetCreated) {
    // Data does not exist yet, so the name resolves to "data/fresh.ini"; after the mkdir it
    // resolves to "Data/fresh.ini". A mark compared only by its first resolved spelling would miss
    // the file.
    plat_set_read_only("data\\fresh.ini", 1);
    mkdir("Data", 0755);
    // The directory part now resolves differently, but the mark names the
    // same file.
    EXPECT_EQ(plat_fopen("DATA\\fresh.ini", "w"), nullptr);
    EXPECT_FALSE(file_exists("Data/fresh.ini"));
}

TEST_F(PathsTest, CurrentDirectoryOfAnyLength) {
    EXPECT_EQ(plat_current_dir(), scratch.path());

    // Deeper than PATH_MAX: built and removed level by level, since whole
    // paths of that length cannot be handed to the system.
    const std::string level(200, 'd');
    std::string expected = scratch.path();
    int depth = 0;
    // Each round adds 201 characters, the slash included, so at most 25 rounds pass 5000, well
    // over the 4096 of PATH_MAX on Linux.
    while (expected.size() <= 5000) {
        ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
        ASSERT_EQ(chdir(level.c_str()), 0);
        expected += "/" + level;
        ++depth;
    }
    EXPECT_EQ(plat_current_dir(), expected);
    // rmdir takes only empty directories, so the innermost goes first, each time from its parent.
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(level.c_str()), 0);
    }
    EXPECT_EQ(plat_current_dir(), scratch.path());
}

}  // namespace
