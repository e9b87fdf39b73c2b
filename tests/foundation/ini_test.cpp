/*
 * Exercises the kq_io_ini_* calls end to end: each fixture starts the framework, a test writes
 * small files, calls the reader or writer, then checks the return value, the bytes on disk and the
 * global kq_error_code. That code keeps its last value, so loops set it back to kNone before the
 * call they judge. Table-driven tests walk arrays of cases, and in several of them a step depends
 * on the state left by the step before. Failures are injected through the platform layer and must
 * be reset before the framework stops. Derived fixtures change the INI name or add an archive, and
 * prepare their files before the common start.
 */
#include "foundation/ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/io.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"
#include "support/ini_support.h"
#include "support/scratch.h"

namespace {

// The name the framework is started with, and also the file the writer tests create, so get_path
// and the writer refer to the same name.
constexpr const char* kIni = "zorblin.ini";
constexpr int kNone = -1;  // no code raised
// Values expected in kq_error_code. They stay set until something overwrites them, so a check
// against one is meaningful only after a reset to kNone.
constexpr int kOpen = 1, kNoSection = 13, kNoKey = 14, kTooBig = 15, kNoMemory = 16;
constexpr int kNullName = 21, kAlreadyKept = 22, kNotKept = 23;

// Fixtures are read from the source tree, while the files under test are written to relative names
// in the current directory, so a test cannot overwrite its own golden file.
std::string golden(const std::string& name) {
    return read_file(std::string(ZORBLIN_SOURCE_DIR) + "/tests/fixtures/ini/writer/" + name);
}

// Runs each test between a framework start and a stop that also checks for leaked blocks. A test
// that needs to look at the state between the two halves of the shutdown calls stop_files and then
// stop_rest itself; it must call both, because only stop_rest sets stopped and keeps TearDown from
// stopping the framework again.
class IniTest : public ::testing::Test {
protected:
    explicit IniTest(const char* ini = kIni, const char* archive = nullptr) : framework(0, archive, ini) {}

    void SetUp() override {
        // Both resets come before the start, so that a failure armed by an earlier test cannot
        // strike while the framework comes up. The error code is cleared last, so a test sees just
        // the codes raised by its own calls.
        plat_headless_reset();
        plat_fail_reset();
        ASSERT_EQ(framework.start(), 1);
        kq_error_code = kNone;
    }
    void TearDown() override {
        // Disarm first: a failure still armed here would otherwise hit the shutdown and be
        // mistaken for a fault of the test.
        plat_fail_reset();
        if (!stopped) { EXPECT_EQ(framework.stop(), 1) << "a block was left allocated"; }
    }
    // Stops the file module only, as the game does before the memory module.
    void stop_files() {
        kq_io_deinit();
        stopped_files = true;
    }
    // Second half of the shutdown, to be called after stop_files. It makes the leak check that
    // framework.stop() would have made, then marks the fixture as stopped.
    void stop_rest() {
        kq_str_deinit();
        EXPECT_EQ(kq_mem_deinit(), 1) << "a block was left allocated";
        kq_list_deinit();
        kq_error_deinit();
        stopped = true;
    }

    // Drops the return value, so a failed read and an empty value both come back as "". Tests that
    // must tell them apart call kq_io_ini_get_string directly. The buffer starts uninitialised,
    // which relies on the reader ending the string even when it fails.
    std::string read(const char* section, const char* key, const char* file = kIni) {
        char value[256];
        kq_io_ini_get_string(section, key, value, sizeof value, file);
        return value;
    }

