// A small program on our window layer for the transport tests: a framed
// top-level window of class "ZorvIpcTarget_class" holding a dialog with a
// mailbox, a check box, two list boxes and two counters. It echoes what it
// receives into the log list (control 103), which the tests read by QUERY.
//
//   ipc_target TITLE [TRIGGER]   serve; with TRIGGER, the title is set only
//                                once that file exists
//   ipc_target --client SOCKET DIALOG   one raw SETTEXT "intruder" to the
//                                mailbox; exit 0 answered, 1 closed
//                                unanswered, 2 no connection
//   ipc_target --drive TITLE     finds TITLE through our transport and
//                                drives it (SETTEXT 3000, POST, DROP)
#include "platform/ipc/remote.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/ipc/target_ids.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace zorv::ipctest;

// The sequence counter starts as "0 1", matching the initial state in g: next number 0, nothing
// out of order. Only the fixed list has LBS_NOTIFY; the log lacks it, so selecting a line there
// does not add a further line to it.
const DialogItemTemplate kItems[] = {
    {kMailbox, "STATIC", "", 0, 0, 8, 8, SS_LEFT, 0},
    {kCheck, "BUTTON", "Check", 10, 0, 40, 10, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 0},
    {kFixedList, "LISTBOX", "", 0, 12, 60, 40, LBS_NOTIFY | WS_VISIBLE | WS_BORDER, 0},
    {kLog, "LISTBOX", "", 64, 12, 60, 40, WS_VISIBLE | WS_BORDER, 0},
    {kSequence, "STATIC", "0 1", 0, 54, 40, 8, SS_LEFT | WS_VISIBLE, 0},
    {kTicks, "STATIC", "0", 44, 54, 40, 8, SS_LEFT | WS_VISIBLE, 0},
};
// Serve creates the dialog by this name, so the string here and the one passed there must stay the
// same.
const DialogTemplate kDialog = {"ipc_target_dialog",
                                0,
                                0,
                                130,
                                64,
                                WS_CHILD | WS_VISIBLE,
                                0,
                                "Terminal",
                                14,
                                kItems,
                                static_cast<int>(std::size(kItems))};

// The one state of the serving process. Serve fills title and trigger before it creates a window,
// since the timer and the frame's creation read them.
struct Target {
    HWND frame = 0;
    HWND dialog = 0;
    std::string title;
    std::string trigger;
    uint64_t expected = 0; // next sequence number
    // Once false it stays false, so a later run of good numbers cannot hide an earlier gap.
    bool inOrder = true;
    int ticks = 0;
} g;

