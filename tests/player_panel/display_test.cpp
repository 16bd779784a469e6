// The real player on a real display: the video window of a playing clip is
// sized and placed by the screen mode, and a captured position holds.
#include "platform/testing.h"
#include "platform/win32.h"
#include "player/ids.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace zorv::test {

struct Geometry {
    unsigned long id = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool mapped = false;
    bool operator==(const Geometry& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h;
    }
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << g.w << "x" << g.h << " at " << g.x << "," << g.y;
}

// What the X server says of the window titled so (its client area).
std::optional<Geometry> XGeometry(const std::string& title) {
    std::string quoted = "'";
    for (char c : title)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* f = popen(("xwininfo -name " + quoted + " 2>/dev/null").c_str(), "r");
    if (!f) return std::nullopt;
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, f))
        out += buf;
    if (pclose(f) != 0) return std::nullopt;
    Geometry g;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        auto value = [&](const char* key, int& v) {
            const auto at = line.find(key);
            if (at != std::string::npos) v = std::stoi(line.substr(at + std::strlen(key)));
        };
        if (const auto at = line.find("Window id: "); at != std::string::npos)
            g.id = std::stoul(line.substr(at + 11), nullptr, 16);
        value("Absolute upper-left X:", g.x);
        value("Absolute upper-left Y:", g.y);
        value("Width:", g.w);
        value("Height:", g.h);
        if (line.find("Map State: IsViewable") != std::string::npos) g.mapped = true;
    }
    if (g.id == 0) return std::nullopt;
    return g;
}

// What a command prints, or nullopt when it fails.
std::optional<std::string> Output(const std::string& cmd) {
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return std::nullopt;
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, f))
        out += buf;
    if (pclose(f) != 0) return std::nullopt;
    return out;
}

// The window manager's frame around an X window: left, right, top, bottom.
std::vector<int> FrameExtentsOf(unsigned long id) {
    auto out = Output("xprop -id " + std::to_string(id) + " _NET_FRAME_EXTENTS");
    std::vector<int> v;
    if (!out) return v;
    const auto at = out->find('=');
    if (at == std::string::npos) return v;
    std::istringstream in(out->substr(at + 1));
    std::string item;
    while (std::getline(in, item, ','))
        v.push_back(std::stoi(item));
    return v;
}

// The client area of a window whose outer rectangle is this, with the
// frame the window manager draws (none on a bare X server).
Geometry Client(int x, int y, int w, int h) {
    const int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int cap = GetSystemMetrics(SM_CYCAPTION);
    return Geometry{0, x + cx, y + cap + cy, w - 2 * cx, h - cap - 2 * cy};
}

bool WaitGeometry(const std::string& title, const Geometry& want, Geometry& got) {
    return WaitFor(
        [&] {
            const auto g = XGeometry(title);
            if (g) got = *g;
            return g && *g == want;
        },
        10000, 50);
}

// Drags a window by its title bar with the mouse, as a person does, by
// dx, dy; true once xdotool has played the drag.
bool DragTitleBar(const Geometry& client, int caption, int dx, int dy) {
    const int x = client.x + 40, y = client.y - caption / 2;
    // The window manager takes a press, then moves past its drag threshold.
    std::ostringstream drag;
    drag << "xdotool mousemove " << x << " " << y << " sleep 0.2 mousedown 1 sleep 0.2"
         << " mousemove " << x + dx / 2 << " " << y + dy / 2 << " sleep 0.2"
         << " mousemove " << x + dx << " " << y + dy << " sleep 0.2 mouseup 1";
    return std::system(drag.str().c_str()) == 0;
}

// Made before the socket server starts, so that no window search meets a
// person's running programs.
TempDir& RuntimeParent() {
    static TempDir dir;
    return dir;
}

