// The game's engine level, the start of a level and the play field.
#include "game/level.h"

#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/font.h"
#include "engine/picture.h"
#include "engine/render.h"
#include "engine/services.h"
#include "game/levels_file.h"
#include "game/loop.h"
#include "game/play.h"
#include "game/rand.h"
#include "game/scene.h"
#include "game/startup.h"
#include "game/texts.h"

// Both names are kept here because Load_Level is handed these buffers, not the caller's strings.
char level_def_name[GAME_LEVEL_NAME_SIZE];
char level_map_name[GAME_LEVEL_NAME_SIZE];
// Set as the last step of Load_Level_Files and cleared by Unload_Level, so a failed load leaves it
// 0 and Start_Level tries again.
uint8_t level_loaded = 0;
// A request waits here until Build_Play_Field runs. rebuild_full alone triggers nothing; it widens
// the next requested pass to raised cells and bricks.
uint8_t rebuild_requested = 0;
uint8_t rebuild_full = 0;

namespace {

constexpr const char* FONT_FILE = "data\\font.dat";
constexpr const char* TRANSPARENCY_FILE = "data\\transp.tab";
constexpr int MUSIC_PIECES = 7;

// Cuts the name to 29 characters plus the NUL.
void copy_name(char* target, const char* name) { std::snprintf(target, GAME_LEVEL_NAME_SIZE, "%s", name); }

// Lays one cell in layers, later ones overwriting earlier: blank, floor, brick, then border. A
// partial rebuild refreshes cells whose first upper corner is at floor height; raised cells inside
// the border keep their tile, so standing bricks survive it.
void lay_cell(int row, int column) {
    ENG_CELL& cell = world[row * world_width + column];
    if (rebuild_full || cell.up[0] == GAME_FLOOR_HEIGHT) {
        cell.tile = 0;
        cell.up[0] = GAME_FLOOR_HEIGHT;
    }
    const bool in_field = column >= GAME_FIELD_FIRST_COLUMN && column <= GAME_FIELD_LAST_COLUMN &&
                          row >= GAME_FIELD_FIRST_ROW && row <= GAME_FIELD_LAST_ROW;
    if (in_field) {
        const int16_t floor = game_levels.floor[current_level], border = game_levels.border[current_level];
        if (Floor && (rebuild_full || cell.up[0] == GAME_FLOOR_HEIGHT)) {
            // Each floor kind has ten variants, picked at random: kind 2 gives tiles 110 to 119.
            // With Floor off the cell keeps tile 0.
            cell.tile = static_cast<int16_t>(10 * floor + 90 + Std_Rand() % 10);
            cell.up[0] = GAME_FLOOR_HEIGHT;
        }
        const int k = row - GAME_BRICK_FIRST_ROW, j = column - GAME_BRICK_FIRST_COLUMN;
        // The ranges are checked first because a level's text has just 8 rows of 14 letters.
        // Bricks are read from it on a full rebuild alone; a partial one would otherwise bring
        // back bricks already gone.
        if (rebuild_full && k >= 0 && k < GAME_LEVEL_ROWS && j >= 0 && j < GAME_ROW_LETTERS) {
            const char letter = game_levels.rows[current_level][k][j];
            const int16_t tile = Brick_Tile(letter);
            // An unknown letter leaves the floor in its cell.
            if (tile > 0) {
                cell.up[0] = GAME_BRICK_HEIGHT;
                cell.tile = tile;
            }
        }
        if (column == GAME_FIELD_FIRST_COLUMN) {
            cell.tile = static_cast<int16_t>(10 * border + 130);
            cell.up[0] = GAME_BRICK_HEIGHT;
        }
        if (column == GAME_FIELD_LAST_COLUMN) {
            cell.tile = static_cast<int16_t>(10 * border + 131);
            cell.up[0] = GAME_BRICK_HEIGHT;
        }
        // Tested after both side columns, so this tile wins in the two corners. Border 1 gives 140
        // on the left, 141 on the right and 142 along this row.
        if (row == GAME_FIELD_FIRST_ROW) {
            cell.tile = static_cast<int16_t>(10 * border + 132);
            cell.up[0] = GAME_BRICK_HEIGHT;
        }
        if (cell.tile != 0 && (cell.tile < 0 || cell.tile >= ENG_TILE_CAPACITY || !tiles[cell.tile].defined)) {
            engine_error("Tile %i is not defined", cell.tile);
            // Nothing later may look an undefined tile up.
            cell.tile = 0;
        }
    }
    // The other upper corners copy the first, giving a flat top, and the lower corners lie 6 below
    // it.
    for (int i = 1; i < 4; ++i) cell.up[i] = cell.up[0];
    for (int16_t& corner : cell.down) corner = static_cast<int16_t>(cell.up[0] - 6);
    cell.light = 0;
    cell.brightness = static_cast<uint8_t>(row + 5);
}

}  // namespace

