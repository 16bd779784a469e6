/*
 * Runs the player's dialog procedure under test behind a wrapper that records what passes through,
 * with small test windows as the filer and the video windows. The window procedures write to one
 * shared Record, which PanelTest's methods read back and which SetUp and TearDown empty. A test
 * opens the panel with Start, or runs it until it closes with RunModal; both put the settings and
 * the path in place before the dialog exists. Posted messages arrive only when the queue is
 * pumped, so the methods that read notices and actions flush it first.
 */
#include "tests/player/harness.h"

#include "common/paths.h"

#include <algorithm>

namespace zorv::player::test {
namespace {

constexpr UINT kScript = WM_USER + 77;   // runs the modal script
constexpr UINT kSentinel = WM_USER + 78; // marks the end of what was posted

struct Record {
    std::vector<std::pair<WPARAM, LPARAM>> notices;
    std::vector<WPARAM> actions;
    std::function<void(HWND)> beforeInit;
    std::function<void(HWND)> script;
    int sentinels = 0;
    int videoCloses = 0;
    std::vector<HWND> videos;
    std::vector<UINT> drawn; // control ids of WM_DRAWITEM, in order
};

Record& R() {
    static Record r;
    return r;
}

// Kept apart from Record, so resetting the record leaves the handle alone; 0 means there is no
// filer window.
HWND& Filer() {
    static HWND filer = 0;
    return filer;
}

// Records a message before PlayerDlgProc sees it, and runs beforeInit ahead of the player's own
// WM_INITDIALOG work. The script is posted, not called, so it starts only after that work has
// returned.
INT_PTR Wrapper(HWND h, UINT m, WPARAM w, LPARAM l) {
    Record& r = R();
    if (m == WM_INITDIALOG && r.beforeInit) r.beforeInit(h);
    if (m == WM_DEFERRED_ACTION) r.actions.push_back(w);
    if (m == WM_DRAWITEM) r.drawn.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(l)->CtlID);
    if (m == kScript) {
        if (r.script) r.script(h);
        return FALSE;
    }
    INT_PTR result = PlayerDlgProc(h, m, w, l);
    if (m == WM_INITDIALOG && r.script) PostMessageA(h, kScript, 0, 0);
    return result;
}

LRESULT FilerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_REMOTE_CONTROL) R().notices.push_back({w, l});
    if (m == kSentinel) R().sentinels++;
    return DefWindowProcA(h, m, w, l);
}

LRESULT VideoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CLOSE) {
        // Counted and swallowed: the default handling would destroy the window, and TearDown still
        // has to do that.
        R().videoCloses++;
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

HWND MakeFiler() {
    // The class lasts as long as the process while a filer is made for each test, so it is
    // registered only the first time.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = FilerProc;
        wc.lpszClassName = "ZorvPlayerTestFiler";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "ZorvPlayerTestFiler", "stand-in filer", 0, 0, 0, 10, 10, 0, nullptr,
                           nullptr, nullptr);
}

} // namespace

void PanelTest::SetUp() {
    sim::Reset();
    ResetPlayer();
    R() = Record{};
    boxes.clear();
    Filer() = MakeFiler();
    ASSERT_NE(Filer(), 0u);
    CopyCut(Player().settingsPath, sizeof Player().settingsPath, SettingsPath());
    // Answers each message box with OK at once, so no test waits for a person. The hook holds this
    // fixture's address, so TearDown has to remove it.
    zorv::testing::SetMessageBoxHook(
        [this](HWND owner, const std::string& text, const std::string& caption, UINT) {
            boxes.push_back({owner, text, caption});
            return IDOK;
        });
}

HWND PanelTest::MakeVideoWindow(const std::string& title) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = VideoProc;
        wc.lpszClassName = "ZorvPlayerTestVideo";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND h = CreateWindowExA(0, "ZorvPlayerTestVideo", title.c_str(), 0, 0, 0, 10, 10, 0, nullptr,
                             nullptr, nullptr);
    R().videos.push_back(h);
    return h;
}

int PanelTest::VideoCloses() {
    return R().videoCloses;
}