    // Members are built in this order and destroyed in reverse, so the scratch directory exists
    // before the framework object and outlives it.
    ScratchDir dir;
    IniFramework framework;
    bool stopped = false;
    bool stopped_files = false;
};

// --- Reader ---------------------------------------------------------------------

struct ReadCase {
    const char* what;
    std::string lf;  // the file with LF line ends; also tried with CR LF
    const char* section;
    const char* key;
    // The size told to the reader, not that of the real buffer. It can be as small as 8 to test
    // cutting off a value.
    int size;
    // The number of characters delivered, without the terminator. It is 0 both for an empty value
    // and for a failed read, which is why the code is checked too.
    int result;
    const char* value;
    int code;
    const char* text;  // the detail of the code, when checked
};

// With "A=" in front this makes 254 characters, exactly one piece as the reader takes lines in.
// Whatever follows on the same line therefore begins the next piece: in "A=aaa...K=5" the second
// piece is "K=5".
const std::string k252(252, 'a');

// Pins the matching rules: a header must start in the first column, names are compared with case,
// and '=' must follow the key directly. The first match wins for sections as well as keys, and
// when the first [S] lacks the key, a second [S] is not tried. A buffer of 8 holds seven
// characters and the terminator, so "12345678" comes back as "1234567" with result 7 and kTooBig.
const ReadCase kReadCases[] = {
    {"text after the bracket", "[S] x\nK=v\n", "S", "K", 16, 1, "v", kNone, nullptr},
    {"blank before the name", " [S]\nK=v\n", "S", "K", 16, 0, "", kNoSection, "t.ini,[S]K"},
    {"other case", "[s]\nK=v\n", "S", "K", 16, 0, "", kNoSection, nullptr},
    {"blank before =", "[S]\nK =v\n", "S", "K", 16, 0, "", kNoKey, "t.ini,[S]K"},
    {"key before the first header", "K=v\n[S]\nA=1\n", "S", "K", 16, 0, "", kNoKey, nullptr},
    {"blank line inside", "[S]\nA=1\n\nK=v\n", "S", "K", 16, 1, "v", kNone, nullptr},
    {"next header ends it", "[S]\nA=1\n[T]\nK=v\n", "S", "K", 16, 0, "", kNoKey, nullptr},
    {"first of two sections", "[S]\nK=1\n[S]\nK=2\n", "S", "K", 16, 1, "1", kNone, nullptr},
    {"only the first of two sections", "[S]\nA=1\n[S]\nK=2\n", "S", "K", 16, 0, "", kNoKey, nullptr},
    {"first of two keys", "[S]\nK=1\nK=2\n", "S", "K", 16, 1, "1", kNone, nullptr},
    {"a longer key is another key", "[S]\nKEY=5\nK=1\n", "S", "K", 16, 1, "1", kNone, nullptr},
    {"trailing blanks kept", "[S]\nK=12  \n", "S", "K", 16, 4, "12  ", kNone, nullptr},
    {"empty value", "[S]\nK=\n", "S", "K", 16, 0, "", kNone, nullptr},
    {"no line end at the end", "[S]\nK=v", "S", "K", 16, 1, "v", kNone, nullptr},
    {"value of buffer - 1", "[S]\nK=1234567\n", "S", "K", 8, 7, "1234567", kNone, nullptr},
    {"value one longer", "[S]\nK=12345678\n", "S", "K", 8, 7, "1234567", kTooBig, "[S]K=12345678"},
    // Lines arrive in pieces of 254 characters: the rest of a longer line
    // is judged as a line of its own.
    {"continuation read as a key", "[S]\nA=" + k252 + "K=5\n", "S", "K", 16, 1, "5", kNone, nullptr},
    {"continuation read as a header", "[S]\nA=" + k252 + "[T]\nK=5\n", "S", "K", 16, 0, "", kNoKey, nullptr},
};

TEST_F(IniTest, ReaderFollowsTheFileSyntaxWithEitherLineEnd) {
    for (const ReadCase& c : kReadCases) {
        // The same expectations hold for both line ends, so a CR must never show up in a value or
        // count towards its length.
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (crlf ? " (CR LF)" : " (LF)"));
            write_file("t.ini", crlf ? to_crlf(c.lf) : c.lf);
            char value[256];
            // The filler keeps leftovers from passing for a result: a value the reader did not
            // write or did not end would show '#' characters.
            std::fill(std::begin(value), std::end(value), '#');
            kq_error_code = kNone;
            EXPECT_EQ(kq_io_ini_get_string(c.section, c.key, value, c.size, "t.ini"), c.result);
            EXPECT_STREQ(value, c.value);
            EXPECT_EQ(kq_error_code, c.code);
            if (c.text) { EXPECT_STREQ(kq_error_text, c.text); }
            // A value cut short with kTooBig does not count as missing, since part of it was
            // delivered; get_error gives 0 for it as for a plain success.
            bool missing = c.code == kNoSection || c.code == kNoKey;
            EXPECT_EQ(kq_io_ini_get_error(1), missing ? 1 : 0) << "an empty value and a missing key differ here";
            EXPECT_EQ(kq_io_ini_get_error(0), 0);
        }
    }
}

