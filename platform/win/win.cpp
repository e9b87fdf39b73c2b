#include "platform/win/win.h"

#include "platform/backend/backend.h"

namespace {

// What Windows titles a box whose caller gave no caption.
constexpr const char* kDefaultCaption = "Error";

}  // namespace

int plat_message_box(PLAT_HWND owner, const char* text, const char* caption, uint32_t flags) {
    const PLAT_BOX_REQUEST box = {owner, text ? text : "", caption, caption ? caption : kDefaultCaption,
                                  flags};
    return plat_backend()->message_box(&box);
}
