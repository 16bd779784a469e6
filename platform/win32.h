// The Win32-shaped calls the two programs are written against.
//
// Our own declarations, made from what the programs rely on; they are
// implemented over Qt (platform/qt), Unix sockets (platform/ipc) and
// libmpv (platform/media). Only what the programs call is declared.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- types

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using BOOL = int;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using SHORT = int16_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using ATOM = WORD;

// A window handle names a window in any process: (pid << 32) | n, n >= 1
// numbered by the owning process; 0 is none. Controls are windows too.
using HWND = uint64_t;

using HINSTANCE = void*;
using HMENU = void*;
using HICON = void*;
using HCURSOR = void*;

struct GdiObject; // brushes and bitmaps
struct DeviceContext;
struct DropData;
using HGDIOBJ = GdiObject*;
using HBRUSH = GdiObject*;
using HBITMAP = GdiObject*;
using HDC = DeviceContext*;
using HDROP = DropData*;
using COLORREF = DWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr WORD LOWORD(uint64_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uint64_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return c & 0xFF;
}
constexpr int GetGValue(COLORREF c) {
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(COLORREF c) {
    return (c >> 16) & 0xFF;
}

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// ---------------------------------------------------------------- messages

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CONTEXTMENU = 0x007B; // wParam the window, lParam the screen point
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr UINT WM_USER = 0x0400;

// WM_SETICON wParam; lParam is the HICON (every size of the icon is used).
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Button messages and notifications.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BN_CLICKED = 0;
constexpr UINT STN_CLICKED = 0;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// List box messages and notifications.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_FINDSTRING = 0x018F; // a prefix, ASCII letters in either case
constexpr LRESULT LB_ERR = -1;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

// Not a Windows call: count strings added to the end of a list box at once,
// as count LB_ADDSTRING messages would add them, and the view told once.
// strings holds them one after another, each ending in its NUL. Returns
// the index the first one got (the count before), LB_ERR for no list box.
LRESULT AddListBoxStrings(HWND list, const char* strings, size_t count);

// Not a Windows call: what the marks at the start of a list box's entries
// mean, for the desktop's screen readers. An entry whose text begins with
// one of the marks is named by its text after its first prefixSize bytes
// and has that mark's state (current: checked; failed: so described). The
// table stays the caller's for the list box's life.
struct LISTMARK {
    const char* mark;
    UINT state;
};
constexpr UINT LMS_PLAIN = 0;
constexpr UINT LMS_CURRENT = 1;
constexpr UINT LMS_FAILED = 2;
BOOL SetListBoxMarks(HWND list, const LISTMARK* marks, int count, int prefixSize);

// System commands (WM_SYSCOMMAND wParam).
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_TASKLIST = 0xF130;
constexpr WPARAM HTCAPTION = 2;

// Mouse key state (wParam of mouse messages).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// ---------------------------------------------------------------- keyboard

// A key that the focused control does not use itself comes to its dialog's
// procedure as WM_KEYDOWN (wParam the virtual key); a procedure that returns
// TRUE has used it. An edit uses every key but Enter and Esc. A list box
// with LBS_WANTKEYBOARDINPUT first offers each key to its dialog as
// WM_VKEYTOITEM (LOWORD(wParam) the key, lParam the list): -2 means used,
// -1 lets the list have it.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12; // Alt
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their own ASCII codes.
constexpr UINT VK_APPS = 0x5D; // the Menu key
constexpr UINT VK_F5 = 0x74;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_4 = 0xDB; // '['
constexpr UINT VK_OEM_6 = 0xDD; // ']'

// High bit set while the key is down (Shift, Ctrl, Alt).
SHORT GetKeyState(int vk);
HWND SetFocus(HWND hwnd); // returns the window that had the focus
HWND GetFocus();

// ---------------------------------------------------------------- styles

constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_CAPTION = 0x00C00000; // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;

constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_NOIDLEMSG = 0x0100;

constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_CENTER = 0x0300;
constexpr DWORD BS_VCENTER = 0x0C00;
constexpr DWORD BS_FLAT = 0x8000;

constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD SS_GRAYRECT = 0x0005;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr DWORD SS_SUNKEN = 0x1000;

constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;

constexpr UINT CS_DBLCLKS = 0x0008;

// ---------------------------------------------------------------- dialog templates

// A dialog template as data: sizes and places in dialog units, control
// kinds by Windows class name ("BUTTON", "STATIC", "EDIT", "LISTBOX") and
// style bits. Templates are registered by name (matched without regard to
// case) from the programs' resources.
struct DialogItemTemplate {
    int id;
    const char* className;
    const char* text;
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

struct DialogTemplate {
    const char* name;
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
    const char* fontName;
    int pointSize;
    const DialogItemTemplate* items;
    int itemCount;
};

// A 1-bit bitmap resource: rows of '0' (black, palette entry 0) and '1'
// (white, entry 1), top row first.
struct BitmapResource {
    int id;
    int width, height;
    const char* const* rows;
};

// An icon resource as ARGB pixels (0xAARRGGBB), top row first.
struct IconResource {
    int id;
    int width, height;
    const uint32_t* pixels;
};

// Called from static registrars in resources/ (object libraries, so the
// registrars are always linked in). Bitmaps are kept with the drawing code
// (platform/qt/gdi.cpp, next to LoadBitmapA); dialogs and icons with the
// window registry.
void RegisterDialogTemplate(const DialogTemplate* tmpl);
void RegisterBitmapResource(const BitmapResource* bmp);
void RegisterIconResource(const IconResource* icon);

// What a program says for --help and --version, kept with its resources.
// A program that registers none takes those words as ordinary arguments.
struct ProgramInfo {
    const char* name;      // also the application's name (the X11 WM_CLASS class)
    const char* version;   // the build's version
    const char* desktopId; // its launcher's name, without ".desktop"
    const char* usage;     // the --help text
};
void RegisterProgramInfo(const ProgramInfo* info);

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(i)))

