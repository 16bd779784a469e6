// A player killed while the filer drives it: once the filer has been told
// to play again, the list plays on to its end with every mark right. And a
// player stopped for a while is waited for.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr int START_MS = 10000;
constexpr int PLAY_MS = 20000;
constexpr int PLAYER_FILE_NAME = player::ids::IDC_FILE_NAME;
constexpr int PLAYER_COUNTER = player::ids::IDC_COUNTER;
// The filer's, where both programs have one.
using filer::ids::IDC_COUNTER;
using filer::ids::IDC_PLAY;

class KilledPlayer : public ::testing::Test {
  protected:
    void SetUp() override { kit_ = std::make_unique<Kit>(dir_.path()); }
    void TearDown() override {
        filer_.Kill();
        if (HWND p = Player()) ::kill(static_cast<pid_t>(p >> 32), SIGKILL);
    }

    HWND Player() { return kit_->peer().Find(std::nullopt, std::string(PLAYER_TITLE)); }
    PeerAnswer Q(HWND w, int id, int item = -1) { return kit_->peer().Query(w, id, item); }
    void Play() { kit_->peer().Post(kit_->peer().Item(dlg_, IDC_PLAY), BM_CLICK, 0, 0); }
    Strings Entries() {
        Strings out;
        for (int k = 0;; ++k) {
            PeerAnswer a = Q(dlg_, IDC_LIST, k);
            if (!a.ok || a.value == -1) return out;
            out.push_back(a.text);
        }
    }
    bool Shows(const std::string& label, const std::string& counter, const Strings& entries,
               int ms) {
        return WaitFor(
            [&] {
                return Q(dlg_, IDC_PLAY).text == label && Q(dlg_, IDC_COUNTER).text == counter &&
                       Entries() == entries;
            },
            ms, 20);
    }
    // The player shows name and its counter moves.
    bool Plays(HWND player, const std::string& name) {
        if (!WaitFor([&] { return Q(player, PLAYER_FILE_NAME).text == name; }, PLAY_MS))
            return false;
        std::string first = Q(player, PLAYER_COUNTER).text;
        return WaitFor([&] { return Q(player, PLAYER_COUNTER).text != first; }, START_MS);
    }

    TempDir dir_;
    std::unique_ptr<Kit> kit_;
    Process filer_;
    HWND dlg_ = 0;
};

TEST_F(KilledPlayer, FilerPlaysOnToTheEndAfterTheRestart) {
    fs::copy_file(MakeClip("mpg", 75), dir_ / "a.mpg");
    fs::copy_file(MakeClip("mpg", 25), dir_ / "b.mpg");
    WriteFile(dir_ / "list.QRT", ":::LIST\r\na.mpg\r\nb.mpg\r\n");
    filer_ = kit_->StartFiler({dir_ / "list.QRT"});
    ASSERT_NE(dlg_ = kit_->WaitFilerDialog(START_MS), 0u);
    ASSERT_TRUE(WaitFor([&] { return Q(dlg_, IDC_LIST).value == 2; }, START_MS));
    ASSERT_TRUE(kit_->Toggle(dlg_, IDC_LOOP)); // off: the list ends on b

    // Killed twice while a plays; each time the filer gets over it.
    pid_t last = 0;
    for (int kill = 0; kill < 2; ++kill) {
        SCOPED_TRACE(kill);
        Play();
        ASSERT_TRUE(Shows("STOP", "001 / 002", {"-> a.mpg", "   b.mpg"}, PLAY_MS));
        HWND player = Player();
        ASSERT_NE(player, 0u);
        EXPECT_NE(static_cast<pid_t>(player >> 32), last) << "a new player process";
        last = static_cast<pid_t>(player >> 32);
        ASSERT_TRUE(Plays(player, "a.mpg"));
        ::kill(last, SIGKILL);
        ASSERT_TRUE(WaitFor([&] { return Player() == 0; }, START_MS));
        // The stop request finds no player and goes idle, the entry kept.
        Play();
        ASSERT_TRUE(Shows("PLAY", "001 / 002", {"-> a.mpg", "   b.mpg"}, START_MS));
    }

    Play();
    ASSERT_TRUE(Shows("STOP", "001 / 002", {"-> a.mpg", "   b.mpg"}, PLAY_MS));
    HWND player = Player();
    ASSERT_NE(player, 0u);
    EXPECT_TRUE(Plays(player, "a.mpg"));
    EXPECT_TRUE(Shows("STOP", "002 / 002", {"   a.mpg", "-> b.mpg"}, PLAY_MS));
    EXPECT_TRUE(Plays(player, "b.mpg"));
    EXPECT_TRUE(Shows("PLAY", "002 / 002", {"   a.mpg", "-> b.mpg"}, PLAY_MS));
    EXPECT_EQ(Player(), player) << "one player played on";
}

// The processes running the kit's player, by their executable.
int PlayerProcesses(const std::string& exe) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) == exe) ++n;
    }
    return n;
}

// A player that stops answering for a while (stopped, as on a sleeping
// disk) is waited for when PLAY is pressed, never started a second time.
TEST_F(KilledPlayer, StoppedPlayerIsWaitedForNotStartedTwice) {
    fs::copy_file(MakeClip("mpg", 250), dir_ / "a.mpg");
    WriteFile(dir_ / "list.QRT", ":::LIST\r\na.mpg\r\n");
    filer_ = kit_->StartFiler({dir_ / "list.QRT"});
    ASSERT_NE(dlg_ = kit_->WaitFilerDialog(START_MS), 0u);
    ASSERT_TRUE(WaitFor([&] { return Q(dlg_, IDC_LIST).value == 1; }, START_MS));
    Play();
    ASSERT_TRUE(Shows("STOP", "001 / 001", {"-> a.mpg"}, PLAY_MS));
    HWND player = Player();
    ASSERT_NE(player, 0u);
    const pid_t pid = static_cast<pid_t>(player >> 32);
    Play(); // STOP
    ASSERT_TRUE(Shows("PLAY", "001 / 001", {"-> a.mpg"}, START_MS));

    ::kill(pid, SIGSTOP);
    Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const std::string exe = kit_->folder() + "/ZorvKP";
    EXPECT_EQ(PlayerProcesses(exe), 1);
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(Shows("STOP", "001 / 001", {"-> a.mpg"}, PLAY_MS));
    EXPECT_EQ(Player(), player);
    EXPECT_EQ(PlayerProcesses(exe), 1);
}

} // namespace
} // namespace zorv::test
