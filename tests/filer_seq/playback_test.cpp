// The real filer plays a list of real clips through the real player.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "player/ids.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace zorv::test {
namespace {

using Strings = std::vector<std::string>;

constexpr int PLAYER_FILE_NAME = player::ids::IDC_FILE_NAME;
// The filer's, where both programs have one.
using filer::ids::IDC_COUNTER;
using filer::ids::IDC_PLAY;
constexpr int START_MS = 10000;
constexpr int PLAY_MS = 20000;

class ListPlayback : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime_ = MakeRuntimeDir(dir_);
        CopyPrograms(dir_.path());
        peer_ = std::make_unique<Peer>(runtime_);
    }

    void TearDown() override {
        // The filer is killed, so it cannot close the player it started.
        if (filer_.pid() > 0) filer_.Kill();
        if (HWND p = peer_->Find(std::nullopt, std::string(PLAYER_TITLE)))
            kill(static_cast<pid_t>(p >> 32), SIGKILL);
    }

    // A relative list of the given files, copied beside it, loaded by the filer.
    void StartFiler(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string list = ":::LIST\r\n";
        for (const auto& [name, source] : files) {
            if (source.empty())
                WriteFile(dir_ / name, "this is not a movie\n");
            else
                std::filesystem::copy_file(source, dir_ / name);
            list += name + "\r\n";
        }
        WriteFile(dir_ / "list.QRT", list);
        filer_ = Process(dir_ / "ZorvQRT", {dir_ / "list.QRT"}, ProgramEnv(runtime_));
        HWND host = peer_->WaitFind(std::string(FILER_CLASS), std::nullopt, START_MS);
        ASSERT_NE(host, 0u);
        ASSERT_TRUE(WaitFor([&] { return (dlg_ = peer_->Child(host)) != 0; }, START_MS));
        ASSERT_TRUE(WaitFor([&] { return Count() == static_cast<int>(files.size()); }, START_MS));
        // LOOP starts ticked on a fresh settings file.
        peer_->Post(peer_->Item(dlg_, IDC_LOOP), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return peer_->Query(dlg_, IDC_LOOP, -1).value == 0; }, START_MS));
    }

    int Count() { return peer_->Query(dlg_, IDC_LIST, -1).value; }
    std::string Label() { return peer_->Query(dlg_, IDC_PLAY, -1).text; }
    std::string Counter() { return peer_->Query(dlg_, IDC_COUNTER, -1).text; }
    Strings Entries() {
        Strings out;
        for (int k = 0;; ++k) {
            PeerAnswer a = peer_->Query(dlg_, IDC_LIST, k);
            if (!a.ok || a.value == -1) return out;
            out.push_back(a.text);
        }
    }
    void Play() { peer_->Post(peer_->Item(dlg_, IDC_PLAY), BM_CLICK, 0, 0); }
    HWND Player() { return peer_->Find(std::nullopt, std::string(PLAYER_TITLE)); }
    std::string PlayerFile() { return peer_->Query(Player(), PLAYER_FILE_NAME, -1).text; }

    // Waits until label, counter and entries all read as given.
    bool Shows(const std::string& label, const std::string& counter, const Strings& entries,
               int ms) {
        return WaitFor(
            [&] { return Label() == label && Counter() == counter && Entries() == entries; }, ms,
            20);
    }
    std::string Seen() {
        std::string s = "label '" + Label() + "', counter '" + Counter() + "', entries:";
        for (const std::string& e : Entries())
            s += " [" + e + "]";
        return s;
    }

    TempDir dir_;
    std::string runtime_;
    std::unique_ptr<Peer> peer_;
    Process filer_;
    HWND dlg_ = 0;
};

TEST_F(ListPlayback, PlaysThroughABrokenEntryAndStopsAtTheEnd) {
    StartFiler(
        {{"one.mpg", MakeClip("mpg", 25)}, {"broken.mpg", ""}, {"three.mpg", MakeClip("mpg", 25)}});
    ASSERT_EQ(Player(), 0u);

    Play();
    EXPECT_TRUE(
        Shows("STOP", "001 / 003", {"-> one.mpg", "   broken.mpg", "   three.mpg"}, PLAY_MS))
        << Seen();
    ASSERT_NE(Player(), 0u) << "the filer started the player";
    EXPECT_EQ(PlayerFile(), "one.mpg");
    EXPECT_TRUE(WaitFor([&] { return Counter() == "003 / 003"; }, PLAY_MS)) << Seen();
    EXPECT_EQ(Entries(), (Strings{"   one.mpg", "x  broken.mpg", "-> three.mpg"}));
    // The last clip ends with LOOP off: idle, still current.
    EXPECT_TRUE(
        Shows("PLAY", "003 / 003", {"   one.mpg", "x  broken.mpg", "-> three.mpg"}, PLAY_MS))
        << Seen();
}

TEST_F(ListPlayback, KilledPlayerIsNoticedAndStartedAgainFromTheCurrentEntry) {
    StartFiler({{"long.mpg", MakeClip("mpg", 250)}, {"next.mpg", MakeClip("mpg", 25)}});
    Play();
    ASSERT_TRUE(Shows("STOP", "001 / 002", {"-> long.mpg", "   next.mpg"}, PLAY_MS)) << Seen();
    HWND first = Player();
    ASSERT_NE(first, 0u);
    kill(static_cast<pid_t>(first >> 32), SIGKILL);

    // Nobody tells the filer: it notices the player's end by itself and goes
    // idle with the marks as they were.
    EXPECT_TRUE(Shows("PLAY", "001 / 002", {"-> long.mpg", "   next.mpg"}, START_MS)) << Seen();

    Play();
    EXPECT_TRUE(Shows("STOP", "001 / 002", {"-> long.mpg", "   next.mpg"}, PLAY_MS)) << Seen();
    HWND second = Player();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second >> 32, first >> 32) << "a new player process";
}

TEST_F(ListPlayback, SlowPlayerIsStartedOnceAndPlaysTheFirstEntry) {
    // The player takes 3 s to come up, as on a loaded machine or a cold disk.
    std::filesystem::rename(dir_ / "ZorvKP", dir_ / "ZorvKP.real");
    WriteFile(dir_ / "ZorvKP", "#!/bin/sh\necho start >> \"$(dirname \"$0\")/starts\"\n"
                               "sleep 3\nexec \"$(dirname \"$0\")/ZorvKP.real\" \"$@\"\n");
    chmod((dir_ / "ZorvKP").c_str(), 0755);
    StartFiler({{"one.mpg", MakeClip("mpg", 50)}, {"two.mpg", MakeClip("mpg", 25)}});

    Play();
    EXPECT_TRUE(Shows("STOP", "001 / 002", {"-> one.mpg", "   two.mpg"}, PLAY_MS)) << Seen();
    EXPECT_EQ(PlayerFile(), "one.mpg");
    EXPECT_TRUE(WaitFor([&] { return Counter() == "002 / 002"; }, PLAY_MS)) << Seen();
    EXPECT_EQ(Entries(), (Strings{"   one.mpg", "-> two.mpg"})) << "no entry marked failed";
    EXPECT_EQ(ReadFile(dir_ / "starts"), "start\n");
}

} // namespace
} // namespace zorv::test
