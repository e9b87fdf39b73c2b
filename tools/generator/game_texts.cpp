/*
 * Builds the language, message, credits and levels files as bytes in memory, without writing them.
 * Each source passes through source_lines, which converts and checks its lines; messages and
 * credits go on through hash_texts, which picks out the texts and tests them against the sprite
 * font, and the levels go through check_levels. The later checks change nothing: crlf joins the
 * same lines that were checked, notes included. A failed check throws Refusal, and game_text_files
 * then returns no files at all.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/generator/cp1252.h"
#include "tools/generator/game_set.h"

namespace gen {

namespace {

namespace fs = std::filesystem;

// source_lines takes at most 998 bytes, counted after conversion and without the CR LF.
constexpr size_t LINE_LIMIT = 999;  // the readers' 1000-byte buffers
constexpr int MESSAGE_COUNT = 45;
constexpr int CREDITS_LIMIT = 149;
constexpr int LEVELS_LIMIT = 48;
constexpr size_t ROW_LETTERS = 14;
constexpr int ROWS_PER_LEVEL = 8;
constexpr size_t BANNER_LIMIT = 34;  // message, blank and number
constexpr size_t VOLUME_LINE_LIMIT = 25;
constexpr size_t VOLUME_BAR = 10;

const char* const LANGUAGES[] = {"ENG", "FRA", "ESP"};

// Lines of a source as Windows-1252, checked for what every text file of
// the game must be: printable single bytes, none of 0x80..0x9F, no tabs.
std::vector<std::string> source_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refusal(path.string() + ": cannot be read");
    std::istringstream text{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    std::vector<std::string> lines;
    std::string line;
    for (int number = 1; std::getline(text, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string at = path.string() + ":" + std::to_string(number) + ": ";
        std::string bytes = utf8_to_cp1252(line, at);
        // This also refuses characters that the conversion accepts: the euro sign becomes 0x80 and
        // stops here.
        for (unsigned char c : bytes)
            if (c < 32 || (c >= 0x80 && c <= 0x9F)) throw Refusal(at + "control or unused byte");
        if (bytes.size() > LINE_LIMIT - 1) throw Refusal(at + "line too long for the game's buffers");
        lines.push_back(std::move(bytes));
    }
    return lines;
}

// The last line gets its CR LF even when the source ends without a newline.
std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// The texts of the "#" lines, each checked against the sprite font.
std::vector<std::string> hash_texts(const std::vector<std::string>& lines, const fs::path& path) {
    // Texts are numbered from 0 in file order, counting "#" lines only; check_messages uses the
    // same numbers as its indices. A bare "#" counts as an empty text.
    std::vector<std::string> texts;
    for (const std::string& l : lines) {
        if (l.empty() || l[0] != '#') continue;
        texts.push_back(l.substr(1));
        for (unsigned char c : texts.back())
            if (!font_has(c))
                throw Refusal(path.string() + ": text " + std::to_string(texts.size() - 1) + " has a character the font lacks");
    }
    return texts;
}

void check_messages(const std::vector<std::string>& m, const fs::path& path) {
    const std::string at = path.string() + ": ";
    // The count is checked first because the checks below index up to 39.
    if (m.size() != MESSAGE_COUNT) throw Refusal(at + "not exactly 45 messages");
    // One blank and three digits leave 30 characters for the message: 30 + 1 + 3 = 34 passes, 31
    // is refused.
    for (int k : {22, 39})
        if (m[size_t(k)].size() + 1 + 3 > BANNER_LIMIT) throw Refusal(at + "banner message too long");
    for (int k : {24, 26}) {
        const std::string& t = m[size_t(k)];
        // The bar must begin at the first hyphen, so a single hyphen earlier in the text makes the
        // line fail. With ten characters for the bar, 15 remain for the rest.
        const size_t bar = t.find('-');
        if (t.size() > VOLUME_LINE_LIMIT || bar == std::string::npos || t.size() - bar < VOLUME_BAR ||
            t.compare(bar, VOLUME_BAR, std::string(VOLUME_BAR, '-')) != 0)
            throw Refusal(at + "volume line " + std::to_string(k) + " needs a bar of ten and at most 25 characters");
    }
}

// The levels file is checked as its reader takes it: rows first, then the
// speeds, the rest, and the enemy maximum closing the level.
void check_levels(const std::vector<std::string>& lines, const fs::path& path) {
    // Within a level the stage only moves forward, and "}" returns it to 0; this is how a missing,
    // repeated or misplaced speed is noticed.
    int level = 1, rows = 0, stage = 0;  // 0 rows, 1 after @, 2 after >
    long initial = 6500;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& l = lines[n];
        const std::string at = path.string() + ":" + std::to_string(n + 1) + ": ";
        if (l.empty()) continue;
        const char key = l[0];
        const std::string value = l.substr(1);
        const long number = std::strtol(value.c_str(), nullptr, 10);
        // Comparing with the number written back refuses what strtol alone would let through:
        // "007" comes back as "7", "12x" as "12" and an empty value as "0".
        auto range = [&](long low, long high) {
            if (number < low || number > high || std::to_string(number) != value) throw Refusal(at + "value out of range");
        };
        switch (key) {
            case '!':
                // The row count rises only while stage is 0, and a ninth row is refused; fewer
                // than eight, even none, are accepted.
                if (stage != 0 || ++rows > ROWS_PER_LEVEL || value.size() != ROW_LETTERS)
                    throw Refusal(at + "brick row out of order or not 14 letters");
                for (char c : value)
                    if (!(c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                        throw Refusal(at + "unknown brick letter");
                break;
            case '@':
                if (stage != 0) throw Refusal(at + "initial speed out of order");
                range(1000, 20000);
                initial = number;
                stage = 1;
                break;
            case '>':
                if (stage != 1) throw Refusal(at + "maximum speed out of order");
                // The lower bound is this level's own "@" value, since stage 1 is reached only
                // through "@": after @7000, >6999 is refused.
                range(initial, 20000);
                stage = 2;
                break;
            case '<': range(0, 1000); break;
            case '#': case '$': case '&': range(1, 4); break;
            case '%': range(1, 8); break;
            case '^': range(0, 100); break;
            case '*': range(1, 30000); break;
            case '{': range(0, 1000); break;
            case '}':
                range(0, 50);
                if (stage != 2) throw Refusal(at + "level ends before its speeds");
                if (++level > LEVELS_LIMIT) throw Refusal(at + "more than 48 levels");
                rows = 0;
                stage = 0;
                break;
            default:
                break;  // a note
        }
        // This runs after the switch, so a setting that is both misplaced and out of range is
        // reported for its value. Once both speeds are set, settings may come in any order and
        // more than once.
        if (key != '!' && key != '@' && key != '>' && key != '}' && std::string("<#$&%^*{").find(key) != std::string::npos &&
            stage != 2)
            throw Refusal(at + "setting before the speeds");
    }
    if (stage != 0 || rows != 0) throw Refusal(path.string() + ": the last level has no \"}\" line");
}

}  // namespace

std::vector<DataFile> game_text_files(const fs::path& sources) {
    std::vector<DataFile> files;
    files.push_back({"DATA/LANGUAGE.TXT", "DATA\\LANGUAGE.TXT", crlf(source_lines(sources / "language.txt"))});
    for (const char* language : LANGUAGES) {
        std::string lower = language;
        // The offset works because LANGUAGES holds only ASCII capitals: "ENG" reads
        // messages/eng.txt and becomes DATA/MSG_ENG.TXT.
        for (char& c : lower) c = char(c - 'A' + 'a');
        const fs::path messages = sources / "messages" / (lower + ".txt");
        const auto message_lines = source_lines(messages);
        check_messages(hash_texts(message_lines, messages), messages);
        files.push_back({std::string("DATA/MSG_") + language + ".TXT", std::string("DATA\\MSG_") + language + ".TXT",
                         crlf(message_lines)});
        const fs::path credits = sources / "credits" / (lower + ".txt");
        const auto credit_lines = source_lines(credits);
        if (hash_texts(credit_lines, credits).size() > CREDITS_LIMIT) throw Refusal(credits.string() + ": too many credits");
        files.push_back({std::string("DATA/CRD_") + language + ".TXT", std::string("DATA\\CRD_") + language + ".TXT",
                         crlf(credit_lines)});
    }
    const fs::path levels = sources / "levels.txt";
    const auto level_lines = source_lines(levels);
    check_levels(level_lines, levels);
    files.push_back({"DATA/LEVELS.TXT", "DATA\\LEVELS.TXT", crlf(level_lines)});
    return files;
}

}  // namespace gen
