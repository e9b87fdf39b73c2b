// What the headless backend records and what a test scripts into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/win.h"

struct PLAT_BOX_RECORD {
    PLAT_HWND owner;
    std::string text;
    std::optional<std::string> caption;  // nullopt: the caller passed NULL
    std::string title;                   // what the box showed ("Error" for NULL)
    uint32_t flags;
};

// Message boxes shown so far, in order.
const std::vector<PLAT_BOX_RECORD>& plat_headless_boxes();
// Answers for the next boxes, in order; once used up, boxes answer IDOK.
void plat_headless_script_answers(const std::vector<int>& answers);
// Lines given to plat_debug_output, in order.
const std::vector<std::string>& plat_headless_debug_lines();
// Forgets every record and script.
void plat_headless_reset();
