// The panel's start, its deferred actions, the poll tick and its close paths.
#include "tests/player/harness.h"

namespace zorv::player::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Takes the panel from its start through deferred actions and poll ticks to its close. Opening and
// placing are split into WM_DEFERRED_ACTION messages that run in turn, and Actions() holds their
// codes in order, so a test can tell a skipped step from a late one. sim::Advance() moves the
// simulated device on, but the panel notices at the next tick, so the two calls go together. Tests
// of the close use RunModal(), which runs the dialog until it ends and returns its result; the
// others use Start() and work on the open panel.
class ShellTest : public PanelTest {};

TEST_F(ShellTest, EmptyCommandLineStartsCompactAtTheRightWithNoFile) {
    writeSettings = false; // defaults: Position 1
    Start("");
    RECT r{};
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    // Compact: the top strip shows whole, the rows below lie past its edge.
    auto control = [&](int id) {
        RECT c{};
        GetWindowRect(GetDlgItem(dlg, id), &c);
        return c;
    };
    EXPECT_GE(control(IDC_FILE_NAME).left, r.left);
    EXPECT_LE(control(IDC_CLOSE).right, r.right);
    EXPECT_LE(control(IDC_COUNTER).bottom, r.bottom);
    // A window rectangle's bottom lies just outside the window, so a control whose top equals it
    // is already hidden.
    EXPECT_GE(control(IDC_VOLUME_BAR).top, r.bottom);
    EXPECT_EQ(Text(IDC_FILE_NAME), "File Empty");
    EXPECT_EQ(Text(IDC_COUNTER), " ");
    char title[64] = {};
    GetWindowTextA(dlg, title, sizeof title);
    EXPECT_STREQ(title, "ZorvKP_player");
    EXPECT_FALSE(Opened());
    EXPECT_THAT(Actions(), IsEmpty()); // no placement
}

TEST_F(ShellTest, PositionZeroStartsAtTheLeftAndFiveIsWrittenBackAsOne) {
    struct Case {
        const char* value;
        bool atRight;
        const char* written;
    };
    // Any effect of 5 must be that of 1: the panel starts at the right edge, and the close writes
    // the normalised value.
    for (const Case& c : {Case{"0", false, "Position=0\n"}, Case{"5", true, "Position=1\n"}}) {
        SCOPED_TRACE(c.value);
        Fresh();
        settings = std::string("Refresh=3600000\nPosition=") + c.value + "\n";
        Start("");
        RECT r{};
        GetWindowRect(dlg, &r);
        if (c.atRight)
            EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
        else
            EXPECT_EQ(r.left, 0);
        CloseWithMessage();
        EXPECT_THAT(SettingsFile(), HasSubstr(c.written));
    }
}

TEST_F(ShellTest, OneTimeWinsOverRepeat) {
    settings += "ExeClose=1\nRepeat=1\n";
    Start("");
    // The conflict is settled at the start, so the close writes Repeat=0 and the next start no
    // longer sees both.
    EXPECT_TRUE(Checked(IDC_ONE_TIME));
    EXPECT_FALSE(Checked(IDC_REPEAT));
    CloseWithMessage();
    EXPECT_THAT(SettingsFile(), HasSubstr("ExeClose=1\n"));
    EXPECT_THAT(SettingsFile(), HasSubstr("Repeat=0\n"));
}

