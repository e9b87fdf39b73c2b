// zorblin_generator: makes the game's data set from the hand-written sources
// beside it.
//
//   zorblin_generator SOURCES OUT MANIFEST
//
// SOURCES holds texts.txt (the start-up texts, UTF-8, LF) and
// help/zorblin.htm. Into OUT it writes DATA/TEXTS.TXT (Windows-1252, CR LF,
// as the game's settings reader and the Windows tools that edit it expect)
// and HELP/ZORBLIN.HTM (copied as is: it stays on disk for the desktop's
// browser); the pictures' part (picture_set.h) adds the game palette and the
// transparency tables. MANIFEST is the packer's list of what goes into RESOURCE.DAT;
// the help file and the user's INI file never do.
//
// Nothing here is shared with the game's readers, so a reader's fault is not
// hidden by the same fault in its writer. On any refusal the tool names the
// source line and exits non-zero.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/generator/cp1252.h"
#include "tools/generator/game_set.h"
#include "tools/generator/output.h"
#include "tools/generator/picture_set.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* TEXTS_SOURCE = "texts.txt";
constexpr const char* HELP_SOURCE = "help/zorblin.htm";
constexpr const char* TEXTS_OUTPUT = "DATA/TEXTS.TXT";
constexpr const char* HELP_OUTPUT = "HELP/ZORBLIN.HTM";
// The member name as the game asks for it.
constexpr const char* TEXTS_MEMBER = "DATA\\TEXTS.TXT";
constexpr int TOC_KEY = 0x5A;
constexpr int TEXTS_KEY = 0x3C;

// The keys the program reads at start-up and in its About box. A source
// without one of them would start a game that silently shows empty texts.
const std::vector<std::pair<std::string, std::string>> REQUIRED_KEYS = {
    {"Application", "StartSplash"}, {"Application", "INIFile"}, {"Application", "LNGFile"},
    {"Application", "Title"},       {"Application", "Class"},   {"Application", "HLPFile"},
    {"Application", "PALFile"},     {"Application", "Version"}, {"AboutBox_ENG", "Title"},
    {"AboutBox_ENG", "Memory"},     {"AboutBox_FRA", "Title"},  {"AboutBox_FRA", "Memory"},
    {"AboutBox_ESP", "Title"},      {"AboutBox_ESP", "Memory"},     {"Messages", "Messages_ENG"}, {"Messages", "Credits_ENG"},
    {"Messages", "Messages_FRA"},   {"Messages", "Credits_FRA"},  {"Messages", "Messages_ESP"},
    {"Messages", "Credits_ESP"},
};

using gen::Refusal;
using gen::utf8_to_cp1252;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refusal(path.string() + ": cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& bytes) { gen::write_atomically(path, bytes); }

// The start-up texts: section headers, key=value lines and blank lines only,
// each key once per section, every key the program needs present.
std::string make_texts(const fs::path& source) {
    std::istringstream lines(read_file(source));
    std::string output, line, section;
    std::set<std::pair<std::string, std::string>> seen;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string at = source.string() + ":" + std::to_string(number) + ": ";
        if (line.empty()) {
            // a blank line between sections
        } else if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']') throw Refusal(at + "malformed section header");
            section = line.substr(1, line.size() - 2);
        } else {
            const size_t equals = line.find('=');
            if (equals == std::string::npos || equals == 0) throw Refusal(at + "expected key=value");
            if (section.empty()) throw Refusal(at + "key outside any section");
            if (!seen.emplace(section, line.substr(0, equals)).second) throw Refusal(at + "key given twice");
        }
        output += utf8_to_cp1252(line, at);
        output += "\r\n";
    }
    for (const auto& key : REQUIRED_KEYS)
        if (!seen.count(key)) throw Refusal(source.string() + ": [" + key.first + "] " + key.second + " is missing");
    return output;
}

std::string make_manifest(const fs::path& texts) {
    std::ostringstream manifest;
    manifest << "# Written by zorblin_generator: the members of RESOURCE.DAT.\n";
    manifest << "toc_key = " << TOC_KEY << "\n";
    manifest << "member = " << TEXTS_MEMBER << " | | " << TEXTS_KEY << " | " << fs::absolute(texts).string() << "\n";
    return manifest.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCES OUT MANIFEST\n", argv[0]);
        return 2;
    }
    const fs::path sources = argv[1], out = argv[2], manifest = argv[3];
    try {
        const fs::path texts = out / TEXTS_OUTPUT;
        write_file(texts, make_texts(sources / TEXTS_SOURCE));
        write_file(out / HELP_OUTPUT, read_file(sources / HELP_SOURCE));
        const std::string pictures = gen::write_picture_set(out);
        const std::string game = gen::write_game_set(sources, out);
        write_file(manifest, make_manifest(texts) + pictures + game);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zorblin_generator: %s\n", failure.what());
        return 1;
    }
    return 0;
}
