// The window layer's records: one per window of this process, and the
// helpers its source files share (platform/qt only).
#pragma once

#include "platform/win32.h"

#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

struct DropData {
    std::vector<std::string> paths;
};

namespace zorv::qt {

enum class Kind {
    Frame,  // a window made by CreateWindowExA
    Dialog, // a dialog built from a template
    OwnerDrawButton,
    PushButton,
    CheckBox,
    Radio,
    Edit,
    Static,
    GroupBox,
    ListBox,
    ToolTip, // a record only: its tools are the controls' tips
};

// The system menu of a host window: Windows' default items, edited by
// DeleteMenu and InsertMenuA, offered as the window's context menu.
struct MenuItem {
    UINT_PTR id;
    std::string text;
    bool separator;
};
struct SystemMenu {
    HWND owner = 0;
    std::vector<MenuItem> items;
};

struct Window {
    HWND handle = 0;
    Kind kind = Kind::Frame;
    std::string className;
    std::string text; // statics and frames keep their text here
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT classStyle = 0;
    int id = 0;
    HWND parent = 0;
    std::vector<HWND> children; // in creation order
    QPointer<QWidget> widget;
    WNDPROC wndProc = nullptr;
    DLGPROC dlgProc = nullptr;
    bool destroying = false;

    // Modal dialogs.
    bool modal = false;
    bool ended = false;
    INT_PTR* modalResult = nullptr; // DialogBoxParamA's result, on its stack
    QEventLoop* loop = nullptr;

    // Radio buttons: the first handle of its group.
    HWND radioGroup = 0;
    std::unique_ptr<SystemMenu> systemMenu;
    bool framed = false; // a top-level window the window manager frames

