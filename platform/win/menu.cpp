/*
 * Keeps menus in a table of slots and hands out numbers instead of pointers, so a call turns its
 * handle into a menu with lookup and fails once the slot has moved on. Items name their submenus
 * by handle too, while parent and window record who holds a menu, which is at most one holder. The
 * building calls check an item with make_item and then link its popup with adopt; destroy follows
 * the same links downwards. Window records sit in a second table, which the menu bar code reaches
 * through find_window. Edits raise one shared counter that feeds the bar's revision number.
 */
#include "platform/win/menu.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/win/menu_internal.h"
#include "platform/win/resources.h"

using plat_menu::Item;

namespace {

// A handle is (generation << kSlotBits) | (slot + 1): never 0, and stale as
// soon as its slot's generation moves on.
constexpr uint32_t kSlotBits = 12;
// Slots are numbered from 1 in the 12 low bits, so 1 to 4095 can be used and 0 means no menu. The
// same value masks those bits out of a handle.
constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 1;
// The 20 bits above the slot number, up to 1048575; destroy retires a slot that has got there.
constexpr uint32_t kMaxGeneration = (1u << (32 - kSlotBits)) - 1;
// Depth of nested popups a template may open.
constexpr int kMaxTemplateDepth = plat_menu::kMaxLevels;
// What an item may store. MF_BYPOSITION and MF_END only steer a call or a template, so make_item
// drops them with this mask.
constexpr uint32_t kItemStateFlags = MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR;
// The id a popup carries, and the answer of plat_get_menu_item_id for a bad menu or position.
constexpr uint32_t kNoItemId = 0xFFFFFFFF;

// One slot of the table. A menu never has both a parent and a window: can_adopt refuses one that a
// window shows, and plat_set_menu refuses one that has a parent.
struct Menu {
    uint32_t generation;
    bool live;
    PLAT_HMENU parent;  // the menu holding it as a popup, else 0
    PLAT_HWND window;   // the window showing it as its bar, else NULL
    std::vector<Item> items;
};

// Grows in new_menu and never shrinks. Growing may move the menus, so across new_menu keep a
// handle, not a Menu pointer.
std::vector<Menu> slots;
// Indexes from 0, without the 1 that handles add; the slot freed last is reused first.
std::vector<uint32_t> free_slots;
// One record for each announced window. Adding or erasing one may move the others.
std::vector<plat_menu::Window> windows;
uint32_t edit_count = 0;

// Slot and generation must both match. The first menu gets 0x1001 (generation 1, slot number 1);
// when it is destroyed and its slot reused, the new handle is 0x2001, and the old one fails
// because it carries 1 where the slot now says 2. Handle 0 has slot number 0 and fails at once.
Menu* lookup(PLAT_HMENU handle) {
    const uint32_t slot = (handle & kMaxSlots);
    if (slot == 0 || slot > slots.size()) return nullptr;
    Menu& menu = slots[slot - 1];
    if (!menu.live || menu.generation != handle >> kSlotBits) return nullptr;
    return &menu;
}

// Returns 0 once the table is full and no slot is free for reuse.
PLAT_HMENU new_menu() {
    uint32_t slot;
    if (!free_slots.empty()) {
        slot = free_slots.back();
        free_slots.pop_back();
    } else {
        if (slots.size() >= kMaxSlots) return 0;
        slots.push_back(Menu{0, false, 0, nullptr, {}});
        slot = static_cast<uint32_t>(slots.size() - 1);
    }
    Menu& menu = slots[slot];
    // Raised before the handle is made, so a new slot starts at 1 and a reused one differs from
    // its earlier handles.
    menu.generation++;
    menu.live = true;
    menu.parent = 0;
    menu.window = nullptr;
    menu.items.clear();
    edit_count++;
    return (menu.generation << kSlotBits) | (slot + 1);
}

// Clears both ends of the link: the window's record and the menu's own field.
void detach_from_window(Menu& menu) {
    if (!menu.window) return;
    for (plat_menu::Window& w : windows)
        if (w.window == menu.window) w.menu = 0;
    menu.window = nullptr;
}

// Frees a menu and all below it. A dead handle returns 0, so destroy(0) does nothing. When a
// submenu is destroyed on its own, the item in its parent keeps the old handle, which lookup then
// rejects.
int destroy(PLAT_HMENU handle) {
    Menu* menu = lookup(handle);
    if (!menu) return 0;
    detach_from_window(*menu);
    menu->live = false;
    // The submenus go first; the vector of items stays untouched meanwhile,
    // since freeing never moves the slots.
    for (const Item& item : menu->items)
        if (item.flags & MF_POPUP) {
            if (Menu* sub = lookup(item.submenu)) sub->parent = 0;
            destroy(item.submenu);
        }
    menu->items.clear();
    // Clearing keeps the storage, and the slot may wait long for its next menu, so the memory is
    // offered back.
    menu->items.shrink_to_fit();
    menu->parent = 0;
    // A slot whose generation would wrap is never used again, so no handle
    // of it can come back to life.
    if (menu->generation < kMaxGeneration) free_slots.push_back((handle & kMaxSlots) - 1);
    edit_count++;
    return 1;
}

// Where an item is: its menu and position. By command the submenus are
// searched too, depth first, in item order.
struct Place {
    Menu* menu;
    size_t position;
};

// Only plain items match: a popup is searched through, and a separator is passed over, so a search
// for id 0 does not stop at one. With duplicate ids the first in this order wins. The recursion
// ends because can_adopt allows no cycles.
bool find_by_command(Menu* menu, uint32_t id, Place* place) {
    for (size_t i = 0; i < menu->items.size(); i++) {
        const Item& item = menu->items[i];
        if (item.flags & MF_POPUP) {
            if (Menu* sub = lookup(item.submenu); sub && find_by_command(sub, id, place)) return true;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            *place = {menu, i};
            return true;
        }
    }
    return false;
}

// By position only the given menu counts. Anything without MF_BYPOSITION is a command id, since
// MF_BYCOMMAND is 0 and cannot be tested for. The place is written only on success.
bool find(PLAT_HMENU handle, uint32_t item, uint32_t flags, Place* place) {
    Menu* menu = lookup(handle);
    if (!menu) return false;
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size()) return false;
        *place = {menu, item};
        return true;
    }
    return find_by_command(menu, item, place);
}