TEST_F(IniTest, AMissingFileRaisesTheOpenCode) {
    // Filled beforehand, so the empty string checked below proves that the reader clears the
    // buffer even when the file cannot be opened.
    char value[8] = "old";
    EXPECT_EQ(kq_io_ini_get_string("S", "K", value, sizeof value, "absent.ini"), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(kq_error_code, kOpen);
    EXPECT_EQ(kq_io_ini_get_error(1), 1);
}

TEST_F(IniTest, NumbersAreTrimmedAndMissingOnesFollowTheirRule) {
    write_file("t.ini", "[S]\nK=12  \nF= 2.5 \nBad=x\n");
    int i = 7;
    // The result is the length of the raw text, not of the number: "12  " gives 4 although the
    // blanks are dropped before conversion. Likewise " 2.5 " gives 5 below.
    EXPECT_EQ(kq_io_ini_get_int("S", "K", &i, "t.ini"), 4);
    EXPECT_EQ(i, 12);
    i = 7;
    EXPECT_EQ(kq_io_ini_get_int("S", "Missing", &i, "t.ini"), 0);
    EXPECT_EQ(i, 0) << "a missing integer reads as 0";
    float f = 1.25f;
    EXPECT_EQ(kq_io_ini_get_float("S", "F", &f, "t.ini"), 5);
    EXPECT_EQ(f, 2.5f);
    f = 1.25f;
    EXPECT_EQ(kq_io_ini_get_float("S", "Missing", &f, "t.ini"), 0);
    EXPECT_EQ(f, 1.25f) << "a missing float keeps the caller's value";
    // Text that is no number still counts as found, so the result is 1, the length of "x", while
    // the caller's value stays as it was. Callers cannot take a result above 0 as proof that the
    // value was set.
    EXPECT_EQ(kq_io_ini_get_float("S", "Bad", &f, "t.ini"), 1);
    EXPECT_EQ(f, 1.25f);
}

TEST_F(IniTest, NumbersAreWrittenInDecimalAndWithSixPlaces) {
    ASSERT_EQ(kq_io_ini_set_int("S", "I", -42, kIni), 1);
    ASSERT_EQ(kq_io_ini_set_float("S", "F", 1.5f, kIni), 1);
    // Starting with no file, the first call creates it with the header and the second adds its key
    // to the same section. Line ends are CR LF.
    EXPECT_EQ(read_file(kIni), "[S]\r\nI=-42\r\nF=1.500000\r\n");
    float f = 0;
    int i = 0;
    // Again the length of the text: "1.500000" has 8 characters and "-42" has 3. The float can be
    // compared exactly because 1.5 has an exact binary form and survives the trip through six
    // decimals.
    EXPECT_EQ(kq_io_ini_get_float("S", "F", &f, kIni), 8);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(kq_io_ini_get_int("S", "I", &i, kIni), 3);
    EXPECT_EQ(i, -42);
}

TEST_F(IniTest, QuietModesSilenceAMissingKeyOnly) {
    write_file("t.ini", "[S]\nK=v\n");
    struct Step {
        int mode;  // 0: no mode change before the read
        const char* section;
        int code;
    };
    // The order matters, as the mode carries over from step to step. Missing keys are silent after
    // ON, stay silent after a second ON, are reported again after one TOGGLE and are silent after
    // the next. A missing section raises its code even while quiet is on.
    const Step steps[] = {
        {0, "S", kNoKey},
        {KQ_IO_INI_QUIET_ON, "S", kNone},
        {0, "T", kNoSection},
        {KQ_IO_INI_QUIET_ON, "S", kNone},  // on stays on
        {KQ_IO_INI_QUIET_TOGGLE, "S", kNoKey},
        {KQ_IO_INI_QUIET_TOGGLE, "S", kNone},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode << ", section " << s.section);
        if (s.mode) { EXPECT_EQ(kq_io_ini_set_mode("t.ini", s.mode), 1); }
        kq_error_code = kNone;
        char value[8];
        EXPECT_EQ(kq_io_ini_get_string(s.section, "Missing", value, sizeof value, "t.ini"), 0);
        EXPECT_EQ(kq_error_code, s.code);
        EXPECT_EQ(kq_io_ini_get_error(1), 1) << "quiet or not, the read failed";
    }
    // Mode 0 is refused, which leaves it free to mean "no change" in the table above.
    EXPECT_EQ(kq_io_ini_set_mode("t.ini", 0), 0);
}

