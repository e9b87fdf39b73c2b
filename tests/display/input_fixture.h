// The main window with the input module in its chain, as the game runs it:
// every message goes to the input hook, then to the framework's procedure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/app_window.h"
#include "display/input.h"
#include "foundation/error.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/input/input_devices.h"
#include "support/win_windows.h"

class InputWindow : public AppWindow {
protected:
    InputWindow() {
        kq_error_init(&error_setup);
        plat_headless_input_reset();
        setup.window_proc = &InputWindow::chain;
    }
    ~InputWindow() override {
        kq_input_deinit();
        plat_headless_input_reset();
    }

    static LRESULT chain(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
        handled.emplace_back(message, wparam);
        kq_input_window_proc(window, message, wparam, lparam);
        return kq_dsp_window_proc(window, message, wparam, lparam);
    }

    // The window shown and active, the module running; taken when asked.
    void start(bool take = true) {
        open_shown();
        ASSERT_EQ(kq_input_init(&input_setup), 1);
        if (take) kq_input_activate(1);
        plat_headless_reset();
    }

    // The device calls recorded since the last reset, with the cursor's
    // changes among them.
    static std::vector<std::string> device_calls() {
        std::vector<std::string> lines;
        for (const PLAT_RECORD& r : plat_headless_record()) {
            if (r.kind == PLAT_RECORD_INPUT) lines.push_back(r.what);
            if (r.kind == PLAT_RECORD_CURSOR) lines.push_back("cursor " + r.what);
            if (r.kind == PLAT_RECORD_BOX) lines.push_back("box");
        }
        return lines;
    }
    static int count_calls(const std::string& what) {
        int n = 0;
        for (const std::string& line : device_calls()) n += line == what;
        return n;
    }

    void send_focus(bool focused) {
        PLAT_DEVICE_EVENT e = device_focus(focused);
        e.window = setup.window;
        plat_device_event(&e);
    }

    KQ_ERROR_SETUP error_setup = {0};
    KQ_INPUT_SETUP input_setup = {0, 0};
};
