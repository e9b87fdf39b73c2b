/*
 * Fills in a null text or caption, then hands the box to the backend and returns its answer.
 */
#include "platform/win/win.h"

#include "platform/backend/backend.h"

int plat_message_box(PLAT_HWND owner, const char* text, const char* caption, uint32_t flags) {
    const PLAT_BOX_REQUEST box = {owner, text ? text : "", caption, caption ? caption : PLAT_DEFAULT_BOX_CAPTION,
                                  flags};
    return plat_backend()->message_box(&box);
}
