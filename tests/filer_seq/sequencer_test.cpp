// The sequencer of the real filer against a test player: a protocol peer
// titled "ZorvKP_player" that records what the filer asks and answers as
// each test says.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace zorv::test {
namespace {

using Strings = std::vector<std::string>;

constexpr int WAIT_MS = 5000;

class SequencerPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime_ = MakeRuntimeDir(dir_);
        CopyPrograms(dir_.path());
        // Starting the player is counted, never done: the peer is the player.
        // The started stand-in stays running, as a player coming up does.
        std::filesystem::remove(dir_ / "ZorvKP");
        WriteFile(dir_ / "ZorvKP",
                  "#!/bin/sh\necho $$ >> \"$(dirname \"$0\")/starts\"\nexec sleep 120\n");
        chmod((dir_ / "ZorvKP").c_str(), 0755);
        peer_ = std::make_unique<Peer>(runtime_);
        player_ = peer_->AddWindow("", PLAYER_TITLE);
        peer_->AddControl(player_, IDC_PLAYER_MAILBOX);
    }

    void TearDown() override {
        if (filer_.pid() > 0) filer_.Kill();
        std::string starts = FileExists(dir_ / "starts") ? ReadFile(dir_ / "starts") : "";
        std::istringstream pids(starts);
        for (long pid; pids >> pid;)
            if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // Starts the filer on a relative list of names in the test folder.
    void StartFiler(const Strings& names, bool loop) {
        std::string list = ":::LIST\r\n";
        for (const std::string& n : names)
            list += n + "\r\n";
        WriteFile(dir_ / "list.QRT", list);
        StartFilerOn({dir_ / "list.QRT"});
        ASSERT_TRUE(
            WaitFor([&] { return ListCount() == static_cast<int>(names.size()); }, WAIT_MS));
        if (Checked(IDC_LOOP) != loop) Click(IDC_LOOP);
        ASSERT_TRUE(WaitFor([&] { return Checked(IDC_LOOP) == loop; }, WAIT_MS));
    }

    void StartFilerOn(const Strings& args) {
        filer_ = Process(dir_ / "ZorvQRT", args, ProgramEnv(runtime_));
        host_ = peer_->WaitFind(std::string(FILER_CLASS), std::nullopt, WAIT_MS);
        ASSERT_NE(host_, 0u);
        ASSERT_TRUE(WaitFor([&] { return (dlg_ = peer_->Child(host_)) != 0; }, WAIT_MS));
        ASSERT_TRUE(WaitFor([&] { return peer_->Item(dlg_, IDC_PLAY) != 0; }, WAIT_MS));
    }

    std::string Text(int id) { return peer_->Query(dlg_, id, -1).text; }
    std::string Label() { return Text(IDC_PLAY); }
    std::string Counter() { return Text(IDC_COUNTER); }
    bool Checked(int id) { return peer_->Query(dlg_, id, -1).value == 1; }
    int ListCount() { return peer_->Query(dlg_, IDC_LIST, -1).value; }
    int Selection() { return peer_->Query(dlg_, IDC_LIST, -2).value; }
    Strings Entries() {
        Strings out;
        for (int k = 0;; ++k) {
            PeerAnswer a = peer_->Query(dlg_, IDC_LIST, k);
            if (!a.ok || a.value == -1) return out;
            out.push_back(a.text);
        }
    }
    void Click(int id) { peer_->Post(peer_->Item(dlg_, id), BM_CLICK, 0, 0); }
    void Notice(uint64_t code) { peer_->Post(dlg_, WM_REMOTE_CONTROL, code, player_); }
    void Select(int index) {
        peer_->Post(peer_->Item(dlg_, IDC_LIST), LB_SETCURSEL, static_cast<uint64_t>(index), 0);
    }
    void DoubleClick(int index) {
        Select(index);
        HWND list = peer_->Item(dlg_, IDC_LIST);
        peer_->Post(dlg_, WM_COMMAND, MAKEWPARAM(IDC_LIST, LBN_DBLCLK), list);
    }

    bool LabelIs(const std::string& s) {
        return WaitFor([&] { return Label() == s; }, WAIT_MS);
    }
    bool EntriesAre(const Strings& want) {
        return WaitFor([&] { return Entries() == want; }, WAIT_MS);
    }

    size_t Count(uint64_t msg, uint64_t wParam) {
        size_t n = 0;
        for (const PeerPost& p : peer_->posts())
            if (p.hwnd == player_ && p.msg == msg && p.wParam == wParam) ++n;
        return n;
    }
    // The path of the next play request, which the filer puts into the mailbox first.
    std::string NextPlay() {
        size_t seen = plays_;
        if (!WaitFor([&] { return Count(WM_REMOTE_CONTROL, RC_PLAY) > seen; }, WAIT_MS))
            return "(no play request)";
        plays_ = seen + 1;
        for (const PeerPost& p : peer_->posts()) {
            if (p.msg == WM_REMOTE_CONTROL && p.wParam == RC_PLAY) {
                EXPECT_EQ(p.lParam, static_cast<int64_t>(dlg_)) << "requests name the filer";
            }
        }
        return peer_->ControlText(player_, IDC_PLAYER_MAILBOX);
    }
    // Waits until the filer has handled everything posted to it so far, and
    // what that posted in turn: each minimise and restore of its window is a
    // round trip through its queue, behind what came before it.
    void AllHandled() {
        for (int round = 0; round < 2; ++round) {
            peer_->Post(host_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_TRUE(WaitFor([&] { return peer_->Query(host_, 0, -1).value == 1; }, WAIT_MS));
            peer_->Post(host_, WM_SYSCOMMAND, SC_RESTORE, 0);
            ASSERT_TRUE(WaitFor([&] { return peer_->Query(host_, 0, -1).value == 0; }, WAIT_MS));
        }
    }
    bool NoNewPlay() {
        AllHandled();
        return Count(WM_REMOTE_CONTROL, RC_PLAY) == plays_;
    }
    int Starts() {
        std::string s = FileExists(dir_ / "starts") ? ReadFile(dir_ / "starts") : "";
        return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }

    TempDir dir_;
    std::string runtime_;
    std::unique_ptr<Peer> peer_;
    HWND player_ = 0;
    HWND host_ = 0;
    HWND dlg_ = 0;
    Process filer_;
    size_t plays_ = 0;
};

TEST_F(SequencerPeer, PlaysTheListToItsEndWithoutLoop) {
    StartFiler({"a.mpg", "b.mpg", "c.mpg"}, false);
    EXPECT_EQ(Label(), "PLAY");

    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    EXPECT_EQ(Label(), "    ");
    // "icon" is clear: the player is restored at every hand-off.
    EXPECT_TRUE(peer_->WaitForPost(
        [&](const PeerPost& p) { return p.msg == WM_SYSCOMMAND && p.wParam == SC_RESTORE; },
        WAIT_MS));

    Notice(RC_OPENED);
    EXPECT_TRUE(LabelIs("STOP"));
    EXPECT_EQ(Selection(), 0);
    // Codes the filer does not know change nothing.
    Notice(3);
    peer_->Post(dlg_, WM_DEFERRED_ACTION, 5, 0);
    EXPECT_TRUE(NoNewPlay());
    EXPECT_EQ(Label(), "STOP");

    Notice(RC_FINISHED);
    EXPECT_EQ(NextPlay(), dir_ / "b.mpg");
    EXPECT_EQ(Entries(), (Strings{"   a.mpg", "-> b.mpg", "   c.mpg"}));
    EXPECT_EQ(Counter(), "002 / 003");
    EXPECT_EQ(Label(), "STOP");

    Notice(RC_FAILED);
    EXPECT_EQ(NextPlay(), dir_ / "c.mpg");
    EXPECT_EQ(Entries(), (Strings{"   a.mpg", "x  b.mpg", "-> c.mpg"}));
    EXPECT_EQ(Counter(), "003 / 003");

    // The last entry failing: idle, and it keeps the current mark.
    Notice(RC_FAILED);
    EXPECT_TRUE(LabelIs("PLAY"));
    EXPECT_EQ(Entries(), (Strings{"   a.mpg", "x  b.mpg", "-> c.mpg"}));
    EXPECT_TRUE(NoNewPlay());

    // Idle ignores the player's finish and failure.
    Notice(RC_FINISHED);
    Notice(RC_FAILED);
    EXPECT_TRUE(NoNewPlay());
    EXPECT_EQ(Entries(), (Strings{"   a.mpg", "x  b.mpg", "-> c.mpg"}));

    // PLAY plays the last entry again; its finish goes idle on it as well.
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "c.mpg");
    Notice(RC_OPENED);
    EXPECT_TRUE(LabelIs("STOP"));
    Notice(RC_FINISHED);
    EXPECT_TRUE(LabelIs("PLAY"));
    EXPECT_EQ(Entries(), (Strings{"   a.mpg", "x  b.mpg", "-> c.mpg"}));
    EXPECT_EQ(Counter(), "003 / 003");
    EXPECT_EQ(Starts(), 0);
}

