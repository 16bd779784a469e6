// The filer dialog "ZorvQRT_filer": the playlist and its buttons, in
// dialog units.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"

namespace {

// Lays out the filer's window as constant tables and hands them over during static initialisation.
// The style constants build on one another, so a flag added to kChild reaches the buttons, checks,
// labels and list made from it. The rows of kItems feed kFilerDialog, whose address the
// initialiser at the end registers.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kTopButton = kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX | BS_FLAT;
constexpr DWORD kCheckVCentred = kCheck | BS_LEFT | BS_VCENTER;
constexpr DWORD kLabel = kChild | SS_CENTER | SS_CENTERIMAGE;
// LBS_NOTIFY reports clicks and double-clicks to the parent, and LBS_WANTKEYBOARDINPUT offers it
// the key presses, so the dialog can act on both.
constexpr DWORD kList = kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                        LBS_USETABSTOPS | LBS_WANTKEYBOARDINPUT;

// Row order is also the tab order. Rows with id -1 are labels, which can't be told apart by id.
constexpr DialogItemTemplate kItems[] = {
    {IDC_LOAD, "BUTTON", "LOAD", 6, 0, 30, 10, kTopButton, 0},
    {IDC_SAVE, "BUTTON", "SAVE", 40, 0, 30, 10, kTopButton, 0},
    {IDC_FIX, "BUTTON", "Fix", 75, 0, 28, 10, kCheck, 0},
    {IDC_COUNTER, "STATIC", "000 / 000", 106, 0, 45, 10, kLabel | SS_SUNKEN, 0},
    {IDC_PLAY, "BUTTON", "PLAY", 154, 0, 30, 10, kTopButton, 0},
    {IDC_LOOP, "BUTTON", "LOOP", 188, 0, 32, 10, kCheckVCentred, 0},
    {IDC_ICON, "BUTTON", "icon", 229, 0, 32, 10, kCheckVCentred, 0},
    {IDC_EXIT, "BUTTON", "exit", 262, 0, 32, 10, kCheckVCentred, 0},
    {IDC_LIST, "LISTBOX", "", 0, 10, 300, 130, kList, WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES},
    {-1, "STATIC", "LIST:", 6, 142, 21, 8, kLabel, 0},
    {IDC_ADD, "BUTTON", "ADD", 31, 141, 30, 10, kButton, 0},
    {IDC_INSERT, "BUTTON", "INSERT", 64, 141, 30, 10, kButton, 0},
    {IDC_UPDATE, "BUTTON", "UPDATE", 97, 141, 30, 10, kButton, 0},
    {IDC_DELETE, "BUTTON", "DELETE", 130, 141, 30, 10, kButton, 0},
    {IDC_CLEAR, "BUTTON", "CLEAR", 168, 141, 30, 10, kButton, 0},
    {IDC_UP, "BUTTON", "up", 206, 141, 30, 10, kButton, 0},
    {IDC_DOWN, "BUTTON", "down", 239, 141, 30, 10, kButton, 0},
    // Never shown: it carries a list path from a second start.
    {IDC_FILER_MAILBOX, "STATIC", "", 220, 1, 8, 8, WS_CHILD | SS_LEFT, 0},
    {-1, "STATIC", "v1.4", 275, 142, 17, 8, kLabel, 0},
};

// A child window, so it needs a parent; WS_EX_CONTROLPARENT lets Tab pass from that parent into
// the controls here.
constexpr DialogTemplate kFilerDialog = {
    FILER_TEMPLATE,
    0,
    0,
    300,
    151,
    WS_CHILD | WS_VISIBLE | DS_SETFONT,
    WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES,
    "Terminal",
    14,
    kItems,
    static_cast<int>(sizeof kItems / sizeof kItems[0]),
};

// The comma runs the registration and yields true, which gives the call a variable to initialise
// at namespace scope.
[[maybe_unused]] const bool kRegistered = (RegisterDialogTemplate(&kFilerDialog), true);

} // namespace
