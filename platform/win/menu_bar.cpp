/*
 * Paints a window's menu bar and open drop-downs into a pixel buffer, and runs menu mode from key
 * and mouse events. What is open lives in the window's Mode: the title, the number of open levels
 * and the highlighted item of each. No rectangle is stored; lay_out works them out from the mode
 * and the current items each time, trimming the mode to what still exists. Events of an open menu
 * pass through in_menu, which counts changes for the revision number, and end in open_level,
 * choose or leave. Entering, leaving and choosing send messages, after which pointers to the
 * window record must be looked up again.
 */
#include "platform/win/menu_bar.h"

#include <cstddef>
#include <cstring>

#include "platform/win/font.h"
#include "platform/win/menu.h"
#include "platform/win/menu_internal.h"

using plat_menu::Item;
using plat_menu::kMaxLevels;
using plat_menu::Mode;

namespace {

// Columns at the right of a drop-down item: the submenu arrow stands there.
constexpr int kRightMargin = 12;
// Space between an item's label and its accelerator column.
constexpr int kAcceleratorGap = 8;
constexpr int kBorder = 1;
// A submenu overlaps its parent by this much, as Windows draws them.
constexpr int kSubmenuOverlap = 3;

constexpr uint32_t kSeparatorDark = 0xFF808080;
constexpr uint32_t kSeparatorLight = 0xFFFFFFFF;

// The check mark, drawn in the columns before an item's label.
constexpr uint8_t kCheckMark[] = {0x01, 0x03, 0x06, 0x8C, 0xD8, 0x70, 0x20};
constexpr int kCheckTop = 5;
constexpr int kCheckLeft = 3;

// True only while the submenu is alive. An item with the flag and a destroyed submenu is neither a
// popup nor a command, which is why some callers test the flag separately.
bool is_popup(const Item& item) { return (item.flags & MF_POPUP) && plat_menu::items(item.submenu); }
bool is_separator(const Item& item) { return (item.flags & MF_SEPARATOR) != 0; }
bool is_enabled(const Item& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// A label is the text before a tab; the accelerator the text after it.
struct Text {
    const char* begin;
    const char* end;
};

// Only the first tab splits: "Save\tCtrl+S" gives "Save" and "Ctrl+S". Without a tab the
// accelerator is empty. Both results point into the string and last no longer than it does.
void split(const std::string& text, Text* label, Text* accelerator) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* tab = static_cast<const char*>(memchr(begin, '\t', text.size()));
    *label = {begin, tab ? tab : end};
    *accelerator = {tab ? tab + 1 : end, end};
}

// "&x" underlines x; "&&" shows one "&".
int visible_length(Text text) {
    // Must count as draw_text draws, or columns and highlights would not fit the text: "&Game" is
    // 4 long, "A && B" is 5, and a lone "&" at the end counts nothing.
    int length = 0;
    for (const char* p = text.begin; p < text.end; p++) {
        if (*p == '&' && p + 1 < text.end) p++;
        else if (*p == '&') continue;
        length++;
    }
    return length;
}

int text_width(Text text) { return visible_length(text) * PLAT_FONT_WIDTH; }

// The "&" letter of a text, upper-cased, or 0.
int mnemonic(const std::string& text) {
    // Stopping one short of the end leaves out a trailing "&", and skipping both characters of
    // "&&" keeps the second from being taken for a marker. The result compares directly with key
    // codes, which for letters and digits equal the upper-case character.
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            i++;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i + 1]);
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    return 0;
}

// Painting, clipped to the buffer.
struct Canvas {
    uint32_t* pixels;
    // The stride counts pixels, not bytes, and may differ from the width.
    int width, height, stride;
};

// Right and bottom are exclusive. A rectangle wholly outside the buffer ends up empty after
// clipping, and the loops do nothing.
void fill(const Canvas& canvas, int left, int top, int right, int bottom, uint32_t colour) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > canvas.width) right = canvas.width;
    if (bottom > canvas.height) bottom = canvas.height;
    for (int y = top; y < bottom; y++) {
        uint32_t* row = canvas.pixels + static_cast<ptrdiff_t>(y) * canvas.stride;
        for (int x = left; x < right; x++) row[x] = colour;
    }
}

