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
    {"AboutBox_ESP", "Title"},      {"AboutBox_ESP", "Memory"},
};

struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The Windows-1252 bytes 0x80..0x9F; the bytes 0xA0..0xFF are Latin-1's.
// 0 marks the five codes the code page leaves undefined.
constexpr uint32_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char to_cp1252(uint32_t code, const std::string& at) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    for (int i = 0; i < 32; ++i)
        if (CP1252_HIGH[i] == code) return static_cast<char>(0x80 + i);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    throw Refusal(at + "character " + hex + " has no Windows-1252 code");
}

// Decodes one line of UTF-8 into Windows-1252, refusing malformed input
// rather than guessing at it.
std::string utf8_to_cp1252(const std::string& line, const std::string& at) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        int extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            throw Refusal(at + "malformed UTF-8");
        }
        if (i + static_cast<size_t>(extra) >= line.size() && extra > 0) throw Refusal(at + "truncated UTF-8");
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(line[i + k]);
            if ((next & 0xC0) != 0x80) throw Refusal(at + "malformed UTF-8");
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t SMALLEST[4] = {0, 0x80, 0x800, 0x10000};
        if (code < SMALLEST[extra]) throw Refusal(at + "overlong UTF-8");
        out += to_cp1252(code, at);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refusal(path.string() + ": cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes beside the target and renames, so an interrupted build never
// leaves a half-written file that a later build would take as current.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw Refusal(temporary.string() + ": cannot be written");
    }
    fs::rename(temporary, path);
}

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
        write_file(manifest, make_manifest(texts) + pictures);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zorblin_generator: %s\n", failure.what());
        return 1;
    }
    return 0;
}