TEST_F(IniTest, KeepOpenModesReportTheirMisuse) {
    write_file("t.ini", "[S]\nK=v\n");
    struct Step {
        const char* file;
        int mode;
        int result;
        int code;
    };
    // Follows one file through its states, so the order matters. Opening twice is refused and not
    // counted: after the two KEEP_OPEN steps a single KEEP_CLOSE releases t.ini, and the next one
    // gives kNotKept. The failed open of absent.ini must leave nothing behind, or the close after
    // it would not give kNotKept.
    const Step steps[] = {
        {nullptr, KQ_IO_INI_KEEP_OPEN, 0, kNullName},
        {nullptr, KQ_IO_INI_KEEP_CLOSE, 0, kNullName},
        {"t.ini", KQ_IO_INI_KEEP_CLOSE, 0, kNotKept},
        {"t.ini", KQ_IO_INI_KEEP_OPEN, 1, kNone},
        {"t.ini", KQ_IO_INI_KEEP_OPEN, 0, kAlreadyKept},
        {"absent.ini", KQ_IO_INI_KEEP_OPEN, 0, kOpen},  // its record is released
        {"absent.ini", KQ_IO_INI_KEEP_CLOSE, 0, kNotKept},
        {"t.ini", KQ_IO_INI_KEEP_CLOSE, 1, kNone},
        {"t.ini", KQ_IO_INI_KEEP_CLOSE, 0, kNotKept},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.file ? s.file : "NULL") << ", mode " << s.mode);
        kq_error_code = kNone;
        EXPECT_EQ(kq_io_ini_set_mode(s.file, s.mode), s.result);
        EXPECT_EQ(kq_error_code, s.code);
    }
}

// A kept file must answer every read exactly as a fresh open would: keys
// before, inside and after the section it read last, and the first of
// repeated sections and keys.
TEST_F(IniTest, AKeptFileAnswersAsAFreshOpenWould) {
    // Built with traps for a reader that remembers its position. k1 occurs twice in the first [S],
    // again in the second [S] and in [U], and x exists only in the second [S], so it must count as
    // missing.
    const std::string file =
        "[A]\na=1\n"
        "[S]\nk1=1\nk2=2\nk1=second\n\nk3=3\n"
        "[T]\nt=4\n"
        "[S]\nk1=dup\nx=dup\n"
        "[U]\nk1=u\n";
    struct Query {
        const char* section;
        const char* key;
        const char* value;  // nullptr: missing
    };
    // The order makes the reader jump about: back within a section (k2, then k1), back to an
    // earlier section ([T], then [S], then [A]), and on after a failed lookup. T.k1 must fail
    // although [S] before it and [U] after it both have a k1.
    const Query queries[] = {
        {"S", "k2", "2"},  {"S", "k1", "1"},  {"S", "k3", "3"},  {"S", "k1", "1"}, {"T", "t", "4"},
        {"S", "k3", "3"},  {"A", "a", "1"},   {"S", "x", nullptr}, {"S", "k2", "2"}, {"T", "k1", nullptr},
        {"S", "k1", "1"},  {"U", "k1", "u"},  {"S", "x", nullptr}, {"B", "b", nullptr}, {"S", "k1", "1"},
    };
    for (bool crlf : {false, true}) {
        write_file("t.ini", crlf ? to_crlf(file) : file);
        ASSERT_EQ(kq_io_ini_set_mode("t.ini", KQ_IO_INI_KEEP_OPEN), 1);
        for (const Query& q : queries) {
            SCOPED_TRACE(testing::Message() << (crlf ? "CR LF " : "LF ") << q.section << "." << q.key);
            char value[16];
            kq_error_code = kNone;
            int result = kq_io_ini_get_string(q.section, q.key, value, sizeof value, "t.ini");
            if (q.value) {
                EXPECT_EQ(result, static_cast<int>(strlen(q.value)));
                EXPECT_STREQ(value, q.value);
            } else {
                EXPECT_EQ(result, 0);
                // Any code will do here, since the missing entries include both absent keys and an
                // absent section, [B].
                EXPECT_NE(kq_error_code, kNone);
            }
        }
        // Needed before the next round, which rewrites the file and keeps it open anew; without it
        // that KEEP_OPEN would fail with kAlreadyKept.
        ASSERT_EQ(kq_io_ini_set_mode("t.ini", KQ_IO_INI_KEEP_CLOSE), 1);
    }
}

TEST_F(IniTest, AKeptFileLeftOpenIsClosedAndReleasedAtStop) {
    write_file("t.ini", "[S]\nK=v\n");
    ASSERT_EQ(kq_io_ini_set_mode("t.ini", KQ_IO_INI_KEEP_OPEN), 1);
    EXPECT_EQ(read("S", "K", "t.ini"), "v");  // caches a section name too
    // Asking for the path makes the module allocate it, so the shutdown has that block to release
    // as well as the kept file.
    ASSERT_NE(kq_io_ini_get_path(), nullptr);
    stop_files();
    EXPECT_EQ(kq_error_code, 8) << "the kept file is an open file at stop";
    stop_rest();  // leaves nothing allocated
}

// --- Writer -----------------------------------------------------------------------

struct WriteCase {
    const char* name;  // fixtures <name>.before (none: no file) and <name>.after
    bool before;
    const char* section;
    const char* key;
    const char* value;
};

