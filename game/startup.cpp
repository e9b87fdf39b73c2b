// Start-up and shut-down. The order matters in both directions: nothing
// starts before what it reports through, the timer starts only once every
// table it paces exists, and it stops before any of them is freed.
#include "game/startup.h"

#include "display/bitmap.h"
#include "display/palette.h"
#include "engine/engine.h"
#include "foundation/ini.h"
#include "foundation/timer.h"
#include "game/handler.h"
#include "game/loop.h"
#include "game/level.h"
#include "game/play.h"
#include "game/rand.h"
#include "game/texts.h"
#include "platform/os/identity.h"
#include "platform/time/time.h"

char archive_name[GAME_FILE_NAME_SIZE];
char ini_file_name[GAME_FILE_NAME_SIZE];
char language_file_name[GAME_FILE_NAME_SIZE];
char window_title[GAME_SHORT_NAME_SIZE];
char window_class[GAME_SHORT_NAME_SIZE];
char help_file_name[GAME_FILE_NAME_SIZE];
char splash_section[GAME_SPLASH_SECTION_SIZE];

std::atomic<int32_t> window_active{0};
std::atomic<int32_t> display_ready{0};
int32_t full_screen = 0;
int32_t lowres_fullscreen = 0;
int32_t highres_fullscreen = 0;

std::atomic<int32_t> audio_active{0};
std::atomic<int32_t> music_switch{1};
int32_t effects_switch = 1;
int32_t music_volume = 75;
int32_t effects_volume = 75;
int32_t music_interpolation = 4;

std::atomic<uint32_t> game_ticks{0};
int32_t game_ready = 0;
int32_t game_running = 1;
uint32_t timer_id = 0;
std::atomic<int32_t> current_music{0};

KQ_DSP_MODE game_video_mode;
KQ_BITMAP frame_bitmap;
KQ_PALETTE* game_palette = nullptr;

namespace {

// The name of the menu, the icon and the second resource.
char resource_name[] = "ZORBLIN";

// The window and full-screen sizes the Change Resolution menu offers.
KQ_DSP_SIZE window_sizes[] = {
    {320, 200, KQ_DSP_SIZE_LOWRES},
    {640, 480, KQ_DSP_SIZE_HIGHRES},
    {800, 600, 0},
    {1024, 768, 0},
    {0, 0, 0},
};

}  // namespace

KQ_DX_SETUP dx_setup = {0, 0, 0};
KQ_ERROR_SETUP error_setup = {0};
KQ_LIST_SETUP list_setup = {0};
KQ_MEM_SETUP mem_setup = {0, 0};
KQ_STR_SETUP str_setup = {0};
KQ_IO_SETUP io_setup = {0, archive_name, ini_file_name};
KQ_INPUT_SETUP input_setup = {0, 0};
KQ_PLAY_SETUP play_setup = {0};

KQ_APP_SETUP app_setup = {
    .debug = 0,
    .class_name = window_class,
    .title = window_title,
    .menu_name = resource_name,
    .second_resource_name = resource_name,
    .icon_name = resource_name,
    .cursor_name = nullptr,
    .sizes = window_sizes,
    .x = -1,
    .y = -1,
    .width = 320,
    .height = 200,
    .min_width = 320,
    .margin_x = 0,
    .min_height = 200,
    .margin_y = 0,
    .game_menu_position = 0,
    .language_menu_position = 0,
    .languages = nullptr,
    .language_callback = nullptr,
    .display_menu_position = 1,
    .resolution_menu_position = 7,
    .all_modes_menu_position = 0,
    .all_modes_first_item = 2,
    .fullscreen_default = 0,
    .window_active = &window_active,
    .display_ready = &display_ready,
    .fullscreen = &full_screen,
    .lowres = &lowres_fullscreen,
    .highres = &highres_fullscreen,
    .instance = nullptr,
    .command_line = nullptr,
    .show_state = 0,
    .window_proc = nullptr,
    .window = nullptr,
};

KQ_DSP_SETUP display_setup = {
    .debug = 0,
    .mode = &game_video_mode,
    .bitmap = &frame_bitmap,
    .after_resize = Repaint_Now,
    .keep_aspect = 0,
    .use_opengl = 0,
    .virtual_depth = 8,
};

namespace {

void read_application_value(const char* key, char* buffer, int size) {
    kq_io_ini_get_string(GAME_APPLICATION_SECTION, key, buffer, size, GAME_TEXTS_FILE);
}

// glibc cannot walk its heap, so the platform's check stands in for the C
// library's; damage is only reported, never acted on.
void report_heap_damage() {
    if (!plat_heap_check()) kq_dsp_message_box(GAME_BAD_HEAP, nullptr, 0);
}

}  // namespace