TEST_F(SequencerPeer, LoopGoesOnFromTheFirstEntry) {
    StartFiler({"a.mpg", "b.mpg"}, true);
    Click(IDC_ICON);
    ASSERT_TRUE(WaitFor([&] { return Checked(IDC_ICON); }, WAIT_MS));
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    // "icon" ticked: the player is minimised at every hand-off.
    EXPECT_TRUE(peer_->WaitForPost(
        [&](const PeerPost& p) { return p.msg == WM_SYSCOMMAND && p.wParam == SC_MINIMIZE; },
        WAIT_MS));
    EXPECT_EQ(Count(WM_SYSCOMMAND, SC_RESTORE), 0u);
    Notice(RC_OPENED);
    Notice(RC_FINISHED);
    EXPECT_EQ(NextPlay(), dir_ / "b.mpg");
    Notice(RC_FINISHED);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "   b.mpg"}));
    EXPECT_EQ(Counter(), "001 / 002");
    EXPECT_EQ(Label(), "STOP");
    EXPECT_EQ(Count(WM_SYSCOMMAND, SC_MINIMIZE), 3u);
}

// "Previous" from the player's media remote: the entry before is handed
// over; before the first comes the last with LOOP, else the first again.
// Each hand-off and each change of LOOP tells the player the LOOP.
TEST_F(SequencerPeer, PreviousGoesBackAndThePlayerHearsTheLoop) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "LOOP" : "no LOOP");
        StartFiler({"a.mpg", "b.mpg", "c.mpg"}, loop);
        Click(IDC_PLAY);
        EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
        const uint64_t told = loop ? RC_LOOP_ON : RC_LOOP_OFF;
        EXPECT_TRUE(WaitFor([&] { return Count(WM_REMOTE_CONTROL, told) >= 1; }, WAIT_MS));
        Notice(RC_OPENED);
        Notice(RC_FINISHED);
        EXPECT_EQ(NextPlay(), dir_ / "b.mpg");
        Notice(RC_PREVIOUS);
        EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
        EXPECT_TRUE(EntriesAre({"-> a.mpg", "   b.mpg", "   c.mpg"}));
        Notice(RC_PREVIOUS);
        EXPECT_EQ(NextPlay(), dir_ / (loop ? "c.mpg" : "a.mpg"));
        EXPECT_EQ(Counter(), loop ? "003 / 003" : "001 / 003");
        // The box changes: the player hears the new state at once.
        const uint64_t now = loop ? RC_LOOP_OFF : RC_LOOP_ON;
        const size_t before = Count(WM_REMOTE_CONTROL, now);
        Click(IDC_LOOP);
        EXPECT_TRUE(WaitFor([&] { return Count(WM_REMOTE_CONTROL, now) > before; }, WAIT_MS));
        filer_.Kill();
        filer_.Wait(WAIT_MS);
        peer_->ClearPosts();
        plays_ = 0;
    }
    // Idle, "previous" hands nothing over.
    StartFiler({"a.mpg", "b.mpg"}, false);
    Notice(RC_PREVIOUS);
    EXPECT_TRUE(NoNewPlay());
}

