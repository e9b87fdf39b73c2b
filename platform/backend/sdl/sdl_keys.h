// Keys from SDL as the game knows them: PC set-1 scan codes (0x80 added for
// the keys sent with the E0 prefix), the index of the 256 key bytes, and
// Windows' virtual keys, chosen from the keyboard layout as Windows does.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

// The set-1 make code of a key, plus 0x80 when the key is an extended one:
// the index of the key bytes. 0 when the key has no PC scan code; no key
// maps to 0.
uint8_t plat_sdl_key_index(SDL_Scancode scancode);

// A key as its window messages describe it.
struct PLAT_SDL_KEY {
    int virtual_key;  // VK_*, with the side for Shift, Control and Alt
    int scan_code;    // set-1 make code, 0x01..0x7F
    int extended;     // 1: the extended-key bit of lParam
};

// The key of an SDL key event: the virtual key follows the layout (the key
// the layout puts "A" on is 'A'), the keypad follows Num Lock, and keys
// without a letter or sign of their own fall back on their place on the
// keyboard. Returns 0 when the key has no scan code or no virtual key.
int plat_sdl_key(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers, PLAT_SDL_KEY* key);
