/*
 * Draws the base level's pictures in code and returns them in memory, together with a level
 * definition and a starting map. The drawing functions each fill a Canvas. Level registers that
 * canvas under a name in the definition and, in the same step, stores its PCX bytes as a file.
 * Tiles and sprites refer to bitmaps by name only, so a name passed to tile must be spelled
 * exactly as it was when the floor or wall was added. base_level_files runs the whole sequence:
 * bitmaps, sprites, tiles, then the definition text and the map, which is written against the
 * finished definition. A refusal from either writer becomes an exception, so no partial set is
 * returned.
 */
#include "tools/generator/base_level.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "level_files/level_files.h"
#include "tools/generator/art.h"
#include "tools/generator/glyphs.h"

namespace gen {

namespace {

using level_files::DefBitmap;
using level_files::DefSprite;
using level_files::DefTile;

// Sizes the play field and its timing rely on.
constexpr int WORLD_COLUMNS = 20;
constexpr int WORLD_ROWS = 24;
constexpr int CELL = 12;
// Side of the square top textures. The patterns below use literal periods of 8 and 16, which
// divide 32, so grout, planks, plates and bolts line up from one cell to the next; another size
// would break them at the seams.
constexpr int FLOOR = 32;
constexpr int WALL_W = 32;
// rail_side places its bands by fixed rows (56, 70, 76) and divides by 186, which is 256 - 70, so
// it has to change along with this height.
constexpr int WALL_H = 256;
constexpr int BACKGROUND_SCALE = 150;
// The backslash form is what the definition stores. Level::add spells the same folder with forward
// slashes for the file's other path, so the two must be changed together.
constexpr const char* PICTURE_DIR = "GFX\\BREAKOUT\\";
constexpr uint8_t OUTLINE = ramp::NIGHT.darkest();

// The brick colours, A..M and N..Z share them in two styles.
const Ramp BRICK_RAMPS[13] = {ramp::BRICK_RED, ramp::ORANGE, ramp::GOLD, ramp::GREEN,   ramp::TEAL,
                              ramp::BLUE,      ramp::PURPLE, ramp::MAGENTA, ramp::ICE,  ramp::ROSE,
                              ramp::OLIVE,     ramp::SAND,   ramp::WOOD};
// Indexed by floor kind minus one. The tops and the FLOORSIDE walls both read this table, which
// keeps a floor's side in the colour of its top.
const Ramp FLOOR_RAMPS[4] = {ramp::STONE, ramp::WOOD, ramp::METAL, ramp::TEAL};
const Ramp BORDER_RAMPS[4] = {ramp::METAL, ramp::GOLD, ramp::ICE, ramp::ROSE};

// Keeps the definition and the list of files in step: bitmaps enter only through add, which
// appends to both. The order of calls is the order of the entries in the definition.
class Level {
public:
    level_files::Definition def;
    std::vector<DataFile> files;

