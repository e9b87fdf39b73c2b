// Modal dialogs over a model of their template: the dialog and its controls
// are windows of the table (so the dialog calls work on them), placed in
// pixels from dialog units with base units of 8 x 16; once the procedure has
// seen WM_INITDIALOG, the backend shows the model and answers with the
// control the user chose, which reaches the procedure as WM_COMMAND.
#include <cstring>

#include "platform/win/window_internal.h"

// Hangs from a window entry, and a non-null pointer there is what marks the entry as a dialog. The
// entry owns it until dialog_forget.
struct PLAT_DIALOG_STATE {
    PLAT_DLGPROC proc = nullptr;
    bool ended = false;
    intptr_t result = 0;
};

namespace {

// A dialog unit is a quarter of the base width and an eighth of the base height.
constexpr int32_t kBaseUnitX = 8;
// With these bases a unit is 2 pixels each way: 8 / 4 across and 16 / 8 down.
constexpr int32_t kBaseUnitY = 16;

int32_t units_x(int32_t v) {
    return v * kBaseUnitX / 4;
}
int32_t units_y(int32_t v) {
    return v * kBaseUnitY / 8;
}

// Names match without regard to case, and the first match in the set wins.
const PLAT_DIALOG_RESOURCE* find_template(const char* name) {
    const PLAT_RESOURCES* set = plat_resources();
    if (!set || !name) return nullptr;
    for (int i = 0; i < set->dialog_count; ++i)
        if (set->dialogs[i].name && strcasecmp(set->dialogs[i].name, name) == 0) return &set->dialogs[i];
    return nullptr;
}

WindowEntry* dialog_of(PLAT_HWND dialog) {
    WindowEntry* e = window_lookup(dialog);
    return e && e->dialog ? e : nullptr;
}

// Scans the whole window table, so with duplicate ids the first entry in table order is found.
WindowEntry* control_of(PLAT_HWND dialog, int id) {
    for (WindowEntry* e : window_all())
        if (e->parent == dialog && e->control_id == id && !e->dialog) return e;
    return nullptr;
}

}  // namespace

LRESULT dialog_call(WindowEntry* e, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return e->dialog->proc ? e->dialog->proc(e->handle, message, wparam, lparam) : 0;
}

// Clearing the pointer makes dialog_of refuse the entry from then on, so no later call reaches the
// freed state.
void dialog_forget(WindowEntry* e) {
    delete e->dialog;
    e->dialog = nullptr;
}

