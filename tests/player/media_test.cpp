// Opening media and its range, the poll at the end of the range, steps,
// seeks, speed, volume and the display fields.
#include "tests/player/harness.h"

namespace zorv::player::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Ready leaves the path in the player's state without opening it, because OpenMedia takes only the
// panel and finds its path there. A test can so set boxes or clear the device log between the two.
class MediaTest : public PanelTest {
  protected:
    // A panel with no file, ready for an open of path (length frames).
    void Ready(const std::string& path = "/m/clip.mpg", DWORD length = 3000) {
        // The media is registered before anything can ask for it; an open of a path the simulator
        // does not know is refused.
        sim::AddMedia(path, {.length = length});
        Start("");
        CopyCut(Player().currentPath, sizeof Player().currentPath, path);
    }
    // Sets the S: and E: boxes and their texts. The open turns them into rangeStart and rangeEnd,
    // so call this after Ready, when the panel exists, and before OpenMedia.
    void Range(bool sOn, const char* s, bool eOn, const char* e) {
        Check(IDC_S_CHECK, sOn);
        SetText(IDC_S_EDIT, s);
        Check(IDC_E_CHECK, eOn);
        SetText(IDC_E_EDIT, e);
    }
};

// One row: the two check boxes with their texts, and the range S to E that the open must make of
// them.
struct RangeCase {
    bool sOn;
    const char* s;
    bool eOn;
    const char* e;
    DWORD S, E;
};

TEST_F(MediaTest, RangeIsResolvedFromTheBoxesAtEachOpen) {
    // A clear box makes its text irrelevant, and text that is empty, zero or no number gives the
    // default: 0 for S, the length 3000 for E. For S, 2147483647 is still taken as typed, while
    // 2147483648 falls back to 0.
    const RangeCase cases[] = {
        {true, "100", true, "200", 100, 200},
        {false, "100", false, "200", 0, 3000},
        {true, "", true, "", 0, 3000},
        {true, "0", true, "0", 0, 3000},
        {true, "abc", true, "x1", 0, 3000},
        {true, "2147483647", false, "", 2147483647, 3000},
        {true, "2147483648", false, "", 0, 3000},
        {true, "4294967295", false, "", 0, 3000},
        {true, "5000", true, "5000", 5000, 3000}, // S is not limited, E is
        {false, "", true, "3000", 0, 3000},
        {false, "", true, "2999", 0, 2999},
        // A reading above the signed range counts as below the length.
        {false, "", true, "2147483648", 0, 2147483648u},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " / " + c.e);
        // A new panel for each row, so that no box, text or range of the row before can make this
        // one pass.
        Fresh();
        Ready();
        Range(c.sOn, c.s, c.eOn, c.e);
        ASSERT_TRUE(OpenMedia(dlg));
        EXPECT_EQ(Player().rangeStart, c.S);
        EXPECT_EQ(Player().rangeEnd, c.E);
        EXPECT_EQ(Player().position, c.S);
        EXPECT_EQ(Player().length, 3000u);
        EXPECT_EQ(Player().playMode, MCI_MODE_STOP);
        // The rows with S = 5000 and S = 2147483647 start past the 3000 frames of the clip. The
        // player keeps such an S as its position, but the device's own position is compared only
        // where the clip has that frame.
        if (c.S <= 3000) {
            EXPECT_EQ(sim::Position(), c.S);
        }
    }
}