    void floor(const std::string& name, const Canvas& c) { add(def.floors, name, c); }
    void wall(const std::string& name, const Canvas& c) { add(def.walls, name, c); }
    void sprite(int number, const std::string& name, const Canvas& c, int height, int width,
                std::array<int, 8> params = {}, int transparency = 0) {
        // Several sprite numbers may share one bitmap name. Only the first canvas given under a
        // name is stored; a different canvas passed later under that name is ignored.
        if (!has_sprite_bitmap(name)) add(def.sprite_bitmaps, name, c);
        DefSprite s;
        s.number = number;
        s.bitmap = name;
        // Height comes before width, the reverse of Canvas(width, height): the paddle's 5, 24 is 5
        // high and 24 wide. The optional parameters start at the fourth value, so a bonus's chance
        // lands in p[3], and those left out are zero.
        s.p = {height, width, transparency, params[0], params[1], params[2], params[3],
               params[4], params[5], params[6], params[7]};
        def.sprites.push_back(s);
    }
    void tile(int number, const std::string& up, const std::string& down, const std::string& side) {
        DefTile t;
        t.number = number;
        // Upper face, lower face, then the four sides, which share one wall picture.
        t.faces = {up, down, side, side, side, side};
        t.stretch = {true, true, true, true};
        def.tiles.push_back(t);
    }

private:
    bool has_sprite_bitmap(const std::string& name) const {
        for (const DefBitmap& b : def.sprite_bitmaps)
            if (b.name == name) return true;
        return false;
    }
    // The file path is built from the name alone, whichever list the entry goes to. Names must
    // therefore be unique across floors, walls and sprites, or two files would claim the same
    // path.
    void add(std::vector<DefBitmap>& list, const std::string& name, const Canvas& c) {
        DefBitmap b;
        b.name = name;
        b.file = PICTURE_DIR + name + ".PCX";
        list.push_back(b);
        files.push_back({"GFX/BREAKOUT/" + name + ".PCX", b.file, c.pcx()});
    }
};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// ---- textures ----

// A brick's top: a bevel lit from the upper left, the face brightening
// slightly toward the light.
Canvas brick_top(const Ramp& r, bool gem) {
    Canvas c(FLOOR, FLOOR);
    bevel(c, 0, 0, FLOOR, FLOOR, 3, r, 8, 12, 3);
    // A gloss toward the light: two broad steps, nothing a pixel wide.
    for (int y = 3; y < FLOOR - 3; ++y)
        for (int x = 3; x < FLOOR - 3; ++x)
            if (x + y < 22) c.set(x, y, r.at(x + y < 14 ? 10 : 9));
    if (gem) {
        // A sunken square in the middle: the bevel turned inside out.
        bevel(c, 10, 10, 12, 12, 2, r, 7, 4, 11);
        // The sunken square is 12 wide with a bevel of 2, so this 8 by 8 fill starting at 12
        // covers exactly its inner face.
        c.rect(12, 12, 8, 8, r.at(9));
        c.rect(13, 13, 2, 2, ramp::HIGHLIGHT.at(3));
    }
    // Drawn last, because it replaces the bevel's own top row with a brighter one.
    c.rect(0, 0, FLOOR, 1, r.at(13));
    return c;
}

// A 3 by 3 stud with its upper left pixels light and its lower right ones dark, matching the
// bevels. The two corners not set again keep the middle shade. x and y are its upper left pixel.
void rivet(Canvas& c, int x, int y) {
    c.rect(x, y, 3, 3, ramp::METAL.at(7));
    c.set(x, y, ramp::METAL.at(11));
    c.set(x + 1, y, ramp::METAL.at(10));
    c.set(x, y + 1, ramp::METAL.at(10));
    c.set(x + 2, y + 2, ramp::METAL.at(1));
    c.set(x + 2, y + 1, ramp::METAL.at(3));
    c.set(x + 1, y + 2, ramp::METAL.at(3));
}

// An armoured brick: the colour inside a riveted steel frame.
Canvas armoured_top(const Ramp& r) {
    Canvas c(FLOOR, FLOOR);
    bevel(c, 0, 0, FLOOR, FLOOR, 6, ramp::METAL, 5, 9, 1);
    // Starts at 6, where the steel frame ends, and is 32 - 12 = 20 wide, so colour and frame meet
    // without a gap.
    bevel(c, 6, 6, FLOOR - 12, FLOOR - 12, 2, r, 8, 12, 3);
    // Studs at 2 and 27 cover pixels 2..4 and 27..29, which keeps them inside the six-pixel frame
    // on both sides.
    for (int x : {2, FLOOR - 5})
        for (int y : {2, FLOOR - 5}) rivet(c, x, y);
    return c;
}

// The unbreakable blocks: heavy steel or stone plates with a tread.
Canvas digit_top(int digit) {
    // Odd digits are stone and even ones metal. The digit tiles choose STONESIDE or STEELSIDE by
    // the same parity, so both places must agree.
    const Ramp& r = digit % 2 ? ramp::STONE : ramp::METAL;
    Canvas c(FLOOR, FLOOR);
    bevel(c, 0, 0, FLOOR, FLOOR, 3, r, 5, 9, 1);
    // Digits share a tread in pairs, one in each material: 0 and 1 get pattern 0, 8 and 9 get
    // pattern 4, the default case.
    const int pattern = digit / 2;
    for (int y = 3; y < FLOOR - 3; ++y)
        for (int x = 3; x < FLOOR - 3; ++x) {
            bool ridge = false;
            switch (pattern) {
                case 0: ridge = ((x + y) % 8) < 2; break;
                // x - y can be as low as 3 - 28 = -25, and % keeps the sign in C++. Without the
                // 64, a multiple of 8, negative remainders would all pass the test and fill the
                // area below the diagonal with ridge.
                case 1: ridge = ((x - y + 64) % 8) < 2; break;
                // Exclusive or: a pixel is raised on a horizontal or a vertical bar, but not where
                // the two cross.
                case 2: ridge = (x % 8 < 2) != (y % 8 < 2); break;
                case 3: ridge = ((x / 4 + y / 4) % 2) == 0 && x % 4 == 0; break;
                default: ridge = (x % 6 == 0) || (y % 6 == 0); break;
            }
            c.set(x, y, r.at(ridge ? 7 : 4));
        }
    for (int x : {3, FLOOR - 6})
        for (int y : {3, FLOOR - 6}) rivet(c, x, y);
    return c;
}

// Floors of the four kinds; the ten variants differ in their stone grain,
// planks or plates, never in single pixels that would shimmer.
Canvas floor_top(int kind, int variant) {
    const Ramp& r = FLOOR_RAMPS[kind - 1];
    // Gives each kind and variant its own seed, from 100 to 409, since variants stay below 10.
    const uint32_t seed = uint32_t(kind * 100 + variant);
    Canvas c(FLOOR, FLOOR);
    for (int y = 0; y < FLOOR; ++y)
        for (int x = 0; x < FLOOR; ++x) {
            double t = 0;
            switch (kind) {
                case 1: {  // stone slabs, two per cell, with grout
                    const double n = fractal_noise(x / 8.0, y / 8.0, 4, 2, seed);
                    t = 0.22 + 0.14 * n;
                    // Joints on row 15, row 31 and column 31 leave two slabs 31 wide and 15 high.
                    // The left and upper edges need no joint of their own, because the
                    // neighbouring cell's last column and row supply it.
                    const bool grout = x == FLOOR - 1 || y == FLOOR - 1 || (y == FLOOR / 2 - 1 && x < FLOOR);
                    if (grout) t = 0.08;
                    else if (x == 0 || y == 0 || y == FLOOR / 2) t += 0.12;
                    // The test holds only where x - y is exactly 4, for x from 7 to 19. It comes
                    // after the grout, so the crack also crosses the joint at (19, 15).
                    if (variant == 3 && std::abs(x - y - 4) <= 0 && x > 6 && x < 20) t = 0.12;  // a crack
                    break;
                }
                case 2: {  // planks running across the field
                    const int plank = y / 8;
                    // Shifts the butt joint from plank to plank. The joint falls where x + offset
                    // is a multiple of 32: in variant 0 the planks have offsets 0, 11, 22 and 1,
                    // which puts the joints at x = 0, 21, 10 and 31.
                    const int offset = (plank * 11 + variant * 5) % FLOOR;
                    const double grain = tiled_noise(x / 16.0, y / 2.0, 2, seed + uint32_t(plank));
                    // Neighbouring planks step through three base shades, 0.26, 0.31 and 0.36, so
                    // they stay distinct even where the grain is similar.
                    t = 0.26 + 0.05 * ((plank + variant) % 3) + 0.1 * grain;
                    if (y % 8 == 7 || (x + offset) % FLOOR == 0) t = 0.1;
                    else if (y % 8 == 0) t += 0.08;
                    break;
                }
                case 3: {  // steel plates with a raised grid and bolts
                    const double n = tiled_noise(x / 16.0, y / 16.0, 2, seed);
                    t = 0.2 + 0.08 * n;
                    if (x % 16 == 0 || y % 16 == 0) t = 0.38;
                    // Later tests win: where a light line meets a dark one, as at (0, 15), the
                    // pixel ends up dark. The bolts sit 3 and 12 pixels into each 16-pixel plate
                    // and so touch neither line.
                    if (x % 16 == 15 || y % 16 == 15) t = 0.14;
                    if ((x % 16 == 3 || x % 16 == 12) && (y % 16 == 3 || y % 16 == 12)) t = 0.5;
                    break;
                }
                default: {  // a marble checker
                    const bool dark = ((x / 16) + (y / 16)) % 2 == 0;
                    const double vein = std::abs(std::sin((x + 2 * y) / 6.0 + 6 * fractal_noise(x / 16.0, y / 16.0, 2, 3, seed)));
                    // The vein adds a smooth part of up to 0.05 and a sharp step of 0.1 on its
                    // crests, so the brightest pixel reaches 0.57. The joint test below then
                    // overrides both.
                    t = (dark ? 0.2 : 0.42) + 0.1 * (vein > 0.93 ? 1 : 0) + 0.05 * vein;
                    if (x % 16 == 15 || y % 16 == 15) t = 0.1;
                    break;
                }
            }
            c.set(x, y, shade_of(r, clamp01(t)));
        }
    return c;
}

// Border rails: a bar with a specular line, bolted every 16 pixels.
// `along_z` bars run down the texture (side rails), the far rail across it.
Canvas rail_top(const Ramp& r, bool along_z) {
    Canvas c(FLOOR, FLOOR);
    for (int y = 0; y < FLOOR; ++y)
        for (int x = 0; x < FLOOR; ++x) {
            // Swapping the axes here lets one cross-section serve both rail directions.
            const int across = along_z ? x : y, along = along_z ? y : x;
            const double d = (across - 10) / 22.0;
            // The bar is roundest at row or column 10. Toward the light only the square term
            // applies, so it fades gently; beyond 10 the linear term joins in and the shade falls
            // to about 0.07 at 30. The edges and the specular line are then set outright.
            double t = 0.75 - 0.55 * d * d - 0.25 * (across > 10 ? d : 0);
            if (across == 8 || across == 9) t = 1.0;  // the specular line
            if (across == 0) t = 0.85;
            if (across == FLOOR - 1) t = 0.1;
            // The bolt is one pixel along the rail and five across it, 19 to 23, with the first
            // one lit. It repeats at 8 and 24, so the spacing stays 16 over the seam between
            // cells.
            if (along % 16 == 8 && across > 18 && across < 24) t = (across == 19) ? 0.9 : 0.35;  // a bolt
            c.set(x, y, shade_of(r, clamp01(t)));
        }
    return c;
}

// Sides of a cell. Every side is stretched over its face's full height, so
// the 256 rows of a wall picture are the whole face from its top edge to its
// foot: a bevel lit from the upper left, as on the tops.
Canvas side(const Ramp& r, int face, bool framed) {
    Canvas c(WALL_W, WALL_H);
    for (int y = 0; y < WALL_H; ++y)
        for (int x = 0; x < WALL_W; ++x) {
            // The top and foot bands, 51 rows each, are tested first and so run the full width;
            // the left and right edges only apply between them. With face 7 the shades are 11 at
            // the top, 3 at the foot, 9 left and 4 right. A face below 4 would make the foot's
            // index negative.
            int shade = face;
            if (y < WALL_H / 5) shade = face + 4;                 // the lit top edge
            else if (y >= WALL_H - WALL_H / 5) shade = face - 4;  // the shaded foot
            else if (x < 3) shade = face + 2;
            else if (x >= WALL_W - 3) shade = face - 3;
            c.set(x, y, r.at(shade));
        }
    // Overwrites the five outer columns on each side after the coloured face is drawn. The frame
    // has its own lit top band but no foot band, so its shade runs unchanged to the bottom.
    if (framed)  // the steel frame continues down the sides
        for (int y = 0; y < WALL_H; ++y)
            for (int x = 0; x < WALL_W; ++x)
                if (x < 5 || x >= WALL_W - 5) c.set(x, y, ramp::METAL.at(y < WALL_H / 5 ? 9 : x < 5 ? 6 : 3));
    return c;
}

// A rail's side: a steel band with a specular line across it.
Canvas rail_side(const Ramp& r) {
    Canvas c(WALL_W, WALL_H);
    for (int y = 0; y < WALL_H; ++y)
        for (int x = 0; x < WALL_W; ++x) {
            // Brightest at row 70 and falling off linearly both ways, to about 0.15 at the last
            // row. The fixed bands below replace this value, and the foot, being tested last, has
            // the final word.
            double t = 0.7 - 0.55 * std::abs(y - 70) / 186.0;
            if (y >= 56 && y < 76) t = 1.0;
            if (y < 12) t = 0.85;
            if (y >= WALL_H - 20) t = 0.12;
            c.set(x, y, shade_of(r, clamp01(t)));
        }
    return c;
}

// The lower face of every tile, whatever its top, so a single picture is enough.
Canvas underside() {
    Canvas c(FLOOR, FLOOR);
    for (int y = 0; y < FLOOR; ++y)
        for (int x = 0; x < FLOOR; ++x) c.set(x, y, ramp::METAL.at((x % 16 == 0 || y % 16 == 0) ? 3 : 1));
    return c;
}

// ---- sprites ----

// A horizontal pill: rounded ends, shaded like a cylinder lit from above.
void pill(Canvas& c, int x0, int y0, int w, int h, const Ramp& body, const Ramp* ends, int end_width) {
    const double radius = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double cy = y + 0.5 - radius;
            // Stays zero along the straight middle, where only the vertical distance counts.
            // Within a radius of either end it is the distance to that end's centre, which rounds
            // the cap. For a 48 by 10 pill the radius is 5 and columns 0..4 and 43..47 are curved.
            double cx = 0;
            if (x + 0.5 < radius) cx = x + 0.5 - radius;
            if (x + 0.5 > w - radius) cx = x + 0.5 - (w - radius);
            if (cx * cx + cy * cy > radius * radius) continue;
            const double v = cy / radius;  // -1 top .. 1 bottom
            double t = 0.78 - 0.55 * v - 0.25 * v * v;
            if (y == int(h * 0.25)) t = 1.0;  // specular line
            // With a null `ends` the whole pill takes the body's ramp and end_width has no effect.
            const bool end = ends && (x < end_width || x >= w - end_width);
            c.set(x0 + x, y0 + y, shade_of(end ? *ends : body, clamp01(t)));
        }
}

// A sphere lit from the upper left, with a bright highlight.
void sphere(Canvas& c, double cx, double cy, double r, const Ramp& ramp, bool highlight) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
            const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            const double d2 = dx * dx + dy * dy;
            // Besides trimming the disc, this keeps the square root below from getting a negative
            // argument.
            if (d2 > 1) continue;
            const double z = std::sqrt(1 - d2);
            // Dot product of the surface normal with a light direction of nearly unit length.
            // Faces turned away clamp to zero, and the 0.15 added below keeps them visible; the
            // brightest point comes to about 0.95.
            const double light = clamp01(-0.55 * dx - 0.55 * dy + 0.63 * z);
            c.set(x, y, shade_of(ramp, 0.15 + 0.8 * light));
        }
    if (highlight) {
        c.disc(cx - r * 0.38, cy - r * 0.38, std::max(1.0, r * 0.22), ramp::HIGHLIGHT.at(5));
    }
}

