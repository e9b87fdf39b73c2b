// The headless backend: no device. Boxes and debug lines are recorded for the
// tests to read, and boxes answer from a script.
#include "platform/backend/headless/headless.h"

#include <deque>
#include <mutex>

#include "platform/backend/backend.h"

namespace {

std::mutex headless_mutex;
std::vector<PLAT_BOX_RECORD> boxes;
std::deque<int> answers;
std::vector<std::string> debug_lines;

int headless_message_box(const PLAT_BOX_REQUEST* box) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    PLAT_BOX_RECORD record;
    record.owner = box->owner;
    record.text = box->text;
    if (box->caption) record.caption = box->caption;
    record.title = box->title;
    record.flags = box->flags;
    boxes.push_back(std::move(record));
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void headless_debug_line(const char* text) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    debug_lines.emplace_back(text);
}

}  // namespace

const PLAT_BACKEND plat_backend_headless = {
    PLAT_BACKEND_HEADLESS,
    headless_message_box,
    headless_debug_line,
};

const std::vector<PLAT_BOX_RECORD>& plat_headless_boxes() {
    return boxes;
}

void plat_headless_script_answers(const std::vector<int>& script) {
    std::lock_guard<std::mutex> lock(headless_mutex);
    answers.assign(script.begin(), script.end());
}

const std::vector<std::string>& plat_headless_debug_lines() {
    return debug_lines;
}

void plat_headless_reset() {
    std::lock_guard<std::mutex> lock(headless_mutex);
    boxes.clear();
    answers.clear();
    debug_lines.clear();
}
