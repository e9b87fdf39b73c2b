/*
 * Keeps the high score table, stores it as fixed-size binary records, draws it and lets the player
 * enter a name letter by letter. Check_Hi_Score reloads the table, inserts the current score if it
 * beats a ranked one and opens name entry. Run_Name_Entry is then called repeatedly: it takes keys
 * and draws until the name is confirmed, which saves the file. Both share the entry row, position
 * and blink state kept in globals. Names live in buffers that Load_Hi_Scores allocates and
 * Free_Hi_Score_Names releases.
 */
#include "game/hiscore.h"

#include <cstdio>
#include <cstring>

#include "engine/font.h"
#include "engine/services.h"
#include "foundation/io.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"
#include "game/texts.h"

// Only the first GAME_HISCORE_RANKED entries are compared and drawn, but all of them are shifted,
// loaded and saved.
GAME_HISCORE_ENTRY hi_scores[GAME_HISCORE_ENTRIES];
uint8_t hi_score_names_allocated = 0;
// Row whose name is being entered, or -1 when there is none.
int32_t hi_score_entry_row = -1;
// Index of the letter being edited; at GAME_HISCORE_CONFIRM_POSITION it stands on the confirm text
// instead.
int32_t hi_score_position = 0;
uint8_t hi_score_blink = 0;
float hi_score_blink_timer = 0.0f;
uint8_t name_entry_on = 0;
// All text here is drawn through this pointer, so changing it redirects the whole screen.
GAME_FONT_STRING game_font_string = draw_font_string;

