// A hundred files the device must refuse, one after another through the
// filer and the player, then a good clip.
#include "common/protocol.h"
#include "filer/ids.h"
#include "platform/win32.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;

constexpr int START_MS = 10000;
constexpr int PLAYER_FILE_NAME = player::ids::IDC_FILE_NAME;
constexpr int PLAYER_COUNTER = player::ids::IDC_COUNTER;
// The filer's, where both programs have one.
using filer::ids::IDC_COUNTER;
using filer::ids::IDC_PLAY;

class BadMedia : public ::testing::Test {
  protected:
    void SetUp() override { kit_ = std::make_unique<Kit>(dir_.path()); }
    void TearDown() override {
        filer_.Kill();
        if (HWND p = kit_->peer().Find(std::nullopt, std::string(PLAYER_TITLE)))
            ::kill(static_cast<pid_t>(p >> 32), SIGKILL);
    }

    // The bad files, in a mixed order: the device meets each kind after
    // every other kind.
    std::vector<std::string> MakeBadFiles() {
        std::mt19937 rng(9);
        std::vector<std::string> clips = {MakeClip("mpg", 25), MakeClip("avi", 25),
                                          MakeClip("mp4", 25)};
        std::vector<std::string> names;
        const char* exts[] = {".mpg", ".avi", ".mp4"};
        for (int i = 0; i < 100; ++i) {
            std::string name = "bad" + std::to_string(i);
            std::string path = dir_ / "media";
            switch (i % 5) {
            case 0: { // random bytes
                name += exts[i % 3];
                std::string bytes(1 + rng() % 65536, '\0');
                for (char& c : bytes)
                    c = static_cast<char>(rng());
                WriteFile(path + "/" + name, bytes);
                break;
            }
            case 1: { // a real clip cut before its first picture
                name += exts[i % 3];
                std::string clip = ReadFile(clips[i % 3]);
                WriteFile(path + "/" + name, clip.substr(0, 1 + rng() % 200));
                break;
            }
            case 2: // zero bytes
                name += exts[i % 3];
                WriteFile(path + "/" + name, "");
                break;
            case 3: // a FIFO nobody writes to
                name += ".mpg";
                EXPECT_EQ(::mkfifo((path + "/" + name).c_str(), 0600), 0);
                break;
            case 4: // a directory
                name += ".avi";
                fs::create_directory(path + "/" + name);
                break;
            }
            names.push_back("media/" + name);
        }
        return names;
    }

    TempDir dir_;
    std::unique_ptr<Kit> kit_;
    Process filer_;
};

TEST_F(BadMedia, AHundredInARowAreMarkedFailedAndTheGoodClipPlays) {
    fs::create_directory(dir_ / "media");
    std::vector<std::string> names = MakeBadFiles();
    fs::copy_file(MakeClip("mpg", 50), dir_ / "media/good.mpg");
    names.push_back("media/good.mpg");
    std::string list = ":::LIST\r\n";
    for (const std::string& n : names)
        list += n + "\r\n";
    WriteFile(dir_ / "list.QRT", list);

    Peer& peer = kit_->peer();
    filer_ = kit_->StartFiler({dir_ / "list.QRT"});
    HWND dlg = kit_->WaitFilerDialog(START_MS);
    ASSERT_NE(dlg, 0u);
    const int total = static_cast<int>(names.size());
    ASSERT_TRUE(WaitFor([&] { return peer.Query(dlg, IDC_LIST, -1).value == total; }, START_MS));
    // Without LOOP the list ends on the good clip.
    ASSERT_TRUE(kit_->Toggle(dlg, IDC_LOOP));
    ASSERT_EQ(peer.Query(dlg, IDC_LOOP, -1).value, 0);

    peer.Post(peer.Item(dlg, IDC_PLAY), BM_CLICK, 0, 0);
    ASSERT_TRUE(
        WaitFor([&] { return peer.Query(dlg, IDC_COUNTER, -1).text == "101 / 101"; }, 50000, 50))
        << "stuck at " << peer.Query(dlg, IDC_COUNTER, -1).text;

    HWND player = peer.Find(std::nullopt, std::string(PLAYER_TITLE));
    ASSERT_NE(player, 0u);
    EXPECT_TRUE(WaitFor([&] { return peer.Query(player, PLAYER_FILE_NAME, -1).text == "good.mpg"; },
                        START_MS));
    std::string first = peer.Query(player, PLAYER_COUNTER, -1).text;
    EXPECT_TRUE(
        WaitFor([&] { return peer.Query(player, PLAYER_COUNTER, -1).text != first; }, START_MS))
        << "the good clip plays";

    for (int k = 0; k < total - 1; ++k)
        EXPECT_EQ(peer.Query(dlg, IDC_LIST, k).text, "x  " + names[k]);
    EXPECT_EQ(peer.Query(dlg, IDC_LIST, total - 1).text, "-> media/good.mpg");
    // One player did it all.
    EXPECT_EQ(peer.Find(std::nullopt, std::string(PLAYER_TITLE)), player);
}