void draw_text(const Canvas& canvas, int x, int y, Text text, uint32_t colour) {
    for (const char* p = text.begin; p < text.end; p++) {
        bool underline = false;
        if (*p == '&') {
            if (p + 1 >= text.end) break;
            p++;
            // The character after "&" is drawn either way; only a real mnemonic gets the line, not
            // the second half of "&&".
            underline = *p != '&';
        }
        plat_font_draw_glyph(canvas.pixels, canvas.width, canvas.height, canvas.stride, x, y,
                             static_cast<unsigned char>(*p), colour);
        if (underline)
            fill(canvas, x, y + PLAT_FONT_UNDERLINE_ROW, x + PLAT_FONT_WIDTH - 1, y + PLAT_FONT_UNDERLINE_ROW + 1,
                 colour);
        x += PLAT_FONT_WIDTH;
    }
}

// Each byte is one row, its highest bit the leftmost pixel.
void draw_check(const Canvas& canvas, int x, int y, uint32_t colour) {
    for (int row = 0; row < static_cast<int>(sizeof kCheckMark); row++)
        for (int column = 0; column < 8; column++)
            if (kCheckMark[row] & (0x80 >> column)) fill(canvas, x + column, y + row, x + column + 1, y + row + 1, colour);
}

// The rows are 1, 2, 3, 4, 3, 2 and 1 pixels wide, a triangle pointing right.
void draw_arrow(const Canvas& canvas, int x, int y, uint32_t colour) {
    for (int row = 0; row < 7; row++) {
        const int reach = row < 4 ? row : 6 - row;
        fill(canvas, x, y + row, x + reach + 1, y + row + 1, colour);
    }
}

// Where everything is, found again from the mode at every use.
struct Level {
    PLAT_HMENU menu;
    // Points into the menu table, so a layout must not be used after menus may have been created
    // or destroyed, a sent message included.
    const std::vector<Item>* items;
    PLAT_RECT rect;
};

struct Layout {
    const std::vector<Item>* bar;
    bool stale;  // menu mode points at a menu the window no longer shows as it was
    int levels;
    Level level[kMaxLevels];
};

int item_height(const Item& item) { return is_separator(item) ? PLAT_MENU_SEPARATOR_HEIGHT : PLAT_MENU_ITEM_HEIGHT; }

// Titles stand side by side, each as wide as its label plus the same space on both sides; text
// after a tab does not count. The position must be a valid index.
PLAT_RECT title_rect(const std::vector<Item>& bar, int position) {
    int x = 0;
    for (int i = 0; i < position; i++) {
        Text label, accelerator;
        split(bar[static_cast<size_t>(i)].text, &label, &accelerator);
        x += text_width(label) + 2 * PLAT_MENU_TITLE_TEXT_LEFT;
    }
    Text label, accelerator;
    split(bar[static_cast<size_t>(position)].text, &label, &accelerator);
    return {x, 0, x + text_width(label) + 2 * PLAT_MENU_TITLE_TEXT_LEFT, PLAT_MENU_BAR_HEIGHT};
}

// The widest label and the widest accelerator are measured apart, as they may come from different
// items and each fills its own column. Separators add height only.
void drop_down_size(const std::vector<Item>& items, int* width, int* height) {
    int labels = 0, accelerators = 0;
    *height = 2 * kBorder;
    for (const Item& item : items) {
        *height += item_height(item);
        if (is_separator(item)) continue;
        Text label, accelerator;
        split(item.text, &label, &accelerator);
        if (text_width(label) > labels) labels = text_width(label);
        if (text_width(accelerator) > accelerators) accelerators = text_width(accelerator);
    }
    *width = 2 * kBorder + PLAT_MENU_TEXT_LEFT + labels + (accelerators ? kAcceleratorGap + accelerators : 0) +
             kRightMargin;
}

// Keeps a drop-down inside the window where it can; the size is known only
// once the window has been drawn.
void place(const plat_menu::Window& w, PLAT_RECT* rect, int fallback_left) {
    // A width or height of 0 means the window has not been drawn yet, and that direction is left
    // alone. A drop-down larger than the window starts at 0 and is cut off by the painting.
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (w.width > 0 && rect->right > w.width) {
        // A first-level drop-down passes -1 and slides left to the window's edge. A submenu passes
        // the place on its parent's other side, used unless it is negative.
        rect->left = fallback_left >= 0 ? fallback_left : w.width - width;
        if (rect->left + width > w.width) rect->left = w.width - width;
        if (rect->left < 0) rect->left = 0;
        rect->right = rect->left + width;
    }
    if (w.height > 0 && rect->bottom > w.height) {
        rect->top = w.height - height < 0 ? 0 : w.height - height;
        rect->bottom = rect->top + height;
    }
}

