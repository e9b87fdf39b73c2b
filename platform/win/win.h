// The windowing half of the platform layer. This part holds the message box;
// windows, the message queue and menus join it with the program's skeleton.
#pragma once

#include <cstdint>

struct PLAT_WINDOW;
typedef PLAT_WINDOW* PLAT_HWND;

// Message-box flags and answers, with the values the framework relies on.
constexpr uint32_t MB_OK = 0x00000000;
constexpr uint32_t MB_OKCANCEL = 0x00000001;
constexpr uint32_t MB_YESNO = 0x00000004;
constexpr uint32_t MB_ICONHAND = 0x00000010;
constexpr uint32_t MB_ICONQUESTION = 0x00000020;
constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030;
constexpr uint32_t MB_ICONASTERISK = 0x00000040;
constexpr uint32_t MB_SYSTEMMODAL = 0x00001000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The title of a box whose caller gives no caption, as Windows shows it.
constexpr const char* PLAT_DEFAULT_BOX_CAPTION = "Error";

// Shows a modal message box and returns the answer. A NULL caption is shown
// as "Error". The box goes to the current backend (the headless one records
// it and answers from its script).
int plat_message_box(PLAT_HWND owner, const char* text, const char* caption, uint32_t flags);