TEST_F(SequencerPeer, OneEntryWithLoopPlaysOverAndOver) {
    StartFiler({"a.mpg"}, true);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    Notice(RC_OPENED);
    for (int i = 0; i < 2; ++i) {
        Notice(RC_FINISHED);
        EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    }
    EXPECT_EQ(Entries(), Strings{"-> a.mpg"});
    EXPECT_EQ(Counter(), "001 / 001");
}

// A list whose every entry fails (one written on Windows) stops after one
// pass with LOOP on, as without LOOP, the marks kept; PLAY tries it again.
TEST_F(SequencerPeer, EveryEntryFailingWithLoopStopsAfterOnePass) {
    StartFiler({"a.mpg", "b.mpg", "c.mpg"}, true);
    DoubleClick(1);
    ASSERT_TRUE(EntriesAre({"   a.mpg", "-> b.mpg", "   c.mpg"}));
    Click(IDC_PLAY);
    for (const char* name : {"b.mpg", "c.mpg", "a.mpg"}) {
        EXPECT_EQ(NextPlay(), dir_ / name);
        Notice(RC_FAILED);
    }
    EXPECT_TRUE(LabelIs("PLAY"));
    EXPECT_TRUE(NoNewPlay());
    EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "x  b.mpg", "x  c.mpg"}));

    // An entry that opens starts the count again.
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    Notice(RC_OPENED);
    ASSERT_TRUE(LabelIs("STOP"));
    Notice(RC_FINISHED);
    EXPECT_EQ(NextPlay(), dir_ / "b.mpg");
    Notice(RC_FAILED);
    EXPECT_EQ(NextPlay(), dir_ / "c.mpg");
    Notice(RC_FAILED);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
}

