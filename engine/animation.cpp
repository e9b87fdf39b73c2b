/*
 * Advances a level's bitmap animations, moving cells and travelling objects by an elapsed time dt.
 * The public functions return when a table they need is null; otherwise they walk their table, up
 * to the smaller of count and capacity, and pass its records to a private step function. Records
 * keep their own timers, so a call advances one by at most one frame, triple or waypoint, however
 * large dt is. Results land in shared tables: frame data in alias entries, heights in world cells,
 * positions through move_object.
 */
#include "engine/animation.h"

#include <algorithm>
#include <cstdint>

#include "engine/engine.h"
#include "engine/services.h"

namespace {

// The private animation of an object keeps the object's loop count in step.
void report_loops(const ENG_ANIM_BITMAP& a) {
    if (a.owner >= 0 && a.owner < ENG_OBJECT_CAPACITY && Object_EStuff) Object_EStuff[a.owner].loops = a.loops;
}

// The alias shows the frame from now on, for every tile or sprite naming it.
void show_frame(const ENG_ANIM_BITMAP& a) {
    const int16_t frame = a.frames[a.frame];
    if (a.kind == ENG_ANIM_KIND_BITMAP) {
        if (frame < 0 || frame >= bitmap_count || a.alias < 0 || a.alias >= bitmap_count) return;
        const ENG_BITMAP& from = bitmap_index[frame];
        ENG_BITMAP& alias = bitmap_index[a.alias];
        alias.offset = from.offset;
        alias.translucency = from.translucency;
        alias.bottom_aligned = from.bottom_aligned;
        alias.has_zero = from.has_zero;
    } else {
        if (frame < 0 || frame >= sprite_bitmap_count || a.alias < 0 || a.alias >= sprite_bitmap_count) return;
        const ENG_SPRITE_BITMAP& from = sprite_bitmap_index[frame];
        ENG_SPRITE_BITMAP& alias = sprite_bitmap_index[a.alias];
        alias.translucency = from.translucency;
        alias.rows = from.rows;
        alias.cols = from.cols;
        // The alias only borrows the frame's block. owns_pixels is left as it was, because a
        // copied flag would make free_level release the same block twice.
        alias.pixels = from.pixels;
    }
}

void step_bitmap(ENG_ANIM_BITMAP& a, double dt) {
    const int count = std::min<int>(a.frame_count, ENG_MAX_FRAMES);
    if (count == 0) return;
    const double t = a.timer - dt;
    if (!(t < 0)) {
        a.timer = t;
        return;
    }
    int f = a.reverse ? a.frame - 1 : a.frame + 1;
    if (f >= count) {
        if (a.ping_pong) {
            f = std::max(count - 2, 0);
            a.reverse = 1;
        } else {
            // With loops at 2, the first wrap leaves 1 and restarts at frame 0; the second leaves
            // 0 and holds the last frame. A value of -1 is not counted down, so it wraps for ever.
            if (a.loops > 0) --a.loops;
            report_loops(a);
            f = a.loops != 0 ? 0 : count - 1;
        }
    }
    if (f < 0) {
        a.reverse = 0;
        if (a.loops > 0) --a.loops;
        report_loops(a);
        f = a.loops != 0 ? 1 : 0;
    }
    // A one-frame ping-pong turns to a frame it does not have.
    f = std::min(f, count - 1);
    a.frame = static_cast<uint8_t>(f);
    // The overrun lengthens the new frame: t is negative here.
    a.timer = a.delays[f] - t;
    show_frame(a);
}

int16_t corner(double position) {
    // Converting a double outside the int16_t range is undefined, so the clamp comes first; the
    // cast then drops the fraction, 12.9 giving 12.
    return static_cast<int16_t>(std::clamp(position, -32768.0, 32767.0));
}

// While wait is ENG_NOT_STARTED the cell is moving. Any other value is a pause being counted down,
// and movement resumes on the call after the one that ends it.
void step_moving_cell(ENG_MOVING_CELL& m, double dt) {
    const int count = std::min<int>(m.frame_count, ENG_MAX_STEPS);
    if (count == 0 || m.row < 0 || m.row >= world_height || m.column < 0 || m.column >= world_width) return;
    ENG_CELL& cell = world[m.row * world_width + m.column];
    if (m.wait != ENG_NOT_STARTED) {
        m.wait = m.wait - dt;
        if (m.wait < 0) {
            m.wait = ENG_NOT_STARTED;
            m.frame = static_cast<uint8_t>((m.frame + 1) % count);
        }
        return;
    }
    if (m.position == ENG_NOT_STARTED) {
        m.position = m.mode == 2 ? m.down : m.up;
        std::fill(cell.up, cell.up + 4, m.up);
        std::fill(cell.down, cell.down + 4, m.down);
        return;
    }
    const int f = std::min<int>(m.frame, count - 1);
    const double target = m.positions[f];
    // A speed of 20 with dt 5 gives 10 units. A step that would pass the target stops exactly on
    // it and starts the pause.
    const double step = m.speeds[f] * dt * 0.1;
    double position = m.position;
    if (position > target) {
        position = position - step;
        if (!(position > target)) {
            position = target;
            m.wait = m.delays[f];
        }
    } else {
        position = position + step;
        if (!(position < target)) {
            position = target;
            m.wait = m.delays[f];
        }
    }
    cell.tile = m.tile;
    if (m.mode == 0 || m.mode == 1) std::fill(cell.up, cell.up + 4, corner(position));
    if (m.mode == 0 || m.mode == 2) {
        // In mode 0 the cell keeps its thickness: up 100 and down 40 give 60, so an upper face at
        // 80 puts the lower one at 20.
        const int h = m.up - m.down;
        if (h < 0) engine_error("%s", ENG_MOVING_CELL_WARNING);
        std::fill(cell.down, cell.down + 4, corner(position - h));
    }
    m.position = position;
}

void step_animated_object(ENG_ANIM_OBJECT& a, double dt) {
    const int count = std::min<int>(a.waypoint_count, ENG_MAX_STEPS);
    // Before spawning the first field is a sprite number, not an object.
    if (count == 0 || a.object < 1 || a.object > object_count) return;
    if (a.wait != 0.0 && a.wait != ENG_NOT_STARTED) {
        a.wait = a.wait - dt;
        if (a.wait < 0) a.wait = 0.0;
        return;
    }
    int f = std::min<int>(a.waypoint, count - 1);
    a.remaining = a.remaining - dt;
    if (a.remaining > 0) {
        const ENG_OBJECT& o = objects[a.object];
        move_object(a.object, o.x + a.vx[f] * dt, o.y + a.vy[f] * dt, o.z + a.vz[f] * dt);
        return;
    }
    // The delay is read with the old index, the segment time and position with the new one.
    // Setting the position outright drops the error gathered by the velocity steps. The modulo
    // closes the path: with 3 waypoints, 2 leads to 0.
    a.wait = a.delay[f];
    f = (f + 1) % count;
    a.waypoint = static_cast<uint8_t>(f);
    a.remaining = a.segment_time[f];
    move_object(a.object, a.x[f], a.y[f], a.z[f]);
}

}  // namespace

void animate_bitmaps(double dt) {
    if (animated_bitmap_index == nullptr) return;
    const int count = std::min(animated_bitmap_count, ENG_ANIM_BITMAP_CAPACITY);
    for (int i = 0; i < count; ++i)
        if (animated_bitmap_index[i].active) step_bitmap(animated_bitmap_index[i], dt);
}

void update_moving_cells(double dt) {
    if (mov_cell_index == nullptr || world == nullptr) return;
    const int count = std::min(mov_cell_count, ENG_MOVING_CELL_CAPACITY);
    for (int i = 0; i < count; ++i) step_moving_cell(mov_cell_index[i], dt);
}

void update_animated_objects(double dt) {
    if (Ani_Objects_Index == nullptr || objects == nullptr) return;
    const int count = std::min(ani_object_count, ENG_ANIM_OBJECT_CAPACITY);
    for (int i = 0; i < count; ++i) step_animated_object(Ani_Objects_Index[i], dt);
}