// A failed allocation is reported but does not stop the start-up. Levels_Init must have run before
// Start_Level, which reads the level table.
void Game_Init(int32_t view_max_x, int32_t view_max_y) {
    static const int32_t thresholds[GAME_EXTRA_LIFE_THRESHOLDS] = {10000,  30000,  50000,  75000,  100000,
                                                                   200000, 300000, 400000, 500000, 1000000};
    std::memcpy(extra_life_table, thresholds, sizeof thresholds);
    load_editor_font(FONT_FILE);
    mapa_teclado = static_cast<uint8_t*>(engine_alloc(GAME_KEYS_SIZE, "mapa_teclado"));
    if (!mapa_teclado) {
        engine_error("%s", "Not enough memory for 'MAPA_TECLADO'");
    } else {
        std::memset(mapa_teclado, 0, GAME_KEYS_SIZE);
        // Set only once the key map exists: the key routines test this flag, not the pointer,
        // before they write.
        keys_enabled = 1;
    }
    Load_Preferences();
    own_buffer = 0;
    rand_table = static_cast<int32_t*>(engine_alloc(GAME_RAND_TABLE_SIZE * sizeof(int32_t), "rand table"));
    if (!rand_table) engine_error("%s", "Not enough memory for Rand Table");
    Player_Movement_Table = static_cast<uint8_t*>(engine_alloc(GAME_MOVEMENT_TABLE_SIZE, "player movement table"));
    if (!Player_Movement_Table) engine_error("%s", "Not enough memory for Player_Movement_Table");
    Load_Level_Files(GAME_BASE_LEVEL_DEFINITION, GAME_BASE_LEVEL_MAP);
    still_time = 0;
    // The vertical limit goes first here, the reverse of this function's own parameters.
    set_view_size(view_max_y, view_max_x);
    Levels_Init();
}

// Nothing here frees an earlier level, so call it with none loaded, as Start_Level does.
void Load_Level_Files(const char* definition, const char* map) {
    copy_name(level_def_name, definition);
    copy_name(level_map_name, map);
    if (Load_Level(level_def_name, level_map_name, 1) == 1) {
        engine_error("Error opening the level file : %s", level_def_name);
        return;
    }
    load_transparency_tables(TRANSPARENCY_FILE);
    init_3d_engine();
    fog_distance = 50;
    fog_rate = 1.0;
    shade_cells = 1;
    shade_objects = 1;
    Create_Game_Objects();
    set_view_size(max_y, max_x);
    view_depth = 17;
    level_loaded = 1;
}

void Unload_Level() {
    if (!level_loaded) return;
    Show_Loading_Text();
    // Released in the reverse of the order Load_Level_Files set them up.
    free_3d_engine();
    free_transparency_tables();
    free_level();
    level_loaded = 0;
}

void Free_Game_Resources() {
    Free_Level_Rows();
    Unload_Level();
    Free_Game_Messages();
    // Cleared before the key map goes, so the key routines stop writing through the pointer.
    keys_enabled = 0;
    if (mapa_teclado) engine_free(mapa_teclado);
    mapa_teclado = nullptr;
    if (rand_table) engine_free(rand_table);
    rand_table = nullptr;
    if (Player_Movement_Table) engine_free(Player_Movement_Table);
    Player_Movement_Table = nullptr;
    free_editor_font();
}

void Game_Shutdown() {
    Save_Preferences();
    Free_Game_Resources();
    // The hi-score names are freed here once the hi-score table exists.
    Free_Credits();
    Free_Game_Messages();
}

void Start_Level() {
    if (!level_loaded) Load_Level_Files(GAME_BASE_LEVEL_DEFINITION, GAME_BASE_LEVEL_MAP);
    // Without its level there is no field to play on.
    if (!level_loaded) return;
    Load_Level_Background(game_levels.background[current_level]);
    const int w = sprites[GAME_SPRITE_PADDLE].width / 2;
    // The limits apply to the paddle's centre, hence the half width. With cells of 64 and a paddle
    // 40 wide they are 212 and 1068.
    paddle_min_x = static_cast<float>(3 * cell_size + w);
    paddle_max_x = static_cast<float>(17 * cell_size - w);
    Park_Enemies();
    // Only requests the field; the cells are laid when Build_Play_Field next runs.
    rebuild_requested = 1;
    rebuild_full = 1;
    paddle_speed = 0;
    level_cleared = 0;
    // Cycles through pieces 1 to 7, shifted by one each lap: level 7 on lap 1 plays piece 1, on
    // lap 2 piece 2.
    Play_World_Music((current_level + lap_count - 1) % MUSIC_PIECES + 1);
    // Drops the ticks counted during loading, so they are not played as logic steps.
    game_ticks = 0;
    Reset_Player_And_Ball();
}

void Load_Level_Background(int n) {
    if (!keep_background) {
        char name[40];
        std::snprintf(name, sizeof name, "GFX\\BACKGROU\\%d.PCX", n);
        free_background();
        load_background(name);
    }
    set_view_size(max_y, max_x);
}

void Play_World_Music(int n) {
    // Returns before Play_Music, which would stop the current piece even if no new one started.
    if (demo_playback) return;
    char name[24];
    std::snprintf(name, sizeof name, "SND\\%d.s3m", n);
    Play_Music(name);
}

void Build_Play_Field() {
    if (!rebuild_requested) return;
    rebuild_requested = 0;
    for (int row = 0; row < world_height; ++row)
        for (int column = 0; column < world_width; ++column) lay_cell(row, column);
    // Cleared after the loop, since lay_cell reads it for each cell.
    rebuild_full = 0;
}
