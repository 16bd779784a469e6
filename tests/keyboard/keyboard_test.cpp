// Both programs as a keyboard user drives them: real key presses through
// the X server (xdotool) on windows the window manager has activated.
#include "common/protocol.h"
#include "filer/ids.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

namespace zorv::test {
namespace {

constexpr int WAIT_MS = 15000;
using filer::ids::IDC_LIST;
using player::ids::IDC_COUNTER;
using player::ids::IDC_E_EDIT;
using player::ids::IDC_FREEZE;
using player::ids::IDC_MODE_X2;
using player::ids::IDC_S_EDIT;

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The visible X window with exactly this title.
std::string XWindow(const std::string& title) {
    std::string id;
    WaitFor(
        [&] {
            id = CommandOutput("xdotool search --onlyvisible --name " + Quoted("^" + title + "$") +
                               " 2>/dev/null");
            return !id.empty();
        },
        WAIT_MS, 50);
    return id.substr(0, id.find('\n'));
}

// Activates the window, then types the keys as the keyboard would.
void Keys(const std::string& window, const std::string& keys) {
    CommandOutput("xdotool windowactivate --sync " + window +
                  " >/dev/null 2>&1; xdotool key --delay 60 " + keys);
}

struct Size {
    int w = 0, h = 0;
};
Size XSize(const std::string& window) {
    std::istringstream in(CommandOutput("xdotool getwindowgeometry " + window));
    Size s;
    std::string line;
    while (std::getline(in, line))
        if (auto at = line.find("Geometry: "); at != std::string::npos)
            std::sscanf(line.c_str() + at + 10, "%dx%d", &s.w, &s.h);
    return s;
}
Size ScreenSize() {
    Size s;
    std::sscanf(CommandOutput("xdotool getdisplaygeometry").c_str(), "%d %d", &s.w, &s.h);
    return s;
}

std::string Counter(Kit& kit, uint64_t panel) {
    return kit.peer().Query(panel, IDC_COUNTER, -1).text;
}

// The filer's host window: its title is the list's path, so it is found by
// its class.
std::string FilerWindow() {
    std::string window;
    WaitFor(
        [&] {
            window = CommandOutput("xdotool search --onlyvisible --classname ZorvQRT 2>/dev/null");
            return !window.empty();
        },
        WAIT_MS, 50);
    return window.substr(0, window.find('\n'));
}

// Each test with its own copy of the programs, on the test run's X server.
class RealKeyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test run's X server";
    }
    // The real player, frozen at 0 on a 250-frame clip of this name, and the
    // X windows of its panel and its picture.
    void StartFrozenPlayer(const std::string& clipName) {
        WriteFile(kit.settings(), "[Config]\nFreeze=1\nTopMost=0\nErrorMsg=0\nScrMode=1\n");
        const std::string clip = dir / clipName;
        WriteFile(clip, ReadFile(MakeClip("mpg", 250)));
        player = kit.StartPlayer({clip});
        panel = kit.WaitPlayer(WAIT_MS);
        ASSERT_NE(panel, 0u);
        ASSERT_TRUE(WaitFor([&] { return Counter(kit, panel).find("/ 250") != std::string::npos; },
                            WAIT_MS));
        panelX = XWindow(PLAYER_TITLE);
        video = XWindow(clip);
        ASSERT_FALSE(panelX.empty());
        ASSERT_FALSE(video.empty());
    }