namespace {

constexpr const char* NAME_TAG = "hi score name";
constexpr const char* NO_NAME_MEMORY = "Not enough memory for hi_score_name";
constexpr const char* CANT_CREATE = "Cant create hi_score file";
constexpr const char* CANT_WRITE = "Cant write hi_score file";

constexpr int32_t BRIGHTNESS = 15;
constexpr int32_t LIGHT_BRIGHT = 0;
constexpr int32_t LIGHT_DIM = 7;

// The title.
constexpr int32_t TITLE_BASE = 14, TITLE_LIMIT = 125, TITLE_CENTRE = 81;
constexpr double TITLE_Y = 2.0, TITLE_HEIGHT = 14.0;
// The ranked rows: rank number, name and score columns.
constexpr double ROW_FIRST_Y = 23.0, ROW_STEP = 19.0;
// The advance is 2 less than the letter width, the same overlap Fit_Centred_Text uses.
constexpr double ROW_HEIGHT = 15.0, ROW_WIDTH = 11.0, ROW_ADVANCE = 9.0;
constexpr double RANK_X = 10.0, NAME_X = 38.0;
// The score ends where a 7-digit score would.
constexpr int32_t SCORE_X = 88, SCORE_DIGITS = 7;
constexpr double CONFIRM_X = 66.0, CONFIRM_WIDTH = 5.0, CONFIRM_ADVANCE = 4.0;
// The marks above and below the current letter, from the row's top.
constexpr double MARK_ABOVE = 13.0, MARK_BELOW = 33.0;

void draw_text(const char* text, double x, double y, int32_t light, double height, double width, double advance) {
    game_font_string(text, x, y, light, BRIGHTNESS, 0, height, width, 0, 0, advance);
}

// An index past the loaded texts, or a missing text, gives the empty text, so callers need no null
// test. The index must not be negative.
const char* message(int n) {
    const char* text = n < game_messages.count ? game_messages.texts[n] : nullptr;
    return text ? text : game_empty_text;
}

void copy_name(char* destination, const char* source) {
    // A name buffer is null when its allocation failed; such an entry simply has no name.
    if (!destination || !source) return;
    std::snprintf(destination, GAME_HISCORE_NAME_BUFFER, "%s", source);
}

// Overwrites the defaults already in the table. With no file they all stay, and a file that ends
// early leaves them in the remaining entries.
void read_file() {
    KQ_FILE* file = kq_io_fopen(GAME_HISCORE_FILE, "rb");
    if (!file) return;
    for (GAME_HISCORE_ENTRY& entry : hi_scores) {
        uint8_t record[GAME_HISCORE_RECORD_BYTES];
        if (kq_io_fread(record, 1, sizeof record, file) != sizeof record) break;
        uint32_t value = 0;
        // The score is stored low byte first, so it is rebuilt from the last byte down: E8 03 00
        // 00 gives 1000.
        for (int i = 3; i >= 0; --i) value = value << 8 | record[i];
        entry.score = static_cast<int32_t>(value);
        if (!entry.hi_score_name) continue;
        const char* field = reinterpret_cast<const char*>(record + 4);
        // A name that fills its field has no terminator, so the length is bounded here and the
        // zero added afterwards. The buffer must be at least one byte longer than the field.
        const size_t length = strnlen(field, GAME_HISCORE_NAME_FIELD);
        std::memcpy(entry.hi_score_name, field, length);
        entry.hi_score_name[length] = '\0';
    }
    kq_io_fclose(file);
}

// The wheel's letter `step` places from c; a letter off the wheel counts as
// its first.
char wheel_step(char c, int step) {
    // strchr would find the string's own terminator when given 0, so that case is handled
    // separately.
    const char* at = c ? std::strchr(GAME_HISCORE_WHEEL, c) : nullptr;
    const int index = at ? static_cast<int>(at - GAME_HISCORE_WHEEL) : 0;
    // Adding the size first keeps the index from going negative: one step back from the first
    // letter gives the last.
    return GAME_HISCORE_WHEEL[(index + step + GAME_HISCORE_WHEEL_SIZE) % GAME_HISCORE_WHEEL_SIZE];
}

uint8_t key(uint8_t index) { return keys_enabled && mapa_teclado ? mapa_teclado[index] : 0; }

// The wait set here also fails the debounce tests further down in take_keys.
void act(int effect, float wait) {
    Play_Effect(effect);
    key_debounce = wait;
}

// Every item waits for the debounce on its own turn, so at most one acts.
// 1 when the name was confirmed.
int32_t take_keys() {
    char* letter = hi_scores[hi_score_entry_row].hi_score_name;
    // Letters can change only while the position is on one and the row has a name buffer.
    const bool on_letter = hi_score_position < GAME_HISCORE_CONFIRM_POSITION && letter;
    if (letter) letter += hi_score_position;
    if (key_debounce == 0.0f && key(GAME_KEY_UP) && on_letter) {
        act(GAME_EFFECT_LETTER, GAME_HISCORE_LETTER_WAIT);
        *letter = wheel_step(*letter, 1);
    }
    if (key_debounce == 0.0f && key(GAME_KEY_DOWN) && on_letter) {
        act(GAME_EFFECT_LETTER, GAME_HISCORE_LETTER_WAIT);
        *letter = wheel_step(*letter, -1);
    }
    // Only the value 1 counts for these two keys, while the arrows accept any nonzero value.
    if (key_debounce == 0.0f && (key(GAME_KEY_SPACE) == 1 || key(GAME_KEY_ENTER) == 1)) {
        act(GAME_EFFECT_POSITION, GAME_HISCORE_CONFIRM_WAIT);
        // On a letter this moves on to the next one. On the confirm position it goes past the end,
        // which saves the table and finishes the entry.
        if (++hi_score_position > GAME_HISCORE_CONFIRM_POSITION) {
            Save_Hi_Scores();
            return 1;
        }
    }
    if (key_debounce == 0.0f && key(GAME_KEY_LEFT) && hi_score_position > 0) {
        act(GAME_EFFECT_POSITION, GAME_HISCORE_MOVE_WAIT);
        --hi_score_position;
    }
    if (key_debounce == 0.0f && key(GAME_KEY_RIGHT) && hi_score_position < GAME_HISCORE_CONFIRM_POSITION) {
        act(GAME_EFFECT_POSITION, GAME_HISCORE_MOVE_WAIT);
        ++hi_score_position;
    }
    return 0;
}

void end_entry() {
    name_entry_on = 0;
    hi_score_entry_row = -1;
    hi_score_position = 0;
}

}  // namespace

