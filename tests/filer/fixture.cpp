/*
 * Runs a filer window inside the test process and drives it with the messages a user's actions
 * would send, so tests read the state back from the real controls. SetUp only picks the settings
 * path. A test calls Start before it uses any helper that needs the host or dialog handle. Filer()
 * is one state for the whole process, so Start resets it first, and TearDown clears the
 * file-dialog hook and closes the window.
 */
#include "tests/filer/fixture.h"

namespace zorv::test {

using namespace zorv::filer;

void FilerFixture::SetUp() {
    cfg_ = dir_ / "ZorvKP.cfg";
}

void FilerFixture::TearDown() {
    zorv::testing::SetFileDialogHook(nullptr);
    Stop();
}

void FilerFixture::Start(const std::string& cfg) {
    if (!cfg.empty()) WriteFile(cfg_, cfg);
    ResetFiler();
    CopyCut(Filer().settingsPath, sizeof Filer().settingsPath, cfg_);
    // The static registers the class once per process; later starts reuse the result.
    static const bool registered = RegisterHostClass(nullptr);
    ASSERT_TRUE(registered);
    host_ = CreateHostWindow(nullptr);
    ASSERT_NE(host_, 0u);
    dlg_ = Filer().dlg;
    ASSERT_NE(dlg_, 0u);
    ASSERT_EQ(GetWindow(host_, GW_CHILD), dlg_);
}

void FilerFixture::Stop() {
    // A test may have closed the window already. The zeroed handles below make a second Stop
    // harmless.
    if (host_ != 0 && IsWindow(host_)) DestroyWindow(host_);
    zorv::testing::Pump(0);
    host_ = dlg_ = 0;
}

std::string FilerFixture::Setting(const char* section, const char* key) {
    char buf[256];
    GetPrivateProfileStringA(section, key, "<none>", buf, sizeof buf, cfg_.c_str());
    return buf;
}

std::vector<std::string> FilerFixture::Entries() {
    std::vector<std::string> out;
    int n = static_cast<int>(SendDlgItemMessageA(dlg_, IDC_LIST, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buf[FILER_PATH_SIZE] = {};
        SendDlgItemMessageA(dlg_, IDC_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
        out.push_back(buf);
    }
    return out;
}

void FilerFixture::SetEntries(const std::vector<std::string>& texts, int selection) {
    SendDlgItemMessageA(dlg_, IDC_LIST, LB_RESETCONTENT, 0, 0);
    for (const std::string& t : texts)
        SendDlgItemMessageA(dlg_, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    // The messages above bypass the editing commands, so the counter and the current number are
    // worked out anew here.
    RecountEntries();
    SendDlgItemMessageA(dlg_, IDC_LIST, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

int FilerFixture::Selection() {
    return static_cast<int>(SendDlgItemMessageA(dlg_, IDC_LIST, LB_GETCURSEL, 0, 0));
}

std::string FilerFixture::Counter() {
    char buf[64] = {};
    GetDlgItemTextA(dlg_, IDC_COUNTER, buf, sizeof buf);
    return buf;
}

std::string FilerFixture::Title() {
    char buf[FILER_PATH_SIZE] = {};
    GetWindowTextA(host_, buf, sizeof buf);
    return buf;
}

RECT FilerFixture::HostRect() {
    RECT r{};
    GetWindowRect(host_, &r);
    return r;
}

void FilerFixture::Command(int id, int code) {
    SendMessageA(dlg_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                 static_cast<LPARAM>(GetDlgItem(dlg_, id)));
}

std::string FilerFixture::LoadDialogFolder() {
    std::string folder = "(no dialog)";
    // The hook holds a reference to the local folder, so it is removed before returning.
    zorv::testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool) {
        folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
        return FALSE;
    });
    Command(IDC_LOAD);
    zorv::testing::SetFileDialogHook(nullptr);
    return folder;
}

} // namespace zorv::test
