// The player on the session bus as media keys and media widgets see it:
// what it reports, what each method does, what it announces, and a
// player that finds no bus.
#include "common/protocol.h"
#include "player/ids.h"
#include "tests/system/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace zorv::test {
namespace {

namespace fs = std::filesystem;

constexpr int START_MS = 10000;
constexpr int PLAYER_FILE_NAME = IDC_FILE_NAME;
constexpr int PLAYER_VOLUME_EDIT = IDC_VOLUME_EDIT;
constexpr int PLAYER_SPEED_EDIT = IDC_SPEED_EDIT;
const std::string kDest = "org.mpris.MediaPlayer2.ZorvKP";

// The bus dbus-run-session gave this test program (the programs under test
// are kept off any bus unless they are handed this one).
std::string PrivateBus() {
    const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return a ? a : "";
}

// gdbus on the player's object; arguments are this test's own words and
// temporary paths (no quotes in them).
std::string Call(const std::string& method, const std::string& args = "") {
    return CommandOutput("gdbus call --session --dest " + kDest +
                         " --object-path /org/mpris/MediaPlayer2 --method " + method + " " + args +
                         " 2>&1");
}
std::string Get(const std::string& property, const std::string& iface = "Player") {
    const std::string i =
        iface.empty() ? "org.mpris.MediaPlayer2" : "org.mpris.MediaPlayer2." + iface;
    return Call("org.freedesktop.DBus.Properties.Get", i + " " + property);
}
long long Int64(const std::string& answer) {
    // Read with sscanf: std::regex trips GCC 12's maybe-uninitialized
    // warning under the sanitizers.
    long long v = -1;
    const size_t at = answer.find("int64 ");
    return at != std::string::npos && std::sscanf(answer.c_str() + at, "int64 %lld", &v) == 1 ? v
                                                                                              : -1;
}

class MediaRemote : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(PrivateBus().empty()) << "run under dbus-run-session";
        kit_ = std::make_unique<Kit>(dir_.path());
    }
    void TearDown() override {
        player_.Kill();
        if (monitor_.pid() > 0) monitor_.Kill();
    }
    std::map<std::string, std::string> Env() {
        auto env = kit_->Env();
        env["DBUS_SESSION_BUS_ADDRESS"] = PrivateBus();
        return env;
    }
    // The player on the bus with a clip playing.
    uint64_t StartPlaying(const std::string& clip) {
        player_ = kit_->StartPlayer({clip}, {{"DBUS_SESSION_BUS_ADDRESS", PrivateBus()}});
        const uint64_t dlg = kit_->WaitPlayer(START_MS);
        EXPECT_NE(dlg, 0u);
        EXPECT_TRUE(WaitFor(
            [&] { return Get("PlaybackStatus").find("'Playing'") != std::string::npos; }, START_MS))
            << Get("PlaybackStatus");
        return dlg;
    }
    // Signals from the player's object, into a file, from now on.
    void Monitor() {
        monitorOut_ = scratch_ / "monitor.txt";
        // A monitor before this one left its words there.
        fs::remove(monitorOut_);
        monitor_ = Process(
            "/bin/sh",
            {"-c", "exec gdbus monitor --session --dest \"$0\" >\"$1\" 2>&1", kDest, monitorOut_},
            Env());
        // The monitor is listening once it has said so.
        ASSERT_TRUE(
            WaitFor([&] { return ReadFile(monitorOut_).find("Monitoring") != std::string::npos; },
                    START_MS));
    }
    bool Heard(const std::string& text) {
        return WaitFor([&] { return ReadFile(monitorOut_).find(text) != std::string::npos; },
                       START_MS);
    }

    TempDir dir_, scratch_;
    std::unique_ptr<Kit> kit_;
    Process player_, monitor_;
    std::string monitorOut_;
};

