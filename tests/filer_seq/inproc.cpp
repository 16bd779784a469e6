/*
 * Builds a real filer dialog inside the test process, so that tests can call the list-file and
 * sequencer handlers on it directly. SetUp creates a host window and the dialog, then stores both
 * handles in the state shared through filer::Filer(); TearDown destroys them and resets that state
 * for the next test. Commands, timers and deferred actions that reach the dialog go through
 * DialogProc to the same handlers while a test pumps messages. The program's main sets up the
 * runtime folder before the application starts.
 */
#include "tests/filer_seq/inproc.h"

#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <cstdlib>

namespace zorv::test {

namespace {

constexpr const char* HOST_CLASS = "filer_seq_host";

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Routes what the sequencer owns; everything else is left to the dialog manager.
INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PLAY) filer::OnPlayCommand(dlg);
        return FALSE;
    case WM_TIMER: filer::OnSequencerTimer(dlg, wParam); return FALSE;
    case WM_DEFERRED_ACTION: filer::OnDeferredAction(dlg, wParam); return FALSE;
    case WM_REMOTE_CONTROL: filer::OnRemoteControl(dlg, wParam); return FALSE;
    default: return FALSE;
    }
}

} // namespace

void FilerDialogTest::SetUp() {
    // Being static, this runs once per process; registering the same class name again for the next
    // test would fail.
    static bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = HOST_CLASS;
        return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    filer::ResetFiler();
    host_ =
        CreateWindowExA(0, HOST_CLASS, "", WS_POPUP, 0, 0, 100, 100, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(host_, 0u);
    dlg_ = CreateDialogParamA(nullptr, FILER_TEMPLATE, host_, DialogProc, 0);
    ASSERT_NE(dlg_, 0u);
    filer::Filer().host = host_;
    filer::Filer().dlg = dlg_;
}

void FilerDialogTest::TearDown() {
    // Hooks set by a test usually capture its local variables, which are gone by now, so neither
    // may be left for a later test to call.
    testing::SetFileDialogHook(nullptr);
    testing::SetMessageBoxHook(nullptr);
    // The timer belongs to the dialog, so it is stopped while that window still exists.
    if (dlg_) KillTimer(dlg_, filer::LAUNCH_WAIT_TIMER);
    if (host_) DestroyWindow(host_);
    filer::ResetFiler();
}

std::vector<std::string> FilerDialogTest::Entries() const {
    std::vector<std::string> out;
    LRESULT n = SendDlgItemMessageA(dlg_, IDC_LIST, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char buf[filer::FILER_PATH_SIZE] = {};
        SendDlgItemMessageA(dlg_, IDC_LIST, LB_GETTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(buf));
        out.emplace_back(buf);
    }
    return out;
}

void FilerDialogTest::SetEntries(const std::vector<std::string>& texts, int pathForm) {
    SendDlgItemMessageA(dlg_, IDC_LIST, LB_RESETCONTENT, 0, 0);
    for (const std::string& t : texts)
        SendDlgItemMessageA(dlg_, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    // The list box and these counters are separate, and a save goes by entryCount, so both are set
    // together. Numbers start at 1, with 0 for an empty list.
    filer::Filer().entryCount = static_cast<int>(texts.size());
    filer::Filer().currentNumber = texts.empty() ? 0 : 1;
    filer::Filer().pathForm = pathForm;
}

std::string FilerDialogTest::Counter() const {
    char buf[64] = {};
    GetDlgItemTextA(dlg_, IDC_COUNTER, buf, sizeof buf);
    return buf;
}

std::string FilerDialogTest::Title() const {
    char buf[filer::FILER_PATH_SIZE] = {};
    GetWindowTextA(host_, buf, sizeof buf);
    return buf;
}

std::string FilerDialogTest::Label() const {
    char buf[64] = {};
    GetDlgItemTextA(dlg_, IDC_PLAY, buf, sizeof buf);
    return buf;
}

bool FilerDialogTest::Checked(int id) const {
    return IsDlgButtonChecked(dlg_, id) == BST_CHECKED;
}

void FilerDialogTest::Check(int id, bool on) {
    CheckDlgButton(dlg_, id, on ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace zorv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Lives in main so that the folder lasts until the last test has run.
    zorv::test::TempDir runtime;
    zorv::test::MakeRuntimeDir(runtime);
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
