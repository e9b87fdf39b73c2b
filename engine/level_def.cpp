// The definition half of Load_Level: the level tables, the two passes over
// the definition file and the texture page.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/level_internal.h"
#include "engine/picture.h"
#include "engine/services.h"
#include "foundation/io.h"
#include "foundation/str.h"

namespace {

// One byte of the name buffer is kept for the terminating NUL, so a name of exactly kMaxName
// characters still fits and a longer one stops the load in copy_text.
constexpr int kMaxName = ENG_NAME_SIZE - 1;
constexpr int kMaxFileName = 99;
// handle_super appends two digits to this name before the result goes through copy_name, so 37
// characters grow to 39, which must still be within kMaxName.
constexpr int kMaxSuperName = 37;
// The base gains two digits and ".PCX", so the longest generated file name is 43 + 6 = 49
// characters, well within kMaxFileName.
constexpr int kMaxSuperBase = 43;
constexpr int kMaxSuperCount = 99;  // two decimal digits name the frames

// A token of the current line: where it starts and how long it is.
struct Token {
    // Points into the line itself and is not NUL-terminated, so a token is usable only while the
    // line buffer is unchanged.
    const char* text;
    int length;
    bool empty() const { return length == 0; }
    // The length is not passed on: the conversion reads from the token's start in the line and has
    // to stop by itself at the separator that follows. On an empty token it starts at that
    // separator, which is why callers test empty() where a value is required.
    int value() const { return kq_str_to_int(text); }
};

// A read position in one definition line. The line holds no control bytes
// (the line reader drops them), so "blank" means the space.
class Line {
public:
    explicit Line(const char* text) : p_(text) {}
    // Skips blanks in every case and the characters of set as well, so an empty set skips blanks
    // only. The test for the end of the line must come first: strchr also finds the terminating
    // NUL of set, and without that test the loop would run past the end of the line.
    void skip(const char* set) {
        while (*p_ && (static_cast<unsigned char>(*p_) <= 32 || std::strchr(set, *p_))) ++p_;
    }
    // Up to a blank, one of the enders, or the end of the line.
    Token token(const char* enders) {
        // The position stays on the ender that stopped the scan, and the caller has to skip it
        // before the next token. On "WALL1=A.PCX", token(kName) gives "WALL1" with length 5 and
        // leaves the position at '='. If the position is already on an ender or at the end, the
        // token is empty and nothing moves.
        const char* start = p_;
        while (*p_ && *p_ != ' ' && !std::strchr(enders, *p_)) ++p_;
        return Token{start, static_cast<int>(p_ - start)};
    }
    bool at(char c) const { return *p_ == c; }
    // Does not look for the end of the line, so it may be called only after at() has matched a
    // real character.
    void step() { ++p_; }
    bool at_end() const { return *p_ == '\0'; }

private:
    const char* p_;
};

constexpr char kName[] = "=";         // a name ends at a blank or '='
constexpr char kValue[] = ",";        // a value ends at a blank or ','
// The sets from here on are for skip, which adds the blanks itself; the two sets above are for
// token.
constexpr char kBlanksEquals[] = "=";
constexpr char kBlanksCommas[] = ",";
constexpr char kAllSeparators[] = ",=";

// Copies a token into a NUL-terminated buffer of limit + 1 bytes.
void copy_text(const Token& t, char* out, int limit) {
    // The copy below relies on engine_fatal not returning. A token of exactly limit characters is
    // accepted, and an empty token gives an empty string.
    if (t.length > limit) engine_fatal("Name too long : %.*s", t.length, t.text);
    std::memcpy(out, t.text, static_cast<size_t>(t.length));
    out[t.length] = '\0';
}

// Definitions and references both pass through here, so they end up in the same case and a name
// may be written either way in the file. Taking the array by reference makes the compiler check
// that the buffer has the size that kMaxName assumes.
void copy_name(const Token& t, char (&out)[ENG_NAME_SIZE]) {
    copy_text(t, out, kMaxName);
    string_to_upper(out);
}

// The state of one definition file's second pass.
struct Definition {
    // Both counts must be complete before the page is allocated, since they decide how many rows
    // of slots it gets.
    int floor_lines = 0;  // '#' lines counted in the first pass
    int wall_lines = 0;   // '$' lines
    // Set when the '@d', '@e' and '@f' lines have been handled; the page is allocated once all
    // three are true.
    bool floor_size_read = false, wall_width_read = false, wall_height_read = false;
    // Floors fill the page from offset 0, so this is also the offset at which the wall slots
    // begin.
    int64_t floor_area = 0;  // bytes
    int64_t page_size = 0;   // bytes, the guard not included
};

// Owns the decoded pixels for the length of one handle_bitmap call, which copies them out before
// the destructor frees them. It is handed on by pointer, because a copy would free the same pixels
// a second time.
struct Picture {
    ENG_PCX_IMAGE image{0, 0, nullptr};
    ~Picture() {
        if (image.pixels) engine_free(image.pixels);
    }
};

// Floors, walls and sprite bitmaps all load through here, so they share the same palette
// arguments.
void read_picture(const char* file, Picture* picture) {
    load_pcx_file(file, ENG_PCX_PALETTE_COUNT, ENG_PCX_PALETTE_FIRST, ENG_PCX_PALETTE_FIRST, &picture->image);
}

// The zero fill matters beyond tidiness: handle_tile and handle_sprite detect a number used twice
// by its defined flag, which has to start at 0. T must therefore be a type for which all-zero
// bytes are a valid empty record.
template <typename T>
T* allocate_table(int capacity, const char* tag, const char* message) {
    const size_t size = sizeof(T) * static_cast<size_t>(capacity);
    T* table = static_cast<T*>(engine_alloc(size, tag));
    if (!table) engine_fatal("%s", message);
    std::memset(static_cast<void*>(table), 0, size);
    return table;
}

// The texture page is not allocated with the tables, because its size depends on settings read in
// the second pass.
void allocate_tables() {
    tiles = allocate_table<ENG_TILE>(ENG_TILE_CAPACITY, "tiles in load level", "Not enough memory for 'tiles'");
    sprites = allocate_table<ENG_SPRITE>(ENG_SPRITE_CAPACITY, "sprites in load level",
                                         "Not enoght memory for 'sprites'");
    objects = allocate_table<ENG_OBJECT>(ENG_OBJECT_CAPACITY, "objects in load level",
                                         "Not enoght memory for 'objects'");
    Object_EStuff = allocate_table<ENG_OBJECT_ESTUFF>(ENG_OBJECT_CAPACITY, "objects e_stuff in load level",
                                                      "Not enoght memory for 'Object_EStuff'");
    bitmap_index = allocate_table<ENG_BITMAP>(ENG_BITMAP_CAPACITY, "bitmap index in load level",
                                              "Not enoght memory for 'bitmap index'");
    sprite_bitmap_index = allocate_table<ENG_SPRITE_BITMAP>(
        ENG_SPRITE_BITMAP_CAPACITY, "sprite bitmap index in load level", "Not enoght memory for 'sprite bitmap index'");
    animated_bitmap_index = allocate_table<ENG_ANIM_BITMAP>(ENG_ANIM_BITMAP_CAPACITY,
                                                            "animated sprite bitmap index in load level",
                                                            "Not enoght memory for 'animated bitmap index'");
    mov_cell_index = allocate_table<ENG_MOVING_CELL>(ENG_MOVING_CELL_CAPACITY, "mov cell index in load level",
                                                     "Not enoght memory for 'mov_cell_index'");
    Ani_Objects_Index = allocate_table<ENG_ANIM_OBJECT>(ENG_ANIM_OBJECT_CAPACITY, "ani objects index in load level",
                                                        "Not enoght memory for 'Ani_Objects_Index'\n");
    // Each count is also the index of the next free record, so it has to return to 0 together with
    // its new table.
    bitmap_count = 0;
    sprite_bitmap_count = 0;
    animated_bitmap_count = 0;
    ani_object_count = 0;
    mov_cell_count = 0;
}

// ---- the texture page ----

void allocate_page(Definition* def) {
    // The lower bound avoids a division by zero below. The upper bound does too: a size above the
    // page width would make ENG_PAGE_WIDTH / floor_size 0. The wall height is no divisor and is
    // limited only by the total size check.
    if (floor_size < 1 || floor_size > ENG_PAGE_WIDTH) engine_fatal("Wrong floor or wall size : %d", floor_size);
    if (wall_width < 1 || wall_width > ENG_PAGE_WIDTH) engine_fatal("Wrong floor or wall size : %d", wall_width);
    if (wall_height < 1) engine_fatal("Wrong floor or wall size : %d", wall_height);
    // Rounds up to whole bands of slots. With 4 slots across the page, 4 lines give (4 - 1) / 4 +
    // 1 = 1 band and 5 lines give 2. With no lines, -1 / 4 truncates to 0, so one band is still
    // reserved. The arithmetic is 64-bit so that large sizes reach the limit check below without
    // wrapping.
    const int64_t floor_rows = (int64_t(def->floor_lines - 1) / (ENG_PAGE_WIDTH / floor_size) + 1) * floor_size;
    const int64_t wall_rows = (int64_t(def->wall_lines - 1) / (ENG_PAGE_WIDTH / wall_width) + 1) * wall_height;
    const int64_t size = (floor_rows + wall_rows) * ENG_PAGE_WIDTH;
    // Offsets into the page are 32-bit.
    if (size > INT32_MAX - ENG_PAGE_GUARD) engine_fatal("Wrong floor or wall size : %d", wall_height);
    // The guard lies behind the last slot. It is part of the allocation but not of page_size, so
    // slot_offset never places a bitmap in it.
    const size_t bytes = static_cast<size_t>(size + ENG_PAGE_GUARD);
    tile_buffer = static_cast<uint8_t*>(engine_alloc(bytes, "tile buffer in load level"));
    if (!tile_buffer) engine_fatal("%s", "Sorry, Not enough memory for tiles");
    std::memset(tile_buffer, 0, bytes);
    // slot_offset needs both values, so it may run only after this point; handle_bitmap ensures
    // that by testing tile_buffer first.
    def->floor_area = floor_rows * ENG_PAGE_WIDTH;
    def->page_size = size;
}

// The page offset of the slot of bitmap entry n, checked to lie in the page
// and not to cross a page row's end.
int32_t slot_offset(const Definition& def, bool floor, int32_t n, const char* name) {
    const int64_t width = floor ? floor_size : wall_width;
    const int64_t height = floor ? floor_size : wall_height;
    // The slot follows from the entry's index: floors count from 0 and walls from floor_lines, so
    // the floor lines have to come before the wall lines. A wall that comes too early gives a
    // negative value, which is refused below. The alias of a '>' line takes an index too, so one
    // placed between bitmap lines moves the slots of those after it.
    const int64_t along = (floor ? n : n - def.floor_lines) * width;
    const int64_t column = along % ENG_PAGE_WIDTH;
    // If the page were 256 wide with 64 by 64 floors, entry 5 would have along = 320, column = 64
    // and one full band above it, which gives 64 + 1 * 64 * 256 = 16448.
    const int64_t offset = (floor ? 0 : def.floor_area) + column + (along / ENG_PAGE_WIDTH) * height * ENG_PAGE_WIDTH;
    // A size that does not divide the page width fails here once a slot straddles the edge: with
    // width 100 on a page 256 wide, the third slot starts at column 200 and would end at 300. The
    // last term tests the end of the slot's bottom row, not just its start.
    if (along < 0 || column + width > ENG_PAGE_WIDTH || offset + (height - 1) * ENG_PAGE_WIDTH + width > def.page_size)
        engine_fatal("Bitmap doesn't fit in the texture page : %s", name);
    return static_cast<int32_t>(offset);
}

// ---- line kinds ----

void handle_setting(const char* line) {
    // Other letters are ignored without a message; 'j' has already been taken by handle_line.
    if (line[1] < 'a' || line[1] > 'i') return;
    // The number starts directly after the letter. No range is checked here; the floor and wall
    // sizes are checked when the page is allocated.
    const int value = kq_str_to_int(line + 2);
    switch (line[1]) {
    case 'a': world_width = value; break;
    case 'b': world_height = value; break;
    case 'c': cell_size = value; break;
    case 'd': floor_size = value; break;
    case 'e': wall_width = value; break;
    case 'f': wall_height = value; break;
    case 'g': setting_g = value; break;
    case 'h': setting_h = value; break;
    case 'i': perspective_distance = value; break;
    default: break;
    }
}

// Reads "@j FILE, HOR, VER". The picture is loaded before the two scales are read, so a missing
// scale is noticed only after load_background has run.
void handle_background(const char* line) {
    Line in(line + 2);
    in.skip("");
    char file[kMaxFileName + 1];
    copy_text(in.token(kValue), file, kMaxFileName);
    load_background(file);
    in.skip(kBlanksCommas);
    const Token hor = in.token(kValue);
    if (hor.empty()) engine_fatal("%s", "Parameter missing in Background (hor)");
    background_scale_x = hor.value();
    // A scale below 100 is only reported; the value read stays in force.
    if (background_scale_x < 100)
        engine_error("*Scale for background should be at least 100 -> %d", background_scale_x);
    in.skip(kBlanksCommas);
    const Token ver = in.token("");
    if (ver.empty()) engine_fatal("%s", "Parameter missing in Background (ver)\n");
    background_scale_y = ver.value();
    if (background_scale_y < 100)
        engine_error("Scale for background should be at least 100 -> %d", background_scale_y);
}

// '#' floor, '$' wall, '^' sprite bitmap: NAME = FILE[%N][#].
void handle_bitmap(Definition* def, const char* line) {
    // The page exists only after '@d', '@e' and '@f' have all been read, so those lines must
    // precede the first bitmap line. This holds for '^' lines as well, although their pixels do
    // not go into the page.
    if (!tile_buffer) engine_fatal("%s", "ERROR FATAL!!!");
    const char kind = line[0];
    Line in(line + 1);
    in.skip("");
    char name[ENG_NAME_SIZE];
    copy_name(in.token(kName), name);
    in.skip(kBlanksEquals);
    const Token file_token = in.token("");
    int file_length = 0;
    // The file name ends at the first '%' or '#'. "WALL=BRICK.PCX%2#" gives the file BRICK.PCX,
    // translucency 2 and bottom 1. The token ends at a blank, so the suffixes must follow the name
    // without a space.
    while (file_length < file_token.length && file_token.text[file_length] != '%' &&
           file_token.text[file_length] != '#')
        ++file_length;
    char file[kMaxFileName + 1];
    copy_text(Token{file_token.text, file_length}, file, kMaxFileName);
    uint8_t translucency = 0;
    uint8_t bottom = 0;
    for (int i = file_length; i < file_token.length; ++i) {
        if (file_token.text[i] == '%') translucency = static_cast<uint8_t>(kq_str_to_int(file_token.text + i + 1));
        if (file_token.text[i] == '#') bottom = 1;
    }

    Picture picture;
    if (kind == '^') {
        char probe[ENG_NAME_SIZE];
        // The search works on a copy, so the name that is stored and reported below stays exactly
        // as it was read.
        std::memcpy(probe, name, sizeof probe);
        if (find_sprite_bitmap(probe) != ENG_UNKNOWN_BITMAP)
            engine_fatal("Sprite Bitmap name already exist : %s", name);
        ENG_SPRITE_BITMAP* entry = &sprite_bitmap_index[sprite_bitmap_count];
        read_picture(file, &picture);
        const size_t size = size_t(picture.image.rows) * size_t(picture.image.cols);
        // The entry needs its own copy because picture frees the decoded pixels when this function
        // returns.
        uint8_t* pixels = static_cast<uint8_t*>(engine_alloc(size, "1 sprite bitmap index DATA in load level"));
        if (!pixels) engine_fatal("Not enough memory for Sprite Bitmap%s", name);
        std::memcpy(pixels, picture.image.pixels, size);
        std::memcpy(entry->name, name, sizeof entry->name);
        entry->translucency = translucency;
        entry->rows = static_cast<int16_t>(picture.image.rows);
        entry->cols = static_cast<int16_t>(picture.image.cols);
        entry->pixels = pixels;
        // No animation stands behind a plain sprite bitmap; handle_animation stores an animation
        // index here for its aliases.
        entry->animation = -1;
        entry->owns_pixels = 1;
        // Testing after the increment keeps the count below the capacity, so the next '^' or '<'
        // line can write its entry without a test of its own. The price is that the table's last
        // record is never left in use.
        if (++sprite_bitmap_count >= ENG_SPRITE_BITMAP_CAPACITY) engine_fatal("%s", "Too many Sprite Bitmaps!");
        return;
    }

    char probe[ENG_NAME_SIZE];
    std::memcpy(probe, name, sizeof probe);
    if (find_bitmap(probe) != ENG_UNKNOWN_BITMAP) engine_fatal("Bitmap name already exist : %s", name);
    // Plain bitmaps stop one short of the capacity, so the last record can be taken only by the
    // alias of a '>' line, which tests against the full capacity.
    if (bitmap_count >= ENG_BITMAP_CAPACITY - 1) engine_fatal("%s", "Too many bitmaps");
    const bool floor = kind == '#';
    // The slot is checked before the picture is read, so nothing is written to the page or the
    // table for a bitmap that does not fit.
    const int32_t offset = slot_offset(*def, floor, bitmap_count, name);
    read_picture(file, &picture);
    ENG_BITMAP* entry = &bitmap_index[bitmap_count];
    std::memcpy(entry->name, name, sizeof entry->name);
    entry->offset = offset;
    entry->translucency = translucency;
    entry->bottom_aligned = bottom;
    entry->has_zero = static_cast<uint8_t>(copy_bitmap_block(picture.image.rows, picture.image.cols,
                                                             picture.image.pixels, tile_buffer, offset,
                                                             floor ? floor_size : wall_width,
                                                             floor ? floor_size : wall_height));
    ++bitmap_count;
}

// '>' over floor and wall bitmaps, '<' over sprite bitmaps:
// [*]NAME = FRAME, DELAY, FRAME, DELAY, ...
void handle_animation(const char* line) {
    const bool sprite_kind = line[0] == '<';
    // The record is filled in place and starts to count only at the increment on the last line.
    // That increment also keeps the count below the capacity, which makes this index valid.
    ENG_ANIM_BITMAP* anim = &animated_bitmap_index[animated_bitmap_count];
    Line in(line + 1);
    in.skip("");
    anim->ping_pong = 0;
    if (in.at('*')) {
        anim->ping_pong = 1;
        in.step();
    }
    char name[ENG_NAME_SIZE];
    copy_name(in.token(kName), name);
    char probe[ENG_NAME_SIZE];
    std::memcpy(probe, name, sizeof probe);
    if (sprite_kind) {
        // A name already in use is only reported for sprite animations, and the load goes on with
        // a second entry of that name; for floor and wall animations it is fatal.
        if (find_sprite_bitmap(probe) >= 0) engine_error("Sprite Bitmap name already exist : %s", name);
    } else if (find_bitmap(probe) >= 0) {
        engine_fatal("Bitmap name already exist : %s", name);
    }
    const char* doesnt_exist = sprite_kind ? "Sprite Bitmap doesn't exist " : "Bitmap doesn't exist ";
    in.skip(kBlanksEquals);
    int frames = 0;
    for (;;) {
        // Skipping commas before the end test lets a line end in a comma without starting another
        // frame.
        in.skip(kBlanksCommas);
        if (in.at_end()) {
            if (frames == 0) engine_fatal("An animated bitmap should have at least 1 frame! -> %s", name);
            break;
        }
        // Tested after the end of the line, so exactly ENG_MAX_FRAMES frames pass without a
        // message. With more, the first ENG_MAX_FRAMES are kept and the rest of the line is not
        // read.
        if (frames == ENG_MAX_FRAMES) {
            engine_error("You cant have more than %i frames in animated bitmap : %s", ENG_MAX_FRAMES, name);
            break;
        }
        char frame[ENG_NAME_SIZE];
        copy_name(in.token(kValue), frame);
        char lookup[ENG_NAME_SIZE];
        std::memcpy(lookup, frame, sizeof lookup);
        const int index = sprite_kind ? find_sprite_bitmap(lookup) : find_bitmap(lookup);
        // Frames are looked up at once, so the bitmaps they name must be defined on earlier lines.
        if (index < 0) engine_fatal("%s%s", doesnt_exist, frame);
        in.skip(kBlanksCommas);
        const Token delay = in.token(kValue);
        if (delay.empty()) engine_fatal("Delay Parameter missing in animated bitmap %s", name);
        anim->frames[frames] = static_cast<int16_t>(index);
        anim->delays[frames] = static_cast<int16_t>(delay.value());
        ++frames;
    }
    anim->kind = sprite_kind ? ENG_ANIM_KIND_SPRITE : ENG_ANIM_KIND_BITMAP;
    // The animation starts on frame 0 with that frame's full delay still to run.
    anim->timer = anim->delays[0];
    anim->frame = 0;
    anim->reverse = 0;
    anim->frame_count = static_cast<uint8_t>(frames);
    if (sprite_kind) {
        const ENG_SPRITE_BITMAP& first = sprite_bitmap_index[anim->frames[0]];
        // The alias is an ordinary entry under the animation's name, so later '&' lines can name
        // an animation just as they name a picture. It shares the first frame's pixels, so
        // owns_pixels is 0 to leave them with the entry that allocated them. The alias and the
        // animation each store the other's index.
        ENG_SPRITE_BITMAP* alias = &sprite_bitmap_index[sprite_bitmap_count];
        std::memcpy(alias->name, name, sizeof alias->name);
        alias->rows = first.rows;
        alias->cols = first.cols;
        alias->pixels = first.pixels;
        alias->owns_pixels = 0;
        alias->translucency = first.translucency;
        alias->animation = static_cast<int16_t>(animated_bitmap_count);
        anim->alias = static_cast<int16_t>(sprite_bitmap_count);
        if (++sprite_bitmap_count >= ENG_SPRITE_BITMAP_CAPACITY) engine_fatal("%s", "Too many Sprite Bitmaps!");
    } else {
        if (bitmap_count >= ENG_BITMAP_CAPACITY) engine_fatal("%s", "Too many bitmaps");
        // The alias points at the first frame's slot in the page and takes no slot of its own.
        // Here the link runs one way only, from the animation to the alias.
        const ENG_BITMAP first = bitmap_index[anim->frames[0]];
        ENG_BITMAP* alias = &bitmap_index[bitmap_count];
        std::memcpy(alias->name, name, sizeof alias->name);
        alias->offset = first.offset;
        alias->translucency = first.translucency;
        alias->bottom_aligned = first.bottom_aligned;
        alias->has_zero = first.has_zero;
        anim->alias = static_cast<int16_t>(bitmap_count);
        ++bitmap_count;
    }
    if (++animated_bitmap_count >= ENG_ANIM_BITMAP_CAPACITY) engine_fatal("%s", "Too many animated Bitmaps!");
}

// ']': [*]NAME = BASE, COUNT, DELAY stands for COUNT sprite bitmap lines and
// one animated sprite bitmap line over them.
void handle_super(Definition* def, const char* line) {
    // "]FIRE=FLM,3,5" becomes "^FIRE00=FLM00.PCX", "^FIRE01=FLM01.PCX" and "^FIRE02=FLM02.PCX",
    // followed by "<FIRE=FIRE00,5,FIRE01,5,FIRE02,5". The text goes through the normal handlers,
    // so their checks on names, files and table space apply here too.
    Line in(line + 1);
    in.skip("");
    bool ping_pong = false;
    if (in.at('*')) {
        ping_pong = true;
        in.step();
    }
    char name[kMaxSuperName + 1];
    // Copied without the change to upper case, since the handlers of the generated lines do that.
    copy_text(in.token(kName), name, kMaxSuperName);
    in.skip(kBlanksEquals);
    char base[kMaxSuperBase + 1];
    copy_text(in.token(kValue), base, kMaxSuperBase);
    in.skip(kBlanksCommas);
    const Token count_token = in.token(kValue);
    in.skip(kBlanksCommas);
    const Token delay_token = in.token(kValue);
    const int count = count_token.value();
    // A count of 0 or less passes this test. No bitmap lines are then generated, and
    // handle_animation stops the load because the animation has no frames.
    if (base[0] == '\0' || count_token.empty() || delay_token.empty() || count > kMaxSuperCount)
        engine_fatal("Parameters missing in super animated bitmap %s", name);
    const int delay = delay_token.value();

    char generated[ENG_LINE_BUFFER_SIZE];
    for (int k = 0; k < count; ++k) {
        std::snprintf(generated, sizeof generated, "^%s%02d=%s%02d.PCX", name, k, base, k);
        handle_bitmap(def, generated);
    }
    // The bitmap lines have to be handled before this one, as handle_animation looks up each frame
    // when it reads it. The '*' goes after the '<', where that function expects it.
    int length = std::snprintf(generated, sizeof generated, "<%s%s=", ping_pong ? "*" : "", name);
    for (int k = 0; k < count; ++k)
        length += std::snprintf(generated + length, sizeof generated - size_t(length), "%s%s%02d,%d",
                                k ? "," : "", name, k, delay);
    handle_animation(generated);
}

// '%': T = UP, DOWN, X-MIN[!], Z-MAX[!], X-MAX[!], Z-MIN[!]
void handle_tile(const char* line) {
    Line in(line + 1);
    in.skip("");
    const int t = in.token(kName).value();
    // Tile numbers start at 1, unlike sprite numbers, which start at 0.
    if (t < 1 || t > ENG_LAST_TILE) engine_fatal("Wrong tile number : %d", t);
    ENG_TILE* tile = &tiles[t];
    if (tile->defined) engine_fatal("Tile number already defined : %d", t);
    tile->defined = 1;
    in.skip(kBlanksEquals);
    // The line's order of faces, as the record stores them, and the side's
    // stretch flag (-1 for the two faces that take none).
    static constexpr ENG_FACE kLineFaces[6] = {ENG_FACE_UP,    ENG_FACE_DOWN,  ENG_FACE_X_MIN,
                                               ENG_FACE_Z_MAX, ENG_FACE_X_MAX, ENG_FACE_Z_MIN};
    static constexpr int kLineStretch[6] = {-1, -1, ENG_STRETCH_X_MIN, ENG_STRETCH_Z_MAX, ENG_STRETCH_X_MAX,
                                            ENG_STRETCH_Z_MIN};
    Token names[6];
    // All six names are collected before the first look-up, so a line that is too short is
    // reported as such and not as an unknown bitmap.
    for (Token& name : names) {
        in.skip(kBlanksCommas);
        name = in.token(kValue);
        if (name.empty()) engine_fatal("Very Few parameters in tile number %d", t);
    }
    for (int i = 0; i < 6; ++i) {
        Token name = names[i];
        // The index is valid because empty names were refused above. The '!' is cut off before the
        // look-up, as it is not part of the bitmap's name.
        const bool stretched = name.text[name.length - 1] == '!';
        if (stretched) {
            if (kLineStretch[i] < 0)
                engine_fatal("ERROR: You couldn't use the property '!' for floors - Tile %d", t);
            --name.length;
        }
        if (kLineStretch[i] >= 0) tile->stretch[kLineStretch[i]] = stretched ? 1 : 0;
        char bitmap[ENG_NAME_SIZE];
        copy_name(name, bitmap);
        char lookup[ENG_NAME_SIZE];
        std::memcpy(lookup, bitmap, sizeof lookup);
        const int index = find_bitmap(lookup);
        // Only ENG_UNKNOWN_BITMAP is refused, so any other negative result of the search is stored
        // in the face as it is. handle_sprite is stricter and refuses every negative index.
        if (index == ENG_UNKNOWN_BITMAP) engine_fatal("Bitmap name don't exist : %s", bitmap);
        tile->face[kLineFaces[i]] = static_cast<int16_t>(index);
    }
}

// A sprite's height or width: a negative value is a percentage of the
// picture, taken with the single-precision 0.01 so that -100 of 50 rows
// gives 49.
int16_t sprite_size(int value, int picture_size) {
    if (value >= 0) return static_cast<int16_t>(value);
    // 0.01f is slightly below 0.01, so an exact result drops by one when truncated: -50 of 64 rows
    // gives 31.9999993 and thus 31. Converting to double before negating keeps the most negative
    // int from overflowing, and the cap keeps a huge percentage within 16 bits.
    const double size = std::trunc(double(picture_size) * -double(value) * static_cast<double>(0.01f));
    return static_cast<int16_t>(size > INT16_MAX ? INT16_MAX : size);
}

// '&': S = SPRITE BITMAP, p1 .. p11
void handle_sprite(const char* line) {
    Line in(line + 1);
    in.skip("");
    const int s = in.token(kName).value();
    if (s < 0 || s > ENG_LAST_SPRITE) engine_fatal("Wrong sprite number : %d", s);
    ENG_SPRITE* sprite = &sprites[s];
    if (sprite->defined) engine_fatal("Sprite number already defined : %d", s);
    sprite->defined = 1;
    in.skip(kBlanksEquals);
    // Token 0 is the bitmap, 1 and 2 are height and width, 3 is the transparency and the rest from
    // 4 on fill parameters, so ENG_SPRITE_PARAMETERS may not exceed 8.
    Token tokens[12];
    for (Token& token : tokens) {
        in.skip(kBlanksCommas);
        token = in.token(kValue);
        if (token.empty()) engine_fatal("Very Few parameters in sprite number %d", s);
    }
    char bitmap[ENG_NAME_SIZE];
    copy_name(tokens[0], bitmap);
    char lookup[ENG_NAME_SIZE];
    std::memcpy(lookup, bitmap, sizeof lookup);
    // A sprite needs a picture: NULL names none, so it is refused like an
    // unknown name.
    const int index = find_sprite_bitmap(lookup);
    if (index < 0) engine_fatal("Sprite Bitmap name don't exist : %s", bitmap);
    sprite->sprite_bitmap = static_cast<int16_t>(index);
    const ENG_SPRITE_BITMAP& picture = sprite_bitmap_index[index];
    // Percentages need the picture's size, so the bitmap has to be resolved first. For an animated
    // bitmap this is the size of its first frame, which the alias copied.
    sprite->height = sprite_size(tokens[1].value(), picture.rows);
    sprite->width = sprite_size(tokens[2].value(), picture.cols);
    sprite->transparency = static_cast<uint8_t>(tokens[3].value());
    for (int i = 0; i < ENG_SPRITE_PARAMETERS; ++i) sprite->parameters[i] = static_cast<int16_t>(tokens[4 + i].value());
}

// '*': Z, X = TILE, UP, DOWN, MODE, then POS, SPEED, DELAY triples.
void handle_moving_cell(const char* line) {
    if (mov_cell_count >= ENG_MOVING_CELL_CAPACITY) engine_fatal("%s", "Too many moving cells!");
    ENG_MOVING_CELL* cell = &mov_cell_index[mov_cell_count];
    Line in(line + 1);
    in.skip("");
    // The line gives z first and then x; they are stored as row and column.
    const int z = in.token(kValue).value();
    in.skip(kAllSeparators);
    const int x = in.token(kName).value();
    Token head[4];
    for (Token& token : head) {
        in.skip(kAllSeparators);
        token = in.token(kValue);
        if (token.empty()) engine_fatal("Parameters missing in moving cell -> z:%d x:%d", z, x);
    }
    const int tile = head[0].value();
    // The tile must have been defined on an earlier line, since its flag is tested right away.
    if (tile < 1 || tile > ENG_LAST_TILE || !tiles[tile].defined)
        engine_fatal("A tile number used by an animated cell, is NOT defined! ->%d", tile);
    const int up = head[1].value();
    const int down = head[2].value();
    // Only reported: the two altitudes are stored below as they were read.
    if (down > up) engine_error("The down face altitude cant be higher than the up face in moving cell: %i %i", z, x);
    cell->column = static_cast<int16_t>(x);
    cell->row = static_cast<int16_t>(z);
    cell->tile = static_cast<int16_t>(tile);
    cell->up = static_cast<int16_t>(up);
    cell->down = static_cast<int16_t>(down);
    cell->mode = static_cast<uint8_t>(head[3].value());
    int frames = 0;
    for (;;) {
        in.skip(kAllSeparators);
        if (in.at_end()) break;
        const int position = in.token(kValue).value();
        in.skip(kAllSeparators);
        const Token speed = in.token(kValue);
        if (speed.empty()) engine_fatal("Speed parameter missing in moving cell -> %d x:%d", z, x);
        in.skip(kAllSeparators);
        const Token delay = in.token(kValue);
        if (delay.empty()) engine_fatal("Delay parameter missing in moving cell -> %d x:%d", z, x);
        // Surplus triples are still parsed and counted but not stored. The count can then show
        // that there were too many, and an incomplete triple is fatal even beyond the limit.
        if (frames < ENG_MAX_STEPS) {
            cell->positions[frames] = static_cast<int16_t>(position);
            cell->speeds[frames] = static_cast<int16_t>(speed.value());
            cell->delays[frames] = static_cast<int16_t>(delay.value());
        }
        ++frames;
    }
    if (frames < 2) engine_fatal("A moving cell should have at least 2 frames! -> %d x:%d", z, x);
    if (frames > ENG_MAX_STEPS) {
        engine_error("You cant have more than %i frames per moving cell", ENG_MAX_STEPS);
        frames = ENG_MAX_STEPS;
    }
    cell->frame_count = static_cast<uint8_t>(frames);
    cell->frame = 0;
    // Position and wait both carry the marker, so the first step of the movement can be told from
    // a cell already under way.
    cell->position = ENG_NOT_STARTED;
    cell->wait = ENG_NOT_STARTED;
    ++mov_cell_count;
}

// '+': SPRITE = then X, Y, Z, SPEED, DELAY waypoints of a closed path.
void handle_animated_object(const char* line) {
    if (ani_object_count >= ENG_ANIM_OBJECT_CAPACITY) engine_fatal("%s", "Too many animated objects!");
    ENG_ANIM_OBJECT* ani = &Ani_Objects_Index[ani_object_count];
    Line in(line + 1);
    in.skip("");
    const int s = in.token(kName).value();
    // As with tiles in moving cells, the sprite must already be defined by an earlier '&' line.
    if (s < 0 || s > ENG_LAST_SPRITE || !sprites[s].defined)
        engine_fatal("An Sprite number used by an animated objetc, is NOT defined! -> %d", s);
    in.skip(kBlanksEquals);
    static constexpr const char* kMissing[4] = {
        "'Y' parameter missing in animated object -> %d", "'Z' parameter missing in animated object -> %d",
        "Speed parameter missing in animated object -> %d", "Delay parameter missing in animated object -> %d"};
    int count = 0;
    for (;;) {
        in.skip(kBlanksCommas);
        if (in.at_end()) break;
        int values[5];
        values[0] = in.token(kValue).value();
        for (int i = 1; i < 5; ++i) {
            in.skip(kBlanksCommas);
            const Token token = in.token(kValue);
            if (token.empty()) engine_fatal(kMissing[i - 1], s);
            values[i] = token.value();
        }
        // The test is made on the 16-bit value because that is what gets stored and later divided
        // by: 65536 would become 0 and 40000 would become -25536, and both are refused.
        if (static_cast<int16_t>(values[3]) <= 0) engine_fatal("Speed must be above 0 in animated object -> %d", s);
        if (count < ENG_MAX_STEPS) {
            ani->x[count] = static_cast<int16_t>(values[0]);
            ani->y[count] = static_cast<int16_t>(values[1]);
            ani->z[count] = static_cast<int16_t>(values[2]);
            ani->speed[count] = static_cast<int16_t>(values[3]);
            ani->delay[count] = static_cast<int16_t>(values[4]);
        }
        ++count;
    }
    if (count == 0) engine_fatal("An animated objectl should have at least 1 frame! -> %d", s);
    if (count > ENG_MAX_STEPS) {
        engine_error("You cant have more than %i frames per animated object", ENG_MAX_STEPS);
        count = ENG_MAX_STEPS;
    }
    ani->object = static_cast<int16_t>(s);
    ani->waypoint_count = static_cast<uint8_t>(count);
    ani->waypoint = 0;
    ani->wait = ENG_NOT_STARTED;
    for (int f = 0; f < count; ++f) {
        // The last waypoint leads back to the first, which closes the path. With a single
        // waypoint, g equals f and the segment has no length.
        const int g = (f + 1) % count;
        const double dx = ani->x[g] - ani->x[f];
        const double dy = ani->y[g] - ani->y[f];
        const double dz = ani->z[g] - ani->z[f];
        // From (0, 0, 0) to (30, 40, 0) at speed 10 the distance is 50 and the time 5, so rate is
        // 0.2 and the velocity (6, 8, 0), whose length is the speed again.
        const double time = std::sqrt(dx * dx + dy * dy + dz * dz) / ani->speed[f];
        // Two equal waypoints in a row give a time of 0; the velocity is then set to 0 instead of
        // dividing by it.
        const double rate = time > 0.0 ? 1.0 / time : 0.0;
        ani->vx[f] = dx * rate;
        ani->vy[f] = dy * rate;
        ani->vz[f] = dz * rate;
        ani->segment_time[f] = time;
    }
    ani->remaining = ani->segment_time[0];
    ++ani_object_count;
}

// The first character alone selects the handler, and a line that starts with anything else, a
// blank included, is ignored.
void handle_line(Definition* def, const char* line) {
    switch (line[0]) {
    case '@':
        if (line[1] == 'j') {
            handle_background(line);
        } else {
            handle_setting(line);
            // The flag says only that the line was seen; whether the size is usable is decided in
            // allocate_page.
            if (line[1] == 'd') def->floor_size_read = true;
            if (line[1] == 'e') def->wall_width_read = true;
            if (line[1] == 'f') def->wall_height_read = true;
        }
        break;
    case '#':
    case '$':
    case '^': handle_bitmap(def, line); break;
    case '>':
    case '<': handle_animation(line); break;
    case ']': handle_super(def, line); break;
    case '%': handle_tile(line); break;
    case '&': handle_sprite(line); break;
    case '*': handle_moving_cell(line); break;
    case '+': handle_animated_object(line); break;
    default: break;
    }
}

}  // namespace