TEST(RealPlayer, DoubleSizeCentredThenCapturedPosition) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    TempDir dir;
    const std::string run = RuntimeParent() / "run";
    const std::string bin = CopyPrograms(dir.path());
    WriteFile(bin + "/ZorvKP.cfg", "[Config]\nPosition=0\nTopMost=0\nScrMode=2\nScrCenter=1\n"
                                   "ScrJustRight=1\nErrorMsg=0\n");
    // A path of its own: the video window is found on the display by it.
    const std::string clip = dir / "walk.mpg";
    WriteFile(clip, ReadFile(MakeClip("mpg", 500)));

    Peer peer(run);
    Process player(bin + "/ZorvKP", {clip}, ProgramEnv(run));
    const uint64_t panel = peer.WaitFind(std::nullopt, "ZorvKP_player", 15000);
    ASSERT_NE(panel, 0u);

    // "x 2" of the 352 x 240 picture, centred on this screen.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int cap = GetSystemMetrics(SM_CYCAPTION);
    const int w = 2 * 352 + 2 * cx, h = 2 * 240 + cap + 2 * cy;
    const int x = std::max(0, (sw - w) / 2), y = std::max(0, (sh - h) / 2);
    Geometry got;
    ASSERT_TRUE(WaitGeometry(clip, Client(x, y, w, h), got)) << got;

    // The user moves the window; the capture takes its right edge and top.
    // Under a window manager the user drags the title bar; on a bare server
    // the window is moved from outside.
    QWindow* foreign = nullptr;
    if (cap > 0) {
        ASSERT_TRUE(DragTitleBar(got, cap, 40 - x, 70 - y));
    } else {
        foreign = QWindow::fromWinId(static_cast<WId>(got.id));
        ASSERT_NE(foreign, nullptr);
        // A foreign window knows no size of its own: give it the one it has.
        foreign->setGeometry(40 + cx, 70 + cap + cy, got.w, got.h);
    }
    ASSERT_TRUE(WaitGeometry(clip, Client(40, 70, w, h), got)) << got;
    zorv::testing::Pump(100);
    ASSERT_TRUE(peer.Post(peer.Item(panel, IDC_CAPTURE), 0x00F5 /* BM_CLICK */, 0, 0));
    // Still centred: back to the middle.
    EXPECT_TRUE(WaitGeometry(clip, Client(x, y, w, h), got)) << got;
    // Without centring it returns to where it was left.
    ASSERT_TRUE(peer.Post(peer.Item(panel, IDC_CENTER), 0x00F5, 0, 0));
    EXPECT_TRUE(WaitGeometry(clip, Client(40, 70, w, h), got)) << got;
    delete foreign;

    ASSERT_TRUE(peer.Post(panel, 0x0010 /* WM_CLOSE */, 0, 0));
    EXPECT_TRUE(player.Wait(10000).has_value());
}

bool UnderWindowManager() {
    return std::getenv("ZORV_NO_WM") == nullptr;
}

