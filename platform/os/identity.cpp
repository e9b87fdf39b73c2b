// The system identity and the heap-check stand-in. Both the real identity
// and the fake one go through the same account, so a test reads one record
// of calls whichever answers them; the real one simply has no libraries.
#include "platform/os/identity.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// What the real identity reports: a current Windows NT, which the check
// accepts as it is, without looking for DirectX.
constexpr uint32_t kRealMajor = 10;
constexpr uint32_t kRealMinor = 0;
constexpr uint32_t kRealBuild = 0;

// Declared ahead because the table below takes its address, while the body needs hand_out and the
// complete PLAT_DX_OBJECT.
PLAT_HRESULT fake_direct_draw_create(const PLAT_GUID* driver, PLAT_DX_OBJECT** object,
                                     void* outer);
// Present for GetProcAddress only: nothing here calls DirectInput.
void fake_direct_input_create() {}

// The libraries a fake system may have, each with the one export asked of it.
struct KnownLibrary {
    const char* name;
    const char* export_name;
    PLAT_PROC export_proc;
    // Bits tested against the fake's lacks mask: the first makes the load itself fail, the second
    // lets the library load but hides its export.
    uint32_t lack_library;
    uint32_t lack_export;
};

// A row's position is also its slot in the libraries array, so both share one index.
const KnownLibrary known_libraries[] = {
    {PLAT_DDRAW_DLL, PLAT_DIRECT_DRAW_CREATE, reinterpret_cast<PLAT_PROC>(fake_direct_draw_create),
     PLAT_FAKE_NO_DDRAW_DLL, PLAT_FAKE_NO_DIRECT_DRAW_CREATE},
    {PLAT_DINPUT_DLL, PLAT_DIRECT_INPUT_CREATE, fake_direct_input_create, PLAT_FAKE_NO_DINPUT_DLL,
     PLAT_FAKE_NO_DIRECT_INPUT_CREATE},
};
constexpr size_t kKnownLibraryCount = sizeof known_libraries / sizeof known_libraries[0];

// The values index object_kind_names, so the two must keep the same order.
enum ObjectKind { DIRECT_DRAW, DIRECT_DRAW2, SURFACE, SURFACE3 };
const char* const object_kind_names[] = {"IDirectDraw", "IDirectDraw2", "IDirectDrawSurface",
                                         "IDirectDrawSurface3"};

}  // namespace

// A library stays the same handle while it is loaded, counting its loads.
struct PLAT_LIBRARY {
    // Set by a load and left in place after the last free; it is read only once loaded_library has
    // found a positive count.
    const KnownLibrary* known;
    int references;
};

// Each interface handed out is an object of its own with its own count, so releasing a queried
// interface leaves the one it came from held.
struct PLAT_DX_OBJECT {
    ObjectKind kind;
    int references;
};

