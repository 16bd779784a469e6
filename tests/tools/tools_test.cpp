// The player's tools as a person uses them: keys on the panel, the
// picture's context menu (right click), the clipboard read back through
// the X server, and movies dragged in from another program.
#include "common/protocol.h"
#include "player/ids.h"
#include "tests/support/xinput.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;

constexpr int WAIT_MS = 15000;
constexpr int kFrames = 50;

// A player on a clip, frozen on frame 0, with its X windows.
struct Session {
    explicit Session(const std::string& folder) : kit(folder) {
        WriteFile(kit.settings(), "[Config]\nFreeze=1\nTopMost=0\nErrorMsg=0\nScrMode=1\n");
    }
    bool Start(const std::string& clip, const std::map<std::string, std::string>& env = {}) {
        player = kit.StartPlayer({clip}, env);
        panel = kit.WaitPlayer(WAIT_MS);
        const std::string frames = "/ " + std::to_string(kFrames);
        if (panel == 0 ||
            !WaitFor([&] { return Counter().find(frames) != std::string::npos; }, WAIT_MS))
            return false;
        panelX = VisibleXWindow(PLAYER_TITLE);
        videoX = VisibleXWindow(clip);
        return !panelX.empty() && !videoX.empty();
    }
    std::string Counter() { return kit.peer().Query(panel, IDC_COUNTER, -1).text; }
    std::string Name() { return kit.peer().Query(panel, IDC_FILE_NAME, -1).text; }
    bool CounterReads(int frame) {
        const std::string want = std::to_string(frame) + " / " + std::to_string(kFrames);
        return WaitFor([&] { return Counter() == want; }, WAIT_MS);
    }
    bool NameReads(const std::string& want) {
        return WaitFor([&] { return Name() == want; }, WAIT_MS);
    }
    // Right click on the picture, then the menu's keys.
    void Menu(const std::string& keys) {
        CommandOutput("xdotool windowactivate --sync " + videoX + " >/dev/null 2>&1");
        // A synchronous move to where the pointer already is waits 15 s
        // for a motion that never comes.
        CommandOutput("xdotool mousemove 0 0");
        ClickAt(videoX, 60, 60, 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        CommandOutput("xdotool key --delay 120 " + keys);
    }

    Kit kit;
    Process player;
    uint64_t panel = 0;
    std::string panelX, videoX;
};

// A copy of the numbered clip cut by time, under `name` in dir.
std::string NumberedClipAs(const TempDir& dir, const std::string& name) {
    const std::string clip = dir / name;
    fs::copy_file(MakeCutNumberedClip(kFrames), clip);
    return clip;
}

// A numbered clip copied into dir, and the pictures folder saves go to.
std::pair<std::string, std::string> NumberedClipIn(const TempDir& dir) {
    const std::string pictures = dir / "Pictures";
    fs::create_directory(pictures);
    return {pictures, NumberedClipAs(dir, "numbered clip.mkv")};
}

std::string Repeat(const std::string& key, int n) {
    std::string keys;
    for (int i = 0; i < n; ++i)
        keys += key + " ";
    return keys;
}

// Whether the saved picture is ffmpeg's picture k of the movie, and not one
// of its neighbours.
::testing::AssertionResult IsPicture(const std::string& movie, const std::string& saved, int k,
                                     const std::string& scratch) {
    double match = 0, neighbour = 0;
    for (int n : {k - 1, k, k + 1}) {
        if (n < 0 || n >= kFrames) continue;
        const std::string ref = scratch + "/ref" + std::to_string(n) + ".png";
        if (!ExtractPicture(movie, n, ref))
            return ::testing::AssertionFailure() << "no picture " << n;
        const double psnr = LumaPsnr(saved, ref);
        if (n == k)
            match = psnr;
        else
            neighbour = std::max(neighbour, psnr);
    }
    if (match > 35 && match > neighbour + 6) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << saved << ": PSNR " << match << " against picture " << k
                                         << ", " << neighbour << " against a neighbour";
}

// The time ffmpeg gives picture n, as the clipboard writes it.
std::string PictureClock(const std::string& movie, int n) {
    const std::vector<double> times = PictureTimes(movie);
    const long long ms = n < static_cast<int>(times.size()) ? std::llround(times[n] * 1000) : -1;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

// Each test: a folder of its own and the kit's programs on the test run's
// X server.
class PlayerTools : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the test run's X server";
    }
    TempDir dir;
    Session s{dir.path()};
};