    // What the accessibility interface tells of a control: its tip, and an
    // owner-drawn button's value when it is a slider.
    std::string tip;
    HWND tipAsker = 0; // a tip asked for when shown (LPSTR_TEXTCALLBACKA): whom to ask
    bool slider = false;
    // An owner-drawn button the program sets checked (BM_SETCHECK) is a
    // toggle: -1 for none, else its BST_ state.
    int toggle = -1;
    // Hidden from Qt because its window's size leaves it wholly outside;
    // shown again when the window grows (frames.cpp).
    bool clipped = false;
    // Full screen (SW_SHOWFULLSCREEN): the size limits it left.
    bool fullScreen = false;
    QSize normalMin, normalMax;
    LONG sliderMin = 0, sliderMax = 0, sliderPos = 0;
};

// The tip a control shows now: its own, or the one its tool's window gives
// when asked.
QString TipText(HWND control);

// Registry.
Window* Find(HWND hwnd);
Window& Create(Kind kind);
void Attach(Window& w, QWidget* widget);
std::vector<HWND> AllWindows(); // in creation order
bool IsLocal(HWND hwnd);
void DestroyRecord(HWND hwnd); // the record and its widget, children first

// Messages (queue.cpp).
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void KillTimersOf(HWND hwnd);
int ModalDepth();
// True inside PeekMessageA: only other processes' requests are served.
bool ServingOnly();

// Controls (controls.cpp): the built-in behaviour of a control, when it has
// one for msg; handled says so.
LRESULT ControlMessage(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
std::string TextOf(const Window& w);
void SetTextOf(Window& w, const std::string& text);
int CheckOf(const Window& w);
void SetCheckOf(Window& w, int state);
int ListCount(const Window& w);
std::string ListText(const Window& w, int index, bool& ok);
int ListSelection(const Window& w);

// Keyboard (keyboard.cpp): a key for the procedure of window w, as
// WM_KEYDOWN; true when a dialog's procedure used it. The virtual key of a
// Qt key, 0 for none.
bool OfferKey(Window& w, QKeyEvent* e);
UINT VirtualKey(const QKeyEvent* e);
// Offers a list box's key to its dialog (WM_VKEYTOITEM); true when used.
bool OfferListKey(Window& list, QKeyEvent* e);
// Tab and Shift+Tab within a top-level window: the next control that
// takes the focus by Tab and lies within the window's client area.
bool FocusNextVisible(QWidget* window, bool next);
// Accessibility (accessibility.cpp): installed once with the application.
void InstallAccessibility();
void SliderChanged(Window& w);
void ToggleChanged(Window& w); // an owner-drawn toggle's state, told to screen readers
void ForgetAccessible(QWidget* widget);

// Builds a control of a dialog from its template item.
void CreateControl(Window& dlg, const DialogItemTemplate& item);
// Notifies the parent of a control: WM_COMMAND MAKEWPARAM(id, code).
void Notify(const Window& control, UINT code);

// Dialog units to pixels.
constexpr int DialogUnitsX(int du) {
    return du * 2;
}
constexpr int DialogUnitsY(int du) {
    return du * 2;
}

// The small font of every dialog.
QFont DialogFont();
// The one palette of every window, light whatever the desktop's theme, as
// the owner-drawn parts are drawn (GetSysColor) (gdi.cpp).
QPalette LightPalette();

// Frames (frames.cpp): the dialog or window widget around a record.
QWidget* MakeFrameWidget(Window& w, QWidget* parent, bool topLevel);
// The Qt flags of a top-level window of that style: framed with a title
// (WS_DLGFRAME) or frameless.
Qt::WindowFlags TopLevelFlags(DWORD style);
void StartMove(HWND hwnd);
void ShowSystemMenu(HWND hwnd, QPoint globalPos);
void AcceptDrops(HWND hwnd, bool accept);
// A window whose whole area another renderer draws: Qt paints nothing and
// keeps no backing store for it.
void DrawnElsewhere(HWND hwnd);
bool IsDrawnElsewhere(HWND hwnd);
SystemMenu* MenuOf(HWND hwnd, bool create);
// The menu's items in order, separators with id 0 and no text.
std::vector<std::pair<UINT_PTR, std::string>> SystemMenuItems(HWND hwnd);

// Metrics (metrics.cpp): the window manager's frame, 0 where none.
struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
};
FrameExtents FrameOf(const Window& w);
FrameExtents SystemFrame();
void NoteFrame(const Window& w);
// Asks the window manager, once at start, what frame it gives a framed
// window, so that the frame metrics hold before any framed window is shown.
void ProbeSystemFrame();

// X11 (x11.cpp): the frame the running window manager would give the
// unmapped window, by _NET_REQUEST_FRAME_EXTENTS; false when no window
// manager runs or it does not answer.
bool RequestFrameExtents(QWidget* unmapped, FrameExtents& out);
// Ends a move the window manager runs for the window (_NET_WM_MOVERESIZE
// cancel), for a button released before the window manager saw it.
void CancelSystemMove(const QWidget* window);
// The frame the window manager says it draws around a window it manages.
bool WindowFrameExtents(const QWidget* window, FrameExtents& out);

// Geometry (windows.cpp): SetWindowPos without the z-order.
void Place(Window& w, int x, int y, int cx, int cy, UINT flags);
void ShowFullScreen(Window& w);
void LeaveFullScreen(Window& w);
// HWND_TOPMOST and HWND_NOTOPMOST: the stays-on-top state of a top-level window.
void SetStaysOnTop(QWidget* widget, bool on);
// Moves a top-level window's outer rectangle to x, y.
void MoveWindowTo(QWidget* widget, int x, int y);

// The program (program.cpp): what it registered for --help and --version
// (nullptr when nothing), and the local path of a file:// URI (anything
// else, and a URI naming another host or a NUL byte, comes back unchanged).
const ProgramInfo* RegisteredProgram();
std::string LocalPathOfFileUri(const std::string& arg);

// The application (application.cpp). main() defers it; the calls that need
// a display, a window, a timer or the event loop make it on their first
// use, with the socket server and the close on signals. Without a display
// to open, that first use ends the process with one line on stderr.
void DeferApplication(int& argc, char** argv, const char* defaultPlatform);
void EnsureApplication();
// With the xcb platform and no X server to reach: the line on stderr, false
// (display.cpp).
bool CheckDisplay(const char* program, const char* platformOption, const char* displayOption);
// SIGTERM, SIGINT and SIGHUP close every top-level window (signals.cpp).
void CloseOnSignals();

// Icons (dialogs.cpp): an icon's picture at size x size pixels, scaled
// without blurring (nearest neighbour), and the icon at every size a desktop
// asks for (16 to 256).
QImage IconImage(HICON icon, int size);
QIcon IconOf(HICON icon);

} // namespace zorv::qt