// Adds up the heights of the items before it, as separators are lower than the rest.
PLAT_RECT item_rect(const Level& level, int position) {
    int y = level.rect.top + kBorder;
    for (int i = 0; i < position; i++) y += item_height((*level.items)[static_cast<size_t>(i)]);
    return {level.rect.left + kBorder, y, level.rect.right - kBorder,
            y + item_height((*level.items)[static_cast<size_t>(position)])};
}

// Builds the layout and trims the mode to what still exists: a menu edited
// or destroyed while open loses the levels that went with it.
bool lay_out(plat_menu::Window& w, Layout* layout) {
    // Returns false only when the window has no live menu. A stale layout still returns true, with
    // its bar but no levels, so that painting can go on while in_menu ends the mode. Queries call
    // this too, so even they may shorten the mode.
    layout->levels = 0;
    layout->stale = false;
    layout->bar = plat_menu::items(w.menu);
    if (!layout->bar) return false;
    Mode& mode = w.mode;
    if (!mode.active) return true;
    const int titles = static_cast<int>(layout->bar->size());
    // The window may have been given another menu, or lost titles, since the mode began; the title
    // is then no index to trust.
    if (mode.bar != w.menu || mode.title < 0 || mode.title >= titles) {
        layout->stale = true;
        return true;
    }
    const Item* opener = &(*layout->bar)[static_cast<size_t>(mode.title)];
    PLAT_RECT anchor = title_rect(*layout->bar, mode.title);
    for (int k = 0; k < mode.depth; k++) {
        // This test also guarantees that the items fetched below are not null.
        if (!is_popup(*opener)) break;
        Level& level = layout->level[k];
        level.menu = opener->submenu;
        level.items = plat_menu::items(level.menu);
        int width, height;
        drop_down_size(*level.items, &width, &height);
        if (k == 0) {
            level.rect = {anchor.left, PLAT_MENU_BAR_HEIGHT, anchor.left + width, PLAT_MENU_BAR_HEIGHT + height};
            place(w, &level.rect, -1);
        } else {
            const PLAT_RECT& parent = layout->level[k - 1].rect;
            // Raised by the border, so that the submenu's first item lines up with the item that
            // opened it.
            level.rect = {parent.right - kSubmenuOverlap, anchor.top - kBorder, parent.right - kSubmenuOverlap + width,
                          anchor.top - kBorder + height};
            // With the parent at 100 to 200, a width of 80 and a window 250 wide, the submenu
            // would span 197 to 277. It flips to 100 - 80 + 3 = 23 and spans 23 to 103,
            // overlapping the parent by 3 again.
            place(w, &level.rect, parent.left - width + kSubmenuOverlap);
        }
        layout->levels = k + 1;
        const int count = static_cast<int>(level.items->size());
        // Items may have been deleted while the menu was open.
        if (mode.highlight[k] >= count) mode.highlight[k] = -1;
        // The next level hangs from the item highlighted here; with none highlighted, the chain
        // ends at this level.
        if (k + 1 < mode.depth) {
            if (mode.highlight[k] < 0) break;
            opener = &(*level.items)[static_cast<size_t>(mode.highlight[k])];
            anchor = item_rect(level, mode.highlight[k]);
        }
    }
    // Levels that could not be laid out are closed for good, not just skipped this time.
    mode.depth = layout->levels;
    return true;
}

