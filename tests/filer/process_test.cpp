// The real ZorvQRT as a process: single instance, the command-line list and
// the close that takes the player with it.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <unistd.h>

namespace zorv::test {
namespace {

constexpr int kWait = 5000;

class FilerProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime_ = MakeRuntimeDir(dir_);
        CopyPrograms(dir_.path());
        peer_ = std::make_unique<Peer>(runtime_);
        WriteFile(dir_ / "list.QRT", ":::LIST\r\na.mpg\r\nb.mpg\r\nc.mpg\r\n");
    }

    Process Filer(const std::vector<std::string>& args = {}) {
        return Process(dir_ / "ZorvQRT", args, ProgramEnv(runtime_));
    }

    // Starts the first filer and finds its host window and dialog.
    void StartFirst(const std::vector<std::string>& args = {}) {
        first_ = Filer(args);
        host_ = peer_->WaitFind(std::string(FILER_CLASS), std::nullopt, kWait);
        ASSERT_NE(host_, 0u);
        ASSERT_TRUE(WaitFor([&] { return (dlg_ = peer_->Child(host_)) != 0; }, kWait));
    }

    int ListCount() { return peer_->Query(dlg_, IDC_LIST, -1).value; }
    std::string Title() { return peer_->Query(host_, 0, -1).text; }

    void CloseFirst() {
        peer_->Post(host_, WM_CLOSE, 0, 0);
        EXPECT_EQ(first_.Wait(kWait), std::optional<int>(0));
    }

    // Waits a little for a close of the player, as a post may still be on
    // its way when the filer has ended.
    bool PlayerGotClose(uint64_t player, int timeoutMs) {
        return peer_
            ->WaitForPost([&](const PeerPost& p) { return p.hwnd == player && p.msg == WM_CLOSE; },
                          timeoutMs)
            .has_value();
    }

    TempDir dir_;
    std::string runtime_;
    std::unique_ptr<Peer> peer_;
    Process first_;
    uint64_t host_ = 0, dlg_ = 0;
};

TEST_F(FilerProcess, ListOnTheCommandLineIsLoadedOnceTheWindowIsUp) {
    StartFirst({dir_ / "list.QRT"});
    EXPECT_EQ(Title().empty(), false);
    EXPECT_TRUE(WaitFor([&] { return ListCount() == 3; }, kWait));
    EXPECT_EQ(peer_->Query(dlg_, IDC_FILER_MAILBOX, -1).text, dir_ / "list.QRT");
    EXPECT_EQ(peer_->Query(dlg_, IDC_COUNTER, -1).text, "001 / 003");
    EXPECT_EQ(Title(), dir_ / "list.QRT");
    CloseFirst();
}

TEST_F(FilerProcess, SecondStartHandsItsListToTheRunningFilerAndExits) {
    StartFirst();
    EXPECT_EQ(Title(), FILER_TITLE);
    EXPECT_EQ(ListCount(), 0);

    // Started from the list's folder with a relative name, which the running
    // filer must receive as the same file.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    Process second = Filer({"list.QRT"});
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(second.Wait(kWait), std::optional<int>(0));

    EXPECT_EQ(peer_->Query(dlg_, IDC_FILER_MAILBOX, -1).text, dir_ / "list.QRT");
    // ACT_LOAD_MAILBOX made the running filer load it.
    EXPECT_TRUE(WaitFor([&] { return ListCount() == 3; }, kWait));
    EXPECT_EQ(Title(), dir_ / "list.QRT");
    EXPECT_TRUE(first_.running());
    EXPECT_EQ(peer_->Find(std::string(FILER_CLASS), std::nullopt), host_) << "still one filer";
    CloseFirst();
}

// A stand-in for the running filer shows exactly what a second start sends.
TEST_F(FilerProcess, SecondStartWritesTheMailboxThenPostsTheLoadAction) {
    uint64_t host = peer_->AddWindow(FILER_CLASS, FILER_TITLE);
    uint64_t dlg = peer_->AddControl(host, 0);
    peer_->AddControl(dlg, IDC_FILER_MAILBOX, "old");
    Process second = Filer({"/no/such/list.QRT"});
    EXPECT_EQ(second.Wait(kWait), std::optional<int>(0));
    auto post =
        peer_->WaitForPost([](const PeerPost& p) { return p.msg == WM_DEFERRED_ACTION; }, kWait);
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(post->hwnd, dlg);
    EXPECT_EQ(post->wParam, ACT_LOAD_MAILBOX);
    EXPECT_EQ(post->lParam, static_cast<int64_t>(dlg));
    EXPECT_EQ(peer_->ControlText(dlg, IDC_FILER_MAILBOX), "/no/such/list.QRT");
    EXPECT_EQ(peer_->posts().size(), 1u);
}

TEST_F(FilerProcess, SecondStartFindingAFilerWithoutItsDialogForwardsNothing) {
    peer_->AddWindow(FILER_CLASS, FILER_TITLE);
    Process second = Filer({dir_ / "list.QRT"});
    EXPECT_EQ(second.Wait(kWait), std::optional<int>(0));
    EXPECT_TRUE(peer_->posts().empty());
    // The peer does not search itself: any window found is a filer started anew.
    EXPECT_EQ(peer_->Find(std::string(FILER_CLASS), std::nullopt), 0u);
}