    // The real player, frozen at 0 on a numbered clip (copied in as
    // `name`) of `length` pictures, shown twice their size; each picture as
    // ffmpeg decodes it beside it, for comparison.
    void StartOnNumberedClip(const std::string& source, const std::string& name, int length) {
        WriteFile(kit.settings(), "[Config]\nFreeze=1\nTopMost=0\nErrorMsg=0\nScrMode=2\n");
        const std::string clip = dir / name;
        WriteFile(clip, ReadFile(source));
        ASSERT_TRUE(ExtractPictures(clip, dir.path()));
        length_ = length;
        player = kit.StartPlayer({clip});
        panel = kit.WaitPlayer(WAIT_MS);
        ASSERT_NE(panel, 0u);
        ASSERT_TRUE(WaitFor([&] { return Counter(kit, panel) == CounterAt(0); }, WAIT_MS))
            << Counter(kit, panel);
        panelX = XWindow(PLAYER_TITLE);
        video = XWindow(clip);
        ASSERT_FALSE(video.empty());
    }
    std::string CounterAt(long frame) const {
        return std::to_string(frame) + " / " + std::to_string(length_);
    }
    // The counter comes to name `frame`, and the picture on screen is that
    // one, nearer to it than to either neighbour.
    void ExpectShown(long frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(WaitFor([&] { return Counter(kit, panel) == CounterAt(frame); }, WAIT_MS))
            << Counter(kit, panel);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // drawn
        const std::string shot = dir / ("shown-" + std::to_string(frame) + ".png");
        ASSERT_EQ(std::system(("import -silent -window " + video + " '" + shot + "'").c_str()), 0);
        const double here = PictureDistance(shot, PicturePath(dir.path(), frame));
        for (long n : {frame - 1, frame + 1}) {
            if (n < 0 || n >= length_) continue;
            EXPECT_LT(here, PictureDistance(shot, PicturePath(dir.path(), n))) << n;
        }
    }

    TempDir dir;
    Kit kit{dir.path()};
    Process player;
    uint64_t panel = 0;
    std::string panelX, video;
    int length_ = 0;
};

// A phone's variable rate (48 pictures at 24 fps, then 30 fps), stepped
// through by the arrow keys across the change: each step the counter names
// the picture on screen, as ffmpeg numbers them.
TEST_F(RealKeyboard, StepsAcrossAChangeOfRateShowEachPicture) {
    ASSERT_NO_FATAL_FAILURE(StartOnNumberedClip(MakeNumberedClip("vfr.mp4"), "phone.mp4", 108));
    std::string right;
    for (int i = 0; i < 46; ++i)
        right += " Right";
    const struct {
        const char* keys;
        long frame;
    } steps[] = {{right.c_str(), 46}, {"Right", 47}, {"Right", 48},
                 {"Right", 49},       {"Left", 48},  {"Left", 47}};
    for (const auto& step : steps) {
        Keys(panelX, step.keys);
        ASSERT_NO_FATAL_FAILURE(ExpectShown(step.frame));
    }
}

// A clip cut by time, its sound starting before the first picture and
// ending after the last: the transport keys, each answered by the counter
// and the picture on screen naming the same frame.
TEST_F(RealKeyboard, TransportKeysOnAClipCutByTimeShowTheFrameCounted) {
    ASSERT_NO_FATAL_FAILURE(StartOnNumberedClip(MakeCutNumberedClip(150), "cut.mkv", 150));
    const struct {
        const char* keys;
        long frame;
    } steps[] = {{"Right", 1},   {"Right Right", 3}, {"Left", 2}, {"End", 140},
                 {"Right", 141}, {"Left Left", 139}, {"Home", 0}, {"period", 1}};
    for (const auto& step : steps) {
        Keys(panelX, step.keys);
        ASSERT_NO_FATAL_FAILURE(ExpectShown(step.frame));
    }
}

