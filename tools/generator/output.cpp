/*
 * Puts data files on disk and describes them for the packer: put_member writes through
 * write_atomically, then derives the stored name and the key from the member name alone.
 */
#include "tools/generator/output.h"

#include <cctype>
#include <cstdint>
#include <fstream>

#include "tools/generator/cp1252.h"

namespace gen {

namespace fs = std::filesystem;

void write_atomically(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    const fs::path partial = path.string() + ".new";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        // One test covers a failed open, write or flush, since the stream keeps its error state.
        if (!file.flush()) throw Refusal(partial.string() + ": cannot be written");
    }
    // The end of the block above has closed the stream, so the file is complete before it takes
    // the final name.
    fs::rename(partial, path);
}

std::string put_member(const fs::path& out, const std::string& path, const std::string& member,
                       const std::string& bytes) {
    const fs::path file = out / path;
    write_atomically(file, bytes);
    std::string name;
    uint32_t hash = 2166136261u;
    for (char c : member) {
        name += char(std::toupper(static_cast<unsigned char>(c)));
        // Hashing the upper-cased letter keeps the key the same however the caller spells the
        // name's case.
        hash = (hash ^ static_cast<unsigned char>(name.back())) * 16777619u;
    }
    // Keys 1..255: a member is never stored in the clear.
    const int key = int(hash % 255u) + 1;
    return "member = " + name + " | | " + std::to_string(key) + " | " + fs::absolute(file).string() + "\n";
}

}  // namespace gen
