// Window classes and windows: the table, geometry, showing, moving and
// destroying, painting and the window's pixels. The device sees a window
// only through the backend; every rule here is shared by both backends.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/input/input.h"
#include "platform/os/os_internal.h"
#include "platform/win/menu.h"
#include "platform/dd/dd.h"
#include "platform/win/menu_bar.h"
#include "platform/win/window_internal.h"

namespace {

// A registered class. The strings are copies, so the caller's buffers may go after registration;
// has_menu_name keeps a null menu name apart from an empty one.
struct ClassEntry {
    std::string name;
    PLAT_WNDPROC proc;
    PLAT_HICON icon;
    PLAT_HCURSOR cursor;
    PLAT_HBRUSH background;
    bool has_menu_name;
    std::string menu_name;
};

// Searched in order of registration. Adding or erasing a class can move the entries, so a
// ClassEntry pointer must not be kept across either.
std::vector<ClassEntry> classes;

// Slots of the window table; a slot is reused with the next generation.
struct Slot {
    // The entry is on the heap, so a WindowEntry pointer stays good when the slot table grows; it
    // dies when the slot is freed.
    std::unique_ptr<WindowEntry> entry;
    uint32_t generation = 0;
};
std::vector<Slot> slots;

// A handle holds the slot number plus one in its low 16 bits and the generation above them. Slot 0
// in generation 1 gives 0x10001; the same slot reused gives 0x20001, so the old handle no longer
// matches.
constexpr uintptr_t kSlotBits = 16;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;

// Both are kept as handles, not pointers: a window that has gone is then caught by window_lookup.
PLAT_HWND active_window = nullptr;
PLAT_HWND last_shown = nullptr;

// Compares without regard to ASCII case. A null name matches nothing, so find_class(nullptr) finds
// no class.
bool same_name(const std::string& a, const char* b) {
    if (!b || a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (plat_ascii_lower(a[i]) != plat_ascii_lower(b[i])) return false;
    return true;
}

ClassEntry* find_class(const char* name) {
    for (ClassEntry& c : classes)
        if (same_name(c.name, name)) return &c;
    return nullptr;
}

bool same_rect(const PLAT_RECT& a, const PLAT_RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Tells whether a window can have a menu bar and take device events: one of this process that is
// neither a dialog nor a child.
bool is_top_level(const WindowEntry* e) {
    return !e->remote && !e->dialog && !(e->style & WS_CHILD);
}

// Gives the frame and the client picture the size of the outer rectangle, both in one pitch. The
// client picture thus has spare rows when there is a menu bar, and a bar that changes height needs
// no new buffers. A new size clears both pictures and invalidates pixel pointers handed out
// before.
void resize_buffers(WindowEntry* e) {
    const int32_t w = std::max<int32_t>(e->rect.right - e->rect.left, 0);
    const int32_t h = std::max<int32_t>(e->rect.bottom - e->rect.top, 0);
    if (w == e->frame_width && h == e->frame_height && !e->frame.empty()) return;
    e->frame_width = w;
    e->frame_height = h;
    e->frame.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    e->client.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
}

// Icon handles count from 1, so handle 1 is icons[0] and handle 0 means none. The resource draws
// into a zeroed buffer that lives only until this function returns.
void set_icon(WindowEntry* e, PLAT_HICON icon) {
    const PLAT_RESOURCES* set = plat_resources();
    if (!icon || !set || icon > static_cast<PLAT_HICON>(set->icon_count)) return;
    const PLAT_ICON_RESOURCE& res = set->icons[icon - 1];
    if (res.width <= 0 || res.height <= 0 || !res.draw) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(res.width) * static_cast<size_t>(res.height), 0);
    res.draw(pixels.data(), res.width, res.height);
    plat_backend()->window_set_icon(e->native, pixels.data(), res.width, res.height);
}

// Packs two coordinates into 16 bits each; negative ones wrap, so (-8, 20) becomes 0x0014FFF8 and
// the receiver must sign-extend the halves.
LPARAM point_lparam(int32_t x, int32_t y) {
    return plat_makelparam(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

// Sends what a new rectangle means: WM_MOVE with the client's screen origin,
// WM_SIZE with the client's size, each only when it changed.
void announce_geometry(WindowEntry* e, const PLAT_RECT& before) {
    // The handle is copied because a window procedure may destroy the window during either
    // message; e may be used again only after a lookup of h succeeds.
    const PLAT_HWND h = e->handle;
    // Moving {0, 0, 640, 480} to {10, 10, 650, 490} changes the origin but neither extent, so it
    // sends WM_MOVE alone.
    const bool moved = before.left != e->rect.left || before.top != e->rect.top;
    const bool sized = (before.right - before.left) != (e->rect.right - e->rect.left) ||
                       (before.bottom - before.top) != (e->rect.bottom - e->rect.top);
    // The buffers are replaced before WM_SIZE is sent, so a handler that asks for the client
    // pixels gets the new ones.
    if (sized) {
        resize_buffers(e);
        if (e->native) plat_window_present(h);
    }
    if (moved && window_lookup(h))
        plat_send_message(h, WM_MOVE, 0, point_lparam(e->rect.left, e->rect.top + window_bar_height(e)));
    if (sized && window_lookup(h)) {
        const WPARAM kind = e->state == PLAT_NATIVE_MAXIMISED ? SIZE_MAXIMIZED : SIZE_RESTORED;
        plat_send_message(h, WM_SIZE, kind, point_lparam(window_client_width(e), window_client_height(e)));
    }
}

}  // namespace

// ---- the table ----

WindowEntry* window_lookup(PLAT_HWND window, bool local_only) {
    // Resolves a handle to its live entry, or null. Slot number 0 is never given out, so a null
    // handle fails here too. With local_only set, a window of another process counts as missing.
    const uintptr_t value = reinterpret_cast<uintptr_t>(window);
    const uintptr_t index = (value & kSlotMask);
    if (index == 0 || index > slots.size()) return nullptr;
    Slot& slot = slots[index - 1];
    if (!slot.entry || (value >> kSlotBits) != slot.generation || !slot.entry->alive) return nullptr;
    if (local_only && slot.entry->remote) return nullptr;
    return slot.entry.get();
}

size_t window_slot_count() {
    return slots.size();
}

// Takes a bare slot index, counted from 0, and checks no generation. Remote entries are returned
// too, so callers that want local windows must test for that.
WindowEntry* window_in_slot(size_t slot) {
    if (slot >= slots.size()) return nullptr;
    WindowEntry* e = slots[slot].entry.get();
    return e && e->alive ? e : nullptr;
}

// Takes a snapshot, so windows made later are not in it. The pointers are not owned, and freeing
// an entry leaves its pointer in the list dangling.
std::vector<WindowEntry*> window_all() {
    std::vector<WindowEntry*> list;
    for (size_t i = 0; i < slots.size(); ++i)
        if (WindowEntry* e = window_in_slot(i)) list.push_back(e);
    return list;
}

// Takes the first free slot or adds one, and returns null once 65535 slots are in use, the most
// that the low 16 bits can number from 1.
WindowEntry* window_new_entry() {
    size_t index = 0;
    while (index < slots.size() && slots[index].entry) ++index;
    if (index == slots.size()) {
        if (slots.size() >= kSlotMask) return nullptr;
        slots.emplace_back();
    }
    Slot& slot = slots[index];
    // Raised before the handle is built, so handles from the slot's earlier use stop matching.
    ++slot.generation;
    slot.entry = std::make_unique<WindowEntry>();
    slot.entry->alive = true;
    slot.entry->handle = reinterpret_cast<PLAT_HWND>((uintptr_t{slot.generation} << kSlotBits) | (index + 1));
    return slot.entry.get();
}

// Empties the slot but keeps it in the table with its generation, which the next window in it
// counts on from.
void window_free_entry(WindowEntry* entry) {
    for (Slot& slot : slots)
        if (slot.entry.get() == entry) slot.entry.reset();
}

int32_t window_bar_height(const WindowEntry* e) {
    if (!is_top_level(e)) return 0;
    return plat_menu_bar_height(e->handle);
}

int32_t window_client_width(const WindowEntry* e) {
    return std::max<int32_t>(e->rect.right - e->rect.left, 0);
}

// The bar's rows come off the outer height: 480 rows with a 20-row bar leave 460. A window shorter
// than its bar has client height 0, not a negative one.
int32_t window_client_height(const WindowEntry* e) {
    return std::max<int32_t>(e->rect.bottom - e->rect.top - window_bar_height(e), 0);
}

PLAT_HWND window_active() {
    return window_lookup(active_window) ? active_window : nullptr;
}

// Makes a window the active one. The previous one is deactivated first, so it hears WA_INACTIVE
// before the new one hears WA_ACTIVE; active_window is set before the messages, so handlers
// already see the new state.
void window_activate(WindowEntry* e) {
    // Activating the active window again sends nothing.
    if (active_window == e->handle && window_lookup(active_window)) return;
    if (WindowEntry* previous = window_lookup(active_window)) window_deactivate(previous);
    active_window = e->handle;
    plat_input_window_focus(e->handle, 1);
    const uint16_t minimised = e->state == PLAT_NATIVE_MINIMISED ? 1 : 0;
    plat_send_message(e->handle, WM_ACTIVATE, plat_makewparam(WA_ACTIVE, minimised), 0);
    if (window_lookup(e->handle)) plat_send_message(e->handle, WM_SETFOCUS, 0, 0);
}

void window_deactivate(WindowEntry* e) {
    // A window that is not active has nothing to lose, so hiding such a window sends no messages.
    if (active_window != e->handle) return;
    // Cleared before the messages go out: a handler that gets back here for the same window
    // returns at once.
    active_window = nullptr;
    keys_forget();
    plat_input_window_focus(e->handle, 0);
    const uint16_t minimised = e->state == PLAT_NATIVE_MINIMISED ? 1 : 0;
    plat_send_message(e->handle, WM_ACTIVATE, plat_makewparam(WA_INACTIVE, minimised), 0);
    if (window_lookup(e->handle)) plat_send_message(e->handle, WM_KILLFOCUS, 0, 0);
}

// Picks the window that a device event belongs to. A live named window either takes the event or,
// as a child or dialog, yields null; there is no fallback then. An unknown or null name falls to
// the active window, then to the last one shown.
WindowEntry* window_event_target(PLAT_HWND named) {
    if (WindowEntry* e = window_lookup(named)) return is_top_level(e) ? e : nullptr;
    if (WindowEntry* e = window_lookup(active_window)) return e;
    if (WindowEntry* e = window_lookup(last_shown)) return e;
    return nullptr;
}

// Changes the state of a native window and tells the backend; an unchanged state does nothing. No
// WM_SIZE is sent from here, so a caller whose program must hear of it has to send one.
void window_set_native_state(WindowEntry* e, PLAT_NATIVE_STATE state) {
    if (!e->native || e->state == state) return;
    e->state = state;
    plat_backend()->window_set_state(e->native, state);
    instance_note_iconic(e);
}

void window_device_geometry(WindowEntry* e, int32_t x, int32_t y, int32_t width, int32_t height) {
    const PLAT_RECT now = {x, y, x + width, y + height};
    // plat_set_window_pos stores the rectangle before it calls the backend, which is what lets the
    // echo match here.
    if (same_rect(now, e->rect)) return;  // our own change coming back from the device
    const PLAT_HWND h = e->handle;
    plat_send_message(h, WM_ENTERSIZEMOVE, 0, 0);
    if (!window_lookup(h)) return;
    // Read after WM_ENTERSIZEMOVE, since its handler may have moved the window itself.
    const PLAT_RECT before = e->rect;
    e->rect = now;
    announce_geometry(e, before);
    if (window_lookup(h)) plat_send_message(h, WM_EXITSIZEMOVE, 0, 0);
}

// Presents the visible windows whose menu bar has changed since their last frame, going by the
// revision that plat_window_present recorded. Walking by index looks each slot up afresh.
void window_present_if_menus_changed() {
    for (size_t i = 0; i < window_slot_count(); ++i) {
        const WindowEntry* e = window_in_slot(i);
        if (e && e->native && e->visible && plat_menu_bar_revision(e->handle) != e->presented_revision)
            plat_window_present(e->handle);
    }
}

// ---- classes ----

int plat_register_class(const PLAT_WNDCLASS* wc) {
    // A class needs a name that is not empty and a window procedure; without them the answer is 0,
    // as for a duplicate.
    if (!wc || !wc->class_name || !*wc->class_name || !wc->proc) return 0;
    if (find_class(wc->class_name)) return 0;
    ClassEntry c{wc->class_name, wc->proc, wc->icon, wc->cursor, wc->background, wc->menu_name != nullptr,
                 wc->menu_name ? wc->menu_name : ""};
    classes.push_back(std::move(c));
    // Windows answers with an atom; any non-zero value serves.
    return static_cast<int>(0xC000 + classes.size());
}

int plat_unregister_class(const char* class_name, PLAT_HINSTANCE) {
    // Fails while a local window still has this class. The instance is ignored, as classes are
    // known by name alone.
    ClassEntry* c = find_class(class_name);
    if (!c) return 0;
    for (WindowEntry* e : window_all())
        if (!e->remote && same_name(e->class_name, class_name)) return 0;
    classes.erase(classes.begin() + (c - classes.data()));
    return 1;
}

// ---- windows ----

PLAT_HWND plat_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                             int32_t x, int32_t y, int32_t width, int32_t height, PLAT_HWND parent,
                             PLAT_HMENU menu, PLAT_HINSTANCE instance, void* param) {
    ClassEntry* c = find_class(class_name);
    if (!c) return nullptr;
    // A child needs a live local parent. For a top-level window the parent handle is stored
    // without a check.
    if ((style & WS_CHILD) && !window_lookup(parent)) return nullptr;
    WindowEntry* e = window_new_entry();
    if (!e) return nullptr;
    // The window takes its own copy of the class's values, so messages need no class lookup.
    e->class_name = c->name;
    e->proc = c->proc;
    e->background = c->background;
    e->class_cursor = c->cursor;
    e->title = title ? title : "";
    // WS_VISIBLE is kept out of the stored style. The visible flag holds that fact, and
    // plat_get_window_long adds the bit back when asked.
    e->style = style & ~WS_VISIBLE;
    e->parent = parent;
    // A negative extent counts as 0: x 100 with width -5 gives right 100, an empty window.
    e->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    const PLAT_HWND h = e->handle;
    const bool top = !(style & WS_CHILD);
    if (top) {
        // A menu that cannot be attached leaves the window without one, as
        // the menu module records it; the window is still made.
        plat_menu_window_created(h, instance, c->has_menu_name ? c->menu_name.c_str() : nullptr, menu);
        const PLAT_NATIVE_WINDOW_DESC desc = {h, e->title.c_str(), x, y, e->rect.right - x, e->rect.bottom - y,
                                              (style & WS_POPUP) ? 1 : 0};
        e->native = plat_backend()->window_create(&desc);
        // Undoes the menu and the entry. The program has heard of no window yet, so no WM_DESTROY
        // is sent.
        if (!e->native) {
            plat_menu_window_destroyed(h);
            window_free_entry(e);
            return nullptr;
        }
        // Done before WM_CREATE, so the handler can already draw into the client pixels.
        resize_buffers(e);
        set_icon(e, c->icon);
        instance_acquire(e);
        // Balanced in plat_destroy_window, which turns the watch off once no native window is
        // left.
        signals_watch(true);
    }
    // Carries the caller's own arguments: the title may be null here, the style still has
    // WS_VISIBLE, and a negative size is not clamped. Note the field order, height before width
    // and y before x.
    PLAT_CREATESTRUCT cs = {param, instance, menu, parent, height, width, y, x, style, title, class_name, ex_style};
    // A refusal takes the normal way out, so the window procedure hears WM_DESTROY after returning
    // -1.
    if (plat_send_message(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        plat_destroy_window(h);
        return nullptr;
    }
    // The handler may have destroyed the window and still returned another value.
    if (!window_lookup(h)) return nullptr;
    // Showing comes after WM_CREATE and can run the window procedure again through activation,
    // hence one more lookup before the handle is returned.
    if (style & WS_VISIBLE) plat_show_window(h, SW_SHOW);
    return window_lookup(h) ? h : nullptr;
}

int plat_destroy_window(PLAT_HWND window) {
    WindowEntry* e = window_lookup(window);
    // A handler that destroys its window again during WM_DESTROY gets 0, and the outer call
    // finishes the work.
    if (!e || e->destroying) return 0;
    e->destroying = true;
    // Children go first, as their owner's WM_DESTROY may still name them.
    for (WindowEntry* child : window_all())
        if (child->parent == window && child != e) plat_destroy_window(child->handle);
    if (e->visible && e->native) plat_backend()->window_show(e->native, 0);
    // The handle is still good during WM_DESTROY, so the handler can query the window.
    plat_send_message(window, WM_DESTROY, 0, 0);
    // Follows WM_DESTROY, so messages that the handler posted to the window are dropped with the
    // rest.
    queue_drop_window(window);
    // The active window is just forgotten: no WM_ACTIVATE or WM_KILLFOCUS goes to a window being
    // destroyed.
    if (active_window == window) {
        active_window = nullptr;
        keys_forget();
        plat_input_window_focus(window, 0);
    }
    if (last_shown == window) last_shown = nullptr;
    // The menu and the instance are let go while the native window still exists; the entry goes
    // last, as these steps read it.
    if (e->native) {
        plat_menu_window_destroyed(window);
        instance_release(e);
        plat_backend()->window_destroy(e->native);
        e->native = nullptr;
    }
    dialog_forget(e);
    window_free_entry(e);
    bool any_top = false;
    for (WindowEntry* other : window_all()) any_top = any_top || (other->native != nullptr);
    if (!any_top) signals_watch(false);
    return 1;
}

// A local handle is settled by the table. For a window of another process the entry alone proves
// little, so that process is checked too.
int plat_is_window(PLAT_HWND window) {
    if (window_lookup(window)) return 1;
    const WindowEntry* remote = window_lookup(window, false);
    return remote && instance_remote_alive(remote) ? 1 : 0;
}

// Returns whether the window was visible before the call, not whether the call worked. A window of
// another process gets the command passed on.
int plat_show_window(PLAT_HWND window, int command) {
    WindowEntry* e = window_lookup(window);
    if (!e) {
        const WindowEntry* remote = window_lookup(window, false);
        return remote ? instance_remote_command(remote, "show", command) : 0;
    }
    const int was_visible = e->visible ? 1 : 0;
    if (command == SW_HIDE) {
        if (e->visible && e->native) plat_backend()->window_show(e->native, 0);
        e->visible = false;
        window_deactivate(e);
        return was_visible;
    }
    if (e->native) {
        // The frame is composed and handed over before the window appears, so it opens with its
        // current picture.
        if (!e->visible) plat_window_present(window);
        plat_backend()->window_show(e->native, 1);
    }
    e->visible = true;
    if (is_top_level(e)) last_shown = window;
    // SW_SHOW falls to the default and keeps the state, so a minimised window stays minimised;
    // SW_RESTORE brings it back to normal.
    switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: window_set_native_state(e, PLAT_NATIVE_MINIMISED); break;
    case SW_MAXIMIZE: window_set_native_state(e, PLAT_NATIVE_MAXIMISED); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: window_set_native_state(e, PLAT_NATIVE_NORMAL); break;
    default: break;
    }
    // Runs once in a window's life: later shows neither invalidate nor activate it here.
    if (!e->shown_once && is_top_level(e)) {
        // The first activation is sent even where no window manager would
        // give the window the focus (a bare X server).
        e->shown_once = true;
        plat_invalidate_rect(window, nullptr, 1);
        window_activate(e);
    }
    return was_visible;
}

int plat_set_window_pos(PLAT_HWND window, PLAT_HWND insert_after, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint32_t flags) {
    WindowEntry* e = window_lookup(window);
    if (!e) return 0;
    const PLAT_RECT before = e->rect;
    PLAT_RECT now = before;
    // Shifts the far edges before the near ones are overwritten, which keeps the size: {10, 10,
    // 110, 60} moved to (30, 10) becomes {30, 10, 130, 60}.
    if (!(flags & SWP_NOMOVE)) {
        now.right += x - now.left;
        now.bottom += y - now.top;
        now.left = x;
        now.top = y;
    }
    // Measured from the new origin, so a call that both moves and sizes comes out right.
    if (!(flags & SWP_NOSIZE)) {
        now.right = now.left + std::max(width, 0);
        now.bottom = now.top + std::max(height, 0);
    }
    const bool changed = !same_rect(now, before);
    if (changed) {
        // Must come before the backend call, as window_device_geometry knows our own change by
        // this rectangle.
        e->rect = now;
        if (e->native)
            plat_backend()->window_set_geometry(e->native, now.left, now.top, now.right - now.left,
                                                now.bottom - now.top);
    }
    // PLAT_HWND_TOP is null, so a null insert_after raises the window unless SWP_NOZORDER is
    // given. Other values of insert_after have no effect.
    if (!(flags & SWP_NOZORDER) && insert_after == PLAT_HWND_TOP && e->native)
        plat_backend()->window_raise(e->native);
    // The messages come after the backend work because a handler may destroy the window, after
    // which e is gone.
    if (changed) announce_geometry(e, before);
    if ((flags & SWP_SHOWWINDOW) && window_lookup(window)) plat_show_window(window, SW_SHOW);
    return 1;
}

int plat_get_window_rect(PLAT_HWND window, PLAT_RECT* rect) {
    const WindowEntry* e = window_lookup(window);
    if (!e || !rect) return 0;
    *rect = e->rect;
    return 1;
}

int plat_get_client_rect(PLAT_HWND window, PLAT_RECT* rect) {
    const WindowEntry* e = window_lookup(window);
    if (!e || !rect) return 0;
    *rect = {0, 0, window_client_width(e), window_client_height(e)};
    return 1;
}

int plat_client_to_screen(PLAT_HWND window, PLAT_POINT* point) {
    const WindowEntry* e = window_lookup(window);
    if (!e || !point) return 0;
    // Converts in place, adding the client's origin: the outer corner, moved down by the bar's
    // rows.
    point->x += e->rect.left;
    point->y += e->rect.top + window_bar_height(e);
    return 1;
}

int plat_adjust_window_rect(PLAT_RECT* rect, uint32_t, int has_menu) {
    if (!rect) return 0;
    // Grows the rectangle upwards, so a client area asked for at top 0 gets a negative top. The
    // style plays no part, since decorations count 0.
    if (has_menu) rect->top -= PLAT_MENU_BAR_HEIGHT;
    return 1;
}

int32_t plat_get_window_long(PLAT_HWND window, int index) {
    const WindowEntry* e = window_lookup(window);
    if (!e || index != GWL_STYLE) return 0;
    // The visible bit comes from the flag, so it is right after a show or hide that left the style
    // alone.
    return static_cast<int32_t>(e->style | (e->visible ? WS_VISIBLE : 0));
}

int32_t plat_set_window_long(PLAT_HWND window, int index, int32_t value) {
    WindowEntry* e = window_lookup(window);
    if (!e || index != GWL_STYLE) return 0;
    const int32_t previous = plat_get_window_long(window, index);
    // WS_VISIBLE in the value is ignored; plat_show_window is the way to change visibility.
    // Changing WS_CHILD changes whether the window counts as top-level.
    e->style = static_cast<uint32_t>(value) & ~WS_VISIBLE;
    return previous;
}

int plat_set_window_text(PLAT_HWND window, const char* text) {
    WindowEntry* e = window_lookup(window);
    if (!e) return 0;
    e->title = text ? text : "";
    if (e->native) plat_backend()->window_set_title(e->native, e->title.c_str());
    return 1;
}

int plat_get_window_text(PLAT_HWND window, char* buffer, int size) {
    const WindowEntry* e = window_lookup(window);
    if (!e || !buffer || size <= 0) return 0;
    // Leaves room for the terminator: "Hello" with size 4 copies "Hel" and returns 3.
    const size_t n = std::min(e->title.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, e->title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int plat_get_system_metrics(int index) {
    // The screen is the emulated display's: the desktop (the device's
    // screen) until a program sets a mode of its own.
    const PLAT_DD_MODE screen = plat_dd_screen_mode();
    if (index == SM_CXSCREEN) return static_cast<int>(screen.width);
    if (index == SM_CYSCREEN) return static_cast<int>(screen.height);
    return 0;
}

int plat_is_iconic(PLAT_HWND window) {
    if (const WindowEntry* e = window_lookup(window)) return e->state == PLAT_NATIVE_MINIMISED ? 1 : 0;
    const WindowEntry* remote = window_lookup(window, false);
    return remote ? instance_remote_iconic(remote) : 0;
}

// Finds the first match in slot order, hidden windows included. The class ignores ASCII case but
// the title must match exactly; a null argument matches anything, though both null find nothing.
PLAT_HWND plat_find_window(const char* class_name, const char* title) {
    if (!class_name && !title) return nullptr;
    for (WindowEntry* e : window_all()) {
        if (!is_top_level(e) || e->destroying) continue;
        if (class_name && !same_name(e->class_name, class_name)) continue;
        if (title && e->title != title) continue;
        return e->handle;
    }
    // Another process's window is known by its class only.
    return class_name && !title ? instance_find_remote(class_name) : nullptr;
}

// Popups are not tracked, so a window is its own answer.
PLAT_HWND plat_get_last_active_popup(PLAT_HWND window) {
    return plat_is_window(window) ? window : nullptr;
}

int plat_bring_window_to_top(PLAT_HWND window) {
    if (WindowEntry* e = window_lookup(window)) {
        if (e->native) plat_backend()->window_raise(e->native);
        return 1;
    }
    const WindowEntry* remote = window_lookup(window, false);
    return remote ? instance_remote_command(remote, "raise", 0) : 0;
}

// Asks the device for the focus and returns 1 without waiting for it; active_window is not changed
// here.
int plat_set_foreground_window(PLAT_HWND window) {
    if (WindowEntry* e = window_lookup(window)) {
        if (e->native) plat_backend()->window_focus(e->native);
        return 1;
    }
    const WindowEntry* remote = window_lookup(window, false);
    return remote ? instance_remote_command(remote, "foreground", 0) : 0;
}

// ---- painting and pixels ----

int plat_invalidate_rect(PLAT_HWND window, const PLAT_RECT*, int erase) {
    // The rectangle is ignored and the whole client area becomes invalid. An erase request sticks
    // until plat_begin_paint, even if a later call passes 0.
    WindowEntry* e = window_lookup(window);
    if (!e) return 0;
    e->invalid = true;
    e->erase = e->erase || erase != 0;
    return 1;
}

int plat_update_window(PLAT_HWND window) {
    WindowEntry* e = window_lookup(window);
    if (!e) return 0;
    // Sent directly, ahead of queued messages. The invalid flag is cleared by plat_begin_paint, so
    // a handler that skips it leaves the window invalid.
    if (e->invalid) plat_send_message(window, WM_PAINT, 0, 0);
    return 1;
}

int plat_begin_paint(PLAT_HWND window, PLAT_PAINTSTRUCT* paint) {
    WindowEntry* e = window_lookup(window);
    if (!e || !paint) return 0;
    // The flags are cleared before WM_ERASEBKGND goes out, so an invalidation made by that handler
    // is kept for the next paint. The paint's erase field is 1 when erasing was asked for and the
    // handler returned 0.
    const bool erase = e->erase;
    e->invalid = false;
    e->erase = false;
    // The background is erased now, unless the window procedure does it.
    const bool erased = erase && plat_send_message(window, WM_ERASEBKGND, 0, 0) != 0;
    *paint = {window, erased ? 0 : (erase ? 1 : 0), {0, 0, window_client_width(e), window_client_height(e)}};
    return 1;
}

int plat_end_paint(PLAT_HWND window, const PLAT_PAINTSTRUCT*) {
    // Painting ends without presenting: the picture reaches the device through
    // plat_window_present.
    return window_lookup(window) ? 1 : 0;
}

// Gives direct access to the client picture. Rows are frame_width pixels apart, and the pointer
// holds until the window is resized or destroyed.
int plat_window_client_pixels(PLAT_HWND window, PLAT_WINDOW_PIXELS* pixels) {
    WindowEntry* e = window_lookup(window);
    if (!e || !e->native || !pixels) return 0;
    *pixels = {e->client.data(), window_client_width(e), window_client_height(e), e->frame_width};
    return 1;
}

int plat_window_present(PLAT_HWND window) {
    WindowEntry* e = window_lookup(window);
    if (!e || !e->native) return 0;
    // Limited to the frame's height, as a window shorter than its bar would otherwise give a
    // negative row count below.
    const int32_t bar = std::min(window_bar_height(e), e->frame_height);
    const size_t stride = static_cast<size_t>(e->frame_width);
    // The client picture keeps the frame's pitch, so this is one copy.
    const size_t rows = static_cast<size_t>(e->frame_height - bar);
    std::copy(e->client.begin(), e->client.begin() + static_cast<ptrdiff_t>(rows * stride),
              e->frame.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(bar) * stride));
    // Drawn after the copy and given the whole frame, so an open drop-down can cover the picture.
    if (bar > 0) plat_menu_bar_draw(window, e->frame.data(), e->frame_width, e->frame_height, e->frame_width);
    // Marks this menu state as shown, which keeps window_present_if_menus_changed from presenting
    // it again.
    e->presented_revision = plat_menu_bar_revision(window);
    plat_backend()->window_present(e->native, e->frame.data(), e->frame_width, e->frame_height,
                                   e->frame_width);
    return 1;
}
