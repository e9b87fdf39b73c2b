// Message boxes through SDL: the buttons, the default and the answer to
// Escape that the box's flags ask for, and the text in UTF-8.
#pragma once

#include <SDL_video.h>

#include <cstdint>

#include "platform/backend/backend.h"

struct PLAT_SDL_BOX_BUTTON {
    int answer;  // IDOK, IDCANCEL, ...
    const char* label;
};

// What a box with the given flags shows, in the order Windows places them.
struct PLAT_SDL_BOX_PLAN {
    PLAT_SDL_BOX_BUTTON buttons[3];
    int count;
    int default_index;  // Return
    int escape_index;   // Escape and the close button
    uint32_t sdl_flags;  // the icon
};

PLAT_SDL_BOX_PLAN plat_sdl_box_plan(uint32_t flags);

// The answer to what SDL reported: a button's answer, or -1 when the box was
// closed without one.
int plat_sdl_box_answer(const PLAT_SDL_BOX_PLAN& plan, int sdl_button);

// Shows the box over parent (NULL: no owner) and waits for the answer. With
// no display to show it on, the box goes to standard error and answers IDOK.
int plat_sdl_message_box(const PLAT_BOX_REQUEST* box, SDL_Window* parent);