TEST_F(MediaRemote, ReportsThePlayerAndItsFile) {
    const std::string clip = scratch_ / "my clip.mpg";
    fs::copy_file(MakeClip("mpg", 100), clip);
    StartPlaying(clip);

    const std::string root =
        Call("org.freedesktop.DBus.Properties.GetAll", "org.mpris.MediaPlayer2");
    EXPECT_NE(root.find("'Identity': <'ZorvKP'>"), std::string::npos) << root;
    EXPECT_NE(root.find("'DesktopEntry': <'org.zorv.zorvkp'>"), std::string::npos) << root;
    EXPECT_NE(root.find("'CanQuit': <true>"), std::string::npos) << root;
    EXPECT_NE(root.find("'CanRaise': <true>"), std::string::npos) << root;

    const std::string meta = Get("Metadata");
    EXPECT_NE(meta.find("'xesam:title': <'my clip.mpg'>"), std::string::npos) << meta;
    EXPECT_NE(meta.find("'xesam:url': <'file://" + scratch_.path() + "/my%20clip.mpg'>"),
              std::string::npos)
        << meta;
    EXPECT_NE(meta.find("'mpris:trackid': <objectpath"), std::string::npos) << meta;
    // 100 frames at 25 a second.
    EXPECT_EQ(Int64(meta.substr(meta.find("mpris:length"))), 4000000) << meta;
    EXPECT_NE(Get("Rate").find("<1.0>"), std::string::npos);
    EXPECT_NE(Get("Volume").find("<1.0>"), std::string::npos);
    EXPECT_NE(Get("CanGoNext").find("<false>"), std::string::npos) << "no filer, no next";
    const long long a = Int64(Get("Position"));
    EXPECT_TRUE(WaitFor([&] { return Int64(Get("Position")) > a; }, START_MS))
        << "the clock stands";
}

TEST_F(MediaRemote, MethodsRunWhatTheirClicksRun) {
    const uint64_t dlg = StartPlaying(MakeClip("mpg", 250));
    Monitor();

    Call("org.mpris.MediaPlayer2.Player.PlayPause");
    EXPECT_TRUE(WaitFor([&] { return Get("PlaybackStatus").find("'Paused'") != std::string::npos; },
                        START_MS));
    EXPECT_TRUE(Heard("'PlaybackStatus': <'Paused'>")) << ReadFile(monitorOut_);

    const long long before = Int64(Get("Position"));
    Call("org.mpris.MediaPlayer2.Player.Seek", "2000000");
    EXPECT_TRUE(
        WaitFor([&] { return Int64(Get("Position")) >= before + 2000000 - 40000; }, START_MS))
        << before << " then " << Int64(Get("Position"));
    EXPECT_TRUE(Heard("Seeked")) << ReadFile(monitorOut_);
    // As a click on the seek bar: the movie plays on from there.
    EXPECT_TRUE(WaitFor(
        [&] { return Get("PlaybackStatus").find("'Playing'") != std::string::npos; }, START_MS));

    Call("org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player Volume '<0.5>'");
    EXPECT_TRUE(WaitFor(
        [&] { return kit_->peer().Query(dlg, PLAYER_VOLUME_EDIT, -1).text == "32768"; }, START_MS))
        << kit_->peer().Query(dlg, PLAYER_VOLUME_EDIT, -1).text;
    EXPECT_TRUE(Heard("'Volume': <0.5")) << ReadFile(monitorOut_);

    Call("org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player Rate '<2.0>'");
    EXPECT_TRUE(WaitFor(
        [&] { return kit_->peer().Query(dlg, PLAYER_SPEED_EDIT, -1).text == "2000"; }, START_MS));
    EXPECT_TRUE(Heard("'Rate': <2.0>")) << ReadFile(monitorOut_);

    Call("org.mpris.MediaPlayer2.Player.Play");
    EXPECT_TRUE(WaitFor(
        [&] { return Get("PlaybackStatus").find("'Playing'") != std::string::npos; }, START_MS));

    const std::string other = scratch_ / "other.avi";
    fs::copy_file(MakeClip("avi", 50), other);
    Call("org.mpris.MediaPlayer2.Player.OpenUri", "file://" + other);
    EXPECT_TRUE(
        WaitFor([&] { return kit_->peer().Query(dlg, PLAYER_FILE_NAME, -1).text == "other.avi"; },
                START_MS));
    EXPECT_TRUE(Heard("'xesam:title': <'other.avi'>")) << ReadFile(monitorOut_);

    Call("org.mpris.MediaPlayer2.Quit");
    EXPECT_EQ(player_.Wait(START_MS), 0) << "the close path ends the panel";
}