// A list written on Windows, every entry of which fails here, with LOOP on:
// one pass, then idle with the marks kept, and one line on stderr for each
// entry, not thousands a second.
TEST_F(BadMedia, AListThatAllFailsWithLoopStopsAfterOnePass) {
    const std::vector<std::string> names = {"C:\\m\\a.mpg", "C:\\m\\b.mpg", "D:\\films\\c.avi",
                                            "\\\\srv\\d.mp4"};
    std::string list;
    for (const std::string& n : names)
        list += n + "\r\n";
    WriteFile(dir_ / "windows.QRT", list);
    const std::string errors = dir_ / "stderr.txt";
    // The player the filer starts writes to the same stderr.
    filer_ = Process("/bin/sh",
                     {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", kit_->folder() + "/ZorvQRT",
                      dir_ / "windows.QRT", errors},
                     kit_->Env());
    Peer& peer = kit_->peer();
    HWND dlg = kit_->WaitFilerDialog(START_MS);
    ASSERT_NE(dlg, 0u);
    ASSERT_TRUE(WaitFor([&] { return peer.Query(dlg, IDC_LIST, -1).value == 4; }, START_MS));
    ASSERT_EQ(peer.Query(dlg, IDC_LOOP, -1).value, 1);

    peer.Post(peer.Item(dlg, IDC_PLAY), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return peer.Query(dlg, IDC_LIST, 2).text.substr(0, 2) == "x "; },
                        START_MS * 3));
    ASSERT_TRUE(WaitFor([&] { return peer.Query(dlg, IDC_PLAY, -1).text == "PLAY"; }, START_MS));
    // A while later nothing has moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(peer.Query(dlg, IDC_PLAY, -1).text, "PLAY");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(peer.Query(dlg, IDC_LIST, k).text, "x  " + names[k]);
    EXPECT_EQ(peer.Query(dlg, IDC_LIST, 3).text, "-> " + names[3]);
    const std::string said = ReadFile(errors);
    size_t lines = 0;
    for (size_t at = said.find("cannot open"); at != std::string::npos;
         at = said.find("cannot open", at + 1))
        ++lines;
    EXPECT_EQ(lines, names.size()) << said;
}

// A huge file the device probes until its open gives up: meanwhile the
// player still answers a window search, so a second start finds it (the
// programs give a process 1 s to answer) and hands it its file.
TEST(SlowOpen, ASecondStartFindsThePlayerWhileAFileIsOpening) {
    TempDir dir;
    Kit kit(dir.path());
    const std::string big = dir / "huge.mpg";
    {
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Sparse: ten gigabytes of nothing that take no room.
        ASSERT_EQ(::ftruncate(::fileno(f), off_t{10} << 30), 0);
        std::fclose(f);
    }
    const std::string clip = dir / "clip.mpg";
    fs::copy_file(MakeClip("mpg", 25), clip);
    Process player = kit.StartPlayer();
    uint64_t panel = kit.WaitPlayer(START_MS);
    ASSERT_NE(panel, 0u);
    Peer& peer = kit.peer();
    uint64_t filer = peer.AddWindow("PeerFiler", "peer filer");
    ASSERT_TRUE(peer.SetText(panel, IDC_PLAYER_MAILBOX, big));
    ASSERT_TRUE(peer.Post(panel, WM_REMOTE_CONTROL, RC_PLAY, static_cast<int64_t>(filer)));
    Process second = kit.StartPlayer({clip});
    EXPECT_EQ(second.Wait(START_MS), 0) << "the second start found the first and ended";
    EXPECT_TRUE(peer.WaitForRemote(RC_FAILED, START_MS)) << "the huge file fails in the end";
    EXPECT_TRUE(WaitFor([&] { return peer.Query(panel, PLAYER_FILE_NAME, -1).text == "clip.mpg"; },
                        START_MS));
    player.Kill();
}

} // namespace
} // namespace zorv::test