// Works from the menu's position in the table, so the pointer must lead into slots, not to a copy.
PLAT_HMENU handle_of(const Menu* menu) {
    const uint32_t slot = static_cast<uint32_t>(menu - slots.data());
    return (menu->generation << kSlotBits) | (slot + 1);
}

// A popup may join a menu only when it is free: live, in no other menu, on
// no window, and not the menu itself or one holding it (no cycles).
bool can_adopt(PLAT_HMENU target, PLAT_HMENU popup) {
    const Menu* sub = lookup(popup);
    if (!sub || sub->parent || sub->window) return false;
    // Climbs the parent links; a root has parent 0, on which lookup fails and the loop ends.
    for (const Menu* m = lookup(target); m; m = lookup(m->parent))
        if (handle_of(m) == popup) return false;
    return true;
}

// Checks and fills an item without changing any menu, so a refused call leaves all as it was. The
// popup in keep already belongs to the item being replaced: can_adopt would refuse it for having a
// parent, yet the item must be able to keep it while its text or state changes.
bool make_item(PLAT_HMENU target, uint32_t flags, uintptr_t id, const char* text, PLAT_HMENU keep, Item* item) {
    item->flags = flags & kItemStateFlags;
    item->id = kNoItemId;
    item->submenu = 0;
    item->text.clear();
    if (flags & MF_SEPARATOR) {
        // The separator flag wins; with MF_POPUP left on, searches and destroy would treat it as
        // having a submenu.
        item->flags &= ~MF_POPUP;
        item->id = 0;
        return true;
    }
    if (flags & MF_POPUP) {
        const PLAT_HMENU popup = static_cast<PLAT_HMENU>(id);
        // The id is as wide as a pointer. A value above 32 bits is refused, not cut down to what
        // might be another menu's handle.
        if (id > UINT32_MAX || !lookup(popup) || (popup != keep && !can_adopt(target, popup))) return false;
        item->submenu = popup;
    } else {
        item->id = static_cast<uint32_t>(id);
    }
    if (text) item->text = text;
    return true;
}

// Call only with an item make_item has accepted: the lookup is not checked here.
void adopt(PLAT_HMENU parent, const Item& item) {
    if (item.flags & MF_POPUP) lookup(item.submenu)->parent = parent;
}