// What a careless or hostile client sends: the play goes on as it was, or
// to the nearest thing the request can mean.
TEST_F(MediaRemote, OutOfRangeRequestsSaturateOrAreRefused) {
    const uint64_t dlg = StartPlaying(MakeClip("mpg", 250));

    // No level at all is no change; the rate set after it shows it was read.
    Call("org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player Volume '<nan>'");
    Call("org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player Rate '<2.0>'");
    ASSERT_TRUE(WaitFor(
        [&] { return kit_->peer().Query(dlg, PLAYER_SPEED_EDIT, -1).text == "2000"; }, START_MS));
    EXPECT_EQ(kit_->peer().Query(dlg, PLAYER_VOLUME_EDIT, -1).text, "65535") << "a NaN muted";

    const std::string refused =
        Call("org.mpris.MediaPlayer2.Player.OpenUri", "'http://example.invalid/movie.mpg'");
    EXPECT_NE(refused.find("org.freedesktop.DBus.Error.NotSupported"), std::string::npos)
        << refused;

    // As far as time goes either way: the end of the movie (10 s) or its
    // start, never around.
    const struct {
        const char* offset;
        const char* lands;
    } seeks[] = {{"9223372036854775807", "int64 10000000,"},
                 {"-- -9223372036854775808", "int64 0,"}};
    for (const auto& seek : seeks) {
        SCOPED_TRACE(seek.offset);
        Monitor();
        Call("org.mpris.MediaPlayer2.Player.Seek", seek.offset);
        EXPECT_TRUE(Heard(std::string("Seeked (") + seek.lands)) << ReadFile(monitorOut_);
        monitor_.Kill();
    }
}

// A filer is whoever sent the last play request: the peer stands in for one.
TEST_F(MediaRemote, NextEndsTheEntryForALinkedFiler) {
    const uint64_t dlg = StartPlaying(MakeClip("mpg", 250));
    Peer& filer = kit_->peer();
    const uint64_t self = filer.AddWindow("ZorvQRT_class", "a filer");
    ASSERT_TRUE(filer.SetText(dlg, IDC_PLAYER_MAILBOX, MakeClip("mpg", 250)));
    filer.Post(dlg, WM_REMOTE_CONTROL, RC_PLAY, static_cast<int64_t>(self));
    ASSERT_TRUE(filer.WaitForRemote(RC_OPENED, START_MS));
    EXPECT_TRUE(
        WaitFor([&] { return Get("CanGoNext").find("<true>") != std::string::npos; }, START_MS));
    filer.ClearPosts();
    Call("org.mpris.MediaPlayer2.Player.Next");
    EXPECT_TRUE(filer.WaitForRemote(RC_FINISHED, START_MS))
        << "the filer heard no end of the entry";
}

