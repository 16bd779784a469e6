// The filer's options and window position in the settings file.
#include "tests/filer/fixture.h"

namespace zorv::test {
namespace {

using namespace zorv::filer;

class FilerSettings : public FilerFixture {
  protected:
    // Where the host window goes when nothing is saved: its client size
    // centred on the screen.
    POINT Centred() {
        // The client rectangle starts at 0,0, so right and bottom are its width and height. Half
        // of the space left over goes before the window: on a 1024-wide screen a 300-wide client
        // starts at (1024 - 300) / 2 = 362.
        RECT c{};
        GetClientRect(host_, &c);
        return {(GetSystemMetrics(SM_CXSCREEN) - c.right) / 2,
                (GetSystemMetrics(SM_CYSCREEN) - c.bottom) / 2};
    }
    void ExpectAt(LONG left, LONG top) {
        RECT r = HostRect();
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
    }
};

TEST_F(FilerSettings, NoFileGivesDefaultsAndACentredWindowFittedToTheDialog) {
    Start();
    EXPECT_FALSE(IsDlgButtonChecked(dlg_, IDC_FIX));
    EXPECT_TRUE(IsDlgButtonChecked(dlg_, IDC_LOOP));
    EXPECT_FALSE(IsDlgButtonChecked(dlg_, IDC_ICON));
    EXPECT_TRUE(IsDlgButtonChecked(dlg_, IDC_EXIT));
    EXPECT_EQ(LoadDialogFolder(), "");
    EXPECT_EQ(Title(), "ZorvQRT : ZorvKP Filer Module");

    RECT host{}, dlg{};
    GetClientRect(host_, &host);
    GetClientRect(dlg_, &dlg);
    // The dialog must fill the host exactly; the check below that its width is above zero keeps
    // two empty rectangles from passing here.
    EXPECT_EQ(host.right, dlg.right);
    EXPECT_EQ(host.bottom, dlg.bottom);
    EXPECT_GT(dlg.right, 0);
    POINT c = Centred();
    ExpectAt(c.x, c.y);
    // Checked while the window is still open, because closing it does write the options.
    EXPECT_FALSE(FileExists(cfg_)) << "the start writes nothing";
}

struct CloseCase {
    const char* name;
    const char* cfg;
    bool tickFix, tickLoop;
    const char *fix, *loop, *icon, *exitKey, *position, *lastDir;
};

class FilerClose : public FilerSettings, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FilerClose, WritesTheFourOptionsAndNothingElse) {
    const CloseCase& c = GetParam();
    Start(c.cfg);
    // The icon and exit boxes are left as the start set them, so what is written for them comes
    // from the settings text or the defaults.
    CheckDlgButton(dlg_, IDC_FIX, c.tickFix ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg_, IDC_LOOP, c.tickLoop ? BST_CHECKED : BST_UNCHECKED);
    SendMessageA(host_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(host_));
    EXPECT_EQ(Setting("ZorvQRT", "FixPath"), c.fix);
    EXPECT_EQ(Setting("ZorvQRT", "Endless"), c.loop);
    EXPECT_EQ(Setting("ZorvQRT", "KPicon"), c.icon);
    EXPECT_EQ(Setting("ZorvQRT", "KPexit"), c.exitKey);
    EXPECT_EQ(Setting("ZorvQRT", "Position"), c.position);
    EXPECT_EQ(Setting("Config", "LastDir"), c.lastDir);
}

// In the second case KPicon=7 comes back as 1, since the box is merely ticked or not and the
// number itself is not kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilerClose,
    ::testing::Values(
        CloseCase{"NoFileUnchanged", "", false, true, "0", "1", "0", "1", "<none>", "<none>"},
        CloseCase{"SavedPositionAndLastDirKept",
                  "[Config]\r\nLastDir=/films\r\n[ZorvQRT]\r\nPosition=5,6\r\nKPicon=7\r\n"
                  "KPexit=0\r\n",
                  true, false, "1", "0", "1", "0", "5,6", "/films"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilerSettings, LastDirBecomesTheListDirectory) {
    Start("[Config]\r\nLastDir=/films/new\r\n");
    EXPECT_EQ(LoadDialogFolder(), "/films/new");
}

struct PositionCase {
    const char* name;
    const char* text;
    LONG left, top;
};

class FilerPosition : public FilerSettings, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(FilerPosition, SavedPositionPlacesTheWindow) {
    const PositionCase& c = GetParam();
    Start(std::string("[ZorvQRT]\r\nPosition=") + c.text + "\r\n");
    ExpectAt(c.left, c.top);
}

// 4294967286 is 2^32 - 10, which a signed 32-bit number holds as -10. Without a comma the top is
// 0, and when the first number cannot be read the second is not used either: "abc,30" gives 0,0.
INSTANTIATE_TEST_SUITE_P(Cases, FilerPosition,
                         ::testing::Values(PositionCase{"Both", "40,50", 40, 50},
                                           PositionCase{"NegativeLeft", "4294967286,20", -10, 20},
                                           PositionCase{"OneNumberNoComma", "25", 25, 0},
                                           PositionCase{"NoNumber", "abc,30", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilerSettings, RecordedNegativePositionComesBackAtTheNextStart) {
    Start();
    SetWindowPos(host_, HWND_TOP, -10, 30, 0, 0, SWP_NOSIZE);
    SendMessageA(host_, WM_SYSCOMMAND, IDM_POSITION_RECORD, 0);
    EXPECT_EQ(Setting("ZorvQRT", "Position"), "4294967286,30");
    // The second start is given no settings text, so the position it uses is the one just
    // recorded.
    Stop();
    Start();
    ExpectAt(-10, 30);
}

TEST_F(FilerSettings, ClearingThePositionKeepsTheWindowAndCentresTheNextStart) {
    Start("[ZorvQRT]\r\nPosition=40,50\r\nEndless=0\r\n");
    ExpectAt(40, 50);
    SendMessageA(host_, WM_SYSCOMMAND, IDM_POSITION_CLEAR, 0);
    EXPECT_EQ(Setting("ZorvQRT", "Position"), "<none>");
    // The clear removes the Position key alone; its neighbour in the same section must outlive it.
    EXPECT_EQ(Setting("ZorvQRT", "Endless"), "0");
    ExpectAt(40, 50);
    Stop();
    Start();
    POINT c = Centred();
    ExpectAt(c.x, c.y);
}

} // namespace
} // namespace zorv::test