void PanelTest::TearDown() {
    // The windows go first, while the record, the hook and the player's state are still there for
    // messages sent during their destruction.
    for (HWND v : R().videos)
        DestroyWindow(v);
    // The test may have closed the panel itself, so the handle is checked first.
    if (dlg != 0 && IsWindow(dlg)) DestroyWindow(dlg);
    if (Filer() != 0) DestroyWindow(Filer());
    Filer() = 0;
    zorv::testing::SetMessageBoxHook(nullptr);
    sim::Reset();
    ResetPlayer();
    R() = Record{};
}

HWND PanelTest::Start(const std::string& path) {
    if (writeSettings) zorv::test::WriteFile(SettingsPath(), "[Config]\n" + settings);
    CopyCut(Player().currentPath, sizeof Player().currentPath, path);
    R().beforeInit = beforeInit;
    dlg = CreateDialogParamA(nullptr, PLAYER_TEMPLATE, 0, Wrapper, 0);
    EXPECT_NE(dlg, 0u);
    return dlg;
}

// Returns only when the dialog has ended, so the script has to bring that about. It sets dlg
// first, because the handle isn't known before then and methods such as Text need it.
INT_PTR PanelTest::RunModal(const std::string& path, const std::function<void(HWND)>& script) {
    if (writeSettings) zorv::test::WriteFile(SettingsPath(), "[Config]\n" + settings);
    CopyCut(Player().currentPath, sizeof Player().currentPath, path);
    R().beforeInit = beforeInit;
    R().script = [this, script](HWND h) {
        dlg = h;
        script(h);
    };
    INT_PTR result = DialogBoxParamA(nullptr, PLAYER_TEMPLATE, 0, Wrapper, 0);
    R().script = nullptr;
    dlg = 0;
    return result;
}

HWND PanelTest::LinkFiler() {
    Player().filerLink = Filer();
    return Filer();
}

HWND PanelTest::FilerWindow() {
    return Filer();
}

std::vector<WPARAM> PanelTest::Notices() {
    Flush();
    std::vector<WPARAM> codes;
    for (auto& n : R().notices)
        codes.push_back(n.first);
    return codes;
}

std::vector<LPARAM> PanelTest::NoticeSenders() {
    Flush();
    std::vector<LPARAM> senders;
    for (auto& n : R().notices)
        senders.push_back(n.second);
    return senders;
}

// Counts from the start of the test, so to check a single repaint compare the values before and
// after it.
int PanelTest::Draws(int id) {
    zorv::testing::Pump(30); // the repaints asked for so far
    int n = 0;
    for (UINT drawn : R().drawn)
        n += drawn == static_cast<UINT>(id);
    return n;
}

std::vector<WPARAM> PanelTest::Actions() {
    Flush();
    return R().actions;
}

// The sentinel queues behind what is already posted, so its arrival shows that those messages were
// delivered. What their handlers post waits for the next round, which covers chains up to six
// deep. Each round gives up after two seconds.
void PanelTest::Flush() {
    // Each round delivers what the previous one posted in turn.
    for (int round = 0; round < 6; ++round) {
        int seen = R().sentinels;
        PostMessageA(Filer(), kSentinel, 0, 0);
        zorv::testing::PumpUntil([&] { return R().sentinels > seen; }, 2000);
    }
}

std::string PanelTest::Text(int id) {
    char buf[1024] = {};
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

// The path is in the mailbox control before the action is posted, so it is there when the action
// is handled. The action passes through Wrapper and so also turns up in Actions.
void PanelTest::OpenThroughMailbox(const std::string& path) {
    SetText(IDC_PLAYER_MAILBOX, path);
    PostMessageA(dlg, WM_DEFERRED_ACTION, ACT_REOPEN, static_cast<LPARAM>(dlg));
    Flush();
}

bool PanelTest::Opened() {
    return Count(MCI_OPEN) > 0;
}

int PanelTest::Count(UINT command) {
    // A local copy, so that begin and end belong to the same log.
    auto log = sim::Log();
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [&](const sim::Command& c) { return c.command == command; }));
}

} // namespace zorv::player::test