TEST_F(SequencerPeer, StopRequestAndItsCrossingWithAFinish) {
    StartFiler({"a.mpg", "b.mpg", "c.mpg"}, false);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    Notice(RC_OPENED);
    ASSERT_TRUE(LabelIs("STOP"));

    Click(IDC_PLAY);
    EXPECT_TRUE(LabelIs("    "));
    auto stop = peer_->WaitForRemote(RC_STOP, WAIT_MS);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->lParam, static_cast<int64_t>(dlg_));
    // PLAY while the stop is pending does nothing.
    Click(IDC_PLAY);
    AllHandled();
    EXPECT_EQ(Label(), "    ");
    EXPECT_EQ(Count(WM_REMOTE_CONTROL, RC_STOP), 1u);

    // The file ended just as STOP was pressed: the list still advances.
    Notice(RC_FINISHED);
    EXPECT_EQ(NextPlay(), dir_ / "b.mpg");
    Notice(RC_STOPPED);
    EXPECT_TRUE(LabelIs("PLAY"));
    Notice(RC_OPENED);
    EXPECT_TRUE(LabelIs("STOP"));
    EXPECT_EQ(Selection(), 1);

    Notice(RC_CLOSED);
    EXPECT_TRUE(LabelIs("PLAY"));
    EXPECT_EQ(Entries(), (Strings{"   a.mpg", "-> b.mpg", "   c.mpg"}));
}

TEST_F(SequencerPeer, PlayPressedTwiceStillHandsOver) {
    StartFiler({"a.mpg"}, false);
    Click(IDC_PLAY);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    EXPECT_TRUE(LabelIs("PLAY"));
    Notice(RC_OPENED);
    EXPECT_TRUE(LabelIs("STOP"));
}

TEST_F(SequencerPeer, EditingDuringPlayback) {
    StartFiler({"a.mpg", "b.mpg", "c.mpg", "d.mpg"}, true);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    Notice(RC_OPENED);

    // A double-clicked entry becomes current and is itself skipped.
    DoubleClick(2);
    ASSERT_TRUE(EntriesAre({"   a.mpg", "   b.mpg", "-> c.mpg", "   d.mpg"}));
    Notice(RC_FINISHED);
    EXPECT_EQ(NextPlay(), dir_ / "d.mpg");
    EXPECT_EQ(Entries(), (Strings{"   a.mpg", "   b.mpg", "   c.mpg", "-> d.mpg"}));

    // The current entry deleted: the next finish starts from the top.
    Select(3);
    Click(IDC_DELETE);
    ASSERT_TRUE(EntriesAre({"   a.mpg", "   b.mpg", "   c.mpg"}));
    Notice(RC_FINISHED);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    EXPECT_EQ(Entries(), (Strings{"-> a.mpg", "   b.mpg", "   c.mpg"}));

    // CLEAR with LOOP: nothing to hand over, the state stays.
    Click(IDC_CLEAR);
    ASSERT_TRUE(WaitFor([&] { return ListCount() == 0; }, WAIT_MS));
    Notice(RC_FINISHED);
    EXPECT_TRUE(WaitFor([&] { return Counter() == "001 / 000"; }, WAIT_MS));
    EXPECT_TRUE(NoNewPlay());
    EXPECT_EQ(Label(), "STOP");
    EXPECT_EQ(Starts(), 0);
}

TEST_F(SequencerPeer, ClearWithoutLoopGoesIdle) {
    StartFiler({"a.mpg", "b.mpg"}, false);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    Notice(RC_OPENED);
    ASSERT_TRUE(LabelIs("STOP"));
    Click(IDC_CLEAR);
    ASSERT_TRUE(WaitFor([&] { return ListCount() == 0; }, WAIT_MS));
    Notice(RC_FINISHED);
    EXPECT_TRUE(LabelIs("PLAY"));
    EXPECT_TRUE(NoNewPlay());
}

