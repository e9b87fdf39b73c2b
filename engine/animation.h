// The three per-step updates that bring a level to life: animated bitmaps
// step through their frames, moving cells raise and lower their faces, and
// animated objects travel their closed paths. The game calls them in this
// order at the start of every logic step with the elapsed engine time.
#pragma once

constexpr char ENG_MOVING_CELL_WARNING[] = "The height of a moving cell is wrong!";

void animate_bitmaps(double dt);
void update_moving_cells(double dt);
void update_animated_objects(double dt);