TEST_F(ShellTest, RangeBoxesStartClearWhateverWasThere) {
    sim::AddMedia("/m/a.mpg", {});
    // Called on the window before the panel initialises itself, which then has to clear the ticks
    // and texts set here.
    beforeInit = [](HWND h) {
        CheckDlgButton(h, IDC_S_CHECK, BST_CHECKED);
        CheckDlgButton(h, IDC_E_CHECK, BST_CHECKED);
        SetDlgItemTextA(h, IDC_S_EDIT, "20");
        SetDlgItemTextA(h, IDC_E_EDIT, "40");
    };
    Start("/m/a.mpg");
    EXPECT_FALSE(Checked(IDC_S_CHECK));
    EXPECT_FALSE(Checked(IDC_E_CHECK));
    EXPECT_EQ(Text(IDC_S_EDIT), "");
    EXPECT_EQ(Text(IDC_E_EDIT), "");
    EXPECT_EQ(sim::Position(), 0u);
    // Nor does the range end at the old E: frame 50 still plays.
    sim::Advance(2000);
    // 2000 ms at 25 frames a second is frame 50: past the old E of 40, short of the end at 100.
    // The range is checked on the tick, so a leftover E would stop the play here.
    Tick();
    EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
}

TEST_F(ShellTest, CommandLineFilePlaysOrFreezesThenPlaces) {
    for (bool freeze : {false, true}) {
        SCOPED_TRACE(freeze);
        Fresh();
        sim::AddMedia("/m/a.mpg", {});
        settings = std::string("Refresh=3600000\nFreeze=") + (freeze ? "1" : "0") + "\n";
        Start("/m/a.mpg");
        EXPECT_EQ(sim::OpenPath(), "/m/a.mpg");
        EXPECT_EQ(sim::OpenType(), "MPEGVideo");
        // Freeze opens the file without starting it; the names, counter and placement checked
        // below are the same either way.
        EXPECT_EQ(sim::Mode(), freeze ? MCI_MODE_STOP : MCI_MODE_PLAY);
        EXPECT_EQ(Text(IDC_FILE_NAME), "a.mpg");
        EXPECT_EQ(Text(IDC_DIR), "/m");
        EXPECT_EQ(Text(IDC_COUNTER), "0 / 100");
        EXPECT_THAT(Actions(), ElementsAre(ACT_PLACE_AFTER_START, ACT_PLACE_VIDEO));
    }
}

TEST_F(ShellTest, InitialisationShowsVolumeSpeedAndFixHeight) {
    settings += "SpeedRate=1500\nFixHight=480\n";
    Start("");
    EXPECT_EQ(Text(IDC_VOLUME_EDIT), "65535");
    // Shown as read although HoldSpeed is not set here. It is the close that would put 1000 in its
    // place.
    EXPECT_EQ(Text(IDC_SPEED_EDIT), "1500");
    EXPECT_EQ(Text(IDC_FIX_HEIGHT), "480");
}

// The panel shows the left channel, the low word of the level.
TEST_F(ShellTest, VolumeShownIsTheLeftChannel) {
    // The two channels differ so that a mix-up would show: the high word is 0xFFFF, the low word
    // 0x1234, which is 4660.
    waveOutSetVolume(0, 0xFFFF1234u);
    Start("");
    EXPECT_EQ(Text(IDC_VOLUME_EDIT), "4660");
}

TEST_F(ShellTest, VolumeThatCannotBeReadShowsZero) {
    sim::SetVolumeFails(true);
    Start("");
    EXPECT_EQ(Text(IDC_VOLUME_EDIT), "0");
}

TEST_F(ShellTest, UnknownDeferredActionsDoNothing) {
    sim::AddMedia("/m/a.mpg", {});
    Start("/m/a.mpg");
    Flush();
    // The start's placement has run by now; clearing the log leaves only what the unknown codes
    // might send to the device.
    sim::ClearLog();
    for (WPARAM code : {3, 4, 8, 10, 0xFFFF})
        PostMessageA(dlg, WM_DEFERRED_ACTION, code, 0);
    Flush();
    EXPECT_THAT(sim::Log(), IsEmpty());
    EXPECT_TRUE(sim::IsOpen());
    EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
}

