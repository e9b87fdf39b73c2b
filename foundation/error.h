// The error registry: the framework's one channel for reporting failures.
// Each module registers a name and a table of numbered messages at its init
// and raises an error by setting the current module and code (and perhaps a
// line of detail); the alert is shown when the module's show flag or the
// registry-wide switch is set.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int KQ_ERROR_MAX_MODULES = 100;
constexpr int KQ_ERROR_NAME_MAX = 40;
constexpr int KQ_ERROR_TEXT_SIZE = 512;
constexpr int KQ_ERROR_LOCATION_SIZE = 256;

struct KQ_ERROR_SETUP {
    int32_t show;
};

struct KQ_ERROR_MODULE {
    char name[KQ_ERROR_NAME_MAX + 1];
    const char* const* messages;  // owned by the registering module
    int32_t message_count;
};

extern int32_t kq_error_current_module;
extern int32_t kq_error_code;
extern char kq_error_text[KQ_ERROR_TEXT_SIZE];
extern char kq_error_location[KQ_ERROR_LOCATION_SIZE];
extern int32_t kq_error_force;

int kq_error_init(KQ_ERROR_SETUP* setup);
int kq_error_deinit();

// Registers a module and returns its index, or -1 when the registry is full.
int kq_error_add_module_n(const char* name, const char* const* messages, int count);
template <size_t N>
int kq_error_add_module(const char* name, const char* const (&messages)[N]) {
    return kq_error_add_module_n(name, messages, static_cast<int>(N));
}

void kq_error_report();
void kq_error_alert(const char* text);
void kq_error_set_location(const char* file, int line);

// The one bounded writer of the detail line (cut at 511 characters).
void kq_error_set_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The raise pattern: current module and code set, then the report when the
// module's show flag or kq_error_force is set. Leaves the detail as it is.
void kq_error_raise(int module, int code, int32_t show);

// A registered slot, or NULL for an index outside the registry.
const KQ_ERROR_MODULE* kq_error_module(int index);
int kq_error_module_count();