const WriteCase kWriteCases[] = {
    {"new-file", false, "S", "K", "1"},
    {"new-section", true, "S", "K", "1"},
    {"new-section-unended", true, "S", "K", "1"},
    {"header-last", true, "S", "K", "1"},
    {"header-last-unended", true, "S", "K", "1"},
    {"replace", true, "S", "K", "9"},
    {"blank-line", true, "S", "K", "9"},
    {"last-line-unended", true, "S", "B", "2"},
    {"key-prefix", true, "S", "KEY", "1"},
    {"section-prefix", true, "S", "K", "1"},
    {"crlf", true, "S", "K", "7"},
    {"lone-cr", true, "S", "K", "9"},
    {"long-line", true, "S", "K", "9"},
};

// Each result is compared byte for byte here and, through tests/ini.cmake,
// with cmp against the same golden file.
TEST_F(IniTest, IniWriterGoldens) {
    // Set when the results are also to be compared outside this program. Without it nothing is
    // copied out.
    const char* out = std::getenv("ZORBLIN_INI_OUT");
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        // Clears the result of the case before, so that a case without a .before file really
        // starts with no file.
        std::filesystem::remove(kIni);
        if (c.before) write_file(kIni, golden(std::string(c.name) + ".before"));
        EXPECT_EQ(kq_io_ini_set_string(c.section, c.key, c.value, kIni), 1);
        std::string expected = golden(std::string(c.name) + ".after");
        std::string written = read_file(kIni);
        EXPECT_EQ(visible(written), visible(expected));
        EXPECT_EQ(list_directory(), std::vector<std::string>{kIni}) << "nothing else is left behind";
        if (out) std::filesystem::copy_file(kIni, std::string(out) + "/" + c.name + ".ini",
                                            std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(IniTest, TheReaderFindsTheLineTheWriterAddedBeforeABlankLine) {
    // The golden case for this input checks bytes only. This one reads the key back through the
    // module, which works because a blank line does not end a section for the reader.
    write_file(kIni, golden("blank-line.before"));
    ASSERT_EQ(kq_io_ini_set_string("S", "K", "9", kIni), 1);
    EXPECT_EQ(read("S", "K"), "9");
}

TEST_F(IniTest, AnExistingBackupIsLeftAlone) {
    write_file(kIni, "[S]\nK=0\n");
    write_file("zorblin.ini.bak", "someone's backup\n");
    ASSERT_EQ(kq_io_ini_set_string("S", "K", "1", kIni), 1);
    ASSERT_EQ(kq_io_ini_set_string("T", "K", "2", kIni), 1);
    // Both changes show here: the rewrite turns the LF input into CR LF throughout, and the new
    // section is set off from the old one by a blank line.
    EXPECT_EQ(read_file(kIni), "[S]\r\nK=1\r\n\r\n[T]\r\nK=2\r\n");
    EXPECT_EQ(read_file("zorblin.ini.bak"), "someone's backup\n");
    EXPECT_EQ(list_directory(), (std::vector<std::string>{kIni, "zorblin.ini.bak"}));
}

TEST_F(IniTest, TheWriterRewritesTheFileTheLayerResolves) {
    std::filesystem::create_directory("CONF");
    write_file("CONF/Zorblin.INI", "[S]\nK=0\n");
    // The name differs from the one on disk in case and separator. The rewrite must land on the
    // existing file and keep its spelling, so the listings below look for a second file both in
    // CONF and beside it.
    ASSERT_EQ(kq_io_ini_set_string("S", "K", "1", "conf\\zorblin.ini"), 1);
    EXPECT_EQ(read_file("CONF/Zorblin.INI"), "[S]\r\nK=1\r\n");
    EXPECT_EQ(list_directory("CONF"), std::vector<std::string>{"Zorblin.INI"});
    EXPECT_EQ(list_directory(), std::vector<std::string>{"CONF"});
}

TEST_F(IniTest, AFailedRewriteLeavesTheOriginalUntouched) {
    // The key to be set has lines before and after it, so a copy that was cut off or half changed
    // would differ from this text.
    const std::string original = "[A]\nX=1\n[S]\nK=0\nB=2\n";
    struct Injection {
        const char* what;
        bool exists;
        // Ignored when k is 0; the read-only case fills it with PLAT_FAIL_SITE_COUNT as a
        // placeholder.
        PLAT_FAIL_SITE site;
        // Which call at the site fails, counted from the moment of arming: 1 is the first, 4 lets
        // three writes through before the failure.
        int k;  // 0: the file is marked read-only instead
    };
    const Injection injections[] = {
        {"create", true, PLAT_FAIL_CREATE, 1},   {"first write", true, PLAT_FAIL_WRITE, 1},
        {"a later write", true, PLAT_FAIL_WRITE, 4}, {"rename", true, PLAT_FAIL_RENAME, 1},
        {"read-only file", true, PLAT_FAIL_SITE_COUNT, 0}, {"create of a new file", false, PLAT_FAIL_CREATE, 1},
        {"write of a new file", false, PLAT_FAIL_WRITE, 2},
    };
    for (const Injection& inj : injections) {
        SCOPED_TRACE(inj.what);
        std::filesystem::remove(kIni);
        if (inj.exists) write_file(kIni, original);
        write_file("zorblin.ini.bak", "old backup\n");
        if (inj.k)
            plat_fail_after(inj.site, inj.k);
        else
            plat_set_read_only(kIni, 1);
        EXPECT_EQ(kq_io_ini_set_string("S", "K", "9", kIni), 0);
        // Must come before the retry at the end of the loop, which has to succeed. In the
        // read-only case this also means that the reset lifts the read-only mark.
        plat_fail_reset();
        if (inj.exists) { EXPECT_EQ(read_file(kIni), original); }
        EXPECT_EQ(read_file("zorblin.ini.bak"), "old backup\n");
        std::vector<std::string> expected{"zorblin.ini.bak"};
        // The INI file goes in front of its backup, the order in which list_directory is expected
        // to give them.
        if (inj.exists) expected.insert(expected.begin(), kIni);
        EXPECT_EQ(list_directory(), expected) << "no temporary file is left behind";
        EXPECT_EQ(kq_io_ini_set_string("S", "K", "9", kIni), 1) << "the failure was the injected one";
    }
}

TEST_F(IniTest, AFailedKeyAmongEightLosesNoneOfTheOthers) {
    const char* keys[] = {"K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7"};
    for (PLAT_FAIL_SITE site : {PLAT_FAIL_CREATE, PLAT_FAIL_WRITE, PLAT_FAIL_RENAME}) {
        // Each key is a rewrite of its own, and each of the eight takes a turn at failing for each
        // site. With key 0 failing, the System section does not exist yet and K1 has to create it.
        for (int failing = 0; failing < 8; ++failing) {
            SCOPED_TRACE(testing::Message() << "site " << site << ", key " << failing);
            std::filesystem::remove(kIni);
            ASSERT_EQ(kq_io_ini_set_string("P", "Name", "kept", kIni), 1);
            for (int n = 0; n < 8; ++n) {
                // Armed right before the call that should fail and good for one failure, since the
                // keys after it must be written normally.
                if (n == failing) plat_fail_after(site, 1);
                EXPECT_EQ(kq_io_ini_set_int("System", keys[n], n, kIni), n == failing ? 0 : 1);
            }
            EXPECT_EQ(read("P", "Name"), "kept");
            for (int n = 0; n < 8; ++n) {
                int value = -1;
                // The result separates a stored 0 from a missing key, as both give the value 0:
                // K0=0 returns 1, its length in characters, and a missing key returns 0. Starting
                // from -1 shows that the call did set the value.
                EXPECT_EQ(kq_io_ini_get_int("System", keys[n], &value, kIni), n == failing ? 0 : 1);
                EXPECT_EQ(value, n == failing ? 0 : n);
            }
            EXPECT_EQ(list_directory(), std::vector<std::string>{kIni});
        }
    }
}

// replace_inplace is the member path of the writer; on a disk file it edits
// a line of the same length.
TEST_F(IniTest, ReplaceInPlaceEditsOnlyALineOfTheSameLength) {
    struct Case {
        const char* what;
        const char* before;
        const char* value;
        int result;
        int code;
        const char* after;
    };
    // Unlike kq_io_ini_set_string, this edit leaves the line ends as it found them, so LF files
    // stay LF. A value that does not fit, such as "22" over "1", is refused with kTooBig and the
    // file keeps its bytes. The search stops at the next header, so K in [T] is not taken for a
    // key of [S].
    const Case cases[] = {
        {"same length", "[S]\nA=1\nK=1\nB=2\n", "2", 1, kNone, "[S]\nA=1\nK=2\nB=2\n"},
        {"same length, CR LF", "[S]\r\nA=1\r\nK=1\r\nB=2\r\n", "3", 1, kNone, "[S]\r\nA=1\r\nK=3\r\nB=2\r\n"},
        {"longer", "[S]\nK=1\n", "22", 0, kTooBig, "[S]\nK=1\n"},
        {"no section", "[T]\nK=1\n", "2", 0, kNoSection, "[T]\nK=1\n"},
        {"key in the next section", "[S]\nA=1\n[T]\nK=1\n", "2", 0, kNoKey, "[S]\nA=1\n[T]\nK=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("t.ini", c.before);
        kq_error_code = kNone;
        EXPECT_EQ(kq_io_ini_replace_inplace("S", "K", c.value, "t.ini"), c.result);
        EXPECT_EQ(kq_error_code, c.code);
        EXPECT_EQ(visible(read_file("t.ini")), visible(c.after));
    }
}

TEST_F(IniTest, EveryCallGivenANullGivesZero) {
    write_file(kIni, "[S]\nK=1\n");
    char buffer[8];
    int i = 0;
    float f = 0;
    // Every entry spoils one argument and leaves the others usable, so a 0 can be put down to that
    // argument. The lambdas capture by reference and share the locals above, which must outlive
    // the calls.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"get_string section", [&] { return kq_io_ini_get_string(nullptr, "K", buffer, 8, kIni); }},
        {"get_string key", [&] { return kq_io_ini_get_string("S", nullptr, buffer, 8, kIni); }},
        {"get_string buffer", [&] { return kq_io_ini_get_string("S", "K", nullptr, 8, kIni); }},
        {"get_string file", [&] { return kq_io_ini_get_string("S", "K", buffer, 8, nullptr); }},
        {"get_int section", [&] { return kq_io_ini_get_int(nullptr, "K", &i, kIni); }},
        {"get_int key", [&] { return kq_io_ini_get_int("S", nullptr, &i, kIni); }},
        {"get_int value", [&] { return kq_io_ini_get_int("S", "K", nullptr, kIni); }},
        {"get_int file", [&] { return kq_io_ini_get_int("S", "K", &i, nullptr); }},
        {"get_float section", [&] { return kq_io_ini_get_float(nullptr, "K", &f, kIni); }},
        {"get_float key", [&] { return kq_io_ini_get_float("S", nullptr, &f, kIni); }},
        {"get_float value", [&] { return kq_io_ini_get_float("S", "K", nullptr, kIni); }},
        {"get_float file", [&] { return kq_io_ini_get_float("S", "K", &f, nullptr); }},
        {"set_string section", [&] { return kq_io_ini_set_string(nullptr, "K", "2", kIni); }},
        {"set_string key", [&] { return kq_io_ini_set_string("S", nullptr, "2", kIni); }},
        {"set_string value", [&] { return kq_io_ini_set_string("S", "K", nullptr, kIni); }},
        {"set_string file", [&] { return kq_io_ini_set_string("S", "K", "2", nullptr); }},
        {"set_int section", [&] { return kq_io_ini_set_int(nullptr, "K", 2, kIni); }},
        {"set_int key", [&] { return kq_io_ini_set_int("S", nullptr, 2, kIni); }},
        {"set_int file", [&] { return kq_io_ini_set_int("S", "K", 2, nullptr); }},
        {"set_float section", [&] { return kq_io_ini_set_float(nullptr, "K", 2, kIni); }},
        {"set_float key", [&] { return kq_io_ini_set_float("S", nullptr, 2, kIni); }},
        {"set_float file", [&] { return kq_io_ini_set_float("S", "K", 2, nullptr); }},
        {"replace_inplace section", [&] { return kq_io_ini_replace_inplace(nullptr, "K", "2", kIni); }},
        {"replace_inplace key", [&] { return kq_io_ini_replace_inplace("S", nullptr, "2", kIni); }},
        {"replace_inplace value", [&] { return kq_io_ini_replace_inplace("S", "K", nullptr, kIni); }},
        {"replace_inplace file", [&] { return kq_io_ini_replace_inplace("S", "K", "2", nullptr); }},
        {"set_mode file", [&] { return kq_io_ini_set_mode(nullptr, KQ_IO_INI_KEEP_OPEN); }},
        // An empty key or section would match every line as a prefix.
        {"set_string empty key", [&] { return kq_io_ini_set_string("S", "", "2", kIni); }},
        {"set_string empty section", [&] { return kq_io_ini_set_string("", "K", "2", kIni); }},
    };
    for (const auto& [what, call] : calls) EXPECT_EQ(call(), 0) << what;
    // The file still has its LF line ends, which shows that none of the setters got as far as a
    // rewrite; that would have turned them into CR LF.
    EXPECT_EQ(read_file(kIni), "[S]\nK=1\n");
    EXPECT_EQ(list_directory(), std::vector<std::string>{kIni});
}

// --- The INI path -------------------------------------------------------------------

TEST(IniPathBeforeInit, IsNull) {
    // Uses a plain TEST, so this test has no fixture that starts the framework first.
    EXPECT_EQ(kq_io_ini_get_path(), nullptr);
}

TEST_F(IniTest, PathIsTheStartDirectoryWhileRunningAndTheBareNameAfter) {
    const std::string expected = plat_current_dir() + "\\" + kIni;
    const char* path = kq_io_ini_get_path();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), expected);
    // Compares the pointers, not the text: the second call must return the same stored string.
    EXPECT_EQ(kq_io_ini_get_path(), path) << "built once";
    stop_files();
    EXPECT_STREQ(kq_io_ini_get_path(), kIni);
    // Only the file module is down at this point. Memory and strings are still up, as stop_rest
    // comes last, and the writer has to manage with those.
    EXPECT_EQ(kq_io_ini_set_int("System", "K", 1, kq_io_ini_get_path()), 1) << "writes after the stop";
    EXPECT_EQ(read_file(kIni), "[System]\r\nK=1\r\n");
    stop_rest();
}