// The video window is a framed, titled window: the frame metrics are the
// window manager's before the player reads them, so "x 2" of a 320 x 180
// clip gives exactly 640 x 360 of picture inside the frame. Closed from its
// frame, it hides while the clip plays on, and the next screen mode shows
// it again at that mode's size ("x 1": outer size = picture size).
TEST(RealPlayer, FramedVideoWindowExactPictureAndCloseFromTheFrame) {
    if (!UnderWindowManager()) GTEST_SKIP() << "needs a window manager";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
    const int cap = GetSystemMetrics(SM_CYCAPTION);
    ASSERT_GT(cap, 0) << "the window manager's frame was not measured at start";

    TempDir dir;
    const std::string run = RuntimeParent() / "run";
    const std::string bin = CopyPrograms(dir.path());
    WriteFile(bin + "/ZorvKP.cfg", "[Config]\nPosition=0\nTopMost=0\nScrMode=2\nScrCenter=1\n"
                                   "ErrorMsg=0\n");
    // Cut by time, with sound, long enough to watch it play on unseen.
    const std::string clip = dir / "framed.mpg";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                           "testsrc=size=320x180:rate=25:decimals=2 -f lavfi -i "
                           "sine=frequency=440:sample_rate=44100 -t 30 -c:v mpeg1video "
                           "-c:a mp2 -f mpeg '" +
                           clip + "'")
                              .c_str()),
              0);

    Peer peer(run);
    Process player(bin + "/ZorvKP", {clip}, ProgramEnv(run));
    const uint64_t panel = peer.WaitFind(std::nullopt, "ZorvKP_player", 15000);
    ASSERT_NE(panel, 0u);

    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int w = 640 + 2 * cx, h = 360 + cap + 2 * cy;
    Geometry got;
    ASSERT_TRUE(WaitGeometry(clip, Client((sw - w) / 2, (sh - h) / 2, w, h), got)) << got;
    EXPECT_EQ(got.w, 640);
    EXPECT_EQ(got.h, 360);
    EXPECT_TRUE(got.mapped);
    // The frame drawn is the one the metrics hold.
    EXPECT_EQ(FrameExtentsOf(got.id), (std::vector<int>{cx, cx, cap + cy, cy}));
    auto name = Output("xprop -id " + std::to_string(got.id) + " WM_NAME");
    ASSERT_TRUE(name);
    EXPECT_NE(name->find("\"" + clip + "\""), std::string::npos) << *name;

    // The window manager's close (Alt+F4 in openbox), typed as a person does.
    const unsigned long id = got.id;
    ASSERT_EQ(std::system(
                  ("xdotool windowactivate --sync " + std::to_string(id) + " key alt+F4").c_str()),
              0);
    ASSERT_TRUE(WaitFor(
        [&] {
            auto g = XGeometry(clip);
            return g && !g->mapped;
        },
        10000, 50))
        << "still on screen after the close";
    auto frame = [&] { return std::atoi(peer.Query(panel, IDC_COUNTER, -1).text.c_str()); };
    const int hiddenAt = frame();
    EXPECT_TRUE(WaitFor([&] { return frame() >= hiddenAt + 10; }, 10000))
        << "playback stopped with the window: " << peer.Query(panel, IDC_COUNTER, -1).text;
    EXPECT_NE(peer.WaitFind(std::nullopt, clip, 1000), 0u) << "the device's window is gone";

    // "x 1": back on screen, outer size = picture size.
    ASSERT_TRUE(peer.Post(peer.Item(panel, IDC_MODE_X1), 0x00F5 /* BM_CLICK */, 0, 0));
    ASSERT_TRUE(WaitGeometry(clip, Client((sw - 320) / 2, (sh - 180) / 2, 320, 180), got)) << got;
    EXPECT_TRUE(WaitFor(
        [&] {
            auto g = XGeometry(clip);
            return g && g->mapped;
        },
        10000, 50));
    EXPECT_EQ(got.id, id) << "the same window comes back";

    ASSERT_TRUE(peer.Post(panel, 0x0010 /* WM_CLOSE */, 0, 0));
    EXPECT_TRUE(player.Wait(10000).has_value());
}

// Plays a list of xdotool steps, as a person's hand would.
bool Xdotool(const std::string& steps) {
    const int rc = std::system(("xdotool " + steps).c_str());
    if (rc != 0) std::fprintf(stderr, "xdotool %s: %d\n", steps.c_str(), rc);
    return rc == 0;
}

std::string At(int x, int y) {
    return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 ";
}

// A panel started with these settings and the arguments (no file unless
// told), found on the display.
struct RunningPanel {
    TempDir dir;
    std::optional<Peer> peer;
    Process player;
    uint64_t panel = 0;
    Geometry shown;

