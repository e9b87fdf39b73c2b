// Objects: creation, sprites, placement in the cells' object lists and
// private animations.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/services.h"

namespace {

// Cells a width covers from its left edge's cell: always at least two.
int span_of(int width) {
    // The two extra cells cover the cell the left edge starts in and the one the remainder spills
    // into. With cells of 64, a width of 100 starting at offset 60 ends at 160 and touches cells 0
    // to 2, and 100 / 64 + 2 is 3. A cell size of zero skips the division.
    return (cell_size > 0 ? width / cell_size : 0) + 2;
}

// A cell coordinate from a world coordinate: truncated toward zero and held
// to 16 bits before the conversion, so a far object never wraps into the
// world; NaN counts as outside.
int16_t cell_of(double position) {
    // Truncation puts a position just left of zero into cell 0: with cells of 64, -40 gives 0 and
    // -70 gives -1.
    const double cell = std::trunc(position / cell_size);
    if (std::isnan(cell) || cell < INT16_MIN) return INT16_MIN;
    if (cell > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(cell);
}

// Cells are stored row by row. Outside the world the result is null and move_object skips the
// cell, so an object hanging over the border is listed only in the cells that exist.
ENG_CELL_OBJECTS* cell_list(int row, int column) {
    if (row < 0 || row >= world_height || column < 0 || column >= world_width) return nullptr;
    return &tiles_obj[size_t(row) * size_t(world_width) + size_t(column)];
}

// Closes the gap so the other objects keep their order. An absent n is normal and changes nothing:
// the list may have been full when the object was placed.
void remove_from(ENG_CELL_OBJECTS* list, int32_t n) {
    for (int i = 0; i < list->count; ++i) {
        if (list->objects[i] != n) continue;
        std::memmove(&list->objects[i], &list->objects[i + 1], sizeof(int16_t) * size_t(list->count - i - 1));
        --list->count;
        return;
    }
}

}  // namespace

// Changes width but leaves placed_width alone, so the next move_object can still find the cells
// the object was listed in under its old width.
void set_object_sprite(int32_t n) {
    ENG_OBJECT& object = objects[n];
    const int s = object.sprite;
    if (s < 0 || s >= ENG_SPRITE_CAPACITY || !sprites[s].defined) engine_fatal("Sprite is NOT defined!!! -> %d", s);
    const ENG_SPRITE& sprite = sprites[s];
    object.sprite_bitmap = sprite.sprite_bitmap;
    object.height = sprite.height;
    object.width = sprite.width;
    object.transparency = sprite.transparency;
    int16_t words[ENG_USER_WORDS];
    std::memcpy(words, sprite.parameters, sizeof words);
    std::memcpy(reinterpret_cast<char*>(&object) + offsetof(ENG_OBJECT, user), words, sizeof words);
}

int32_t create_object(int16_t sprite, double x, double y, double z) {
    // Numbers are handed out by incrementing first, so ENG_LAST_OBJECT itself is still usable.
    if (object_count + 1 > ENG_LAST_OBJECT) engine_fatal("%s", "I cant create more objects\n\n");
    const int32_t n = ++object_count;
    ENG_OBJECT& object = objects[n];
    object.sprite = sprite;
    set_object_sprite(n);
    // Must come before move_object, which would otherwise try to unlist the object from whatever
    // row and column the slot held before.
    object.column = ENG_NOT_PLACED;
    object.flip_x = 0;
    object.flip_y = 0;
    object.light = 0;
    object.brightness = 15;
    object.placed_width = object.width;
    move_object(n, x, y, z);
    return n;
}

void move_object(int32_t n, double x, double y, double z) {
    ENG_OBJECT& object = objects[n];
    // The old span has to be read before placed_width is overwritten, or a sprite that changed
    // width would leave entries behind in its former cells.
    const int old_span = span_of(object.placed_width);
    object.placed_width = object.width;
    if (object.column != ENG_NOT_PLACED) {
        for (int j = 0; j < old_span; ++j)
            if (ENG_CELL_OBJECTS* list = cell_list(object.row, object.column + j)) remove_from(list, n);
    }
    object.x = x;
    object.y = y;
    object.z = z;
    // x is the object's centre, so the left edge lies half a width to the left, rounded up: width
    // 5 at x 100 starts at 97.
    const int half = (object.width + 1) / 2;
    object.row = cell_of(z);
    object.column = cell_of(x - half);
    const int span = span_of(object.width);
    for (int j = 0; j < span; ++j) {
        ENG_CELL_OBJECTS* list = cell_list(object.row, object.column + j);
        // A full cell drops the object silently. Its row and column are recorded all the same, and
        // a later removal simply finds nothing there.
        if (list && list->count < ENG_CELL_MAX_OBJECTS) list->objects[list->count++] = static_cast<int16_t>(n);
    }
}

void place_all_objects(int32_t first) {
    const size_t cells = (world_width > 0 && world_height > 0) ? size_t(world_width) * size_t(world_height) : 0;
    // Every list is emptied, but only objects from first onward are put back.
    for (size_t i = 0; i < cells; ++i) tiles_obj[i].count = 0;
    for (int32_t n = first; n <= object_count; ++n) {
        ENG_OBJECT& object = objects[n];
        object.placed_width = object.width;
        // The lists are already empty, so marking the object unplaced spares move_object a useless
        // search.
        object.column = ENG_NOT_PLACED;
        move_object(n, object.x, object.y, object.z);
    }
}

void asign_animation_to_object(int32_t object, int32_t animation, int16_t loops, int32_t start_frame) {
    // Nothing in the program calls this; a caller's bad index must still
    // not reach outside the tables.
    if (animation < 0 || animation >= animated_bitmap_count ||
        start_frame < 0 || start_frame >= animated_bitmap_index[animation].frame_count) {
        engine_error("Wrong animation for object -> %d", object);
        return;
    }
    // Taken by value, so the source stays intact even when animation is the object's own private
    // slot.
    const ENG_ANIM_BITMAP source = animated_bitmap_index[animation];
    const int frame_bitmap = source.frames[start_frame];
    if (source.kind != ENG_ANIM_KIND_SPRITE || frame_bitmap < 0 || frame_bitmap >= sprite_bitmap_count) {
        engine_error("Wrong animation for object -> %d", object);
        return;
    }
    ENG_OBJECT_ESTUFF& extra = Object_EStuff[object];
    // -1 means the object has no private slots yet. The first call claims one sprite bitmap and
    // one animation; later calls reuse that pair, so repeated calls use up no further slots.
    if (extra.sprite_bitmap == -1) {
        if (sprite_bitmap_count + 1 >= ENG_SPRITE_BITMAP_CAPACITY)
            engine_fatal("%s", "Too many Sprite Bitmaps! ( asign_animation_to_object )");
        if (animated_bitmap_count + 1 >= ENG_ANIM_BITMAP_CAPACITY)
            engine_fatal("%s", "Too many animated Bitmaps! ( asign_animation_to_object )");
        extra.sprite_bitmap = static_cast<int16_t>(sprite_bitmap_count++);
        extra.animation = static_cast<int16_t>(animated_bitmap_count++);
        sprite_bitmap_index[extra.sprite_bitmap].name[0] = '\0';
    }
    extra.loops = loops;
    ENG_ANIM_BITMAP& copy = animated_bitmap_index[extra.animation];
    copy = source;
    copy.kind = ENG_ANIM_KIND_SPRITE;
    copy.frame = static_cast<uint8_t>(start_frame);
    // The private animation and the private bitmap refer to each other, here and through
    // own.animation below.
    copy.alias = extra.sprite_bitmap;
    copy.timer = source.delays[start_frame];
    copy.active = 1;
    copy.reverse = 0;
    copy.loops = loops;
    copy.owner = static_cast<int16_t>(object);
    const ENG_SPRITE_BITMAP& picture = sprite_bitmap_index[frame_bitmap];
    ENG_SPRITE_BITMAP& own = sprite_bitmap_index[extra.sprite_bitmap];
    own.rows = picture.rows;
    own.cols = picture.cols;
    // The pixels are shared with the frame's bitmap, not copied, hence owns_pixels 0. They are
    // valid only as long as that picture's memory is.
    own.pixels = picture.pixels;
    own.translucency = picture.translucency;
    own.owns_pixels = 0;
    own.animation = extra.animation;
    // Only this object switches to the private bitmap. A later set_object_sprite puts it back on
    // its sprite's shared one.
    objects[object].sprite_bitmap = extra.sprite_bitmap;
}
