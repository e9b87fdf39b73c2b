// The DirectX check: before anything else starts, the program makes sure the
// system has DirectX 5 or later on Windows 9x or Windows 2000 and later, since
// display, input and sound all need DirectX 5 interfaces.
#pragma once

#include <cstdint>

// DirectX versions as the check reports them.
constexpr int32_t KQ_DX_NONE = 0;      // none found, or probing failed
constexpr int32_t KQ_DX_1 = 0x100;
constexpr int32_t KQ_DX_2 = 0x200;
constexpr int32_t KQ_DX_3 = 0x300;
constexpr int32_t KQ_DX_5 = 0x500;
constexpr int32_t KQ_DX_5_OR_LATER = 0x501;
constexpr int32_t KQ_DX_7_OR_LATER = 0x701;

// Platform classes.
constexpr int32_t KQ_DX_PLATFORM_UNSUPPORTED = 0;  // or not determined
constexpr int32_t KQ_DX_PLATFORM_WIN9X = 1;
constexpr int32_t KQ_DX_PLATFORM_NT4 = 2;
constexpr int32_t KQ_DX_PLATFORM_WIN2000 = 3;    // Windows 2000 or later

constexpr const char* KQ_DX_REFUSAL =
    "Sorry, but this program requires Direct/X 5.0 or newer to be installed on a Windows 9x or "
    "Windows 2000 system. Click Ok to exit.";

struct KQ_DX_SETUP {
    int32_t show;      // as in the other setup records; the check never reads it
    int32_t version;   // out: KQ_DX_*
    int32_t platform;  // out: KQ_DX_PLATFORM_*
};

// 1 when the program may run; otherwise the refusal box has been shown and
// the result is 0.
int kq_dx_check(KQ_DX_SETUP* setup);
int kq_dx_deinit();
void kq_dx_get_version(int32_t* version, int32_t* platform);