// The handle must be live, which the callers see to; for a plain item make_item does not look at
// the target.
int insert_at(PLAT_HMENU handle, size_t position, uint32_t flags, uintptr_t id, const char* text) {
    Item item;
    if (!make_item(handle, flags, id, text, 0, &item)) return 0;
    Menu* menu = lookup(handle);
    // An append passes SIZE_MAX and lands at the end here, as does any position too large: 9 in a
    // menu of 3 items becomes 3.
    if (position > menu->items.size()) position = menu->items.size();
    adopt(handle, item);
    menu->items.insert(menu->items.begin() + static_cast<ptrdiff_t>(position), std::move(item));
    edit_count++;
    return 1;
}

// Ignores case for ASCII letters only: 'g' is 103, and 103 - 32 is 71, 'G'. The last test catches
// a name that merely begins like the other: "Game" against "GameMenu" stops at 0 and 'M'.
bool same_name(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y)) return false;
    }
    return *a == *b;
}

// One level of a template: items up to the one marked MF_END; a popup's
// own level follows it at once.
bool build_level(PLAT_HMENU menu, const PLAT_MENU_TEMPLATE_ITEM* items, int count, int* next, int depth) {
    if (depth > kMaxTemplateDepth) return false;
    while (*next < count) {
        // All levels share next: a nested call uses up the popup's items, and this one goes on
        // after them.
        const PLAT_MENU_TEMPLATE_ITEM& item = items[(*next)++];
        if (item.flags & MF_POPUP) {
            const PLAT_HMENU sub = new_menu();
            if (!sub) return false;
            // Linked before it is filled, so that after a later failure plat_load_menu frees the
            // whole tree through its root. Only a popup that could not be linked has to be
            // destroyed here.
            if (!insert_at(menu, SIZE_MAX, item.flags & ~MF_END, sub, item.text)) {
                destroy(sub);
                return false;
            }
            if (!build_level(sub, items, count, next, depth + 1)) return false;
        } else {
            // A plain item without text becomes a separator, and its id and other flags are
            // dropped.
            const uint32_t flags = item.text ? (item.flags & ~MF_END) : MF_SEPARATOR;
            if (!insert_at(menu, SIZE_MAX, flags, item.id, item.text)) return false;
        }
        // Tested after the nested level, because the mark on a popup ends the level holding it,
        // not the popup's own.
        if (item.flags & MF_END) return true;
    }
    return false;
}

void dump(const Menu* menu, int depth, std::string* out) {
    for (const Item& item : menu->items) {
        out->append(static_cast<size_t>(depth) * 2, ' ');
        if (item.flags & MF_SEPARATOR) {
            out->append("-\n");
            continue;
        }
        if (!(item.flags & MF_POPUP)) out->append(std::to_string(item.id)).append(" ");
        out->append(item.text);
        if (item.flags & MF_CHECKED) out->append(" [checked]");
        if (item.flags & MF_GRAYED) out->append(" [grayed]");
        if (item.flags & MF_DISABLED) out->append(" [disabled]");
        out->append("\n");
        if (item.flags & MF_POPUP)
            if (const Menu* sub = lookup(item.submenu)) dump(sub, depth + 1, out);
    }
}

}  // namespace

namespace plat_menu {

// The pointer lasts until a window is added or erased, so look it up again after anything that may
// do so.
Window* find_window(PLAT_HWND window) {
    if (!window) return nullptr;
    for (Window& w : windows)
        if (w.window == window) return &w;
    return nullptr;
}

// Null for a dead handle; a live menu without items gives an empty vector. Do not keep the pointer
// while menus are created or destroyed.
const std::vector<Item>* items(PLAT_HMENU menu) {
    const Menu* m = lookup(menu);
    return m ? &m->items : nullptr;
}

uint32_t edits() { return edit_count; }

}  // namespace plat_menu

PLAT_HMENU plat_create_menu() { return new_menu(); }

PLAT_HMENU plat_create_popup_menu() { return new_menu(); }