// ---------------------------------------------------------------- windows

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_BTNFACE = 15;

HICON LoadIconA(HINSTANCE inst, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE inst, LPCSTR name);
#define IDC_ARROW MAKEINTRESOURCEA(32512)

ATOM RegisterClassA(const WNDCLASSA* wc);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int w, int h, HWND parent, HMENU menu, HINSTANCE inst, void* param);
BOOL DestroyWindow(HWND hwnd);

// Subclassing: another procedure for a window of this process; it passes
// what it does not handle on with CallWindowProcA.
constexpr int GWLP_WNDPROC = -4;
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value); // returns the old value
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM init);
HWND CreateDialogParamA(HINSTANCE inst, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM init);
BOOL EndDialog(HWND dlg, INT_PTR result);

// Message queue: one per process, delivered on the GUI thread in the order
// posted, after the handler that posted returns. A handle of another process
// is reached through platform/ipc.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT min, UINT max);
// Looks at the queue without taking from it (PM_NOREMOVE only): TRUE when a
// message waits. As on Windows, requests from other processes are answered
// meanwhile, so a long task on the GUI thread that calls it now and then
// stays reachable; nothing of this process's own is dispatched (posted
// messages, timer ticks and a close wait until the task is done).
constexpr UINT PM_NOREMOVE = 0x0000;
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL IsDialogMessageA(HWND dlg, MSG* msg);

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

HWND FindWindowA(LPCSTR className, LPCSTR title);
constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetDlgItem(HWND dlg, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL IsWindow(HWND hwnd);

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buf, int size);
BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int size);
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetCursorPos(POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);

#define HWND_TOP (static_cast<HWND>(0))
#define HWND_TOPMOST (static_cast<HWND>(-1))
#define HWND_NOTOPMOST (static_cast<HWND>(-2))
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOACTIVATE = 0x0010; // a window shown leaves the focus where it is
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// WM_WINDOWPOSCHANGING's lParam: the placement about to be made, which the
// window's procedure may change.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
};
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;
// Not a Win32 command: the window manager's full-screen state, left again
// by SW_SHOWNORMAL or SW_RESTORE.
constexpr int SW_SHOWFULLSCREEN = 0x100;
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL CloseWindow(HWND hwnd); // minimises
BOOL OpenIcon(HWND hwnd);    // restores
BOOL IsIconic(HWND hwnd);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
int GetSystemMetrics(int index);

// System menu: on Linux the host window's context menu and Alt+Space.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
BOOL InsertMenuA(HMENU menu, UINT beforeItem, UINT flags, UINT_PTR id, LPCSTR text);

// Popup menus (a right click's context menu). Items are numbered by the
// caller; a submenu is an item with MF_POPUP whose id is its HMENU, owned
// by the menu it is appended to from then on.
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;
HMENU CreatePopupMenu();
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
BOOL DestroyMenu(HMENU menu);
// Shows the menu at the screen point and returns once it is closed: with
// TPM_RETURNCMD the chosen item's id (0 for none), else TRUE, with the
// choice posted to owner as WM_COMMAND.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);

constexpr UINT MB_OK = 0x0000;
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---------------------------------------------------------------- drawing

constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    UINT_PTR itemData;
};