void draw_drop_down(const Canvas& canvas, const Level& level, int highlight) {
    const PLAT_RECT& r = level.rect;
    fill(canvas, r.left, r.top, r.right, r.bottom, PLAT_MENU_COLOUR_BORDER);
    fill(canvas, r.left + kBorder, r.top + kBorder, r.right - kBorder, r.bottom - kBorder, PLAT_MENU_COLOUR_FACE);
    // Accelerators all start right of the widest label, so that width is needed before the first
    // item is drawn.
    int labels = 0;
    for (const Item& item : *level.items) {
        Text label, accelerator;
        split(item.text, &label, &accelerator);
        if (!is_separator(item) && text_width(label) > labels) labels = text_width(label);
    }
    for (int i = 0; i < static_cast<int>(level.items->size()); i++) {
        const Item& item = (*level.items)[static_cast<size_t>(i)];
        const PLAT_RECT ir = item_rect(level, i);
        if (is_separator(item)) {
            const int middle = ir.top + PLAT_MENU_SEPARATOR_HEIGHT / 2 - 1;
            fill(canvas, ir.left + 1, middle, ir.right - 1, middle + 1, kSeparatorDark);
            fill(canvas, ir.left + 1, middle + 1, ir.right - 1, middle + 2, kSeparatorLight);
            continue;
        }
        uint32_t colour = is_enabled(item) ? PLAT_MENU_COLOUR_TEXT : PLAT_MENU_COLOUR_GRAYED;
        if (i == highlight) {
            fill(canvas, ir.left, ir.top, ir.right, ir.bottom, PLAT_MENU_COLOUR_HIGHLIGHT);
            // A disabled item still gets the highlight bar but keeps its gray text.
            if (is_enabled(item)) colour = PLAT_MENU_COLOUR_HIGHLIGHT_TEXT;
        }
        if (item.flags & MF_CHECKED) draw_check(canvas, ir.left + kCheckLeft, ir.top + kCheckTop, colour);
        Text label, accelerator;
        split(item.text, &label, &accelerator);
        const int x = ir.left + PLAT_MENU_TEXT_LEFT, y = ir.top + PLAT_MENU_TEXT_TOP;
        draw_text(canvas, x, y, label, colour);
        if (accelerator.begin < accelerator.end) draw_text(canvas, x + labels + kAcceleratorGap, y, accelerator, colour);
        // Tests the flag alone, so the arrow stays even when the submenu has been destroyed.
        if (item.flags & MF_POPUP) draw_arrow(canvas, ir.right - kRightMargin + 4, ir.top + kCheckTop, colour);
    }
}

// Messages. The window procedure may do anything while it runs, destroy
// the window included, so the record is looked up again afterwards.
void change(plat_menu::Window& w) { w.mode_changes++; }

// The first item from a position on that is not a separator, wrapping at both ends: with 4 items,
// from -1 becomes 3, the last. Disabled items count, as they can be highlighted. Returns -1 when
// the menu is empty or holds only separators; the loop then never divides by a count of 0.
int first_item(const std::vector<Item>& items, int from, int step) {
    const int count = static_cast<int>(items.size());
    for (int n = 0, i = from; n < count; n++, i += step) {
        i = (i % count + count) % count;
        if (!is_separator(items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

void leave(PLAT_HWND window) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w || !w->mode.active) return;
    // Reset and counted before the message goes out, so the window procedure finds the menu
    // closed, and a nested call returns at once.
    w->mode = Mode{0, 0, -1, 0, {}};
    change(*w);
    plat_send_message(window, WM_EXITMENULOOP, 0, 0);
}

// Takes the id by value, since leaving sends a message that may destroy the item it came from. The
// command is posted after that, so the menu is closed by the time it is handled. Only the low 16
// bits of the id are passed on.
void choose(PLAT_HWND window, uint32_t id) {
    leave(window);
    plat_post_message(window, WM_COMMAND, plat_makewparam(static_cast<uint16_t>(id), 0), 0);
}

// Opens the drop-down at a level (0: the highlighted title's), from the
// item highlighted on the level before.
void open_level(plat_menu::Window& w, int level, bool highlight_first) {
    Layout layout;
    // The depth is set first as a request; lay_out cuts it back when the opener is no popup, and
    // the check below then gives up. The old highlight is cleared so that an earlier visit does
    // not show through.
    w.mode.depth = level + 1;
    w.mode.highlight[level] = -1;
    if (!lay_out(w, &layout) || layout.levels <= level) return;
    if (highlight_first) w.mode.highlight[level] = first_item(*layout.level[level].items, 0, 1);
}

// Depth 0 only highlights the title, anything above opens its drop-down as well. Does nothing when
// the mode is already active or the window has no menu.
void start(PLAT_HWND window, int title, int depth, bool highlight_first) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w || w->mode.active || !plat_menu::items(w->menu)) return;
    w->mode = Mode{1, w->menu, title, 0, {}};
    // An empty initialiser leaves zeros, which would mean the first item; -1 means none.
    for (int& h : w->mode.highlight) h = -1;
    if (depth > 0) open_level(*w, 0, highlight_first);
    // A key armed earlier must not open the menu again when it is released after this mode has
    // ended.
    w->armed_key = 0;
    change(*w);
    plat_send_message(window, WM_ENTERMENULOOP, 0, 0);
}

// Chooses or opens an item of an open level.
void activate(PLAT_HWND window, plat_menu::Window& w, const Layout& layout, int level, int position,
              bool highlight_first) {
    const Item& item = (*layout.level[level].items)[static_cast<size_t>(position)];
    w.mode.highlight[level] = position;
    // The menu stays open with the item highlighted, so picking a disabled item neither closes it
    // nor sends a command.
    if (is_separator(item) || !is_enabled(item)) return;
    if (is_popup(item)) {
        // Keeps the new level within the layout's kMaxLevels entries.
        if (level + 1 < kMaxLevels) open_level(w, level + 1, highlight_first);
        return;
    }
    if (item.flags & MF_POPUP) return;  // its submenu is gone
    choose(window, item.id);
}