TEST_F(SequencerPeer, EmptyListDoesNothing) {
    StartFiler({}, true);
    Click(IDC_PLAY);
    AllHandled();
    EXPECT_EQ(Label(), "PLAY");
    EXPECT_TRUE(peer_->posts().empty());
    EXPECT_EQ(Starts(), 0);
}

TEST_F(SequencerPeer, GonePlayerIsStartedAgainAndStopFindingNothingGoesIdle) {
    StartFiler({"a.mpg", "b.mpg"}, false);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    Notice(RC_OPENED);
    ASSERT_TRUE(LabelIs("STOP"));

    // The player closed by the user.
    Notice(RC_CLOSED);
    EXPECT_TRUE(LabelIs("PLAY"));
    peer_->SetTitle(player_, "gone");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 1; }, WAIT_MS));
    // The started player shows up within the wait: the current entry goes to it.
    peer_->SetTitle(player_, PLAYER_TITLE);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    EXPECT_EQ(Starts(), 1);
    Notice(RC_OPENED);
    ASSERT_TRUE(LabelIs("STOP"));

    // The player vanished without a word: STOP finds nobody and goes idle.
    peer_->SetTitle(player_, "gone");
    Click(IDC_PLAY);
    EXPECT_TRUE(LabelIs("PLAY"));
    EXPECT_EQ(Count(WM_REMOTE_CONTROL, RC_STOP), 0u);
}

TEST_F(SequencerPeer, SlowPlayerIsWaitedForWhileItsProcessRuns) {
    StartFiler({"a.mpg"}, false);
    peer_->SetTitle(player_, "not yet");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return Starts() == 1; }, WAIT_MS));
    // Sixty looks for the player (three seconds of the wait's ticks), longer
    // than a start used to be given: still the one start.
    const size_t looked = peer_->FindsServed();
    ASSERT_TRUE(WaitFor([&] { return peer_->FindsServed() >= looked + 60; }, 30000));
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(Count(WM_REMOTE_CONTROL, RC_PLAY), 0u);
    peer_->SetTitle(player_, PLAYER_TITLE);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    EXPECT_EQ(Starts(), 1);
    Notice(RC_OPENED);
    EXPECT_TRUE(LabelIs("STOP"));
    EXPECT_EQ(Entries(), Strings{"-> a.mpg"});
}

// A player the filer has handed entries to that stops answering (stopped,
// or busy on a sleeping disk) is waited for while its process lives, not
// started a second time.
TEST_F(SequencerPeer, RunningPlayerThatDoesNotAnswerIsNotStartedAgain) {
    StartFiler({"a.mpg", "b.mpg"}, false);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    Notice(RC_OPENED);
    ASSERT_TRUE(LabelIs("STOP"));
    peer_->SetTitle(player_, "not answering");
    Notice(RC_FINISHED);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(Starts(), 0);
    peer_->SetTitle(player_, PLAYER_TITLE);
    EXPECT_EQ(NextPlay(), dir_ / "b.mpg");
    EXPECT_EQ(Starts(), 0);
}

// A stream kept in the list is handed over as it stands; the player
// refuses it and the list goes on.
TEST_F(SequencerPeer, StreamIsHandedOverAsItStandsAndMarkedWhenRefused) {
    StartFiler({"http://example.com/live.ts", "a.mpg"}, false);
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), "http://example.com/live.ts");
    Notice(RC_FAILED);
    EXPECT_EQ(NextPlay(), dir_ / "a.mpg");
    EXPECT_EQ(Entries(), (Strings{"x  http://example.com/live.ts", "-> a.mpg"}));
}

TEST_F(SequencerPeer, ShiftJisListFromWindowsPlaysItsFilesHere) {
    // "日本.mpg" written by a Japanese Windows system.
    WriteFile(dir_ / "list.QRT", ":::LIST\r\n\x93\xfa\x96\x7b.mpg\r\n");
    StartFilerOn({dir_ / "list.QRT"});
    ASSERT_TRUE(WaitFor([&] { return ListCount() == 1; }, WAIT_MS));
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), dir_ / "\xe6\x97\xa5\xe6\x9c\xac.mpg");
}

TEST_F(SequencerPeer, BareNameWithAnEmptyListDirectoryPlaysFromTheRoot) {
    StartFilerOn({});
    // A file dropped from the root leaves the list directory empty.
    peer_->Drop(dlg_, {"/x.mpg"});
    ASSERT_TRUE(EntriesAre({"-> x.mpg"}));
    Click(IDC_PLAY);
    EXPECT_EQ(NextPlay(), "/x.mpg");
}

} // namespace
} // namespace zorv::test
