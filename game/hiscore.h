// The hi-score table and the name entry. The file highscor.dat holds ten
// records, best first; only the first five are ranked and shown. After a game
// over that beats one of the five, the player spells a three-letter name on a
// letter wheel and the table is saved.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* GAME_HISCORE_FILE = "highscor.dat";
constexpr int GAME_HISCORE_ENTRIES = 10;
constexpr int GAME_HISCORE_RANKED = 5;
// One record of the file: a little-endian i32 score and a 4-byte name field.
constexpr int GAME_HISCORE_NAME_FIELD = 4;
constexpr int GAME_HISCORE_RECORD_BYTES = 4 + GAME_HISCORE_NAME_FIELD;
constexpr int GAME_HISCORE_NAME_BUFFER = 100;
constexpr int GAME_HISCORE_NAME_LETTERS = 3;
// The letter position past the three letters, where Enter confirms.
constexpr int GAME_HISCORE_CONFIRM_POSITION = 3;
constexpr int32_t GAME_HISCORE_DEFAULT_SCORE = 100;
constexpr const char* GAME_HISCORE_DEFAULT_NAME = "AAA";
constexpr const char* GAME_HISCORE_MUSIC = "SND\\HISCORE.S3M";

// The letters of the name wheel, in order; it wraps at both ends.
constexpr const char GAME_HISCORE_WHEEL[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ.,;!@#$%&*()+-=";
constexpr int GAME_HISCORE_WHEEL_SIZE = sizeof GAME_HISCORE_WHEEL - 1;

// Messages: the page's title and the confirm mark beside the name.
constexpr int GAME_MESSAGE_HISCORE_TITLE = 17;
constexpr int GAME_MESSAGE_HISCORE_CONFIRM = 33;

// Effects of the name entry, and the key waits after each kind of action.
constexpr int GAME_EFFECT_LETTER = 8;
constexpr int GAME_EFFECT_POSITION = 9;
constexpr float GAME_HISCORE_LETTER_WAIT = 17.0f;
constexpr float GAME_HISCORE_MOVE_WAIT = 34.0f;
constexpr float GAME_HISCORE_CONFIRM_WAIT = 51.0f;
// The marks around the current letter blink with this period, in ticks.
constexpr float GAME_HISCORE_BLINK_TICKS = 10.0f;

struct GAME_HISCORE_ENTRY {
    int32_t score;
    char* hi_score_name;  // GAME_HISCORE_NAME_BUFFER bytes, NUL-terminated
};

extern GAME_HISCORE_ENTRY hi_scores[GAME_HISCORE_ENTRIES];
extern uint8_t hi_score_names_allocated;

// Name-entry state. The row is -1 while no name is being entered.
extern int32_t hi_score_entry_row;
extern int32_t hi_score_position;
extern uint8_t hi_score_blink;
extern float hi_score_blink_timer;
// On while a name is entered: the overlay then shows no HUD and holds the
// game-over delay at 1.0.
extern uint8_t name_entry_on;

// Every text of the game's screens is drawn through this, with
// draw_font_string's arguments; it is draw_font_string itself unless a test
// listens in.
using GAME_FONT_STRING = void (*)(const char* text, double x, double y, int32_t light, int32_t brightness,
                                  uint8_t transparency, double height, double width, uint8_t flip_x,
                                  uint8_t flip_y, double advance);
extern GAME_FONT_STRING game_font_string;

// How a centred text of `length` characters is laid out: characters of
// width `base`, narrowed to limit / length + 2 when (base - 2) x length would
// exceed `limit`, each advance 2 less than the width.
struct GAME_TEXT_FIT {
    int32_t width;
    int32_t advance;
    int32_t x;
};
GAME_TEXT_FIT Fit_Centred_Text(size_t length, int32_t base, int32_t limit, int32_t centre);

// Allocates the ten name buffers (or refills those already allocated), fills
// the defaults and reads highscor.dat when it opens. A record counts only
// when all its 8 bytes were read; a name is read up to its NUL, at most 4
// bytes.
void Load_Hi_Scores();
// Writes the ten records, each name up to its NUL, at most 4 bytes, padded
// with NUL. A file that cannot be created, or whose bytes do not all reach
// the disk, is reported.
void Save_Hi_Scores();
void Free_Hi_Score_Names();
// The title and the five ranked entries, with the marks of a running entry.
void Draw_Hi_Scores();

// The game over's check, once its delay has run out: loads the table and,
// when `score` beats one of the five ranked entries (never during a demo),
// makes room for it, turns the name entry on and returns 1. Otherwise 0:
// the caller ends the game over and frees the names.
int32_t Check_Hi_Score();
// One frame of the name entry: at most one key action, then the table with
// its blinking marks. Returns 1 on the frame the name is confirmed and the
// table saved; the entry is then off and the caller ends the game over.
int32_t Run_Name_Entry(float elapsed);
