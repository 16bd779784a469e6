// The real ZorvKP from a temporary copy, real clips, and a protocol peer
// that stands in for the filer.
#include "common/protocol.h"
#include "platform/mci.h"
#include "player/ids.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kFileName = IDC_FILE_NAME;
constexpr int kCounter = IDC_COUNTER;
constexpr uint32_t kClose = 0x0010; // WM_CLOSE

class PlayerProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime = MakeRuntimeDir(dir);
        bin = CopyPrograms(dir.path());
        ASSERT_TRUE(FileExists(bin + "/ZorvKP"));
        env = ProgramEnv(runtime);
        peer.emplace(runtime);
        filer = peer->AddWindow("ZorvTestPeer", "stand-in filer");
    }
    // Starts the player and waits for its panel.
    uint64_t Launch(const std::vector<std::string>& args = {}) {
        player = Process(bin + "/ZorvKP", args, env);
        panel = peer->WaitFind(std::nullopt, PLAYER_TITLE, 15000);
        EXPECT_NE(panel, 0u);
        return panel;
    }
    void Play(const std::string& path) {
        ASSERT_TRUE(peer->SetText(panel, IDC_PLAYER_MAILBOX, path));
        ASSERT_TRUE(peer->Post(panel, WM_REMOTE_CONTROL, RC_PLAY, static_cast<int64_t>(filer)));
    }
    std::optional<PeerPost> Await(uint64_t code, int ms = 15000) {
        auto post = peer->WaitForRemote(code, ms);
        if (post) {
            EXPECT_EQ(post->hwnd, filer);
            EXPECT_EQ(static_cast<uint64_t>(post->lParam), panel);
        }
        return post;
    }
    std::string Shown(int id) { return peer->Query(panel, id, -1).text; }

    TempDir dir;
    std::string runtime, bin;
    std::map<std::string, std::string> env;
    std::optional<Peer> peer;
    uint64_t filer = 0, panel = 0;
    Process player;
};

TEST_F(PlayerProcess, PlayRequestOpensAndFinishesTheClip) {
    std::string clip = MakeClip("mpg", 25);
    Launch();
    EXPECT_EQ(Shown(kFileName), "File Empty");
    Play(clip);
    ASSERT_TRUE(Await(RC_OPENED));
    EXPECT_EQ(Shown(kFileName), fs::path(clip).filename().string());
    ASSERT_TRUE(Await(RC_FINISHED, 20000));
    // Neither "Repeat" nor "1 Time": it waits at the start, stopped.
    EXPECT_TRUE(WaitFor([&] { return Shown(kCounter).rfind("0 / 2", 0) == 0; }, 5000))
        << Shown(kCounter);
    EXPECT_TRUE(player.running());
}

TEST_F(PlayerProcess, StopRequestIsAnswered) {
    std::string clip = MakeClip("avi", 250);
    Launch({clip});
    ASSERT_TRUE(peer->Post(panel, WM_REMOTE_CONTROL, RC_STOP, static_cast<int64_t>(filer)));
    ASSERT_TRUE(Await(RC_STOPPED));
    std::string counter = Shown(kCounter);
    EXPECT_THAT(counter, HasSubstr(" / 250"));
}

TEST_F(PlayerProcess, CorruptClipFails) {
    std::string bad = dir / "broken.mpg";
    WriteFile(bad, std::string(4096, '\x5a'));
    Launch();
    Play(bad);
    ASSERT_TRUE(Await(RC_FAILED));
    // "Unknown File" lasts only until the next poll finds no media.
    EXPECT_TRUE(player.running());
    EXPECT_FALSE(peer->WaitForRemote(RC_OPENED, 300));
}