int WinMain(PLAT_HINSTANCE instance, PLAT_HINSTANCE, char* command_line, int show) {
    if (!App_Startup(instance, command_line, show)) return 0;
    return Main_Loop();
}

int App_Startup(PLAT_HINSTANCE instance, char* command_line, int show) {
    app_setup.instance = instance;
    app_setup.command_line = command_line;
    app_setup.show_state = show;
    app_setup.window_proc = Main_Window_Handler;

    if (!kq_dx_check(&dx_setup)) return 0;

    kq_error_init(&error_setup);
    kq_list_init(&list_setup);
    kq_mem_init(&mem_setup);
    kq_str_init(&str_setup);

    if (!plat_load_string(instance, ZORBLIN_STRING_RESOURCE_FILE, archive_name, sizeof archive_name)) {
        kq_dsp_message_box(GAME_NO_RESOURCE_STRINGS, nullptr, 0);
        return 0;
    }
    kq_io_init(&io_setup);

    // The title buffer holds the splash's name until the splash has opened.
    read_application_value("StartSplash", window_title, sizeof window_title);
    read_application_value("INIFile", ini_file_name, sizeof ini_file_name);
    read_application_value("LNGFile", language_file_name, sizeof language_file_name);

    // Loading the language table and opening the splash window from
    // splash_section join here, with the language module and the splash.

    read_application_value("Title", window_title, sizeof window_title);
    read_application_value("Class", window_class, sizeof window_class);
    read_application_value("HLPFile", help_file_name, sizeof help_file_name);

    // Also how a second copy ends: the display has brought the first forward.
    if (!kq_dsp_init(&app_setup)) return 0;

    // Input and players report their own failures; the game goes on without
    // what they could not make. Sound and its effects join them here.
    kq_input_init(&input_setup);
    kq_play_init(&play_setup);
    kq_play_add(&player1);
    kq_play_setup(&player1, 1, GAME_PLAYER1_UP, GAME_PLAYER1_DOWN, GAME_PLAYER1_LEFT, GAME_PLAYER1_RIGHT,
                  GAME_PLAYER1_ACTION1, GAME_PLAYER1_ACTION2, GAME_PLAYER1_FIRE, GAME_PLAYER1_CONFIRM);
    kq_input_joystick_check();
    // The first video mode (which takes the input devices) and the game
    // palette follow.

    if (!kq_dsp_start(&display_setup)) return 0;
    // Until the language menus are built, which reload them, the texts of
    // the current language are loaded once here.
    Load_Language_Texts();
    char palette_name[GAME_FILE_NAME_SIZE];
    read_application_value("PALFile", palette_name, sizeof palette_name);
    game_palette = kq_pal_load(palette_name);
    if (!game_palette) return 0;

    timer_id = kq_timer_start(Timer_Callback, GAME_TICK_PERIOD_MS);
    if (!timer_id) return 0;

    if (repaint_pending) Repaint_Now();

    Point_Engine_View();
    if (frame_bitmap.pixels) {
        max_x = frame_bitmap.buffer_w - 1;
        max_y = frame_bitmap.buffer_h - 1;
    }
    // The clock fixes every draw of a game that is not a replay.
    Std_Srand(plat_get_tick_count() & 0xFFFF);
    Game_Init(max_x, max_y);
    // Until the attract sequence exists, the program starts a game.
    New_Game();

    game_ready = 1;

    // The game's screens start here once they exist.

    kq_dsp_splashoff();
    kq_pal_set(game_palette);
    return 1;
}

void App_Shutdown() {
    game_running = 0;
    report_heap_damage();
    kq_timer_stop(&timer_id);
    game_ticks = 0;

    // The music stops here once music exists.
    Game_Shutdown();
    // Then the music, the effects and sound are released and the attract
    // animation closes: each joins here with its module.
    kq_pal_free(game_palette);
    game_palette = nullptr;
    kq_dsp_deinit();
    // The language table closes here, before players and input, once it
    // exists.

    kq_play_deinit();
    kq_input_deinit();
    kq_io_deinit();
    kq_str_deinit();
    kq_mem_deinit();
    kq_list_deinit();
    kq_error_deinit();
    kq_dx_deinit();

    report_heap_damage();
    report_heap_damage();
}

void Timer_Callback(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    // A tick while the game is paused or has no picture would only run the
    // logic ahead of what the player sees.
    if (window_active.load(std::memory_order_relaxed) && display_ready.load(std::memory_order_relaxed))
        game_ticks.fetch_add(1, std::memory_order_relaxed);
    // Feeding the music stream joins here with music.
}
