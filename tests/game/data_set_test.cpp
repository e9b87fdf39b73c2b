// The generated data set read back by the game's own readers: the base
// level by Load_Level, its pictures and backgrounds by the engine's picture
// reader, the palette by kq_pal_load, the language file by the settings
// reader, and the message, credits and levels files by the engine's line
// reader; each from the archive and from the files on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "display/palette.h"
#include "engine/engine.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/ini.h"
#include "foundation/io.h"
#include "support/eng_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the same four tests twice, once with the archive and once with the loose directories, so
// both storage routes have to give the readers identical data. SetUp puts one of the two in the
// current directory, and the tests then call the loaders with relative, backslashed names. Engine
// calls run inside exit_code_of, where the tests expect -1, and their results are read back from
// engine globals such as tiles, sprites, world and background. Message boxes are gathered along
// the way, and an empty box_texts shows that no loader complained.
const fs::path kData = fs::path(ZORBLIN_BINARY_DIR) / "data";

enum class From { Archive, Disk };

class DataSet : public EngineTest, public ::testing::WithParamInterface<From> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The archive case copies no loose files and the disk case opens no archive, so a reader
        // cannot find its data by the other route.
        if (GetParam() == From::Archive) {
            fs::copy_file(kData / "RESOURCE.DAT", "RESOURCE.DAT");
            use_archive("RESOURCE.DAT");
        } else {
            for (const char* dir : {"DATA", "GFX", "LEVEL"})
                fs::copy(kData / dir, dir, fs::copy_options::recursive);
        }
    }
    // Runs after tests that loaded no background too, so both free calls have to accept an empty
    // state.
    void TearDown() override {
        free_resized_background();
        free_background();
        EngineTest::TearDown();
    }

    // The "#" lines of a text file, read with the game's line reader.
    static int hash_lines(const char* name) {
        // A file that cannot be opened gives -1, which fails both uses below: it is neither 45 nor
        // above 0.
        KQ_FILE* file = kq_io_fopen(name, "rb");
        if (!file) return -1;
        char line[1000];
        int count = 0, end = 0;
        // The end flag comes back together with the last line, so the line is looked at before the
        // loop stops. Testing the flag first would lose a last "#" line.
        while (!end) {
            end = read_text_line(file, line, sizeof line);
            if (line[0] == '#') ++count;
        }
        kq_io_fclose(file);
        return count;
    }
};

TEST_P(DataSet, BaseLevelLoadsWithEveryTileAndSpriteThePlayNeeds) {
    // The inner ASSERT leaves the lambda alone: a failed load is recorded there, but the test
    // itself goes on to the checks below.
    ASSERT_EQ(exit_code_of([] { ASSERT_EQ(Load_Level("level\\breakout.def", "level\\breakout.map", 1), 0); }), -1)
        << last_box();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(world_width, 20);
    EXPECT_EQ(world_height, 24);
    EXPECT_EQ(cell_size, 12);
    EXPECT_EQ(floor_size, 32);
    EXPECT_EQ(background_scale_x, 150);
    EXPECT_EQ(background_scale_y, 150);

    // The complete list of tiles the level may define. The loop after it checks both ways, so a
    // new tile in the level needs an entry here as well.
    std::set<int> want_tiles;
    for (int t = 1; t <= 10; ++t) want_tiles.insert(t);
    for (int t = 20; t <= 45; ++t) want_tiles.insert(t);
    for (int t = 50; t <= 75; ++t) want_tiles.insert(t);
    for (int t = 100; t <= 139; ++t) want_tiles.insert(t);
    // Four groups of three: b = 1 gives 140 to 142, b = 2 gives 150 to 152, and b = 4 ends at 172.
    for (int b = 1; b <= 4; ++b)
        for (int k = 0; k < 3; ++k) want_tiles.insert(10 * b + 130 + k);
    for (int t = 0; t < 200; ++t) {
        EXPECT_EQ(tiles[t].defined != 0, want_tiles.count(t) == 1) << "tile " << t;
        if (!tiles[t].defined) continue;
        // Every face drawn: the intro's camera starts under the floor.
        for (int f = 0; f < ENG_FACE_COUNT; ++f) EXPECT_GE(tiles[t].face[f], 0) << "tile " << t << " face " << f;
    }
    // Unlike the tiles, sprites are checked for presence; apart from 96, an extra one goes
    // unnoticed.
    for (int s : {1, 2, 3, 4, 5, 50, 51, 70, 75, 100, 159, 295, 296, 298}) EXPECT_TRUE(sprites[s].defined) << s;
    for (int s = 20; s <= 39; ++s) EXPECT_TRUE(sprites[s].defined) << s;
    for (int s = 80; s <= 95; ++s) {
        EXPECT_TRUE(sprites[s].defined) << s;
        EXPECT_GT(sprites[s].parameters[0], 0) << "drop chance of " << s;
    }
    EXPECT_FALSE(sprites[96].defined);  // the bonus kinds end at 95
    for (int s = 120; s <= 132; ++s) EXPECT_TRUE(sprites[s].defined) << s;
    for (int s = 200; s <= 265; ++s) EXPECT_TRUE(sprites[s].defined) << s;
    EXPECT_EQ(sprites[1].width, 24);
    // Sprites 3 and 4 are tied to the width of sprite 1, so a change of that width has to be made
    // in all three.
    EXPECT_EQ(sprites[3].width, sprites[1].width);
    EXPECT_EQ(sprites[4].width, sprites[1].width);
    for (int s : {50, 51})
        for (int p = 0; p < ENG_SPRITE_PARAMETERS; ++p) EXPECT_EQ(sprites[s].parameters[p], 0);
    EXPECT_EQ(mov_cell_count, 0);
    EXPECT_EQ(ani_object_count, 0);

    // The map: every cell empty floor until the first tick lays the field.
    for (int i = 0; i < world_width * world_height; ++i) ASSERT_EQ(world[i].tile, 0) << i;
    // The expected 480 by 300 equals 320 by 200 at the scale of 150 checked above: 320 * 150 / 100
    // = 480 and 200 * 150 / 100 = 300.
    EXPECT_EQ(background_loaded, 1);
    EXPECT_EQ(background.cols, 480);
    EXPECT_EQ(background.rows, 300);
}

