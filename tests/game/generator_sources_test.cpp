// The generator refuses text sources the game would misread or the sprite
// font cannot draw: each case changes one line of the real sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "support/scratch.h"
#include "tools/generator/cp1252.h"
#include "tools/generator/game_set.h"

namespace {

namespace fs = std::filesystem;

// Checks the generator's text rules by spoiling a copy of the sources and calling
// gen::game_text_files on it. A row of kCases names the file, the text to swap and a part of the
// expected refusal; the parameterised test copies the sources, applies the edit and compares the
// message of the caught gen::Refusal. The level limit has a test of its own, because it replaces
// levels.txt as a whole.
const fs::path kSources = fs::path(ZORBLIN_SOURCE_DIR) / "tools/generator/sources";

// Binary mode on both the read and the write keeps line ends and accented bytes as they are, so
// the edit is the one difference.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // generator reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the first occurrence of `from` in the file.
void edit(const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = slurp(path);
    const size_t at = text.find(from);
    // Catches a row whose text is no longer in the sources; without it the case would run on
    // unchanged files. The ASSERT leaves edit alone, and the calling test carries on.
    ASSERT_NE(at, std::string::npos) << from;
    spit(path, text.replace(at, from.size(), to));
}

struct Case {
    const char* name;
    const char* file;
    const char* from;
    const char* to;
    const char* refusal;  // part of the message; "" for none
};

// The first row swaps a text for itself and must pass, which shows that the other refusals come
// from their edits. In RowTooLong, 2 + 10 + 2 = 14 letters become 15 by one more dot. Names become
// test names, so they must be unique and hold letters, digits or underscores.
const Case kCases[] = {
    {"Unchanged", "levels.txt", "}16", "}16", ""},
    {"MessageMissing", "messages/eng.txt", "#HELP\n", "", "not exactly 45 messages"},
    {"ShortVolumeBar", "messages/fra.txt", "#MUSIQUE ----------", "#MUSIQUE ---", "volume line 24"},
    {"LongVolumeLine", "messages/eng.txt", "#EFFECTS ----------", "#SOUND EFFECTS HERE ----------",
     "volume line 26"},
    {"LongBanner", "messages/eng.txt", "#LEVEL\n", "#THIS LEVEL BANNER IS FAR TOO LONG\n", "banner"},
    {"AccentTheFontLacks", "messages/fra.txt", "#AIDE", "#AIDÈ", "font lacks"},
    {"LowerCaseAccent", "credits/esp.txt", "#EL JUEGO", "#EL JUEGO ESPAÑOL", "font lacks"},
    {"Tab", "credits/eng.txt", "#THE GAME", "#THE\tGAME", "control or unused byte"},
    {"NoCp1252Code", "messages/esp.txt", "#AYUDA", "#AYUDA \xE2\x86\x92", "no Windows-1252 code"},
    {"RowTooLong", "levels.txt", "!..AAAAAAAAAA..", "!..AAAAAAAAAA...", "not 14 letters"},
    {"NinthRow", "levels.txt", "!pWpWpWpWpWpWpW", "!..............\n!pWpWpWpWpWpWpW", "not 14 letters"},
    {"UnknownLetter", "levels.txt", "!.....BBBB.....", "!.....BB?B.....", "unknown brick letter"},
    {"EnemyMaximum", "levels.txt", "}16", "}51", "out of range"},
    {"BackgroundNine", "levels.txt", "%6\n^12", "%9\n^12", "out of range"},
    {"MaximumBelowInitial", "levels.txt", ">6500", ">4000", "out of range"},
    {"SettingBeforeSpeeds", "levels.txt", "@5000\n>6500\n<80", "<80\n@5000\n>6500", "before the speeds"},
    {"Unended", "levels.txt", "}16", "", "no \"}\" line"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GeneratorSources : public ::testing::TestWithParam<Case> {};

TEST_P(GeneratorSources, RefuseWhatTheGameCannotShow) {
    ScratchDir scratch;
    fs::copy(kSources, "sources", fs::copy_options::recursive);
    const Case& c = GetParam();
    edit(fs::path("sources") / c.file, c.from, c.to);
    std::string refused;
    try {
        const auto files = gen::game_text_files("sources");
        // 1 + 3 * 2 + 1 = 8 files, the middle part being two files for each of three languages.
        EXPECT_EQ(files.size(), 1u + 3u * 2u + 1u);
    } catch (const gen::Refusal& r) {
        refused = r.what();
    }
    // If nothing was thrown, refused is still empty and the search fails, so a missed refusal is
    // reported too.
    if (*c.refusal) EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
    else EXPECT_EQ(refused, "");
}

TEST(GeneratorSources, FortyNineLevelsAreRefused) {
    ScratchDir scratch;
    fs::copy(kSources, "sources", fs::copy_options::recursive);
    std::string levels;
    // Small one-row levels, one over the limit of 48, so that the number of levels is what gets
    // refused.
    for (int k = 0; k < 49; ++k) levels += "!AAAAAAAAAAAAAA\n@6000\n>7000\n}5\n";
    spit("sources/levels.txt", levels);
    try {
        gen::game_text_files("sources");
        ADD_FAILURE() << "49 levels accepted";
    } catch (const gen::Refusal& r) {
        EXPECT_NE(std::string(r.what()).find("more than 48 levels"), std::string::npos) << r.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneratorSources, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
