/*
 * Gathers the whole set in memory before writing the first file, so a refused source text leaves
 * none of this set's files written.
 */
#include "tools/generator/game_set.h"

#include "tools/generator/backgrounds.h"
#include "tools/generator/glyphs.h"
#include "tools/generator/output.h"

namespace gen {

std::string write_game_set(const std::filesystem::path& sources, const std::filesystem::path& out) {
    std::vector<DataFile> files = game_text_files(sources);
    files.push_back({"DATA/FONT.DAT", "DATA\\FONT.DAT", editor_font_file()});
    for (int theme = 1; theme <= BACKGROUND_COUNT; ++theme) {
        const std::string n = std::to_string(theme);
        files.push_back({"GFX/BACKGROU/" + n + ".PCX", "GFX\\BACKGROU\\" + n + ".PCX", background(theme).pcx()});
    }
    for (DataFile& f : base_level_files()) files.push_back(std::move(f));
    std::string members;
    // The manifest lines follow the order of the vector: texts, editor font, backgrounds, base
    // level.
    for (const DataFile& f : files) members += put_member(out, f.path, f.member, f.bytes);
    return members;
}

}  // namespace gen