// Lettering stands out on any floor or sky: a drop shadow toward the lower
// right, then a dark rim all round.
void shadow_and_rim(Canvas& c) {
    // The copy matters: the test has to see the original ink only. Reading the canvas being
    // written would let each shadow pixel cast another, smearing streaks down the diagonal. At the
    // upper and left borders the lookup reaches coordinate -1, so get must accept positions off
    // the canvas.
    const Canvas ink = c;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (!ink.get(x, y) && ink.get(x - 1, y - 1)) c.set(x, y, OUTLINE);
    // Comes after the shadow, so that the rim encloses letter and shadow together.
    c.outline(OUTLINE);
}

// Text drawn with the glyph design at `scale`, shaded from the top of the
// ramp down, on a transparent canvas with an outline.
Canvas text_picture(const std::string& text, int scale, const Ramp& r, double top, double bottom, int spacing = 1) {
    const int advance = (GLYPH_COLUMNS + spacing) * scale;
    // The last letter has no spacing after it, hence the subtraction. The 4 extra pixels give a
    // margin of 2 on each side for the shadow and the rim. The text must not be empty, since the
    // width would then drop below that margin.
    Canvas c(int(text.size()) * advance - spacing * scale + 4, GLYPH_ROWS * scale + 4);
    for (size_t k = 0; k < text.size(); ++k) {
        const auto glyph = glyph_of(static_cast<unsigned char>(text[k]));
        // A character without a glyph leaves a blank of one full advance, because the position is
        // computed from k and not from what was drawn.
        if (!glyph) continue;
        for (int row = 0; row < GLYPH_ROWS; ++row)
            for (int column = 0; column < GLYPH_COLUMNS; ++column) {
                // Bit 0x10 is the leftmost column of a glyph row; each further column is one bit
                // lower.
                if (!((*glyph)[size_t(row)] & (0x10 >> column))) continue;
                for (int j = 0; j < scale; ++j)
                    for (int i = 0; i < scale; ++i) {
                        const int y = row * scale + j;
                        const double t = top + (bottom - top) * y / (GLYPH_ROWS * scale - 1);
                        c.set(2 + int(k) * advance + column * scale + i, 2 + y, shade_of(r, t));
                    }
            }
    }
    shadow_and_rim(c);
    return c;
}

