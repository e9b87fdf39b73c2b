// The error registry.
#include "foundation/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/dsp.h"
#include "platform/os/os.h"
#include "platform/win/win.h"

// These globals hold one error at a time: kq_error_report reads them when it runs, so a later
// raise replaces the module and code of an earlier one.
int32_t kq_error_current_module = 0;
int32_t kq_error_code = 0;
char kq_error_text[KQ_ERROR_TEXT_SIZE] = "";
char kq_error_location[KQ_ERROR_LOCATION_SIZE] = "";
int32_t kq_error_force = 0;

namespace {

// The values index error_messages, so both must keep the same order.
enum KQ_ERROR_OWN_CODE {
    KQ_ERROR_TOO_MANY_MODULES = 0,
    KQ_ERROR_NAME_TOO_LONG = 1,
};

const char* const error_messages[] = {
    "Warning!  Too many modules in kq_error",
    "Warning!  Module name over 40 characters.  Tisk Tisk.",
};

constexpr const char* kAlertCaption = "Alert";
constexpr uint32_t kAlertFlags = MB_OK | MB_ICONEXCLAMATION;
// Shown in place of what a raise names but the registry does not hold.
constexpr const char* kUnknownModule = "?";
constexpr const char* kUnknownCode = "error %d";

// The caller's record is kept by pointer, not copied: it must live until kq_error_deinit, and a
// change to its show flag takes effect at once.
const KQ_ERROR_SETUP* error_setup = nullptr;
int error_own_index = 0;
int error_module_count = 0;
KQ_ERROR_MODULE error_modules[KQ_ERROR_MAX_MODULES];

int32_t own_show() {
    return error_setup ? error_setup->show : 0;
}

// The one bounded writer of the registry's texts. It formats into a copy
// first, so a text may take part in its own new value.
void format_bounded(char* destination, size_t size, const char* format, va_list args) {
    char formatted[KQ_ERROR_TEXT_SIZE];
    static_assert(KQ_ERROR_LOCATION_SIZE <= KQ_ERROR_TEXT_SIZE);
    // The clamp keeps vsnprintf inside the local copy, whatever size the caller passes.
    if (size > sizeof formatted) size = sizeof formatted;
    const int n = std::vsnprintf(formatted, size, format, args);
    if (n < 0) formatted[0] = '\0';
    // Copies the text and its terminator only; vsnprintf ended it within size, so it fits the
    // destination.
    std::memcpy(destination, formatted, std::strlen(formatted) + 1);
}

void format_into(char* destination, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void format_into(char* destination, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    format_bounded(destination, size, format, args);
    va_end(args);
}

}  // namespace

int kq_error_init(KQ_ERROR_SETUP* setup) {
    error_setup = setup;
    // Each run with the show flag starts a fresh warnings log.
    if (own_show()) plat_remove(KQ_DSP_WARNING_LOG);
    kq_error_current_module = 0;
    kq_error_code = 0;
    kq_error_text[0] = '\0';
    kq_error_location[0] = '\0';
    kq_error_force = 0;
    for (KQ_ERROR_MODULE& slot : error_modules) slot = KQ_ERROR_MODULE{};
    error_module_count = 0;
    // The count was just reset, so the registry itself takes slot 0. Modules registered before
    // this call have lost their slots and must register again.
    error_own_index = kq_error_add_module("Error", error_messages);
    return 1;
}

int kq_error_deinit() {
    // The slots stay: modules that stopped are still named in late reports.
    error_setup = nullptr;
    return 1;
}

// The search for an existing slot comes before the test for a full registry, so a restarted module
// gets its old index back even with all 100 slots taken. A null table never matches and takes a
// new slot each time.
int kq_error_add_module_n(const char* name, const char* const* messages, int count) {
    if (!name) name = "";
    // A module started again keeps its slot rather than filling the
    // registry with copies of itself.
    for (int i = 0; i < error_module_count; ++i) {
        const KQ_ERROR_MODULE& slot = error_modules[i];
        if (messages && slot.messages == messages && std::strcmp(slot.name, name) == 0) return i;
    }
    if (error_module_count >= KQ_ERROR_MAX_MODULES) {
        kq_error_raise(error_own_index, KQ_ERROR_TOO_MANY_MODULES, own_show());
        // Given to kq_error_raise later, -1 finds no slot, and the report names the module "?".
        return -1;
    }
    // Only a warning: registration goes on with the name cut to 40 characters.
    if (std::strlen(name) > static_cast<size_t>(KQ_ERROR_NAME_MAX))
        kq_error_raise(error_own_index, KQ_ERROR_NAME_TOO_LONG, own_show());

    const int index = error_module_count;
    KQ_ERROR_MODULE& slot = error_modules[index];
    std::strncpy(slot.name, name, KQ_ERROR_NAME_MAX);
    // strncpy writes no terminator when the name fills all 40 characters.
    slot.name[KQ_ERROR_NAME_MAX] = '\0';
    slot.messages = messages;
    // A null table gets a count of 0, so the report never indexes it and shows the code's number
    // instead.
    slot.message_count = messages && count > 0 ? count : 0;
    error_module_count = index + 1;
    return index;
}

void kq_error_report() {
    const KQ_ERROR_MODULE* module = kq_error_module(kq_error_current_module);
    const char* name = module ? module->name : kUnknownModule;
    char unknown[32];
    const char* message = nullptr;
    if (module && kq_error_code >= 0 && kq_error_code < module->message_count)
        message = module->messages[kq_error_code];
    if (!message) {
        format_into(unknown, sizeof unknown, kUnknownCode, kq_error_code);
        message = unknown;
    }

    char text[KQ_ERROR_TEXT_SIZE];
    if (kq_error_location[0])
        format_into(text, sizeof text, "In module %s \n\n %s\n\n%s\n\n%s", name, message, kq_error_text,
                    kq_error_location);
    else
        format_into(text, sizeof text, "In module %s \n\n %s\n\n%s", name, message, kq_error_text);
    kq_dsp_message_box(text, kAlertCaption, kAlertFlags);
    // Cleared so that the next report doesn't repeat this detail. The location stays until it is
    // set again or kq_error_init runs.
    kq_error_text[0] = '\0';
}

void kq_error_alert(const char* text) {
    kq_dsp_message_box(text ? text : "", kAlertCaption, kAlertFlags);
}

void kq_error_set_location(const char* file, int line) {
    format_into(kq_error_location, sizeof kq_error_location, "(File: %s, Line: %d)", file ? file : "", line);
}

void kq_error_set_text(const char* format, ...) {
    // The arguments may include kq_error_text itself, for instance to add words to the present
    // detail, since format_bounded finishes formatting before it writes. A null format empties the
    // detail.
    va_list args;
    va_start(args, format);
    format_bounded(kq_error_text, sizeof kq_error_text, format ? format : "", args);
    va_end(args);
}

void kq_error_raise(int module, int code, int32_t show) {
    // Module and code are recorded even when nothing is shown, so a caller can still read them; a
    // detail not shown waits for the next report.
    kq_error_current_module = module;
    kq_error_code = code;
    if (show || kq_error_force) kq_error_report();
}

const KQ_ERROR_MODULE* kq_error_module(int index) {
    // Tested against the count in use, not the capacity, so empty slots are never handed out.
    if (index < 0 || index >= error_module_count) return nullptr;
    return &error_modules[index];
}

int kq_error_module_count() {
    return error_module_count;
}