TEST_F(IniTest, APathThatCannotBeAllocatedIsNullUntilTheNextCall) {
    // Fails just the next heap block, the one for the path. The failure must not be remembered:
    // the second get_path call tries again and succeeds.
    plat_fail_after(PLAT_FAIL_HEAP_BLOCK, 1);
    EXPECT_EQ(kq_io_ini_get_path(), nullptr);
    EXPECT_EQ(kq_error_code, kNoMemory);
    EXPECT_NE(kq_io_ini_get_path(), nullptr);
}

class IniNoNameTest : public IniTest {
protected:
    IniNoNameTest() : IniTest("") {}
};

TEST_F(IniNoNameTest, AnEmptyNameGivesNoPath) {
    EXPECT_EQ(kq_io_ini_get_path(), nullptr);
    stop_files();
    EXPECT_EQ(kq_io_ini_get_path(), nullptr);
    stop_rest();
}

// --- Archive members ------------------------------------------------------------------

class IniMemberTest : public IniTest {
protected:
    IniMemberTest() : IniTest(kIni, "RESOURCE.DAT") {}
    // The archive and the disk file are written before IniTest::SetUp, because that call starts
    // the framework with the archive's name. The scratch directory is there already, as it is
    // built with the fixture object.
    void SetUp() override {
        write_ini_archive("RESOURCE.DAT", {{"DATA\\TEXTS.TXT", "[A]\r\nX=1\r\n[S]\r\nK=1\r\nL=22\r\n", 0x5A}}, 0x33);
        // A decoy at the same path as the member: a read that went to disk would give "disk"
        // instead of "1".
        write_file("DATA/TEXTS.TXT", "[S]\nK=disk\n");
        archive = read_file("RESOURCE.DAT");
        IniTest::SetUp();
    }
    // The bytes of the archive as first written, kept to show later that a refused write changed
    // nothing.
    std::string archive;
};