// Takes the first entry whose name and language fit. If that one cannot be built the answer is 0,
// and later entries are not tried.
PLAT_HMENU plat_load_menu(PLAT_HINSTANCE, const char* name, uint16_t language) {
    const PLAT_RESOURCES* resources = plat_resources();
    // Small numbers stand for numbered resources; the set names its menus.
    if (!resources || reinterpret_cast<uintptr_t>(name) <= 0xFFFF) return 0;
    for (int i = 0; i < resources->menu_count; i++) {
        const PLAT_MENU_RESOURCE& resource = resources->menus[i];
        if (!same_name(resource.name, name) || (language && resource.language != language)) continue;
        const PLAT_HMENU menu = new_menu();
        if (!menu) return 0;
        int next = 0;
        // The top level must end exactly on the last item, so leftover items fail just as an
        // unfinished level does.
        if (resource.count <= 0 || !build_level(menu, resource.items, resource.count, &next, 0) ||
            next != resource.count) {
            destroy(menu);
            return 0;
        }
        return menu;
    }
    return 0;
}

int plat_destroy_menu(PLAT_HMENU menu) { return destroy(menu); }

int plat_is_menu(PLAT_HMENU menu) { return lookup(menu) != nullptr; }

int plat_menu_window_created(PLAT_HWND window, PLAT_HINSTANCE instance, const char* class_menu_name,
                             PLAT_HMENU menu) {
    if (!window) return 0;
    // Recorded before any menu is attached, because plat_set_menu works only for a known window.
    if (!plat_menu::find_window(window)) windows.push_back(plat_menu::Window{window, 0, {}, 0, 0, 0, 0});
    if (menu) return plat_set_menu(window, menu);
    if (!class_menu_name) return 1;
    const PLAT_HMENU loaded = plat_load_menu(instance, class_menu_name, 0);
    return loaded && plat_set_menu(window, loaded);
}

void plat_menu_window_destroyed(PLAT_HWND window) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w) return;
    // This clears the menu in the record but does not move the record, so w still holds for the
    // erase.
    destroy(w->menu);
    windows.erase(windows.begin() + (w - windows.data()));
    edit_count++;
}

PLAT_HMENU plat_get_menu(PLAT_HWND window) {
    const plat_menu::Window* w = plat_menu::find_window(window);
    return w && lookup(w->menu) ? w->menu : 0;
}

// The old menu is released, not destroyed, and can be used again. Menu 0 takes the bar away.
int plat_set_menu(PLAT_HWND window, PLAT_HMENU menu) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w) return 0;
    Menu* next = nullptr;
    if (menu) {
        next = lookup(menu);
        if (!next || next->parent || (next->window && next->window != window)) return 0;
    }
    // Unlinked before the new link is made: if both are the same menu, the other order would leave
    // it without its window.
    if (Menu* current = lookup(w->menu)) current->window = nullptr;
    w->menu = menu;
    if (next) next->window = window;
    edit_count++;
    return 1;
}

// Paints nothing; raising the counter changes what plat_menu_bar_revision returns.
int plat_draw_menu_bar(PLAT_HWND window) {
    if (!plat_menu::find_window(window)) return 0;
    edit_count++;
    return 1;
}

