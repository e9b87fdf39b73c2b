#include "tools/generator/picture_set.h"

#include <fstream>
#include <stdexcept>

#include "tools/generator/palette.h"
#include "tools/generator/transp_writer.h"

namespace gen {

namespace {

namespace fs = std::filesystem;

struct Member {
    const char* name;  // as the game asks for it
    const char* path;  // under the output directory
    int key;
};
constexpr Member PALETTE_MEMBER{"GFX\\GAME.PAL", "GFX/GAME.PAL", 0x21};
constexpr Member TABLES_MEMBER{"DATA\\TRANSP.TAB", "DATA/TRANSP.TAB", 0x6B};

// Beside the target first, then renamed, so an interrupted build leaves no
// half file that a later one takes as current.
std::string put(const fs::path& out, const Member& member, const std::string& bytes) {
    const fs::path path = out / member.path;
    fs::create_directories(path.parent_path());
    const fs::path partial = path.string() + ".new";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        if (!file.flush()) throw std::runtime_error(partial.string() + ": cannot be written");
    }
    fs::rename(partial, path);
    return std::string("member = ") + member.name + " | | " + std::to_string(member.key) + " | " +
           fs::absolute(path).string() + "\n";
}

}  // namespace

std::string write_picture_set(const fs::path& out) {
    const Palette& palette = game_palette();
    std::string members = put(out, PALETTE_MEMBER, palette_file_bytes(palette));
    members += put(out, TABLES_MEMBER, transp_file(palette));
    return members;
}

}  // namespace gen