// The panel shows "Unknown File" only until the next poll; stderr keeps one
// line naming the file and the device's reason.
TEST_F(PlayerProcess, RefusedFileIsNamedOnStderr) {
    std::string bad = dir / "broken.mpg";
    WriteFile(bad, std::string(4096, '\x5a'));
    const std::string err = dir / "stderr.txt";
    player = Process("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", bin + "/ZorvKP", err}, env);
    panel = peer->WaitFind(std::nullopt, PLAYER_TITLE, 15000);
    ASSERT_NE(panel, 0u);
    Play(bad);
    ASSERT_TRUE(Await(RC_FAILED));
    const std::string prefix = "ZorvKP: cannot open \"" + bad + "\": ";
    EXPECT_TRUE(WaitFor([&] { return ReadFile(err).find(prefix) != std::string::npos; }, 5000))
        << ReadFile(err);
    const std::string text = ReadFile(err);
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_THAT(line, HasSubstr("cannot be played"));
    EXPECT_EQ(text.find("ZorvKP: cannot open", at + 1), std::string::npos) << "one line";
}

// A poll period the timer cannot serve is brought into 10 ms .. 10 s: the
// end of the clip is still seen, and the key keeps its value.
TEST_F(PlayerProcess, AnyRefreshValueStillSeesTheEnd) {
    const std::string clip = MakeClip("mpg", 25);
    for (const char* value : {"-1", "2147483648", "4294967295", "0"}) {
        SCOPED_TRACE(value);
        const std::string cfg = std::string("[Config]\nRefresh=") + value + "\n";
        WriteFile(dir / "ZorvKP.cfg", cfg);
        peer->ClearPosts();
        Launch();
        Play(clip);
        ASSERT_TRUE(Await(RC_OPENED));
        EXPECT_TRUE(Await(RC_FINISHED, 20000));
        ASSERT_TRUE(peer->Post(panel, kClose, 0, 0));
        ASSERT_TRUE(Await(RC_CLOSED));
        EXPECT_EQ(player.Wait(15000), 0);
        EXPECT_THAT(ReadFile(dir / "ZorvKP.cfg"), HasSubstr(cfg));
    }
}

TEST_F(PlayerProcess, SecondStartHandsItsFileToTheRunningPlayer) {
    std::string other = dir / "other.mpg";
    fs::copy_file(MakeClip("mpg", 50), other);
    Launch();
    ASSERT_TRUE(peer->Post(panel, WM_REMOTE_CONTROL, RC_STOP, static_cast<int64_t>(filer)));
    ASSERT_TRUE(Await(RC_STOPPED));
    Process second(bin + "/ZorvKP", {other}, env);
    EXPECT_EQ(second.Wait(15000), 0);
    ASSERT_TRUE(Await(RC_OPENED));
    EXPECT_EQ(Shown(kFileName), "other.mpg");
    // With no arguments the running player closes its file and fails the
    // empty path.
    Process empty(bin + "/ZorvKP", {}, env);
    EXPECT_EQ(empty.Wait(15000), 0);
    ASSERT_TRUE(Await(RC_FAILED));
    EXPECT_TRUE(player.running());
}

TEST_F(PlayerProcess, DropOpensTheFirstFileOnly) {
    std::string a = dir / "a.mpg", b = dir / "b.mpg";
    fs::copy_file(MakeClip("mpg", 50), a);
    fs::copy_file(MakeClip("mpg", 50), b);
    Launch();
    ASSERT_TRUE(peer->Post(panel, WM_REMOTE_CONTROL, RC_STOP, static_cast<int64_t>(filer)));
    ASSERT_TRUE(Await(RC_STOPPED));
    ASSERT_TRUE(peer->Drop(panel, {a, b, dir / "c.mpg"}));
    ASSERT_TRUE(Await(RC_OPENED));
    EXPECT_EQ(Shown(kFileName), "a.mpg");
    EXPECT_FALSE(peer->WaitForRemote(RC_FAILED, 500));
}