TEST_F(MediaTest, OpenSendsItsCommandsInOrder) {
    Ready();
    // Drops what starting the panel may have logged, so that the list below holds the open alone.
    sim::ClearLog();
    ASSERT_TRUE(OpenMedia(dlg));
    std::vector<UINT> commands;
    for (const sim::Command& c : sim::Log())
        commands.push_back(c.command);
    EXPECT_THAT(commands,
                ElementsAre(MCI_OPEN, MCI_SET, MCI_STATUS, MCI_SEEK, MCI_STEP, MCI_WHERE, MCI_SET));
    auto log = sim::Log();
    // The frame format has to be set before the length is asked for: the device answers in the
    // format then in force, and the range, the counter and the seeks all count frames.
    EXPECT_EQ(log[1].value, MCI_FORMAT_FRAMES);
    EXPECT_EQ(log[2].value, MCI_STATUS_LENGTH);
    EXPECT_EQ(log[4].value, 0u); // a step of 0 frames
    EXPECT_EQ(Player().baseWidth, 352);
    EXPECT_EQ(Player().baseHeight, 240);
    // No poll has run here, so the open itself must have filled in the counter.
    EXPECT_EQ(Text(IDC_COUNTER), "0 / 3000");
}

TEST_F(MediaTest, HoldDecidesWhetherANewFileKeepsTheSpeed) {
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold);
        Fresh();
        sim::AddMedia("/m/b.mpg", {});
        Ready();
        ASSERT_TRUE(OpenMedia(dlg));
        // 1500 differs from the 1000 that a file opened without Hold gets, so the two outcomes can
        // be told apart after the second open.
        SetSpeed(dlg, 1500);
        ASSERT_EQ(Player().speed, 1500u);
        Check(IDC_HOLD, hold);
        OpenThroughMailbox("/m/b.mpg");
        EXPECT_EQ(sim::OpenPath(), "/m/b.mpg");
        // The device, the player's field and the edit box must agree; a field at 1500 over a
        // device at 1000 would show a speed that is not being played.
        EXPECT_EQ(sim::Speed(), hold ? 1500u : 1000u);
        EXPECT_EQ(Player().speed, hold ? 1500u : 1000u);
        EXPECT_EQ(Text(IDC_SPEED_EDIT), hold ? "1500" : "1000");
    }
}