TEST_P(DataSet, BackgroundsAndPaletteReadByTheGameReaders) {
    for (int theme = 1; theme <= 8; ++theme) {
        const std::string name = "GFX\\BACKGROU\\" + std::to_string(theme) + ".PCX";
        ENG_PCX_IMAGE image{};
        ASSERT_EQ(exit_code_of([&] {
                      load_pcx_file(name.c_str(), ENG_PCX_PALETTE_COUNT, ENG_PCX_PALETTE_FIRST, ENG_PCX_PALETTE_FIRST, &image);
                  }),
                  -1)
            << name << ": " << last_box();
        EXPECT_GE(image.cols, 320);
        EXPECT_GE(image.rows, 200);
        int outside = 0;
        // Pixel values must stay within 10 to 245. Strays are summed first, so a bad picture gives
        // one failure with its count instead of one for each pixel.
        for (int i = 0; i < image.cols * image.rows; ++i) outside += image.pixels[i] < 10 || image.pixels[i] > 245;
        EXPECT_EQ(outside, 0) << name;
        // The loader leaves the pixel buffer to its caller, so it is released on each turn with
        // the engine's own free.
        engine_free(image.pixels);
    }
    KQ_PALETTE* palette = kq_pal_load("GFX\\GAME.PAL");
    ASSERT_NE(palette, nullptr);
    // OR-ing the three components gives 0 just when all of them are 0, so entry 0 has to be black.
    EXPECT_EQ(palette->rgb[0][0] | palette->rgb[0][1] | palette->rgb[0][2], 0);
    EXPECT_EQ(palette->rgb[15][0] + palette->rgb[15][1] + palette->rgb[15][2], 3 * 255);  // the bright one
    kq_pal_free(palette);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

TEST_P(DataSet, TextFilesReadByTheSettingsAndLineReaders) {
    const char* lng = "DATA\\LANGUAGE.TXT";
    int value = 0;
    ASSERT_TRUE(kq_io_ini_get_int("Languages", "NumLanguages", &value, lng));
    EXPECT_EQ(value, 3);
    const char* abbreviations[] = {"ENG", "FRA", "ESP"};
    for (int n = 1; n <= 3; ++n) {
        // Two steps: the numbered key, such as Language_01, gives the name of a section, and that
        // section then holds the abbreviation and number.
        char key[32], section[256] = "", text[256] = "";
        std::snprintf(key, sizeof key, "Language_%02d", n);
        ASSERT_TRUE(kq_io_ini_get_string("Languages", key, section, sizeof section, lng));
        kq_io_ini_get_string(section, "Abbreviation", text, sizeof text, lng);
        EXPECT_STREQ(text, abbreviations[n - 1]);
        ASSERT_TRUE(kq_io_ini_get_int(section, "Number", &value, lng));
        EXPECT_EQ(value, n);
        // The file names come from keys such as Messages_ENG in TEXTS.TXT, so a wrong name there
        // fails here even if the files themselves are good.
        for (const char* kind : {"Messages_", "Credits_"}) {
            char file[256] = "";
            kq_io_ini_get_string("Messages", (std::string(kind) + abbreviations[n - 1]).c_str(), file, sizeof file,
                                 "DATA\\TEXTS.TXT");
            const int lines = hash_lines(file);
            // Messages need exactly 45 "#" lines in each language, while credits may have 1 to
            // 149.
            if (kind[0] == 'M') EXPECT_EQ(lines, 45) << file;
            else EXPECT_TRUE(lines > 0 && lines <= 149) << file << ": " << lines;
        }
    }
    int levels = 0;
    KQ_FILE* file = kq_io_fopen("DATA\\LEVELS.TXT", "rb");
    ASSERT_NE(file, nullptr);
    char line[1000];
    for (int end = 0; !end;) {
        end = read_text_line(file, line, sizeof line);
        // A level is counted by its closing "}" line, the comparison adding 0 or 1. The upper
        // bound of 48 is the generator's own limit.
        levels += line[0] == '}';
    }
    kq_io_fclose(file);
    EXPECT_GE(levels, 12);
    EXPECT_LE(levels, 48);

    KQ_FILE* font = kq_io_fopen("DATA\\FONT.DAT", "rb");
    ASSERT_NE(font, nullptr);
    // The size is counted by reading to the -1 that marks the end, so it also tests the byte
    // reader on an archived file.
    int bytes = 0;
    while (kq_io_fgetc(font) != -1) ++bytes;
    kq_io_fclose(font);
    EXPECT_EQ(bytes, 1568);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

TEST_P(DataSet, EveryMessageAndCreditDrawnWithFontSpritesOfItsOwn) {
    ASSERT_EQ(exit_code_of([] { ASSERT_EQ(Load_Level("level\\breakout.def", "level\\breakout.map", 1), 0); }), -1)
        << last_box();
    // The map turns a byte into a sprite number; the level loaded above supplies the sprites it
    // points to.
    init_game_font_map();
    for (const char* language : {"ENG", "FRA", "ESP"})
        for (const char* kind : {"DATA\\MSG_", "DATA\\CRD_"}) {
            const std::string name = std::string(kind) + language + ".TXT";
            KQ_FILE* file = kq_io_fopen(name.c_str(), "rb");
            ASSERT_NE(file, nullptr) << name;
            char line[1000];
            for (int end = 0; !end;) {
                end = read_text_line(file, line, sizeof line);
                if (line[0] != '#') continue;
                // Starts behind the "#" marker, which is not drawn. Spaces are skipped because
                // they need no sprite.
                for (const char* c = line + 1; *c; ++c) {
                    if (*c == ' ') continue;
                    // Accented letters are bytes above 127 and negative where char is signed: 0xE9
                    // would index -23 without the cast and 233 with it.
                    const int16_t sprite = game_font_map[static_cast<uint8_t>(*c)];
                    EXPECT_NE(sprite, ENG_FONT_UNKNOWN_SPRITE) << name << ": " << line;
                    // A mapped character is not enough: the sprite it maps to must also be defined
                    // by the base level.
                    EXPECT_TRUE(sprites[sprite].defined) << name << ": " << line;
                }
            }
            kq_io_fclose(file);
        }
}

TEST_P(DataSet, EditorFontReadByTheEngineShowsOurLetters) {
    ASSERT_EQ(exit_code_of([] { load_editor_font("data\\font.dat"); }), -1) << last_box();
    // A, 0 and the full stop as drawn: bit 4 is the leftmost column.
    const struct {
        char c;
        uint8_t rows[ENG_GLYPH_ROWS];
    } glyphs[] = {{'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
                  {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
                  {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}};
    for (const auto& g : glyphs) {
        // Glyphs lie one after another, ENG_GLYPH_ROWS bytes apiece, so the mapped index times
        // that size gives the first row.
        const uint8_t* glyph = editor_font + editor_font_map[static_cast<uint8_t>(g.c)] * ENG_GLYPH_ROWS;
        EXPECT_EQ(std::memcmp(glyph, g.rows, ENG_GLYPH_ROWS), 0) << g.c;
    }
    free_editor_font();
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

// The name function makes the runs end in /Archive and /Disk instead of numbers, so a failure
// tells which route broke.
INSTANTIATE_TEST_SUITE_P(FromArchiveAndDisk, DataSet, ::testing::Values(From::Archive, From::Disk),
                         [](const auto& info) { return info.param == From::Archive ? "Archive" : "Disk"; });

}  // namespace
