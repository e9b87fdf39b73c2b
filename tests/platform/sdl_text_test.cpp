/*
 * Checks the conversion of Windows-1252 text to UTF-8, first on whole strings with known results,
 * then byte by byte against iconv as an independent reference. Bytes the code page leaves
 * undefined must become U+FFFD.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/backend/sdl/sdl_text.h"

namespace {

TEST(SdlTextTest, Windows1252BecomesUtf8) {
    // The literals are split after \xE9 because a hex escape would swallow the "c" that follows.
    const std::pair<const char*, std::string> cases[] = {
        {"Zorblin", "Zorblin"},
        {"", ""},
        {"Plein \xE9" "cran &basse res.", "Plein \xC3\xA9" "cran &basse res."},
        {"A propos de %s", "A propos de %s"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x9F\xFF", "\xC5\xB8\xC3\xBF"},
        {"\xA0", "\xC2\xA0"},
        // The bytes Windows-1252 leaves undefined.
        {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(plat_sdl_utf8(in), out);
    }
    // A null pointer reads as empty text.
    EXPECT_EQ(plat_sdl_utf8(nullptr), "");
}

// The C library's own Windows-1252 table, byte by byte.
TEST(SdlTextTest, AgreesWithIconvOnEveryByte) {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Starts at 1 because a zero byte would end the string.
    for (int b = 1; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* inp = in;
        char* outp = out;
        size_t inleft = 1, outleft = sizeof out;
        // Resets the converter, so a byte it refused can't affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
        const char text[2] = {static_cast<char>(b), 0};
        SCOPED_TRACE(b);
        // iconv reports an undefined byte as -1; otherwise the bytes written are 8 less what is
        // left.
        if (r == static_cast<size_t>(-1))
            EXPECT_EQ(plat_sdl_utf8(text), "\xEF\xBF\xBD");
        else
            EXPECT_EQ(plat_sdl_utf8(text), std::string(out, sizeof out - outleft));
    }
    iconv_close(cd);
}

}  // namespace
