// The display module's interface to the rest of the program. This part holds
// the message box, the routine through which every part of the program shows
// its messages; the window, video modes and presentation join it later.
#pragma once

#include <cstdint>

// The warnings log that the message box appends to in debug mode, in the
// current directory; the error registry deletes it at start.
constexpr const char* KQ_DSP_WARNING_LOG = "Warning.txt";

// Shows text in a system-modal box; returns the answer (IDOK, IDYES, ...).
// caption NULL: the system's default caption. flags: message-box flags.
int kq_dsp_message_box(const char* text, const char* caption, int32_t flags);