// Returns letter width, advance and left edge. With base 14, limit 125 and centre 81, ten letters
// need 120, so the width stays 14 and x is 81 - 60 = 21. Twenty would need 240, so the advance
// becomes 125 / 20 = 6, the width 8 and x again 21.
GAME_TEXT_FIT Fit_Centred_Text(size_t length, int32_t base, int32_t limit, int32_t centre) {
    int32_t width = base;
    const int64_t span = static_cast<int64_t>(base - 2) * static_cast<int64_t>(length);
    // An empty text has a span of 0, which does not exceed a limit of zero or more, so the
    // division by the length is not reached.
    if (span > limit) width = static_cast<int32_t>(limit / static_cast<int64_t>(length)) + 2;
    const int32_t advance = width - 2;
    const int64_t product = static_cast<int64_t>(length) * advance;
    const int64_t half = product > 0 ? product / 2 : 0;
    return {width, advance, static_cast<int32_t>(centre - half)};
}

void Load_Hi_Scores() {
    // Set before the allocations, so Free_Hi_Score_Names also releases a set that was only partly
    // allocated.
    hi_score_names_allocated = 1;
    for (GAME_HISCORE_ENTRY& entry : hi_scores) {
        entry.score = GAME_HISCORE_DEFAULT_SCORE;
        // Buffers from an earlier load are reused, so loading repeatedly allocates nothing more.
        if (!entry.hi_score_name) {
            entry.hi_score_name = static_cast<char*>(engine_alloc(GAME_HISCORE_NAME_BUFFER, NAME_TAG));
            if (!entry.hi_score_name) {
                engine_error("%s", NO_NAME_MEMORY);
                continue;
            }
        }
        copy_name(entry.hi_score_name, GAME_HISCORE_DEFAULT_NAME);
    }
    read_file();
}

void Save_Hi_Scores() {
    KQ_FILE* file = kq_io_fopen(GAME_HISCORE_FILE, "wb");
    if (!file) {
        engine_error("%s", CANT_CREATE);
        return;
    }
    // Zero-filled, so the bytes after a short name are written as zeros.
    uint8_t bytes[GAME_HISCORE_ENTRIES * GAME_HISCORE_RECORD_BYTES] = {};
    uint8_t* record = bytes;
    for (const GAME_HISCORE_ENTRY& entry : hi_scores) {
        const uint32_t value = static_cast<uint32_t>(entry.score);
        // Low byte first, the order read_file expects, whatever the machine's own byte order.
        for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(value >> (8 * i));
        if (entry.hi_score_name)
            std::memcpy(record + 4, entry.hi_score_name, strnlen(entry.hi_score_name, GAME_HISCORE_NAME_FIELD));
        record += GAME_HISCORE_RECORD_BYTES;
    }
    // A full disk may only show when the buffered bytes reach it at close.
    const bool written = kq_io_fwrite(bytes, 1, sizeof bytes, file) == static_cast<long>(sizeof bytes);
    // The close comes first in the condition, so the file is closed even when the write fell
    // short.
    if (kq_io_fclose(file) != 0 || !written) engine_error("%s", CANT_WRITE);
}

void Free_Hi_Score_Names() {
    if (!hi_score_names_allocated) return;
    hi_score_names_allocated = 0;
    for (GAME_HISCORE_ENTRY& entry : hi_scores) {
        if (entry.hi_score_name) engine_free(entry.hi_score_name);
        entry.hi_score_name = nullptr;
    }
    // An open entry would be editing a name that no longer exists, so it ends too.
    end_entry();
}

