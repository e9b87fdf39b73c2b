// The data set of the game in play: the editor font, the eight
// backgrounds, the base level with all its pictures, the language file,
// the message and credits files and the levels file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/generator/base_level.h"

namespace gen {

// The text files made from the hand-written sources (UTF-8, LF) beside the
// generator: Windows-1252 with CR LF, each checked against what its reader
// and the sprite font can show.
std::vector<DataFile> game_text_files(const std::filesystem::path& sources);

// Writes everything under out; returns the members' manifest lines.
std::string write_game_set(const std::filesystem::path& sources, const std::filesystem::path& out);

}  // namespace gen
