// The game's words: the per-language message and credits tables, the two
// preferences kept in the user's INI file, and the game's part of shut-down.
#pragma once

#include <cstdint>

constexpr int GAME_MESSAGE_CAPACITY = 70;
constexpr int GAME_CREDIT_CAPACITY = 150;
// Lines of the message, credits and levels files are read into this much.
constexpr int GAME_LINE_BUFFER_SIZE = 1000;
// The loading notice.
constexpr int GAME_MESSAGE_LOADING = 40;

struct GAME_TEXT_TABLE {
    char* texts[GAME_CREDIT_CAPACITY];  // entries past a table's capacity are never used
    int32_t count;
};

// Every entry that holds no stored text points here.
extern char game_empty_text[1];
extern GAME_TEXT_TABLE game_messages;
extern GAME_TEXT_TABLE game_credits;

// Preferences: 1 lays floor tiles on the field, 1 draws the level's
// background behind the world.
extern int32_t Floor;
extern int32_t Background;

void Load_Game_Messages(const char* name);
void Load_Credits(const char* name);
void Free_Game_Messages();
void Free_Credits();

void Load_Preferences();
void Save_Preferences();


// The language callback: the current language's message and credits files,
// named in [Messages] of the start-up texts, replace the loaded ones; a
// language without a key keeps what is loaded.
void Load_Language_Texts();