    explicit RunningPanel(const std::string& settings, const std::vector<std::string>& args = {}) {
        const std::string bin = CopyPrograms(dir.path());
        WriteFile(bin + "/ZorvKP.cfg", "[Config]\nPosition=0\nErrorMsg=0\n" + settings);
        const std::string run = RuntimeParent() / "run";
        peer.emplace(run);
        player = Process(bin + "/ZorvKP", args, ProgramEnv(run));
        panel = peer->WaitFind(std::nullopt, "ZorvKP_player", 15000);
        WaitFor(
            [&] {
                auto g = XGeometry("ZorvKP_player");
                if (g && g->mapped) shown = *g;
                return g && g->mapped;
            },
            10000, 50);
    }
    ~RunningPanel() {
        if (panel) peer->Post(panel, 0x0010 /* WM_CLOSE */, 0, 0);
        player.Wait(10000);
    }
};

// Double-clicks the background of the panel whose corner is at x, y until
// the full panel shows (taller than compactHeight); true once it does. A
// click the window manager takes to focus the panel may spoil the pair; a
// person clicks twice again.
bool DoubleClickShowsTheFullPanel(int x, int y, int compactHeight) {
    auto full = [&] {
        auto g = XGeometry("ZorvKP_player");
        return g && g->h > compactHeight;
    };
    for (int attempt = 0; attempt < 3 && !full(); ++attempt) {
        if (!Xdotool(At(x + 31, y + 10) + "click --repeat 2 --delay 80 1")) return false;
        WaitFor(full, 3000, 50);
    }
    return full();
}

// With "Move" ticked the panel follows a drag on its background and ends
// where the button was released, the pressed point under the pointer:
// moving the mouse afterwards leaves it, and a drag of a single motion
// moves it by that motion.
TEST(RealPlayer, PanelDragEndsWhereReleased) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    RunningPanel run("Move=1\nTopMost=0\n");
    ASSERT_NE(run.panel, 0u);
    ASSERT_TRUE(run.shown.mapped);
    const Geometry start = run.shown;
    auto movedBy = [&](const Geometry& from, int dx, int dy, Geometry& got) {
        return WaitFor(
            [&] {
                auto g = XGeometry("ZorvKP_player");
                if (g) got = *g;
                return g && g->x == from.x + dx && g->y == from.y + dy;
            },
            10000, 50);
    };
    // The background between the open and to-start buttons.
    const int x = start.x + 31, y = start.y + 10;
    ASSERT_TRUE(Xdotool(At(x, y) + "mousedown 1 sleep 0.1 " + At(x + 20, y + 20) +
                        At(x + 100, y + 100) + At(x + 200, y + 150) + "mouseup 1 sleep 0.1"));
    Geometry want;
    ASSERT_TRUE(movedBy(start, 200, 150, want)) << want << ", from " << start;

    // The button is up: the pointer goes on alone.
    ASSERT_TRUE(Xdotool(At(x + 300, y + 250) + At(x + 350, y + 300)));
    EXPECT_FALSE(WaitFor(
        [&] {
            auto g = XGeometry("ZorvKP_player");
            return g && !(*g == want);
        },
        1500, 50))
        << "the panel still follows the pointer: " << *XGeometry("ZorvKP_player");

    // A drag of one motion moves it again, by that motion, from where it
    // stands.
    const int x2 = want.x + 31, y2 = want.y + 10;
    ASSERT_TRUE(Xdotool(At(x2, y2) + "mousedown 1 sleep 0.1 " + At(x2 + 50, y2 - 30) +
                        "mouseup 1 sleep 0.1"));
    Geometry got;
    EXPECT_TRUE(movedBy(want, 50, -30, got)) << got << ", from " << want;

    // A double click on the background still shows the full panel.
    EXPECT_TRUE(DoubleClickShowsTheFullPanel(got.x, got.y, start.h))
        << "the double click did not show the full panel";
}

// The colour at (x, y) of the screen as "r,g,b".
std::string ScreenPixel(const TempDir& dir, int x, int y) {
    const std::string shot = dir / "screen.png";
    if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return "";
    auto out = Output("convert '" + shot + "' -crop 1x1+" + std::to_string(x) + "+" +
                      std::to_string(y) + " -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)]," +
                      "%[fx:int(255*b)]' info:-");
    return out ? *out : "";
}

