// The headless backend's input devices: scripted joysticks whose raw values a
// test sets, and the pointer's relative mode, kept for the test to read. The
// device calls go to the one ordered record (PLAT_RECORD_INPUT); keys, mouse
// motion, buttons and the wheel reach the state through plat_input_key and
// its kin, the entry the SDL pump uses; failures are scripted with
// plat_input_script_status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input/input_devices.h"

struct PLAT_HEADLESS_JOYSTICK {
    std::string name = "Headless Joystick";
    int axes = 2;
    int buttons = 4;
};

// The joysticks attached from now on; the input object counts them when it
// is created.
void plat_headless_input_attach(const std::vector<PLAT_HEADLESS_JOYSTICK>& joysticks);
void plat_headless_input_axis(int joystick, int axis, int16_t raw);
void plat_headless_input_button(int joystick, int button, int down);
// Unplugs a joystick: its reads fail from now on.
void plat_headless_input_detach(int joystick);
// Runs at every update of the joysticks (each Poll of an acquired one),
// numbered from 0, before the values are read: a test sets the values of a
// series of polls with it.
void plat_headless_input_set_update_hook(std::function<void(int update)> hook);

// 1 while the pointer is in relative mode.
int plat_headless_input_relative();
// The input lines of the record ("Acquire mouse", ...), in order.
std::vector<std::string> plat_headless_input_lines();

// Forgets joysticks, hooks, scripts and the device state (plat_input_reset).
void plat_headless_input_reset();
