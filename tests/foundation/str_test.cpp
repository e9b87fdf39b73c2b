/*
 * Checks the kq_str functions: creating and destroying tracked strings, editing text in place,
 * splitting, searching, and converting numbers both ways. The fixture starts the error, memory and
 * string modules in that order and stops them in reverse. Errors are seen through the two globals
 * the error module leaves behind, which raised() turns into a String code, so a test that expects
 * a particular code clears them first when an earlier call may have set them. Allocation checks
 * compare the memory module's running total before and after a call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/error.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/os.h"

namespace {

// Each code is an index into the message table the module registers; RegistersString at the end
// pins the four texts in this order.
constexpr int kCodeMalloc = 0;
constexpr int kCodeTooBig = 1;
constexpr int kCodeDestroyNull = 2;
constexpr int kCodeNull = 3;

class StrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kq_error_init(&error_setup), 1);
        ASSERT_EQ(kq_mem_init(&mem_setup), 1);
        ASSERT_EQ(kq_str_init(&setup), 1);
        // Starting the modules may have touched the error globals, so each test begins with
        // raised() at -1.
        clear_code();
    }
    void TearDown() override {
        // Comes first so that a failure armed by a test that ended early cannot reach the shutdown
        // calls or the next test.
        plat_fail_reset();
        kq_str_deinit();
        kq_mem_deinit();
        kq_error_deinit();
    }
    static void clear_code() {
        kq_error_current_module = -1;
        kq_error_code = -1;
    }
    // The code the string module raised last, or -1 for none.
    static int raised() {
        // Only the latest error is remembered, and one raised by another module also reads as -1
        // here. The lookup is tested for null before the name is compared, since clear_code leaves
        // an index of -1.
        const KQ_ERROR_MODULE* m = kq_error_module(kq_error_current_module);
        return (m && std::strcmp(m->name, "String") == 0) ? kq_error_code : -1;
    }

    KQ_ERROR_SETUP error_setup = {0};
    KQ_MEM_SETUP mem_setup = {0, 0};
    // The module keeps the address given to kq_str_init, so this has to live until kq_str_deinit,
    // and a change to show takes effect without a new init.
    KQ_STR_SETUP setup = {0};
};

TEST_F(StrTest, CreateCopiesAtMostSizeCharacters) {
    struct Case {
        const char* initial;
        uint16_t size;
        const char* expected;
        int32_t bytes;  // the buffer's size: size + 1
    };
    const Case cases[] = {
        {"abc", 0, "abc", 5},  // size 0: strlen + 1, and the buffer one more
        {"abc", 2, "ab", 3},
        {"abc", 10, "abc", 11},
        {"", 0, "", 2},
        {nullptr, 4, "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial ? c.initial : "(null)");
        // The modules may already hold memory of their own, so only the difference counts. For
        // "abc" with size 2 that is 3 bytes plus the fixed cost of the element and node.
        const int32_t before = kq_mem_get_allocated();
        KQ_STRING s = nullptr;
        ASSERT_EQ(kq_str_create(&s, c.initial, c.size), 1);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.expected);
        // Every tracked block also counts its element and node.
        EXPECT_EQ(kq_mem_get_allocated() - before, c.bytes + KQ_MEM_ELE_SIZE + KQ_LIST_NODE_SIZE);
        EXPECT_EQ(kq_str_destroy(s), 1);
        EXPECT_EQ(kq_mem_get_allocated(), before);
    }
    EXPECT_EQ(raised(), -1);
}

TEST_F(StrTest, CreateRefusals) {
    KQ_STRING s = reinterpret_cast<KQ_STRING>(&setup);  // must be overwritten
    // No text and no size leaves nothing to measure. The call fails and nulls the pointer but
    // raises no code, unlike the refusals below.
    EXPECT_EQ(kq_str_create(&s, nullptr, 0), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(raised(), -1);

    // A size that would wrap the 16-bit count is refused, not truncated.
    const std::string longest(65534, 'a');
    // The default size is strlen + 1 held in 16 bits: 65534 gives 65535, which still fits, while
    // 65535 would give 65536 and wrap to 0.
    const std::string too_long(65535, 'a');
    s = reinterpret_cast<KQ_STRING>(&setup);
    EXPECT_EQ(kq_str_create(&s, too_long.c_str(), 0), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(raised(), kCodeTooBig);
    ASSERT_EQ(kq_str_create(&s, longest.c_str(), 0), 1);
    EXPECT_EQ(std::strlen(s), longest.size());
    kq_str_destroy(s);

    clear_code();
    EXPECT_EQ(kq_str_create(nullptr, "abc", 0), 0);
    EXPECT_EQ(raised(), kCodeNull);
}

TEST_F(StrTest, CreateWithoutMemory) {
    // Every allocation path of the memory module ends at one of these sites.
    int refused = 0;
    for (PLAT_FAIL_SITE site : {PLAT_FAIL_HEAP_BLOCK, PLAT_FAIL_SYSTEM_ALLOC}) {
        clear_code();
        const int32_t before = kq_mem_get_allocated();
        // Arms the next allocation at this site to fail. It is disarmed right after the call, so
        // the destroy and the checks below run with normal memory.
        plat_fail_after(site, 1);
        KQ_STRING s = reinterpret_cast<KQ_STRING>(&setup);
        const int result = kq_str_create(&s, "abc", 0);
        plat_fail_reset();
        if (result == 1) {  // this site was not on the path taken
            kq_str_destroy(s);
            continue;
        }
        ++refused;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(raised(), kCodeMalloc);
        // A refused create must give back whatever it had already taken.
        EXPECT_EQ(kq_mem_get_allocated(), before);
    }
    // Without this the test would pass even if neither site had been reached.
    EXPECT_GE(refused, 1);
}

TEST_F(StrTest, CopyTakesTheCurrentLengthAsRoom) {
    KQ_STRING s = nullptr;
    ASSERT_EQ(kq_str_create(&s, "abc", 0), 1);
    // The buffer for "abc" has 5 bytes and could hold "wxyz" with its NUL, but the limit is the
    // current strlen of 3, so four characters are refused and the text stays as it was.
    EXPECT_EQ(kq_str_copy(s, "wxyz"), 0);
    EXPECT_EQ(raised(), kCodeTooBig);
    EXPECT_STREQ(s, "abc");
    clear_code();
    EXPECT_EQ(kq_str_copy(s, "xyz"), 1);
    EXPECT_STREQ(s, "xyz");
    EXPECT_EQ(kq_str_copy(s, "q"), 1);
    EXPECT_STREQ(s, "q");
    EXPECT_EQ(kq_str_copy(s, "qq"), 0);  // the room shrank with the text
    EXPECT_EQ(kq_str_copy(s, nullptr), 0);
    EXPECT_EQ(raised(), kCodeNull);
    EXPECT_EQ(kq_str_destroy(s), 1);

    clear_code();
    EXPECT_EQ(kq_str_destroy(nullptr), 0);
    EXPECT_EQ(raised(), kCodeDestroyNull);
}

TEST_F(StrTest, CatAcceptsOnlyAnEmptySource) {
    char text[8] = "abc";
    EXPECT_EQ(kq_str_cat(text, ""), 1);
    EXPECT_STREQ(text, "abc");
    // The function is given no capacity, so "d" is refused although the array has four unused
    // bytes.
    EXPECT_EQ(kq_str_cat(text, "d"), 0);
    EXPECT_EQ(raised(), kCodeTooBig);
    EXPECT_STREQ(text, "abc");
}

TEST_F(StrTest, TrimRemovesOnlySpaces) {
    // Inner spaces stay, and a tab counts as text: " \t " loses its two spaces and keeps the tab.
    const std::pair<const char*, const char*> cases[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {" ", ""},   {"", ""},        {"a", "a"},
        {"  x", "x"},       {"x  ", "x"}, {"\ta\t", "\ta\t"}, {" \t ", "\t"},
    };
    for (const auto& [given, expected] : cases) {
        char buffer[16];
        // Trimming edits in place, so each literal is copied into a writable buffer first.
        std::strcpy(buffer, given);
        kq_str_trim(buffer);
        EXPECT_STREQ(buffer, expected) << "'" << given << "'";
    }
}

// The piece ends at the first delimiter or after maximum characters, whichever comes first, and
// what remains is moved to the front of source. "abc,d" with 2 gives "ab" and leaves "c,d",
// because the comma is not the very next character.
TEST_F(StrTest, SplitMovesThePieceAndShiftsTheRest) {
    struct Case {
        const char* source;
        int maximum;
        const char* piece;
        const char* rest;
    };
    const Case cases[] = {
        {"key,value", 16, "key", "value"},
        {"abc", 2, "ab", "c"},
        {"ab,c", 2, "ab", "c"},  // the delimiter right after the maximum goes too
        {"abc,d", 2, "ab", "c,d"},
        {",x", 4, "", "x"},
        {"abc", 5, "abc", ""},
        {"a,b,c", 4, "a", "b,c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char source[16];
        // Room for the largest maximum in the table, 16, and the NUL.
        char output[17];
        std::strcpy(source, c.source);
        EXPECT_EQ(kq_str_split(source, ',', output, c.maximum), output);
        EXPECT_STREQ(output, c.piece);
        EXPECT_STREQ(source, c.rest);
    }

    char empty[4] = "";
    char output[4] = "zz";
    // Null marks the end of the input. An empty piece, as from ",x", still returns output, so a
    // caller can loop until null without stopping at empty fields.
    EXPECT_EQ(kq_str_split(empty, ',', output, 3), nullptr);
    EXPECT_STREQ(output, "");
    EXPECT_EQ(raised(), -1);
}

TEST_F(StrTest, NullAndBadArgumentsRaiseCodeThree) {
    char text[8] = "abc";
    char output[8];
    const std::function<void()> calls[] = {
        [] { kq_str_trim(nullptr); },
        [] { kq_str_upper(nullptr); },
        [] { kq_str_lower(nullptr); },
        [] { kq_str_replace_char(nullptr, 'a', 'b'); },
        [] { EXPECT_EQ(kq_str_find(nullptr, "a"), -1); },
        [&] { EXPECT_EQ(kq_str_find(text, nullptr), -1); },
        [] { EXPECT_EQ(kq_str_len(nullptr), 0); },
        [&] { EXPECT_EQ(kq_str_split(nullptr, ',', output, 2), nullptr); },
        [&] { EXPECT_EQ(kq_str_split(text, ',', nullptr, 2), nullptr); },
        [&] { EXPECT_EQ(kq_str_split(text, ',', output, 0), nullptr); },
        [&] { EXPECT_EQ(kq_str_split(text, ',', output, -1), nullptr); },
        [&] { EXPECT_EQ(kq_str_split(text, '\0', output, 2), nullptr); },
        [] { EXPECT_EQ(kq_str_to_int(nullptr), 0); },
        [] { EXPECT_EQ(kq_str_to_double(nullptr), 0.0); },
        [] { kq_str_print(nullptr); },
    };
    int i = 0;
    for (const auto& call : calls) {
        // Cleared before each call, so a code left by the previous one cannot pass for this one's.
        clear_code();
        call();
        EXPECT_EQ(raised(), kCodeNull) << "call " << i++;
    }
    EXPECT_STREQ(text, "abc");
}

TEST_F(StrTest, RaisedCodesShowUnderTheShowFlag) {
    setup.show = 1;
    plat_headless_reset();
    kq_str_upper(nullptr);
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_EQ(plat_headless_boxes()[0].text,
              "In module String \n\n Passed a NULL string to string function.  Shame on you.\n\n");
}

TEST_F(StrTest, SearchAndCharacterEdits) {
    EXPECT_EQ(kq_str_find("hello", "ll"), 2);
    EXPECT_EQ(kq_str_find("hello", "h"), 0);
    EXPECT_EQ(kq_str_find("hello", ""), 0);
    EXPECT_EQ(kq_str_find("hello", "lo!"), -1);
    EXPECT_EQ(kq_str_len("hello"), 5);

    // Bytes of 0x80 and above are left alone, whatever the locale.
    char text[] = "aZ09 \x80\xC9\xE9\xFF-q";
    kq_str_upper(text);
    EXPECT_STREQ(text, "AZ09 \x80\xC9\xE9\xFF-Q");
    kq_str_lower(text);
    EXPECT_STREQ(text, "az09 \x80\xC9\xE9\xFF-q");

    char path[] = "data/level/x.def";
    kq_str_replace_char(path, '/', '\\');
    EXPECT_STREQ(path, "data\\level\\x.def");
    // Replacing the NUL must do nothing, or the terminator would be overwritten and the string
    // would run on past its array.
    kq_str_replace_char(path, '\0', 'x');
    EXPECT_STREQ(path, "data\\level\\x.def");
    EXPECT_EQ(raised(), -1);
}

TEST_F(StrTest, NumbersToAndFromText) {
    struct Case {
        std::function<void(char*)> format;
        const char* expected;
    };
    // The integer cases sit at the limits of their types where the width is fixed; the long ones
    // need a 64-bit long. Floating values get six decimals, so 1.5 becomes 1.500000.
    const Case cases[] = {
        {[](char* b) { kq_str_from_short(b, -32768); }, "-32768"},
        {[](char* b) { kq_str_from_ushort(b, 65535); }, "65535"},
        {[](char* b) { kq_str_from_int(b, INT_MIN); }, "-2147483648"},
        {[](char* b) { kq_str_from_uint(b, 4294967295u); }, "4294967295"},
        {[](char* b) { kq_str_from_long(b, -9000000000L); }, "-9000000000"},
        {[](char* b) { kq_str_from_ulong(b, 18446744073709551615UL); }, "18446744073709551615"},
        {[](char* b) { kq_str_from_float(b, 1.5f); }, "1.500000"},
        {[](char* b) { kq_str_from_double(b, -0.125); }, "-0.125000"},
        {[](char* b) { kq_str_from_char(b, 'A'); }, "A"},
        {[](char* b) { kq_str_from_uchar(b, 0xE9); }, "\xE9"},
    };
    for (const Case& c : cases) {
        // The longest text is the 20-digit unsigned long, 21 bytes with its NUL.
        char buffer[32];
        c.format(buffer);
        EXPECT_STREQ(buffer, c.expected);
    }

    EXPECT_EQ(kq_str_to_int("42"), 42);
    // Leading spaces are skipped and reading stops at the first character that is no digit; with
    // no digits at all the result is 0.
    EXPECT_EQ(kq_str_to_int("  -7x"), -7);
    EXPECT_EQ(kq_str_to_int("abc"), 0);
    // Out of range saturates instead of being undefined.
    EXPECT_EQ(kq_str_to_int("99999999999"), INT_MAX);
    EXPECT_EQ(kq_str_to_int("-99999999999"), INT_MIN);
    EXPECT_EQ(kq_str_to_long("-9000000000"), -9000000000L);
    EXPECT_EQ(kq_str_to_float("1.5"), 1.5f);
    EXPECT_EQ(kq_str_to_double("2.25e3"), 2250.0);
    EXPECT_EQ(kq_str_to_double(" 12  "), 12.0);
}

TEST_F(StrTest, PrintWritesToStandardOutput) {
    testing::internal::CaptureStdout();
    // The %d must come out as it stands, which shows the text is not used as a format. Only
    // println adds a newline.
    kq_str_print("a%d");
    kq_str_println("b");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a%db\n");
}

TEST(StrModuleTest, RegistersString) {
    KQ_ERROR_SETUP error_setup = {0};
    KQ_STR_SETUP setup = {0};
    kq_error_init(&error_setup);
    EXPECT_EQ(kq_str_init(&setup), 1);
    // The string module registered last, so it is the last entry. The memory module is not started
    // here, and kq_str_init must succeed without it.
    const KQ_ERROR_MODULE* m = kq_error_module(kq_error_module_count() - 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "String");
    ASSERT_EQ(m->message_count, 4);
    EXPECT_STREQ(m->messages[0], "Could not malloc space");
    EXPECT_STREQ(m->messages[1], "String too big");
    EXPECT_STREQ(m->messages[2], "Trying to destroy a null string");
    EXPECT_STREQ(m->messages[3], "Passed a NULL string to string function.  Shame on you.");
    EXPECT_EQ(kq_str_deinit(), 1);
    kq_error_deinit();
}

}  // namespace