// The screen's pixels in the rectangle x, y, w, h as 0xRRGGBB, row by row;
// empty when the screen could not be read.
std::vector<uint32_t> ScreenPixels(const TempDir& dir, int x, int y, int w, int h) {
    const std::string shot = dir / "pixels.png";
    if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return {};
    const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                             "+" + std::to_string(y);
    FILE* f = popen(("convert '" + shot + "' -crop " + crop + " -depth 8 rgb:-").c_str(), "r");
    if (!f) return {};
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    const size_t got = fread(rgb.data(), 1, rgb.size(), f);
    if (pclose(f) != 0 || got != rgb.size()) return {};
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < rgb.size(); i += 3)
        pixels.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return pixels;
}

// The middle row of the seek bar (7, 11 in dialog units, 250 x 4) shows
// the counter's picture: its fill up to the edge, white after it. The
// column at the edge is the bar's own to keep, and the columns next to the
// frame are the focus rectangle's once the bar is clicked.
void ExpectSeekBarAt(const RunningPanel& run, DWORD frame, DWORD length) {
    constexpr int w = 500;
    const std::vector<uint32_t> row =
        ScreenPixels(run.dir, run.shown.x + 14, run.shown.y + 26, w, 1);
    ASSERT_EQ(row.size(), size_t{w});
    const int edge = static_cast<int>(w * frame / length);
    for (int x = 2; x < w - 2; ++x) {
        if (x == edge) continue;
        ASSERT_EQ(row[x], x < edge ? 0x0080FFu : 0xFFFFFFu)
            << "column " << x << " of the bar at frame " << frame << " of " << length;
    }
}

bool StaysAbove(unsigned long id) {
    auto out = Output("xprop -id " + std::to_string(id) + " _NET_WM_STATE");
    return out && out->find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

// "Top Most", ticked and cleared with the mouse on the full panel, changes
// the live window's state: the same X window, above others, then not. The
// panel with no file shows an empty seek bar.
TEST(RealPlayer, TopMostTogglesTheLiveWindow) {
    if (!UnderWindowManager()) GTEST_SKIP() << "stay-on-top is the window manager's";
    RunningPanel run("Move=0\nTopMost=0\n");
    ASSERT_NE(run.panel, 0u);
    ASSERT_TRUE(run.shown.mapped);
    const Geometry start = run.shown;
    EXPECT_FALSE(StaysAbove(start.id));
    // With no file the seek bar (7, 11 in dialog units, 250 x 4) is empty:
    // white inside its black frame.
    EXPECT_TRUE(
        WaitFor([&] { return ScreenPixel(run.dir, start.x + 264, start.y + 26) == "255,255,255"; },
                10000, 100))
        << ScreenPixel(run.dir, start.x + 264, start.y + 26);
    EXPECT_EQ(ScreenPixel(run.dir, start.x + 14, start.y + 26), "0,0,0");

    // A double click on the background shows the full panel.
    ASSERT_TRUE(DoubleClickShowsTheFullPanel(start.x, start.y, start.h))
        << "the double click did not show the full panel";
    // "Top Most" sits at 216, 60 in dialog units, two pixels each.
    const std::string topMost = At(start.x + 432 + 10, start.y + 120 + 10) + "click 1";
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "ticked" : "cleared");
        ASSERT_TRUE(Xdotool(topMost));
        EXPECT_TRUE(WaitFor([&] { return run.peer->Query(run.panel, IDC_TOPMOST, -1).value == on; },
                            10000));
        EXPECT_TRUE(WaitFor([&] { return StaysAbove(start.id) == on; }, 10000));
        const auto now = XGeometry("ZorvKP_player");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->id, start.id) << "the panel's window was made anew";
        EXPECT_TRUE(now->mapped);
        EXPECT_EQ(now->x, start.x);
        EXPECT_EQ(now->y, start.y);
    }
}