TEST_F(ShellTest, ReopenClosesThenOpensTheMailboxPath) {
    sim::AddMedia("/m/a.mpg", {});
    sim::AddMedia("/n/b.avi", {.length = 300});
    Start("/m/a.mpg");
    MCIDEVICEID first = sim::CurrentDevice();
    Flush();
    OpenThroughMailbox("/n/b.avi");
    EXPECT_NE(sim::CurrentDevice(), first);
    EXPECT_EQ(sim::OpenPath(), "/n/b.avi");
    EXPECT_EQ(Text(IDC_FILE_NAME), "b.avi");
    EXPECT_EQ(Text(IDC_COUNTER), "0 / 300");
    EXPECT_EQ(Text(IDC_DIR), "/n");
    EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
    // The first two belong to the start. The reopen then takes two steps, closing the old file and
    // queuing the open of the mailbox path as an action of its own, and the new file is placed
    // last.
    EXPECT_THAT(Actions(), ElementsAre(ACT_PLACE_AFTER_START, ACT_PLACE_VIDEO, ACT_REOPEN,
                                       ACT_OPEN_MAILBOX, ACT_PLACE_VIDEO));
}

TEST_F(ShellTest, MailboxReadIsCutTo639Bytes) {
    Start("");
    std::string longPath = "/" + std::string(700, 'x');
    // Only the shortened path exists as media, so a cut at any other length would make the open
    // fail.
    sim::AddMedia(longPath.substr(0, 639), {});
    OpenThroughMailbox(longPath);
    EXPECT_EQ(sim::OpenPath(), longPath.substr(0, 639));
}

TEST_F(ShellTest, FailedReopenMakesNoPlacement) {
    Start("");
    OpenThroughMailbox("/nowhere.mpg");
    EXPECT_EQ(Text(IDC_FILE_NAME), "Unknown File");
    // No ACT_PLACE_VIDEO follows, since a failed open leaves no picture to place.
    EXPECT_THAT(Actions(), ElementsAre(ACT_REOPEN, ACT_OPEN_MAILBOX));
}

