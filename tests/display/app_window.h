// A display with the game's app setup, its own small resource set (a class
// menu and an icon), and a window handler that records every message before
// handing it to the framework, as the game's handler does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "platform/backend/headless/headless.h"
#include "platform/win/menu.h"
#include "platform/win/resources.h"
#include "platform/win/window.h"
#include "support/display_app.h"
#include "support/scratch.h"

// A message as the queue handed it out: what was posted, in order.
using Posted = std::pair<uint32_t, WPARAM>;

class AppWindow : public ::testing::Test {
protected:
    static constexpr uint32_t kBackToGame = 40004;

    AppWindow() {
        // The single-instance lock lives in the runtime directory.
        setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
        plat_headless_reset();
        plat_resources_install(&resources);
        handled.clear();
        setup.debug = 0;
        setup.class_name = class_name;
        setup.title = title;
        setup.menu_name = menu_name;
        setup.second_resource_name = menu_name;
        setup.icon_name = menu_name;
        setup.cursor_name = nullptr;
        setup.sizes = sizes;
        display_app_layout(&setup, &active, &ready, &fullscreen, &lowres, &highres);
        setup.window_proc = &AppWindow::handler;
    }

    ~AppWindow() override {
        if (setup.window && plat_is_window(setup.window)) plat_destroy_window(setup.window);
        plat_unregister_class(class_name, nullptr);
        plat_resources_install(nullptr);
        plat_headless_reset();
    }

    // kq_dsp_init and the first show, as start-up runs them.
    void open_shown() {
        ASSERT_EQ(kq_dsp_init(&setup), 1);
        kq_dsp_splashoff();
        take_queue(true);
        ASSERT_EQ(active.load(), 1);
    }

    // Takes every message the queue holds, dispatching each when asked, and
    // returns what it held besides paint (WM_QUIT ends it).
    static std::vector<Posted> take_queue(bool dispatch) {
        std::vector<Posted> taken;
        PLAT_MSG msg;
        while (plat_peek_message(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            if (msg.message != WM_PAINT) taken.emplace_back(msg.message, msg.wparam);
            if (msg.message == WM_QUIT) break;
            if (dispatch) {
                plat_translate_message(&msg);
                plat_dispatch_message(&msg);
            }
        }
        return taken;
    }

    static LRESULT handler(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
        handled.emplace_back(message, wparam);
        return kq_dsp_window_proc(window, message, wparam, lparam);
    }

    static int count_handled(uint32_t message) {
        int n = 0;
        for (const Posted& m : handled) n += m.first == message;
        return n;
    }

    static inline std::vector<Posted> handled;

    ScratchDir scratch;
    std::atomic<int32_t> active{0};
    std::atomic<int32_t> ready{0};
    int32_t fullscreen = 0, lowres = 0, highres = 0;
    char class_name[30] = "ZorblinWnd";
    char title[30] = "Zorblin";
    char menu_name[8] = "ZORBLIN";
    KQ_DSP_SIZE sizes[5] = {{320, 200, KQ_DSP_SIZE_LOWRES},
                            {640, 480, KQ_DSP_SIZE_HIGHRES},
                            {800, 600, 0},
                            {1024, 768, 0},
                            {0, 0, 0}};
    KQ_APP_SETUP setup = {};

    static inline const PLAT_MENU_TEMPLATE_ITEM menu_items[] = {
        {MF_POPUP, 0, "&Game"},
        {MF_STRING, kBackToGame, "&Back to Game"},
        {MF_STRING | MF_END, 40005, "E&xit"},
        {MF_POPUP | MF_END, 0, "&Help"},
        {MF_STRING | MF_END, 41002, "&About"},
    };
    static inline const PLAT_MENU_RESOURCE menus[] = {{"ZORBLIN", 0x401, menu_items, 5}};
    static void draw_icon(uint32_t* pixels, int width, int height) {
        for (int i = 0; i < width * height; ++i) pixels[i] = 0xFF2060C0;
    }
    static inline const PLAT_ICON_RESOURCE icons[] = {{"ZORBLIN", 32, 32, &AppWindow::draw_icon}};
    static inline const PLAT_RESOURCES resources = {nullptr, 0, menus, 1, nullptr, 0, icons, 1};
};