// What a person sees of a playing clip once it stands: the seek bar, whose
// edge moved a pixel a frame while it played, and the counter, whose digits
// were painted as they changed (past 9 and 99, where the text widens), look
// as they do drawn whole; a click back on the bar leaves nothing of the
// edge it had.
TEST(RealPlayer, SeekBarAndCounterShowThePictureThatStands) {
    if (!UnderWindowManager()) GTEST_SKIP() << "stay-on-top is the window manager's";
    RunningPanel run("Move=0\nTopMost=1\nFreeze=1\n", {MakeClip("mpg", 500)});
    ASSERT_NE(run.panel, 0u);
    const Geometry at = run.shown;
    auto counter = [&] { return run.peer->Query(run.panel, IDC_COUNTER, -1).text; };
    auto frame = [&] { return static_cast<DWORD>(std::atoi(counter().c_str())); };
    ASSERT_TRUE(WaitFor([&] { return counter() == "0 / 500"; }, 15000)) << counter();
    // The play button (30, 1 in dialog units): play, then stop once past 100.
    const std::string play = At(at.x + 71, at.y + 11) + "click 1";
    ASSERT_TRUE(Xdotool(play));
    ASSERT_TRUE(WaitFor([&] { return frame() >= 120; }, 20000)) << counter();
    ASSERT_TRUE(Xdotool(play));
    std::string stood;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string before = counter();
            zorv::testing::Pump(300);
            stood = counter();
            return stood == before;
        },
        10000))
        << counter();
    zorv::testing::Pump(200);
    ExpectSeekBarAt(run, frame(), 500);

    // The counter (181, 1 in dialog units, 69 x 9) as it was painted, and
    // drawn whole again when the full panel shows.
    auto digits = [&] { return ScreenPixels(run.dir, at.x + 362, at.y + 2, 138, 18); };
    const std::vector<uint32_t> painted = digits();
    ASSERT_FALSE(painted.empty());
    ASSERT_TRUE(DoubleClickShowsTheFullPanel(at.x, at.y, at.h));
    zorv::testing::Pump(300);
    EXPECT_EQ(counter(), stood);
    EXPECT_TRUE(digits() == painted) << "the counter at " << stood << " differs drawn whole";

    // A click at a fifth of the bar goes back to frame 100, and stands there.
    ASSERT_TRUE(Xdotool(At(at.x + 14 + 100, at.y + 26) + "click 1"));
    ASSERT_TRUE(WaitFor([&] { return counter() == "100 / 500"; }, 10000)) << counter();
    zorv::testing::Pump(300);
    ExpectSeekBarAt(run, 100, 500);
}

// The panel closed while its error box is up: once the close has run, the
// process is no longer found as the player, and it ends.
TEST(RealPlayer, ClosedWhileTheErrorBoxIsUpNoLongerAPlayer) {
    TempDir dir;
    const std::string bin = CopyPrograms(dir.path());
    WriteFile(bin + "/ZorvKP.cfg", "[Config]\nPosition=0\nTopMost=0\nErrorMsg=1\n");
    const std::string broken = dir / "broken.mpg";
    WriteFile(broken, std::string(65536, '\x5a'));
    const std::string run = RuntimeParent() / "run";
    Peer peer(run);
    Process player(bin + "/ZorvKP", {broken}, ProgramEnv(run));
    const uint64_t panel = peer.WaitFind(std::nullopt, "ZorvKP_player", 15000);
    ASSERT_NE(panel, 0u);
    const std::string box = "xdotool search --onlyvisible --name '^ZorvKP Error$' >/dev/null";
    ASSERT_TRUE(WaitFor([&] { return std::system(box.c_str()) == 0; }, 15000, 100))
        << "no error box";

    ASSERT_TRUE(peer.Post(panel, 0x0010 /* WM_CLOSE */, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return peer.Find(std::nullopt, "ZorvKP_player") == 0; }, 10000))
        << "still answers as the player";
    EXPECT_TRUE(player.Wait(10000).has_value()) << "the closed player did not end";
}

} // namespace zorv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorv::test::MakeRuntimeDir(zorv::test::RuntimeParent());
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
