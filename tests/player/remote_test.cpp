// Requests from the filer, the filer link, and the notices it gets.
#include "tests/player/harness.h"

namespace zorv::player::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RemoteTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        sim::AddMedia("/m/a.mpg", {});
        sim::AddMedia("/m/b.mpg", {.length = 200});
    }
    // The request is posted, so nothing has happened until Flush() lets the panel handle it;
    // callers can check the effects as soon as this returns.
    void Request(WPARAM code, LPARAM sender) {
        PostMessageA(dlg, WM_REMOTE_CONTROL, code, sender);
        Flush();
    }
    LPARAM filer() { return static_cast<LPARAM>(FilerWindow()); }
    // Whether the stand-in filer is linked: it hears of the next open, here
    // one that fails.
    bool Linked() {
        // Compares counts, not codes, so notices gathered earlier in the test do not matter.
        const size_t before = Notices().size();
        OpenThroughMailbox("/nowhere.mpg");
        return Notices().size() > before;
    }
};

struct RequestCase {
    const char* name;
    WPARAM code;
    bool withSender;
    bool linkedAfter; // link to the stand-in filer afterwards
    bool reopened;
    bool stopped;
    std::vector<WPARAM> notices;
};

// Each row starts linked, playing /m/a.mpg, with /m/b.mpg in the mailbox.
TEST_F(RemoteTest, EveryCode) {
    // Play and stop sent without a sender drop the link and do nothing else: the old file plays
    // on. Unknown codes leave the link alone, sender or not, and a notice code sent as a request
    // is treated like an unknown one.
    const RequestCase cases[] = {
        {"play", RC_PLAY, true, true, true, false, {RC_OPENED}},
        {"play without sender", RC_PLAY, false, false, false, false, {}},
        {"stop", RC_STOP, true, true, false, true, {RC_STOPPED}},
        {"stop without sender", RC_STOP, false, false, false, false, {}},
        {"unlink", RC_UNLINK, true, false, false, false, {}},
        {"unknown code", 3, true, true, false, false, {}},
        {"unknown code without sender", 3, false, true, false, false, {}},
        {"a notice code", RC_OPENED, false, true, false, false, {}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        sim::AddMedia("/m/a.mpg", {});
        sim::AddMedia("/m/b.mpg", {.length = 200});
        Start("/m/a.mpg");
        Flush();
        // Linked after the start has opened /m/a.mpg, so that open leaves no RC_OPENED and the
        // list holds just what the request caused.
        LinkFiler();
        SetText(IDC_PLAYER_MAILBOX, "/m/b.mpg");
        Request(c.code, c.withSender ? filer() : 0);
        EXPECT_EQ(sim::OpenPath(), c.reopened ? "/m/b.mpg" : "/m/a.mpg");
        EXPECT_EQ(sim::Mode(), c.stopped ? MCI_MODE_STOP : MCI_MODE_PLAY);
        EXPECT_EQ(Notices(), c.notices);
        EXPECT_EQ(Linked(), c.linkedAfter);
    }
}

TEST_F(RemoteTest, PlayTakesTheSenderAsLinkAndNoticesCarryThePanel) {
    Start("");
    // No LinkFiler() here: the request makes the link before its open fails, or RC_FAILED would
    // have nobody to go to.
    Request(RC_PLAY, filer());
    EXPECT_THAT(Notices(), ElementsAre(RC_FAILED)); // the mailbox was empty
    SetText(IDC_PLAYER_MAILBOX, "/m/a.mpg");
    Request(RC_PLAY, filer());
    EXPECT_THAT(Notices(), ElementsAre(RC_FAILED, RC_OPENED));
    EXPECT_THAT(NoticeSenders(), ElementsAre(static_cast<LPARAM>(dlg), static_cast<LPARAM>(dlg)));
    EXPECT_TRUE(Linked());
}

TEST_F(RemoteTest, PlayWhilePlayingClosesTheOldFileWithoutFinishing) {
    Start("");
    SetText(IDC_PLAYER_MAILBOX, "/m/a.mpg");
    Request(RC_PLAY, filer());
    MCIDEVICEID first = sim::CurrentDevice();
    ASSERT_EQ(sim::Mode(), MCI_MODE_PLAY);
    SetText(IDC_PLAYER_MAILBOX, "/m/b.mpg");
    // From here the log covers the second request alone, so the one MCI_CLOSE is the old device.
    // The notices are not cleared and still hold the first RC_OPENED.
    sim::ClearLog();
    Request(RC_PLAY, filer());
    // If the switch were mistaken for the end of the old file, this poll would give it the chance
    // to show as RC_FINISHED.
    Tick();
    EXPECT_NE(sim::CurrentDevice(), first);
    EXPECT_EQ(sim::OpenPath(), "/m/b.mpg");
    EXPECT_EQ(Count(MCI_CLOSE), 1);
    EXPECT_THAT(Notices(), ElementsAre(RC_OPENED, RC_OPENED));
}

TEST_F(RemoteTest, StopWithNoFileIsStillAnswered) {
    Start("");
    Request(RC_STOP, filer());
    EXPECT_THAT(Notices(), ElementsAre(RC_STOPPED));
}

TEST_F(RemoteTest, LinkOutlivesRequestsAndCoversEveryOpen) {
    Start("");
    Request(RC_STOP, filer());
    // Files that do not come from the filer are reported too.
    OpenThroughMailbox("/m/a.mpg");
    // A 100-frame file at 25 frames a second lasts 4 s, so 10 s is past its end; the tick that
    // follows is what reports RC_FINISHED.
    sim::Advance(10000);
    Tick();
    OpenThroughMailbox("/nowhere.mpg");
    EXPECT_THAT(Notices(), ElementsAre(RC_STOPPED, RC_OPENED, RC_FINISHED, RC_FAILED));
    EXPECT_TRUE(Linked());
}

TEST_F(RemoteTest, UnlinkedPlayerSendsNothing) {
    Start("/m/a.mpg");
    sim::Advance(10000);
    Tick();
    OpenThroughMailbox("/nowhere.mpg");
    OpenThroughMailbox("");
    CloseWithMessage();
    EXPECT_THAT(Notices(), IsEmpty());
}

TEST_F(RemoteTest, RepeatNeverFinishes) {
    settings += "Repeat=1\n";
    Start("");
    SetText(IDC_PLAYER_MAILBOX, "/m/a.mpg");
    Request(RC_PLAY, filer());
    // Each pass runs past the end of the 4 s file again, which shows that the restart is not a
    // one-off.
    for (int i = 0; i < 3; ++i) {
        sim::Advance(10000);
        Tick();
        EXPECT_EQ(sim::Mode(), MCI_MODE_PLAY);
    }
    EXPECT_THAT(Notices(), ElementsAre(RC_OPENED));
}

} // namespace
} // namespace zorv::player::test