void move_title(plat_menu::Window& w, const Layout& layout, int step) {
    const int count = static_cast<int>(layout.bar->size());
    // Wraps both ways: with 3 titles, a step of -1 from 0 gives (-1 + 3) % 3 = 2. The count is
    // never 0 here, as in_menu has already turned away a mode without a valid title.
    w.mode.title = ((w.mode.title + step) % count + count) % count;
    // An open drop-down follows to the new title. If that title has none, lay_out cuts the depth
    // to 0, and later moves stay on the bar.
    if (w.mode.depth > 0) open_level(w, 0, true);
}

// A title's own action: open its drop-down, or choose it when it is a
// command of its own.
void activate_title(PLAT_HWND window, plat_menu::Window& w, const Layout& layout, bool highlight_first) {
    const Item& item = (*layout.bar)[static_cast<size_t>(w.mode.title)];
    if (is_popup(item)) open_level(w, 0, highlight_first);
    else if (!(item.flags & MF_POPUP) && is_enabled(item)) choose(window, item.id);
}

// One match is activated; with several, only the highlight moves, so pressing the letter again
// steps through them.
void press_letter(PLAT_HWND window, plat_menu::Window& w, const Layout& layout, int letter, bool on_bar) {
    const int level = on_bar ? -1 : layout.levels - 1;
    const std::vector<Item>& items = on_bar ? *layout.bar : *layout.level[level].items;
    const int current = on_bar ? w.mode.title : w.mode.highlight[level];
    int matches = 0, next = -1;
    const int count = static_cast<int>(items.size());
    for (int n = 1; n <= count; n++) {
        // Starts after the current item and reaches that item last: from 2 of 4 the order is 3, 0,
        // 1, 2. With nothing highlighted it starts at 0.
        const int i = ((current < 0 ? -1 : current) + n) % count;
        if (is_separator(items[static_cast<size_t>(i)]) || mnemonic(items[static_cast<size_t>(i)].text) != letter)
            continue;
        if (next < 0) next = i;
        matches++;
    }
    if (next < 0) return;
    if (on_bar) {
        w.mode.title = next;
        w.mode.depth = 0;
        if (matches == 1) activate_title(window, w, layout, true);
        return;
    }
    if (matches == 1) activate(window, w, layout, level, next, true);
    else w.mode.highlight[level] = next;
}

