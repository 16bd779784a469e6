// What each control of the panel does, against the simulated device.
#include "common/protocol.h"
#include "tests/player_panel/fixture.h"

#include <cstring>

namespace zorv::test {
namespace {

using namespace zorv::player;

// Each test drives the panel through the messages its controls send, then compares what the
// simulated device was asked, the state it reached and what the controls show. StartWith starts
// the panel and opens one stopped file; the tests then send commands and read the results from the
// device's log or its current state. RangeStart and PlayedUntil find the range from its effects,
// so both move the position, and a check on the last seek has to come before them. The device
// state and its log carry over from step to step within a test.
class Commands : public PanelFixture {
  protected:
    // A panel with a stopped file of this length.
    void StartWith(DWORD length, const std::string& keys = "") {
        // Further settings follow as lines of the same text, so each of them needs its own
        // newline.
        Start("", "Freeze=1\n" + keys);
        sim::SimulatedMovie movie;
        movie.length = length;
        Open("/clips/" + std::to_string(length) + ".mpg", movie);
    }
    // Gives the value of the latest seek in the log, or 0xFFFFFFFF when there is none, a number
    // that no test here expects as a frame.
    DWORD LastSeek() {
        const auto seeks = Sent(MCI_SEEK);
        return seeks.empty() ? 0xFFFFFFFF : seeks.back().value;
    }
    // This is the speed requested, not the speed in force: a request the device refuses is still
    // returned here.
    DWORD LastSpeedAsked() {
        const auto sets = Sent(MCI_SET);
        return sets.empty() ? 0xFFFFFFFF : sets.back().value;
    }
    // Goes to a frame as the desktop's media remote does; "Freeze" holds.
    void GoTo(DWORD frame) {
        // SendMessageA returns only after the panel has handled the message, so callers may go
        // straight on to the next command.
        SendMessageA(dlg_, WM_MEDIAREMOTE, MR_SEEK, static_cast<LPARAM>(frame));
    }
    // Where the range starts: the frame "to start" goes to.
    DWORD RangeStart() {
        Command(IDC_TO_START);
        return sim::Position();
    }
    // Where the range ends: from frame `from`, the frame at which the poll
    // stops the play, ten frames a poll; 0xFFFFFFFF when it never does.
    DWORD PlayedUntil(DWORD from) {
        GoTo(from);
        Command(IDC_PLAY);
        // The limit keeps a play without an end from hanging the test: 400 polls of ten frames
        // cover 4000 frames, more than the 3000 used below. From 1450 an end at 1500 takes five
        // polls.
        for (int i = 0; i < 400 && sim::Mode() == MCI_MODE_PLAY; ++i) {
            sim::Advance(400);
            // Read before the poll, so that nothing the poll does to the position when it stops
            // the play can alter the answer.
            const DWORD reached = sim::Position();
            SendMessageA(dlg_, WM_TIMER, 1, 0);
            if (sim::Mode() != MCI_MODE_PLAY) return reached;
        }
        return 0xFFFFFFFF;
    }
};

TEST_F(Commands, SeekBarGoesToTheClickedPlace) {
    StartWith(1000);
    const int width = ClientWidth(IDC_SEEK_BAR);
    // With no width all the clicks on the bar would fall at or beyond one place, and the scale
    // would not be tested.
    ASSERT_GT(width, 0);
    ClickBar(IDC_SEEK_BAR, width / 2);
    EXPECT_EQ(LastSeek(), 500u);
    EXPECT_EQ(sim::Position(), 500u);
    ClickBar(IDC_SEEK_BAR, 0);
    EXPECT_EQ(LastSeek(), 0u);
    // A click handled with the cursor off the bar stays on the scale.
    ClickBar(IDC_SEEK_BAR, width + 40);
    EXPECT_EQ(LastSeek(), 1000u);
    ClickBar(IDC_SEEK_BAR, -40);
    EXPECT_EQ(LastSeek(), 0u);
}

TEST_F(Commands, NearEndStandsBackByLength) {
    const struct {
        // The distance from the end is 10 frames below 10000, 100 from there and 1000 from 100000:
        // 9999 - 10 = 9989, 10000 - 100 = 9900, 100000 - 1000 = 99000. A length of 5 is shorter
        // than its distance and gives 0, with no unsigned wrap.
        DWORD length, frame;
    } cases[] = {{9999, 9989}, {10000, 9900}, {99999, 99899}, {100000, 99000}, {10, 0}, {5, 0}};
    Start("", "Freeze=1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        sim::SimulatedMovie movie;
        movie.length = c.length;
        Open("/clips/" + std::to_string(c.length) + ".mpg", movie);
        Command(IDC_NEAR_END);
        EXPECT_EQ(LastSeek(), c.frame);
        EXPECT_EQ(sim::Position(), c.frame);
        EXPECT_EQ(sim::Mode(), MCI_MODE_STOP); // "Freeze" holds
    }
}

TEST_F(Commands, SpeedTicksAndBar) {
    StartWith(1000);
    for (const SpeedTick& t : SPEED_TICKS) {
        SCOPED_TRACE(t.id);
        // The mark's own name says the speed its click sets.
        EXPECT_EQ(Text(t.id), "Speed " + std::to_string(t.speed));
        Command(t.id);
        EXPECT_EQ(sim::Speed(), t.speed);
        EXPECT_EQ(Text(IDC_SPEED_EDIT), std::to_string(t.speed));
    }
    const int width = ClientWidth(IDC_SPEED_BAR);
    ClickBar(IDC_SPEED_BAR, 0);
    EXPECT_EQ(sim::Speed(), 500u);
    // The bar runs from 500 to 2000, so its middle is 500 + 1500 / 2 = 1250.
    ClickBar(IDC_SPEED_BAR, width / 2);
    EXPECT_EQ(sim::Speed(), 1250u);
    Command(IDC_SPEED_MAX);
    EXPECT_EQ(sim::Speed(), 2000u);
    Command(IDC_SPEED_MIN);
    EXPECT_EQ(sim::Speed(), 500u);
}

TEST_F(Commands, TypedSpeedIsPassedUnbounded) {
    StartWith(1000);
    // Sets an accepted speed other than the default 1000, so that the text restored after a
    // refusal can be told from a reset.
    Command(TickOfSpeed(1500));
    // An empty box counts as 0, so both texts lead to the same request.
    for (const char* typed : {"0", ""}) {
        SCOPED_TRACE(typed);
        SetEdit(IDC_SPEED_EDIT, typed);
        Command(IDC_SPEED_SET);
        EXPECT_EQ(LastSpeedAsked(), 0u);
        // Refused: the box keeps the last accepted value.
        EXPECT_EQ(Text(IDC_SPEED_EDIT), "1500");
    }
    SetEdit(IDC_SPEED_EDIT, "750");
    Command(IDC_SPEED_SET);
    EXPECT_EQ(sim::Speed(), 750u);
}

TEST_F(Commands, DefaultSpeedWithoutDevice) {
    Start("", "SpeedRate=1500\nHoldSpeed=1\n");
    ASSERT_EQ(Text(IDC_SPEED_EDIT), "1500");
    // No file is open here: the speed buttons leave the box alone, and only the default button
    // rewrites it.
    Command(IDC_SPEED_MIN);
    EXPECT_EQ(Text(IDC_SPEED_EDIT), "1500");
    Command(IDC_SPEED_DEF);
    EXPECT_EQ(Text(IDC_SPEED_EDIT), "1000");
}

TEST_F(Commands, TypedVolumeIsBounded) {
    Start();
    const struct {
        const char* typed;
        DWORD level;
        const char* shown;
    } cases[] = {{"70000", 65535, "65535"}, {"", 0, "0"}, {"32768", 32768, "32768"}};
    for (const auto& c : cases) {
        SetEdit(IDC_VOLUME_EDIT, c.typed);
        Command(IDC_VOLUME_SET);
        // The device holds one 16-bit level in each half of the value, and multiplying by 65537
        // (0x10001) copies the level into both: 32768 gives 0x80008000. The largest, 65535, gives
        // 0xFFFFFFFF and still fits.
        EXPECT_EQ(sim::Volume(), c.level * 65537u) << c.typed;
        EXPECT_EQ(Text(IDC_VOLUME_EDIT), c.shown);
    }
    ClickBar(IDC_VOLUME_BAR, ClientWidth(IDC_VOLUME_BAR) / 2);
    // Half of 65535, rounded down.
    EXPECT_EQ(sim::Volume(), 32767u * 65537u);
    Command(IDC_VOLUME_MIN);
    EXPECT_EQ(sim::Volume(), 0u);
    Command(IDC_VOLUME_MAX);
    EXPECT_EQ(sim::Volume(), 0xFFFFFFFFu);
}

// The steps build on each other: the range, the edits and the boxes left by one are the starting
// point of the next, so they can't be reordered freely.
TEST_F(Commands, RangeButtons) {
    StartWith(3000);

    // "E:" ends the range at the typed frame, at most at the length.
    SetEdit(IDC_E_EDIT, "1500");
    Tick(IDC_E_CHECK, true);
    EXPECT_EQ(PlayedUntil(1450), 1500u);
    SetEdit(IDC_E_EDIT, "5000");
    // The box is ticked already; ticking it again takes in the new text, and 5000 is cut to the
    // length, 3000.
    Tick(IDC_E_CHECK, true);
    EXPECT_EQ(PlayedUntil(2950), 3000u);
    Command(IDC_RANGE_SET);
    EXPECT_TRUE(Checked(IDC_E_CHECK));
    EXPECT_EQ(PlayedUntil(2950), 3000u);
    SetEdit(IDC_E_EDIT, "1500");
    // The edit still says 1500, but with the box cleared the text has no effect and the play runs
    // to the length.
    Tick(IDC_E_CHECK, false);
    EXPECT_EQ(PlayedUntil(1450), 3000u);

    // "S:" with an empty edit starts at 0.
    SetEdit(IDC_S_EDIT, "");
    Tick(IDC_S_CHECK, true);
    EXPECT_EQ(RangeStart(), 0u);
    SetEdit(IDC_S_EDIT, "120");
    Tick(IDC_S_CHECK, true);
    EXPECT_EQ(RangeStart(), 120u);
    Tick(IDC_S_CHECK, false);
    EXPECT_EQ(RangeStart(), 0u);

    // SET applies both halves and goes to S.
    SetEdit(IDC_S_EDIT, "200");
    SetEdit(IDC_E_EDIT, "");
    // Drops the seeks of the steps above, so the one read below comes from SET itself.
    sim::ClearLog();
    Command(IDC_RANGE_SET);
    EXPECT_TRUE(Checked(IDC_S_CHECK));
    EXPECT_EQ(LastSeek(), 200u);
    EXPECT_EQ(RangeStart(), 200u);
    EXPECT_EQ(PlayedUntil(2950), 3000u); // an empty half is left alone

    // Take-position buttons.
    GoTo(1500);
    Command(IDC_E_TAKE);
    EXPECT_EQ(Text(IDC_E_EDIT), "1500");
    EXPECT_TRUE(Checked(IDC_E_CHECK));
    EXPECT_EQ(PlayedUntil(1450), 1500u);
    GoTo(900);
    Command(IDC_S_TAKE);
    EXPECT_EQ(Text(IDC_S_EDIT), "900");
    EXPECT_EQ(RangeStart(), 900u);
    // At or after E the start is left as it was.
    GoTo(1500);
    // The position equals E, and a start has to lie before the end, so both the edit and the range
    // keep 900.
    Command(IDC_S_TAKE);
    EXPECT_EQ(Text(IDC_S_EDIT), "900");
    EXPECT_EQ(RangeStart(), 900u);

    // CLR switches the range off.
    Command(IDC_RANGE_CLR);
    EXPECT_EQ(RangeStart(), 0u);
    EXPECT_EQ(PlayedUntil(2950), 3000u);
    EXPECT_EQ(Text(IDC_S_EDIT), "");
    EXPECT_EQ(Text(IDC_E_EDIT), "");
    EXPECT_FALSE(Checked(IDC_S_CHECK));
    EXPECT_FALSE(Checked(IDC_E_CHECK));
}

TEST_F(Commands, ExclusivePairs) {
    Start();
    const struct {
        int a, b;
    } pairs[] = {{IDC_ONE_TIME, IDC_REPEAT}, {IDC_ASPECT_16_9, IDC_ASPECT_4_3}};
    for (const auto& pr : pairs) {
        SCOPED_TRACE(pr.a);
        // Both orders are tried, since each box has to clear the other.
        for (auto [first, second] : {std::pair{pr.a, pr.b}, std::pair{pr.b, pr.a}}) {
            Tick(first, true);
            Tick(second, true);
            EXPECT_TRUE(Checked(second));
            EXPECT_FALSE(Checked(first));
            // Clearing one leaves the other as it is.
            CheckDlgButton(dlg_, first, BST_CHECKED);
            Tick(second, false);
            EXPECT_TRUE(Checked(first));
            // Leaves both boxes clear for the next round.
            Tick(first, false);
        }
    }
}

TEST_F(Commands, AspectBoxesPlaceTheWindowEachTime) {
    sim::SimulatedMovie movie;
    sim::AddMedia("/clips/a.mpg", movie);
    const HWND video = MakeVideoWindow("/clips/a.mpg");
    Start("/clips/a.mpg", "ScrMode=1\nScrCenter=1\n");
    ASSERT_NE(video, 0u);
    auto width = [&] { return WindowRect(video).right - WindowRect(video).left; };
    // Waits for the first placement, so that the steps start from the picture's own width.
    ASSERT_TRUE(zorv::testing::PumpUntil([&] { return width() == 352; }, 2000));
    // The height of 240 stays and the width is computed from it with whole numbers, dividing
    // first: 240 / 9 = 26 and 26 x 16 = 416, where exact arithmetic would give 426. Clearing the
    // box brings back 352.
    const struct {
        int id;
        bool tick;
        LONG width;
    } steps[] = {
        {IDC_ASPECT_16_9, true, 416}, // (240 / 9) x 16
        {IDC_ASPECT_4_3, true, 320},  // (240 / 3) x 4, and 16:9 cleared
        {IDC_ASPECT_4_3, false, 352},
    };
    for (const auto& s : steps) {
        Tick(s.id, s.tick);
        // The width is polled because the window may be placed after the command has returned.
        EXPECT_TRUE(zorv::testing::PumpUntil([&] { return width() == s.width; }, 2000))
            << s.id << " gives " << width();
    }
}

TEST_F(Commands, EnterEscAndEditNotificationsDoNothing) {
    StartWith(1000);
    // A speed typed but not set: if one of the messages below applied the box, the speed would no
    // longer be 1000.
    SetEdit(IDC_SPEED_EDIT, "1800");
    // 2087 and 1999 stand just outside the command groups; no control has them.
    const WPARAM ignored[] = {
        IDOK, IDCANCEL, MAKEWPARAM(IDC_SPEED_EDIT, EN_CHANGE), MAKEWPARAM(IDC_PLAY, 1), 2087, 1999};
    // A button click carries notification code 0, so the play button's id with code 1 must not
    // start the play.
    for (WPARAM w : ignored)
        SendMessageA(dlg_, WM_COMMAND, w, 0);
    zorv::testing::Pump(0);
    EXPECT_TRUE(IsWindow(dlg_));
    EXPECT_TRUE(SentKinds().empty());
    EXPECT_EQ(sim::Speed(), 1000u);
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);
}

TEST_F(Commands, DoubleClicksToggleTheHeightInPlace) {
    Start();
    // The volume row, the panel's lowest, shows only in the full panel.
    const HWND lowest = GetDlgItem(dlg_, IDC_VOLUME_BAR);
    const RECT before = WindowRect(dlg_);
    // In the compact panel the row exists but lies below the window's bottom edge.
    EXPECT_GE(WindowRect(lowest).top, before.bottom);
    SendMessageA(dlg_, WM_LBUTTONDBLCLK, 0, 0);
    zorv::testing::Pump(0);
    RECT r = WindowRect(dlg_);
    EXPECT_LE(WindowRect(lowest).bottom, r.bottom);
    EXPECT_GT(r.bottom - r.top, before.bottom - before.top);
    SendMessageA(dlg_, WM_LBUTTONDBLCLK, 0, 0);
    zorv::testing::Pump(0);
    r = WindowRect(dlg_);
    EXPECT_EQ(r.left, before.left);
    EXPECT_EQ(r.top, before.top);
    EXPECT_EQ(r.right - r.left, before.right - before.left);
    EXPECT_EQ(r.bottom - r.top, before.bottom - before.top);
}

TEST_F(Commands, DragNeedsExactlyTheLeftButton) {
    Start("", "Move=1\n");
    const RECT before = WindowRect(dlg_);
    // The button state must equal MK_LBUTTON alone; an added key or button, or none at all, leaves
    // the panel in place even with "Move" on.
    for (WPARAM keys :
         {MK_LBUTTON | MK_SHIFT, MK_LBUTTON | MK_CONTROL, MK_LBUTTON | MK_RBUTTON, WPARAM(0)}) {
        SendMessageA(dlg_, WM_MOUSEMOVE, keys, 0);
        zorv::testing::Pump(0);
        const RECT r = WindowRect(dlg_);
        EXPECT_EQ(r.left, before.left) << keys;
        EXPECT_EQ(r.top, before.top) << keys;
    }
}

TEST_F(Commands, OpenFileDialogHandsThePathToTheMailbox) {
    Start("", "Freeze=1\nLastDir=/clips\n");
    sim::SimulatedMovie movie;
    sim::AddMedia("/clips/b.avi", movie);
    OPENFILENAMEA seen{};
    std::string filters;
    zorv::testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool save) {
        EXPECT_FALSE(save);
        seen = *ofn;
        // The filter is a run of zero-terminated strings ended by an empty one; they are joined
        // with "|" to compare them as one text.
        for (const char* f = ofn->lpstrFilter; *f; f += std::strlen(f) + 1)
            filters += std::string(f) + "|";
        std::strcpy(ofn->lpstrFile, "/clips/b.avi");
        return TRUE;
    });
    Command(IDC_OPEN);
    EXPECT_EQ(filters, "ALL (*.*)|*.*|MPEG (*.mpg)|*.MPG|Video for Windows (*.avi)|*.AVI|"
                       "QuickTime (*.mov)|*.MOV|");
    EXPECT_EQ(seen.nFilterIndex, 1u);
    EXPECT_EQ(seen.Flags, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    EXPECT_EQ(seen.nMaxFile, 640u);
    EXPECT_STREQ(seen.lpstrInitialDir, "/clips");
    EXPECT_EQ(seen.hwndOwner, dlg_);
    // The file is opened only after the command has returned, once the messages have been pumped.
    EXPECT_TRUE(zorv::testing::PumpUntil([] { return sim::OpenPath() == "/clips/b.avi"; }, 2000));

    // Cancel changes nothing.
    zorv::testing::SetFileDialogHook([](OPENFILENAMEA*, bool) { return FALSE; });
    sim::ClearLog();
    Command(IDC_OPEN);
    // Gives a queued open time to arrive; checked at once, the log could be empty merely because
    // nothing had run yet.
    zorv::testing::Pump(20);
    EXPECT_EQ(Sent(MCI_OPEN).size(), 0u);
    EXPECT_EQ(Text(IDC_FILE_NAME), "b.avi");
    // The next dialog starts from the file still open.
    std::string shown;
    zorv::testing::SetFileDialogHook([&](OPENFILENAMEA* ofn, bool) {
        shown = ofn->lpstrFile;
        return FALSE;
    });
    Command(IDC_OPEN);
    EXPECT_EQ(shown, "/clips/b.avi");
}

TEST_F(Commands, TransportButtons) {
    StartWith(100);
    Command(IDC_PLAY);
    EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
    // The same button stops a clip that is playing.
    Command(IDC_PLAY);
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);
    // Simulated time has not been advanced, so the clip still stands at 0, and two steps forward
    // and one back give 1.
    Command(IDC_STEP_FORWARD);
    Command(IDC_STEP_FORWARD);
    Command(IDC_STEP_BACK);
    EXPECT_EQ(sim::Position(), 1u);
    // With a start of 40 the two buttons differ: one goes to the start of the range, the other to
    // frame 0 whatever the range.
    SetEdit(IDC_S_EDIT, "40");
    Tick(IDC_S_CHECK, true);
    Command(IDC_TO_START);
    EXPECT_EQ(sim::Position(), 40u);
    Command(IDC_TO_ZERO);
    EXPECT_EQ(sim::Position(), 0u);
    Command(IDC_MINIMISE);
    EXPECT_TRUE(zorv::testing::PumpUntil([&] { return IsIconic(dlg_) != FALSE; }, 2000));
}

} // namespace
} // namespace zorv::test