// With a filer linked, "previous" asks it for the entry before and the
// loop is its LOOP ("Playlist" or "None"), set by a click on its box; the
// panel's Repeat is "Track", with or without a filer.
TEST_F(MediaRemote, PreviousAndLoopStatusGoToTheLinkedFiler) {
    const uint64_t dlg = StartPlaying(MakeClip("mpg", 250));
    auto loop = [&](const char* status) {
        return WaitFor([&] { return Get("LoopStatus").find(status) != std::string::npos; },
                       START_MS);
    };
    auto setLoop = [&](const std::string& status) {
        Call("org.freedesktop.DBus.Properties.Set",
             "org.mpris.MediaPlayer2.Player LoopStatus \"<'" + status + "'>\"");
    };
    EXPECT_TRUE(loop("'None'")) << Get("LoopStatus");
    EXPECT_NE(Get("CanGoPrevious").find("<false>"), std::string::npos) << "no filer, no previous";
    setLoop("Track");
    EXPECT_TRUE(loop("'Track'")) << Get("LoopStatus");
    EXPECT_EQ(kit_->peer().Query(dlg, IDC_REPEAT, -1).value, 1) << "Repeat is not ticked";
    setLoop("None");
    EXPECT_TRUE(loop("'None'")) << Get("LoopStatus");
    EXPECT_EQ(kit_->peer().Query(dlg, IDC_REPEAT, -1).value, 0);

    Peer& filer = kit_->peer();
    const uint64_t self = filer.AddWindow("ZorvQRT_class", "a filer");
    const uint64_t box = filer.AddControl(self, IDC_FILER_LOOP, "LOOP");
    ASSERT_TRUE(filer.SetText(dlg, IDC_PLAYER_MAILBOX, MakeClip("mpg", 250)));
    filer.Post(dlg, WM_REMOTE_CONTROL, RC_PLAY, static_cast<int64_t>(self));
    filer.Post(dlg, WM_REMOTE_CONTROL, RC_LOOP_ON, static_cast<int64_t>(self));
    ASSERT_TRUE(filer.WaitForRemote(RC_OPENED, START_MS));
    EXPECT_TRUE(loop("'Playlist'")) << Get("LoopStatus");
    EXPECT_TRUE(WaitFor([&] { return Get("CanGoPrevious").find("<true>") != std::string::npos; },
                        START_MS));

    filer.ClearPosts();
    Call("org.mpris.MediaPlayer2.Player.Previous");
    EXPECT_TRUE(filer.WaitForRemote(RC_PREVIOUS, START_MS)) << "the filer heard no previous";
    // "None" clicks the filer's LOOP box; the filer then tells its new state.
    setLoop("None");
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const PeerPost& p : filer.posts())
                if (p.hwnd == box && p.msg == 0x00F5 /* BM_CLICK */) return true;
            return false;
        },
        START_MS))
        << "the LOOP box was not clicked";
    filer.Post(dlg, WM_REMOTE_CONTROL, RC_LOOP_OFF, static_cast<int64_t>(self));
    EXPECT_TRUE(loop("'None'")) << Get("LoopStatus");
    // Another window's word on the loop is not the linked filer's.
    const uint64_t other = filer.AddWindow("ZorvQRT_class", "another filer");
    filer.Post(dlg, WM_REMOTE_CONTROL, RC_LOOP_ON, static_cast<int64_t>(other));
    EXPECT_FALSE(
        WaitFor([&] { return Get("LoopStatus").find("'Playlist'") != std::string::npos; }, 1500));
}

TEST_F(MediaRemote, WithoutABusThePlayerSaysSoOnceAndRuns) {
    const std::string err = scratch_ / "stderr";
    auto env = kit_->Env(); // DBUS_SESSION_BUS_ADDRESS=disabled:
    player_ = Process(
        "/bin/sh",
        {"-c", "exec \"$0\" \"$1\" 2>\"$2\"", dir_ / "ZorvKP", MakeClip("mpg", 100), err}, env);
    const uint64_t dlg = kit_->WaitPlayer(START_MS);
    ASSERT_NE(dlg, 0u);
    EXPECT_TRUE(
        WaitFor([&] { return kit_->peer().Query(dlg, PLAYER_FILE_NAME, -1).text == "clip100.mpg"; },
                START_MS))
        << kit_->peer().Query(dlg, PLAYER_FILE_NAME, -1).text;
    const std::string said = ReadFile(err);
    EXPECT_NE(said.find("no session bus"), std::string::npos) << said;
    // One line, however often the panel or its file changes (Qt may add
    // lines of its own).
    EXPECT_EQ(said.find("MPRIS"), said.rfind("MPRIS")) << said;
}

} // namespace
} // namespace zorv::test