bool is_alt(int vk) { return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }
bool is_letter(int vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'); }

// Once leave or choose has run, w may no longer exist, so each path returns straight after them or
// after a call that may lead to them.
void key_in_menu(PLAT_HWND window, plat_menu::Window& w, int vk, int alt) {
    Layout layout;
    lay_out(w, &layout);
    Mode& mode = w.mode;
    // The deepest open level, which the keys act on; -1 while only the bar is active.
    const int inner = layout.levels - 1;
    switch (vk) {
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_F10: leave(window); return;
    case VK_ESCAPE:
        // Closes one level at a time; the highlight of the level before still marks the item that
        // had opened it.
        if (mode.depth > 0) mode.depth--;
        else leave(window);
        return;
    case VK_LEFT:
        // From a submenu back to its parent, but from the first drop-down to the title before.
        if (mode.depth > 1) mode.depth--;
        else move_title(w, layout, -1);
        return;
    case VK_RIGHT:
        if (inner >= 0 && mode.highlight[inner] >= 0 &&
            is_popup((*layout.level[inner].items)[static_cast<size_t>(mode.highlight[inner])]) &&
            is_enabled((*layout.level[inner].items)[static_cast<size_t>(mode.highlight[inner])]))
            open_level(w, inner + 1, true);
        else
            move_title(w, layout, 1);
        return;
    case VK_DOWN:
    case VK_UP: {
        const int step = vk == VK_DOWN ? 1 : -1;
        if (inner < 0) {
            if (is_popup((*layout.bar)[static_cast<size_t>(mode.title)])) {
                open_level(w, 0, false);
                // open_level changed the mode, so the layout made above no longer shows it. Down
                // then starts on the first item, up on the last.
                if (lay_out(w, &layout) && layout.levels > 0)
                    mode.highlight[0] = first_item(*layout.level[0].items, step > 0 ? 0 : -1, step);
            }
            return;
        }
        // With nothing highlighted, down begins at 0 and up at -1, which first_item wraps round to
        // the last item.
        const int from = mode.highlight[inner] < 0 ? (step > 0 ? 0 : -1) : mode.highlight[inner] + step;
        mode.highlight[inner] = first_item(*layout.level[inner].items, from, step);
        return;
    }
    case VK_RETURN:
        if (inner < 0) activate_title(window, w, layout, true);
        else if (mode.highlight[inner] >= 0) activate(window, w, layout, inner, mode.highlight[inner], true);
        return;
    default:
        // With Alt held the letter is looked for among the titles, even while a drop-down is open.
        if (is_letter(vk)) press_letter(window, w, layout, vk, inner < 0 || alt);
        return;
    }
}

// What lies under a point: a bar title, an item of an open level, or
// nothing (-1 in both).
struct Hit {
    int title;
    int level, item;
};

Hit hit_test(const Layout& layout, int x, int y) {
    Hit hit = {-1, -1, -1};
    // From the deepest level outwards, because a submenu is painted over its parent. The bar comes
    // last, as a drop-down moved up to fit may cover it.
    for (int k = layout.levels - 1; k >= 0; k--) {
        const Level& level = layout.level[k];
        if (x < level.rect.left || x >= level.rect.right || y < level.rect.top || y >= level.rect.bottom) continue;
        hit.level = k;
        for (int i = 0; i < static_cast<int>(level.items->size()); i++) {
            const PLAT_RECT r = item_rect(level, i);
            // On a border or separator the level is reported but the item stays -1.
            if (y >= r.top && y < r.bottom && !is_separator((*level.items)[static_cast<size_t>(i)])) hit.item = i;
        }
        return hit;
    }
    if (y >= 0 && y < PLAT_MENU_BAR_HEIGHT)
        for (int i = 0; i < static_cast<int>(layout.bar->size()); i++) {
            const PLAT_RECT r = title_rect(*layout.bar, i);
            if (x >= r.left && x < r.right) hit.title = i;
        }
    return hit;
}

void mouse_in_menu(PLAT_HWND window, plat_menu::Window& w, int x, int y, PLAT_MENU_MOUSE event) {
    Layout layout;
    lay_out(w, &layout);
    Mode& mode = w.mode;
    const Hit hit = hit_test(layout, x, y);
    if (hit.title >= 0) {
        // Pressing the title of an open drop-down closes the menu.
        if (event == PLAT_MENU_MOUSE_PRESS && hit.title == mode.title && mode.depth > 0) {
            leave(window);
        } else if (event == PLAT_MENU_MOUSE_RELEASE && hit.title == mode.title) {
            const Item& item = (*layout.bar)[static_cast<size_t>(hit.title)];
            // A title that is a command is chosen on release, not on press. For a popup title the
            // release does nothing, so a drop-down opened by the press stays open.
            if (!(item.flags & MF_POPUP) && is_enabled(item)) choose(window, item.id);
        } else if (hit.title != mode.title || event == PLAT_MENU_MOUSE_PRESS) {
            // Moving along the bar follows the pointer only once a drop-down is open.
            if (event == PLAT_MENU_MOUSE_MOVE && mode.depth == 0) return;
            mode.title = hit.title;
            mode.depth = 0;
            if (is_popup((*layout.bar)[static_cast<size_t>(hit.title)])) open_level(w, 0, false);
        }
        return;
    }
    if (hit.level < 0) {
        // Moves and releases outside are ignored, so the pointer may stray from the menu without
        // closing it.
        if (event == PLAT_MENU_MOUSE_PRESS) leave(window);
        return;
    }
    // Over a drop-down: the levels beyond it close, the item under the
    // pointer lights up, and a submenu opens at once.
    mode.depth = hit.level + 1;
    // Also set when the item is -1, so the highlight goes out over a border or separator.
    mode.highlight[hit.level] = hit.item;
    if (hit.item < 0) return;
    const Item& item = (*layout.level[hit.level].items)[static_cast<size_t>(hit.item)];
    if (is_popup(item) && is_enabled(item)) {
        if (hit.level + 1 < kMaxLevels) open_level(w, hit.level + 1, false);
    } else if (event == PLAT_MENU_MOUSE_RELEASE) {
        // The depth was cut back above, so the layout is made again before activate works with it.
        lay_out(w, &layout);
        activate(window, w, layout, hit.level, hit.item, false);
    }
}

// Runs an event of the open menu and counts a change when the mode moved.
template <typename Handler>
void in_menu(PLAT_HWND window, plat_menu::Window& w, Handler handler) {
    // Copied before lay_out, so levels it trims are counted as a change too. An event that moves
    // nothing leaves the count alone, and the revision stays the same.
    const Mode before = w.mode;
    Layout layout;
    // The window has lost its menu, or the mode belongs to another one: close instead of handling
    // the event.
    if (!lay_out(w, &layout) || layout.stale) {
        leave(window);
        return;
    }
    handler();
    // The handler may have destroyed the window, so w is not used here. A handler that left the
    // mode has counted once already; a second count does no harm, as only a difference matters.
    if (plat_menu::Window* after = plat_menu::find_window(window);
        after && memcmp(&after->mode, &before, sizeof before) != 0)
        change(*after);
}

}  // namespace