// Returns 0 when the file has been read and 1 when it cannot be opened. Errors in its contents do
// not come back as a return value but go through engine_fatal or engine_error.
int eng_load_definition(const char* name, EngineLoadScope* scope) {
    scope->file = kq_io_fopen(name, "rb");
    if (!scope->file) return 1;
    // Done only once the file is open, so a missing file returns without any table allocated.
    allocate_tables();

    Definition def;
    char* line = scope->line;
    while (!read_text_line(scope->file, line, ENG_LINE_BUFFER_SIZE)) {
        // Only lines that begin with '#' or '$' need a slot in the page. A ']' line generates '^'
        // lines only, so it adds nothing to these counts.
        if (line[0] == '#') ++def.floor_lines;
        if (line[0] == '$') ++def.wall_lines;
    }
    scope->close_file();
    scope->file = kq_io_fopen(name, "rb");
    if (!scope->file) {
        // By now the tables exist, so a failed second open has to release them, unlike the first.
        free_level();
        return 1;
    }
    while (!read_text_line(scope->file, line, ENG_LINE_BUFFER_SIZE)) {
        // Runs before the line is handled, so the page is made on the line after the last of the
        // three size settings. The test of tile_buffer makes this happen once, and it requires the
        // pointer to be null when the load begins.
        if (def.floor_size_read && def.wall_width_read && def.wall_height_read && !tile_buffer) allocate_page(&def);
        handle_line(&def, line);
    }
    scope->close_file();
    return 0;
}
