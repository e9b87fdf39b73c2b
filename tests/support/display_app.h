// The app setup of a program that runs the display by itself (display_demo,
// the present benchmark; the display tests share its layout): the game's
// menu and icon resources, a 320x200 design and minimum size, and the
// status cells the setup points to.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "display/dsp.h"

// What every such setup shares: the design size at the screen's centre,
// the menu positions, the status cells and a normal show.
inline void display_app_layout(KQ_APP_SETUP* setup, std::atomic<int32_t>* active, std::atomic<int32_t>* ready,
                               int32_t* fullscreen, int32_t* lowres, int32_t* highres) {
    setup->x = setup->y = -1;
    setup->width = setup->min_width = 320;
    setup->height = setup->min_height = 200;
    setup->display_menu_position = 1;
    setup->resolution_menu_position = 7;
    setup->all_modes_first_item = 2;
    setup->window_active = active;
    setup->display_ready = ready;
    setup->fullscreen = fullscreen;
    setup->lowres = lowres;
    setup->highres = highres;
    setup->show_state = SW_SHOWNORMAL;
}

struct DisplayApp {
    explicit DisplayApp(const char* name, KQ_WNDPROC_HOOK window_proc) {
        std::strncpy(class_name, name, sizeof class_name - 1);
        std::strncpy(title, name, sizeof title - 1);
        setup.class_name = class_name;
        setup.title = title;
        setup.menu_name = setup.second_resource_name = setup.icon_name = menu;
        setup.sizes = sizes;
        display_app_layout(&setup, &active, &ready, &fullscreen, &lowres, &highres);
        setup.window_proc = window_proc;
    }
    DisplayApp(const DisplayApp&) = delete;
    DisplayApp& operator=(const DisplayApp&) = delete;

    char class_name[30] = {};
    char title[30] = {};
    char menu[8] = "ZORBLIN";
    KQ_DSP_SIZE sizes[3] = {{320, 200, KQ_DSP_SIZE_LOWRES}, {640, 480, KQ_DSP_SIZE_HIGHRES}, {0, 0, 0}};
    std::atomic<int32_t> active{0}, ready{0};
    int32_t fullscreen = 0, lowres = 0, highres = 0;
    KQ_APP_SETUP setup{};
};
