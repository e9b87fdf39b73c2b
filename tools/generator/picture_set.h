// The picture side of the data set: the game palette and the transparency
// tables, written into the output directory and listed for the archive.
#pragma once

#include <filesystem>
#include <string>

namespace gen {

// Writes GFX/GAME.PAL and DATA/TRANSP.TAB under out; returns their member
// lines for the packer's manifest.
std::string write_picture_set(const std::filesystem::path& out);

}  // namespace gen
