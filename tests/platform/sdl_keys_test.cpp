/*
 * Checks how SDL keys turn into Windows key data, in two forms: the virtual key, scan code and
 * extended flag that a key message carries, and the single byte index used for keyboard state. Two
 * tests compare chosen keys with fixed values, covering other layouts, Num Lock and the extended
 * keys. The last one walks every SDL scancode and holds the two lookups against each other, so a
 * change to one that forgets the other shows up. The lookups are called directly, with no window,
 * event or SDL start-up.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/backend/sdl/sdl_keys.h"
#include "platform/win/window.h"

namespace {

// One key press as SDL reports it, followed by the three values expected back. The text only
// labels a failure.
struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    uint16_t modifiers;
    int virtual_key, scan_code, extended;
};

// The keycode, which follows the layout, picks the virtual key, while the scancode, which is the
// place, picks the scan code. So A typed on the Q place gives 'A' with 0x10. A character with no
// virtual key here, such as e-acute, falls back to the key at that place, '2'. The keypad digit
// and point also depend on Num Lock: keypad 4 is VK_NUMPAD0 + 4 with it and VK_LEFT without, both
// with scan code 0x4B.
TEST(SdlKeysTest, VirtualKeyFollowsTheLayoutAndScanCodeThePlace) {
    const KeyCase cases[] = {
        {"US A", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 'A', 0x1E, 0},
        {"AZERTY A on the Q place", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, 'A', 0x10, 0},
        {"QWERTZ Z on the Y place", SDL_SCANCODE_Y, SDLK_z, KMOD_NONE, 'Z', 0x15, 0},
        {"AZERTY M on the semicolon place", SDL_SCANCODE_SEMICOLON, SDLK_m, KMOD_NONE, 'M', 0x27, 0},
        {"AZERTY comma on the M place", SDL_SCANCODE_M, SDLK_COMMA, KMOD_NONE, 0xBC, 0x32, 0},
        {"AZERTY e-acute keeps its digit", SDL_SCANCODE_2, 0xE9, KMOD_NONE, '2', 0x03, 0},
        {"shifted letter", SDL_SCANCODE_P, SDLK_p, KMOD_LSHIFT, 'P', 0x19, 0},
        {"US minus", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NONE, 0xBD, 0x0C, 0},
        {"return", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, VK_RETURN, 0x1C, 0},
        {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, VK_RETURN, 0x1C, 1},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, VK_ESCAPE, 0x01, 0},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, VK_SPACE, 0x39, 0},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, VK_F1, 0x3B, 0},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, VK_F10, 0x44, 0},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, VK_F11, 0x57, 0},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, VK_F12, 0x58, 0},
        {"left arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, VK_LEFT, 0x4B, 1},
        {"down arrow", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, VK_DOWN, 0x50, 1},
        {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, VK_DELETE, 0x53, 1},
        {"keypad 4 with Num Lock", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, VK_NUMPAD0 + 4, 0x4B, 0},
        {"keypad 4 without Num Lock", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NONE, VK_LEFT, 0x4B, 0},
        {"keypad point without Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, VK_DELETE, 0x53, 0},
        {"keypad point with Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, VK_DECIMAL, 0x53, 0},
        {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, VK_ADD, 0x4E, 0},
        {"keypad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, KMOD_NONE, VK_DIVIDE, 0x35, 1},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, VK_LSHIFT, 0x2A, 0},
        {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_NONE, VK_RSHIFT, 0x36, 0},
        {"left control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE, VK_LCONTROL, 0x1D, 0},
        {"right control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE, VK_RCONTROL, 0x1D, 1},
        {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, VK_LMENU, 0x38, 0},
        {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE, VK_RMENU, 0x38, 1},
        // Windows' key messages mark Num Lock extended and Pause not.
        {"num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE, VK_NUMLOCK, 0x45, 1},
        {"pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, VK_PAUSE, 0x45, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so a field the call leaves unwritten fails the comparison.
        PLAT_SDL_KEY key{-1, -1, -1};
        ASSERT_EQ(plat_sdl_key(c.scancode, c.keycode, c.modifiers, &key), 1);
        EXPECT_EQ(key.virtual_key, c.virtual_key);
        EXPECT_EQ(key.scan_code, c.scan_code);
        EXPECT_EQ(key.extended, c.extended);
    }
}

// An extended key's byte is its make code plus 0x80: left arrow is 0x4B, so 0xCB. Num Lock and
// Pause go the other way round from their messages: Num Lock has byte 0x45 though its message is
// extended, and Pause has 0xC5 though its message is not. The byte therefore can't be worked out
// from the message's extended flag.
TEST(SdlKeysTest, KeyBytesIndexByMakeCodeWithExtendedKeysAbove0x80) {
    const std::pair<SDL_Scancode, uint8_t> cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_LCTRL, 0x1D},  {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_P, 0x19},
    };
    for (const auto& [scancode, index] : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(scancode));
        EXPECT_EQ(plat_sdl_key_index(scancode), index);
    }
}

// The whole table: a key is either reported with a real scan code and a
// virtual key, or not at all; and two places never share a key byte unless
// they are the same key under two names.
TEST(SdlKeysTest, NoKeyMapsToZeroAndNoTwoKeysShareAByte) {
    // Pairs are in scancode order, lower first, because the loop below meets them that way.
    const std::set<std::pair<int, int>> aliases = {
        {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
    };
    std::map<uint8_t, int> owner;
    int mapped = 0;
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        const auto scancode = static_cast<SDL_Scancode>(s);
        const uint8_t index = plat_sdl_key_index(scancode);
        PLAT_SDL_KEY key{};
        // This keycode is built from the scancode and isn't a layout character, not even for
        // letters, so the virtual key has to come from the place.
        const int ok = plat_sdl_key(scancode, SDL_SCANCODE_TO_KEYCODE(scancode), KMOD_NONE, &key);
        SCOPED_TRACE(s);
        // Power has a key byte but, as on Windows, no key message.
        ASSERT_EQ(ok, index != 0 && scancode != SDL_SCANCODE_POWER ? 1 : 0);
        if (index) {
            // On a duplicate, emplace keeps the old entry, so it->second is the scancode that took
            // the byte first.
            const auto [it, fresh] = owner.emplace(index, s);
            if (!fresh) {
                EXPECT_TRUE(aliases.count({it->second, s})) << "byte " << int(index) << " taken by " << it->second;
            }
        }
        if (!ok) continue;
        ++mapped;
        EXPECT_GE(key.scan_code, 0x01);
        // Scan codes fit in seven bits; the eighth is what marks an extended key in the byte
        // index.
        EXPECT_LE(key.scan_code, 0x7F);
        EXPECT_GT(key.virtual_key, 0);
        EXPECT_LE(key.virtual_key, 0xFE);
        // Ties the two lookups together: right arrow has byte 0xCD and scan code 0x4D.
        EXPECT_EQ(key.scan_code, index & 0x7F);
    }
    // Without this floor, lookups that refused every key would pass the loop.
    EXPECT_GT(mapped, 100);
    PLAT_SDL_KEY key{};
    // Refused input: the unknown key, one past the last scancode, a negative one, and a null
    // result pointer.
    EXPECT_EQ(plat_sdl_key(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, &key), 0);
    EXPECT_EQ(plat_sdl_key(SDL_NUM_SCANCODES, SDLK_UNKNOWN, KMOD_NONE, &key), 0);
    EXPECT_EQ(plat_sdl_key(static_cast<SDL_Scancode>(-1), SDLK_UNKNOWN, KMOD_NONE, &key), 0);
    EXPECT_EQ(plat_sdl_key(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, nullptr), 0);
}

}  // namespace
