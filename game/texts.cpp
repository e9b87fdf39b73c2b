/*
 * Fills the message and credit tables from text files, one entry for each line that starts with
 * '#', and keeps two display switches in the ini file. Load_Language_Texts drives a load: it looks
 * up the file name for the current language, frees the old table and then reads the new one. The
 * free has to come first, because the loader overwrites entries without releasing them.
 */
#include "game/texts.h"

#include <cstdio>
#include <cstring>

#include "engine/services.h"
#include "foundation/ini.h"
#include "foundation/io.h"
#include "foundation/mem.h"
#include "game/handler.h"
#include "game/startup.h"

// Marks an entry that owns no memory; it is recognised by its address, not by being empty.
char game_empty_text[1] = "";

namespace {

constexpr const char* PREFERENCES_SECTION = "Preferences";
constexpr const char* MESSAGES_SECTION = "Messages";
constexpr int TEXT_FILE_NAME_SIZE = 260;

// With no null entries, a text drawn before any file is loaded is still a valid string for strlen.
GAME_TEXT_TABLE empty_table(int) {
    GAME_TEXT_TABLE table{};
    for (char*& text : table.texts) text = game_empty_text;
    return table;
}

// What differs between the two tables, so that one loader serves both.
struct TextFile {
    GAME_TEXT_TABLE* table;
    int capacity;
    const char* buffer_tag;
    const char* no_buffer;
    const char* no_file;
    const char* no_text;
    const char* full;
};

const TextFile message_file = {&game_messages,
                               GAME_MESSAGE_CAPACITY,
                               "aux buffer for load_game_messages",
                               "Not enough memory for buffer in Load_Game_Messages()",
                               "Cant open messages.txt file",
                               "Cant allocate memory for game_messages",
                               "Too many game messages !!"};
const TextFile credits_file = {&game_credits,
                               GAME_CREDIT_CAPACITY,
                               "aux buffer for credits",
                               "Not enough memory for buffer in Load_Credits()",
                               "Cant open credits.txt file",
                               "Cant allocate memory for game_credits",
                               "Too many credits messages !!"};

void load_text_file(const TextFile& kind, const char* name, bool reset_entries) {
    char* line = static_cast<char*>(engine_alloc(GAME_LINE_BUFFER_SIZE, kind.buffer_tag));
    if (!line) {
        engine_error("%s", kind.no_buffer);
        return;
    }
    GAME_TEXT_TABLE& table = *kind.table;
    // Done before the open, so credits whose file cannot be opened end up blank, while messages
    // keep their entries.
    if (reset_entries)
        for (int i = 0; i < kind.capacity; ++i) table.texts[i] = game_empty_text;
    KQ_FILE* file = kq_io_fopen(name, "rb");
    if (!file) {
        engine_error("%s", kind.no_file);
        engine_free(line);
        return;
    }
    table.count = 0;
    bool at_end = false;
    while (!at_end) {
        // The end flag is tested only after the line is handled, so a text that arrives together
        // with the end is kept.
        at_end = read_text_line(file, line, GAME_LINE_BUFFER_SIZE) != 0;
        if (line[0] != '#') continue;
        // strlen(line) bytes: the text after the '#' and its NUL.
        char* text = static_cast<char*>(kq_mem_malloc(std::strlen(line)));
        if (text) {
            kq_mem_name(text, line);
            // For "#PAUSE" the block is 6 bytes: five letters and the NUL.
            std::strcpy(text, line + 1);
            table.texts[table.count] = text;
        } else {
            engine_error("%s", kind.no_text);
            // A failed text still takes its place, since texts are fetched by number and later
            // ones must not shift.
            table.texts[table.count] = game_empty_text;
        }
        // Stopping as the count reaches the capacity keeps the next write inside the table.
        if (++table.count >= kind.capacity) {
            engine_error("%s", kind.full);
            break;
        }
    }
    kq_io_fclose(file);
    engine_free(line);
}

void free_text_table(GAME_TEXT_TABLE& table) {
    for (int i = table.count - 1; i >= 0; --i) {
        // The shared empty string is static and must not reach the heap's free.
        if (table.texts[i] != game_empty_text) kq_mem_free(table.texts[i]);
        table.texts[i] = game_empty_text;
    }
    table.count = 0;
}

int32_t read_preference(const char* key) {
    int value = 0;
    // A key the file does not hold reads as 0 and leaves the default on.
    if (!kq_io_ini_get_int(PREFERENCES_SECTION, key, &value, kq_io_ini_get_path())) return 1;
    return value;
}

}  // namespace

GAME_TEXT_TABLE game_messages = empty_table(GAME_MESSAGE_CAPACITY);
GAME_TEXT_TABLE game_credits = empty_table(GAME_CREDIT_CAPACITY);

// With Background 0, Draw_Scene fills the frame with one colour unless a still view is showing.
int32_t Floor = 1;
int32_t Background = 1;

void Load_Game_Messages(const char* name) { load_text_file(message_file, name, false); }
void Load_Credits(const char* name) { load_text_file(credits_file, name, true); }
void Free_Game_Messages() { free_text_table(game_messages); }
void Free_Credits() { free_text_table(game_credits); }

void Load_Preferences() {
    Floor = read_preference("Floor");
    Background = read_preference("Background");
}

void Save_Preferences() {
    kq_io_ini_set_int(PREFERENCES_SECTION, "Floor", Floor, kq_io_ini_get_path());
    kq_io_ini_set_int(PREFERENCES_SECTION, "Background", Background, kq_io_ini_get_path());
}

void Load_Language_Texts() {
    // Room for 302 bytes; "Messages_" with a 255-character abbreviation and the NUL needs 265.
    char key[GAME_SPLASH_SECTION_SIZE + 16];
    char name[TEXT_FILE_NAME_SIZE];
    std::snprintf(key, sizeof key, "Messages_%s", Current_Language_Abbreviation());
    // Without a file name for this language, the texts already loaded stay.
    if (kq_io_ini_get_string(MESSAGES_SECTION, key, name, sizeof name, GAME_TEXTS_FILE) > 0) {
        Free_Game_Messages();
        Load_Game_Messages(name);
    }
    std::snprintf(key, sizeof key, "Credits_%s", Current_Language_Abbreviation());
    if (kq_io_ini_get_string(MESSAGES_SECTION, key, name, sizeof name, GAME_TEXTS_FILE) > 0) {
        Free_Credits();
        Load_Credits(name);
    }
}
