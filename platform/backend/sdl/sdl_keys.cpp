/*
 * Translates an SDL key into an index of the key bytes, a scan code and a virtual key. One table
 * lists the known keys by their place on the keyboard; at compile time it is spread into an array
 * indexed by SDL scancode, in which both public functions look. The index comes straight from that
 * array. The virtual key comes first from Num Lock or from the character the layout gives the key,
 * and from the array when neither decides. No state changes, so calls may come in any order.
 */
#include "platform/backend/sdl/sdl_keys.h"

#include <array>

namespace {

// Virtual keys beyond the ones the window module names.
namespace vk {
// Windows defines these numbers, so they cannot be renumbered. Letters and digits are not listed
// because their codes are their ASCII characters.
constexpr int kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kPause = 0x13, kCapital = 0x14;
constexpr int kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24;
constexpr int kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kSnapshot = 0x2C, kInsert = 0x2D;
constexpr int kDelete = 0x2E, kLWin = 0x5B, kRWin = 0x5C, kApps = 0x5D, kSleep = 0x5F, kNumpad0 = 0x60;
constexpr int kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D, kDecimal = 0x6E;
// The function keys run on from kF1: F12 is 0x70 + 11 = 0x7B, right before kF13.
constexpr int kDivide = 0x6F, kF1 = 0x70, kF13 = 0x7C, kNumLock = 0x90, kScroll = 0x91, kAbntC1 = 0xC1;
constexpr int kLShift = 0xA0, kRShift = 0xA1, kLControl = 0xA2, kRControl = 0xA3, kLMenu = 0xA4, kRMenu = 0xA5;
constexpr int kBrowserBack = 0xA6, kBrowserForward = 0xA7, kBrowserRefresh = 0xA8, kBrowserStop = 0xA9;
constexpr int kBrowserSearch = 0xAA, kBrowserFavorites = 0xAB, kBrowserHome = 0xAC;
constexpr int kVolumeMute = 0xAD, kVolumeDown = 0xAE, kVolumeUp = 0xAF;
constexpr int kMediaNext = 0xB0, kMediaPrev = 0xB1, kMediaStop = 0xB2, kMediaPlay = 0xB3;
constexpr int kLaunchMail = 0xB4, kLaunchMedia = 0xB5, kLaunchApp1 = 0xB6, kLaunchApp2 = 0xB7;
// The punctuation keys, named after the US signs they carry.
constexpr int kOem1 = 0xBA, kOemPlus = 0xBB, kOemComma = 0xBC, kOemMinus = 0xBD, kOemPeriod = 0xBE;
constexpr int kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC, kOem6 = 0xDD, kOem7 = 0xDE;
constexpr int kOem102 = 0xE2;
constexpr int kKana = 0x15, kConvert = 0x1C, kNonConvert = 0x1D, kAbntC2 = 0xC2;
}  // namespace vk

// Make codes stay below 0x80, which leaves the top bit free to part keys that share a code: Enter
// is 0x1C, the keypad's Enter 0x9C.
constexpr uint8_t kExtended = 0x80;

// One row of the key table. Two scancodes may share an index, as the two backslash rows share
// 0x2B, but a scancode should have a single row.
struct KeyPlace {
    SDL_Scancode scancode;
    uint8_t index;  // set-1 make code | kExtended
    uint8_t vk;     // the virtual key of this place on a US keyboard
};

// Every key the game can see. The index is the make code, with 0x80 for the
// E0 keys; Pause (sent as E1 1D 45) shares Num Lock's 0x45 and is told from
// it by 0x80, as the key bytes index it.
constexpr KeyPlace kPlaces[] = {
    {SDL_SCANCODE_A, 0x1E, 'A'}, {SDL_SCANCODE_B, 0x30, 'B'}, {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_D, 0x20, 'D'}, {SDL_SCANCODE_E, 0x12, 'E'}, {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'}, {SDL_SCANCODE_H, 0x23, 'H'}, {SDL_SCANCODE_I, 0x17, 'I'},
    {SDL_SCANCODE_J, 0x24, 'J'}, {SDL_SCANCODE_K, 0x25, 'K'}, {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_M, 0x32, 'M'}, {SDL_SCANCODE_N, 0x31, 'N'}, {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'}, {SDL_SCANCODE_Q, 0x10, 'Q'}, {SDL_SCANCODE_R, 0x13, 'R'},
    {SDL_SCANCODE_S, 0x1F, 'S'}, {SDL_SCANCODE_T, 0x14, 'T'}, {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_V, 0x2F, 'V'}, {SDL_SCANCODE_W, 0x11, 'W'}, {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_Y, 0x15, 'Y'}, {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_1, 0x02, '1'}, {SDL_SCANCODE_2, 0x03, '2'}, {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'}, {SDL_SCANCODE_5, 0x06, '5'}, {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'}, {SDL_SCANCODE_8, 0x09, '8'}, {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_RETURN, 0x1C, vk::kReturn}, {SDL_SCANCODE_ESCAPE, 0x01, vk::kEscape},
    {SDL_SCANCODE_BACKSPACE, 0x0E, vk::kBack}, {SDL_SCANCODE_TAB, 0x0F, vk::kTab},
    {SDL_SCANCODE_SPACE, 0x39, vk::kSpace}, {SDL_SCANCODE_MINUS, 0x0C, vk::kOemMinus},
    {SDL_SCANCODE_EQUALS, 0x0D, vk::kOemPlus}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, vk::kOem4},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, vk::kOem6}, {SDL_SCANCODE_BACKSLASH, 0x2B, vk::kOem5},
    {SDL_SCANCODE_NONUSHASH, 0x2B, vk::kOem5}, {SDL_SCANCODE_SEMICOLON, 0x27, vk::kOem1},
    {SDL_SCANCODE_APOSTROPHE, 0x28, vk::kOem7}, {SDL_SCANCODE_GRAVE, 0x29, vk::kOem3},
    {SDL_SCANCODE_COMMA, 0x33, vk::kOemComma}, {SDL_SCANCODE_PERIOD, 0x34, vk::kOemPeriod},
    {SDL_SCANCODE_SLASH, 0x35, vk::kOem2}, {SDL_SCANCODE_CAPSLOCK, 0x3A, vk::kCapital},
    {SDL_SCANCODE_F1, 0x3B, vk::kF1 + 0}, {SDL_SCANCODE_F2, 0x3C, vk::kF1 + 1},
    {SDL_SCANCODE_F3, 0x3D, vk::kF1 + 2}, {SDL_SCANCODE_F4, 0x3E, vk::kF1 + 3},
    {SDL_SCANCODE_F5, 0x3F, vk::kF1 + 4}, {SDL_SCANCODE_F6, 0x40, vk::kF1 + 5},
    {SDL_SCANCODE_F7, 0x41, vk::kF1 + 6}, {SDL_SCANCODE_F8, 0x42, vk::kF1 + 7},
    {SDL_SCANCODE_F9, 0x43, vk::kF1 + 8}, {SDL_SCANCODE_F10, 0x44, vk::kF1 + 9},
    {SDL_SCANCODE_F11, 0x57, vk::kF1 + 10}, {SDL_SCANCODE_F12, 0x58, vk::kF1 + 11},
    {SDL_SCANCODE_F13, 0x64, vk::kF13 + 0}, {SDL_SCANCODE_F14, 0x65, vk::kF13 + 1},
    {SDL_SCANCODE_F15, 0x66, vk::kF13 + 2},
    {SDL_SCANCODE_PRINTSCREEN, 0x37 | kExtended, vk::kSnapshot}, {SDL_SCANCODE_SCROLLLOCK, 0x46, vk::kScroll},
    {SDL_SCANCODE_PAUSE, 0x45 | kExtended, vk::kPause}, {SDL_SCANCODE_INSERT, 0x52 | kExtended, vk::kInsert},
    {SDL_SCANCODE_HOME, 0x47 | kExtended, vk::kHome}, {SDL_SCANCODE_PAGEUP, 0x49 | kExtended, vk::kPrior},
    {SDL_SCANCODE_DELETE, 0x53 | kExtended, vk::kDelete}, {SDL_SCANCODE_END, 0x4F | kExtended, vk::kEnd},
    {SDL_SCANCODE_PAGEDOWN, 0x51 | kExtended, vk::kNext}, {SDL_SCANCODE_RIGHT, 0x4D | kExtended, vk::kRight},
    {SDL_SCANCODE_LEFT, 0x4B | kExtended, vk::kLeft}, {SDL_SCANCODE_DOWN, 0x50 | kExtended, vk::kDown},
    {SDL_SCANCODE_UP, 0x48 | kExtended, vk::kUp}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, vk::kNumLock},
    {SDL_SCANCODE_KP_DIVIDE, 0x35 | kExtended, vk::kDivide}, {SDL_SCANCODE_KP_MULTIPLY, 0x37, vk::kMultiply},
    {SDL_SCANCODE_KP_MINUS, 0x4A, vk::kSubtract}, {SDL_SCANCODE_KP_PLUS, 0x4E, vk::kAdd},
    {SDL_SCANCODE_KP_ENTER, 0x1C | kExtended, vk::kReturn},
    {SDL_SCANCODE_KP_1, 0x4F, vk::kNumpad0 + 1}, {SDL_SCANCODE_KP_2, 0x50, vk::kNumpad0 + 2},
    {SDL_SCANCODE_KP_3, 0x51, vk::kNumpad0 + 3}, {SDL_SCANCODE_KP_4, 0x4B, vk::kNumpad0 + 4},
    {SDL_SCANCODE_KP_5, 0x4C, vk::kNumpad0 + 5}, {SDL_SCANCODE_KP_6, 0x4D, vk::kNumpad0 + 6},
    {SDL_SCANCODE_KP_7, 0x47, vk::kNumpad0 + 7}, {SDL_SCANCODE_KP_8, 0x48, vk::kNumpad0 + 8},
    {SDL_SCANCODE_KP_9, 0x49, vk::kNumpad0 + 9}, {SDL_SCANCODE_KP_0, 0x52, vk::kNumpad0},
    {SDL_SCANCODE_KP_PERIOD, 0x53, vk::kDecimal},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, vk::kOem102}, {SDL_SCANCODE_APPLICATION, 0x5D | kExtended, vk::kApps},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, vk::kAbntC1}, {SDL_SCANCODE_INTERNATIONAL2, 0x70, vk::kKana},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, vk::kOem5}, {SDL_SCANCODE_INTERNATIONAL4, 0x79, vk::kConvert},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, vk::kNonConvert}, {SDL_SCANCODE_KP_COMMA, 0x7E, vk::kAbntC2},
    // The system keeps the power key to itself: a key byte, no key message.
    {SDL_SCANCODE_POWER, 0x5E | kExtended, 0},
    {SDL_SCANCODE_LCTRL, 0x1D, vk::kLControl}, {SDL_SCANCODE_LSHIFT, 0x2A, vk::kLShift},
    {SDL_SCANCODE_LALT, 0x38, vk::kLMenu}, {SDL_SCANCODE_LGUI, 0x5B | kExtended, vk::kLWin},
    {SDL_SCANCODE_RCTRL, 0x1D | kExtended, vk::kRControl}, {SDL_SCANCODE_RSHIFT, 0x36, vk::kRShift},
    {SDL_SCANCODE_RALT, 0x38 | kExtended, vk::kRMenu}, {SDL_SCANCODE_RGUI, 0x5C | kExtended, vk::kRWin},
    {SDL_SCANCODE_MUTE, 0x20 | kExtended, vk::kVolumeMute},
    {SDL_SCANCODE_VOLUMEDOWN, 0x2E | kExtended, vk::kVolumeDown},
    {SDL_SCANCODE_VOLUMEUP, 0x30 | kExtended, vk::kVolumeUp},
    {SDL_SCANCODE_AUDIONEXT, 0x19 | kExtended, vk::kMediaNext},
    {SDL_SCANCODE_AUDIOPREV, 0x10 | kExtended, vk::kMediaPrev},
    {SDL_SCANCODE_AUDIOSTOP, 0x24 | kExtended, vk::kMediaStop},
    {SDL_SCANCODE_AUDIOPLAY, 0x22 | kExtended, vk::kMediaPlay},
    {SDL_SCANCODE_MEDIASELECT, 0x6D | kExtended, vk::kLaunchMedia},
    {SDL_SCANCODE_MAIL, 0x6C | kExtended, vk::kLaunchMail},
    {SDL_SCANCODE_CALCULATOR, 0x21 | kExtended, vk::kLaunchApp2},
    {SDL_SCANCODE_COMPUTER, 0x6B | kExtended, vk::kLaunchApp1},
    {SDL_SCANCODE_AC_SEARCH, 0x65 | kExtended, vk::kBrowserSearch},
    {SDL_SCANCODE_AC_HOME, 0x32 | kExtended, vk::kBrowserHome},
    {SDL_SCANCODE_AC_BACK, 0x6A | kExtended, vk::kBrowserBack},
    {SDL_SCANCODE_AC_FORWARD, 0x69 | kExtended, vk::kBrowserForward},
    {SDL_SCANCODE_AC_STOP, 0x68 | kExtended, vk::kBrowserStop},
    {SDL_SCANCODE_AC_REFRESH, 0x67 | kExtended, vk::kBrowserRefresh},
    {SDL_SCANCODE_AC_BOOKMARKS, 0x66 | kExtended, vk::kBrowserFavorites},
    {SDL_SCANCODE_SLEEP, 0x5F | kExtended, vk::kSleep},
};

