// The definition-file writer: lines in the one order the loader's slots
// need, every name and reference checked first.
#include <cctype>
#include <set>
#include <sstream>

#include "level_files.h"

namespace level_files {

namespace {

constexpr size_t kMaxName = 39;
// Two less than kMaxName, which leaves room for the two frame digits appended to a super
// animation's name.
constexpr size_t kMaxSuperName = 37;
constexpr size_t kMaxSuperBase = 43;
constexpr size_t kMaxFile = 99;
constexpr size_t kMaxFrames = 40;
constexpr size_t kMaxSteps = 30;

// Collects the outcome of all checks on one definition. The methods return false on failure so
// that calls can be chained with &&, while the message itself stays in error.
class Checker {
public:
    std::string error;

    // The first message wins. Checking goes on after a failure, so later checks must cope with
    // values already refused.
    bool fail(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }
    bool name(const std::string& n, size_t limit = kMaxName) {
        if (n.empty() || n.size() > limit) return fail("bad name length: " + n);
        for (char c : n) {
            // These characters have a meaning in the written lines: '=' and ',' separate fields,
            // '!' follows a stretched face, '%' and '#' follow a bitmap's file. The first test
            // also refuses spaces and control characters.
            if (c <= ' ' || c == '=' || c == ',' || c == '!' || c == '%' || c == '#')
                return fail("bad character in name: " + n);
            if (std::islower(static_cast<unsigned char>(c))) return fail("name not upper case: " + n);
        }
        // A tile face of NULL skips the name lookup, so a bitmap of that name could not be told
        // from an absent one.
        if (n == "NULL") return fail("NULL as a name");
        return true;
    }
    // Lower case is allowed here, unlike in names. '%' and '#' are refused because bitmap_line
    // appends them directly after the file name.
    bool file(const std::string& f) {
        if (f.empty() || f.size() > kMaxFile) return fail("bad file name: " + f);
        for (char c : f)
            if (c <= ' ' || c == ',' || c == '%' || c == '#') return fail("bad character in file name: " + f);
        return true;
    }
    bool add(std::set<std::string>* table, const std::string& n) {
        if (!table->insert(n).second) return fail("duplicate name: " + n);
        return true;
    }
};

void line(std::ostringstream& out, const std::string& text) {
    out << text << "\r\n";
}

// Gives, for example, "$WALL3 = GFX\Test\Wall03.PCX%2". When both marks are present, the
// translucency comes before the '#'.
std::string bitmap_line(char kind, const DefBitmap& b) {
    std::string s = std::string(1, kind) + b.name + " = " + b.file;
    if (b.translucency) s += "%" + std::to_string(b.translucency);
    if (b.bottom) s += "#";
    return s;
}

// Frames follow as name and delay pairs, as in "<FLAG = FLAG0, 8, FLAG1, 8"; a ping-pong sequence
// has '*' ahead of its name.
std::string animation_line(char kind, const DefAnimation& a) {
    std::string s = std::string(1, kind) + (a.ping_pong ? "*" : "") + a.name + " =";
    for (size_t i = 0; i < a.frames.size(); ++i)
        s += (i ? ", " : " ") + a.frames[i].first + ", " + std::to_string(a.frames[i].second);
    return s;
}

template <size_t N>
std::string numbers(const std::array<int, N>& values) {
    std::string s;
    for (size_t i = 0; i < N; ++i) s += (i ? ", " : "") + std::to_string(values[i]);
    return s;
}

}  // namespace

int Definition::setting(char key, int fallback) const {
    auto it = settings.find(key);
    return it == settings.end() ? fallback : it->second;
}

// Returns an empty string on success, otherwise the first error. Everything is checked before any
// line is built, and *text is assigned only on success, so a refused definition leaves it as it
// was.
std::string write_definition(const Definition& def, std::string* text) {
    Checker check;
    for (char key : {'d', 'e', 'f'})
        if (!def.settings.count(key)) check.fail(std::string("missing @") + key);
    // The background is written as @j from its own field, so 'j' is refused as a setting along
    // with other keys outside a..i.
    for (const auto& [key, value] : def.settings)
        if (key < 'a' || key > 'i') check.fail(std::string("unknown setting @") + key);
    const int floor = def.setting('d', 0), wall_w = def.setting('e', 0), wall_h = def.setting('f', 0);
    // The tests for < 1 come before each remainder, so a missing setting, read as 0, cannot divide
    // by zero. Floor size and wall width must divide 256: 32 passes, 24 does not. Wall height need
    // only be positive.
    if (floor < 1 || floor > 256 || 256 % floor || wall_w < 1 || wall_w > 256 || 256 % wall_w || wall_h < 1)
        check.fail("floor or wall size");
    if (def.background) {
        check.file(def.background->file);
        if (def.background->hor < 100 || def.background->ver < 100) check.fail("background scale below 100");
    }

    // Floors and walls share one set of names and sprite bitmaps have another, so the same name
    // may occur once in each. Animations add their names to the set their frames come from.
    std::set<std::string> bitmaps, sprite_bitmaps;
    for (const auto* list : {&def.floors, &def.walls})
        for (const DefBitmap& b : *list) {
            check.name(b.name) && check.add(&bitmaps, b.name);
            check.file(b.file);
            if (b.translucency < 0 || b.translucency > 255) check.fail("translucency of " + b.name);
        }
    for (const DefBitmap& b : def.sprite_bitmaps) {
        check.name(b.name) && check.add(&sprite_bitmaps, b.name);
        check.file(b.file);
        if (b.bottom) check.fail("bottom mark on sprite bitmap " + b.name);
        if (b.translucency < 0 || b.translucency > 255) check.fail("translucency of " + b.name);
    }
    // A super animation claims its own name and one for each frame: SPIN with 4 frames takes SPIN,
    // SPIN00, SPIN01, SPIN02 and SPIN03. A sprite bitmap already called SPIN02 would make it a
    // duplicate.
    for (const DefSuperAnimation& s : def.super_animations) {
        check.name(s.name, kMaxSuperName);
        if (s.base.empty() || s.base.size() > kMaxSuperBase) check.fail("bad base: " + s.base);
        else check.file(s.base + "00.PCX");
        if (s.count < 1 || size_t(s.count) > kMaxFrames) check.fail("frame count of " + s.name);
        // An excessive count has been recorded as an error but still reaches this loop; stopping
        // at 100 keeps the number to two digits.
        for (int k = 0; k < s.count && k < 100; ++k) {
            char digits[3] = {char('0' + k / 10), char('0' + k % 10), 0};
            check.add(&sprite_bitmaps, s.name + digits);
        }
        check.add(&sprite_bitmaps, s.name);
    }
    // The animation's name is added after its frames are looked up, so it cannot contain itself,
    // though it may name an animation listed earlier.
    auto check_animation = [&](const DefAnimation& a, std::set<std::string>* table) {
        if (!check.name(a.name)) return;
        if (a.frames.empty() || a.frames.size() > kMaxFrames) check.fail("frame count of " + a.name);
        for (const auto& [frame, delay] : a.frames) {
            if (!table->count(frame)) check.fail("unknown frame " + frame + " in " + a.name);
            (void)delay;
        }
        check.add(table, a.name);
    };
    for (const DefAnimation& a : def.bitmap_animations) check_animation(a, &bitmaps);
    for (const DefAnimation& a : def.sprite_animations) check_animation(a, &sprite_bitmaps);

    std::set<int> tile_numbers, sprite_numbers;
    for (const DefTile& t : def.tiles) {
        // The number is inserted only when it is in range. The set then serves the moving cells
        // below, so tiles must be checked before them.
        if (t.number < 1 || t.number > 199 || !tile_numbers.insert(t.number).second)
            check.fail("tile number " + std::to_string(t.number));
        // The set includes bitmap animations by now, so a face may name one, as WATER does in the
        // test level.
        for (const std::string& face : t.faces)
            if (face != "NULL" && !bitmaps.count(face)) check.fail("unknown face " + face);
    }
    for (const DefSprite& s : def.sprites) {
        if (s.number < 0 || s.number > 298 || !sprite_numbers.insert(s.number).second)
            check.fail("sprite number " + std::to_string(s.number));
        if (!sprite_bitmaps.count(s.bitmap)) check.fail("unknown sprite bitmap " + s.bitmap);
    }
    if (def.moving_cells.size() > 200 || def.animated_objects.size() > 200) check.fail("too many moving entries");
    for (const DefMovingCell& m : def.moving_cells) {
        if (!tile_numbers.count(m.tile)) check.fail("moving cell tile " + std::to_string(m.tile));
        // Equal heights pass; up -8 with down -20 is the usual way round.
        if (m.down > m.up) check.fail("moving cell down above up");
        if (m.steps.size() < 2 || m.steps.size() > kMaxSteps) check.fail("moving cell step count");
    }
    for (const DefAnimatedObject& a : def.animated_objects) {
        if (!sprite_numbers.count(a.sprite)) check.fail("animated object sprite " + std::to_string(a.sprite));
        if (a.waypoints.empty() || a.waypoints.size() > kMaxSteps) check.fail("waypoint count");
        for (const auto& w : a.waypoints)
            if (w[3] <= 0) check.fail("waypoint speed");
    }
    // Past this point the names and references are known to be good, and the code below formats
    // without checking again.
    if (!check.error.empty()) return check.error;

    std::ostringstream out;
    // These three lead the file whatever the order of settings; the next loop skips them so that
    // none is written twice.
    for (char key : {'d', 'e', 'f'}) line(out, std::string("@") + key + std::to_string(def.setting(key, 0)));
    for (const auto& [key, value] : def.settings)
        if (key != 'd' && key != 'e' && key != 'f') line(out, std::string("@") + key + std::to_string(value));
    if (def.background)
        line(out, "@j " + def.background->file + ", " + std::to_string(def.background->hor) + ", " +
                      std::to_string(def.background->ver));
    // From here on, names are written before the lines that use them: bitmaps before their
    // animations, both before tiles, and likewise for sprites. Keep this in step with the order of
    // the checks above.
    for (const DefBitmap& b : def.floors) line(out, bitmap_line('#', b));
    for (const DefBitmap& b : def.walls) line(out, bitmap_line('$', b));
    for (const DefAnimation& a : def.bitmap_animations) line(out, animation_line('>', a));
    for (const DefBitmap& b : def.sprite_bitmaps) line(out, bitmap_line('^', b));
    // Only the base, count and delay are written; the frame names checked earlier do not appear in
    // the file.
    for (const DefSuperAnimation& s : def.super_animations)
        line(out, "]" + std::string(s.ping_pong ? "*" : "") + s.name + " = " + s.base + ", " +
                      std::to_string(s.count) + ", " + std::to_string(s.delay));
    for (const DefAnimation& a : def.sprite_animations) line(out, animation_line('<', a));
    for (const DefTile& t : def.tiles) {
        std::string s = "%" + std::to_string(t.number) + " =";
        // Stretch flags exist for faces 2 to 5, hence i - 2; testing i >= 2 first keeps the index
        // from wrapping. Tile 3 of the test level ends "WALL2!, NULL!, WALL3!, WALL4!".
        for (size_t i = 0; i < 6; ++i) s += (i ? ", " : " ") + t.faces[i] + (i >= 2 && t.stretch[i - 2] ? "!" : "");
        line(out, s);
    }
    for (const DefSprite& s : def.sprites)
        line(out, "&" + std::to_string(s.number) + " = " + s.bitmap + ", " + numbers(s.p));
    for (const DefMovingCell& m : def.moving_cells) {
        std::string s = "*" + std::to_string(m.row) + ", " + std::to_string(m.column) + " = " +
                        std::to_string(m.tile) + ", " + std::to_string(m.up) + ", " + std::to_string(m.down) + ", " +
                        std::to_string(m.mode);
        // Steps are appended as one flat list with no count, so steps -20, 10, 50 and -8, 10, 50
        // add six numbers after the mode.
        for (const auto& step : m.steps) s += ", " + numbers(step);
        line(out, s);
    }
    for (const DefAnimatedObject& a : def.animated_objects) {
        std::string s = "+" + std::to_string(a.sprite) + " =";
        for (size_t i = 0; i < a.waypoints.size(); ++i) s += (i ? ", " : " ") + numbers(a.waypoints[i]);
        line(out, s);
    }
    *text = out.str();
    return "";
}

}  // namespace level_files