TEST_F(PlayerTools, SavesExactlyThePictureTheCounterNamesAndNeverOverwrites) {
    const auto [pictures, clip] = NumberedClipIn(dir);
    // A picture of the person's own under the name the first save takes.
    WriteFile(pictures + "/numbered clip-5.png", "mine");
    ASSERT_TRUE(s.Start(clip, {{"XDG_PICTURES_DIR", pictures}}));

    struct Case {
        const char* what;
        std::string moves; // keys on the panel before the save
        int frame;
        bool byMenu; // the context menu's "Save picture", else the key
        std::string saveKey;
        std::string file;
    } cases[] = {
        {"steps forward, S", Repeat("Right", 5), 5, false, "s", "numbered clip-5-2.png"},
        {"a step back, the menu", "Left", 4, true, "s", "numbered clip-4.png"},
        {"the last picture, Ctrl+S", "End " + Repeat("period", 9), kFrames - 1, false, "ctrl+s",
         "numbered clip-49.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeKeys(s.panelX, c.moves);
        ASSERT_TRUE(s.CounterReads(c.frame)) << s.Counter();
        if (c.byMenu)
            s.Menu(c.saveKey);
        else
            TypeKeys(s.panelX, c.saveKey);
        const std::string saved = pictures + "/" + c.file;
        ASSERT_TRUE(WaitFor([&] { return FileExists(saved); }, WAIT_MS)) << saved;
        EXPECT_TRUE(IsPicture(clip, saved, c.frame, dir.path()));
    }
    EXPECT_EQ(ReadFile(pictures + "/numbered clip-5.png"), "mine");
    EXPECT_EQ(s.Counter(), "49 / 50") << "saving moved the picture";
}

// Left steps back one picture after another (the first decodes, the ones
// after come from the pictures kept behind it): each time the video window
// shows the picture the counter names, and a save or a step forward that
// follows has the right picture too.
TEST_F(PlayerTools, StepsBackShowAndSaveThePictureTheCounterNames) {
    const auto [pictures, clip] = NumberedClipIn(dir);
    ASSERT_TRUE(s.Start(clip, {{"XDG_PICTURES_DIR", pictures}}));
    TypeKeys(s.panelX, Repeat("Right", 20));
    ASSERT_TRUE(s.CounterReads(20)) << s.Counter();
    // The video window's picture is closer to picture n than to either
    // neighbour.
    auto shows = [&](int frame) -> ::testing::AssertionResult {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string shot = dir / ("shot-" + std::to_string(frame) + ".png");
        CommandOutput("import -silent -window " + s.videoX + " '" + shot + "'");
        double distance[3];
        for (int i = 0; i < 3; ++i) {
            const std::string ref = dir / ("ref" + std::to_string(frame - 1 + i) + ".png");
            if (!ExtractPicture(clip, frame - 1 + i, ref))
                return ::testing::AssertionFailure() << "no picture " << frame - 1 + i;
            distance[i] = PictureDistance(shot, ref);
        }
        if (distance[1] < distance[0] && distance[1] < distance[2])
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << shot << " is not picture " << frame;
    };
    for (int frame = 19; frame >= 14; --frame) {
        SCOPED_TRACE(frame);
        TypeKeys(s.panelX, "Left");
        ASSERT_TRUE(s.CounterReads(frame)) << s.Counter();
        EXPECT_TRUE(shows(frame));
    }
    TypeKeys(s.panelX, "s");
    const std::string saved = pictures + "/numbered clip-14.png";
    ASSERT_TRUE(WaitFor([&] { return FileExists(saved); }, WAIT_MS)) << saved;
    EXPECT_TRUE(IsPicture(clip, saved, 14, dir.path()));
    TypeKeys(s.panelX, Repeat("Left", 3) + "Right");
    ASSERT_TRUE(s.CounterReads(12)) << s.Counter();
    EXPECT_TRUE(shows(12));
}

TEST_F(PlayerTools, SavesBesideTheMovieWithoutAPicturesFolder) {
    const std::string clip = NumberedClipAs(dir, "beside.mkv");
    // A pictures folder that is not there counts as none.
    ASSERT_TRUE(s.Start(clip, {{"XDG_PICTURES_DIR", dir / "missing"}}));
    TypeKeys(s.panelX, "Right Right s");
    ASSERT_TRUE(s.CounterReads(2));
    ASSERT_TRUE(WaitFor([&] { return FileExists(dir / "beside-2.png"); }, WAIT_MS));
    EXPECT_TRUE(IsPicture(clip, dir / "beside-2.png", 2, dir.path()));
}

TEST_F(PlayerTools, CopiesPathFrameAndThePicturesOwnTime) {
    const std::string clip = NumberedClipAs(dir, "cite.mkv");
    ASSERT_TRUE(s.Start(clip));

    TypeKeys(s.panelX, Repeat("Right", 7));
    ASSERT_TRUE(s.CounterReads(7));
    TypeKeys(s.panelX, "ctrl+c");
    const std::string at7 = clip + " frame 7 (" + PictureClock(clip, 7) + ")";
    EXPECT_TRUE(WaitFor([&] { return ClipboardText() == at7; }, WAIT_MS)) << ClipboardText();

    // Another program takes the clipboard; the menu's copy takes it back.
    CommandOutput("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
    ASSERT_EQ(ClipboardText(), "other");
    TypeKeys(s.panelX, "Left");
    ASSERT_TRUE(s.CounterReads(6));
    s.Menu("c");
    const std::string at6 = clip + " frame 6 (" + PictureClock(clip, 6) + ")";
    EXPECT_TRUE(WaitFor([&] { return ClipboardText() == at6; }, WAIT_MS)) << ClipboardText();
}

// The picture's menu from the keyboard: Shift+F10 on the panel, the Menu
// key on the picture; its copy then tells the frame on screen.
TEST_F(PlayerTools, TheMenuKeysOpenThePicturesMenu) {
    const std::string clip = NumberedClipAs(dir, "keys.mkv");
    ASSERT_TRUE(s.Start(clip));
    const struct {
        const char* on;
        std::string window;
        const char* key;
        int frame;
    } cases[] = {
        {"the panel", s.panelX, "shift+F10", 3},
        {"the picture", s.videoX, "Menu", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        TypeKeys(s.panelX, "Right " + Repeat("Right", c.frame - 1));
        ASSERT_TRUE(s.CounterReads(c.frame));
        TypeKeys(c.window, c.key);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        CommandOutput("xdotool key c");
        const std::string want =
            clip + " frame " + std::to_string(c.frame) + " (" + PictureClock(clip, c.frame) + ")";
        EXPECT_TRUE(WaitFor([&] { return ClipboardText() == want; }, WAIT_MS)) << ClipboardText();
        TypeKeys(s.panelX, "Home");
        ASSERT_TRUE(s.CounterReads(0));
    }
}

TEST_F(PlayerTools, ChoosesSoundAndSubtitleTracksForThisOpenOnly) {
    const std::string clip = dir / "film.mkv";
    fs::copy_file(MakeTracksClip(kFrames), clip);
    WriteFile(dir / "film.srt", "1\n00:00:00,000 --> 00:01:00,000\nBESIDE\n\n");
    ASSERT_TRUE(s.Start(clip));

    // The keys go round the tracks; subtitles end switched off.
    const struct {
        const char* key;
        const char* shown;
    } steps[] = {
        {"a", "Sound 2: fra Commentary"}, {"a", "Sound 1: eng Main"}, {"v", "Subtitles 1: deu"},
        {"v", "Subtitles 2: film.srt"},   {"v", "Subtitles off"},
    };
    for (const auto& step : steps) {
        TypeKeys(s.panelX, step.key);
        EXPECT_TRUE(s.NameReads(step.shown)) << step.key << ": " << s.Name();
    }
    // The choice shows for a moment, then the file's name again.
    EXPECT_TRUE(s.NameReads("film.mkv")) << s.Name();

    // The menu's submenus: the second sound track, the file beside the
    // movie, then no subtitles.
    const struct {
        const char* keys;
        const char* shown;
    } menus[] = {
        {"o 2", "Sound 2: fra Commentary"},
        {"u 2", "Subtitles 2: film.srt"},
        {"u 0", "Subtitles off"},
    };
    for (const auto& m : menus) {
        s.Menu(m.keys);
        EXPECT_TRUE(s.NameReads(m.shown)) << m.keys << ": " << s.Name();
    }

    // A new open of the file starts from its own default tracks again.
    Process second = s.kit.StartPlayer({clip});
    EXPECT_TRUE(second.Wait(WAIT_MS).has_value());
    ASSERT_TRUE(s.NameReads("film.mkv"));
    ASSERT_TRUE(s.CounterReads(0));
    TypeKeys(s.panelX, "a");
    EXPECT_TRUE(s.NameReads("Sound 2: fra Commentary")) << s.Name();
    TypeKeys(s.panelX, "v");
    EXPECT_TRUE(s.NameReads("Subtitles 1: deu")) << s.Name();
}

// The Open dialog offers the movies opened lately, newest first, below its
// fields; one chosen there opens, by keys or by a double click.
TEST_F(PlayerTools, TheOpenDialogOffersRecentMoviesNewestFirst) {
    fs::create_directory(dir / "other");
    const std::string first = dir / "first.mkv", second = dir / "other/second.mkv",
                      third = dir / "third.mkv";
    for (const std::string& clip : {first, second, third})
        fs::copy_file(MakeCutNumberedClip(kFrames), clip);
    ASSERT_TRUE(s.Start(first));
    for (const std::string& clip : {second, third}) {
        Process start = s.kit.StartPlayer({clip});
        EXPECT_TRUE(start.Wait(WAIT_MS).has_value());
        ASSERT_TRUE(s.NameReads(fs::path(clip).filename().string()));
    }

    // Newest first: third (the one open), second, first. The second row
    // is in a folder of its own.
    TypeKeys(s.panelX, "o");
    std::string dialog = VisibleXWindow("Open");
    ASSERT_FALSE(dialog.empty());
    TypeKeys(dialog, "alt+r Down Return");
    EXPECT_TRUE(s.NameReads("second.mkv")) << s.Name();
    EXPECT_TRUE(s.CounterReads(0));
    EXPECT_TRUE(WaitFor([&] { return VisibleXWindow("Open", 0).empty(); }, WAIT_MS));

    // Now second, third, first: a double click on the last row. The rows
    // are the dialog's last line, 13 pixels each, 12 above its bottom.
    TypeKeys(s.panelX, "ctrl+o");
    dialog = VisibleXWindow("Open");
    ASSERT_FALSE(dialog.empty());
    std::istringstream size(
        CommandOutput("xdotool getwindowgeometry --shell " + dialog + " | sed -n 's/^HEIGHT=//p'"));
    int height = 0;
    size >> height;
    ASSERT_GT(height, 100);
    CommandOutput("xdotool mousemove --sync --window " + dialog + " 150 " +
                  std::to_string(height - 12 - 6) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(s.NameReads("first.mkv")) << s.Name();
    EXPECT_TRUE(s.CounterReads(0));
    EXPECT_TRUE(WaitFor([&] { return VisibleXWindow("Open", 0).empty(); }, WAIT_MS));

    // The picture's menu opens the same dialog: first, second, third.
    s.videoX = VisibleXWindow(first);
    ASSERT_FALSE(s.videoX.empty());
    s.Menu("p");
    dialog = VisibleXWindow("Open");
    ASSERT_FALSE(dialog.empty());
    TypeKeys(dialog, "alt+r End Return");
    EXPECT_TRUE(s.NameReads("third.mkv")) << s.Name();
    EXPECT_TRUE(s.CounterReads(0));

    // Its "Open recent" submenu, without the dialog: third, first, second.
    s.videoX = VisibleXWindow(third);
    ASSERT_FALSE(s.videoX.empty());
    s.Menu("r 3");
    EXPECT_TRUE(s.NameReads("second.mkv")) << s.Name();
    EXPECT_TRUE(s.CounterReads(0));

    const std::string settings = ReadFile(s.kit.settings());
    EXPECT_NE(settings.find("[Recent]\nMovie1=" + second + "\nMovie2=" + third +
                            "\nMovie3=" + first + "\nFolder1=" + dir / "other" +
                            "\nFolder2=" + dir.path() + "\n"),
              std::string::npos)
        << settings;
}

// A real XDND drag: pressed on the source program's window, moved over the
// target in steps, released there.
void DragTo(const std::string& source, const std::string& target) {
    CommandOutput("xdotool mousemove --sync --window " + source + " 80 60 mousedown 1");
    for (int step = 0; step < 6; ++step) {
        CommandOutput("xdotool mousemove --window " + target + " " + std::to_string(40 + 4 * step) +
                      " " + std::to_string(8 + step));
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    CommandOutput("xdotool mouseup 1");
}

TEST_F(PlayerTools, AMovieDroppedOnThePanelOrThePictureOpens) {
    const std::string first = NumberedClipAs(dir, "first.mkv");
    const std::string second = NumberedClipAs(dir, "second.mkv");
    ASSERT_TRUE(s.Start(first));
    const std::string source = std::string(ZORV_BIN_DIR) + "/zorv_drag_source";

    const struct {
        const char* where;
        std::string dragged, target, name;
    } drops[] = {
        {"on the panel", second, s.panelX, "second.mkv"},
        {"on the picture", first, "", "first.mkv"},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.where);
        Process program(source, {d.dragged}, s.kit.Env());
        const std::string sourceX = VisibleXWindow("zorv drag source");
        ASSERT_FALSE(sourceX.empty());
        // The picture's window is the one of the file open now.
        const std::string target = d.target.empty() ? VisibleXWindow(second) : d.target;
        ASSERT_FALSE(target.empty());
        DragTo(sourceX, target);
        EXPECT_EQ(program.Wait(WAIT_MS), 0) << "the drop was not taken";
        EXPECT_TRUE(s.NameReads(d.name)) << s.Name();
        EXPECT_TRUE(s.CounterReads(0));
    }
}

} // namespace
} // namespace zorv::test