// What the lookup keeps of a row. Index 0 marks a scancode without a row, which is why no row may
// use it.
struct Place {
    uint8_t index = 0;
    uint8_t vk = 0;
};

// Gives each SDL scancode a slot, so a lookup is one array access instead of a search. Slots
// without a row keep their zeros. If two rows named the same scancode, the later one would win
// silently.
constexpr std::array<Place, SDL_NUM_SCANCODES> build_places() {
    std::array<Place, SDL_NUM_SCANCODES> places{};
    for (const KeyPlace& p : kPlaces) places[static_cast<size_t>(p.scancode)] = {p.index, p.vk};
    return places;
}

// Being constexpr, the array is ready before any code runs, and a row whose scancode lay outside
// it would stop the build.
constexpr std::array<Place, SDL_NUM_SCANCODES> kByScancode = build_places();

// The single place where a scancode is judged: null means the key is not in the table. The range
// is tested before the array is read, as the number may lie outside it.
const Place* place_of(SDL_Scancode scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return nullptr;
    const Place& p = kByScancode[static_cast<size_t>(scancode)];
    return p.index ? &p : nullptr;
}

// The virtual key of what the layout prints on the key; 0 when that is not
// a letter, a digit or one of the signs the punctuation keys are named by.
int layout_key(SDL_Keycode keycode) {
    // SDL's letters are lower case, virtual keys upper case: 'q' gives 0x71 - 0x61 + 0x41 = 0x51,
    // 'Q'. On a French keyboard the key at the US A place has keycode 'q', so it becomes 'Q'.
    if (keycode >= 'a' && keycode <= 'z') return static_cast<int>(keycode - 'a' + 'A');
    // A digit's virtual key is its own character, 0x30 for '0' up to 0x39 for '9'.
    if (keycode >= '0' && keycode <= '9') return static_cast<int>(keycode);
    switch (keycode) {
    case ';': return vk::kOem1;
    // A US keyboard has '=' here without Shift; others, such as the German one, have a key for
    // '+'. Both are the same virtual key.
    case '=':
    case '+': return vk::kOemPlus;
    case ',': return vk::kOemComma;
    case '-': return vk::kOemMinus;
    case '.': return vk::kOemPeriod;
    case '/': return vk::kOem2;
    case '`': return vk::kOem3;
    case '[': return vk::kOem4;
    case '\\': return vk::kOem5;
    case ']': return vk::kOem6;
    case '\'': return vk::kOem7;
    // The extra key beside the left Shift on many European keyboards.
    case '<': return vk::kOem102;
    // Return, space, accented letters and keys without a character end here, and plat_sdl_key then
    // goes by their place.
    default: return 0;
    }
}