// One character of the sprite font: the glyph doubled, shaded gold to
// orange, a lit top-left pixel on every stroke, a dark rim.
Canvas font_char(unsigned char ch) {
    // The ink starts at 1, so the 3 extra pixels are one for the rim at the left and top, and two
    // for shadow and rim at the right and bottom.
    Canvas c(GLYPH_COLUMNS * 2 + 3, GLYPH_ROWS * 2 + 3);
    const auto glyph = glyph_of(ch);
    // Unlike text_picture, a missing glyph stops the run here: a blank picture would hide a
    // mistake in the character tables.
    if (!glyph) throw std::logic_error("no glyph for a font character");
    for (int row = 0; row < GLYPH_ROWS; ++row)
        for (int column = 0; column < GLYPH_COLUMNS; ++column) {
            if (!((*glyph)[size_t(row)] & (0x10 >> column))) continue;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const int y = row * 2 + j;
                    // y counts doubled rows, so y < GLYPH_ROWS is the upper half of the letter.
                    // Gold falls from 0.98 toward 0.73 there, then orange starts again at 0.9 and
                    // falls toward 0.6.
                    const Ramp& r = y < GLYPH_ROWS ? ramp::GOLD : ramp::ORANGE;
                    const double t = y < GLYPH_ROWS ? 0.98 - 0.25 * y / GLYPH_ROWS : 0.9 - 0.3 * (y - GLYPH_ROWS) / GLYPH_ROWS;
                    c.set(1 + column * 2 + i, 1 + y, (i == 0 && j == 0) ? ramp::HIGHLIGHT.at(4) : shade_of(r, t));
                }
        }
    shadow_and_rim(c);
    return c;
}