int plat_menu_bar_height(PLAT_HWND window) { return plat_get_menu(window) ? PLAT_MENU_BAR_HEIGHT : 0; }

void plat_menu_bar_draw(PLAT_HWND window, uint32_t* pixels, int width, int height, int stride) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w || !pixels || width <= 0 || height <= 0) return;
    // Stored before the layout is made, since place needs the size to keep this very frame's
    // drop-downs inside the window.
    w->width = width;
    w->height = height;
    Layout layout;
    if (!lay_out(*w, &layout)) return;
    const Canvas canvas = {pixels, width, height, stride};
    fill(canvas, 0, 0, width, PLAT_MENU_BAR_HEIGHT, PLAT_MENU_COLOUR_FACE);
    for (int i = 0; i < static_cast<int>(layout.bar->size()); i++) {
        const Item& item = (*layout.bar)[static_cast<size_t>(i)];
        const PLAT_RECT r = title_rect(*layout.bar, i);
        uint32_t colour = is_enabled(item) ? PLAT_MENU_COLOUR_TEXT : PLAT_MENU_COLOUR_GRAYED;
        if (w->mode.active && !layout.stale && i == w->mode.title) {
            fill(canvas, r.left, r.top + 1, r.right, r.bottom - 1, PLAT_MENU_COLOUR_HIGHLIGHT);
            if (is_enabled(item)) colour = PLAT_MENU_COLOUR_HIGHLIGHT_TEXT;
        }
        Text label, accelerator;
        split(item.text, &label, &accelerator);
        draw_text(canvas, r.left + PLAT_MENU_TITLE_TEXT_LEFT, r.top + PLAT_MENU_TITLE_TEXT_TOP, label, colour);
    }
    // Outer levels first, so that each submenu lies on top of the edge it overlaps.
    for (int k = 0; k < layout.levels; k++) draw_drop_down(canvas, layout.level[k], w->mode.highlight[k]);
}

// Returns 1 when the open menu has taken the key. With no menu open it takes nothing and only
// watches for keys that break a lone Alt or F10.
int plat_menu_bar_key(PLAT_HWND window, int vk, int down, int alt) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w) return 0;
    if (!w->mode.active) {
        // Another key makes Alt or F10 no longer alone, even one whose
        // message never reaches DefWindowProc (Alt+F4 is handled before).
        if (down && !is_alt(vk) && vk != VK_F10) w->armed_key = 0;
        return 0;
    }
    // Releases belong to the open menu too, so none of them reaches the
    // program as half of a key it never saw pressed.
    if (down) in_menu(window, *w, [&] { key_in_menu(window, *w, vk, alt); });
    return 1;
}

int plat_menu_bar_mouse(PLAT_HWND window, int x, int y, PLAT_MENU_MOUSE event) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w) return 0;
    if (w->mode.active) {
        in_menu(window, *w, [&] { mouse_in_menu(window, *w, x, y, event); });
        return 1;
    }
    Layout layout;
    // With the menu closed, only a press on the bar's strip is taken; everything else goes back to
    // the caller with 0.
    if (event != PLAT_MENU_MOUSE_PRESS || !lay_out(*w, &layout) || y < 0 || y >= PLAT_MENU_BAR_HEIGHT) return 0;
    const Hit hit = hit_test(layout, x, y);
    // Depth 1 asks for a drop-down. For a title that is a command, lay_out cuts it to 0, so the
    // title is merely highlighted until the release chooses it.
    if (hit.title >= 0) start(window, hit.title, 1, false);
    // A press on the empty part of the bar counts as taken too.
    return 1;
}

