/*
 * Shows a message box through SDL for a request that carries Windows-style flags. The flags first
 * become a plan: which buttons in what order, which of them Return and Escape press, and which
 * icon. The plan is then copied into SDL's structures beside the UTF-8 title and text, and the
 * same plan turns what SDL reports back into an answer. Nothing is kept between calls, and
 * planning and answering need no display.
 */
#include "platform/backend/sdl/sdl_box.h"

#include <SDL_messagebox.h>

#include <cstdio>
#include <string>

#include "platform/backend/sdl/sdl_text.h"

namespace {

// Box types and the answers beyond those the window module names.
constexpr uint32_t kTypeMask = 0x0000000F;
constexpr uint32_t kIconMask = 0x000000F0;
constexpr uint32_t kDefaultMask = 0x00000F00;
constexpr int kDefaultShift = 8;
constexpr uint32_t kAbortRetryIgnore = 0x2;
constexpr uint32_t kYesNoCancel = 0x3;
constexpr uint32_t kRetryCancel = 0x5;
constexpr uint32_t kCancelTryContinue = 0x6;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdTryAgain = 10;
constexpr int kIdContinue = 11;

constexpr PLAT_SDL_BOX_BUTTON kOk = {IDOK, "OK"};
constexpr PLAT_SDL_BOX_BUTTON kCancel = {IDCANCEL, "Cancel"};
constexpr PLAT_SDL_BOX_BUTTON kAbort = {kIdAbort, "Abort"};
constexpr PLAT_SDL_BOX_BUTTON kRetry = {kIdRetry, "Retry"};
constexpr PLAT_SDL_BOX_BUTTON kIgnore = {kIdIgnore, "Ignore"};
constexpr PLAT_SDL_BOX_BUTTON kYes = {IDYES, "Yes"};
constexpr PLAT_SDL_BOX_BUTTON kNo = {IDNO, "No"};
constexpr PLAT_SDL_BOX_BUTTON kTryAgain = {kIdTryAgain, "Try Again"};
constexpr PLAT_SDL_BOX_BUTTON kContinue = {kIdContinue, "Continue"};

// The icon bits form one number and not separate flags, so they are compared whole: 0x30 is the
// exclamation mark, not 0x10 plus 0x20. SDL has no question icon, so a question shares the
// information one.
uint32_t icon_flags(uint32_t flags) {
    switch (flags & kIconMask) {
    case MB_ICONHAND: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    case MB_ICONQUESTION:
    case MB_ICONASTERISK: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

}  // namespace

PLAT_SDL_BOX_PLAN plat_sdl_box_plan(uint32_t flags) {
    PLAT_SDL_BOX_PLAN plan{};
    // There is no check for room, so no case below may add more than the three buttons the plan
    // holds.
    auto add = [&plan](PLAT_SDL_BOX_BUTTON b) { plan.buttons[plan.count++] = b; };
    switch (flags & kTypeMask) {
    case MB_OKCANCEL: add(kOk); add(kCancel); break;
    case kAbortRetryIgnore: add(kAbort); add(kRetry); add(kIgnore); break;
    case kYesNoCancel: add(kYes); add(kNo); add(kCancel); break;
    case MB_YESNO: add(kYes); add(kNo); break;
    case kRetryCancel: add(kRetry); add(kCancel); break;
    case kCancelTryContinue: add(kCancel); add(kTryAgain); add(kContinue); break;
    default: add(kOk); break;
    }
    // A default beyond the last button falls back on the first, as Windows does.
    const int wanted = static_cast<int>((flags & kDefaultMask) >> kDefaultShift);
    // Flags of 0x200 ask for index 2; on a Yes/No box, whose count is 2, that is out of range and
    // index 0 is used.
    plan.default_index = wanted < plan.count ? wanted : 0;
    plan.escape_index = plan.default_index;
    // Cancel takes over Escape where the box has it. Otherwise Escape keeps the default button, so
    // a Yes/No box closed without a choice gives its default answer.
    for (int i = 0; i < plan.count; ++i)
        if (plan.buttons[i].answer == IDCANCEL) plan.escape_index = i;
    plan.sdl_flags = icon_flags(flags);
    return plan;
}

int plat_sdl_box_answer(const PLAT_SDL_BOX_PLAN& plan, int sdl_button) {
    for (int i = 0; i < plan.count; ++i)
        if (plan.buttons[i].answer == sdl_button) return sdl_button;
    // The -1 of a closed box matches no button, as the answers are all positive, and so ends here.
    return plan.buttons[plan.escape_index].answer;
}

int plat_sdl_message_box(const PLAT_BOX_REQUEST* box, SDL_Window* parent) {
    const PLAT_SDL_BOX_PLAN plan = plat_sdl_box_plan(box->flags);
    // Both strings must outlive the SDL call, because data holds pointers into them.
    const std::string title = plat_sdl_utf8(box->title);
    const std::string text = plat_sdl_utf8(box->text);
    SDL_MessageBoxButtonData buttons[3] = {};
    for (int i = 0; i < plan.count; ++i) {
        Uint32 flags = 0;
        if (i == plan.default_index) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == plan.escape_index) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The answer itself serves as SDL's button id, so the reported id needs no translation
        // from an index.
        buttons[i] = {flags, plan.buttons[i].answer, plan.buttons[i].label};
    }
    const SDL_MessageBoxData data = {plan.sdl_flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                     parent,
                                     title.c_str(),
                                     text.c_str(),
                                     plan.count,
                                     buttons,
                                     nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // Nowhere to show it: the message still reaches whoever started us.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        std::fflush(stderr);
        return IDOK;
    }
    return plat_sdl_box_answer(plan, pressed);
}