// A hollow frame two pixels thick on a canvas of the same size as font_char's, so that it takes
// the same space as a letter.
Canvas unknown_mark() {
    Canvas c(GLYPH_COLUMNS * 2 + 3, GLYPH_ROWS * 2 + 3);
    for (int y = 2; y < c.height - 2; ++y)
        for (int x = 2; x < c.width - 2; ++x)
            if (y < 4 || y >= c.height - 4 || x < 4 || x >= c.width - 4) c.set(x, y, ramp::MAGENTA.at(10));
    c.outline(OUTLINE);
    return c;
}

// The font's characters in sprite order from 237 on; 200..235 are the
// letters and digits, 236 the mark.
const unsigned char FONT_TAIL[] = {'-', 0xFF, '!', '#', '$', '%', '&', '\'', '(', ')', '@', '*', '\\', ':', ',',
                                   '=', '.', '+', '?', '"', ';', '/', 0xC7, 0xD5, 0xC3, 0xC9, 0xCD, 0xDA, 0xC1};
// The 29 entries take sprites 237 to 265. Adding or removing a character stops compilation here, a
// reminder that the numbers after it shift as well.
static_assert(237 + sizeof FONT_TAIL == 266);

// The body fills rows 2 to 11, which leaves the rows above free for the gun barrels. `extra` is 1
// for guns, 2 for the catch band and anything else for a plain bar; the escort and the patrol are
// plain bars in other colours.
Canvas paddle(const Ramp& body, const Ramp& ends, int extra) {
    Canvas c(50, 14);
    pill(c, 1, 2, 48, 10, body, &ends, 8);
    if (extra == 1) {  // guns: a barrel on each end
        for (int x : {6, 40}) {
            c.rect(x, 0, 4, 3, ramp::METAL.at(9));
            c.rect(x + 3, 0, 1, 3, ramp::METAL.at(4));
            c.set(x + 1, 0, ramp::FIRE.at(9));
        }
    } else if (extra == 2) {  // catch: a glowing band
        // Paints only where the pill already has ink, so the band cannot spill past the body. The
        // shade falls from 0.77 on row 3 to 0.35 on row 10.
        for (int y = 3; y < 11; ++y)
            for (int x = 19; x < 31; ++x)
                if (c.get(x, y)) c.set(x, y, shade_of(ramp::GREEN, 0.95 - 0.06 * y));
    }
    c.outline(OUTLINE);
    return c;
}

Canvas ball(bool blunt) {
    Canvas c(14, 14);
    if (blunt) {
        bevel(c, 2, 2, 10, 10, 2, ramp::STONE, 6, 10, 2);
    } else {
        // With this radius the ink runs from pixel 1 to 12 of the 14, leaving exactly one free
        // pixel on each side for the rim.
        sphere(c, 7, 7, 5.6, ramp::METAL, true);
    }
    c.outline(OUTLINE);
    return c;
}

Canvas enemy(int type, int variant) {
    static const Ramp COLOURS[5] = {ramp::GREEN, ramp::MAGENTA, ramp::ORANGE, ramp::TEAL, ramp::PURPLE};
    // The five variants of one type take five different colours, and the type shifts the start:
    // variant 0 of type 1 is magenta, of type 2 orange.
    const Ramp& r = COLOURS[(variant + type) % 5];
    Canvas c(18, 18);
    switch (type) {
        case 1: {  // a blob with eyes
            sphere(c, 9, 10, 7, r, true);
            for (int e : {6, 11}) {
                c.rect(e, 7, 2, 3, ramp::HIGHLIGHT.at(5));
                c.set(e + 1, 8 + variant % 2, OUTLINE);
            }
            break;
        }
        case 2: {  // a crystal diamond
            for (int y = 1; y < 17; ++y)
                for (int x = 1; x < 17; ++x) {
                    const int dx = x - 9, dy = y - 9;
                    if (std::abs(dx) + std::abs(dy) > 7) continue;
                    // Four flat facets: upper left 0.95, upper right 0.7, lower left 0.5, lower
                    // right 0.3. By the third test dy is known to be positive, so only dx is left
                    // to check.
                    const double t = (dx <= 0 && dy <= 0) ? 0.95 : (dx > 0 && dy <= 0) ? 0.7 : (dx <= 0) ? 0.5 : 0.3;
                    c.set(x, y, shade_of(r, t - 0.03 * variant));
                }
            c.set(7, 5, ramp::HIGHLIGHT.at(5));
            break;
        }
        case 3: {  // a saucer
            pill(c, 1, 8, 16, 6, r, nullptr, 0);
            sphere(c, 9, 8, 4, ramp::ICE, true);
            for (int x = 3; x < 16; x += 4) c.set(x, 11, ramp::GOLD.at(12 - variant));
            break;
        }
        default: {  // a spiked mine
            for (int k = 0; k < 8; ++k) {
                // Eight spikes 45 degrees apart, turned a further 0.2 radians for each variant.
                // They start at the sphere's radius, and the body is drawn after them to cover
                // their roots.
                const double a = k * 3.14159265 / 4 + variant * 0.2;
                for (int s = 5; s < 9; ++s) c.set(int(9 + std::cos(a) * s), int(9 + std::sin(a) * s), ramp::METAL.at(9));
            }
            sphere(c, 9, 9, 5, r, true);
            c.rect(8, 8, 2, 2, ramp::FIRE.at(9));
            break;
        }
    }
    c.outline(OUTLINE);
    return c;
}

