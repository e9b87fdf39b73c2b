// The generated start-up texts, read back by the game's own settings reader
// through the generated archive (the disk copy is not in the start
// directory, so every value comes from RESOURCE.DAT).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/error.h"
#include "foundation/ini.h"
#include "foundation/io.h"
#include "foundation/list.h"
#include "foundation/mem.h"
#include "foundation/str.h"
#include "platform/backend/headless/headless.h"
#include "support/scratch.h"

namespace {

// Checks the generated texts from two sides: as values the settings reader returns, and as raw
// bytes on disk. The first test brings up the foundation modules by hand, with io last because it
// opens the archive, looks up each row of kTexts and shuts the modules down in reverse order. The
// other two read the build's data directory directly and need no module.
const std::filesystem::path kData = std::filesystem::path(ZORBLIN_BINARY_DIR) / "data";

struct Expected {
    const char* section;
    const char* key;
    const char* value;  // Windows-1252 bytes
};

// Hex escapes take in as many hex digits as follow. In "utilis\xE9" "e" the literal is split
// because the next letter, e, is itself a hex digit; "M\xE9moire" needs no split, since m is not
// one.
const Expected kTexts[] = {
    {"Application", "StartSplash", "Splash"},
    {"Application", "INIFile", "ZORBLIN.INI"},
    {"Application", "LNGFile", "DATA\\LANGUAGE.TXT"},
    {"Application", "Title", "Zorblin"},
    {"Application", "Class", "ZorblinWnd"},
    {"Application", "HLPFile", "HELP\\ZORBLIN.HTM"},
    {"Application", "PALFile", "GFX\\GAME.PAL"},
    {"Application", "Version", "Version 1.0"},
    {"AboutBox_ENG", "Title", "About %s"},
    {"AboutBox_ENG", "Memory", "Memory in use: %d bytes"},
    {"AboutBox_FRA", "Title", "A propos de %s"},
    {"AboutBox_FRA", "Memory", "M\xE9moire utilis\xE9" "e : %d octets"},
    {"AboutBox_ESP", "Title", "Acerca de %s"},
    {"AboutBox_ESP", "Memory", "Memoria en uso: %d bytes"},
};

TEST(Generator, TextsReadBackFromTheArchiveByTheSettingsReader) {
    ScratchDir scratch;
    // The test ends by expecting no message boxes, so it starts from a cleared backend.
    plat_headless_reset();
    write_file("RESOURCE.DAT", read_file((kData / "RESOURCE.DAT").string()));

    KQ_ERROR_SETUP error{0};
    KQ_LIST_SETUP list{0};
    KQ_MEM_SETUP mem{0, 0};
    KQ_STR_SETUP str{0};
    char archive[] = "RESOURCE.DAT";
    KQ_IO_SETUP io{0, archive, nullptr};
    kq_error_init(&error);
    kq_list_init(&list);
    kq_mem_init(&mem);
    kq_str_init(&str);
    ASSERT_EQ(kq_io_init(&io), 1);

    for (const Expected& e : kTexts) {
        // 256 bytes leave ample room for the texts above; a longer one would need a larger buffer.
        char value[256] = "";
        kq_io_ini_get_string(e.section, e.key, value, sizeof value, "DATA\\TEXTS.TXT");
        EXPECT_EQ(std::string(value), e.value) << "[" << e.section << "] " << e.key;
    }

    kq_io_deinit();
    kq_str_deinit();
    kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
    EXPECT_TRUE(plat_headless_boxes().empty());
}

TEST(Generator, TextsAreWindows1252WithCrLfLines) {
    const std::string bytes = read_file((kData / "DATA/TEXTS.TXT").string());
    // An empty file would pass the loop below without a single check, and size() - 2 would then
    // wrap round to a huge offset.
    ASSERT_FALSE(bytes.empty());
    // Looks at both halves of the pair: an LF needs a CR before it and a CR needs an LF after it.
    // An LF as the first byte or a CR as the last fails as well.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // The last line must be ended too, not just the lines between.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // é is one byte, not UTF-8's two.
    EXPECT_NE(bytes.find("M\xE9moire"), std::string::npos);
    EXPECT_EQ(bytes.find("\xC3\xA9"), std::string::npos);
}

TEST(Generator, HelpPageStaysOnDiskBesideTheArchive) {
    const std::string help = read_file((kData / "HELP/ZORBLIN.HTM").string());
    EXPECT_NE(help.find("<title>Zorblin help</title>"), std::string::npos);
    // ZORBLIN.INI is named as INIFile in the start-up texts, but the generator must not produce
    // it.
    EXPECT_FALSE(std::filesystem::exists(kData / "ZORBLIN.INI"));
}

}  // namespace
