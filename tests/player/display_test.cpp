// Under a real X server: the panel and the video window while a clip plays,
// kept as a screenshot (player_display.png in the build folder).
#include "common/protocol.h"
#include "player/ids.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;

// The colour at (x, y) of a PNG as "r,g,b", through ImageMagick.
std::string PixelAt(const std::string& png, int x, int y) {
    std::string cmd = "convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" +
                      std::to_string(y) + " -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)]," +
                      "%[fx:int(255*b)]' info:-";
    return CommandOutput(cmd);
}

// The width and height of a PNG, through ImageMagick.
std::pair<int, int> SizeOf(const std::string& png) {
    int w = 0, h = 0;
    std::sscanf(CommandOutput("identify -format '%w %h' '" + png + "'").c_str(), "%d %d", &w, &h);
    return {w, h};
}

TEST(PlayerDisplay, PanelAndVideoWindowWhilePlaying) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TempDir dir;
    std::string runtime = MakeRuntimeDir(dir);
    std::string bin = CopyPrograms(dir.path());
    std::string clip = dir / "shown.mpg";
    fs::copy_file(MakeClip("mpg", 250), clip);
    auto env = ProgramEnv(runtime);
    env["QT_QPA_PLATFORM"] = "xcb";
    Peer peer(runtime);
    Process player(bin + "/ZorvKP", {clip}, env);
    uint64_t panel = peer.WaitFind(std::nullopt, PLAYER_TITLE, 15000);
    ASSERT_NE(panel, 0u);
    ASSERT_NE(peer.WaitFind(std::nullopt, clip, 15000), 0u) << "no video window";
    // A second or more into the clip.
    ASSERT_TRUE(WaitFor(
        [&] { return std::atoi(peer.Query(panel, IDC_COUNTER, -1).text.c_str()) >= 25; }, 10000))
        << peer.Query(panel, IDC_COUNTER, -1).text;

    std::string shot = dir / "shot.png";
    ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    std::error_code ec;
    fs::copy_file(shot, fs::path(ZORV_BIN_DIR) / ".." / "player_display.png",
                  fs::copy_options::overwrite_existing, ec);

    // The panel sits compact in the top-right corner of the screen, its
    // file-name field white; the video window, centred, shows the test
    // picture.
    const auto [width, height] = SizeOf(shot);
    ASSERT_GT(width, 240);
    ASSERT_GT(height, 240);
    EXPECT_EQ(PixelAt(shot, width - 120, 6), "255,255,255");
    std::string centre = PixelAt(shot, width / 2, height / 2);
    EXPECT_FALSE(centre.empty());
    EXPECT_NE(centre, "0,0,0");
    EXPECT_EQ(peer.Query(panel, IDC_FILE_NAME, -1).text, "shown.mpg");
    EXPECT_EQ(PixelAt(shot, width - 120, 100), "0,0,0"); // compact: nothing below the strip

    // A double click on the background shows the whole panel.
    ASSERT_TRUE(peer.Post(panel, 0x0203, 0, 0)); // WM_LBUTTONDBLCLK
    std::string full = dir / "full.png";
    ASSERT_TRUE(WaitFor(
        [&] {
            return std::system(("import -window root '" + full + "'").c_str()) == 0 &&
                   PixelAt(full, width - 120, 100) != "0,0,0";
        },
        5000));
    fs::copy_file(full, fs::path(ZORV_BIN_DIR) / ".." / "player_display_full.png",
                  fs::copy_options::overwrite_existing, ec);
}

// A runtime folder that cannot be used (here one open to others, as one
// another user made first would be) leaves the player unreachable: it says
// why on stderr and in a box, which a person closes with Return; then the
// panel comes up and plays.
TEST(PlayerDisplay, ARefusedRuntimeFolderIsSaidOnStderrAndInABox) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TempDir dir;
    std::string runtime = MakeRuntimeDir(dir);
    std::string bin = CopyPrograms(dir.path());
    ::mkdir((runtime + "/zorv").c_str(), 0700);
    ASSERT_EQ(::chmod((runtime + "/zorv").c_str(), 0755), 0);
    auto env = ProgramEnv(runtime);
    env["QT_QPA_PLATFORM"] = "xcb";
    const std::string err = dir / "stderr";
    Process player(
        "/bin/sh",
        {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", bin + "/ZorvKP", MakeClip("mpg", 250), err}, env);
    auto Windows = [](const std::string& title) {
        return CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
    };
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = Windows("ZorvKP")).empty(); }, 15000)) << "no box";
    const std::string said = ReadFile(err);
    EXPECT_NE(said.find(runtime + "/zorv cannot hold"), std::string::npos) << said;
    EXPECT_NE(said.find("mode 0755"), std::string::npos) << said;
    EXPECT_TRUE(Windows("ZorvKP_player").empty()) << "the panel came before the box was read";
    const std::string id = box.substr(0, box.find('\n'));
    std::system(("xdotool windowactivate --sync " + id + " key --clearmodifiers Return").c_str());
    EXPECT_TRUE(WaitFor([&] { return !Windows("ZorvKP_player").empty(); }, 15000))
        << "no panel after the box";
    EXPECT_TRUE(player.running());
    const std::string after = ReadFile(err);
    EXPECT_EQ(after.find("cannot hold"), after.rfind("cannot hold")) << after;
    player.Kill();
}

// A fix height no screen can show (30000) once crashed the engine's X11
// output: the window is bounded and the clip plays on.
TEST(PlayerDisplay, HugeFixHeightStillPlays) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TempDir dir;
    std::string runtime = MakeRuntimeDir(dir);
    std::string bin = CopyPrograms(dir.path());
    WriteFile(dir / "ZorvKP.cfg", "[Config]\nScrMode=5\nFixHight=30000\n");
    std::string clip = dir / "huge.mpg";
    fs::copy_file(MakeClip("mpg", 250), clip);
    auto env = ProgramEnv(runtime);
    env["QT_QPA_PLATFORM"] = "xcb";
    env["ZORV_MPV_VO"] = "x11"; // the output that crashed
    Peer peer(runtime);
    Process player(bin + "/ZorvKP", {clip}, env);
    uint64_t panel = peer.WaitFind(std::nullopt, PLAYER_TITLE, 15000);
    ASSERT_NE(panel, 0u);
    ASSERT_NE(peer.WaitFind(std::nullopt, clip, 15000), 0u) << "no video window";
    EXPECT_TRUE(WaitFor(
        [&] { return std::atoi(peer.Query(panel, IDC_COUNTER, -1).text.c_str()) >= 50; }, 40000))
        << peer.Query(panel, IDC_COUNTER, -1).text;
    EXPECT_TRUE(player.running());
}

} // namespace
} // namespace zorv::test
