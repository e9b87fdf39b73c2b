// The system identity: what the DirectX check asks of the machine. The
// version record, libraries by name and their exports, and the few DirectDraw
// calls that tell which interfaces the system has.
//
// On Linux there is no DirectX to probe, so the layer reports a current
// Windows NT system (which the check accepts without probing) and loads no
// library. Every other kind of system is played by a fake identity that a
// test installs: it scripts each answer and keeps account of every library
// and object it handed out, so a test can see that all of it came back.
//
// The heap check of the shut-down lives here too: glibc cannot walk its heap,
// so the check reports a sound heap unless a test's fake says otherwise. The
// sanitizer build catches heap damage where it happens instead.
//
// Everything here is called from the program's thread only and takes no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win.h"

// The version record, laid out as the system's: a size counted in by the
// caller, then major, minor, build, platform id and a service-pack text.
constexpr uint32_t PLAT_OS_VERSION_INFO_SIZE = 148;
struct PLAT_OS_VERSION_INFO {
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform_id;
    char service_pack[128];
};
static_assert(sizeof(PLAT_OS_VERSION_INFO) == PLAT_OS_VERSION_INFO_SIZE);

constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

// Fills the record; 1, or 0 when the query fails or the record's size is not
// PLAT_OS_VERSION_INFO_SIZE.
int plat_get_version(PLAT_OS_VERSION_INFO* info);

// Libraries by name (case-insensitive, as the system matches them) and
// their exports. Each load that succeeds is one reference to give back.
struct PLAT_LIBRARY;
typedef PLAT_LIBRARY* PLAT_HMODULE;
typedef void (*PLAT_PROC)();

// The libraries and exports that tell which DirectX a system has.
constexpr const char* PLAT_DDRAW_DLL = "DDRAW.DLL";
constexpr const char* PLAT_DIRECT_DRAW_CREATE = "DirectDrawCreate";
constexpr const char* PLAT_DINPUT_DLL = "DINPUT.DLL";
constexpr const char* PLAT_DIRECT_INPUT_CREATE = "DirectInputCreateA";

PLAT_HMODULE plat_load_library(const char* name);
// NULL when the library does not export the name (or the handle is not loaded).
PLAT_PROC plat_get_proc_address(PLAT_HMODULE library, const char* name);
// 1, or 0 when the handle is not loaded.
int plat_free_library(PLAT_HMODULE library);

// Results of the DirectX calls: negative means failure.
typedef int32_t PLAT_HRESULT;
constexpr PLAT_HRESULT DD_OK = 0;
constexpr PLAT_HRESULT PLAT_E_NOINTERFACE = static_cast<PLAT_HRESULT>(0x80004002u);
constexpr PLAT_HRESULT PLAT_E_FAIL = static_cast<PLAT_HRESULT>(0x80004005u);
inline bool plat_failed(PLAT_HRESULT result) {
    return result < 0;
}

struct PLAT_GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool operator==(const PLAT_GUID& a, const PLAT_GUID& b);

extern const PLAT_GUID PLAT_IID_IDIRECTDRAW2;
extern const PLAT_GUID PLAT_IID_IDIRECTDRAWSURFACE3;

constexpr uint32_t DDSCL_NORMAL = 0x00000008;
constexpr uint32_t DDSD_CAPS = 0x00000001;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x00000200;

// A surface description as the probe passes it: the system's 108 bytes,
// of which the probe fills only the size, the flags and the capabilities.
constexpr uint32_t PLAT_DD_SURFACE_DESC_SIZE = 108;
struct PLAT_DD_SURFACE_DESC {
    uint32_t size;
    uint32_t flags;
    uint8_t unused[96];
    uint32_t caps;
};
static_assert(sizeof(PLAT_DD_SURFACE_DESC) == PLAT_DD_SURFACE_DESC_SIZE);

// A counted DirectX object (a DirectDraw object, a surface, or one of their
// interfaces): every one handed out is a reference to release.
struct PLAT_DX_OBJECT;

// The signature of the DirectDrawCreate export.
typedef PLAT_HRESULT (*PLAT_DIRECT_DRAW_CREATE_PROC)(const PLAT_GUID* driver, PLAT_DX_OBJECT** object,
                                                void* outer);

PLAT_HRESULT plat_dx_query_interface(PLAT_DX_OBJECT* object, const PLAT_GUID& iid,
                                     PLAT_DX_OBJECT** result);
// The references left; a release of what is not held gives 0 and is counted
// as a misuse.
uint32_t plat_dx_release(PLAT_DX_OBJECT* object);
PLAT_HRESULT plat_dd_set_cooperative_level(PLAT_DX_OBJECT* direct_draw, PLAT_HWND window,
                                           uint32_t flags);
PLAT_HRESULT plat_dd_create_surface(PLAT_DX_OBJECT* direct_draw, const PLAT_DD_SURFACE_DESC* desc,
                                    PLAT_DX_OBJECT** surface, void* outer);

// --- Tests -----------------------------------------------------------------

// The answers of a fake system: its version and the pieces it lacks.
enum PLAT_FAKE_LACK : uint32_t {
    PLAT_FAKE_NO_VERSION = 1u << 0,             // the version query fails
    PLAT_FAKE_NO_DDRAW_DLL = 1u << 1,           // "DDRAW.DLL" does not load
    PLAT_FAKE_NO_DIRECT_DRAW_CREATE = 1u << 2,  // ... nor export DirectDrawCreate
    PLAT_FAKE_NO_DIRECT_DRAW = 1u << 3,         // DirectDrawCreate fails
    PLAT_FAKE_NO_DIRECT_DRAW2 = 1u << 4,        // no IDirectDraw2 interface
    PLAT_FAKE_NO_COOPERATIVE_LEVEL = 1u << 5,   // SetCooperativeLevel fails
    PLAT_FAKE_NO_PRIMARY_SURFACE = 1u << 6,     // CreateSurface fails
    PLAT_FAKE_NO_SURFACE3 = 1u << 7,            // no IDirectDrawSurface3 interface
    PLAT_FAKE_NO_DINPUT_DLL = 1u << 8,          // "DINPUT.DLL" does not load
    PLAT_FAKE_NO_DIRECT_INPUT_CREATE = 1u << 9, // ... nor export DirectInputCreateA
};

struct PLAT_FAKE_IDENTITY {
    uint32_t platform_id;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t lacks;  // PLAT_FAKE_LACK bits
};

// Installs a fake system (copied); NULL goes back to the real one. Either way
// the account of calls, references and misuses starts afresh, and whatever
// the previous fake still held is dropped.
void plat_identity_fake(const PLAT_FAKE_IDENTITY* fake);

// Every call made of the identity, real or fake, in order, one text each,
// such as "LoadLibrary DDRAW.DLL" or "SetCooperativeLevel window=0 flags=0x8".
const std::vector<std::string>& plat_identity_calls();
// Libraries and object references handed out and not yet given back.
int plat_identity_held();
// Calls on what was not held: a second release, a freed library, an object
// asked for something it is not.
int plat_identity_misuses();

// The heap check: 1 when the heap is sound, 0 when it is damaged. Every call
// is noted, in order, with its answer.
int plat_heap_check();
// A test's heap check in place of the stand-in's (NULL: back to "sound").
typedef int (*PLAT_HEAP_CHECK_FAKE)(void* user);
void plat_heap_check_fake(PLAT_HEAP_CHECK_FAKE check, void* user);
// The answers given so far, one per call.
const std::vector<int>& plat_heap_check_calls();
void plat_heap_check_forget();
