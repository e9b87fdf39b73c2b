// The game's world and its levels: the one engine level every game level is
// played in, the start of a level and the play field laid into the world.
#pragma once

#include <cstdint>

constexpr int GAME_LEVEL_NAME_SIZE = 30;
constexpr const char* GAME_BASE_LEVEL_DEFINITION = "level\\breakout.def";
constexpr const char* GAME_BASE_LEVEL_MAP = "level\\breakout.map";

extern char level_def_name[GAME_LEVEL_NAME_SIZE];
extern char level_map_name[GAME_LEVEL_NAME_SIZE];
extern uint8_t level_loaded;
extern uint8_t rebuild_requested;
extern uint8_t rebuild_full;

void Game_Init(int32_t view_max_x, int32_t view_max_y);
void Load_Level_Files(const char* definition, const char* map);
void Unload_Level();
void Free_Game_Resources();
void Start_Level();
void Load_Level_Background(int n);
void Play_World_Music(int n);
// Lays the field when a rebuild was requested (a full one also lays the
// bricks).
void Build_Play_Field();

// The game's part of shut-down: preferences saved, its data freed.
void Game_Shutdown();