TEST_F(MediaTest, RefusedOpenShowsUnknownFileAndTellsALinkedFiler) {
    for (bool errorBox : {false, true}) {
        SCOPED_TRACE(errorBox);
        Fresh();
        // Set before Start, since the panel gets its settings when it starts.
        settings = std::string("Refresh=3600000\nErrorMsg=") + (errorBox ? "1" : "0") + "\n";
        sim::AddMedia("/m/good.mpg", {});
        sim::AddMedia("/m/bad.mpg", {.openError = MCIERR_INVALID_FILE});
        Start("/m/good.mpg");
        // Linked only after the good file is open, so the filer's list holds nothing but the
        // notice of the refused open.
        LinkFiler();
        // A marker: a successful open would move the position to S, here 5. Finding 7 afterwards
        // shows that the refused open left the position alone, as it must the length and the play
        // mode of the good file.
        Player().position = 7;
        Check(IDC_S_CHECK, true);
        SetText(IDC_S_EDIT, "5");
        CopyCut(Player().currentPath, sizeof Player().currentPath, "/other/bad.mpg");
        sim::AddMedia("/other/bad.mpg", {.openError = MCIERR_INVALID_FILE});
        EXPECT_FALSE(OpenMedia(dlg));
        EXPECT_EQ(Text(IDC_FILE_NAME), "Unknown File");
        EXPECT_EQ(Text(IDC_DIR), "/m"); // the directory of the last good open
        EXPECT_EQ(Player().position, 7u);
        EXPECT_EQ(Player().length, 100u);
        EXPECT_EQ(Player().playMode, MCI_MODE_PLAY);
        EXPECT_THAT(Notices(), ElementsAre(RC_FAILED));
        EXPECT_THAT(NoticeSenders(), ElementsAre(static_cast<LPARAM>(dlg)));
        if (errorBox) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "ZorvKP Error");
            EXPECT_EQ(boxes[0].owner, dlg);
            // The box must carry the device's own text for the error code. The check that it is
            // not empty keeps two empty strings from passing as a match.
            char expected[1024] = {};
            mciGetErrorStringA(MCIERR_INVALID_FILE, expected, sizeof expected);
            EXPECT_EQ(boxes[0].text, expected);
            EXPECT_FALSE(boxes[0].text.empty());
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(MediaTest, EmptyPathOnlyTellsTheFiler) {
    // With error boxes switched on, the absence of a box below is due to the empty path and not to
    // the setting.
    settings += "ErrorMsg=1\n";
    Start("");
    LinkFiler();
    sim::ClearLog();
    EXPECT_FALSE(OpenMedia(dlg));
    EXPECT_EQ(Text(IDC_FILE_NAME), "File Empty");
    // The empty path is turned down before any command goes to the device, yet a linked filer
    // still gets RC_FAILED, so it is not left waiting for an answer.
    EXPECT_THAT(sim::Log(), IsEmpty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_THAT(Notices(), ElementsAre(RC_FAILED));
}

TEST_F(MediaTest, OpenWithoutLinkNotifiesNobody) {
    Ready();
    // One open that succeeds and one that fails, because each would send its own notice if a filer
    // were linked.
    ASSERT_TRUE(OpenMedia(dlg));
    CopyCut(Player().currentPath, sizeof Player().currentPath, "/missing.mpg");
    EXPECT_FALSE(OpenMedia(dlg));
    EXPECT_THAT(Notices(), IsEmpty());
}

TEST_F(MediaTest, NameAndDirectoryOfTheOpenedPath) {
    struct Case {
        std::string path, name, dir;
    };
    // The directory of this path is 501 characters long, more than the directory field takes.
    const std::string deep = "/" + std::string(500, 'd');
    const Case cases[] = {
        {"/movies/a b.mpg", "a b.mpg", "/movies"},
        {"/a.mpg", "a.mpg", ""},
        {"a.mpg", "a.mpg", ""}, // no separator: all name
        {"/x/y/", "", "/x/y"},
        {deep + "/c.mpg", "c.mpg", "/prev"}, // too deep to store: the old text stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        Fresh();
        // Gives the directory a known earlier text. The rows that expect an empty directory then
        // prove that the open cleared it, and the deep row that it was left as it was.
        settings = "Refresh=3600000\nLastDir=/prev\n";
        Ready(c.path, 100);
        ASSERT_TRUE(OpenMedia(dlg));
        EXPECT_EQ(Text(IDC_FILE_NAME), c.name);
        EXPECT_EQ(Text(IDC_DIR), c.dir);
        // The text on the panel and the stored copy are compared separately, so that they cannot
        // drift apart.
        EXPECT_EQ(std::string(Player().directoryText), c.dir);
    }
}

// End of range: S = 10 and E per row on a 100-frame clip, 25 frames a second.
struct EndCase {
    // One row: the options ticked, how the end is reached, and the time to play. At 25 frames a
    // second a frame lasts 40 ms, so from S = 10 an advance of 1600 ms lands on frame 50 exactly,
    // 1700 ms on frame 52, and 5000 ms runs past the length of 100. advanceMs is used only when
    // stopByItself is false.
    const char* name;
    const char* e; // "" leaves "E:" clear
    bool oneTime, repeat, endClose;
    bool stopByItself;
    int advanceMs;
};

TEST_F(MediaTest, EndOfRangeActsOnItsOptions) {
    // The options act independently: "Repeat" decides between playing on and stopping, "1 Time"
    // whether the poll asks for the panel to close, and end close whether the video window is
    // closed, in combination with either.
    const EndCase cases[] = {
        {"E below, neither", "50", false, false, false, false, 1700},
        {"E reached exactly", "50", false, false, false, false, 1600},
        {"E below, repeat", "50", false, true, false, false, 1700},
        {"E below, one time", "50", true, false, false, false, 1700},
        {"E below, end close", "50", false, false, true, false, 1700},
        {"E below, one time, end close", "50", true, false, true, false, 1700},
        {"E below, repeat, end close", "50", false, true, true, false, 1700},
        {"E at length, neither", "100", false, false, false, false, 5000},
        {"E at length, repeat", "", false, true, false, false, 5000},
        {"E at length, one time", "", true, false, false, false, 5000},
        {"stops by itself", "", false, false, true, true, 400},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        sim::AddMedia("/m/clip.mpg", {.length = 100});
        Start("");
        LinkFiler();
        Check(IDC_ONE_TIME, c.oneTime);
        Check(IDC_REPEAT, c.repeat);
        Check(IDC_END_CLOSE, c.endClose);
        Check(IDC_S_CHECK, true);
        SetText(IDC_S_EDIT, "10");
        Check(IDC_E_CHECK, c.e[0] != '\0');
        SetText(IDC_E_EDIT, c.e);
        // The boxes are set before this line because the open resolves the range, and the filer is
        // linked before it so that RC_OPENED is the first notice.
        OpenThroughMailbox("/m/clip.mpg");
        ASSERT_EQ(Player().playMode, MCI_MODE_PLAY);
        // Titled with the clip's path, which is how the poll can find it as the video window to
        // close.
        HWND video = MakeVideoWindow("/m/clip.mpg");
        // A poll before the end must change nothing; otherwise the results below could not be
        // credited to the second poll.
        EXPECT_EQ(Poll(dlg), PollResult::Keep); // still inside the range
        EXPECT_EQ(Player().playMode, MCI_MODE_PLAY);

        if (c.stopByItself)
            sim::StopByItself();
        else
            sim::Advance(c.advanceMs);
        PollResult result = Poll(dlg);
        EXPECT_EQ(result, c.oneTime ? PollResult::Close : PollResult::Keep);
        std::vector<WPARAM> expected = {RC_OPENED};
        // A repeated range has not finished, so the filer hears nothing; a filer told RC_FINISHED
        // could move on to its next entry while the clip plays again.
        if (!c.repeat) expected.push_back(RC_FINISHED);
        EXPECT_EQ(Notices(), expected);
        EXPECT_EQ(VideoCloses(), c.endClose ? 1 : 0);
        if (c.endClose) {
            EXPECT_EQ(Player().videoWindow, video);
        }
        EXPECT_TRUE(sim::IsOpen()); // the device stays open
        // With "1 Time" the poll answers Close and the panel is about to go, so the return to S is
        // checked for the other rows only.
        if (c.oneTime) continue;
        // Back at S = 10 in both the player and the device, and the counter shows it after the
        // same poll, without waiting for another.
        EXPECT_EQ(Player().position, 10u);
        EXPECT_EQ(sim::Position(), 10u);
        EXPECT_EQ(Player().playMode, c.repeat ? MCI_MODE_PLAY : MCI_MODE_STOP);
        EXPECT_EQ(sim::Mode(), c.repeat ? MCI_MODE_PLAY : MCI_MODE_STOP);
        EXPECT_EQ(Text(IDC_COUNTER), "10 / 100");
    }
}

TEST_F(MediaTest, EndAtTheLengthWaitsForTheDeviceToStop) {
    // With the E: box clear the range ends at the length, 100. 3960 ms at 40 ms a frame reaches
    // frame 99, where the poll must neither finish nor rewind, or the last picture would be cut
    // off.
    Ready("/m/clip.mpg", 100);
    ASSERT_TRUE(OpenMedia(dlg));
    StartPlayback(dlg);
    sim::Advance(3960); // frame 99 of 100: still playing
    EXPECT_EQ(Poll(dlg), PollResult::Keep);
    EXPECT_EQ(Player().position, 99u);
    EXPECT_EQ(Player().playMode, MCI_MODE_PLAY);
    EXPECT_EQ(Text(IDC_COUNTER), "99 / 100");
}

TEST_F(MediaTest, PollRequestsPerMode) {
    Ready("/m/clip.mpg", 100);
    // Counts the status requests of a single poll; the log is cleared first so that opens and
    // earlier polls do not add to it.
    auto requests = [&] {
        sim::ClearLog();
        Poll(dlg);
        return Count(MCI_STATUS);
    };
    EXPECT_EQ(requests(), 1); // no device yet: no media
    EXPECT_EQ(Player().playMode, 0u);
    // Without media the poll sets the play mode to 0 and the position to 1, not 0.
    EXPECT_EQ(Player().position, 1u);
    ASSERT_TRUE(OpenMedia(dlg));
    EXPECT_EQ(requests(), 3); // media present, position, length
    // The mode is asked for only while the player believes it is playing, when the device may have
    // stopped by itself; a stopped clip is polled with three requests.
    StartPlayback(dlg);
    EXPECT_EQ(requests(), 4); // and the mode
}

// A device that numbered a file by its rate until it counted the pictures:
// the next poll shows the new length, and a range that ran to the end
// still does.
TEST_F(MediaTest, ALengthThatChangesReachesCounterAndRange) {
    Ready("/m/clip.mp4", 124);
    ASSERT_TRUE(OpenMedia(dlg));
    Poll(dlg);
    EXPECT_EQ(Text(IDC_COUNTER), "0 / 124");
    // The range end was 124 because it was the length. It has to follow down to 108, or the range
    // would end at a frame the device no longer has.
    sim::Recount(108);
    Poll(dlg);
    EXPECT_EQ(Player().length, 108u);
    EXPECT_EQ(Player().rangeEnd, 108u);
    EXPECT_EQ(Text(IDC_COUNTER), "0 / 108");
}

TEST_F(MediaTest, StepsStopAndStayInsideTheMedia) {
    Ready("/m/clip.mpg", 100);
    ASSERT_TRUE(OpenMedia(dlg));
    StartPlayback(dlg);
    sim::ClearLog();
    // Playback has just started and no time has passed, so the position is still 0. The step has
    // nowhere to go but must stop the clip all the same.
    StepBack(dlg); // at 0: no seek, but stopped
    EXPECT_EQ(Count(MCI_SEEK), 0);
    EXPECT_EQ(Player().position, 0u);
    EXPECT_EQ(Player().playMode, MCI_MODE_STOP);
    EXPECT_EQ(sim::Mode(), MCI_MODE_STOP);

    StepForward(dlg);
    EXPECT_EQ(Player().position, 1u);
    EXPECT_EQ(sim::Position(), 1u);
    EXPECT_EQ(Text(IDC_COUNTER), "1 / 100");

    // "Freeze" is clear, so this seek also starts playback, and the step that follows is again
    // taken from a playing clip.
    SeekThenPlayOrFreeze(dlg, 99);
    StepForward(dlg);
    // Frames count from 0, so 99 is the last picture and 100 the position after it. Steps may
    // reach that position but not pass it: the next one sends no seek.
    EXPECT_EQ(Player().position, 100u); // a step reaches the length
    sim::ClearLog();
    StepForward(dlg);
    EXPECT_EQ(Count(MCI_SEEK), 0);
    EXPECT_EQ(Player().position, 100u);
    StepBack(dlg);
    EXPECT_EQ(sim::Position(), 99u);
}

TEST_F(MediaTest, SeekThenPlayOrFreeze) {
    for (bool freeze : {false, true}) {
        SCOPED_TRACE(freeze);
        Fresh();
        Ready("/m/clip.mpg", 100);
        ASSERT_TRUE(OpenMedia(dlg));
        Check(IDC_FREEZE, freeze);
        SeekThenPlayOrFreeze(dlg, 40);
        EXPECT_EQ(sim::Position(), 40u);
        EXPECT_EQ(Player().position, 40u);
        EXPECT_EQ(sim::Mode(), freeze ? MCI_MODE_STOP : MCI_MODE_PLAY);
        // The toggle goes by the current mode alone. The seek left the unfrozen clip playing, so
        // it stops; the frozen one was stopped, so it plays.
        TogglePlayStop(dlg); // the play button plays even when frozen
        EXPECT_EQ(sim::Mode(), freeze ? MCI_MODE_PLAY : MCI_MODE_STOP);
    }
}

TEST_F(MediaTest, SpeedIsKeptOnlyWhenTheDeviceAcceptsIt) {
    // open tells whether a file is open when the speed is asked for, refuse whether the simulated
    // device turns down any speed. The device refuses 0 even without refuse.
    struct Case {
        const char* name;
        bool open, refuse;
        DWORD asked, kept;
    };
    const Case cases[] = {
        {"accepted", true, false, 1500, 1500},
        {"zero refused", true, false, 0, 1000},
        {"refused", true, true, 1500, 1000},
        {"no device", false, false, 1500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        sim::AddMedia("/m/clip.mpg", {.refuseSpeed = c.refuse});
        Start("");
        CopyCut(Player().currentPath, sizeof Player().currentPath, "/m/clip.mpg");
        if (c.open) OpenMedia(dlg);
        SetSpeed(dlg, c.asked);
        EXPECT_EQ(Player().speed, c.kept);
        // The edit box goes back to the speed in force, so a refused 1500 shows as 1000.
        EXPECT_EQ(Text(IDC_SPEED_EDIT), std::to_string(c.kept));
    }
}

TEST_F(MediaTest, VolumeGoesToBothChannels) {
    // No file is open here: the volume can be set without one.
    Start("");
    struct Case {
        DWORD asked, level;
        const char* shown;
    };
    // The low 16 bits go into both halves of the level, one for each channel: 0x1234 becomes
    // 0x12341234. Of 0x12345 only 0x2345 reaches the device, while the edit box shows the whole
    // number asked for, 74565.
    for (Case c : {Case{0, 0, "0"}, Case{0x1234, 0x12341234, "4660"},
                   Case{65535, 0xFFFFFFFF, "65535"}, Case{0x12345, 0x23452345, "74565"}}) {
        SetVolume(dlg, c.asked);
        EXPECT_EQ(sim::Volume(), c.level);
        EXPECT_EQ(Text(IDC_VOLUME_EDIT), c.shown);
    }
    sim::SetVolumeFails(true);
    SetVolume(dlg, 100);
    EXPECT_EQ(Text(IDC_VOLUME_EDIT), "100"); // shown all the same
}

TEST_F(MediaTest, CounterText) {
    Start("");
    // The state is written directly and no poll runs, so RefreshCounter has only these fields to
    // go by.
    PlayerState& p = Player();
    p.playMode = MCI_MODE_STOP;
    p.position = 150;
    p.length = 3000;
    RefreshCounter(dlg);
    EXPECT_EQ(Text(IDC_COUNTER), "150 / 3000");
    // The largest DWORD: both numbers must be printed unsigned, as a signed format would show -1.
    p.position = 4294967295u;
    p.length = 4294967295u;
    RefreshCounter(dlg);
    EXPECT_EQ(Text(IDC_COUNTER), "4294967295 / 4294967295");
    // Play mode 0 means no media. The counter then becomes a single blank, whatever position and
    // length still hold.
    p.playMode = 0;
    RefreshCounter(dlg);
    EXPECT_EQ(Text(IDC_COUNTER), " ");
    EXPECT_EQ(Text(IDC_FILE_NAME), "File Empty");
}

TEST_F(MediaTest, SetTextIfChangedComparesLongTextsInFull) {
    Start("");
    struct Case {
        std::string shown, next;
    };
    const Case cases[] = {
        {"short", "other"},
        {"12345678901234567890", "12345678901234567891"},  // differ at the 20th
        {"1234567890123456789012", "1234567890123456789"}, // the first 19 of what is shown
        {"1234567890123456789X", "1234567890123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // Puts the old text in place directly, past the function under test. If only the first 19
        // characters of it were compared, "1234567890123456789X" would pass for
        // "1234567890123456789" and the stale X would stay on the panel.
        SetText(IDC_COUNTER, c.shown);
        SetTextIfChanged(dlg, IDC_COUNTER, c.next.c_str());
        EXPECT_EQ(Text(IDC_COUNTER), c.next);
    }
}

} // namespace
} // namespace zorv::player::test