// Returns once the dialog has ended or its window is gone. -1 stands for an unknown template, a
// null procedure or no free entry, but also for a negative backend answer, so a procedure that
// ends with -1 looks the same.
intptr_t plat_dialog_box_param(PLAT_HINSTANCE, const char* template_name, PLAT_HWND parent, PLAT_DLGPROC proc,
                               LPARAM param) {
    const PLAT_DIALOG_RESOURCE* res = find_template(template_name);
    if (!res || !proc) return -1;
    WindowEntry* d = window_new_entry();
    if (!d) return -1;
    d->dialog = new PLAT_DIALOG_STATE;
    d->dialog->proc = proc;
    d->title = res->caption ? res->caption : "";
    d->style = res->style;
    d->parent = nullptr;  // owned, not a child: the owner's rectangle is where it starts
    // A template position of (10, 20) is (20, 40) in pixels, counted from the owner's client area
    // until the next call turns it into screen coordinates.
    PLAT_POINT origin = {units_x(res->x), units_y(res->y)};
    plat_client_to_screen(parent, &origin);
    d->rect = {origin.x, origin.y, origin.x + units_x(res->width), origin.y + units_y(res->height)};
    // From here on the dialog is held by handle and looked up again after each message, since a
    // handler may destroy it.
    const PLAT_HWND h = d->handle;
    PLAT_HWND focus = nullptr;
    for (int i = 0; i < res->count; ++i) {
        const PLAT_DIALOG_ITEM& item = res->items[i];
        WindowEntry* c = window_new_entry();
        // When entries run out, the dialog goes on with the controls made so far.
        if (!c) break;
        c->parent = h;
        c->style = WS_CHILD;
        c->control_id = item.id;
        c->control_kind = item.kind;
        c->title = item.text ? item.text : "";
        // Relative to the dialog, unlike its own screen rectangle: an item at (10, 20) sized 50 x
        // 14 becomes (20, 40, 120, 68).
        c->rect = {units_x(item.x), units_y(item.y), units_x(item.x) + units_x(item.width),
                   units_y(item.y) + units_y(item.height)};
        // The first button in template order is offered as the focus, whether default or plain.
        if (!focus && (item.kind == PLAT_DIALOG_DEFAULT_BUTTON || item.kind == PLAT_DIALOG_PUSH_BUTTON))
            focus = c->handle;
    }
    // Sent only when all the controls exist, so the procedure can fill them in. If it ends the
    // dialog here, the loop below never shows it.
    plat_send_message(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);

    std::vector<PLAT_DIALOG_CONTROL> controls;
    while (dialog_of(h) && !dialog_of(h)->dialog->ended) {
        WindowEntry* now = dialog_of(h);
        // Rebuilt on each pass because the last command may have changed texts or controls. The
        // text pointers borrow the entries' titles, so a view serves one pass only.
        controls.clear();
        for (WindowEntry* c : window_all())
            if (c->parent == h && !c->dialog)
                controls.push_back(PLAT_DIALOG_CONTROL{c->control_kind, c->control_id, c->rect.left, c->rect.top,
                                                       c->rect.right - c->rect.left, c->rect.bottom - c->rect.top,
                                                       c->title.c_str()});
        const PLAT_DIALOG_VIEW view = {h,
                                       parent,
                                       now->title.c_str(),
                                       now->rect.left,
                                       now->rect.top,
                                       now->rect.right - now->rect.left,
                                       now->rect.bottom - now->rect.top,
                                       controls.data(),
                                       static_cast<int>(controls.size())};
        const int answer = plat_backend()->dialog(&view);
        // A negative answer ends the dialog without any WM_COMMAND reaching the procedure.
        if (answer < 0) {
            plat_end_dialog(h, -1);
            break;
        }
        // An id without a control still reaches the procedure, with a null handle in lparam.
        WindowEntry* chosen = control_of(h, answer);
        plat_send_message(h, WM_COMMAND, plat_makewparam(static_cast<uint16_t>(answer), BN_CLICKED),
                          reinterpret_cast<LPARAM>(chosen ? chosen->handle : nullptr));
    }
    // A handler that destroyed the window took the result with it, hence -1.
    WindowEntry* done = dialog_of(h);
    if (!done) return -1;
    // Copied out first, because the entry must not be used once the window is destroyed.
    const intptr_t result = done->dialog->result;
    plat_destroy_window(h);
    return result;
}

// Only marks the dialog; the window and its controls stay usable until the handler returns and the
// loop sees the mark. A second call before that replaces the result.
int plat_end_dialog(PLAT_HWND dialog, intptr_t result) {
    WindowEntry* d = dialog_of(dialog);
    if (!d) return 0;
    d->dialog->ended = true;
    d->dialog->result = result;
    return 1;
}

PLAT_HWND plat_get_dlg_item(PLAT_HWND dialog, int id) {
    WindowEntry* c = dialog_of(dialog) ? control_of(dialog, id) : nullptr;
    return c ? c->handle : nullptr;
}

int plat_set_dlg_item_text(PLAT_HWND dialog, int id, const char* text) {
    WindowEntry* c = dialog_of(dialog) ? control_of(dialog, id) : nullptr;
    return c ? plat_set_window_text(c->handle, text) : 0;
}

int plat_get_dlg_item_text(PLAT_HWND dialog, int id, char* buffer, int size) {
    WindowEntry* c = dialog_of(dialog) ? control_of(dialog, id) : nullptr;
    if (!c) {
        // A missing control leaves an empty string, so the caller never reads an unset buffer,
        // provided there is room for the terminator.
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return plat_get_window_text(c->handle, buffer, size);
}
