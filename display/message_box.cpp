// The message box: usable from a game that may own the screen, before any
// window exists and during play alike; it never ends the program.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "display/input.h"
#include "foundation/mem.h"
#include "platform/os/os.h"
#include "platform/win/win.h"

PLAT_HWND kq_dsp_box_owner = nullptr;

namespace {

constexpr const char* kLocationFormat = "File %s, line %ld\n%s";
constexpr size_t kLocationMinimum = 256;
// Room for the line number's digits and sign, and the terminator.
constexpr size_t kLocationSlack = 12;

char* location_buffer = nullptr;
size_t location_size = 0;

// One line per message; best effort, since a log that cannot be written must
// not stop the message itself.
void log_warning(const char* text, const char* caption) {
    FILE* log = plat_fopen(KQ_DSP_WARNING_LOG, "a+t");
    if (!log) return;
    plat_fputs(caption ? caption : PLAT_DEFAULT_BOX_CAPTION, log);
    plat_fputs(": ", log);
    plat_fputs(text, log);
    plat_fputs("\r\n", log);
    plat_fflush(log);
    plat_fclose(log);
}

// The buffer comes from the memory manager and goes back to it, so it is
// only taken while the manager runs.
const char* with_location(const char* file, int32_t line, const char* text) {
    if (!kq_mem_running()) return text;
    const size_t needed = std::strlen(file) + std::strlen(text) + std::strlen(kLocationFormat) + kLocationSlack;
    const size_t wanted = std::max(kLocationMinimum, needed);
    if (wanted > location_size) {
        void* grown = kq_mem_realloc(location_buffer, wanted);
        if (!grown) return text;
        location_buffer = static_cast<char*>(grown);
        location_size = wanted;
    }
    std::snprintf(location_buffer, location_size, kLocationFormat, file, static_cast<long>(line), text);
    return location_buffer;
}

}  // namespace

int kq_dsp_message_box(const char* text, const char* caption, int32_t flags) {
    if (!text) text = "";
    if (kq_dsp_gl_accelerated || (kq_dsp_setup && kq_dsp_setup->debug)) log_warning(text, caption);
    // Under accelerated OpenGL a box would never be seen; the log holds it.
    if (kq_dsp_gl_accelerated) return IDOK;

    // Leaving full screen for the box joins here with the full-screen switch.
    // The game stands still while the box is up.
    const bool paused = kq_dsp_window_active != 0;
    if (paused) kq_dsp_set_window_active(0);
    const uint32_t box_flags = static_cast<uint32_t>(flags) | MB_SYSTEMMODAL;
    // Given back for the box, which also frees the pointer from relative
    // mode so the box can be clicked.
    kq_input_activate(0);
    const int answer = plat_message_box(kq_dsp_box_owner, text, caption, box_flags);
    kq_input_activate(1);
    if (paused) kq_dsp_set_window_active(1);
    // Returning to full screen joins here with the full-screen switch.
    return answer;
}

int kq_dsp_message_box_at(const char* file, int32_t line, const char* text, const char* caption,
                          int32_t flags) {
    if (!file) file = "";
    if (!text) text = "";
    return kq_dsp_message_box(with_location(file, line, text), caption, flags);
}

void kq_dsp_free_location_buffer() {
    if (!location_buffer) return;
    kq_mem_free(location_buffer);
    location_buffer = nullptr;
    location_size = 0;
}