Canvas bolt(const Ramp& r, int w, int h) {
    Canvas c(w + 2, h + 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // d runs across the bolt and `along` down its length, both from 0 at the centre toward
            // 1 at the edge. The factor 0.8 blunts the tips. At widths 6 and 8 the white core
            // below d = 0.35 is the middle two columns.
            const double d = std::abs(x + 0.5 - w / 2.0) / (w / 2.0);
            const double along = std::abs(y + 0.5 - h / 2.0) / (h / 2.0);
            if (d * d + along * along * 0.8 > 1) continue;
            c.set(1 + x, 1 + y, d < 0.35 ? ramp::HIGHLIGHT.at(5) : shade_of(r, 1.0 - 0.4 * d));
        }
    c.outline(OUTLINE);
    return c;
}

// The bonus capsules: a pill of the bonus's colour with its sign in white.
struct Bonus {
    // Also names the bitmap, as in BONUS80. `chance` is passed on unchanged as the sprite's first
    // extra parameter, and only the first character of `sign` is drawn.
    int sprite;
    const char* sign;
    Ramp colour;
    int chance;
};
// One entry for each sprite from 80 to 95. The chances add up to 815, so they are not shares of a
// hundred.
const Bonus BONUSES[16] = {
    {80, "F", ramp::TEAL, 40},  {81, "G", ramp::BRICK_RED, 60}, {82, "3", ramp::GREEN, 80},
    {83, "M", ramp::GOLD, 30},  {84, "C", ramp::PURPLE, 70},    {85, "R", ramp::ORANGE, 60},
    {86, "S", ramp::BLUE, 70},  {87, "B", ramp::STONE, 50},     {88, "Z", ramp::OLIVE, 40},
    {89, "1", ramp::SAND, 80},  {90, "2", ramp::ROSE, 50},      {91, "X", ramp::FIRE, 15},
    {92, "K", ramp::WOOD, 60},  {93, "I", ramp::ICE, 60},       {94, "P", ramp::METAL, 40},
    {95, "+", ramp::MAGENTA, 10},
};

// The glyph is used without a test, so every sign in BONUSES must be a character that glyph_of
// knows.
Canvas capsule(const Bonus& b) {
    Canvas c(26, 14);
    pill(c, 1, 1, 24, 12, b.colour, nullptr, 0);
    const auto glyph = glyph_of(static_cast<unsigned char>(b.sign[0]));
    for (int row = 0; row < GLYPH_ROWS; ++row)
        for (int column = 0; column < GLYPH_COLUMNS; ++column)
            if ((*glyph)[size_t(row)] & (0x10 >> column)) {
                // A shadow pixel lies where the next row's next column would put its ink. Going
                // row by row, that ink is drawn later and covers it, so the shadow never eats into
                // the white sign.
                c.set(11 + column, 4 + row, OUTLINE);  // the shadow
                c.set(10 + column, 3 + row, ramp::HIGHLIGHT.at(5));
            }
    c.outline(OUTLINE);
    return c;
}

Canvas cursor() {
    // Points left; the menu draws it mirrored, toward its line.
    Canvas c(16, 16);
    for (int y = 2; y < 14; ++y) {
        // Grows from 0 at row 2 to 6 at row 8 and shrinks again, so the left edge is at 2 + |y -
        // 8|. Left of column 8 this forms the head; beyond it only rows 6 to 10 continue, as the
        // shaft.
        const int half = 6 - std::abs(y - 8);
        for (int x = 2 + (6 - half); x < 14; ++x)
            if (x < 8 || std::abs(y - 8) < 3) c.set(x, y, shade_of(ramp::GOLD, 1.0 - 0.05 * y));
    }
    c.outline(OUTLINE);
    return c;
}

Canvas explosion(int kind) {
    static const Ramp COLOURS[5] = {ramp::FIRE, ramp::GOLD, ramp::ICE, ramp::GREEN, ramp::MAGENTA};
    const Ramp& r = COLOURS[kind];
    Canvas c(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const double dx = x + 0.5 - 12, dy = y + 0.5 - 12;
            const double d = std::sqrt(dx * dx + dy * dy) / 11.5;
            // The limit varies with noise, which frays the edge, and dividing by it below makes
            // the shade fade to the same value along the whole ragged border. No dark rim is
            // added, unlike on the other sprites.
            const double ragged = 0.75 + 0.35 * fractal_noise(x / 6.0, y / 6.0, 4, 2, uint32_t(kind + 1));
            if (d > ragged) continue;
            const double t = 1.0 - d / ragged;
            c.set(x, y, t > 0.75 ? ramp::HIGHLIGHT.at(4) : shade_of(r, 0.35 + 0.7 * t));
        }
    return c;
}

