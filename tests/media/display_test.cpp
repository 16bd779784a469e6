// The video window under a real X server: mpv draws into it.
#include "tests/media/fixture.h"

#include "platform/media/testing.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

using namespace zorv::mediatest;

namespace {

// The window's area of the screen as ARGB pixels, through ImageMagick.
std::vector<uint32_t> Grab(const std::string& png, const RECT& r) {
    std::ostringstream cmd;
    cmd << "import -silent -window root -crop " << (r.right - r.left) << "x" << (r.bottom - r.top)
        << "+" << r.left << "+" << r.top << " +repage '" << png << "'";
    if (std::system(cmd.str().c_str()) != 0) return {};
    std::string raw = png + ".rgb";
    std::string conv = "convert '" + png + "' -depth 8 rgb:'" + raw + "'";
    if (std::system(conv.c_str()) != 0) return {};
    std::string bytes = zorv::test::ReadFile(raw);
    std::vector<uint32_t> px;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        px.push_back((uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) |
                     uint8_t(bytes[i + 2]));
    return px;
}

// How many of this process's shared-memory mappings (where Qt's X11 backing
// stores live) hold at least `bytes`.
int SharedMappingsOfAtLeast(size_t bytes) {
    std::istringstream maps(zorv::test::ReadFile("/proc/self/smaps"));
    std::string line;
    bool shared = false;
    int count = 0;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (range.find('-') != std::string::npos && perms.size() == 4) {
            shared = perms[3] == 's' && (line.find("memfd:") != std::string::npos ||
                                         line.find("SYSV") != std::string::npos ||
                                         line.find("/dev/shm/") != std::string::npos);
        } else if (shared && range == "Size:" && std::stoull(perms) * 1024 >= bytes) {
            ++count;
        }
    }
    return count;
}

TEST(VideoWindowTest, PlacedBySetWindowPosShowingTheSeekedFrame) {
    const std::string clip = zorv::test::MakeClip("mpg", 100);
    Opened o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    HWND win = FindWindowA(nullptr, clip.c_str());
    ASSERT_NE(win, 0u);
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
    EXPECT_EQ(f.window, win);
    EXPECT_TRUE(f.vo == "gpu" || f.vo == "x11") << f.vo;

    ASSERT_TRUE(SetWindowPos(win, HWND_TOP, 120, 90, 704, 480, 0));
    RECT r{};
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] {
            GetWindowRect(win, &r);
            return r.left == 120 && r.top == 90 && r.right == 824 && r.bottom == 570;
        },
        3000))
        << r.left << "," << r.top << " " << r.right << "," << r.bottom;

    ASSERT_EQ(SeekTo(o.id, 50), 0u);
    ASSERT_TRUE(WaitSettled(o.id));
    EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), 50u);
    zorv::testing::Pump(500); // mpv redraws at the new size

    zorv::test::TempDir dir;
    const char* keep = std::getenv("ZORV_KEEP_SCREENSHOT");
    std::string png = keep && *keep ? keep : dir / "frame50.png";
    std::vector<uint32_t> px = Grab(png, r);
    ASSERT_EQ(px.size(), size_t(704 * 480));
    std::set<uint32_t> colours(px.begin(), px.end());
    EXPECT_GT(colours.size(), 50u); // testsrc: colour bars, a gradient, the time stamp
    // mpv alone draws the picture: Qt keeps no backing store of the window
    // (a quarter of the client area would be far less than one).
    RECT client{};
    ASSERT_TRUE(GetClientRect(win, &client));
    EXPECT_EQ(SharedMappingsOfAtLeast(size_t(client.right) * client.bottom), 0);

    SendMessageA(win, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(win));
    EXPECT_NE(Status(o.id, MCI_STATUS_MEDIA_PRESENT), 0u);
    ASSERT_EQ(Close(o.id), 0u);
    EXPECT_FALSE(IsWindow(win));
}