// Opens the menu from the keyboard: by Alt with a title's letter, or by pressing and releasing Alt
// or F10 with no other key between. Returns 1 when it has opened the menu.
int plat_menu_bar_def_key(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    plat_menu::Window* w = plat_menu::find_window(window);
    if (!w) return 0;
    // Left and right Alt count as one key, so that press and release match whichever code arrives.
    const int vk = is_alt(static_cast<int>(wparam)) ? VK_MENU : static_cast<int>(wparam);
    constexpr uint32_t kWasDown = 1u << 30, kAltContext = 1u << 29;
    const uint32_t bits = static_cast<uint32_t>(lparam);
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        if (vk == VK_MENU || vk == VK_F10) {
            // Auto-repeat must not arm the key again: after Alt, another key and further repeats
            // of Alt, the release would otherwise open the menu.
            if (!(bits & kWasDown)) w->armed_key = vk;
            return 0;
        }
        w->armed_key = 0;
        Layout layout;
        if (message != WM_SYSKEYDOWN || !(bits & kAltContext) || !is_letter(vk) || w->mode.active ||
            !lay_out(*w, &layout))
            return 0;
        // Alt and a title's "&" letter open that title's drop-down.
        for (int i = 0; i < static_cast<int>(layout.bar->size()); i++)
            if (mnemonic((*layout.bar)[static_cast<size_t>(i)].text) == vk) {
                start(window, i, 1, true);
                return 1;
            }
        return 0;
    }
    // An armed_key of 0 means none, so a key code of 0 must not match it.
    if ((message == WM_KEYUP || message == WM_SYSKEYUP) && vk == w->armed_key && vk != 0) {
        w->armed_key = 0;
        if (w->mode.active || !plat_menu::items(w->menu)) return 0;
        // Highlights the first title without opening its drop-down.
        start(window, 0, 0, false);
        return 1;
    }
    return 0;
}

int plat_menu_bar_is_open(PLAT_HWND window) {
    const plat_menu::Window* w = plat_menu::find_window(window);
    return w && w->mode.active;
}

int plat_menu_bar_enter(PLAT_HWND window) {
    const plat_menu::Window* w = plat_menu::find_window(window);
    // The same conditions start checks, repeated here because start does not report whether it did
    // anything.
    if (!w || w->mode.active || !plat_menu::items(w->menu)) return 0;
    start(window, 0, 0, false);
    return 1;
}

void plat_menu_bar_leave(PLAT_HWND window) { leave(window); }

// Compare for equality only. The edit count covers the menus of all windows, so a change to
// another window's menu moves this number too.
uint32_t plat_menu_bar_revision(PLAT_HWND window) {
    const plat_menu::Window* w = plat_menu::find_window(window);
    return plat_menu::edits() + (w ? w->mode_changes : 0);
}

int plat_menu_bar_title_rect(PLAT_HWND window, int position, PLAT_RECT* rect) {
    const plat_menu::Window* w = plat_menu::find_window(window);
    const std::vector<Item>* bar = w ? plat_menu::items(w->menu) : nullptr;
    if (!bar || position < 0 || position >= static_cast<int>(bar->size()) || !rect) return 0;
    *rect = title_rect(*bar, position);
    return 1;
}

// Works only for a level that is open now; lay_out runs before the level is checked, so one that
// has just lost its menu fails.
int plat_menu_bar_item_rect(PLAT_HWND window, int level, int position, PLAT_RECT* rect) {
    plat_menu::Window* w = plat_menu::find_window(window);
    Layout layout;
    if (!w || !rect || !lay_out(*w, &layout) || level < 0 || level >= layout.levels) return 0;
    if (position < 0 || position >= static_cast<int>(layout.level[level].items->size())) return 0;
    *rect = item_rect(layout.level[level], position);
    return 1;
}

int plat_menu_bar_highlighted_title(PLAT_HWND window) {
    const plat_menu::Window* w = plat_menu::find_window(window);
    return w && w->mode.active ? w->mode.title : -1;
}

// A stale mode counts as no open levels, although it stays active until the next event closes it.
int plat_menu_bar_open_levels(PLAT_HWND window) {
    plat_menu::Window* w = plat_menu::find_window(window);
    Layout layout;
    return w && lay_out(*w, &layout) ? layout.levels : 0;
}

// Laying out first resets a highlight beyond the last item, so the index returned is valid, or -1
// when nothing is highlighted.
int plat_menu_bar_highlighted_item(PLAT_HWND window, int level) {
    plat_menu::Window* w = plat_menu::find_window(window);
    Layout layout;
    if (!w || !lay_out(*w, &layout) || level < 0 || level >= layout.levels) return -1;
    return w->mode.highlight[level];
}
