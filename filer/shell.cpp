// The filer process: single instance, the host window that carries the
// filer dialog, and the close path.
#include "common/deferred.h"
#include "common/paths.h"
#include "common/protocol.h"
#include "filer/filer.h"
#include "filer/ids.h"

#include <cstring>

namespace zorv::filer {
namespace {

constexpr DWORD kHostStyle =
    WS_POPUP | WS_VISIBLE | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_MINIMIZEBOX;

// A second start hands its command line to the running filer, if that one
// has its dialog yet; true when another filer runs.
bool ForwardToRunningFiler(LPCSTR cmdLine) {
    HWND found = FindWindowA(FILER_CLASS, nullptr);
    if (found == 0) return false;
    HWND dlg = GetWindow(found, GW_CHILD);
    if (dlg != 0) {
        // The text is stored before the request that reads it is posted.
        SetDlgItemTextA(dlg, IDC_FILER_MAILBOX, cmdLine);
        PostDeferredAction(dlg, ACT_LOAD_MAILBOX);
    }
    return true;
}

// Move, Minimize, separator, the two position items, separator, Close.
void EditSystemMenu(HWND host) {
    HMENU menu = GetSystemMenu(host, FALSE);
    for (WPARAM item : {SC_SIZE, SC_MAXIMIZE, SC_RESTORE, SC_TASKLIST})
        DeleteMenu(menu, static_cast<UINT>(item), MF_BYCOMMAND);
    InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, IDM_POSITION_RECORD, "配置記録");
    InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, IDM_POSITION_CLEAR, "配置消去");
    InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
}