// Right held down on a 10 fps clip, whose pictures come 10 a second by
// the engine's frame step while the X server repeats the key 25 times a
// second: new pictures show while it is held, the steps do not pile up to
// run on after it is let go, and then the counter and the picture agree.
TEST_F(RealKeyboard, AHeldStepKeyShowsPicturesWhileHeldAndStopsWhenLetGo) {
    ASSERT_NO_FATAL_FAILURE(StartOnNumberedClip(MakeCutNumberedClip(80, 10), "slow.mkv", 80));
    CommandOutput("xdotool windowactivate --sync " + panelX + " >/dev/null 2>&1");
    Process held("/usr/bin/xdotool", {"keydown", "Right", "sleep", "2.5", "keyup", "Right"});
    std::set<std::string> seen;
    while (held.running() && seen.size() < 100) {
        seen.insert(Counter(kit, panel));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(held.Wait(WAIT_MS), 0);
    const long letGo = std::atol(Counter(kit, panel).c_str());
    EXPECT_GE(seen.size(), 4u) << "pictures counted while Right was held";
    // Still: no new picture for half a second.
    std::string last;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string now = Counter(kit, panel);
            const bool still = now == last;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return still;
        },
        WAIT_MS));
    const long frame = std::atol(last.c_str());
    // What was asked for but not shown when the key went up: the next
    // picture or two, and on a busy machine the few the counter had not
    // caught up with when it was read; not every repeat the key sent (some
    // 30 here when they pile up).
    EXPECT_LE(frame - letGo, 8) << "pictures after Right was let go at " << letGo;
    EXPECT_LT(frame, 80);
    ASSERT_NO_FATAL_FAILURE(ExpectShown(frame));
}