Canvas debris(int kind) {
    static const Ramp COLOURS[5] = {ramp::STONE, ramp::METAL, ramp::WOOD, ramp::BRICK_RED, ramp::GOLD};
    const Ramp& r = COLOURS[kind];
    Canvas c(12, 12);
    // One box per kind as x, y, width, height, each leaving at least one free pixel around it for
    // the rim.
    const int shapes[5][4] = {{2, 3, 7, 5}, {3, 2, 5, 7}, {2, 2, 8, 4}, {3, 3, 6, 6}, {2, 4, 8, 5}};
    const int* s = shapes[kind];
    bevel(c, s[0], s[1], s[2], s[3], 1, r, 7, 11, 3);
    // Index 0 is transparent. The corner is cut before the outline is drawn, so the rim follows
    // the notch.
    c.set(s[0] + s[2] - 1, s[1], 0);  // a broken corner
    c.outline(OUTLINE);
    return c;
}

Canvas life_icon() {
    Canvas c(16, 16);
    sphere(c, 8, 6, 4.5, ramp::METAL, true);
    pill(c, 1, 11, 14, 4, ramp::BRICK_RED, nullptr, 0);
    c.outline(OUTLINE);
    return c;
}

}  // namespace

// Accepts more than sprite_font has pictures for: a space has none, and small letters pass
// although only capitals are drawn. A caller that maps text to sprites has to handle both cases
// itself.
bool font_has(unsigned char ch) {
    if (ch == ' ' || ch == 0xFF) return true;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return true;
    for (unsigned char t : FONT_TAIL)
        if (t == ch) return true;
    return false;
}

// Builds 66 pictures numbered 200 to 265 without a gap. Letters and digits carry their character
// in the name, as FONTA or FONT0, while the tail uses the sprite number, as FONT237, because
// several of its characters would not do in a file name.
std::vector<FontPicture> sprite_font() {
    std::vector<FontPicture> font;
    for (int k = 0; k < 26; ++k) font.push_back({200 + k, std::string("FONT") + char('A' + k), font_char(uint8_t('A' + k))});
    for (int k = 0; k < 10; ++k) font.push_back({226 + k, std::string("FONT") + char('0' + k), font_char(uint8_t('0' + k))});
    font.push_back({236, "FONTUNKNOWN", unknown_mark()});
    for (size_t k = 0; k < sizeof FONT_TAIL; ++k)
        font.push_back({237 + int(k), "FONT" + std::to_string(237 + k), font_char(FONT_TAIL[k])});
    return font;
}

