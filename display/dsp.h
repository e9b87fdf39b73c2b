// The display module's interface to the rest of the program. This part holds
// the message box, the routine through which every part of the program shows
// its messages; the window, video modes and presentation join it later.
#pragma once

#include <cstdint>

// Shows text in a system-modal box; returns the answer (IDOK, IDYES, ...).
// caption NULL: the system's default caption. flags: message-box flags.
int kq_dsp_message_box(const char* text, const char* caption, int32_t flags);