TEST_F(RealKeyboard, PlayerStepsPlaysGoesFullScreenAndCloses) {
    ASSERT_NO_FATAL_FAILURE(StartFrozenPlayer("keys.mpg"));

    // Frozen at 0: three steps forward, one back, by the keyboard.
    Keys(panelX, "Right Right period comma");
    EXPECT_TRUE(WaitFor([&] { return Counter(kit, panel) == "2 / 250"; }, WAIT_MS))
        << Counter(kit, panel);
    Keys(panelX, "End");
    EXPECT_TRUE(WaitFor([&] { return Counter(kit, panel) == "240 / 250"; }, WAIT_MS))
        << Counter(kit, panel);
    Keys(panelX, "Home");
    EXPECT_TRUE(WaitFor([&] { return Counter(kit, panel) == "0 / 250"; }, WAIT_MS));
    // Space: the play button has the focus, not the hidden "Freeze" box.
    Keys(panelX, "space");
    EXPECT_TRUE(WaitFor([&] { return Counter(kit, panel) != "0 / 250"; }, WAIT_MS));
    Keys(panelX, "k");
    EXPECT_EQ(kit.peer().Query(panel, IDC_FREEZE, -1).value, 1) << "Freeze is still ticked";

    // F on the panel: the picture fills the screen; Esc puts it back.
    const Size placed = XSize(video), screen = ScreenSize();
    ASSERT_GT(placed.w, 0);
    Keys(panelX, "f");
    EXPECT_TRUE(WaitFor(
        [&] {
            const Size s = XSize(video);
            return s.w == screen.w && s.h == screen.h;
        },
        WAIT_MS))
        << XSize(video).w << "x" << XSize(video).h;
    Keys(video, "Escape");
    EXPECT_TRUE(WaitFor(
        [&] {
            const Size s = XSize(video);
            return s.w == placed.w && s.h == placed.h;
        },
        WAIT_MS))
        << XSize(video).w << "x" << XSize(video).h;
    // A double-click on the picture, and another, the same.
    CommandOutput("xdotool mousemove --window " + video + " 40 40 click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitFor([&] { return XSize(video).w == screen.w; }, WAIT_MS));
    CommandOutput("xdotool mousemove --window " + video + " 40 40 click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitFor([&] { return XSize(video).w == placed.w; }, WAIT_MS));

    // Q closes the player.
    Keys(panelX, "q");
    EXPECT_TRUE(player.Wait(WAIT_MS).has_value());
}

// The lower controls by the keyboard alone: the range marked in and out
// and cleared, a screen mode, and the full panel shown and hidden again.
TEST_F(RealKeyboard, PlayerMarksTheRangeSizesThePictureAndShowsTheFullPanel) {
    ASSERT_NO_FATAL_FAILURE(StartFrozenPlayer("range.mpg"));
    auto text = [&](int id) { return kit.peer().Query(panel, id, -1).text; };

    Keys(panelX, "Right Right i End shift+o");
    EXPECT_TRUE(
        WaitFor([&] { return text(IDC_S_EDIT) == "2" && text(IDC_E_EDIT) == "240"; }, WAIT_MS))
        << text(IDC_S_EDIT) << " .. " << text(IDC_E_EDIT);
    Keys(panelX, "alt+x");
    EXPECT_TRUE(
        WaitFor([&] { return text(IDC_S_EDIT).empty() && text(IDC_E_EDIT).empty(); }, WAIT_MS));

    const Size x1 = XSize(video);
    ASSERT_GT(x1.w, 0);
    Keys(panelX, "alt+2");
    EXPECT_TRUE(WaitFor([&] { return XSize(video).w > x1.w * 3 / 2; }, WAIT_MS))
        << XSize(video).w << " after " << x1.w;
    EXPECT_EQ(kit.peer().Query(panel, IDC_MODE_X2, -1).value, 1) << "\"x 2\" is not ticked";

    const Size compact = XSize(panelX);
    Keys(panelX, "ctrl+h");
    EXPECT_TRUE(WaitFor([&] { return XSize(panelX).h > compact.h; }, WAIT_MS));
    Keys(panelX, "ctrl+h");
    EXPECT_TRUE(WaitFor([&] { return XSize(panelX).h == compact.h; }, WAIT_MS));
    Keys(panelX, "q");
    EXPECT_TRUE(player.Wait(WAIT_MS).has_value());
}

TEST_F(RealKeyboard, FilerEditsTheListByKeys) {
    const std::string list = dir / "three.QRT";
    WriteFile(list, ":::LIST\r\na.mpg\r\nb.mpg\r\nc.mpg\r\n");
    Process filer = kit.StartFiler({list});
    const uint64_t dlg = kit.WaitFilerDialog(WAIT_MS);
    ASSERT_NE(dlg, 0u);
    auto entry = [&](int k) { return kit.peer().Query(dlg, IDC_LIST, k).text; };
    auto count = [&] { return kit.peer().Query(dlg, IDC_LIST, -1).value; };
    ASSERT_TRUE(WaitFor([&] { return count() == 3; }, WAIT_MS));
    const std::string window = FilerWindow();
    ASSERT_FALSE(window.empty());

    // Tab from LOAD to the list: SAVE, Fix, PLAY, LOOP, icon, exit, the
    // list; Home selects its first entry, Down the second.
    Keys(window, "Tab Tab Tab Tab Tab Tab Tab Home Down");
    ASSERT_TRUE(WaitFor([&] { return kit.peer().Query(dlg, IDC_LIST, -2).value == 1; }, WAIT_MS))
        << kit.peer().Query(dlg, IDC_LIST, -2).value;
    // Enter makes b current; Ctrl+Up moves it to the top; Delete removes
    // the selection.
    Keys(window, "Return");
    EXPECT_TRUE(WaitFor([&] { return entry(1) == "-> b.mpg"; }, WAIT_MS)) << entry(1);
    Keys(window, "ctrl+Up");
    EXPECT_TRUE(WaitFor([&] { return entry(0) == "-> b.mpg"; }, WAIT_MS)) << entry(0);
    Keys(window, "Down Delete");
    EXPECT_TRUE(WaitFor([&] { return count() == 2; }, WAIT_MS));
    EXPECT_EQ(entry(0), "-> b.mpg");
    EXPECT_EQ(entry(1), "   c.mpg");

    filer.Kill(SIGTERM);
    EXPECT_TRUE(filer.Wait(WAIT_MS).has_value());
}

// SAVE by its key, the save dialog's name field replaced by target, Enter.
void SaveThroughTheDialog(const std::string& filerWindow, const std::string& target) {
    Keys(filerWindow, "ctrl+s");
    const std::string dialog = XWindow("Save As");
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    Keys(dialog, "ctrl+a BackSpace");
    CommandOutput("xdotool type --delay 20 " + Quoted(target));
    Keys(dialog, "Return");
}

// A season's folder dropped on the filer is walked a step at a time: the
// counter grows, other processes are answered, and Esc on the keyboard
// stops the walk with what it has added.
TEST_F(RealKeyboard, FilerWalkOfADroppedFolderStopsAtEsc) {
    const std::string season = dir / "season";
    ASSERT_EQ(mkdir(season.c_str(), 0700), 0);
    for (int disc = 1; disc <= 40; ++disc) {
        const std::string folder = season + "/disc" + std::to_string(disc);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        for (int k = 0; k < 1000; ++k)
            WriteFile(folder + "/e" + std::to_string(k) + ".mpg", "");
    }
    Process filer = kit.StartFiler();
    const uint64_t dlg = kit.WaitFilerDialog(WAIT_MS);
    ASSERT_NE(dlg, 0u);
    const std::string window = FilerWindow();
    ASSERT_FALSE(window.empty());
    auto count = [&] { return kit.peer().Query(dlg, IDC_LIST, -1).value; };
    ASSERT_TRUE(kit.peer().Drop(dlg, {season}));
    ASSERT_TRUE(WaitFor([&] { return count() > 0; }, WAIT_MS));
    Keys(window, "Escape");
    // Once stopped the count holds still, short of the whole season.
    int before = -1, now = count();
    ASSERT_TRUE(WaitFor(
        [&] {
            before = now;
            now = count();
            return now == before;
        },
        WAIT_MS, 300));
    EXPECT_LT(now, 40000) << "the walk was over before Esc";
    EXPECT_EQ(kit.peer().Query(dlg, IDC_LIST, 0).text, "-> disc1/e0.mpg");
    char counter[32];
    std::snprintf(counter, sizeof counter, "001 / %03d", now);
    EXPECT_EQ(kit.peer().Query(dlg, filer::ids::IDC_COUNTER, -1).text, counter);

    filer.Kill(SIGTERM);
    EXPECT_TRUE(filer.Wait(WAIT_MS).has_value());
}

// A list of another player, saved by a person through the dialog under a
// name of their own: its titles, lengths and its stream are in the file.
TEST_F(RealKeyboard, FilerSavesAPlaylistThroughTheDialogKeepingTitlesAndStream) {
    const std::string list = dir / "other.m3u";
    WriteFile(list, "#EXTM3U\n#EXTINF:125,First one\na.mpg\n#EXTINF:-1,The radio\n"
                    "http://example.com/live.ts\n#EXTINF:7,Last\nsub/c.mpg\n");
    Process filer = kit.StartFiler({list});
    const uint64_t dlg = kit.WaitFilerDialog(WAIT_MS);
    ASSERT_NE(dlg, 0u);
    ASSERT_TRUE(WaitFor([&] { return kit.peer().Query(dlg, IDC_LIST, -1).value == 3; }, WAIT_MS));
    const std::string window = FilerWindow();
    ASSERT_FALSE(window.empty());

    const std::string saved = dir / "mine.m3u8";
    SaveThroughTheDialog(window, saved);
    const uint64_t host = kit.WaitFilerHost(WAIT_MS);
    ASSERT_TRUE(WaitFor([&] { return kit.peer().Query(host, 0, -1).text == saved; }, WAIT_MS))
        << kit.peer().Query(host, 0, -1).text;
    EXPECT_EQ(ReadFile(saved), "#EXTM3U\n#EXTINF:125,First one\na.mpg\n#EXTINF:-1,The radio\n"
                               "http://example.com/live.ts\n#EXTINF:7,Last\nsub/c.mpg\n");

    filer.Kill(SIGTERM);
    EXPECT_TRUE(filer.Wait(WAIT_MS).has_value());
}

// A save to a full disk says so in a box; the list keeps its name and
// nothing is left on the disk.
TEST_F(RealKeyboard, FilerSaveToAFullDiskShowsTheBox) {
    const std::string disk = dir / "disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string target = disk + "/new.QRT";
    WriteFile(disk + "/old.QRT", "OLD");
    {
        std::FILE* fill = std::fopen((disk + "/fill").c_str(), "wb");
        ASSERT_NE(fill, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size()) {
        }
        std::fclose(fill);
    }
    const std::string list = dir / "l.QRT";
    WriteFile(list, ":::LIST\r\na.mpg\r\nb.mpg\r\n");
    Process filer = kit.StartFiler({list});
    const uint64_t dlg = kit.WaitFilerDialog(WAIT_MS);
    ASSERT_NE(dlg, 0u);
    ASSERT_TRUE(WaitFor([&] { return kit.peer().Query(dlg, IDC_LIST, -1).value == 2; }, WAIT_MS));
    const std::string window = FilerWindow();
    ASSERT_FALSE(window.empty());

    SaveThroughTheDialog(window, target);
    const std::string box = XWindow("ZorvQRT");
    ASSERT_FALSE(box.empty()) << "no box for the failed save";
    EXPECT_FALSE(FileExists(target));
    EXPECT_EQ(ReadFile(disk + "/old.QRT"), "OLD");
    const uint64_t host = kit.WaitFilerHost(WAIT_MS);
    EXPECT_EQ(kit.peer().Query(host, 0, -1).text, list);
    Keys(box, "Return");
    EXPECT_TRUE(WaitFor(
        [&] {
            return CommandOutput("xdotool search --onlyvisible --name '^ZorvQRT$' 2>/dev/null")
                .empty();
        },
        WAIT_MS));

    filer.Kill(SIGTERM);
    EXPECT_TRUE(filer.Wait(WAIT_MS).has_value());
}

// The filer plays its list while the person works in it: each entry's
// video window comes up without taking the keyboard focus from the filer;
// a click on the picture gives it the focus.
TEST_F(RealKeyboard, FocusStaysOnTheFilerAsEachEntryStarts) {
    if (std::getenv("ZORV_NO_WM")) GTEST_SKIP() << "the focus on mapping is the window manager's";
    WriteFile(kit.settings(), "[Config]\nTopMost=0\nErrorMsg=0\nScrMode=1\n"
                              "[ZorvQRT]\nEndless=0\nKPexit=1\nKPicon=0\n");
    const std::string list = dir / "two.QRT";
    WriteFile(dir / "a.mpg", ReadFile(MakeClip("mpg", 40)));
    WriteFile(dir / "b.mpg", ReadFile(MakeClip("mpg", 250)));
    WriteFile(list, ":::LIST\r\na.mpg\r\nb.mpg\r\n");
    Process filer = kit.StartFiler({list});
    ASSERT_NE(kit.WaitFilerDialog(WAIT_MS), 0u);
    const std::string window = FilerWindow();
    ASSERT_FALSE(window.empty());
    auto active = [] {
        std::string id = CommandOutput("xdotool getactivewindow 2>/dev/null");
        return id.substr(0, id.find('\n'));
    };

    // PLAY starts the player, whose panel comes up as a program started by
    // a person does; the picture does not take the focus.
    Keys(window, "ctrl+p");
    const std::string first = XWindow(dir / "a.mpg");
    ASSERT_FALSE(first.empty()) << "no video window";
    EXPECT_FALSE(WaitFor([&] { return active() == first; }, 1000, 50))
        << "the first video window took the focus";
    // The person goes back to the filer; the next entry leaves it there.
    CommandOutput("xdotool windowactivate --sync " + window + " 2>/dev/null");
    ASSERT_EQ(active(), window);
    const std::string video = XWindow(dir / "b.mpg");
    ASSERT_FALSE(video.empty()) << "no video window for the next entry";
    // The window manager has had the time to hand the focus over.
    EXPECT_FALSE(WaitFor([&] { return active() != window; }, 1000, 50))
        << "the next entry took the focus: " << active();
    CommandOutput("xdotool mousemove --window " + video + " 40 40 click 1");
    EXPECT_TRUE(WaitFor([&] { return active() == video; }, WAIT_MS)) << active();

    filer.Kill(SIGTERM);
    EXPECT_TRUE(filer.Wait(WAIT_MS).has_value());
}

} // namespace
} // namespace zorv::test