// A 2160p clip with a distant key frame is a movie like any other: it
// opens, however long its pictures take to decode, and seeks.
TEST(VideoWindowTest, A2160pClipOpens) {
    const std::string clip = zorv::test::MakeH264Clip("3840x2160", 300, 300);
    Opened o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    EXPECT_EQ(Status(o.id, MCI_STATUS_LENGTH), 300u);
    EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), 0u);
    RECT rc = Where(o.id);
    EXPECT_EQ(rc.right, 3840);
    EXPECT_EQ(rc.bottom, 2160);
    ASSERT_EQ(SeekTo(o.id, 260), 0u);
    ASSERT_TRUE(WaitSettled(o.id, 20000));
    EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), 260u);
    ASSERT_EQ(Close(o.id), 0u);
}

} // namespace

namespace {

bool HaveRenderNode() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// An OpenGL driver (a Mesa driver, the LLVM of its software renderer) mapped
// into this process.
bool GlDriverLoaded() {
    std::string maps = zorv::test::ReadFile("/proc/self/maps");
    return maps.find("libLLVM") != std::string::npos || maps.find("_dri.so") != std::string::npos;
}

// One device after another in the same process, with a refused file in
// between, as a playlist runs: every open draws and plays, all on the video
// output the first one ended on. Probing every GPU context at each open
// once broke the X connection at the second one; with no GPU render node,
// no OpenGL driver is loaded only to be refused.
TEST(VideoWindowTest, DevicesOneAfterAnotherEachPlay) {
    zorv::test::TempDir dir;
    const std::string broken = dir / "broken.mpg";
    zorv::test::WriteFile(broken, std::string(4096, '\x5a'));
    const std::vector<std::string> chain = {
        zorv::test::MakeClip("mpg", 100), broken, zorv::test::MakeClip("avi", 100),
        zorv::test::MakeClip("mp4", 100), zorv::test::MakeClip("mpg", 100)};
    std::string firstVo;
    for (const std::string& path : chain) {
        Opened o = Open(path);
        if (path == broken) {
            EXPECT_NE(o.error, 0u);
            continue;
        }
        ASSERT_EQ(o.error, 0u) << path;
        zorv::media::Facts f;
        ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
        if (firstVo.empty()) firstVo = f.vo;
        EXPECT_EQ(f.vo, firstVo) << path;
        if (!HaveRenderNode()) {
            EXPECT_FALSE(GlDriverLoaded()) << path;
        }
        ASSERT_EQ(Play(o.id), 0u) << path;
        EXPECT_TRUE(
            zorv::testing::PumpUntil([&] { return Status(o.id, MCI_STATUS_POSITION) >= 10; }, 5000))
            << path << " did not play";
        EXPECT_EQ(Status(o.id, MCI_STATUS_MODE), MCI_MODE_PLAY) << path;
        ASSERT_EQ(Close(o.id), 0u);
    }
}

} // namespace

namespace {

// The picture mpv shows after a seek to the last frame of a clip whose
// sound runs on after it is that frame: the one the position names, told
// apart from the frame before by the time testsrc burns into each.
TEST(VideoWindowTest, LastFrameOnScreenIsTheFrameCounted) {
    zorv::test::TempDir dir;
    for (const char* kind : {"mpg", "mkv"}) {
        SCOPED_TRACE(kind);
        const std::string clip = zorv::test::MakeSoundClip(kind, 100);
        Opened o = Open(clip);
        ASSERT_EQ(o.error, 0u);
        ASSERT_EQ(Status(o.id, MCI_STATUS_LENGTH), 100u);
        zorv::media::Facts f;
        ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
        ASSERT_EQ(SeekTo(o.id, 99), 0u);
        ASSERT_TRUE(WaitSettled(o.id));
        zorv::testing::Pump(500); // mpv draws, and reports what its clock reads
        EXPECT_EQ(Status(o.id, MCI_STATUS_POSITION), 99u);

        // mpv draws into the window's native window, whatever frame a
        // window manager puts around it.
        const std::string shot = dir / (std::string(kind) + "-shown.png");
        std::string grab = "import -silent -window " +
                           std::to_string(zorv::native::NativeWindowId(f.window)) + " '" + shot +
                           "'";
        ASSERT_EQ(std::system(grab.c_str()), 0);
        if (const char* keep = std::getenv("ZORV_KEEP_SCREENSHOT"); keep && *keep)
            std::system(("cp '" + shot + "' '" + keep + "-" + kind + ".png'").c_str());
        double near[2];
        for (int n : {98, 99}) {
            const std::string ref = dir / (std::string(kind) + std::to_string(n) + ".png");
            // The reference at the size the window shows, from the clip itself.
            std::string cmd = "ffmpeg -nostdin -loglevel error -y -i '" + clip +
                              "' -vf \"select=eq(n\\," + std::to_string(n) +
                              "),scale=$(identify -format %wx%h '" + shot +
                              "' | tr x :)\" -frames:v 1 '" + ref + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            near[n - 98] = zorv::test::PictureDistance(shot, ref);
        }
        EXPECT_LT(near[1], near[0]) << "frame 98 at " << near[0] << ", frame 99 at " << near[1];
        Close(o.id);
    }
}

} // namespace