PLAT_HMENU plat_get_sub_menu(PLAT_HMENU menu, int position) {
    const Menu* m = lookup(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0;
    const Item& item = m->items[static_cast<size_t>(position)];
    return (item.flags & MF_POPUP) && lookup(item.submenu) ? item.submenu : 0;
}

int plat_get_menu_item_count(PLAT_HMENU menu) {
    const Menu* m = lookup(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

uint32_t plat_get_menu_item_id(PLAT_HMENU menu, int position) {
    const Menu* m = lookup(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return kNoItemId;
    return m->items[static_cast<size_t>(position)].id;
}

// Sets the mark to what flags say, so MF_UNCHECKED, being 0, clears it. The previous state is 8 or
// 0, which leaves -1 free for failure.
int plat_check_menu_item(PLAT_HMENU menu, uint32_t item, uint32_t flags) {
    Place place;
    if (!find(menu, item, flags, &place)) return -1;
    Item& it = place.menu->items[place.position];
    const int previous = static_cast<int>(it.flags & MF_CHECKED);
    it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    edit_count++;
    return previous;
}

// Replaces both bits together, so MF_ENABLED, being 0, clears whichever was set.
int plat_enable_menu_item(PLAT_HMENU menu, uint32_t item, uint32_t flags) {
    Place place;
    if (!find(menu, item, flags, &place)) return -1;
    Item& it = place.menu->items[place.position];
    const int previous = static_cast<int>(it.flags & (MF_GRAYED | MF_DISABLED));
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    edit_count++;
    return previous;
}

int plat_get_menu_state(PLAT_HMENU menu, uint32_t item, uint32_t flags) {
    Place place;
    if (!find(menu, item, flags, &place)) return -1;
    const Item& it = place.menu->items[place.position];
    if (it.flags & MF_POPUP) {
        // As Windows reports a popup: its item count in the high byte.
        const std::vector<Item>* sub = plat_menu::items(it.submenu);
        // A checked popup (0x18) with 5 items gives 0x518; one whose submenu was destroyed counts
        // 0 items.
        return static_cast<int>(((sub ? sub->size() : 0) << 8) | (it.flags & 0xFF));
    }
    return static_cast<int>(it.flags);
}

int plat_get_menu_string(PLAT_HMENU menu, uint32_t item, char* buffer, int size, uint32_t flags) {
    Place place;
    if (!find(menu, item, flags, &place)) return 0;
    const std::string& text = place.menu->items[place.position].text;
    if (!buffer || size <= 0) return static_cast<int>(text.size());
    // One byte is kept for the terminator: "Open" into 3 bytes copies "Op" and returns 2. Without
    // a buffer the full length is returned above.
    const size_t copied = text.size() < static_cast<size_t>(size) - 1 ? text.size() : static_cast<size_t>(size) - 1;
    memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

int plat_append_menu(PLAT_HMENU menu, uint32_t flags, uintptr_t id, const char* text) {
    if (!lookup(menu)) return 0;
    return insert_at(menu, SIZE_MAX, flags, id, text);
}

// By command, the new item goes in front of the one found. That may lie in a submenu, so the
// insert is aimed at the menu that holds it.
int plat_insert_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text) {
    Menu* m = lookup(menu);
    if (!m) return 0;
    if (flags & MF_BYPOSITION) return insert_at(menu, position, flags, id, text);
    Place place;
    if (!find_by_command(m, position, &place)) return 0;
    return insert_at(handle_of(place.menu), place.position, flags, id, text);
}

int plat_modify_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags, uintptr_t id, const char* text) {
    Place place;
    if (!find(menu, position, flags, &place)) return 0;
    const PLAT_HMENU owner = handle_of(place.menu);
    const Item& old = place.menu->items[place.position];
    const PLAT_HMENU old_popup = (old.flags & MF_POPUP) ? old.submenu : 0;
    Item item;
    // Checked before the old popup is destroyed, so a refused change costs nothing.
    if (!make_item(owner, flags, id, text, old_popup, &item)) return 0;
    // A popup replaced by something else goes, as with Windows.
    if (old_popup && item.submenu != old_popup) {
        if (Menu* sub = lookup(old_popup)) sub->parent = 0;
        destroy(old_popup);
    }
    Menu* m = lookup(owner);
    adopt(owner, item);
    m->items[place.position] = std::move(item);
    edit_count++;
    return 1;
}

namespace {

// Remove and delete differ only in the fate of a submenu. Clearing its parent is what lets a
// removed one join another menu or become a bar.
int take_out(PLAT_HMENU menu, uint32_t position, uint32_t flags, bool destroy_popup) {
    Place place;
    if (!find(menu, position, flags, &place)) return 0;
    const PLAT_HMENU owner = handle_of(place.menu);
    // Moved out before the erase, since its submenu is still needed below.
    const Item item = std::move(place.menu->items[place.position]);
    place.menu->items.erase(place.menu->items.begin() + static_cast<ptrdiff_t>(place.position));
    if (item.flags & MF_POPUP) {
        if (Menu* sub = lookup(item.submenu); sub && sub->parent == owner) sub->parent = 0;
        if (destroy_popup) destroy(item.submenu);
    }
    edit_count++;
    return 1;
}

}  // namespace

int plat_remove_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags) {
    return take_out(menu, position, flags, false);
}

int plat_delete_menu(PLAT_HMENU menu, uint32_t position, uint32_t flags) {
    return take_out(menu, position, flags, true);
}

std::string plat_menu_dump(PLAT_HMENU menu) {
    std::string out;
    if (const Menu* m = lookup(menu)) dump(m, 0, &out);
    return out;
}