std::vector<DataFile> base_level_files() {
    Level level;
    level_files::Definition& def = level.def;
    def.settings = {{'a', WORLD_COLUMNS}, {'b', WORLD_ROWS}, {'c', CELL}, {'d', FLOOR}, {'e', WALL_W}, {'f', WALL_H}};
    // Only the path is recorded; the backdrop's picture is not among the files returned here.
    def.background = level_files::DefBackground{"GFX\\BACKGROU\\1.PCX", BACKGROUND_SCALE, BACKGROUND_SCALE};

    // Floor bitmaps first, then walls: the texture page's slots follow the
    // order of the lines.
    level.floor("UNDER", underside());
    // Letters 13 apart share a colour: A is plain and N has the sunken gem. The armoured tops make
    // no such difference, so ARMA and ARMN look alike.
    for (int k = 0; k < 26; ++k) {
        level.floor(std::string("CAP") + char('A' + k), brick_top(BRICK_RAMPS[k % 13], k >= 13));
        level.floor(std::string("ARM") + char('A' + k), armoured_top(BRICK_RAMPS[k % 13]));
    }
    for (int d = 0; d < 10; ++d) level.floor("DIGIT" + std::to_string(d), digit_top(d));
    for (int f = 1; f <= 4; ++f)
        for (int v = 0; v < 10; ++v) level.floor("FLOOR" + std::to_string(f) + std::to_string(v), floor_top(f, v));
    for (int b = 1; b <= 4; ++b) {
        level.floor("RAIL" + std::to_string(b) + "Z", rail_top(BORDER_RAMPS[b - 1], true));
        level.floor("RAIL" + std::to_string(b) + "X", rail_top(BORDER_RAMPS[b - 1], false));
    }
    // Thirteen sides are enough for 26 letters, since the two styles differ only on top. The tiles
    // find theirs with k % 13.
    for (int k = 0; k < 13; ++k) {
        level.wall("SIDE" + std::to_string(k), side(BRICK_RAMPS[k], 7, false));
        level.wall("ARMSIDE" + std::to_string(k), side(BRICK_RAMPS[k], 7, true));
    }
    level.wall("STEELSIDE", side(ramp::METAL, 5, true));
    level.wall("STONESIDE", side(ramp::STONE, 5, true));
    for (int f = 1; f <= 4; ++f) level.wall("FLOORSIDE" + std::to_string(f), side(FLOOR_RAMPS[f - 1], 4, false));
    for (int b = 1; b <= 4; ++b) level.wall("RAILSIDE" + std::to_string(b), rail_side(BORDER_RAMPS[b - 1]));

    // Sprite bitmaps and sprites. Sizes in world units, font and HUD in
    // screen units.
    level.sprite(1, "PADDLE", paddle(ramp::METAL, ramp::BRICK_RED, 0), 5, 24);
    level.sprite(3, "PADDLEGUNS", paddle(ramp::METAL, ramp::BRICK_RED, 1), 5, 24);
    level.sprite(4, "PADDLECATCH", paddle(ramp::METAL, ramp::GREEN, 2), 5, 24);
    level.sprite(2, "ESCORT", paddle(ramp::TEAL, ramp::ICE, 0), 4, 20);
    level.sprite(5, "PATROL", paddle(ramp::PURPLE, ramp::MAGENTA, 0), 4, 20);
    for (int t = 1; t <= 4; ++t)
        for (int v = 0; v < 5; ++v)
            level.sprite(5 * t + 15 + v, "ENEMY" + std::to_string(t) + std::to_string(v), enemy(t, v), 8, 8);
    level.sprite(50, "BALL", ball(false), 6, 6);
    level.sprite(51, "BLUNTBALL", ball(true), 6, 6);
    level.sprite(70, "SHOT", bolt(ramp::FIRE, 6, 12), 5, 3);
    level.sprite(75, "ROWSHOT", bolt(ramp::GREEN, 8, 12), 5, 4);
    for (const Bonus& b : BONUSES)
        level.sprite(b.sprite, "BONUS" + std::to_string(b.sprite), capsule(b), 5, 10, {b.chance});
    level.sprite(100, "CURSOR", cursor(), 14, 14);
    for (int k = 0; k < 5; ++k) level.sprite(120 + k, "BLAST" + std::to_string(k), explosion(k), 12, 12);
    for (int k = 0; k < 5; ++k) level.sprite(125 + k, "DEBRIS" + std::to_string(k), debris(k), 4, 4);
    level.sprite(130, "POINTS1000", text_picture("1000", 1, ramp::GOLD, 1.0, 0.6), 6, 14);
    level.sprite(131, "POINTS2500", text_picture("2500", 1, ramp::ORANGE, 1.0, 0.6), 6, 14);
    level.sprite(132, "POINTS10000", text_picture("10000", 1, ramp::FIRE, 1.0, 0.6), 7, 20);
    // The title over the attract sequence, at its screen position.
    level.sprite(159, "TITLE", text_picture("ZORBLIN", 3, ramp::FIRE, 1.0, 0.45), 22, 110, {25, 10});
    for (const FontPicture& f : sprite_font()) level.sprite(f.sprite, f.name, f.picture, 10, 8);
    // The HUD: the labels carry the layout of the score and the lives.
    level.sprite(295, "LIFE", life_icon(), 7, 7);
    level.sprite(296, "LIVESWORD", text_picture("LIVES", 2, ramp::ICE, 1.0, 0.55), 6, 22, {112, 3, 137, 3, 7, 5, 8});
    level.sprite(298, "SCOREWORD", text_picture("SCORE", 2, ramp::ICE, 1.0, 0.55), 6, 24, {4, 3, 31, 3, 7, 5, 5});

    // Tiles.
    for (int d = 0; d < 10; ++d) level.tile(1 + d, "DIGIT" + std::to_string(d), "UNDER", d % 2 ? "STONESIDE" : "STEELSIDE");
    // Plain bricks take tiles 20 to 45 and armoured ones 50 to 75, in letter order. N, with k =
    // 13, is tile 33 and uses SIDE0, the same side as A.
    for (int k = 0; k < 26; ++k) {
        level.tile(20 + k, std::string("CAP") + char('A' + k), "UNDER", "SIDE" + std::to_string(k % 13));
        level.tile(50 + k, std::string("ARM") + char('A' + k), "UNDER", "ARMSIDE" + std::to_string(k % 13));
    }
    for (int f = 1; f <= 4; ++f)
        for (int v = 0; v < 10; ++v)
            level.tile(10 * f + 90 + v, "FLOOR" + std::to_string(f) + std::to_string(v), "UNDER", "FLOORSIDE" + std::to_string(f));
    // Ten numbers are set aside for each border, of which three are used: 140 to 142 for the
    // first, 170 to 172 for the fourth. The first two tiles share the lengthwise picture and the
    // third uses the crosswise one.
    for (int b = 1; b <= 4; ++b) {
        const std::string n = std::to_string(b);
        level.tile(10 * b + 130, "RAIL" + n + "Z", "UNDER", "RAILSIDE" + n);
        level.tile(10 * b + 131, "RAIL" + n + "Z", "UNDER", "RAILSIDE" + n);
        level.tile(10 * b + 132, "RAIL" + n + "X", "UNDER", "RAILSIDE" + n);
    }

    std::string text;
    // The writer returns an empty string on success and otherwise the reason for refusing, which
    // is passed on in the exception.
    if (const std::string refused = level_files::write_definition(def, &text); !refused.empty())
        throw std::logic_error("base level: " + refused);
    // An empty field: the first tick lays it.
    level_files::Map map;
    // 20 by 24 gives 480 cells. Each gets four equal values for its upper face and four for its
    // lower one, 6 apart.
    map.cells.resize(size_t(WORLD_COLUMNS) * WORLD_ROWS);
    for (level_files::MapCell& cell : map.cells) {
        cell.up = {-20, -20, -20, -20};
        cell.down = {-26, -26, -26, -26};
    }
    std::string map_bytes;
    if (const std::string refused = level_files::write_map(def, map, &map_bytes); !refused.empty())
        throw std::logic_error("base map: " + refused);

    // The pictures are moved out, not copied, so level.files must not be used after this. The
    // definition was already turned into text above and is not affected.
    std::vector<DataFile> files = std::move(level.files);
    files.push_back({"LEVEL/BREAKOUT.DEF", "LEVEL\\BREAKOUT.DEF", text});
    files.push_back({"LEVEL/BREAKOUT.MAP", "LEVEL\\BREAKOUT.MAP", map_bytes});
    return files;
}

}  // namespace gen
