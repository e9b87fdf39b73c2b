/*
 * Checks the registry of error modules and the report built from it. A module is a name with a
 * table of messages, and kq_error_raise takes its slot number and a message index; the report
 * joins these with the detail text and the location set beforehand. Slots, detail, location and
 * the force switch are global, so the fixture starts each test with kq_error_init, which empties
 * them. Reports are read back from the boxes that the headless platform records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/dsp.h"
#include "foundation/error.h"
#include "platform/backend/headless/headless.h"
#include "support/scratch.h"

namespace {

const char* const kTwo[] = {"first message", "second message"};
// Entry 1 has no message and entry 2 has an empty one; the registry must tell the two apart.
const char* const kWithHoles[] = {"zero", nullptr, ""};

class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kq_error_init(&setup), 1);
        plat_headless_reset();
    }
    void TearDown() override { kq_error_deinit(); }

    // The texts of the boxes shown so far.
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const PLAT_BOX_RECORD& box : plat_headless_boxes()) out.push_back(box.text);
        return out;
    }

    ScratchDir scratch;
    // The registry keeps a pointer to this: tests set show to 1 after init and the change takes
    // effect. It must therefore live until kq_error_deinit.
    KQ_ERROR_SETUP setup = {0};
};

// The registry takes slot 0 for its own two warnings, so the first module added by a caller gets
// 1. An index outside the used slots gives null on either side.
TEST_F(ErrorTest, InitRegistersItselfFirst) {
    ASSERT_EQ(kq_error_module_count(), 1);
    const KQ_ERROR_MODULE* own = kq_error_module(0);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->name, "Error");
    ASSERT_EQ(own->message_count, 2);
    EXPECT_STREQ(own->messages[0], "Warning!  Too many modules in kq_error");
    EXPECT_STREQ(own->messages[1], "Warning!  Module name over 40 characters.  Tisk Tisk.");
    EXPECT_EQ(kq_error_module(1), nullptr);
    EXPECT_EQ(kq_error_module(-1), nullptr);
}

TEST_F(ErrorTest, InitDeletesTheWarningsLogOnlyWithTheShowFlag) {
    struct Case {
        int32_t show;
        const char* on_disk;  // NULL: no log
        bool kept;
    };
    const Case cases[] = {
        {0, "Warning.txt", true},
        {1, "Warning.txt", false},
        {1, "WARNING.TXT", false},  // the path layer finds it in any case
        {1, nullptr, false},        // nothing to delete is no error
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (c.on_disk) write_file(c.on_disk, "old\r\n");
        // The setup is a local, so deinit has to run before the end of the loop body.
        KQ_ERROR_SETUP s = {c.show};
        EXPECT_EQ(kq_error_init(&s), 1);
        EXPECT_EQ(kq_error_module_count(), 1);
        if (c.on_disk) {
            EXPECT_EQ(file_exists(c.on_disk), c.kept) << c.on_disk << " show " << c.show;
        }
        kq_error_deinit();
    }
    EXPECT_EQ(kq_error_init(nullptr), 1);  // a NULL setup is show flag 0
    EXPECT_TRUE(plat_headless_boxes().empty());
}

// The emptying is done by init, not by deinit: "Memory" had slot 2 before, and after a new init it
// gets slot 1.
TEST_F(ErrorTest, InitStartsFromEmptySlots) {
    EXPECT_EQ(kq_error_add_module("Linked List", kTwo), 1);
    EXPECT_EQ(kq_error_add_module("Memory", kTwo), 2);
    kq_error_set_text("left over");
    kq_error_set_location("a.cpp", 1);
    kq_error_force = 1;
    EXPECT_EQ(kq_error_deinit(), 1);
    EXPECT_EQ(kq_error_module_count(), 3);  // deinit leaves the slots

    ASSERT_EQ(kq_error_init(&setup), 1);
    EXPECT_EQ(kq_error_module_count(), 1);
    EXPECT_EQ(kq_error_module(1), nullptr);
    EXPECT_STREQ(kq_error_text, "");
    EXPECT_STREQ(kq_error_location, "");
    EXPECT_EQ(kq_error_force, 0);
    EXPECT_EQ(kq_error_add_module("Memory", kTwo), 1);
}

// A module is identified by its name and its table together. The calls give slots 1, 1, 2, 3 and 1
// again, and the count ends at 4 with the registry's own entry.
TEST_F(ErrorTest, AModuleRegisteredAgainKeepsItsSlot) {
    const int memory = kq_error_add_module("Memory", kTwo);
    EXPECT_EQ(kq_error_add_module("Memory", kTwo), memory);
    // The same table under another name, or another table under the same
    // name, is another module.
    EXPECT_EQ(kq_error_add_module("Linked List", kTwo), memory + 1);
    EXPECT_EQ(kq_error_add_module("Memory", kWithHoles), memory + 2);
    EXPECT_EQ(kq_error_add_module("Memory", kTwo), memory);
    EXPECT_EQ(kq_error_module_count(), memory + 3);
}

TEST_F(ErrorTest, ReportTextByteForByte) {
    const std::string long_detail(600, 'x');
    struct Case {
        const char* name;
        std::string detail;
        bool location;
        std::string expected;
    };
    // The report is cut at 511 characters. The text before the detail takes 34 of them here, so
    // 477 of the 600 x remain.
    const Case cases[] = {
        {"empty detail", "", false, "In module Test \n\n second message\n\n"},
        {"detail", "data\\x.txt", false, "In module Test \n\n second message\n\ndata\\x.txt"},
        {"location", "d", true, "In module Test \n\n second message\n\nd\n\n(File: a.cpp, Line: 12)"},
        {"long detail", long_detail, false, ("In module Test \n\n second message\n\n" + long_detail).substr(0, 511)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Init clears the location, which would otherwise reach the case after the one that sets
        // it.
        ASSERT_EQ(kq_error_init(&setup), 1);
        plat_headless_reset();
        const int test = kq_error_add_module("Test", kTwo);
        if (c.location) kq_error_set_location("a.cpp", 12);
        kq_error_set_text("%s", c.detail.c_str());
        kq_error_raise(test, 1, 1);
        ASSERT_EQ(plat_headless_boxes().size(), 1u);
        const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
        EXPECT_EQ(box.text, c.expected);
        EXPECT_EQ(box.caption, std::optional<std::string>("Alert"));
        EXPECT_EQ(box.flags, 0x1030u);
        EXPECT_EQ(box.owner, nullptr);
    }
}

// The detail belongs to no module: set for A, it is still there when B reports, because a raise
// that isn't shown leaves it. A shown report uses it up, while the location is repeated in later
// reports.
TEST_F(ErrorTest, ReportEmptiesTheDetailAndKeepsTheLocation) {
    const int a = kq_error_add_module("A", kTwo);
    const int b = kq_error_add_module("B", kTwo);
    kq_error_set_text("detail of A");
    kq_error_raise(a, 0, 0);  // not shown: the detail stays
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_STREQ(kq_error_text, "detail of A");

    kq_error_raise(b, 1, 1);
    EXPECT_STREQ(kq_error_text, "");
    kq_error_set_location("m.cpp", 7);
    kq_error_raise(b, 0, 1);
    kq_error_raise(a, 1, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "In module B \n\n second message\n\ndetail of A",
                           "In module B \n\n first message\n\n\n\n(File: m.cpp, Line: 7)",
                           "In module A \n\n second message\n\n\n\n(File: m.cpp, Line: 7)",
                       }));
    EXPECT_STREQ(kq_error_location, "(File: m.cpp, Line: 7)");
}

// Module and code are recorded even when no box appears, so what was raised last can still be
// read.
TEST_F(ErrorTest, RaiseShowsUnderTheShowFlagOrTheForceSwitch) {
    const int m = kq_error_add_module("M", kTwo);
    kq_error_raise(m, 1, 0);
    EXPECT_EQ(kq_error_current_module, m);
    EXPECT_EQ(kq_error_code, 1);
    EXPECT_TRUE(plat_headless_boxes().empty());
    kq_error_force = 1;
    kq_error_raise(m, 0, 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"In module M \n\n first message\n\n"}));
}

TEST_F(ErrorTest, UnknownModulesAndCodesAreNamedNotRead) {
    const int holes = kq_error_add_module("Holes", kWithHoles);
    // A count of 5 with no table: looking up message 0 must not go through the null pointer.
    const int none = kq_error_add_module_n("None", nullptr, 5);
    struct Case {
        int module;
        int code;
        const char* expected;
    };
    // An unknown module is shown as ? and an unknown code by its number. With Error, Holes and
    // None registered, kq_error_module_count() is 3, the first index past the used slots.
    const Case cases[] = {
        {-1, 3, "In module ? \n\n error 3\n\n"},
        {kq_error_module_count(), 0, "In module ? \n\n error 0\n\n"},
        {KQ_ERROR_MAX_MODULES + 7, 1, "In module ? \n\n error 1\n\n"},
        {holes, 1, "In module Holes \n\n error 1\n\n"},    // NULL entry
        {holes, 3, "In module Holes \n\n error 3\n\n"},    // past the table
        {holes, -2, "In module Holes \n\n error -2\n\n"},  // before it
        {holes, 2, "In module Holes \n\n \n\n"},           // an empty message works
        {none, 0, "In module None \n\n error 0\n\n"},      // no table at all
    };
    for (const Case& c : cases) {
        plat_headless_reset();
        kq_error_raise(c.module, c.code, 1);
        ASSERT_EQ(plat_headless_boxes().size(), 1u);
        EXPECT_EQ(plat_headless_boxes()[0].text, c.expected) << c.module << "/" << c.code;
    }
}

// The overlong name is still registered, with its first 40 characters, and the warning is raised
// as message 1 of the registry's own module. Forty is the longest name that passes without a
// report.
TEST_F(ErrorTest, OverlongNameIsCutAndReportedByTheRegistry) {
    setup.show = 1;
    const std::string name41(41, 'n');
    const int index = kq_error_add_module(name41.c_str(), kTwo);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(std::string(kq_error_module(index)->name), name41.substr(0, 40));
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "In module Error \n\n Warning!  Module name over 40 characters.  Tisk Tisk.\n\n"}));

    const std::string name40(40, 'm');
    plat_headless_reset();
    EXPECT_EQ(kq_error_add_module(name40.c_str(), kTwo), 2);
    EXPECT_EQ(std::string(kq_error_module(2)->name), name40);
    EXPECT_TRUE(plat_headless_boxes().empty());
}

// The loop starts at 1 because slot 0 is taken, so it fills the table. The refused call must give
// -1 and leave the earlier slots as they were.
TEST_F(ErrorTest, TheHundredAndFirstRegistrationIsRefused) {
    for (int i = 1; i < KQ_ERROR_MAX_MODULES; ++i)
        ASSERT_EQ(kq_error_add_module(("M" + std::to_string(i)).c_str(), kTwo), i);
    std::vector<KQ_ERROR_MODULE> before;
    for (int i = 0; i < KQ_ERROR_MAX_MODULES; ++i) before.push_back(*kq_error_module(i));

    setup.show = 1;
    EXPECT_EQ(kq_error_add_module("One too many", kWithHoles), -1);
    EXPECT_EQ(kq_error_module_count(), KQ_ERROR_MAX_MODULES);
    for (int i = 0; i < KQ_ERROR_MAX_MODULES; ++i) {
        EXPECT_STREQ(kq_error_module(i)->name, before[i].name);
        EXPECT_EQ(kq_error_module(i)->messages, before[i].messages);
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"In module Error \n\n Warning!  Too many modules in kq_error\n\n"}));
}

// The show flag and the force switch are both 0 here, and the box still appears.
TEST_F(ErrorTest, AlertBypassesEveryFlag) {
    kq_error_alert("Warning, did not add with kq_malloc()");
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    const PLAT_BOX_RECORD& box = plat_headless_boxes()[0];
    EXPECT_EQ(box.text, "Warning, did not add with kq_malloc()");
    EXPECT_EQ(box.caption, std::optional<std::string>("Alert"));
    EXPECT_EQ(box.flags, 0x1030u);
}

// The location stops at 255 characters: "(File: " takes 7 and 248 of the f follow, so the line
// number is lost. The detail stops at 511.
TEST_F(ErrorTest, DetailAndLocationAreBounded) {
    const std::string long_file(300, 'f');
    kq_error_set_location(long_file.c_str(), 99);
    EXPECT_EQ(std::strlen(kq_error_location), 255u);
    EXPECT_EQ(std::string(kq_error_location), ("(File: " + long_file).substr(0, 255));

    kq_error_set_text("%s", std::string(600, 'y').c_str());
    EXPECT_EQ(std::string(kq_error_text), std::string(511, 'y'));
    // The detail may quote itself.
    kq_error_set_text("%s", "abc");
    // The argument is the destination buffer itself, so the new text has to be composed elsewhere
    // before it is stored.
    kq_error_set_text("<%s>", kq_error_text);
    EXPECT_STREQ(kq_error_text, "<abc>");
}

}  // namespace
