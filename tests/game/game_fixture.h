// The game on the headless backend: a scratch start directory holding the
// generated data set, the game's own resources, the manual clock, and helpers
// that start the game as its entry does and drive its main loop pass by pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "game/handler.h"
#include "game/loop.h"
#include "game/startup.h"
#include "platform/backend/headless/headless.h"
#include "platform/os/identity.h"
#include "platform/time/time.h"
#include "platform/win/resources.h"
#include "platform/win/window.h"
#include "resources/resources.h"
#include "support/scratch.h"

class GameTest : public ::testing::Test {
protected:
    GameTest() {
        // The single-instance lock lives in the runtime directory.
        setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
        plat_headless_reset();
        plat_resources_install(&zorblin_resources);
        plat_time_use_manual_clock(0);
        const std::filesystem::path data = std::filesystem::path(ZORBLIN_BINARY_DIR) / "data";
        write_file("RESOURCE.DAT", read_file((data / "RESOURCE.DAT").string()));
        write_file("HELP/ZORBLIN.HTM", read_file((data / "HELP/ZORBLIN.HTM").string()));
    }

    ~GameTest() override {
        plat_headless_reset();
        plat_heap_check_fake(nullptr, nullptr);
        plat_resources_install(nullptr);
        plat_time_use_system_clock();
    }

    static PLAT_HINSTANCE instance() { return reinterpret_cast<PLAT_HINSTANCE>(&instance_token); }

    int run_win_main() { return WinMain(instance(), nullptr, command_line, SW_SHOWNORMAL); }

    // Start-up as the entry runs it, up to its main loop.
    void start() { ASSERT_EQ(App_Startup(instance(), command_line, SW_SHOWNORMAL), 1); }

    // What a mode set does to the game's flag, and what the game's tables do
    // to its keys.
    static void make_display_ready() { app_setup.display_ready->store(1); }
    // After start-up the game's own array; before it, the fixture's.
    void enable_keys() {
        if (!mapa_teclado) mapa_teclado = own_keys;
        keys_enabled = 1;
        keys = std::span<uint8_t, GAME_KEYS_SIZE>(mapa_teclado, GAME_KEYS_SIZE);
    }

    // Closes the window and runs the main loop until it returns.
    static int finish() {
        plat_post_message(app_setup.window, WM_CLOSE, 0, 0);
        return Main_Loop();
    }

    // Runs the main loop with `pass` called at every pump pass before the
    // queue is read; once it returns false the window is closed. Returns the
    // loop's exit code, or -1 when the loop would not end.
    static int run_passes(std::function<bool(int pass)> pass) {
        constexpr int kMostPasses = 100000;
        bool closing = false;
        plat_headless_set_pump_hook([&](int number) {
            if (number > kMostPasses) {
                ADD_FAILURE() << "the main loop did not end";
                plat_post_quit_message(-1);
            }
            if (closing) return;
            if (!pass(number)) {
                closing = true;
                plat_post_message(app_setup.window, WM_CLOSE, 0, 0);
            }
        });
        const int code = Main_Loop();
        plat_headless_set_pump_hook(nullptr);
        return code;
    }

    // Takes and dispatches every queued message; returns what was taken,
    // paint aside.
    static std::vector<PLAT_MSG> drain() {
        std::vector<PLAT_MSG> taken;
        PLAT_MSG msg;
        while (plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            if (msg.message != WM_PAINT) taken.push_back(msg);
            if (msg.message == WM_QUIT) break;
            plat_translate_message(&msg);
            plat_dispatch_message(&msg);
        }
        return taken;
    }

    static int count(const std::vector<PLAT_MSG>& messages, uint32_t message) {
        int n = 0;
        for (const PLAT_MSG& m : messages) n += m.message == message;
        return n;
    }

    static LRESULT handle(uint32_t message, WPARAM wparam, LPARAM lparam = 0) {
        return Main_Window_Handler(app_setup.window, message, wparam, lparam);
    }

    ScratchDir scratch;
    uint8_t own_keys[GAME_KEYS_SIZE] = {};
    std::span<uint8_t, GAME_KEYS_SIZE> keys{own_keys};
    char command_line[8] = "";
    static inline char instance_token;
};
