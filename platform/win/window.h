// Windows, window classes and the message queue. The framework and the game
// drive one main window (and, for a while, a splash window) the way a
// Windows program does: a class with a window procedure, a FIFO of posted
// messages that the main loop peeks, and messages that Windows sends
// synchronously, which are direct calls of the window procedure here too.
//
// Order of what a peek returns: posted messages first, then device events
// translated into messages, then WM_QUIT, then WM_PAINT. Messages for a
// destroyed window are dropped. Peeking never blocks; without PM_NOYIELD an
// empty queue yields for up to 1 ms.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

// The program's instance: opaque, handed from the entry to the framework.
struct PLAT_INSTANCE;
typedef PLAT_INSTANCE* PLAT_HINSTANCE;

// Handles of resources loaded from the program's resource set (0: none).
typedef uint32_t PLAT_HICON;
typedef uint32_t PLAT_HCURSOR;
typedef uint32_t PLAT_HBRUSH;
// A menu handle carries a generation, so a call on a destroyed menu fails
// even after its slot has been reused (0: no menu).
typedef uint32_t PLAT_HMENU;

typedef LRESULT (*PLAT_WNDPROC)(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

struct PLAT_RECT {
    int32_t left, top, right, bottom;
};

struct PLAT_POINT {
    int32_t x, y;
};

struct PLAT_MSG {
    PLAT_HWND hwnd;
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
};

struct PLAT_WNDCLASS {
    uint32_t style;
    PLAT_WNDPROC proc;
    int32_t class_extra;
    int32_t window_extra;
    PLAT_HINSTANCE instance;
    PLAT_HICON icon;
    PLAT_HCURSOR cursor;
    PLAT_HBRUSH background;
    const char* menu_name;  // the class menu, loaded from the resource set
    const char* class_name;
};

// Message numbers.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCPAINT = 0x0085;
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_INITMENU = 0x0116;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr uint32_t WM_EXITMENULOOP = 0x0212;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
constexpr uint32_t WM_PALETTECHANGED = 0x0311;
constexpr uint32_t WM_USER = 0x0400;

// WM_ACTIVATE states (low word of wParam; the high word is "minimised").
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND commands, matched on wParam & 0xFFF0.
constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_MOUSEMENU = 0xF090;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;
constexpr uint32_t SC_SCREENSAVE = 0xF140;
constexpr uint32_t SC_MONITORPOWER = 0xF170;
// The low four bits are the system's own. This one marks a command that
// tells of what the window manager has done already (the window is
// minimised when the program hears SC_MINIMIZE), so the default handling
// does not do it again.
constexpr uint32_t PLAT_SC_DONE_BY_DEVICE = 0x0008;

// WM_SIZE kinds.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

// Hit-test codes (low word of WM_SETCURSOR's lParam).
constexpr uint16_t HTCLIENT = 1;
constexpr uint16_t HTCAPTION = 2;
constexpr uint16_t HTMENU = 5;

// Mouse-message key flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;

// Button notification (high word of WM_COMMAND's wParam).
constexpr uint16_t BN_CLICKED = 0;

// Key-message lParam bits, as Windows builds them.
constexpr uint32_t PLAT_KEY_EXTENDED = 1u << 24;
constexpr uint32_t PLAT_KEY_ALT_CONTEXT = 1u << 29;
constexpr uint32_t PLAT_KEY_WAS_DOWN = 1u << 30;
constexpr uint32_t PLAT_KEY_RELEASED = 1u << 31;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags; PLAT_HWND_TOP places a window at the top of the Z order.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline const PLAT_HWND PLAT_HWND_TOP = nullptr;

// PeekMessage flags.
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;
constexpr uint32_t PM_NOYIELD = 0x0002;

// Window longs.
constexpr int GWL_STYLE = -16;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Stock objects and standard cursors.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr uint32_t IDC_ARROW = 32512;

// Virtual keys ('0'..'9' and 'A'..'Z' are their ASCII codes).
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;

inline uint16_t plat_loword(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline uint16_t plat_hiword(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
inline WPARAM plat_makewparam(uint16_t lo, uint16_t hi) { return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16); }
inline LPARAM plat_makelparam(uint16_t lo, uint16_t hi) {
    return static_cast<LPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}

// What WM_CREATE carries in lParam.
struct PLAT_CREATESTRUCT {
    void* param;
    PLAT_HINSTANCE instance;
    PLAT_HMENU menu;
    PLAT_HWND parent;
    int32_t height, width, y, x;
    uint32_t style;
    const char* title;
    const char* class_name;
    uint32_t ex_style;
};

// Classes and windows. A duplicate class name fails. Windows start hidden,
// with their class menu (the menu given to plat_create_window instead, if
// any). Geometry: the outer rectangle is the native window's own (the window
// manager's decorations count 0); the only non-client part is the drawn menu
// bar, so the client area is the outer one less the bar's rows. A window
// returning -1 from WM_CREATE is not made.
int plat_register_class(const PLAT_WNDCLASS* window_class);
int plat_unregister_class(const char* class_name, PLAT_HINSTANCE instance);
PLAT_HWND plat_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                             int32_t x, int32_t y, int32_t width, int32_t height, PLAT_HWND parent,
                             PLAT_HMENU menu, PLAT_HINSTANCE instance, void* param);
int plat_destroy_window(PLAT_HWND window);
int plat_is_window(PLAT_HWND window);
int plat_show_window(PLAT_HWND window, int command);
int plat_set_window_pos(PLAT_HWND window, PLAT_HWND insert_after, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint32_t flags);
int plat_get_window_rect(PLAT_HWND window, PLAT_RECT* rect);
int plat_get_client_rect(PLAT_HWND window, PLAT_RECT* rect);
int plat_client_to_screen(PLAT_HWND window, PLAT_POINT* point);
int plat_adjust_window_rect(PLAT_RECT* rect, uint32_t style, int has_menu);
int32_t plat_get_window_long(PLAT_HWND window, int index);
int32_t plat_set_window_long(PLAT_HWND window, int index, int32_t value);
int plat_set_window_text(PLAT_HWND window, const char* text);
int plat_get_window_text(PLAT_HWND window, char* buffer, int size);
int plat_get_system_metrics(int index);
int plat_is_iconic(PLAT_HWND window);
PLAT_HWND plat_find_window(const char* class_name, const char* title);
PLAT_HWND plat_get_last_active_popup(PLAT_HWND window);
int plat_bring_window_to_top(PLAT_HWND window);
int plat_set_foreground_window(PLAT_HWND window);
int plat_invalidate_rect(PLAT_HWND window, const PLAT_RECT* rect, int erase);
int plat_update_window(PLAT_HWND window);

// The window's pixels. The program draws the client picture (0xXXRRGGBB,
// client width x height, pitch in pixels); presenting composes the frame the
// device shows: the picture below the menu bar, the bar and any open
// drop-down over it. The buffers change only when the window's size does.
struct PLAT_WINDOW_PIXELS {
    uint32_t* pixels;
    int32_t width, height, pitch;
};
int plat_window_client_pixels(PLAT_HWND window, PLAT_WINDOW_PIXELS* pixels);
int plat_window_present(PLAT_HWND window);

// The queue.
int plat_post_message(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
void plat_post_quit_message(int exit_code);
int plat_peek_message(PLAT_MSG* msg, PLAT_HWND window, uint32_t filter_min, uint32_t filter_max, uint32_t remove);
int plat_translate_message(const PLAT_MSG* msg);  // produces no WM_CHAR
LRESULT plat_dispatch_message(const PLAT_MSG* msg);
LRESULT plat_send_message(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
LRESULT plat_def_window_proc(PLAT_HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

// Keyboard state as the window messages have tracked it (high bit: down).
int16_t plat_get_async_key_state(int virtual_key);

// Painting.
struct PLAT_PAINTSTRUCT {
    PLAT_HWND window;
    int erase;
    PLAT_RECT paint;
};
int plat_begin_paint(PLAT_HWND window, PLAT_PAINTSTRUCT* paint);
int plat_end_paint(PLAT_HWND window, const PLAT_PAINTSTRUCT* paint);

// Cursor and icon. A name may be a resource name or, as Windows allows, a
// number (IDC_ARROW) cast to a pointer. plat_set_cursor(0) hides the cursor.
PLAT_HCURSOR plat_load_cursor(PLAT_HINSTANCE instance, const char* name);
PLAT_HCURSOR plat_set_cursor(PLAT_HCURSOR cursor);
PLAT_HICON plat_load_icon(PLAT_HINSTANCE instance, const char* name);
PLAT_HBRUSH plat_get_stock_object(int object);

// Process priority: recorded, and applied with setpriority where
// permitted; never real-time scheduling.
constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr uint32_t HIGH_PRIORITY_CLASS = 0x00000080;
constexpr uint32_t REALTIME_PRIORITY_CLASS = 0x00000100;
int plat_set_priority_class(uint32_t priority_class);
uint32_t plat_get_priority_class();

// Help and shell: WinHelp does not exist here and fails; a file opens
// with xdg-open, started with an argument vector, never through a shell.
constexpr uint32_t HELP_CONTEXT = 0x0001;
int plat_win_help(PLAT_HWND window, const char* help_file, uint32_t command, uintptr_t data);
intptr_t plat_shell_execute(PLAT_HWND window, const char* operation, const char* file, const char* parameters,
                            const char* directory, int show);

// Resource strings: the text of string id copied into the buffer, cut to
// size - 1; the length copied, 0 when the string is missing.
int plat_load_string(PLAT_HINSTANCE instance, uint32_t id, char* buffer, int size);

// Dialogs, over a model of the resource's template (base units 8 x 16).
typedef intptr_t (*PLAT_DLGPROC)(PLAT_HWND dialog, uint32_t message, WPARAM wparam, LPARAM lparam);
intptr_t plat_dialog_box_param(PLAT_HINSTANCE instance, const char* template_name, PLAT_HWND parent,
                               PLAT_DLGPROC proc, LPARAM param);
int plat_end_dialog(PLAT_HWND dialog, intptr_t result);
PLAT_HWND plat_get_dlg_item(PLAT_HWND dialog, int id);
int plat_set_dlg_item_text(PLAT_HWND dialog, int id, const char* text);
int plat_get_dlg_item_text(PLAT_HWND dialog, int id, char* buffer, int size);