TEST_F(IniMemberTest, AMemberIsReadInsteadOfTheDiskFile) {
    // Found although the member is stored as DATA\TEXTS.TXT: member names match without regard to
    // case.
    EXPECT_EQ(read("S", "K", "data\\texts.txt"), "1");
    ASSERT_EQ(kq_io_ini_set_mode("Data\\Texts.txt", KQ_IO_INI_KEEP_OPEN), 1);
    // Goes forward, back and forward again within [S] of the kept member; the read of [A] after it
    // then has to go back to an earlier section.
    for (const char* key : {"L", "K", "L"}) EXPECT_EQ(read("S", key, "Data\\Texts.txt"), key[0] == 'K' ? "1" : "22");
    EXPECT_EQ(read("A", "X", "Data\\Texts.txt"), "1");
    ASSERT_EQ(kq_io_ini_set_mode("Data\\Texts.txt", KQ_IO_INI_KEEP_CLOSE), 1);
}

TEST_F(IniMemberTest, SettingAKeyOfAMemberIsRefused) {
    const std::string refused =
        "In module File I/O \n\n Attempting to write into the resource. This is not allowed.\n\nDATA\\TEXTS.TXT";
    // The refusal must not depend on whether the archive could be written: both rounds expect the
    // same message box and the same unchanged bytes.
    for (bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only archive" : "writable archive");
        // Starts each round with a fresh headless backend, so a box from the first round is not
        // taken for one of the second.
        plat_headless_reset();
        plat_set_read_only("RESOURCE.DAT", read_only);
        EXPECT_EQ(kq_io_ini_set_string("S", "K", "2", "DATA\\TEXTS.TXT"), 0);
        ASSERT_FALSE(plat_headless_boxes().empty());
        EXPECT_EQ(plat_headless_boxes().back().text, refused);
        EXPECT_EQ(read_file("RESOURCE.DAT"), archive);
        EXPECT_EQ(read_file("DATA/TEXTS.TXT"), "[S]\nK=disk\n") << "the shadowed disk copy is not edited";
    }
}

}  // namespace