// Needs g.dialog, which WM_INITDIALOG sets before anything is logged.
void Log(const std::string& line) {
    SendDlgItemMessageA(g.dialog, kLog, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void OnTimer(HWND dlg) {
    SetDlgItemInt(dlg, kTicks, static_cast<UINT>(++g.ticks), FALSE);
    struct stat st {};
    if (!g.trigger.empty() && ::stat(g.trigger.c_str(), &st) == 0) {
        // An empty trigger means nothing is awaited: the title is set once, and later ticks skip
        // the stat.
        g.trigger.clear();
        SetWindowTextA(g.frame, g.title.c_str());
    }
}

void OnDrop(HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[1024];
        DragQueryFileA(drop, i, path, sizeof path);
        Log(std::string("drop:") + path);
    }
    // Frees the drop handle, so it must follow the last query.
    DragFinish(drop);
}

// Shows the next number expected and whether all came in order. The numbers 0, 1, 3 give "1 1", "2
// 1", "4 0"; expecting n + 1 after a gap lets the count go on from there.
void OnSequence(HWND dlg, WPARAM n) {
    if (n != g.expected) g.inOrder = false;
    g.expected = n + 1;
    std::string s = std::to_string(g.expected) + (g.inOrder ? " 1" : " 0");
    SetDlgItemTextA(dlg, kSequence, s.c_str());
}

INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        g.dialog = dlg;
        for (const char* e : {"alpha", "beta", "gamma"})
            SendDlgItemMessageA(dlg, kFixedList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
        SendDlgItemMessageA(dlg, kFixedList, LB_SETCURSEL, 1, 0);
        DragAcceptFiles(dlg, TRUE);
        SetTimer(dlg, 1, 20, nullptr);
        return TRUE;
    case WM_TIMER: OnTimer(dlg); return TRUE;
    case WM_DROPFILES: OnDrop(reinterpret_cast<HDROP>(wParam)); return TRUE;
    case WM_COMMAND:
        Log("cmd:" + std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)));
        return TRUE;
    // The text is read when the message is handled, so a sender must fill the mailbox before
    // posting. A wParam of 7 with "from ipc" in the mailbox logs "7:from ipc".
    case kMsgMailbox: {
        char text[1024];
        GetDlgItemTextA(dlg, kMailbox, text, sizeof text);
        Log(std::to_string(wParam) + ":" + text);
        return TRUE;
    }
    case kMsgSequence: OnSequence(dlg, wParam); return TRUE;
    // The search runs inside the target, for the title held in the mailbox; no match logs
    // "find:0".
    case kMsgFind: {
        char title[256];
        GetDlgItemTextA(dlg, kMailbox, title, sizeof title);
        char line[64];
        std::snprintf(line, sizeof line, "find:%llx",
                      static_cast<unsigned long long>(FindWindowA(nullptr, title)));
        Log(line);
        return TRUE;
    }
    default: (void)lParam; return FALSE;
    }
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Ends the loop in Serve, which then stops the server and returns 0.
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int Serve(int argc, char** argv) {
    // A test killed on a time-out takes its target with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    g.title = argv[1];
    if (argc > 2) g.trigger = argv[2];
    zorv::testing::InitApplication(argc, argv);
    // The transport refused the runtime directory: nobody can reach us.
    if (!zorv::ipc::StartServer()) return 3;
    RegisterDialogTemplate(&kDialog);
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    // With a trigger the frame starts untitled, so a search by title misses it until OnTimer sets
    // the title.
    g.frame = CreateWindowExA(0, kClass, g.trigger.empty() ? g.title.c_str() : nullptr,
                              WS_POPUP | WS_VISIBLE | WS_BORDER | WS_DLGFRAME | WS_SYSMENU, 0, 0,
                              300, 160, 0, nullptr, nullptr, nullptr);
    // WM_INITDIALOG runs within this call, so the lists are filled and the timer is set before the
    // loop starts.
    CreateDialogParamA(nullptr, "ipc_target_dialog", g.frame, DialogProc, 0);
    MSG m;
    while (GetMessageA(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    zorv::ipc::StopServer();
    return 0;
}

// Appends the low n bytes of v, lowest first: 25 in four bytes becomes 19 00 00 00 in hex.
void PutLe(std::string& out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds the frame by hand, bypassing the transport's client calls. The body is a kind byte, the
// dialog in 8 bytes, the control and the text length in 4 each, then the text: 1 + 8 + 4 + 4 + 8 =
// 25 for "intruder". The leading length does not count its own 4 bytes, so 29 are sent.
int RawClient(const char* socketPath, const char* dialogHex) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath, sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    std::string text = "intruder";
    std::string body(1, 4);
    PutLe(body, std::strtoull(dialogHex, nullptr, 16), 8);
    PutLe(body, kMailbox, 4);
    PutLe(body, text.size(), 4);
    body += text;
    std::string frame;
    PutLe(frame, body.size(), 4);
    frame += body;
    // MSG_NOSIGNAL turns a connection already closed by the server into a failed send and exit 1,
    // where SIGPIPE would kill the process.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
        return 1;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return 1;
    char buf[16];
    // A close also wakes poll, but recv then returns 0; only received bytes count as an answer.
    return ::recv(fd, buf, sizeof buf, 0) > 0 ? 0 : 1;
}

// Each step has its own exit code, 2 to 6, so a test can tell which one failed. The closing query
// reads the text back to show that it arrived.
int Drive(const char* title) {
    HWND w = zorv::ipc::FindRemote(std::nullopt, std::string(title));
    if (!w) return 2;
    if (!zorv::ipc::RemoteSetText(w, 3000, "from ipc")) return 3;
    if (!zorv::ipc::RemotePost(w, kMsgMailbox, 7, static_cast<LPARAM>(w))) return 4;
    if (!zorv::ipc::RemoteDrop(w, {"/one", "/two words"})) return 5;
    auto a = zorv::ipc::RemoteQuery(w, 3000, -1);
    return a.ok && a.text == "from ipc" ? 0 : 6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--client") == 0) return RawClient(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "--drive") == 0) return Drive(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ipc_target TITLE [TRIGGER]\n");
        // Distinct from the codes 0 to 6 that the modes return.
        return 64;
    }
    return Serve(argc, argv);
}