const PLAT_GUID PLAT_IID_IDIRECTDRAW2 = {
    0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const PLAT_GUID PLAT_IID_IDIRECTDRAWSURFACE3 = {
    0xDA044E00, 0x69B2, 0x11D0, {0xA1, 0xD5, 0x00, 0xAA, 0x00, 0xB8, 0xDF, 0xBB}};

bool operator==(const PLAT_GUID& a, const PLAT_GUID& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

namespace {

bool fake_installed = false;
PLAT_FAKE_IDENTITY fake = {};

std::vector<std::string> calls;
// Counts calls the caller got wrong, such as a stale handle or a null out pointer. Failures the
// fake was told to produce are not added here.
int misuses = 0;
PLAT_LIBRARY libraries[kKnownLibraryCount];
// Kept until the next fake is installed, so a stale pointer is still ours to
// recognise rather than freed memory.
std::vector<std::unique_ptr<PLAT_DX_OBJECT>> objects;

PLAT_HEAP_CHECK_FAKE heap_check_fake = nullptr;
void* heap_check_user = nullptr;
std::vector<int> heap_check_answers;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends one formatted line to the record. Text beyond 159 characters is cut, so a very long
// library name is recorded shortened.
void note(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
}

// With no fake installed the mask is zero, so nothing is reported as lacking.
bool lacks(uint32_t piece) {
    return (fake.lacks & piece) != 0;
}

// Compares addresses and never reads through the argument, so null, foreign or fully freed handles
// all simply give null.
PLAT_LIBRARY* loaded_library(PLAT_HMODULE library) {
    for (PLAT_LIBRARY& l : libraries)
        if (&l == library && l.references > 0) return &l;
    return nullptr;
}

// Works like loaded_library: the argument is only compared, and an object whose count has reached
// 0 is no longer found though it is still in the list.
PLAT_DX_OBJECT* held_object(PLAT_DX_OBJECT* object) {
    for (const std::unique_ptr<PLAT_DX_OBJECT>& o : objects)
        if (o.get() == object && o->references > 0) return o.get();
    return nullptr;
}

// The list owns the object and the caller gets one reference to give back through plat_dx_release.
// Holding it by unique_ptr keeps its address fixed when the vector grows.
PLAT_DX_OBJECT* hand_out(ObjectKind kind) {
    objects.push_back(std::make_unique<PLAT_DX_OBJECT>(PLAT_DX_OBJECT{kind, 1}));
    return objects.back().get();
}

const char* iid_name(const PLAT_GUID& iid) {
    if (iid == PLAT_IID_IDIRECTDRAW2) return object_kind_names[DIRECT_DRAW2];
    if (iid == PLAT_IID_IDIRECTDRAWSURFACE3) return object_kind_names[SURFACE3];
    return "unknown interface";
}

PLAT_HRESULT fake_direct_draw_create(const PLAT_GUID* driver, PLAT_DX_OBJECT** object,
                                     void* outer) {
    note("DirectDrawCreate driver=%d outer=%d", driver != nullptr, outer != nullptr);
    if (!object) {
        ++misuses;
        return PLAT_E_FAIL;
    }
    *object = nullptr;
    if (lacks(PLAT_FAKE_NO_DIRECT_DRAW)) return PLAT_E_FAIL;
    *object = hand_out(DIRECT_DRAW);
    return DD_OK;
}

}  // namespace

int plat_get_version(PLAT_OS_VERSION_INFO* info) {
    note("GetVersionEx");
    // The caller must fill in size beforehand. On either failure the structure is left untouched.
    if (!info || info->size != PLAT_OS_VERSION_INFO_SIZE) return 0;
    if (fake_installed && lacks(PLAT_FAKE_NO_VERSION)) return 0;
    info->platform_id = fake_installed ? fake.platform_id : VER_PLATFORM_WIN32_NT;
    info->major = fake_installed ? fake.major : kRealMajor;
    info->minor = fake_installed ? fake.minor : kRealMinor;
    info->build = fake_installed ? fake.build : kRealBuild;
    std::memset(info->service_pack, 0, sizeof info->service_pack);
    return 1;
}

PLAT_HMODULE plat_load_library(const char* name) {
    note("LoadLibrary %s", name ? name : "(null)");
    // The real system has none of these libraries.
    if (!name || !fake_installed) return nullptr;
    for (size_t i = 0; i < kKnownLibraryCount; ++i) {
        const KnownLibrary& known = known_libraries[i];
        if (strcasecmp(name, known.name) != 0) continue;
        if (lacks(known.lack_library)) return nullptr;
        libraries[i].known = &known;
        // Loading the same name twice, in any letter case, returns one handle with a count of 2,
        // which then takes two plat_free_library calls to unload.
        ++libraries[i].references;
        return &libraries[i];
    }
    return nullptr;
}

PLAT_PROC plat_get_proc_address(PLAT_HMODULE library, const char* name) {
    note("GetProcAddress %s", name ? name : "(null)");
    PLAT_LIBRARY* loaded = loaded_library(library);
    // Only a handle that isn't loaded counts as misuse; an unknown or lacking export is an
    // ordinary null answer.
    if (!loaded) {
        ++misuses;
        return nullptr;
    }
    // Export names are matched exactly, as the system does.
    if (!name || std::strcmp(name, loaded->known->export_name) != 0) return nullptr;
    if (lacks(loaded->known->lack_export)) return nullptr;
    return loaded->known->export_proc;
}

int plat_free_library(PLAT_HMODULE library) {
    // Looked up before the note because the record names the library. After one load, a first free
    // brings the count to 0 and returns 1; a second records "(not loaded)", adds a misuse and
    // returns 0.
    PLAT_LIBRARY* loaded = loaded_library(library);
    note("FreeLibrary %s", loaded ? loaded->known->name : "(not loaded)");
    if (!loaded) {
        ++misuses;
        return 0;
    }
    --loaded->references;
    return 1;
}

PLAT_HRESULT plat_dx_query_interface(PLAT_DX_OBJECT* object, const PLAT_GUID& iid,
                                     PLAT_DX_OBJECT** result) {
    note("QueryInterface %s", iid_name(iid));
    // Cleared before any check, so every failing path leaves the caller with null.
    if (result) *result = nullptr;
    PLAT_DX_OBJECT* held = held_object(object);
    if (!held || !result) {
        ++misuses;
        return PLAT_E_FAIL;
    }
    ObjectKind wanted;
    uint32_t lack;
    // Just two upgrades exist: DIRECT_DRAW to DIRECT_DRAW2 and SURFACE to SURFACE3. Each pairs the
    // new kind with the bit that can withhold it.
    if (held->kind == DIRECT_DRAW && iid == PLAT_IID_IDIRECTDRAW2) {
        wanted = DIRECT_DRAW2;
        lack = PLAT_FAKE_NO_DIRECT_DRAW2;
    } else if (held->kind == SURFACE && iid == PLAT_IID_IDIRECTDRAWSURFACE3) {
        wanted = SURFACE3;
        lack = PLAT_FAKE_NO_SURFACE3;
    } else {
        // Asking an object for what it can never be is the caller's mistake.
        ++misuses;
        return PLAT_E_NOINTERFACE;
    }
    // A withheld interface gives the same status as an impossible one but adds no misuse, since
    // the request itself was valid.
    if (lacks(lack)) return PLAT_E_NOINTERFACE;
    *result = hand_out(wanted);
    return DD_OK;
}

uint32_t plat_dx_release(PLAT_DX_OBJECT* object) {
    PLAT_DX_OBJECT* held = held_object(object);
    note("Release %s", held ? object_kind_names[held->kind] : "(not held)");
    if (!held) {
        ++misuses;
        return 0;
    }
    // held_object only returns counts above 0, so the decrement can't go negative and the cast is
    // exact.
    return static_cast<uint32_t>(--held->references);
}

PLAT_HRESULT plat_dd_set_cooperative_level(PLAT_DX_OBJECT* direct_draw, PLAT_HWND window,
                                           uint32_t flags) {
    note("SetCooperativeLevel window=%d flags=0x%X", window != nullptr, flags);
    PLAT_DX_OBJECT* held = held_object(direct_draw);
    // Either version of the draw interface is accepted; a surface or a released object is misuse.
    if (!held || (held->kind != DIRECT_DRAW && held->kind != DIRECT_DRAW2)) {
        ++misuses;
        return PLAT_E_FAIL;
    }
    return lacks(PLAT_FAKE_NO_COOPERATIVE_LEVEL) ? PLAT_E_FAIL : DD_OK;
}

PLAT_HRESULT plat_dd_create_surface(PLAT_DX_OBJECT* direct_draw, const PLAT_DD_SURFACE_DESC* desc,
                                    PLAT_DX_OBJECT** surface, void* outer) {
    // The call is recorded before its arguments are checked, so a null description needs a line of
    // its own.
    if (desc)
        note("CreateSurface size=%u flags=0x%X caps=0x%X outer=%d", desc->size, desc->flags,
             desc->caps, outer != nullptr);
    else
        note("CreateSurface (no description)");
    if (surface) *surface = nullptr;
    PLAT_DX_OBJECT* held = held_object(direct_draw);
    if (!held || (held->kind != DIRECT_DRAW && held->kind != DIRECT_DRAW2) || !desc || !surface) {
        ++misuses;
        return PLAT_E_FAIL;
    }
    // A wrong size fails like a system refusal and isn't counted as misuse.
    if (desc->size != PLAT_DD_SURFACE_DESC_SIZE) return PLAT_E_FAIL;
    if (lacks(PLAT_FAKE_NO_PRIMARY_SURFACE)) return PLAT_E_FAIL;
    *surface = hand_out(SURFACE);
    return DD_OK;
}

// Starts a fresh account for either identity; null brings the real one back with a zeroed mask.
// Handles from before become void and stop counting as held. The heap-check fake and its answers
// are kept.
void plat_identity_fake(const PLAT_FAKE_IDENTITY* replacement) {
    fake_installed = replacement != nullptr;
    fake = replacement ? *replacement : PLAT_FAKE_IDENTITY{};
    calls.clear();
    misuses = 0;
    for (PLAT_LIBRARY& l : libraries) l = PLAT_LIBRARY{nullptr, 0};
    objects.clear();
}

// Refers to the live record: later calls add to it and plat_identity_fake empties it, so copy it
// to keep a snapshot.
const std::vector<std::string>& plat_identity_calls() {
    return calls;
}

// Sums the references still out. A library loaded twice plus one unreleased object gives 3; 0
// means every load and object was given back.
int plat_identity_held() {
    int held = 0;
    for (const PLAT_LIBRARY& l : libraries) held += l.references;
    for (const std::unique_ptr<PLAT_DX_OBJECT>& o : objects) held += o->references;
    return held;
}

int plat_identity_misuses() {
    return misuses;
}

int plat_heap_check() {
    // Any non-zero answer from the fake is stored and returned as 1; without a fake the heap
    // always counts as sound.
    const int sound = heap_check_fake ? (heap_check_fake(heap_check_user) ? 1 : 0) : 1;
    heap_check_answers.push_back(sound);
    return sound;
}

void plat_heap_check_fake(PLAT_HEAP_CHECK_FAKE check, void* user) {
    heap_check_fake = check;
    // Removing the check drops its user pointer too. Answers already recorded stay until
    // plat_heap_check_forget.
    heap_check_user = check ? user : nullptr;
}

const std::vector<int>& plat_heap_check_calls() {
    return heap_check_answers;
}

void plat_heap_check_forget() {
    heap_check_answers.clear();
}