TEST_F(FilerProcess, ClosingWithExitTickedClosesThePlayer) {
    uint64_t player = peer_->AddWindow("", PLAYER_TITLE);
    StartFirst();
    EXPECT_EQ(peer_->Query(dlg_, IDC_EXIT, -1).value, 1);
    CloseFirst();
    EXPECT_TRUE(PlayerGotClose(player, kWait));
    std::string cfg = ReadFile(dir_ / "ZorvKP.cfg");
    EXPECT_NE(cfg.find("KPexit=1"), std::string::npos) << cfg;
}

TEST_F(FilerProcess, ClosingWithExitClearLeavesThePlayer) {
    uint64_t player = peer_->AddWindow("", PLAYER_TITLE);
    StartFirst();
    peer_->Post(peer_->Item(dlg_, IDC_EXIT), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return peer_->Query(dlg_, IDC_EXIT, -1).value == 0; }, kWait));
    CloseFirst();
    EXPECT_FALSE(PlayerGotClose(player, 500));
    std::string cfg = ReadFile(dir_ / "ZorvKP.cfg");
    EXPECT_NE(cfg.find("KPexit=0"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("Position"), std::string::npos) << cfg;
}

TEST_F(FilerProcess, FilesDroppedOnTheDialogAreAdded) {
    StartFirst();
    ASSERT_TRUE(peer_->Drop(dlg_, {dir_ / "a.mpg"}));
    ASSERT_TRUE(WaitFor([&] { return ListCount() == 1; }, kWait));
    ASSERT_TRUE(peer_->Drop(dlg_, {dir_ / "b.mpg", dir_ / "c.mpg"}));
    ASSERT_TRUE(WaitFor([&] { return ListCount() == 3; }, kWait));
    EXPECT_EQ(peer_->Query(dlg_, IDC_LIST, 0).text, "-> a.mpg");
    EXPECT_EQ(peer_->Query(dlg_, IDC_LIST, 2).text, "   c.mpg");
    EXPECT_EQ(peer_->Query(dlg_, IDC_COUNTER, -1).text, "001 / 003");
    EXPECT_EQ(Title(), dir_.path());
    CloseFirst();
}

// Files dropped on the list box reach its dialog, which adds them.
TEST_F(FilerProcess, FilesDroppedOnTheListAreAdded) {
    StartFirst();
    ASSERT_TRUE(peer_->Drop(peer_->Item(dlg_, IDC_LIST), {dir_ / "a.mpg", dir_ / "b.mpg"}));
    EXPECT_TRUE(WaitFor([&] { return ListCount() == 2; }, kWait));
    CloseFirst();
}

// Second starts naming a huge list and a movie, while the running filer
// works through them: each hands over and ends, nothing starts a filer of
// its own, and the last list named is the one shown.
TEST_F(FilerProcess, SecondStartsNamingHugeFilesHandOverAndEnd) {
    std::string big = ":::LIST\r\n";
    for (int i = 0; i < 1000000; ++i)
        big += "movie-" + std::to_string(i) + ".mpg\r\n";
    WriteFile(dir_ / "big.QRT", big);
    std::string movie(20u << 20, '\0');
    for (size_t i = 0; i < movie.size(); i += 7)
        movie[i] = static_cast<char>(i);
    WriteFile(dir_ / "movie.mpg", movie);
    StartFirst();

    for (const char* name : {"big.QRT", "movie.mpg", "big.QRT", "list.QRT"}) {
        SCOPED_TRACE(name);
        Process second = Filer({dir_ / name});
        EXPECT_EQ(second.Wait(8000), std::optional<int>(0)) << "the second start did not end";
    }
    EXPECT_TRUE(WaitFor([&] { return ListCount() == 3; }, 20000));
    EXPECT_EQ(Title(), dir_ / "list.QRT");
    CloseFirst();
}

// Another process asking about the list while a huge one loads sees the
// old list or the new one whole, never a part of it.
TEST_F(FilerProcess, AListBeingLoadedIsSeenWholeOrNotAtAll) {
    std::string big = ":::LIST\r\n";
    for (int i = 0; i < 1000000; ++i)
        big += "movie-" + std::to_string(i) + ".mpg\r\n";
    WriteFile(dir_ / "big.QRT", big);
    StartFirst({dir_ / "list.QRT"});
    ASSERT_TRUE(WaitFor([&] { return ListCount() == 3; }, kWait));

    Process second = Filer({dir_ / "big.QRT"});
    std::set<int> counts;
    EXPECT_TRUE(WaitFor(
        [&] {
            PeerAnswer a = peer_->Query(dlg_, IDC_LIST, -1);
            if (a.ok) counts.insert(a.value);
            return a.value == 1000000;
        },
        20000));
    EXPECT_EQ(second.Wait(8000), std::optional<int>(0));
    for (int n : counts)
        EXPECT_TRUE(n == 3 || n == 1000000) << n << " entries";
    EXPECT_EQ(peer_->Query(dlg_, IDC_LIST, 999999).text, "   movie-999999.mpg");
    CloseFirst();
}

} // namespace
} // namespace zorv::test