namespace {

// A 4:3 picture in a 16:9 window: letterboxed on its own, filling the window
// once the device is told 16:9 (MCI_PUT), letterboxed again when told the
// file's own shape.
TEST(VideoWindowTest, PutShapesThePictureToTheWindow) {
    const std::string clip = zorv::test::MakeNumberedClip("cfr.mkv"); // 320 x 240
    Opened o = Open(clip);
    ASSERT_EQ(o.error, 0u);
    zorv::media::Facts f;
    ASSERT_TRUE(zorv::media::ReadFacts(o.id, f));
    // The window's client area 16:9 (427 x 240), whatever frame it has.
    RECT outer{}, client{};
    ASSERT_TRUE(GetWindowRect(f.window, &outer) && GetClientRect(f.window, &client));
    const LONG w = 427 + (outer.right - outer.left) - client.right;
    const LONG h = 240 + (outer.bottom - outer.top) - client.bottom;
    ASSERT_TRUE(SetWindowPos(f.window, HWND_TOP, 0, 0, w, h, SWP_NOMOVE));
    ASSERT_TRUE(zorv::testing::PumpUntil(
        [&] { return GetClientRect(f.window, &client) && client.right == 427; }, 3000));
    zorv::test::TempDir dir;
    const std::string id = std::to_string(zorv::native::NativeWindowId(f.window));
    // The share of the window's left edge, where testsrc's colour band runs
    // across the picture, that is black.
    auto blackEdge = [&](const char* name) {
        zorv::testing::Pump(400); // the engine draws at the new shape
        const std::string shot = dir / name;
        if (std::system(("import -silent -window " + id + " '" + shot + "'").c_str()) != 0)
            return -1.0;
        std::string cmd =
            "convert '" + shot +
            "' -crop 4x16+0+188 +repage -threshold 10% -negate -format '%[fx:mean]' info:";
        const std::string out = zorv::test::CommandOutput(cmd);
        return out.empty() ? -1.0 : std::atof(out.c_str());
    };
    EXPECT_GT(blackEdge("own.png"), 0.95);
    MCI_DGV_PUT_PARMS put{};
    put.rc = RECT{0, 0, 16, 9};
    ASSERT_EQ(mciSendCommandA(o.id, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT,
                              reinterpret_cast<DWORD_PTR>(&put)),
              0u);
    EXPECT_LT(blackEdge("wide.png"), 0.5);
    ASSERT_EQ(
        mciSendCommandA(o.id, MCI_PUT, MCI_DGV_PUT_DESTINATION, reinterpret_cast<DWORD_PTR>(&put)),
        0u);
    EXPECT_GT(blackEdge("own-again.png"), 0.95);
    put.rc = RECT{0, 0, 0, 9};
    EXPECT_EQ(mciSendCommandA(o.id, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT,
                              reinterpret_cast<DWORD_PTR>(&put)),
              MCIERR_OUTOFRANGE);
    Close(o.id);
}

} // namespace