// Without Num Lock the keypad's digits and point are the keys printed
// under them.
int keypad_key(SDL_Scancode scancode, uint16_t modifiers) {
    // 0 leaves the choice to the table, which holds the digits: with Num Lock on, keypad 7 is 0x60
    // + 7 = 0x67.
    if (modifiers & KMOD_NUM) return 0;
    switch (scancode) {
    case SDL_SCANCODE_KP_0: return vk::kInsert;
    case SDL_SCANCODE_KP_1: return vk::kEnd;
    case SDL_SCANCODE_KP_2: return vk::kDown;
    case SDL_SCANCODE_KP_3: return vk::kNext;
    case SDL_SCANCODE_KP_4: return vk::kLeft;
    // The 5 has no navigation key under it; Windows calls it Clear.
    case SDL_SCANCODE_KP_5: return vk::kClear;
    case SDL_SCANCODE_KP_6: return vk::kRight;
    case SDL_SCANCODE_KP_7: return vk::kHome;
    case SDL_SCANCODE_KP_8: return vk::kUp;
    case SDL_SCANCODE_KP_9: return vk::kPrior;
    case SDL_SCANCODE_KP_PERIOD: return vk::kDelete;
    // The operators and Enter do not depend on Num Lock.
    default: return 0;
    }
}

