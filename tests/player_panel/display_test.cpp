// The real player on a real display: the video window of a playing clip is
// sized and placed by the screen mode, and a captured position holds.
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/peer.h"
#include "tests/support/support.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>

namespace zorv::test {

constexpr int IDC_CAPTURE = 2052;
constexpr int IDC_CENTER = 2053;

struct Geometry {
    unsigned long id = 0;
    int x = 0, y = 0, w = 0, h = 0;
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
    }
    if (g.id == 0) return std::nullopt;
    return g;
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
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(got.id));
    ASSERT_NE(foreign, nullptr);
    // A foreign window knows no size of its own: give it the one it has.
    foreign->setGeometry(40 + cx, 70 + cap + cy, got.w, got.h);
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

} // namespace zorv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorv::test::MakeRuntimeDir(zorv::test::RuntimeParent());
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
