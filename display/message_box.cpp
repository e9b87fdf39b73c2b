// The message box: usable from a game that may own the screen, before any
// window exists and during play alike; it never ends the program.
#include <cstdio>

#include "display/dsp.h"
#include "display/dsp_internal.h"
#include "platform/os/os.h"
#include "platform/win/win.h"

int32_t kq_dsp_debug_log = 0;
int32_t kq_dsp_opengl = 0;
PLAT_HWND kq_dsp_box_owner = nullptr;

namespace {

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

}  // namespace

int kq_dsp_message_box(const char* text, const char* caption, int32_t flags) {
    if (!text) text = "";
    if (kq_dsp_opengl || kq_dsp_debug_log) log_warning(text, caption);
    // Under accelerated OpenGL a box would never be seen; the log holds it.
    if (kq_dsp_opengl) return IDOK;

    // Leaving full screen and pausing the game around the box join here with
    // the display's window.
    const uint32_t box_flags = static_cast<uint32_t>(flags) | MB_SYSTEMMODAL;
    // Releasing the input devices for the box, and acquiring them after it,
    // join here with the input module.
    const int answer = plat_message_box(kq_dsp_box_owner, text, caption, box_flags);
    return answer;
}
