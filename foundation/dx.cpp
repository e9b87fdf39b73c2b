// The DirectX check. The Windows version settles most systems; only old
// Windows 9x builds and NT 4 need their DirectDraw and DirectInput probed.
#include "foundation/dx.h"

#include "display/dsp.h"
#include "platform/os/identity.h"
#include "platform/os/os.h"

namespace {

// Windows 98 and later builds (low 16 bits above this) come with DirectX 5.
constexpr uint32_t kLastBuildWithoutDirectX5 = 0x549;
constexpr uint32_t kBuildNumberMask = 0xFFFF;

constexpr const char* kNoDirectInputLibrary = "Couldn't LoadLibrary DInput\r\n";
constexpr const char* kNoDirectInputCreate = "Couldn't GetProcAddress DInputCreate\r\n";
// Despite its wording, written when DDRAW.DLL loads but lacks its export; a
// missing library writes nothing.
constexpr const char* kNoDirectDrawCreate = "Couldn't LoadLibrary DDraw\r\n";
constexpr const char* kNoDirectDraw = "Couldn't create DDraw\r\n";
constexpr const char* kNoDirectDraw2 = "Couldn't QI DDraw2\r\n";
constexpr const char* kNoCooperativeLevel = "Couldn't Set coop level\r\n";
constexpr const char* kNoPrimarySurface = "Couldn't CreateSurface\r\n";

// DirectInput is there when its library loads and exports its creator; the
// library goes back at once.
bool direct_input_present() {
    PLAT_HMODULE dinput = plat_load_library(PLAT_DINPUT_DLL);
    if (!dinput) {
        plat_debug_output(kNoDirectInputLibrary);
        return false;
    }
    const bool found = plat_get_proc_address(dinput, PLAT_DIRECT_INPUT_CREATE) != nullptr;
    plat_free_library(dinput);
    if (!found) plat_debug_output(kNoDirectInputCreate);
    return found;
}

// DirectX 3 has the surface, DirectX 5 its third interface.
int32_t probe_primary_surface(PLAT_DX_OBJECT* direct_draw) {
    if (plat_failed(plat_dd_set_cooperative_level(direct_draw, nullptr, DDSCL_NORMAL))) {
        plat_debug_output(kNoCooperativeLevel);
        return KQ_DX_NONE;
    }
    PLAT_DD_SURFACE_DESC desc = {};
    desc.size = PLAT_DD_SURFACE_DESC_SIZE;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    PLAT_DX_OBJECT* surface = nullptr;
    if (plat_failed(plat_dd_create_surface(direct_draw, &desc, &surface, nullptr))) {
        plat_debug_output(kNoPrimarySurface);
        return KQ_DX_NONE;
    }
    PLAT_DX_OBJECT* surface3 = nullptr;
    const bool has_surface3 =
        !plat_failed(plat_dx_query_interface(surface, PLAT_IID_IDIRECTDRAWSURFACE3, &surface3));
    if (has_surface3) plat_dx_release(surface3);
    plat_dx_release(surface);
    return has_surface3 ? KQ_DX_5 : KQ_DX_3;
}

// The version a working DirectDraw object shows; each step needs the one
// before it.
int32_t probe_interfaces(PLAT_DX_OBJECT* direct_draw) {
    PLAT_DX_OBJECT* direct_draw2 = nullptr;
    if (plat_failed(plat_dx_query_interface(direct_draw, PLAT_IID_IDIRECTDRAW2, &direct_draw2))) {
        plat_debug_output(kNoDirectDraw2);
        return KQ_DX_1;
    }
    plat_dx_release(direct_draw2);
    if (!direct_input_present()) return KQ_DX_2;
    return probe_primary_surface(direct_draw);
}

// Without a DirectDraw object there is no DirectX at all, and the platform is
// left undetermined.
int32_t probe_direct_draw(PLAT_HMODULE ddraw, int32_t* platform) {
    const PLAT_PROC create = plat_get_proc_address(ddraw, PLAT_DIRECT_DRAW_CREATE);
    if (!create) {
        plat_debug_output(kNoDirectDrawCreate);
        *platform = KQ_DX_PLATFORM_UNSUPPORTED;
        return KQ_DX_NONE;
    }
    PLAT_DX_OBJECT* direct_draw = nullptr;
    if (plat_failed(reinterpret_cast<PLAT_DIRECT_DRAW_CREATE_PROC>(create)(nullptr, &direct_draw,
                                                                            nullptr))) {
        plat_debug_output(kNoDirectDraw);
        *platform = KQ_DX_PLATFORM_UNSUPPORTED;
        return KQ_DX_NONE;
    }
    const int32_t version = probe_interfaces(direct_draw);
    plat_dx_release(direct_draw);
    return version;
}

void windows_nt(const PLAT_OS_VERSION_INFO& info, int32_t* version, int32_t* platform) {
    *platform = KQ_DX_PLATFORM_NT4;
    if (info.major < 4) {
        *platform = KQ_DX_PLATFORM_UNSUPPORTED;
    } else if (info.major == 4) {
        *version = direct_input_present() ? KQ_DX_3 : KQ_DX_2;
    } else {
        *platform = KQ_DX_PLATFORM_WIN2000;
        *version = KQ_DX_7_OR_LATER;
    }
}

void windows_9x(const PLAT_OS_VERSION_INFO& info, int32_t* version, int32_t* platform) {
    *platform = KQ_DX_PLATFORM_WIN9X;
    if ((info.build & kBuildNumberMask) > kLastBuildWithoutDirectX5) {
        *version = KQ_DX_5_OR_LATER;
        return;
    }
    PLAT_HMODULE ddraw = plat_load_library(PLAT_DDRAW_DLL);
    if (!ddraw) {
        *platform = KQ_DX_PLATFORM_UNSUPPORTED;
        return;
    }
    *version = probe_direct_draw(ddraw, platform);
    plat_free_library(ddraw);
}

}  // namespace

void kq_dx_get_version(int32_t* version, int32_t* platform) {
    int32_t found_version = KQ_DX_NONE;
    int32_t found_platform = KQ_DX_PLATFORM_UNSUPPORTED;
    PLAT_OS_VERSION_INFO info = {};
    info.size = PLAT_OS_VERSION_INFO_SIZE;
    if (plat_get_version(&info)) {
        if (info.platform_id == VER_PLATFORM_WIN32_NT)
            windows_nt(info, &found_version, &found_platform);
        else
            windows_9x(info, &found_version, &found_platform);
    }
    if (version) *version = found_version;
    if (platform) *platform = found_platform;
}

int kq_dx_check(KQ_DX_SETUP* setup) {
    int32_t version = KQ_DX_NONE;
    int32_t platform = KQ_DX_PLATFORM_UNSUPPORTED;
    kq_dx_get_version(&version, &platform);
    if (setup) {
        setup->version = version;
        setup->platform = platform;
    }
    // NT 4 is refused whatever DirectX it has.
    if (version >= KQ_DX_5 &&
        (platform == KQ_DX_PLATFORM_WIN9X || platform == KQ_DX_PLATFORM_WIN2000))
        return 1;
    kq_dsp_message_box(KQ_DX_REFUSAL, nullptr, 0);
    return 0;
}

int kq_dx_deinit() {
    return 1;
}