// The host's client area becomes the dialog's size; then the client size,
// not the outer one, is centred on the screen.
void FitAndCentre(HWND host, HWND dlg) {
    RECT r{};
    GetClientRect(dlg, &r);
    int w = r.right - r.left + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int h = r.bottom - r.top + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    SetWindowPos(host, HWND_TOP, 0, 0, w, h, SWP_NOMOVE);
    GetClientRect(host, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(host, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
    SetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
}

void ApplySettings(HWND host, HWND dlg) {
    FilerState& f = Filer();
    f.savedPositionFlag = 0;
    LoadFilerSettings(dlg);
    if (f.savedPositionFlag)
        SetWindowPos(host, HWND_TOP, f.savedLeft, f.savedTop, 0, 0, SWP_NOSIZE);
}

// The list named on the command line goes the way of a forwarded one,
// once the window is on screen.
void HandOnCommandLine(HWND host, HWND dlg) {
    FilerState& f = Filer();
    if (f.listPath[0] == '\0') return;
    SetDlgItemTextA(dlg, IDC_FILER_MAILBOX, f.listPath);
    PostMessageA(dlg, WM_DEFERRED_ACTION, ACT_LOAD_MAILBOX, static_cast<LPARAM>(host));
}

LRESULT OnHostCreate(HWND host) {
    FilerState& f = Filer();
    f.host = host;
    EditSystemMenu(host);
    HWND dlg = CreateDialogParamA(f.instance, FILER_TEMPLATE, host, FilerDlgProc, 0);
    if (dlg == 0) return -1;
    FitAndCentre(host, dlg);
    ApplySettings(host, dlg);
    ShowWindow(host, SW_SHOWNORMAL);
    UpdateWindow(host);
    f.playerWindow = 0;
    f.entryCount = 0;
    f.currentNumber = 0;
    HandOnCommandLine(host, dlg);
    return 0;
}

void OnHostClose() {
    FilerState& f = Filer();
    // The settings are written before the player is asked to close, so its
    // own write at close comes after ours.
    SaveFilerSettings(f.dlg);
    if (IsDlgButtonChecked(f.dlg, IDC_EXIT)) {
        HWND player = FindWindowA(nullptr, PLAYER_TITLE);
        if (player != 0) PostMessageA(player, WM_CLOSE, 0, 0);
    }
    PostMessageA(f.dlg, WM_CLOSE, 0, 0);
}

void OnSysCommand(HWND host, WPARAM item) {
    if (item == IDM_POSITION_RECORD) RecordPosition(host);
    if (item == IDM_POSITION_CLEAR) ClearPosition();
}

// A screen reader hears an entry's name, and its mark as a state.
void DescribeEntryMarks(HWND list) {
    static const LISTMARK marks[] = {
        {MARK_CURRENT, LMS_CURRENT}, {MARK_FAILED, LMS_FAILED}, {MARK_PLAIN, LMS_PLAIN}};
    SetListBoxMarks(list, marks, static_cast<int>(std::size(marks)),
                    static_cast<int>(ENTRY_PREFIX_SIZE));
}

INT_PTR OnFilerInit(HWND dlg) {
    Filer().dlg = dlg;
    DescribeEntryMarks(GetDlgItem(dlg, IDC_LIST));
    DragAcceptFiles(dlg, TRUE);
    NameTheList(dlg);
    return TRUE;
}

void OnFilerCommand(HWND dlg, int id, int code) {
    if (id == IDC_LIST || (id >= IDC_ADD && id <= IDC_DOWN))
        OnListCommand(dlg, id, code);
    else if (id == IDC_LOAD)
        OnLoadCommand(dlg);
    else if (id == IDC_SAVE)
        OnSaveCommand(dlg);
    else if (id == IDC_PLAY)
        OnPlayCommand(dlg);
    else if (id == IDC_LOOP)
        OnLoopCommand(dlg);
}

HDROP DropOf(WPARAM wParam) {
    return reinterpret_cast<HDROP>(static_cast<uintptr_t>(wParam));
}

} // namespace

void OnFilerTimer(HWND dlg, UINT_PTR id) {
    if (id == DROP_TIMER)
        OnDropTimer(dlg);
    else
        OnSequencerTimer(dlg, id);
}

LRESULT HostWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        if (OnHostCreate(hwnd) != 0) return -1;
        break;
    case WM_CLOSE: OnHostClose(); break;
    case WM_DESTROY: PostQuitMessage(0); break;
    case WM_SYSCOMMAND: OnSysCommand(hwnd, wParam); break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

INT_PTR FilerDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: return OnFilerInit(dlg);
    case WM_CLOSE: EndDialog(dlg, 1); return TRUE;
    case WM_COMMAND: OnFilerCommand(dlg, LOWORD(wParam), HIWORD(wParam)); return FALSE;
    case WM_DROPFILES: OnDropFiles(dlg, DropOf(wParam)); return 0;
    case WM_DEFERRED_ACTION: OnDeferredAction(dlg, wParam); return FALSE;
    case WM_REMOTE_CONTROL: OnRemoteControl(dlg, wParam); return FALSE;
    case WM_TIMER: OnFilerTimer(dlg, static_cast<UINT_PTR>(wParam)); return FALSE;
    case WM_VKEYTOITEM: return OnListKey(dlg, LOWORD(wParam));
    case WM_KEYDOWN: return OnFilerKey(dlg, wParam);
    }
    return FALSE;
}

bool RegisterHostClass(HINSTANCE inst) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = HostWndProc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(IDI_FILER));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = FILER_CLASS;
    return RegisterClassA(&wc) != 0;
}

HWND CreateHostWindow(HINSTANCE inst) {
    return CreateWindowExA(0, FILER_CLASS, FILER_TITLE, kHostStyle, 0, 0, 0, 0, 0, nullptr, inst,
                           nullptr);
}

} // namespace zorv::filer

int WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdLine, int) {
    using namespace zorv::filer;
    const char* line = cmdLine ? cmdLine : "";
    if (ForwardToRunningFiler(line)) return 0;

    FilerState& f = Filer();
    f.instance = inst;
    f.listPath[0] = f.listDirectory[0] = f.listName[0] = '\0';
    // A command line too long for the list path is ignored, not cut into
    // the name of some other file.
    if (std::strlen(line) < sizeof f.listPath) zorv::CopyCut(f.listPath, sizeof f.listPath, line);
    f.seqState = SEQ_IDLE;

    // Status 1 only when the filer could not start.
    if (!RegisterHostClass(inst)) return 1;
    if (CreateHostWindow(inst) == 0) return 1;

    MSG msg{};
    while (GetMessageA(&msg, 0, 0, 0) > 0) {
        if (IsDialogMessageA(f.dlg, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