constexpr int WHITE_BRUSH = 0;
constexpr int GRAY_BRUSH = 2;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCAND = 0x008800C6;

HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ obj);
DWORD GetSysColor(int index);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name);
HDC CreateCompatibleDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
BOOL DeleteDC(HDC dc);
int SetBkMode(HDC dc, int mode);
// The dotted focus rectangle, drawn by inverting: drawn twice, it is gone.
BOOL DrawFocusRect(HDC dc, const RECT* rect);

// ---------------------------------------------------------------- tooltips and slider values

// A tooltip window (CreateWindowExA with this class, the dialog as parent)
// takes tools with TTM_ADDTOOLA: with TTF_IDISHWND, uId is the control
// whose tip is lpszText. A control without a name of its own (an edit) is
// named by its tip for the desktop's accessibility interface.
#define TOOLTIPS_CLASSA "tooltips_class32"
constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
struct TOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
};

// A tool whose lpszText is LPSTR_TEXTCALLBACKA has its tip asked for each
// time it is about to show: its hwnd gets WM_NOTIFY with a NMTTDISPINFOA
// (code TTN_GETDISPINFOA, idFrom the tool's uId) and points lpszText at
// the text, or fills szText.
#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<intptr_t>(-1)))
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT TTN_GETDISPINFOA = static_cast<UINT>(-520);
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

// Replaces the tip of a tool added before (the same hwnd and uId).
constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;
// Not as on Windows: shows lParam's TOOLINFOA text at once beneath its
// control (uId), as its tip shows when the mouse rests there.
constexpr UINT TTM_POPUP = WM_USER + 34;

// An owner-drawn button given a range with TBM_SETRANGEMAX is told to the
// accessibility interface as a slider whose value is set with TBM_SETPOS
// (lParam the value; range ends likewise in lParam).
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;

// ---------------------------------------------------------------- common dialogs

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAMEA {
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of NUL-terminated strings, ended by a second NUL
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
    // Not in Win32: what the Open dialog offers besides the folder it shows,
    // newest first, each a list as lpstrFilter's strings (a NUL after each
    // path, an empty one at the end): files to open in one choice, and
    // folders for its side bar and its folder history. Null offers none.
    LPCSTR lpstrRecentFiles;
    LPCSTR lpstrRecentFolders;
};

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);

// ---------------------------------------------------------------- drag and drop

void DragAcceptFiles(HWND hwnd, BOOL accept);
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size); // index 0xFFFFFFFF: count
void DragFinish(HDROP drop);

// ---------------------------------------------------------------- clipboard

// Memory handed to the clipboard: GlobalAlloc, fill it between GlobalLock
// and GlobalUnlock, then SetClipboardData, which owns it from then on.
using HGLOBAL = void*;
constexpr UINT GMEM_MOVEABLE = 0x0002;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
HGLOBAL GlobalFree(HGLOBAL mem); // null on success

// CF_TEXT is text in the locale's encoding (UTF-8), ended by a NUL; it goes
// to the desktop's clipboard (the X11 CLIPBOARD selection), served by this
// process until another program takes the clipboard.
constexpr UINT CF_TEXT = 1;
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
HGLOBAL SetClipboardData(UINT format, HGLOBAL mem);
BOOL CloseClipboard();

// ---------------------------------------------------------------- process

DWORD GetModuleFileNameA(HINSTANCE inst, LPSTR buf, DWORD size);
UINT WinExec(LPCSTR path, UINT show); // > 31 on success

// Process handles: a started or opened process that can be asked whether it
// still runs. The program is started directly, never through a shell.
using HANDLE = void*;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

struct STARTUPINFOA {
    DWORD cb;
    DWORD dwFlags;
    WORD wShowWindow;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread; // always null: there is no thread handle here
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Starts the program at app (lpCommandLine, when not empty, reaches it as its
// one argument, unsplit). Attributes, flags, environment and folder are
// the caller's own. FALSE when the program cannot be started.
BOOL CreateProcessA(LPCSTR app, LPSTR cmdLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD flags, void* environment, LPCSTR currentDirectory,
                    STARTUPINFOA* startup, PROCESS_INFORMATION* info);
// A handle on the running process pid, or null when there is none.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD pid);
// WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT while it runs.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
BOOL CloseHandle(HANDLE handle);
// The process that owns hwnd (read from the handle); the thread id is 1,
// the one GUI thread.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD pid);

// The program's entry, called by the layer's main() with the arguments
// joined by single blanks (relative paths of existing files made absolute).
int WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmdLine, int show);

// ---------------------------------------------------------------- message box answers

constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