void Draw_Hi_Scores() {
    const char* title = message(GAME_MESSAGE_HISCORE_TITLE);
    const GAME_TEXT_FIT fit = Fit_Centred_Text(std::strlen(title), TITLE_BASE, TITLE_LIMIT, TITLE_CENTRE);
    draw_text(title, fit.x, TITLE_Y, LIGHT_BRIGHT, TITLE_HEIGHT, fit.width, fit.advance);

    // During entry the player's row is bright; otherwise the top one is.
    const int32_t bright_row = name_entry_on ? hi_score_entry_row : 0;
    for (int rank = 0; rank < GAME_HISCORE_RANKED; ++rank) {
        const double y = ROW_FIRST_Y + ROW_STEP * rank;
        const int32_t light = rank == bright_row ? LIGHT_BRIGHT : LIGHT_DIM;
        char number[16];
        std::snprintf(number, sizeof number, "%d", rank + 1);
        draw_text(number, RANK_X, y, light, ROW_HEIGHT, ROW_WIDTH, ROW_ADVANCE);
        std::snprintf(number, sizeof number, "%d", static_cast<int>(hi_scores[rank].score));
        const int32_t digits = static_cast<int32_t>(std::strlen(number));
        // Aligns scores on the right: three digits start at 88 + 9 * 4 = 124, seven at 88.
        draw_text(number, SCORE_X + ROW_ADVANCE * (SCORE_DIGITS - digits), y, light, ROW_HEIGHT, ROW_WIDTH,
                  ROW_ADVANCE);
        if (hi_scores[rank].hi_score_name)
            draw_text(hi_scores[rank].hi_score_name, NAME_X, y, light, ROW_HEIGHT, ROW_WIDTH, ROW_ADVANCE);
    }

    if (!name_entry_on || hi_score_entry_row < 0) return;
    const double y = ROW_FIRST_Y + ROW_STEP * hi_score_entry_row;
    const char* confirm = message(GAME_MESSAGE_HISCORE_CONFIRM);
    // The confirm text is dim while a letter is edited and blinks once the position reaches it.
    if (hi_score_position < GAME_HISCORE_CONFIRM_POSITION)
        draw_text(confirm, CONFIRM_X, y, LIGHT_DIM, ROW_HEIGHT, CONFIRM_WIDTH, CONFIRM_ADVANCE);
    else if (hi_score_blink)
        draw_text(confirm, CONFIRM_X, y, LIGHT_BRIGHT, ROW_HEIGHT, CONFIRM_WIDTH, CONFIRM_ADVANCE);
}

// Returns 1 when name entry was opened. The table is loaded even for a demo, which never enters a
// score.
int32_t Check_Hi_Score() {
    Load_Hi_Scores();
    if (demo_playback) return 0;
    int32_t row = -1;
    for (int rank = 0; rank < GAME_HISCORE_RANKED && row < 0; ++rank)
        if (hi_scores[rank].score < score) row = rank;
    if (row < 0) return 0;
    // Runs from the bottom up so that each entry is copied before it is overwritten; the last one
    // drops out. Names are copied as text, so every entry keeps its own buffer.
    for (int i = GAME_HISCORE_ENTRIES - 1; i > row; --i) {
        hi_scores[i].score = hi_scores[i - 1].score;
        copy_name(hi_scores[i].hi_score_name, hi_scores[i - 1].hi_score_name);
    }
    hi_scores[row].score = score;
    copy_name(hi_scores[row].hi_score_name, GAME_HISCORE_DEFAULT_NAME);

    hi_score_entry_row = row;
    name_entry_on = 1;
    Play_Music(GAME_HISCORE_MUSIC);
    hi_score_position = 0;
    hi_score_blink = 1;
    hi_score_blink_timer = GAME_HISCORE_BLINK_TICKS;
    game_over_delay = 1.0f;
    return 1;
}

// Returns 1 only on the call that confirms the name, and 0 both while entry goes on and when none
// is open.
int32_t Run_Name_Entry(float elapsed) {
    if (!name_entry_on || hi_score_entry_row < 0) return 0;
    // Set again on every call, so the delay starts over for as long as the entry is open.
    game_over_delay = 1.0f;
    if (take_keys()) {
        end_entry();
        return 1;
    }
    Draw_Hi_Scores();
    if (hi_score_blink) {
        // Uses the same start and advance as the name, so the marks line up with the letter:
        // position 2 gives 38 + 18 = 56.
        const double x = ROW_ADVANCE * hi_score_position + NAME_X;
        // Leaves out the first row's offset of 23, so the marks at 13 and 33 fall 10 above and 10
        // below the name.
        const double row_top = ROW_STEP * hi_score_entry_row;
        draw_text("-", x, row_top + MARK_ABOVE, LIGHT_BRIGHT, ROW_HEIGHT, ROW_WIDTH, ROW_ADVANCE);
        draw_text("-", x, row_top + MARK_BELOW, LIGHT_BRIGHT, ROW_HEIGHT, ROW_WIDTH, ROW_ADVANCE);
    }
    hi_score_blink_timer -= elapsed;
    // A timer above its full period is out of range as well, and restarts like an expired one.
    if (hi_score_blink_timer <= 0.0f || hi_score_blink_timer > GAME_HISCORE_BLINK_TICKS) {
        hi_score_blink ^= 1;
        hi_score_blink_timer = GAME_HISCORE_BLINK_TICKS;
    }
    return 0;
}