// Clips cut by time, with sound before and after the picture, played with
// an audio output that keeps a clock: the counter is the frame on screen.
TEST_F(PlayerProcess, CounterAtTheLastFrameOfClipsWithSound) {
    constexpr uint32_t kClick = 0x00F5; // BM_CLICK
    Launch();
    auto click = [&](int id) { ASSERT_TRUE(peer->Post(peer->Item(panel, id), kClick, 0, 0)); };
    auto reads = [&](const std::string& text) {
        return WaitFor([&] { return Shown(kCounter) == text; }, 5000);
    };
    click(IDC_FREEZE); // "Freeze": opens and seeks leave the clip stopped
    for (const char* kind : {"mpg", "mkv", "mp4", "webm"}) {
        SCOPED_TRACE(kind);
        peer->ClearPosts(); // the last clip's notices
        Play(MakeSoundClip(kind, 100));
        ASSERT_TRUE(Await(RC_OPENED));
        click(IDC_NEAR_END); // near the end: 10 frames before it
        ASSERT_TRUE(reads("90 / 100")) << Shown(kCounter);
        for (int i = 0; i < 9; ++i)
            click(IDC_STEP_FORWARD);
        EXPECT_TRUE(reads("99 / 100")) << Shown(kCounter);
        // The poll has had its say: the counter stays on the last frame.
        EXPECT_FALSE(WaitFor([&] { return Shown(kCounter) != "99 / 100"; }, 500))
            << Shown(kCounter);
        click(IDC_STEP_BACK);
        EXPECT_TRUE(reads("98 / 100")) << Shown(kCounter);
        click(IDC_STEP_FORWARD);
        EXPECT_TRUE(reads("99 / 100")) << Shown(kCounter);
        click(IDC_STEP_FORWARD);
        EXPECT_TRUE(reads("100 / 100")) << Shown(kCounter);
        // Played through, the end of the range returns to the start.
        click(IDC_NEAR_END);
        click(IDC_PLAY);
        ASSERT_TRUE(Await(RC_FINISHED, 20000));
        EXPECT_TRUE(reads("0 / 100")) << Shown(kCounter);
    }
}

// A remote control hears when a step or seek has shown its picture, as it
// hears of an open, and the counter then names that picture.
TEST_F(PlayerProcess, StepsAndSeeksAreReportedOnceTheirPictureIsUp) {
    constexpr uint32_t kClick = 0x00F5; // BM_CLICK
    WriteFile(bin + "/ZorvKP.cfg", "[Config]\nFreeze=1\n");
    Launch();
    auto click = [&](int id) { peer->Post(peer->Item(panel, id), kClick, 0, 0); };
    Play(MakeH264Clip("352x240", 300, 250));
    ASSERT_TRUE(Await(RC_OPENED));
    EXPECT_EQ(Shown(kCounter), "0 / 300");
    const struct {
        const char* what;
        std::function<void()> ask;
        const char* shows;
    } moves[] = {
        {"a seek", [&] { peer->Post(panel, WM_MEDIAREMOTE, MR_SEEK, 130); }, "130 / 300"},
        {"a step forward", [&] { click(IDC_STEP_FORWARD); }, "131 / 300"},
        {"three steps at once",
         [&] {
             for (int i = 0; i < 3; ++i)
                 click(IDC_STEP_FORWARD);
         },
         "134 / 300"},
        {"a step back", [&] { click(IDC_STEP_BACK); }, "133 / 300"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        peer->ClearPosts();
        m.ask();
        ASSERT_TRUE(WaitFor([&] { return Shown(kCounter) == m.shows; }, 10000)) << Shown(kCounter);
        EXPECT_TRUE(Await(RC_POSITIONED, 5000));
    }
}

TEST_F(PlayerProcess, CloseTellsTheFilerAndWritesTheSettings) {
    std::string clip = MakeClip("mpg", 50);
    Launch();
    Play(clip);
    ASSERT_TRUE(Await(RC_OPENED));
    ASSERT_EQ(ReadFile(dir / "ZorvKP.cfg"), "") << "the portable copy's settings, still empty";
    ASSERT_TRUE(peer->Post(panel, kClose, 0, 0));
    ASSERT_TRUE(Await(RC_CLOSED));
    EXPECT_EQ(player.Wait(15000), 0);
    std::string file = ReadFile(dir / "ZorvKP.cfg");
    EXPECT_THAT(file, HasSubstr("[Config]\nDeviceName=MPEGVideo\nPosition=1\n"));
    EXPECT_THAT(file, HasSubstr("LastDir=" + fs::path(clip).parent_path().string() + "\n"));
    // RC_CLOSED came before the end, and nothing after it.
    auto posts = peer->posts();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().wParam, RC_CLOSED);
}

} // namespace
} // namespace zorv::test
