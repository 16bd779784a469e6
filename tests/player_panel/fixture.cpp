/*
 * Runs a real player dialog against the simulated device for the panel's tests. Start must come
 * first, since it creates the dialog whose handle the other helpers use; Open then loads a
 * simulated movie and leaves the command log empty. From there a test drives controls through
 * window messages and reads the outcome from control text, check states or the device log.
 */
#include "tests/player_panel/fixture.h"

#include "common/paths.h"
#include "common/protocol.h"

namespace zorv::test {

using namespace zorv::player;

void PanelFixture::SetUp() {
    sim::Reset();
    ResetPlayer();
}

void PanelFixture::TearDown() {
    zorv::testing::SetCursorPosOverride(false, POINT{});
    zorv::testing::SetFileDialogHook(nullptr);
    // A test may have closed the panel itself, so the handle is checked first.
    if (dlg_ != 0 && IsWindow(dlg_)) DestroyWindow(dlg_);
    for (HWND v : videos_)
        if (IsWindow(v)) DestroyWindow(v);
    zorv::testing::Pump(0);
    // Comes after the pump, so that whatever the closing windows still sent to the device is
    // cleared too.
    sim::Reset();
}

void PanelFixture::Start(const std::string& path, const std::string& keys) {
    const std::string cfg = dir_ / "ZorvKP.cfg";
    WriteFile(cfg, "[Config]\nPosition=0\nTopMost=0\nErrorMsg=0\n" + keys);
    PlayerState& p = Player();
    // Both paths must be in place before the dialog is created, because WM_INITDIALOG is handled
    // inside that call.
    CopyCut(p.settingsPath, sizeof p.settingsPath, cfg);
    CopyCut(p.currentPath, sizeof p.currentPath, path);
    dlg_ = CreateDialogParamA(nullptr, PLAYER_TEMPLATE, 0, PlayerDlgProc, 0);
    ASSERT_NE(dlg_, 0u);
    zorv::testing::Pump(0);
}

void PanelFixture::Open(const std::string& path, const sim::SimulatedMovie& movie) {
    sim::AddMedia(path, movie);
    SetDlgItemTextA(dlg_, IDC_PLAYER_MAILBOX, path.c_str());
    PostMessageA(dlg_, WM_DEFERRED_ACTION, ACT_REOPEN, static_cast<LPARAM>(dlg_));
    // The reopen was only posted, so it runs while this pumps; path and length must both match
    // within two seconds.
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] { return sim::OpenPath() == path && Player().length == movie.length; }, 2000));
    zorv::testing::Pump(0);
    sim::ClearLog();
}

namespace {
LRESULT VideoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
} // namespace

HWND PanelFixture::MakeVideoWindow(const std::string& path, int w, int h) {
    // Registered once per process, as a second registration of the same class name would fail.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = VideoProc;
        wc.lpszClassName = "ZorvTestVideo";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    const HWND v = CreateWindowExA(0, "ZorvTestVideo", path.c_str(), WS_VISIBLE, 0, 0, w, h, 0,
                                   nullptr, nullptr, nullptr);
    EXPECT_NE(v, 0u);
    videos_.push_back(v);
    return v;
}

void PanelFixture::Command(int id) {
    SendMessageA(dlg_, WM_COMMAND, static_cast<WPARAM>(id),
                 static_cast<LPARAM>(GetDlgItem(dlg_, id)));
}

void PanelFixture::Tick(int id, bool checked) {
    // CheckDlgButton sends no WM_COMMAND, so the click's command has to follow.
    CheckDlgButton(dlg_, id, checked ? BST_CHECKED : BST_UNCHECKED);
    Command(id);
}

void PanelFixture::SetEdit(int id, const std::string& text) {
    SetDlgItemTextA(dlg_, id, text.c_str());
}

std::string PanelFixture::Text(int id) {
    char buf[256] = {};
    GetDlgItemTextA(dlg_, id, buf, sizeof buf);
    return buf;
}

bool PanelFixture::Checked(int id) {
    return IsDlgButtonChecked(dlg_, id) == BST_CHECKED;
}

void PanelFixture::ClickBar(int id, int x) {
    RECT rc = WindowRect(GetDlgItem(dlg_, id));
    // Screen coordinates: a bar whose left edge is at 40, clicked at x 10, puts the cursor at 50.
    // The override lasts until TearDown.
    zorv::testing::SetCursorPosOverride(true, POINT{rc.left + x, rc.top + 1});
    Command(id);
}

int PanelFixture::ClientWidth(int id) {
    RECT rc{};
    GetClientRect(GetDlgItem(dlg_, id), &rc);
    return rc.right;
}

RECT PanelFixture::WindowRect(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

std::vector<sim::Command> PanelFixture::Sent(UINT command) {
    std::vector<sim::Command> out;
    for (const sim::Command& c : sim::Log())
        if (c.command == command) out.push_back(c);
    return out;
}

std::vector<UINT> PanelFixture::SentKinds() {
    std::vector<UINT> out;
    for (const sim::Command& c : sim::Log())
        if (c.command != MCI_STATUS) out.push_back(c.command);
    return out;
}

} // namespace zorv::test