// Relies on SDL numbering these keys in one run: divide to Enter, 1 to 9, 0, then the point. Num
// Lock and the keypad comma lie outside it and take the layout's path.
bool is_keypad(SDL_Scancode scancode) {
    return scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

// Ignores layout and Num Lock, as the key bytes follow the place on the keyboard. The power key
// has an index here, 0xDE, though plat_sdl_key refuses it.
uint8_t plat_sdl_key_index(SDL_Scancode scancode) {
    const Place* p = place_of(scancode);
    return p ? p->index : 0;
}

// Works in locals and writes key at the end, so a return of 0 leaves it untouched. Keypad 7
// without Num Lock gives kHome, scan code 0x47, extended 0; the separate Home key gives the same
// with extended 1, and that flag alone tells them apart.
int plat_sdl_key(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers, PLAT_SDL_KEY* key) {
    const Place* p = place_of(scancode);
    if (!p || !key) return 0;
    int virtual_key = 0;
    if (is_keypad(scancode)) virtual_key = keypad_key(scancode, modifiers);
    // Keys with a character of their own follow the layout; the others
    // (keypad, functions, modifiers, and letters the US names do not
    // cover, such as a French digit row) keep the key of their place.
    else virtual_key = layout_key(keycode);
    // With no answer from Num Lock or the layout, the US key of the place stands in: the é of a
    // French keyboard, on the 2 key, stays '2'.
    if (!virtual_key) virtual_key = p->vk;
    // True for the power key, the one row without a virtual key.
    if (!virtual_key) return 0;
    // Windows' key messages carry Num Lock as an extended key and Pause as
    // a plain one: the reverse of the key bytes.
    int scan = p->index & 0x7F;
    // The index splits back into its parts: right Control, 0x9D, is scan code 0x1D with extended
    // 1.
    int extended = (p->index & kExtended) ? 1 : 0;
    // Pause has index 0xC5, so scan code 0x45 and extended 1, turned to 0; Num Lock has 0x45 and
    // 0, turned to 1. As the scan code is the same, this flag is what tells the two apart in a
    // message.
    if (scancode == SDL_SCANCODE_NUMLOCKCLEAR || scancode == SDL_SCANCODE_PAUSE) extended = !extended;
    key->virtual_key = virtual_key;
    key->scan_code = scan;
    key->extended = extended;
    return 1;
}