// A notice says the device has finished a move: the counter names the
// picture it stands on now, without waiting for the next poll.
TEST_F(ShellTest, NoticesRefreshTheCounter) {
    sim::AddMedia("/m/a.mpg", {});
    Start("/m/a.mpg");
    // The seek goes straight to the device, behind the panel's back, so the panel's own position
    // is out of date until the notice arrives.
    MCI_SEEK_PARMS seek{};
    seek.dwTo = 42;
    ASSERT_EQ(
        mciSendCommandA(Player().device, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    // Sent, not posted, so the handler has finished when this returns and no Flush() or Tick() is
    // needed. The lParam, where MCI puts the device id, is 0 and the counter is refreshed all the
    // same.
    SendMessageA(dlg, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 0);
    EXPECT_EQ(Player().position, 42u);
    EXPECT_EQ(Text(IDC_COUNTER), "42 / 100");
}

struct CloseCase {
    const char* name;
    bool linked;
    bool byButton;
};

TEST_F(ShellTest, ClosePathsNotifyCloseTheDeviceAndSave) {
    for (CloseCase c :
         {CloseCase{"message, linked", true, false}, CloseCase{"button, linked", true, true},
          CloseCase{"message, unlinked", false, false}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        sim::AddMedia("/m/a.mpg", {});
        // The callback acts on the running dialog and has to make it close, or RunModal() would
        // not return. The button's command is sent and handled at once, while WM_CLOSE waits in
        // the queue; both end with result 1.
        INT_PTR result = RunModal("/m/a.mpg", [&](HWND h) {
            // The file is already open, so the link brings no RC_OPENED and RC_CLOSED stands alone
            // below.
            if (c.linked) LinkFiler();
            if (c.byButton)
                SendMessageA(h, WM_COMMAND, IDC_CLOSE, 0);
            else
                PostMessageA(h, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(sim::IsOpen());
        EXPECT_EQ(Count(MCI_CLOSE), 1);
        EXPECT_THAT(SettingsFile(), HasSubstr("LastDir=/m\n"));
        if (c.linked) {
            EXPECT_THAT(Notices(), ElementsAre(RC_CLOSED));
        } else {
            EXPECT_THAT(Notices(), IsEmpty());
        }
    }
}

TEST_F(ShellTest, EndOfRangeWithOneTimeClosesWithoutClosedNotice) {
    sim::AddMedia("/m/a.mpg", {.length = 100});
    settings += "ExeClose=1\n";
    INT_PTR result = RunModal("/m/a.mpg", [&](HWND h) {
        LinkFiler();
        // 5000 ms is 125 frames of a 100-frame file. The timer message below is sent by hand, so
        // the test need not wait for the poll period.
        sim::Advance(5000); // past the end
        SendMessageA(h, WM_TIMER, 1, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(sim::IsOpen());
    EXPECT_THAT(SettingsFile(), HasSubstr("ExeClose=1\n"));
    // The filer hears that the file finished, not that the panel closed: this way out does not
    // send the RC_CLOSED of the button and the close message.
    EXPECT_THAT(Notices(), ElementsAre(RC_FINISHED));
}

// While playing, a tick repaints the seek bar when its fill has moved and
// leaves it alone when it would be drawn the same.
TEST_F(ShellTest, TicksRepaintTheSeekBarWhenItsFillMoves) {
    sim::SimulatedMovie movie;
    // Long enough that one pixel of the bar, about 500 wide, stands for some 200 frames; the 500
    // frames further down then move the fill by two pixels or more.
    movie.length = 100000;
    sim::AddMedia("/m/long.mpg", movie);
    Start("/m/long.mpg");
    ASSERT_EQ(sim::Mode(), MCI_MODE_PLAY);
    // Brings the bar up to date after the start, so the count taken next is a settled base.
    Tick();
    const int settled = Draws(IDC_SEEK_BAR);
    ASSERT_GT(settled, 0);
    // The device is not advanced between these ticks, so the fill stays where it is and no repaint
    // is due.
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(Draws(IDC_SEEK_BAR), settled) << "the fill did not move";
    sim::Advance(20000); // 500 frames: more than a pixel of the bar
    Tick();
    EXPECT_GT(Draws(IDC_SEEK_BAR), settled);
}

// A play stopped, the device landing further on than where the stop found
// it: the next tick shows where it stands on the seek bar, as on the counter.
TEST_F(ShellTest, TickAfterAStopShowsWhereThePlayStoodOnTheSeekBar) {
    sim::SimulatedMovie movie;
    movie.length = 1000;
    sim::AddMedia("/m/short.mpg", movie);
    Start("/m/short.mpg");
    ASSERT_EQ(sim::Mode(), MCI_MODE_PLAY);
    sim::Advance(4000);
    // The play button stops a file that is playing. 4000 ms have brought it to frame 100 of 1000.
    SendMessageA(dlg, WM_COMMAND, IDC_PLAY, 0);
    ASSERT_EQ(sim::Mode(), MCI_MODE_STOP);
    // This tick takes in the stop itself; the counter text and draw count saved after it are what
    // the later landing is measured against.
    Tick();
    const std::string counted = Text(IDC_COUNTER);
    const int stopped = Draws(IDC_SEEK_BAR);
    sim::LandFurther(10); // 5 pixels of the bar
    // The mode is stop by now, so the tick has to look at the position even when nothing plays.
    Tick();
    EXPECT_NE(Text(IDC_COUNTER), counted);
    EXPECT_GT(Draws(IDC_SEEK_BAR), stopped) << "the bar still shows where the stop found it";
}

TEST_F(ShellTest, TickWithoutMediaShowsFileEmpty) {
    Start("");
    OpenThroughMailbox("/nowhere.mpg");
    EXPECT_EQ(Text(IDC_FILE_NAME), "Unknown File");
    // The name left by the failed open lasts until the next tick, which finds no file open and
    // resets both texts to those of an empty start.
    Tick();
    EXPECT_EQ(Text(IDC_FILE_NAME), "File Empty");
    EXPECT_EQ(Text(IDC_COUNTER), " ");
}

} // namespace
} // namespace zorv::player::test
