// Files of the data set and their lines in the packer's manifest.
#pragma once

#include <filesystem>
#include <string>

namespace gen {

// Writes beside the target and renames, so an interrupted build never
// leaves a half-written file that a later build would take as current.
void write_atomically(const std::filesystem::path& path, const std::string& bytes);

// Writes `bytes` at out/path and returns the manifest line that packs it as
// `member` (the Windows name the game opens, upper-cased as the archive
// stores it) under a key derived from the name.
std::string put_member(const std::filesystem::path& out, const std::string& path, const std::string& member,
                       const std::string& bytes);

}  // namespace gen
